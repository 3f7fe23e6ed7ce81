// The 2D engine's life cycle, draw state, scenes, visibility and clip rectangle.
#include "gfx/GfxEngine.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mempool.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/_string.h"

#include <bit>
#include <cmath>
#include <cstring>

// Holds the 2D engine's draw state and sends it either to the device or to the command pipe. While
// recording, a setter writes a GfxCommand; some setters stop there, others also change the live
// state at once, so check which kind you are editing. Push and pop pairs share one untyped stack,
// so values must be popped in exactly the reverse order. The clip rectangle drives the viewport,
// the projection and the visibility tests. Draw mode, shadow level, screen size and the low flag
// byte are static and so shared by every engine object. init must run before drawing: it registers
// the primary engine, opens the device and sets the first clip rectangle.
int16_t sDrawLayer = 1;

int32_t CGfxEngine::s_lScreenWidth = 0;
int32_t CGfxEngine::s_lScreenHeight = 0;
uint32_t CGfxEngine::s_ulSharedFlags = 1;
// -1 means the device's mode is unknown, so the next setDrawMode with a real id is not skipped as
// a repeat.
int16_t CGfxEngine::s_sDrawMode = -1;
int16_t CGfxEngine::s_sLastRecordedDrawMode = -1;
// 128 stands for a level of 1.0, as the factor in setShadowLevelF shows.
int16_t CGfxEngine::s_sShadowLevel = 128;
int16_t CGfxEngine::s_sVisibilityMargin = 20;
uint8_t CGfxEngine::s_ucDebugSwitches = 4;
float CGfxEngine::s_fTexelBias[4] = {0, 0, 0, 0};
float CGfxEngine::s_fVertexPoolThreshold = 0.75f;
int32_t CGfxEngine::s_lUploadSequence = 0;
bool CGfxEngine::s_bHighlightDeferred = false;

namespace {

// Set by init and cleared by that engine's destructor; null before and after, so users must test
// it.
CGfxEngine* g_primary = nullptr;

// A plain function, so that it can be installed as the uncache hook; it answers false when no
// engine is registered.
bool UncacheFromPrimary(PureGfx* image)
{
    return g_primary && g_primary->uncachePureGfx(image);
}

// The two masks split one 32-bit flag word: the low byte goes to the shared flags, the rest to the
// engine's own. Bit 0x00080000 is in neither mask, so setFlags, clearFlags and testFlags ignore
// it.
constexpr uint32_t kEngineMask = 0xFFF7FF00u;
constexpr uint32_t kSharedMask = 0x000000FFu;

struct DrawModePreset
{
    int16_t id;
    int16_t preset;
};

// Pairs of draw mode id and render preset. Preset 0 is a valid entry (id 52), which is why callers
// test for a negative result and not for zero.
const DrawModePreset kDrawModes[] = {
    {0, 12},  {1, 21},  {2, 22},  {3, 14},  {4, 23},   {5, 24},  {6, 25},  {7, 10},  {8, 13},  {9, 11},
    {20, 32}, {21, 35}, {22, 36}, {23, 34}, {24, 37},  {25, 38}, {26, 39}, {27, 30}, {28, 33}, {29, 31},
    {50, 2},  {51, 1},  {52, 0},  {53, 3},  {102, 16}, {110, 7}, {111, 5}, {112, 6}, {113, 8},
};

// Keeps the exact bits, not the rounded value, so a float can travel through the integer fields of
// a command and through the state stack.
int32_t FloatBits(float f)
{
    return std::bit_cast<int32_t>(f);
}

float BitsFloat(int32_t bits)
{
    return std::bit_cast<float>(bits);
}

// Brings an angle into 0 up to but not including 360. fmod keeps the sign of its argument, so -90
// becomes -90 + 360 = 270. For -360 the sum is exactly 360, and a tiny negative angle can round up
// to it; both are turned into 0.
float NormaliseAngle(float a)
{
    if (a < 0) {
        const float r = std::fmod(a, 360.0f) + 360.0f;
        return r == 360.0f ? 0.0f : r;
    }
    return std::fmod(a, 360.0f);
}

} // namespace

