// The sub-API's device life cycle, report lines, pools, pipe bookkeeping, presets, matrices and capture.
#include "SubApiTestSupport.h"

#include <cctype>
#include <cstring>

using namespace gfxtest;
using platform::render::Blend;
using platform::render::Filter;
using platform::render::PixelFormat;
using platform::render::StageArg;
using platform::render::StageOp;

// ---- device life cycle and reports ----

namespace {
// "<mark> kmgapi(<line>): <rest>" with a decimal line number.
bool IsReport(const std::string& line, const std::string& mark, const std::string& rest)
{
    // The mark is part of the fixed head, so an error line never passes for an information line
    // with the same text.
    const std::string head = mark + " kmgapi(";
    // On a line shorter than the head, compare takes what there is and reports a difference, so
    // short lines need no length check of their own.
    if (line.compare(0, head.size(), head) != 0)
        return false;
    size_t i = head.size();
    const size_t digits = i;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold.
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
        ++i;
    // At least one digit is required but its value is not, so the check survives any shift of line
    // numbers in the reporting source. The rest must match to the end, which is why callers pass
    // the closing newline too. Since i never passes line.size(), substr cannot throw.
    return i > digits && line.substr(i) == "): " + rest;
}
} // namespace

TEST(kmgapiDevice, ReportLinesHaveTheirTwoForms)
{
    // Locals are destroyed in reverse order: api goes first, while the driver override and the log
    // capture are still in place.
    LogCapture log;
    DriverOverride driver([] { return std::make_unique<FakeDriver>(); });
    CSubApiD3D9 api;
    // Asked before subapi_init there is no device, so the answer is 0 and the error becomes the
    // first captured line, which the check of lines[0] relies on.
    EXPECT_EQ(api.gpu_getMem(), 0u);
    api.m_lWidth = 32;
    api.m_lHeight = 16;
    ASSERT_EQ(api.subapi_init(), 0);
    api.subapi_free();
    // An ASSERT, because lines[0] and lines[1] are indexed next. One line each is due from
    // gpu_getMem, subapi_init and subapi_free.
    ASSERT_GE(log.lines.size(), 3u);
    // The error form ends in a result of eight hex digits, while the information form below has
    // only the call.
    EXPECT_TRUE(IsReport(log.lines[0], "[E]", "gpu_getMem: g_pDevice = 0 res: 0x00000000\n")) << log.lines[0];
    EXPECT_TRUE(IsReport(log.lines[1], "(i)", "subapi_init()\n")) << log.lines[1];
    EXPECT_TRUE(log.contains("subapi_free()"));
}

TEST(kmgapiDevice, FreeWithoutDeviceIsHarmless)
{
    LogCapture log;
    CSubApiD3D9 api;
    // Freeing twice with no subapi_init before has to return 0 both times, so callers may free
    // without tracking whether a device exists.
    EXPECT_EQ(api.subapi_free(), 0);
    EXPECT_EQ(api.subapi_free(), 0);
    EXPECT_EQ(g_pDevice, nullptr);
    // A missing device counts as lost, yet the cooperative level query answers 0. Only the first
    // of the two tells a caller that drawing is impossible.
    EXPECT_EQ(api.pdc_do(PDC_ISLOST, 0, 0), 1);
    EXPECT_EQ(api.pdc_do(PDC_COOPERATIVELEVEL, 0, 0), 0);
    EXPECT_EQ(api.subapi_check(), KMG_FAIL);
    EXPECT_TRUE(log.contains("subapi_check(): g_pDevice = 0 res: 0x00000000"));
    // The failure value is -1 and not 0, so a caller who sizes a buffer from it has to look at the
    // sign before converting to an unsigned type.
    EXPECT_EQ(api.screen_getMem(), -1);
    EXPECT_EQ(api.pipe_begin(), KMG_FAIL);
    EXPECT_TRUE(log.contains("pipe_begin: g_pDevice = 0"));
}

TEST(kmgapiDevice, SettingsFollowWindowedVsyncAndFrameSkip)
{
    LogCapture log;
    DriverOverride driver([] { return std::make_unique<FakeDriver>(); });
    CSubApiD3D9 api;
    api.m_lWidth = 16;
    api.m_lHeight = 16;
    api.m_sRefreshRate = 75;
    api.m_lFullScreenFormat = KMG_FMT_R5G6B5;
    // Windowed ignores vsync, frame skip and refresh rate; the desktop's format wins.
    api.m_bVSync = false;
    api.m_sFrameSkip = 2;
    // m_bWindowed has not been set here, so this also relies on windowed being its default. The 75
    // Hz, the 16-bit format and the frame skip of 2 are all in place and must all be ignored.
    ASSERT_EQ(api.subapi_init(), 0);
    EXPECT_EQ(g_pDevice->settings().presentInterval, 1);
    EXPECT_EQ(g_pDevice->settings().refreshRate, 0);
    EXPECT_EQ(g_pDevice->settings().format, PixelFormat::X8R8G8B8);

    // Without vsync the interval is 0 whatever the skip. With it, skips 0 to 3 give skip + 1, so 2
    // gives 3, and a skip outside that range, here 7, falls back to 1.
    const struct
    {
        bool vsync;
        int16_t skip;
        int interval;
    } table[] = {{false, 0, 0}, {false, 3, 0}, {true, 0, 1}, {true, 1, 2},
                 {true, 2, 3},  {true, 3, 4},  {true, 7, 1}};
    // m_lFullScreenFormat still holds the 16-bit format from above; full screen fails without a
    // usable one.
    api.m_bWindowed = false;
    for (const auto& t : table) {
        api.m_bVSync = t.vsync;
        api.m_sFrameSkip = t.skip;
        // Each turn initialises again without a subapi_free in between, so subapi_init has to cope
        // with a device that already exists. g_pDevice is read afresh after it because the device
        // may be a new one.
        ASSERT_EQ(api.subapi_init(), 0);
        EXPECT_EQ(g_pDevice->settings().presentInterval, t.interval) << t.vsync << " " << t.skip;
        EXPECT_EQ(g_pDevice->settings().refreshRate, 75);
    }
    api.subapi_free();
}

