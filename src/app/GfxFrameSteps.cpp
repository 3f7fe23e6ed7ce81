// The menu and game frames' drawing on the primary graphics engine: one recorded pipe per frame
// replayed into one scene, full-screen fills, the cache clearing and the intro videos' texture.
#include "app/ServiceConnections.h"
#include "app/DeveloperViews.h"
#include "gfx/GfxEngine.h"
#include "gfx/kmgapi.h"
#include "media/IntroVideo.h"
#include "services/FrameHooks.h"

namespace {

// The videos draw through the engine's first vertex pool into a texture of the first pool.
constexpr int16_t kIntroTexturePool = 0;
constexpr int32_t kIntroTextureFormat = 5; // 32-bit ARGB, the frames' own layout
constexpr int16_t kIntroVertexPool = 0;

kmgTexture s_introTexture;
bool s_introTextureMade = false;

void BeginMenuFrame()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    engine->beginPipe();
    engine->sceneBegin();
    engine->setClipRect(0, 0, CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight, 0);
}

void EndMenuFrame()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !engine->isRecording())
        return;
    engine->sceneEnd();
    engine->sceneFlush();
    engine->endPipe();
    engine->finishFrame();
}

void BeginGameFrame()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || engine->isRecording())
        return;
    engine->resetDrawMode();
    BeginMenuFrame();
}

void EndGameFrame()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || !engine->isRecording())
        return;
    engine->sceneEnd();
    engine->endPipe();
    // The min tiles that the recorded drawing covers are collected before the replay.
    engine->flushLayers();
    engine->sortDeferredMinTiles();
    engine->finishFrame();
    engine->finishLayers();
}

// After the frame's network send: the scene is presented and full dynamic vertex pools start
// over.
void EndOfGameFrame()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || engine->isRecording())
        return;
    // The texture-cache viewer shows the caches as this frame's replay left them.
    DrawEndOfFrameDeveloperViews();
    engine->sceneFlush();
    for (int16_t pool : {int16_t(0), int16_t(2)})
        if (engine->isVertexPoolFull(pool))
            engine->dynvc_discard(pool);
}

void FillScreen(uint32_t colour, int32_t drawMode)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    engine->setDrawMode(static_cast<int16_t>(drawMode));
    engine->setColor(colour);
    engine->drawRect(nullptr, 0, 0, CGfxEngine::s_lScreenWidth - 1, CGfxEngine::s_lScreenHeight - 1);
}

void CloseIntroVideoTarget()
{
    IntroVideo_setTarget({});
    CGfxEngine* engine = CGfxEngine::primary();
    if (s_introTextureMade && engine)
        engine->subApi().texture_release(&s_introTexture);
    s_introTextureMade = false;
}

bool OpenIntroVideoTarget()
{
    CloseIntroVideoTarget();
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return false;
    kmgapi& api = engine->subApi();
    if (api.texture_create(&s_introTexture, kIntroTexturePool, kIntroVideoTextureSize, kIntroVideoTextureSize,
                           kIntroTextureFormat) < 0)
        return false;
    s_introTextureMade = true;
    IntroVideo_setTarget({&api, &s_introTexture, CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight,
                          kIntroVertexPool});
    return true;
}

} // namespace

void ConnectGfxFrameSteps()
{
    FrameHooks::Gfx& gfx = GetFrameHooks().gfx;
    gfx.beginMenuFrame = BeginMenuFrame;
    gfx.endMenuFrame = EndMenuFrame;
    gfx.fillScreen = FillScreen;
    gfx.beginGameFrame = BeginGameFrame;
    gfx.endGameFrame = EndGameFrame;
    GetFrameHooks().view.endOfFrameEngineWork = EndOfGameFrame;
    gfx.clearCaches = [] {
        if (CGfxEngine* engine = CGfxEngine::primary())
            engine->gfxCachesClear();
    };
    gfx.openIntroVideoTarget = OpenIntroVideoTarget;
    gfx.closeIntroVideoTarget = CloseIntroVideoTarget;
}