CGfxEngine::CGfxEngine() = default;

CGfxEngine::~CGfxEngine()
{
    // The caches and the pipe are given up while the device still exists, because the cached
    // textures belong to it. Keep the device release below these steps.
    m_pAttached.reset();
    m_deferred.clear();
    m_pMaskBuffer.reset();
    freePureGfxCaches();
    freeMinTileCaches();
    m_stack.clear();
    resetPipe();
    // Only an engine that made the device releases it: the device is one per process.
    if (m_ulFlags & F_PRIMARY)
        m_pApi->subapi_free();
    // Another engine may have run init since; its registration and hook must then stay in place.
    if (g_primary == this) {
        g_primary = nullptr;
        SetPureGfxUncacheHook(nullptr);
    }
}

CGfxEngine* CGfxEngine::primary()
{
    return g_primary;
}

GfxMinTile::~GfxMinTile()
{
    leaveCache();
}

// Takes the tile out of its cache and clears its links, so a second call returns at once. Without
// a primary engine only the tile's own fields are reset.
void GfxMinTile::leaveCache()
{
    if (!pCache)
        return;
    if (CGfxEngine* engine = CGfxEngine::primary())
        engine->uncacheMinTile(this);
    pCacheTexture = nullptr;
    pCache = nullptr;
    sCacheSlot = -1;
}

// Only reports and returns the answer; it does not stop the caller, which has to act on the result
// itself.
bool CGfxEngine::checkPrimary(const char* name) const
{
    if (m_ulFlags & F_PRIMARY)
        return true;
    km::ErrorBox("%s(...): only primary object may call.", name);
    return false;
}

int32_t CGfxEngine::init(platform::render::Presenter* window, bool fullscreen, int32_t rx, int32_t ry,
                         int16_t fskip, int16_t rrate, bool vsync, int16_t bbdepth, int32_t bbcount)
{
    // Clearing every flag also ends recording and replay, so the setClipRect call at the end of
    // init acts on the device and is not recorded.
    m_ulFlags = 0;
    m_pShapeOffset = nullptr;
    km::_string line;
    line.format("CGfxEngine::init (fullscreen:%d, rx: %d, ry: %d, fskip: %d, rrate: %d, vsync: %d, "
                "bbdepth: %d, bbcount: %d) \n",
                fullscreen ? 1 : 0, rx, ry, fskip, rrate, vsync ? 1 : 0, bbdepth, bbcount);
    kmgapi_log(line.c_str());

    for (uint32_t& c : m_colors)
        c = 0xFFFFFFFF;
    m_ulLastRecordedColor = 0xFFFFFFFF;
    m_lLineWidth = 1;
    m_pAux = nullptr;
    m_fScaleX = m_fScaleY = 1;
    m_lGrowX = m_lGrowY = 0;
    m_lEffect = m_lEffectParam = 0;
    m_lMapViewX = m_lMapViewY = 0;
    m_sMapViewUnit = 64;
    m_fShapeRotA = m_fShapeRotB = 0;
    m_fShapeScale = 1;
    m_pShapeTexture = nullptr;
    m_sMinTileShade = -1;
    m_sLayer = -512;
    std::memset(m_bounds, 0, sizeof m_bounds);
    m_sBoundsNesting = 0;
    m_pFont = nullptr;
    m_ulFlags = F_PRIMARY;
    // Images freed with their gfx sets leave this engine's caches first.
    g_primary = this;
    // From here on, image frees reach the caches through g_primary, so the pointer is set before
    // the hook.
    SetPureGfxUncacheHook(&UncacheFromPrimary);
    if (fullscreen)
        s_ulSharedFlags &= ~SF_WINDOWED;
    else
        s_ulSharedFlags |= SF_WINDOWED;

    CSubApiD3D9Tracked& api = *m_pApi;
    api.m_pWindow = window;
    api.m_bWindowed = !fullscreen;
    api.m_lWidth = rx;
    api.m_lHeight = ry;
    api.m_sFrameSkip = fskip;
    api.m_sRefreshRate = rrate;
    api.m_bVSync = vsync;
    api.m_sBackBufferDepth = bbdepth;
    api.m_lBackBufferCount = bbcount;
    api.m_lFullScreenFormat = bbdepth == 16 ? KMG_FMT_R5G6B5 : KMG_FMT_X8R8G8B8;
    // setClipRect cuts to these sizes, so they must be set before the call at the end of init.
    s_lScreenWidth = rx;
    s_lScreenHeight = ry;

    const int32_t r = api.subapi_init();
    if (r < 0) {
        km::_string text;
        text.format("kmgapi::subapi_init failed: 0x%08X", static_cast<uint32_t>(r));
        km::_exception::raise(text);
        return KMG_FAIL;
    }
    api.vcp_create(0, 0x10000);
    api.tp_create(0);
    api.tp_create(1);
    resetMeshCaches();
    // A new device has none of the earlier state; forgetting the mode forces the next setDrawMode
    // through to it.
    s_sDrawMode = -1;
    // Everything drawn before the first clip change needs a projection: the whole screen.
    setClipRect(0, 0, rx, ry, 0);
    return 0;
}