TEST(kmgapiDevice, InitFailuresReportAndReturnTheResult)
{
    LogCapture log;
    // One object lives through all the failures below, so each block also shows that the failure
    // before it left the object able to try again. The overrides are scoped to their blocks so
    // that only one applies at a time.
    CSubApiD3D9 api;
    api.m_lWidth = 16;
    api.m_lHeight = 16;
    {
        // With no driver at all there is no result code to pass on, so plain -1 comes back.
        DriverOverride none([] { return std::unique_ptr<platform::render::Driver>(); });
        EXPECT_EQ(api.subapi_init(), -1);
    }
    {
        DriverOverride failing([] {
            auto d = std::make_unique<FakeDriver>();
            // The display mode query fails first, and its code is both returned unchanged and
            // logged in hex.
            d->desktopModeResult = platform::render::kFail;
            return d;
        });
        EXPECT_EQ(api.subapi_init(), platform::render::kFail);
        EXPECT_TRUE(log.contains("GetAdapterDisplayMode res: 0x80004005"));
    }
    {
        DriverOverride failing([] {
            auto d = std::make_unique<FakeDriver>();
            // Here the mode query works and creation fails. g_pDevice has to stay null, since the
            // other calls take it as the sign that there is no device.
            d->createResult = platform::render::kOutOfMemory;
            return d;
        });
        EXPECT_EQ(api.subapi_init(), platform::render::kOutOfMemory);
        EXPECT_TRUE(log.contains("CreateDevice res: 0x8007000E"));
        EXPECT_EQ(g_pDevice, nullptr);
    }
    {
        // Full screen needs a back-buffer format the device can take.
        DriverOverride fine([] { return std::make_unique<FakeDriver>(); });
        api.m_bWindowed = false;
        api.m_lFullScreenFormat = KMG_FMT_UNKNOWN;
        EXPECT_LT(api.subapi_init(), 0);
        EXPECT_EQ(g_pDevice, nullptr);
    }
    api.subapi_free();
}

TEST(kmgapiDevice, CheckResetsAResettableDeviceAndRefusesALostOne)
{
    LogCapture log;
    DriverOverride driver([] { return std::make_unique<FakeDriver>(); });
    CSubApiD3D9 api;
    api.m_lWidth = 16;
    api.m_lHeight = 16;
    ASSERT_EQ(api.subapi_init(), 0);
    EXPECT_EQ(api.subapi_check(), 0);
    EXPECT_EQ(api.pdc_do(PDC_ISLOST, 0, 0), 0);

    // A lost device cannot be reset yet, so subapi_check has to fail without trying: the reset
    // count stays at 0.
    Recorder()->cooperativeLevel = platform::render::kDeviceLost;
    EXPECT_EQ(api.pdc_do(PDC_ISLOST, 0, 0), 1);
    EXPECT_EQ(api.subapi_check(), KMG_FAIL);
    EXPECT_EQ(Recorder()->resets, 0);

    // The second stage of a loss: PDC_ISLOST still answers 1, but now subapi_check resets the
    // device once and returns 0. A caller should therefore go on calling subapi_check while the
    // device is lost.
    Recorder()->cooperativeLevel = platform::render::kDeviceNotReset;
    EXPECT_EQ(api.pdc_do(PDC_ISLOST, 0, 0), 1);
    EXPECT_EQ(api.subapi_check(), 0);
    EXPECT_EQ(Recorder()->resets, 1);
    EXPECT_TRUE(log.contains("TestCooperativeLevel res: 0x88760869"));

    // The second argument is the switch: 1 turns the mode on and 0 turns it off.
    api.pdc_do(PDC_DIALOGBOXMODE, 1, 0);
    EXPECT_TRUE(g_pDevice->dialogBoxMode());
    api.pdc_do(PDC_DIALOGBOXMODE, 0, 0);
    EXPECT_FALSE(g_pDevice->dialogBoxMode());
    EXPECT_GT(api.gpu_getMem(), 0u);
    api.subapi_free();
}

// ---- vertex pools ----

class VertexPools : public SubApiFixture
{
protected:
    // Reserves n vertices in the pool without writing any, then returns a copy of the chunk with
    // the range and uid it got from vcp_open. It uses EXPECT because the ASSERT macros only work
    // in functions that return void.
    kmgVC openClose(int16_t pool, int16_t n)
    {
        kmgVC vc;
        api.vc_init(&vc, pool, n);
        EXPECT_EQ(api.vcp_open(&vc), 0);
        EXPECT_EQ(api.vcp_close(), 0);
        return vc;
    }
};

