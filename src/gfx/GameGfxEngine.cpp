// The game's graphics engine: its life cycle and the texture budget.
#include "gfx/GameGfxEngine.h"

#include "services/Log.h"
#include "services/Settings.h"

namespace {

constexpr const char* kDashes = "-------------------------------------\n";
// Pure-gfx caches of the two alpha kinds come on top of the budgeted opaque ones.
constexpr int16_t kAlpha4444Caches = 16;
constexpr int16_t kAlpha8888Caches = 20;

// The next multiple of 32 above a screen edge (always at least one block beyond it).
int32_t BlockEdge(int32_t pixels)
{
    return (pixels / 32 + 1) * 32;
}

} // namespace

TerrainBlockCacheHooks& GetTerrainBlockCacheHooks()
{
    static TerrainBlockCacheHooks hooks;
    return hooks;
}

int32_t CGameGfxEngine::init(platform::render::Presenter* window, bool fullscreen, int32_t rx, int32_t ry,
                             int16_t fskip, int16_t rrate, bool vsync, int16_t bbdepth, int32_t bbcount)
{
    const int32_t r = CGfxEngine::init(window, fullscreen, rx, ry, fskip, rrate, vsync, bbdepth, bbcount);
    if (r != 0)
        return r;
    if (const auto& create = GetTerrainBlockCacheHooks().create)
        create(BlockEdge(rx), BlockEdge(ry));
    createCaches();
    createMaskBuffer(static_cast<int16_t>((rx + 64) / 32 + 1), static_cast<int16_t>((ry + 64) / 32 + 1));
    return 0;
}

void CGameGfxEngine::free()
{
    m_ulFlags |= F_PRIMARY;
    gfxCachesClear();
    gfxCachesMinTileClear();
    freePureGfxCaches();
    freeMinTileCaches();
    if (const auto& destroy = GetTerrainBlockCacheHooks().destroy)
        destroy();
    m_pApi->subapi_free();
}

void CGameGfxEngine::createCaches()
{
    freePureGfxCaches();
    freeMinTileCaches();
    // Settings not read yet (or keys missing) read as 0, which the budget takes as 64 MB and 0.8.
    const GfxCacheBudget b =
        ComputeGfxCacheBudget(m_pApi->gpu_getMem(), g_Settings.lVidmemMax, g_Settings.fVidmemUsage,
                              m_sPureGfxCacheSize, m_sMinTileCacheSize, km::sMinTileTransparency);
    log_printf("%s", kDashes);
    log_printf("creating %d/%d textures:\n", m_sPureGfxCacheSize, m_sPureGfxCacheSize);
    log_printf("%s", kDashes);
    log_printf(". puregfx CT_NORMAL: %d\n", b.pureGfxNormal);
    log_printf(". puregfx CT_ALPHA4444: %d\n", kAlpha4444Caches);
    log_printf(". puregfx CT_ALPHA8888: %d\n", kAlpha8888Caches);
    log_printf("%s", kDashes);
    log_printf("creating %d/%d textures:\n", m_sMinTileCacheSize, m_sMinTileCacheSize);
    log_printf("%s", kDashes);
    log_printf(". mintile CT_NORMAL: %d\n", b.minTileNormal);
    log_printf(". mintile CT_ALPHA1555: %d\n", b.minTile1555);
    log_printf(". mintile CT_ALPHA4444: %d\n", b.minTile4444);
    log_printf("%s", kDashes);

    const int16_t pg = m_sPureGfxCacheSize, mt = m_sMinTileCacheSize;
    gfxCachesCreate(static_cast<int16_t>(b.pureGfxNormal), CT_NORMAL, pg, pg);
    gfxCachesCreate(kAlpha4444Caches, CT_ALPHA4444, pg, pg);
    gfxCachesCreate(kAlpha8888Caches, CT_ALPHA8888, pg, pg);
    gfxCachesMinTileCreate(static_cast<int16_t>(b.minTileNormal), CT_NORMAL, mt, mt);
    gfxCachesMinTileCreate(static_cast<int16_t>(b.minTile1555), CT_ALPHA1555, mt, mt);
    gfxCachesMinTileCreate(static_cast<int16_t>(b.minTile4444), CT_ALPHA4444, mt, mt);
}