// Shuts the device down but keeps the cache objects, whose texture pointers are nulled first. The
// engine stays registered as primary until it is destroyed.
void CGfxEngine::free()
{
    // The device takes every texture with it: the caches must not release them again later.
    for (auto& c : m_pureGfxCaches)
        c->texture.texture = nullptr;
    for (auto& c : m_minTileCaches)
        c->texture.texture = nullptr;
    m_pApi->subapi_free();
}

// ---- the state stack ----

void CGfxEngine::pushF(float value)
{
    push(FloatBits(value));
}

// Hands back the full 64-bit value, and callers narrow it to the type they pushed. Values carry no
// type tag, so an unbalanced push or pop silently shifts every later restore.
int64_t CGfxEngine::pop()
{
    if (m_stack.empty())
        return -1;
    const int64_t v = m_stack.back();
    m_stack.pop_back();
    return v;
}

float CGfxEngine::popF()
{
    // Pushing a float sign-extends its 32 bits to 64; the cast drops the upper half and leaves the
    // original bits.
    return BitsFloat(static_cast<int32_t>(pop()));
}

// ---- setters ----

int16_t CGfxEngine::presetOfDrawMode(int16_t id)
{
    for (const DrawModePreset& m : kDrawModes)
        if (m.id == id)
            return m.preset;
    return -1;
}

// While recording, only the recorded mode is remembered and s_sDrawMode stays as the device has
// it. Outside recording a repeated id costs nothing.
void CGfxEngine::setDrawMode(int16_t id)
{
    if (isRecording()) {
        record(0)->lA = id;
        s_sLastRecordedDrawMode = id;
        return;
    }
    // With the debug switch on, the new id is not stored either, so the same call takes effect
    // once the switch is off.
    if (id == s_sDrawMode || (s_ucDebugSwitches & DBG_NODEVICESTATE))
        return;
    s_sDrawMode = id;
    // An id outside the table is still remembered as the current mode, but the device keeps the
    // preset it had.
    const int16_t preset = presetOfDrawMode(id);
    if (preset >= 0)
        m_pApi->state_setPreset(preset);
}

void CGfxEngine::resetDrawMode()
{
    // Forgetting the current mode makes the call below reach the device even when mode 110 was
    // already set, which helps after something else has changed the device state.
    if (!isRecording())
        s_sDrawMode = -1;
    setDrawMode(110);
}