TEST_F(VertexPools, FullDynamicPoolIsDiscardedAndItsChunksTurnStale)
{
    // The sizes are chosen to hit the edge: 60 and 30 fill vertices 0 to 89, 10 more end exactly
    // at 100, and the following 20 cannot fit.
    ASSERT_EQ(api.vcp_create(2, 100), 0);
    kmgVC a = openClose(2, 60);
    kmgVC b = openClose(2, 30);
    // A range holds the first vertex in its low 16 bits and the vertex count in its high 16 bits.
    EXPECT_EQ(b.range & 0xFFFF, 60u);
    EXPECT_TRUE(api.vc_isValid(&a));
    kmgVC c = openClose(2, 10); // exactly the remaining room: appended
    EXPECT_EQ(c.range & 0xFFFF, 90u);
    EXPECT_TRUE(api.vc_isValid(&a));
    kmgVC d = openClose(2, 20); // no room: discard and start again at 0
    EXPECT_EQ(d.range & 0xFFFF, 0u);
    EXPECT_EQ(d.range >> 16, 20u);
    // The discard makes all earlier chunks stale at once, even those whose vertices the new chunk
    // does not reach, such as c at 90.
    EXPECT_FALSE(api.vc_isValid(&a));
    EXPECT_FALSE(api.vc_isValid(&c));
    EXPECT_TRUE(api.vc_isValid(&d));
}

TEST_F(VertexPools, FreedPoolKeepsItsUidsSoOldChunksNeverMatchAgain)
{
    ASSERT_EQ(api.vcp_create(2, 50), 0);
    kmgVC a = openClose(2, 10);
    ASSERT_TRUE(api.vc_isValid(&a));
    api.vcp_free(2);
    EXPECT_FALSE(api.vc_isValid(&a));
    ASSERT_EQ(api.vcp_create(2, 50), 0);
    // The new pool has the same number and size, so a's range would fit it. Only the uid tells
    // that the vertices are no longer a's.
    EXPECT_FALSE(api.vc_isValid(&a));
    kmgVC b = openClose(2, 10);
    // The uid has to grow past the freed pool's last one; starting over would let a match by
    // accident.
    EXPECT_GT(b.uid, a.uid);

    // A re-created device starts without pools but the kept UIDs survive.
    ASSERT_EQ(api.subapi_init(), 0);
    // The pool has to be created again after subapi_init, but its uid carries on from where the
    // old device left it.
    ASSERT_EQ(api.vcp_create(2, 50), 0);
    EXPECT_FALSE(api.vc_isValid(&b));
    EXPECT_GT(openClose(2, 5).uid, b.uid);
}

TEST_F(VertexPools, OpenRulesAndChunkState)
{
    kmgVC fresh;
    // vc_init leaves the uid at -1, which keeps the chunk invalid until vcp_open gives it a real
    // one. Pool 0 is used without a vcp_create, so it has to come from the fixture.
    api.vc_init(&fresh, 0, 4);
    EXPECT_FALSE(api.vc_isValid(&fresh));
    EXPECT_EQ(fresh.uid, -1);

    kmgVC first, second;
    api.vc_init(&first, 0, 4);
    api.vc_init(&second, 0, 4);
    ASSERT_EQ(api.vcp_open(&first), 0);
    // One chunk may be open at a time. The refused open must leave the first one open and usable.
    EXPECT_EQ(api.vcp_open(&second), KMG_FAIL);
    EXPECT_TRUE(log.contains("no g_vpVBOpenData"));
    EXPECT_TRUE(api.vc_isOpen(&first));
    EXPECT_FALSE(api.vc_isOpen(&second));
    // Writers stop at the chunk's own vertex count.
    const float xys[10] = {};
    // The array has room for five XY pairs, so the chunk's limit of 4 vertices is the only thing
    // that can refuse this call.
    EXPECT_EQ(api.vc_writeXYs(xys, 5), KMG_FAIL);
    EXPECT_EQ(api.vcp_close(), 0);
    EXPECT_FALSE(api.vc_isOpen(&first));
    // Once closed there is no chunk to write to, so even a single vertex is refused.
    EXPECT_EQ(api.vc_writeXYs(xys, 1), KMG_FAIL);

    kmgVC nowhere;
    // Pool 9 was never created. Opening, recreating and rendering each have to fail on their own,
    // as a caller may ignore an earlier result.
    api.vc_init(&nowhere, 9, 4);
    EXPECT_EQ(api.vcp_open(&nowhere), KMG_FAIL);
    EXPECT_TRUE(log.contains("vcp_get failed"));
    EXPECT_EQ(api.vcp_recreate(9), KMG_FAIL);
    EXPECT_EQ(api.pipe_renderVC(&nowhere, KMG_PT_TRIANGLESTRIP), KMG_FAIL);
}

