// Intro video drawing through the graphics sub-API.
#include "media/IntroVideo.h"
#include "gfx/kmgapi.h"
#include "kmgen_lib/_mrb.h"
#include "media/MediaLog.h"

#include <algorithm>
#include <cstring>

namespace {

// One four-vertex strip in the vertex pool. The corner copy in xy serves IntroVideo_getQuad only;
// drawing uses the handle.
struct Quad
{
    kmgVC handle;
    float xy[8] = {};
};

CAviPlayer g_player;
IntroVideoTarget g_target;
std::function<void()> g_clockHook;
Quad g_quads[3];
// Counts IntroVideo_fillQuad calls since the last IntroVideo_setTarget and stays at 20 once it
// gets there.
int32_t g_fillCalls = 0;
// Whether the texture still lacks the player's current picture (a new video or a new target).
bool g_uploadDue = true;
int32_t g_quadVideoW = 0; // the video size the quads were written for
int32_t g_quadVideoH = 0;

// Vertices run top left, top right, bottom left, bottom right, the order a triangle strip needs,
// so positions, texture coordinates and corners must all keep it. If the pool cannot be opened, xy
// keeps the corners of the last successful write.
void WriteQuad(kmgapi& api, Quad& q, float x0, float y0, float x1, float y1, float u1, float v1)
{
    const float xyz[12] = {x0, y0, 0, x1, y0, 0, x0, y1, 0, x1, y1, 0};
    const float uv[8] = {0, 0, u1, 0, 0, v1, u1, v1};
    const uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    api.vc_init(&q.handle, g_target.vertexPool, 4);
    if (api.vcp_open(&q.handle) < 0)
        return;
    api.vc_writeXYZs(xyz, 4);
    // Each attribute is a separate pass over the same four vertices, so the writer goes back to
    // the first one between passes.
    api.vc_rewind();
    api.vc_writeUVs(uv, 4);
    api.vc_rewind();
    api.vc_writeColors(colors, 4);
    api.vcp_close();
    const float corners[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    std::memcpy(q.xy, corners, sizeof corners);
}

// The video's frame scaled to fit a box with its aspect kept, centred in the box; the texture
// coordinates take the frame's part of the video texture.
void WriteVideoQuad(kmgapi& api, Quad& q, float boxX, float boxY, float boxW, float boxH, int32_t videoW,
                    int32_t videoH)
{
    // Both sizes must be above zero, because they are divisors below; IntroVideo_fillQuad returns
    // early otherwise.
    const float vw = static_cast<float>(videoW), vh = static_cast<float>(videoH);
    // The smaller ratio wins so that neither side leaves the box. A 640 x 480 video in a 1920 x
    // 1080 box gets min(3, 2.25) = 2.25, which makes it 1440 x 1080 with its left edge at x = 240;
    // its texture coordinates end at 0.625 and 0.46875.
    const float scale = std::min(boxW / vw, boxH / vh);
    const float w = vw * scale, h = vh * scale;
    const float x0 = boxX + (boxW - w) / 2, y0 = boxY + (boxH - h) / 2;
    const float texels = static_cast<float>(kIntroVideoTextureSize);
    WriteQuad(api, q, x0, y0, x0 + w, y0 + h, vw / texels, vh / texels);
}

} // namespace

// Drops all that was derived from the former target: the next fill writes the quads for the new
// screen and pool, and the next upload copies the current picture even if the player reports no
// change.
void IntroVideo_setTarget(const IntroVideoTarget& target)
{
    g_target = target;
    g_fillCalls = 0;
    g_uploadDue = true;
    // Zero never equals a size that reaches the comparison in IntroVideo_fillQuad, so the next
    // fill counts as resized.
    g_quadVideoW = g_quadVideoH = 0;
    for (Quad& q : g_quads)
        q = Quad{};
}

void SetIntroVideoClockHook(std::function<void()> updateGameClock)
{
    g_clockHook = std::move(updateGameClock);
}

CAviPlayer& IntroVideo_player()
{
    return g_player;
}

bool IntroVideo_open(const char* fileName)
{
    if (!g_player.open(fileName, false)) {
        // Failures whose text contains "is not supported" are not logged here, so this test
        // depends on the wording of the player's error text. A null name is not logged either.
        if (fileName && g_player.getErrorText().find("is not supported") == std::string::npos)
            MediaLog("[W] video '%s' is not played: %s\n", fileName, g_player.getErrorText().c_str());
        return false;
    }
    g_player.restart();
    g_uploadDue = true;
    if (g_clockHook)
        g_clockHook();
    if (g_target.api && g_target.texture) {
        void* bits = nullptr;
        if (g_target.api->texture_open(g_target.texture, &bits) >= 0 && bits) {
            // Removes the previous video's picture; a smaller frame would overwrite only its
            // top-left part. Failing to open the texture does not fail the open.
            std::memset(bits, 0, static_cast<size_t>(kIntroVideoTextureSize) * kIntroVideoTextureSize * 4);
            g_target.api->texture_close();
        }
    }
    return true;
}

// Writes geometry only; IntroVideo_draw renders whatever quads were written last, so a fill has to
// come before the first draw.
void IntroVideo_fillQuad()
{
    if (!g_target.api)
        return;
    kmgapi& api = *g_target.api;
    // A video larger than the texture shows its top-left part; none open draws as 4:3.
    const int32_t videoW = g_player.isOpen() ? std::min(g_player.getWidth(), kIntroVideoTextureSize) : 1024;
    const int32_t videoH = g_player.isOpen() ? std::min(g_player.getHeight(), kIntroVideoTextureSize) : 768;
    if (videoW <= 0 || videoH <= 0)
        return;
    // Only the two video quads depend on the video size; the background follows the screen alone.
    const bool resized = videoW != g_quadVideoW || videoH != g_quadVideoH;
    g_quadVideoW = videoW;
    g_quadVideoH = videoH;
    // The first 20 calls rewrite all three quads unconditionally. After that a quad is rewritten
    // only when its handle is no longer valid or, for the video quads, when the size changed.
    const bool early = g_fillCalls < 20;
    if (early)
        ++g_fillCalls;
    const float w = static_cast<float>(g_target.screenWidth);
    const float h = static_cast<float>(g_target.screenHeight);
    if (early || !api.vc_isValid(&g_quads[0].handle))
        WriteQuad(api, g_quads[0], 0, 0, w, h, 1.0f, 1.0f);
    // The second video plays small: fitted into 512 x 384 in the middle of the screen.
    if (early || resized || !api.vc_isValid(&g_quads[1].handle))
        WriteVideoQuad(api, g_quads[1], (w - 512) / 2, (h - 384) / 2, 512, 384, videoW, videoH);
    if (early || resized || !api.vc_isValid(&g_quads[2].handle))
        WriteVideoQuad(api, g_quads[2], 0, 0, w, h, videoW, videoH);
}

void IntroVideo_uploadFrame(int32_t timeMs)
{
    if (!g_player.isOpen())
        return;
    // Comes before the picture checks, so sound keeps being supplied when the picture is unchanged
    // or there is no target.
    g_player.fillAudio(false);
    bool changed = false;
    const uint32_t* frame = g_player.getFrame(timeMs, &changed);
    // The texture keeps a picture until the next one: the loop runs many times per video frame.
    if (!frame || !g_target.api || !g_target.texture || !(changed || g_uploadDue))
        return;
    void* bits = nullptr;
    if (g_target.api->texture_open(g_target.texture, &bits) < 0 || !bits)
        return;
    km::_mrb source, target;
    source._mrb_static32(const_cast<uint32_t*>(frame), g_player.getWidth(), g_player.getHeight());
    target._mrb_static32(static_cast<uint32_t*>(bits), kIntroVideoTextureSize, kIntroVideoTextureSize);
    target.blit(source, 0, 0);
    g_target.api->texture_close();
    // Cleared only after a copy, so a first picture that could not be uploaded stays due.
    g_uploadDue = false;
}

void IntroVideo_draw(int32_t small)
{
    if (!g_target.api)
        return;
    kmgapi& api = *g_target.api;
    const float w = static_cast<float>(g_target.screenWidth);
    const float h = static_cast<float>(g_target.screenHeight);
    api.pipe_begin();
    api.matrix_push();
    api.pipe_setViewPort(0, 0, g_target.screenWidth, g_target.screenHeight);
    // Scaling by 2/w and -2/h, then shifting by (-1, 1), takes pixels with y downwards to clip
    // space. On a 1024 x 768 screen, (0, 0) becomes (-1, 1) and (1024, 768) becomes (1, -1).
    api.matrix_setScaling(1.0f / (w / 2), -1.0f / (h / 2), 1.0f);
    api.matrix_translate(-1.0f, 1.0f, 0.0f);
    api.pipe_setProjectionMatrix();
    api.matrix_setScaling(1.0f, 1.0f, 0.0f);
    api.pipe_setViewMatrix();
    api.matrix_setIdentity();
    api.pipe_setWorldMatrix();
    api.pipe_setTextureMatrix();
    api.pipe_setTextureFactor(0xFF000000u);
    api.state_setPreset(7);
    // Drawn first and even with no video open: it covers the bars that the fitted video leaves
    // free.
    api.pipe_renderVC(&g_quads[0].handle, KMG_PT_TRIANGLESTRIP);
    if (g_player.isOpen()) {
        api.pipe_setTexture(g_target.texture);
        api.pipe_setTextureFactor(0xFFFFFFFFu);
        api.state_setPreset(10);
        api.pipe_renderVC(&g_quads[small ? 1 : 2].handle, KMG_PT_TRIANGLESTRIP);
    }
    api.matrix_pop();
    api.pipe_end();
    api.pipe_flush();
}

// An index outside 0 to 2 leaves out untouched; a quad not yet written gives zeros.
void IntroVideo_getQuad(int which, float out[8])
{
    if (which >= 0 && which < 3)
        std::memcpy(out, g_quads[which].xy, sizeof g_quads[which].xy);
}