// A plain colour ends any gradient. The colours change even while recording, but the device's
// texture factor does not. The fifth entry is left alone, since only the centre gradient sets it.
void CGfxEngine::setColor(uint32_t argb)
{
    m_ulFlags &= ~(F_GRADIENT4 | F_GRADIENT5);
    for (int i = 0; i < 4; ++i)
        m_colors[i] = argb;
    if (isRecording()) {
        record(1)->lA = static_cast<int32_t>(argb);
        m_ulLastRecordedColor = argb;
        return;
    }
    if (!(s_ucDebugSwitches & DBG_NODEVICESTATE))
        m_pApi->pipe_setTextureFactor(argb);
}

void CGfxEngine::setGradient(uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft, uint32_t bottomRight)
{
    if (isRecording()) {
        // Five 32-bit colours, 20 bytes, the same size as the centre form uses; the last one is
        // unused here and set to 0. The block lives in the pipe's memory because the command keeps
        // only a pointer to it.
        auto* block = static_cast<uint32_t*>(pipeAlloc(20));
        block[0] = topLeft;
        block[1] = topRight;
        block[2] = bottomLeft;
        block[3] = bottomRight;
        block[4] = 0;
        record(2)->pB = block;
    }
    m_colors[0] = topLeft;
    m_colors[1] = topRight;
    m_colors[2] = bottomLeft;
    m_colors[3] = bottomRight;
    m_ulFlags = (m_ulFlags | F_GRADIENT4) & ~F_GRADIENT5;
}

void CGfxEngine::setGradientCentre(uint32_t centre, uint32_t topLeft, uint32_t topRight, uint32_t bottomLeft,
                                   uint32_t bottomRight)
{
    if (isRecording()) {
        auto* block = static_cast<uint32_t*>(pipeAlloc(20));
        block[0] = centre;
        block[1] = topLeft;
        block[2] = topRight;
        block[3] = bottomLeft;
        block[4] = bottomRight;
        record(24)->pB = block;
    }
    // The centre comes first, so each corner sits one index higher than after setGradient. The two
    // flags exclude each other and tell which layout is in force.
    m_colors[0] = centre;
    m_colors[1] = topLeft;
    m_colors[2] = topRight;
    m_colors[3] = bottomLeft;
    m_colors[4] = bottomRight;
    m_ulFlags = (m_ulFlags | F_GRADIENT5) & ~F_GRADIENT4;
}

void CGfxEngine::setLineWidth(int32_t width)
{
    if (isRecording())
        record(3)->lA = width;
    // The command carries the width as given; the lower limit of 1 is applied to the live value.
    m_lLineWidth = width < 1 ? 1 : width;
}

// Maps the clip rectangle onto the device's -1 to 1 range, so drawing code can go on using screen
// coordinates. With x 100 and width 200, screen x 100 becomes 0 * 0.01 - 1 = -1 and x 300 becomes
// 200 * 0.01 - 1 = 1. The negative y factor turns the axis, since screen y grows downwards. Width
// and height must not be 0, which setClipRect ensures.
void CGfxEngine::applyClipMatrices()
{
    CSubApiD3D9Tracked& api = *m_pApi;
    api.pipe_setViewPort(m_clip.x, m_clip.y, m_clip.width, m_clip.height);
    api.matrix_setTranslation(static_cast<float>(-m_clip.x), static_cast<float>(-m_clip.y), 0);
    api.matrix_scale(2.0f / static_cast<float>(m_clip.width), -2.0f / static_cast<float>(m_clip.height), 1);
    api.matrix_translate(-1, 1, 0);
    api.pipe_setProjectionMatrix();
    api.matrix_setScaling(1, 1, 0);
    api.pipe_setViewMatrix();
}