TEST_F(VertexPools, TrackedPoolsAreFixedAndPoolOneIsFilledInOneGo)
{
    EXPECT_EQ(api.vcp_create(3, 10), KMG_FAIL);
    EXPECT_EQ(api.vcp_get(3), nullptr);
    // Room for 8 vertices, so two chunks of 4 fill the pool and a third forces the restart.
    ASSERT_EQ(api.vcp_create(1, 8), 0);
    EXPECT_FALSE(api.vcp_get(1)->dynamic);
    EXPECT_TRUE(api.vcp_get(0)->dynamic);
    kmgVC a = openClose(1, 4);
    kmgVC b = openClose(1, 4);
    EXPECT_EQ(b.range & 0xFFFF, 4u);
    // The full static pool starts over without making its chunks stale.
    kmgVC c = openClose(1, 4);
    EXPECT_EQ(c.range & 0xFFFF, 0u);
    // Chunk c now starts at vertex 0 again, yet a stays valid, unlike in a dynamic pool. Validity
    // in pool 1 therefore does not prove that a chunk's vertices are still its own, and the pool
    // should be filled once and then only drawn.
    EXPECT_TRUE(api.vc_isValid(&a));
}

TEST_F(VertexPools, PrimitiveCountsFollowTheKind)
{
    // Lists need three vertices each and drop the remainder, so 7 give 2. Strips and fans give n -
    // 2, so 6 give 4, and line strips give n - 1, so 5 give 4. One vertex gives 0 and never a
    // negative count.
    const struct
    {
        int kind;
        int vertices;
        int primitives;
    } table[] = {{KMG_PT_TRIANGLELIST, 7, 2}, {KMG_PT_LINESTRIP, 1, 0}, {KMG_PT_TRIANGLESTRIP, 6, 4},
                 {KMG_PT_TRIANGLEFAN, 6, 4},  {KMG_PT_LINESTRIP, 5, 4}, {KMG_PT_TRIANGLESTRIP, 1, 0}};
    for (const auto& t : table) {
        kmgVC vc = openClose(0, int16_t(t.vertices));
        // Cleared so that draws[0] belongs to this turn.
        Recorder()->draws.clear();
        EXPECT_EQ(api.pipe_renderVC(&vc, t.kind), 0);
        // A count of 0 still reaches the device as a draw and still returns 0.
        ASSERT_EQ(Recorder()->draws.size(), 1u);
        EXPECT_EQ(Recorder()->draws[0].count, t.primitives) << t.kind << " " << t.vertices;
        // The turns share pool 0, so the start moves along with each chunk; the draw must use it
        // and not 0.
        EXPECT_EQ(Recorder()->draws[0].first, int(vc.range & 0xFFFF));
    }
    // A valid chunk, so that the unknown kind 7 is the only reason left for the failure.
    kmgVC vc = openClose(0, 3);
    EXPECT_LT(api.pipe_renderVC(&vc, 7), 0);
}

// ---- pipe, presets and state ----

class Pipe : public SubApiFixture
{
};

TEST_F(Pipe, SetTextureSkipsRepeatsWithinAScene)
{
    kmgTexture t;
    ASSERT_EQ(api.texture_create(&t, 0, 4, 4, 5), 0);
    // Counted from here on, since setting up the fixture may already have set textures.
    const int before = Recorder()->setTextureCalls;
    api.pipe_setTexture(&t);
    api.pipe_setTexture(&t);
    EXPECT_EQ(Recorder()->setTextureCalls, before + 1);
    // The fixture leaves a scene open, so this first pipe_end succeeds without a pipe_begin in the
    // test.
    ASSERT_EQ(api.pipe_end(), 0);
    ASSERT_EQ(api.pipe_begin(), 0);
    // A new scene forgets the remembered texture, so the same one is sent to the device again.
    api.pipe_setTexture(&t);
    EXPECT_EQ(Recorder()->setTextureCalls, before + 2);
    EXPECT_EQ(g_pDevice->texture(), t.texture);
}

TEST_F(Pipe, PresetsSetTheirRowAndUnlistedOnesChangeNothing)
{
    // The rows use these for color and alpha alike, except preset 16, whose alpha takes the
    // inverted texture.
    const StageOp vertex{1, StageArg::Diffuse, StageArg::Diffuse};
    const StageOp texFactor{2, StageArg::Texture, StageArg::Factor};
    const StageOp texVertex{2, StageArg::Texture, StageArg::Diffuse};
    const StageOp invTexFactor{2, StageArg::InvTexture, StageArg::Factor};
    const struct
    {
        int16_t preset;
        // Keying is compared with the device's alphaTest.
        bool dither, keying;
        StageOp color, alpha;
        Filter filter;
        Blend blend;
    } table[] = {
        {0, true, false, vertex, vertex, Filter::Point, Blend::Darken},
        {12, false, true, texFactor, texFactor, Filter::Point, Blend::None},
        {14, true, false, texFactor, texFactor, Filter::Linear, Blend::Alpha},
        {16, false, true, texFactor, invTexFactor, Filter::Point, Blend::Darken},
        {21, true, true, texFactor, texFactor, Filter::Linear, Blend::Additive},
        {39, false, false, texVertex, texVertex, Filter::Point, Blend::Alpha},
    };
    for (const auto& t : table) {
        api.state_setPreset(t.preset);
        const auto& s = g_pDevice->state();
        EXPECT_EQ(s.dither, t.dither) << t.preset;
        EXPECT_EQ(s.alphaTest, t.keying) << t.preset;
        EXPECT_EQ(s.colorOp, t.color) << t.preset;
        EXPECT_EQ(s.alphaOp, t.alpha) << t.preset;
        EXPECT_EQ(s.filter, t.filter) << t.preset;
        EXPECT_EQ(s.blend, t.blend) << t.preset;
    }
    // Presets without a filter of their own keep the last one.
    api.state_setPreset(13);
    // Preset 13 has just set Linear, while pipe_begin sets Point, so a fall back to the scene
    // default would show here.
    api.state_setPreset(7);
    EXPECT_EQ(g_pDevice->state().filter, Filter::Linear);
    // The list mixes gaps between valid presets with values past both ends: 39 is a preset and 40
    // is not.
    for (int16_t none : {4, 9, 15, 17, 20, 26, 29, 40, 1000, -1}) {
        // Taken as a copy on purpose. A reference could follow the device's state and would then
        // compare it with itself.
        const auto before = g_pDevice->state();
        api.state_setPreset(none);
        const auto& after = g_pDevice->state();
        EXPECT_TRUE(after.colorOp == before.colorOp && after.alphaOp == before.alphaOp &&
                    after.blend == before.blend && after.alphaTest == before.alphaTest &&
                    after.dither == before.dither && after.filter == before.filter)
            << none;
    }
}