// Cuts the rectangle to the screen and makes it current. When nothing is left it returns false and
// the old rectangle stays in force. While recording, the command is written and the live rectangle
// changes too.
bool CGfxEngine::setClipRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    if (isRecording()) {
        GfxCommand* c = record(4);
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        c->width = static_cast<int16_t>(width);
        c->height = static_cast<int16_t>(height);
        c->lA = flags;
    }
    // 64-bit sums: extreme values must not wrap into a valid rectangle.
    int64_t lx = x, ly = y, lw = width, lh = height;
    // This flag bit skips the cut at the screen's right and bottom edges; negative positions are
    // still cut below.
    if (!(static_cast<uint32_t>(flags) & 0x40000000u)) {
        if (lx + lw > s_lScreenWidth)
            lw = s_lScreenWidth - lx;
        if (ly + lh > s_lScreenHeight)
            lh = s_lScreenHeight - ly;
    }
    // A negative start shortens the size by the part cut off: x -10 with width 50 becomes x 0 with
    // width 40.
    if (lx < 0) {
        lw += lx;
        lx = 0;
    }
    if (ly < 0) {
        lh += ly;
        ly = 0;
    }
    if (lw <= 0 || lh <= 0 || lw > INT32_MAX || lh > INT32_MAX || lx + lw > INT32_MAX || ly + lh > INT32_MAX)
        return false;
    m_clip.x = static_cast<int32_t>(lx);
    m_clip.y = static_cast<int32_t>(ly);
    m_clip.width = static_cast<int32_t>(lw);
    m_clip.height = static_cast<int32_t>(lh);
    // Right and bottom are inclusive: x 0 and width 800 give right 799. The visibility tests rely
    // on this.
    m_clip.right = m_clip.x + m_clip.width - 1;
    m_clip.bottom = m_clip.y + m_clip.height - 1;
    applyClipMatrices();

    // All three bits must be set, so the frames appear only while the primary engine replays its
    // pipe. Colour, line width and mode are saved around the drawing and popped in reverse order.
    const uint32_t show = F_SHOWRECTS | F_REPLAYING | F_PRIMARY;
    if ((m_ulFlags & show) == show) {
        push(static_cast<int32_t>(m_colors[0]));
        push(m_lLineWidth);
        push(s_sDrawMode);
        setDrawMode(111);
        setColor(0xFF000080);
        setLineWidth(2);
        drawFrame(m_clip.x, m_clip.y, m_clip.right, m_clip.bottom);
        setLineWidth(1);
        drawFrame(m_clip.x, m_clip.y, m_clip.right, m_clip.bottom);
        setDrawMode(static_cast<int16_t>(pop()));
        setLineWidth(static_cast<int32_t>(pop()));
        setColor(static_cast<uint32_t>(pop()));
    }
    return true;
}

bool CGfxEngine::pushClipRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags)
{
    if (isRecording()) {
        GfxCommand* c = record(100);
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        c->width = static_cast<int16_t>(width);
        c->height = static_cast<int16_t>(height);
        c->lA = flags;
    }
    // The old rectangle is saved even if the new one is refused, so every push needs its
    // popClipRect whatever this returns.
    push(m_clip.x);
    push(m_clip.y);
    push(m_clip.width);
    push(m_clip.height);
    return setClipRect(x, y, width, height, flags);
}

bool CGfxEngine::popClipRect(int32_t flags)
{
    if (isRecording())
        record(101)->lA = flags;
    // Reverse of the push order. On an empty stack all four values are -1, which setClipRect
    // refuses when flags is 0, so the current rectangle survives.
    const auto height = static_cast<int32_t>(pop());
    const auto width = static_cast<int32_t>(pop());
    const auto y = static_cast<int32_t>(pop());
    const auto x = static_cast<int32_t>(pop());
    return setClipRect(x, y, width, height, flags);
}

void CGfxEngine::setShadowLevel(int16_t level)
{
    if (isRecording())
        record(5)->width = level;
    // -1 asks for the default level of 128.
    s_sShadowLevel = level == -1 ? 128 : level;
}