TEST_F(Pipe, BeginSetsTheSceneDefaultsAndRefusesNesting)
{
    // Leaves the filter at Linear, so the Point expected after the next begin can only come from
    // pipe_begin.
    api.state_setPreset(13);
    api.pipe_end();
    ASSERT_EQ(api.pipe_begin(), 0);
    EXPECT_EQ(g_pDevice->state().filter, Filter::Point);
    EXPECT_EQ(g_pDevice->state().alphaRef, 1);
    // The refused begin does not end the running scene: exactly one pipe_end succeeds afterwards,
    // and the next fails.
    EXPECT_LT(api.pipe_begin(), 0);
    EXPECT_TRUE(log.contains("BeginScene res:"));
    EXPECT_EQ(api.pipe_end(), 0);
    EXPECT_LT(api.pipe_end(), 0);
    EXPECT_TRUE(log.contains("EndScene res:"));
    // Presenting happens outside a scene. The count of one shows that neither ending a scene nor
    // the refused calls present a frame.
    EXPECT_EQ(api.pipe_flush(), 0);
    EXPECT_EQ(Recorder()->presentedFrames(), 1u);
}

// ---- matrices ----

class Matrices : public SubApiFixture
{
protected:
    std::array<float, 16> current()
    {
        std::array<float, 16> m;
        api.matrix_get(m.data());
        return m;
    }
    // Row vector (x, y, z, 1) times the current matrix.
    std::array<float, 3> apply(float x, float y, float z)
    {
        // The translation sits in m[12] to m[14], since the vector stands on the left. The fourth
        // component is left out, which is enough for the affine matrices used here.
        const auto m = current();
        return {x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
                x * m[2] + y * m[6] + z * m[10] + m[14]};
    }
};

TEST_F(Matrices, OperationsApplyInTheOrderTheyAreCalled)
{
    api.matrix_setTranslation(5, 0, 0);
    api.matrix_scale(2, 3, 1);
    auto p = apply(1, 1, 0);
    EXPECT_FLOAT_EQ(p[0], 12); // (1 + 5) x 2
    EXPECT_FLOAT_EQ(p[1], 3);

    api.matrix_setScaling(2, 3, 1);
    api.matrix_translate(5, 0, 0);
    p = apply(1, 1, 0);
    EXPECT_FLOAT_EQ(p[0], 7); // 1 x 2 + 5
    EXPECT_FLOAT_EQ(p[1], 3);

    // Angles are in degrees, and positive ones turn x to y about Z, y to z about X and z to x
    // about Y.
    api.matrix_setRotationZ(90);
    p = apply(1, 0, 0);
    // Sine and cosine in float do not give an exact 0 at 90 degrees, so an absolute tolerance is
    // needed.
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 1, 1e-6);
    api.matrix_setRotationX(90);
    p = apply(0, 1, 0);
    EXPECT_NEAR(p[1], 0, 1e-6);
    EXPECT_NEAR(p[2], 1, 1e-6);
    api.matrix_setRotationY(90);
    p = apply(0, 0, 1);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);
    api.matrix_setIdentity();
    // The point goes from (1, 0, 0) to (0, 1, 0) and then up by 10 to (0, 11, 0). In the opposite
    // order it would end up at x = -10.
    api.matrix_rotateZ(90);
    api.matrix_translate(0, 10, 0);
    p = apply(1, 0, 0);
    EXPECT_NEAR(p[0], 0, 1e-6);
    EXPECT_NEAR(p[1], 11, 1e-5);
}