void CGfxEngine::setShadowLevelF(float level)
{
    // 0.5 gives 64 and 1.0 gives 128. Negative levels become 0 first; otherwise -0.01 would
    // truncate to -1 and be taken as a request for the default.
    setShadowLevel(level < 0 ? 0 : static_cast<int16_t>(level * 128));
}

void CGfxEngine::setGrow(int32_t x, int32_t y)
{
    if (isRecording()) {
        GfxCommand* c = record(6);
        c->lA = x;
        c->lB = y;
        return;
    }
    // 0x10000 as y means "same as x".
    if (y == 0x10000)
        y = x;
    m_lGrowX = x;
    m_lGrowY = y;
    // Grow and scale exclude each other, and the last one set wins. Even setGrow(0, 0) switches
    // scaling off, though the scale factors keep their values.
    m_ulFlags &= ~(F_GROW | F_SCALE);
    if (x != 0 || y != 0)
        m_ulFlags |= F_GROW;
}

void CGfxEngine::setScale(float x, float y)
{
    if (isRecording()) {
        GfxCommand* c = record(7);
        c->lA = FloatBits(x);
        c->lB = FloatBits(y);
        return;
    }
    // -1 as y means "same as x". A factor of 1 in both directions leaves the flag off, so drawing
    // runs unscaled.
    if (y == -1.0f)
        y = x;
    m_fScaleX = x;
    m_fScaleY = y;
    m_ulFlags &= ~(F_GROW | F_SCALE);
    if (!(x == 1.0f && y == 1.0f))
        m_ulFlags |= F_SCALE;
}

// While recording, nothing goes on the stack: the push is one command. The corner flag is saved
// together with the factors because each level chooses its own.
void CGfxEngine::pushScale(float x, float y, bool aboutCorner)
{
    if (isRecording()) {
        GfxCommand* c = record(105);
        c->lA = FloatBits(x);
        c->lB = FloatBits(y);
        c->width = aboutCorner ? 1 : 0;
        return;
    }
    pushF(m_fScaleX);
    pushF(m_fScaleY);
    push((m_ulFlags & F_SCALECORNER) ? 1 : 0);
    if (aboutCorner)
        m_ulFlags |= F_SCALECORNER;
    else
        m_ulFlags &= ~F_SCALECORNER;
    setScale(x, y);
}

void CGfxEngine::popScale()
{
    if (isRecording()) {
        record(102);
        return;
    }
    // The corner flag was pushed last, so it comes off first, then y, then x.
    const int64_t corner = pop();
    const float y = popF();
    const float x = popF();
    if (corner != 0)
        m_ulFlags |= F_SCALECORNER;
    else
        m_ulFlags &= ~F_SCALECORNER;
    setScale(x, y);
}

void CGfxEngine::pushGrow(int32_t x, int32_t y)
{
    if (isRecording()) {
        GfxCommand* c = record(104);
        c->lA = x;
        c->lB = y;
        return;
    }
    push(m_lGrowX);
    push(m_lGrowY);
    setGrow(x, y);
}

void CGfxEngine::popGrow()
{
    if (isRecording()) {
        record(103);
        return;
    }
    const auto y = static_cast<int32_t>(pop());
    const auto x = static_cast<int32_t>(pop());
    setGrow(x, y);
}

void CGfxEngine::setDrawEffect(int32_t effect, intptr_t parameter)
{
    if (isRecording()) {
        GfxCommand* c = record(8);
        c->lA = effect;
        c->lB = static_cast<int32_t>(parameter);
        // The parameter may be a pointer, which the 32-bit field would cut short on a 64-bit
        // build; the pointer field keeps it whole.
        c->pB = reinterpret_cast<const void*>(parameter);
        return;
    }
    // The outline effect is not kept as live state; it is treated as no effect.
    if (effect == EFFECT_OUTLINE)
        effect = 0;
    // An effect set without a parameter holds its place: calls with a non-zero parameter are
    // ignored until a call with parameter 0 replaces or clears it.
    if (m_lEffect != 0 && m_lEffectParam == 0 && parameter != 0)
        return;
    m_lEffect = effect;
    m_lEffectParam = parameter;
}