TEST_F(Matrices, StackAndTextureOffset)
{
    api.matrix_setTranslation(1, 2, 3);
    // Push keeps a copy and leaves the current matrix for the next calls to change.
    api.matrix_push();
    api.matrix_setIdentity();
    // The offset goes into the third row and not into the translation row, because two-dimensional
    // texture coordinates are transformed as (u, v, 1).
    api.matrix_offsetUV(0.25f, 0.5f);
    auto m = current();
    EXPECT_FLOAT_EQ(m[8], 0.25f); // _31
    EXPECT_FLOAT_EQ(m[9], 0.5f);  // _32
    api.matrix_pop();
    EXPECT_FLOAT_EQ(current()[12], 1);
    // Surplus pops are ignored, so an unbalanced pop keeps the last matrix instead of reading
    // below the stack.
    api.matrix_pop(); // the bottom matrix stays
    api.matrix_pop();
    EXPECT_FLOAT_EQ(current()[13], 2);
    const float in[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The sixteen floats are taken in order, without transposing: index 10 holds 11.
    api.matrix_set(in);
    EXPECT_EQ(current()[10], 11);
}

// ---- textures and capture ----

class Textures : public SubApiFixture
{
};

TEST_F(Textures, PoolsOwnTheirTexturesAndReleaseThem)
{
    kmgTexture a, b;
    ASSERT_EQ(api.texture_create(&a, 0, 16, 8, 3), 0);
    // The size packs the height into the high 16 bits and the width into the low 16 bits; unequal
    // sides would reveal a swap.
    EXPECT_EQ(a.size, (8u << 16) | 16u);
    ASSERT_EQ(api.texture_create(&b, 1, 32, 32, 4), 0);
    // Textures of pool 1 are render targets, which renderTexture_open depends on.
    EXPECT_TRUE(b.texture->renderTarget);
    EXPECT_EQ(api.tp_get(0)->size(), 1u);
    EXPECT_EQ(g_pDevice->textureCount(), 2u);

    kmgTexture untouched;
    // A marker value: a failed create must leave the caller's structure as it was.
    untouched.size = 77;
    EXPECT_EQ(api.texture_create(&untouched, 2, 16, 16, 5), KMG_FAIL);
    EXPECT_EQ(untouched.texture, nullptr);
    EXPECT_EQ(untouched.size, 77u);
    EXPECT_EQ(g_pDevice->textureCount(), 2u);

    // The copy shares a's texture pointer but names another pool.
    kmgTexture stranger = a;
    stranger.pool = 1; // its texture is not in pool 1's list
    // The result is 0 although nothing was released, so the cleared texture pointer, not the
    // result, shows that a release took place.
    EXPECT_EQ(api.texture_release(&stranger), 0);
    EXPECT_NE(stranger.texture, nullptr);
    EXPECT_EQ(g_pDevice->textureCount(), 2u);

    EXPECT_EQ(api.texture_release(&a), 0);
    EXPECT_EQ(a.texture, nullptr);
    EXPECT_TRUE(api.tp_get(0)->empty());
    // Freeing the pool also releases b's texture, which takes the device's count from 1 to 0.
    EXPECT_EQ(api.tp_free(1), 0);
    EXPECT_EQ(g_pDevice->textureCount(), 0u);
    EXPECT_EQ(api.tp_get(1), nullptr);
    EXPECT_EQ(api.tp_free(1), KMG_FAIL);
}

TEST_F(Textures, UploadConvertsEveryFormatIndex)
{
    // Formats 0 to 3 use 16 bits and widen to the full range: in 0xFC1F a channel of 31 becomes
    // 0xFF, and in 0x8F40 each digit doubles to 88, FF, 44, 00. Format 0 turns its top bit into
    // alpha 0 or 255. Formats 2, 3 and 4 carry no alpha and come out opaque, and 5 passes
    // unchanged.
    const struct
    {
        int32_t format;
        uint32_t packed;
        uint32_t argb;
    } table[] = {
        {0, 0xFC1F, 0xFFFF00FF},     {0, 0x7C00, 0x00FF0000},     {1, 0x8F40, 0x88FF4400},
        {2, 0x03E0, 0xFF00FF00},     {3, 0xF81F, 0xFFFF00FF},     {3, 0x07E0, 0xFF00FF00},
        {4, 0x00123456, 0xFF123456}, {5, 0x80123456, 0x80123456},
    };
    for (const auto& t : table) {
        kmgTexture tex;
        ASSERT_EQ(api.texture_create(&tex, 0, 1, 1, t.format), 0);
        void* bits = nullptr;
        ASSERT_EQ(api.texture_open(&tex, &bits), 0);
        auto* p = static_cast<uint8_t*>(bits);
        // Bytes go in lowest first, two for the 16-bit formats and four for the others.
        for (int k = 0; k < (t.format >= 4 ? 4 : 2); ++k)
            p[k] = uint8_t(t.packed >> (8 * k));
        ASSERT_EQ(api.texture_close(), 0);
        EXPECT_EQ(tex.texture->surface.at(0, 0), t.argb) << t.format << " " << std::hex << t.packed;
        // The pool owns the texture, so it would outlive tex if it were not released here.
        api.texture_release(&tex);
    }
    kmgTexture bad;
    // Index 6 is the first past the known formats, and the device's refusal comes back as a
    // negative result.
    EXPECT_LT(api.texture_create(&bad, 0, 4, 4, 6), 0);
    EXPECT_TRUE(log.contains("CreateTexture res:"));
    EXPECT_EQ(api.texture_close(), KMG_FAIL);
}

TEST_F(Textures, ASecondOpenDropsTheFirstWriteAndLeavesThatTextureUsable)
{
    kmgTexture a, b;
    ASSERT_EQ(api.texture_create(&a, 0, 1, 1, 5), 0);
    ASSERT_EQ(api.texture_create(&b, 0, 1, 1, 5), 0);
    // Opens and writes but leaves the texture open, so that the order of opens and closes stays
    // with the test. The pixel is copied as bytes because bits is untyped memory.
    auto write = [this](kmgTexture& tex, uint32_t argb) {
        void* bits = nullptr;
        ASSERT_EQ(api.texture_open(&tex, &bits), 0);
        std::memcpy(bits, &argb, 4);
    };
    write(a, 0xFF111111);
    write(a, 0xFF222222); // the same texture again: the first write is dropped
    write(b, 0xFF333333);
    // Three opens need only this one close, and it applies to b, the last one opened.
    ASSERT_EQ(api.texture_close(), 0);
    EXPECT_EQ(b.texture->surface.at(0, 0), 0xFF333333u);
    // Still the initial 0: neither of a's two writes reached the surface.
    EXPECT_EQ(a.texture->surface.at(0, 0), 0u);
    write(a, 0xFF444444);
    ASSERT_EQ(api.texture_close(), 0);
    EXPECT_EQ(a.texture->surface.at(0, 0), 0xFF444444u);
    EXPECT_EQ(api.texture_close(), KMG_FAIL);
}

TEST_F(Textures, RenderTextureTakesTheDrawsUntilClosed)
{
    kmgTexture target;
    ASSERT_EQ(api.texture_create(&target, 1, 16, 16, 4), 0);
    ASSERT_EQ(api.renderTexture_open(&target), 0);
    // A second open is refused, even for the same texture, and the first stays in force.
    EXPECT_EQ(api.renderTexture_open(&target), KMG_FAIL);
    EXPECT_EQ(g_pDevice->renderTarget(), target.texture);
    // The clip is matched to the 16 x 16 target so that the clear reaches its last pixel.
    setClip(0, 0, 16, 16);
    clear(0x00ABCDEF);
    ASSERT_EQ(api.renderTexture_close(), 0);
    EXPECT_EQ(g_pDevice->renderTarget(), nullptr);
    // Format 4 has no alpha of its own, so the cleared 0x00ABCDEF reads back opaque.
    EXPECT_EQ(target.texture->surface.at(15, 15), 0xFFABCDEFu);
    EXPECT_EQ(pixel(0, 0), 0u);

    // Back to the whole frame; the 16 x 16 clip would cut off the quad at 20, 20.
    setClip(0, 0, kSize, kSize);
    api.state_setPreset(10);
    api.pipe_setTextureFactor(0xFFFFFFFF);
    api.pipe_setTexture(&target);
    placeAt(20, 20);
    kmgVC q = quad(16, 16);
    api.pipe_renderVC(&q, KMG_PT_TRIANGLESTRIP);
    EXPECT_EQ(pixel(20, 20), 0xABCDEFu);
    EXPECT_EQ(pixel(35, 35), 0xABCDEFu);
    // 16 pixels from 20 on cover 20 to 35, so 36 is the first one outside.
    EXPECT_EQ(pixel(36, 36), 0u);
}

TEST_F(Textures, CaptureWritesPackedRgbOfTheFrame)
{
    clear(0x00102030);
    EXPECT_EQ(api.screen_getFormat(), KMG_FMT_X8R8G8B8);
    ASSERT_EQ(api.screen_getMem(), kSize * kSize * 3);
    // Filled with a value the frame does not contain, so that bytes the capture skips would show.
    std::vector<uint8_t> rgb(kSize * kSize * 3, 0xEE);
    EXPECT_EQ(api.screen_capture(rgb.data()), kSize * kSize * 3);
    // The output is red, green, blue, while the surface keeps blue first in memory. The last byte
    // is blue again, so no fourth byte per pixel is left in.
    EXPECT_EQ(rgb[0], 0x10);
    EXPECT_EQ(rgb[1], 0x20);
    EXPECT_EQ(rgb[2], 0x30);
    EXPECT_EQ(rgb.back(), 0x30);
    EXPECT_FALSE(g_pDevice->dialogBoxMode());
}

namespace {

// A device whose target is a fixed packed surface of any format.
class PackedTargetDevice : public platform::render::NullDevice
{
public:
    PackedTargetDevice(const platform::render::DeviceSettings& s, PixelFormat format, int w, int h,
                       std::vector<uint8_t> bits)
        : NullDevice(s), m_format(format), m_w(w), m_h(h), m_bits(std::move(bits))
    {
    }
    // Hands out the device's own bits, which stay valid only as long as the device. The pitch has
    // to agree with the row layout that Capture fills in.
    platform::render::Result lockRenderTarget(platform::render::SurfaceView* out) override
    {
        const int bpp = platform::render::BytesPerPixel(m_format);
        *out = {m_format, m_w, m_h, m_w * bpp + 3, m_bits.data()}; // rows padded: the pitch counts
        return platform::render::kOk;
    }

private:
    PixelFormat m_format;
    int m_w, m_h;
    std::vector<uint8_t> m_bits;
};

// Fills a surface with one pixel value, lets the driver create a device around it, and returns
// what screen_capture makes of it. It writes two bytes a pixel, so it suits 16-bit formats only.
std::vector<uint8_t> Capture(PixelFormat format, int w, int h, uint16_t value, int32_t* written)
{
    const int bpp = platform::render::BytesPerPixel(format);
    // The 3 padding bytes of each row stay 0. At 4 x 2 pixels the second row starts at byte 11; a
    // reader that assumed 8 would pick up the zeros.
    std::vector<uint8_t> bits(size_t(w * bpp + 3) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bits[y * (w * bpp + 3) + x * 2] = uint8_t(value);
            bits[y * (w * bpp + 3) + x * 2 + 1] = uint8_t(value >> 8);
        }
    // Both lambdas capture by value, so each device gets its own copy of the bits and none refers
    // to a local of this function.
    DriverOverride driver([=] {
        auto d = std::make_unique<FakeDriver>();
        d->make = [=](const platform::render::DeviceSettings& s) {
            return std::make_unique<PackedTargetDevice>(s, format, w, h, bits);
        };
        return d;
    });
    CSubApiD3D9 api;
    api.m_lWidth = w;
    api.m_lHeight = h;
    EXPECT_EQ(api.subapi_init(), 0);
    // The conversion relies on subapi_init having worked, since without a device screen_getMem
    // gives -1.
    std::vector<uint8_t> out(size_t(api.screen_getMem()), 0xEE);
    *written = api.screen_capture(out.data());
    api.subapi_free();
    return out;
}

} // namespace

TEST(ScreenCapture, SixteenBitFormatsExpandToPackedRgb)
{
    LogCapture log;
    int32_t written = 0;
    auto rgb = Capture(PixelFormat::R5G6B5, 4, 2, 0xFFFF, &written);
    ASSERT_EQ(written, 24);
    for (int i = 0; i < 24; i += 3) {
        // Capture shifts channels up without filling the low bits: 31 becomes 0xF8 and 63 becomes
        // 0xFC. Texture uploads differ, as they widen a full channel to 0xFF.
        EXPECT_EQ(rgb[i], 0xF8);
        EXPECT_EQ(rgb[i + 1], 0xFC);
        EXPECT_EQ(rgb[i + 2], 0xF8);
    }
    rgb = Capture(PixelFormat::X1R5G5B5, 3, 1, 0x7C1F, &written); // red and blue full, green 0
    ASSERT_EQ(written, 9);
    EXPECT_EQ(rgb[0], 0xF8);
    EXPECT_EQ(rgb[1], 0x00);
    EXPECT_EQ(rgb[2], 0xF8);
    // This format is not supported: the capture returns 0 and leaves the buffer as it was, so a
    // caller has to check the returned count.
    rgb = Capture(PixelFormat::A4R4G4B4, 2, 2, 0xFFFF, &written);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(rgb[0], 0xEE);
}

TEST(ScreenCapture, NullBackEndKeepsResourcesAndCapturesZeros)
{
    LogCapture log;
    DriverOverride driver(platform::render::MakeNullDriver);
    CSubApiD3D9Tracked api;
    api.m_lWidth = 8;
    api.m_lHeight = 4;
    ASSERT_EQ(api.subapi_init(), 0);
    ASSERT_EQ(api.vcp_create(0, 64), 0);
    ASSERT_EQ(api.tp_create(0), 0);
    kmgTexture t;
    ASSERT_EQ(api.texture_create(&t, 0, 8, 8, 5), 0);
    void* bits = nullptr;
    ASSERT_EQ(api.texture_open(&t, &bits), 0);
    // The last byte of an 8 x 8 texture at four bytes a pixel. Even a back end that shows nothing
    // has to supply memory for the whole texture.
    static_cast<uint8_t*>(bits)[8 * 8 * 4 - 1] = 1;
    ASSERT_EQ(api.texture_close(), 0);
    kmgVC vc;
    api.vc_init(&vc, 0, 4);
    ASSERT_EQ(api.vcp_open(&vc), 0);
    api.vcp_close();
    ASSERT_EQ(api.pipe_begin(), 0);
    api.state_setPreset(12);
    api.pipe_setTexture(&t);
    // The usual sequence of begin, preset, texture, draw, end and flush has to succeed without a
    // real device.
    EXPECT_EQ(api.pipe_renderVC(&vc, KMG_PT_TRIANGLESTRIP), 0);
    EXPECT_EQ(api.pipe_end(), 0);
    EXPECT_EQ(api.pipe_flush(), 0);
    std::vector<uint8_t> rgb(size_t(api.screen_getMem()), 0xEE);
    EXPECT_EQ(api.screen_capture(rgb.data()), 8 * 4 * 3);
    // The buffer started as 0xEE, so a full count of zeros proves that every byte was written.
    EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), 8 * 4 * 3);
    api.subapi_free();
}

TEST(ScreenCapture, LargeFrameNeedsThreeBytesAPixel)
{
    LogCapture log;
    DriverOverride driver([] { return std::make_unique<FakeDriver>(); });
    CSubApiD3D9 api;
    api.m_lWidth = 1024;
    api.m_lHeight = 768;
    ASSERT_EQ(api.subapi_init(), 0);
    // Three bytes a pixel is the size of the packed output, whatever the frame itself uses.
    EXPECT_EQ(api.screen_getMem(), 1024 * 768 * 3);
    api.subapi_free();
}