void CGfxEngine::pushDrawEffect(int32_t effect, intptr_t parameter)
{
    if (isRecording()) {
        GfxCommand* c = record(106);
        c->lA = effect;
        c->lB = static_cast<int32_t>(parameter);
        c->pB = reinterpret_cast<const void*>(parameter);
        return;
    }
    push(m_lEffect);
    push(m_lEffectParam);
    setDrawEffect(effect, parameter);
}

void CGfxEngine::popDrawEffect()
{
    if (isRecording()) {
        record(107);
        return;
    }
    const auto parameter = static_cast<intptr_t>(pop());
    const auto effect = static_cast<int32_t>(pop());
    setDrawEffect(effect, parameter);
}

void CGfxEngine::setPivot(int16_t x, int16_t y)
{
    if (isRecording()) {
        // x takes the low 16 bits and y the high ones. Going through uint16_t stops a negative x
        // from spreading its sign into y: (-1, 2) packs to 0x0002FFFF.
        record(22)->lA = static_cast<int32_t>(static_cast<uint16_t>(x) |
                                              static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16);
        return;
    }
    m_fPivotX = x;
    m_fPivotY = y;
    m_ulFlags |= F_PIVOT;
}

void CGfxEngine::clearPivot()
{
    if (isRecording()) {
        record(23);
        return;
    }
    m_ulFlags &= ~F_PIVOT;
}

void CGfxEngine::setFont(km::CFont* font)
{
    // The command stores the bare pointer, and the live font changes as well, so text code running
    // during recording already sees the new one.
    if (isRecording())
        record(19)->pA = font;
    m_pFont = font;
}

void CGfxEngine::setMapView(int32_t x, int32_t y, int16_t unit)
{
    if (isRecording()) {
        GfxCommand* c = record(10);
        c->lA = x;
        c->lB = y;
        c->width = unit;
        return;
    }
    m_lMapViewX = x;
    m_lMapViewY = y;
    m_sMapViewUnit = unit;
}

void CGfxEngine::setMinTileShade(int16_t code)
{
    if (isRecording()) {
        record(18)->lA = code;
        return;
    }
    m_sMinTileShade = code;
}

void CGfxEngine::setShapeRotation(float a, float b)
{
    if (isRecording()) {
        // The recorded angles are cut to whole degrees and packed in 16 bits each, while the live
        // values below keep their fraction: 45.7 is recorded as 45.
        const auto ia = static_cast<int16_t>(static_cast<int32_t>(a));
        const auto ib = static_cast<int16_t>(static_cast<int32_t>(b));
        record(13)->lA = static_cast<int32_t>(static_cast<uint16_t>(ia) |
                                              static_cast<uint32_t>(static_cast<uint16_t>(ib)) << 16);
    }
    m_fShapeRotA = NormaliseAngle(a);
    m_fShapeRotB = NormaliseAngle(b);
}

void CGfxEngine::setShapeScale(float factor)
{
    if (isRecording())
        record(21)->lA = FloatBits(factor);
    m_fShapeScale = factor;
}

void CGfxEngine::setShapeOffset(const float* xyz)
{
    if (isRecording())
        record(12)->pA = xyz;
    // Only the pointer is kept, so the three floats must stay valid as long as the offset is in
    // use.
    m_pShapeOffset = xyz;
}

void CGfxEngine::setShapeTexture(PureGfx* image)
{
    if (isRecording())
        record(16)->pB = image;
    m_pShapeTexture = image;
}

// Has no live state; outside recording the call does nothing.
void CGfxEngine::recordShapeFlag(bool flag)
{
    if (isRecording())
        record(15)->lA = flag ? 1 : 0;
}

void CGfxEngine::setFlags(uint32_t mask)
{
    s_ulSharedFlags |= mask & kSharedMask;
    m_ulFlags |= mask & kEngineMask;
}

void CGfxEngine::clearFlags(uint32_t mask)
{
    s_ulSharedFlags &= ~(mask & kSharedMask);
    m_ulFlags &= ~(mask & kEngineMask);
}

bool CGfxEngine::testFlags(uint32_t mask) const
{
    // True only when every requested bit is set in its own word; an empty mask is therefore always
    // true.
    return (m_ulFlags & (mask & kEngineMask)) == (mask & kEngineMask) &&
           (s_ulSharedFlags & (mask & kSharedMask)) == (mask & kSharedMask);
}

void CGfxEngine::beginBounds()
{
    ++m_sBoundsNesting;
    // The largest int32 value marks the bounds as still empty. Every begin resets them, nested
    // ones included.
    for (int32_t& b : m_bounds)
        b = 0x7FFFFFFF;
}

void CGfxEngine::endBounds()
{
    --m_sBoundsNesting;
}

// ---- scenes ----

void CGfxEngine::sceneBegin()
{
    // The check only reports; the scene call goes on regardless of its answer.
    checkPrimary("sceneBegin");
    if (isRecording()) {
        record(501);
        return;
    }
    // An open scene is closed first, so pipe_begin and pipe_end stay paired.
    if (s_ulSharedFlags & SF_SCENE)
        sceneEnd();
    m_pShapeTexture = nullptr;
    m_pApi->pipe_begin();
    s_ulSharedFlags |= SF_SCENE;
}

void CGfxEngine::sceneEnd()
{
    checkPrimary("sceneEnd");
    if (isRecording()) {
        record(502);
        return;
    }
    // Without an open scene the device is not touched, so a second sceneEnd does no harm.
    if (s_ulSharedFlags & SF_SCENE)
        m_pApi->pipe_end();
    s_ulSharedFlags &= ~SF_SCENE;
}

void CGfxEngine::sceneFlush()
{
    checkPrimary("sceneFlush");
    if (isRecording()) {
        record(504);
        return;
    }
    // Flushes only between scenes; inside an open scene the call has no effect.
    if (!(s_ulSharedFlags & SF_SCENE))
        m_pApi->pipe_flush();
}

// ---- visibility ----

bool CGfxEngine::isVisible(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const
{
    // During replay nothing is culled here.
    if (m_ulFlags & F_REPLAYING)
        return true;
    // The 64-bit margin widens the sums, so coordinates near the int32 limits cannot wrap. With
    // margin 20 and right edge 799, a box starting at 819 still counts as visible and one at 820
    // does not.
    const int64_t m = s_sVisibilityMargin;
    return !(x1 - m > m_clip.right || y1 - m > m_clip.bottom || x2 + m < m_clip.x || y2 + m < m_clip.y);
}

bool CGfxEngine::isPureGfxVisible(const PureGfx* image, int32_t x, int32_t y) const
{
    if (m_ulFlags & F_REPLAYING)
        return true;
    const int64_t m = s_sVisibilityMargin;
    // The hot spot is added to the position, giving the image's real top left corner.
    const int64_t left = int64_t(x) + image->sHotX;
    const int64_t top = int64_t(y) + image->sHotY;
    // Left plus width is one past the last pixel, hence <= here where isVisible, given inclusive
    // corners, uses <. With clip x 100, margin 20 and width 10, an image at 70 is hidden and one
    // at 71 is visible.
    return !(left - m > m_clip.right || top - m > m_clip.bottom || left + image->sWidth + m <= m_clip.x ||
             top + image->sHeight + m <= m_clip.y);
}

void CGfxEngine::setTexelBiases(float leftU, float rightU, float topV, float bottomV)
{
    s_fTexelBias[0] = leftU;
    s_fTexelBias[1] = rightU;
    s_fTexelBias[2] = topV;
    s_fTexelBias[3] = bottomV;
}
