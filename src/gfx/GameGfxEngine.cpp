// The game's graphics engine: its life cycle and the texture budget.
#include "gfx/GameGfxEngine.h"

#include "gfx/NamedRef.h"
#include "services/Log.h"
#include "services/Settings.h"

#include <algorithm>

namespace {

// Sets up and tears down the game's texture caches on top of the base engine, and draws map
// shapes. init runs the base first, then the terrain hook, the caches and the mask buffer. A map
// shape passes through drawMapShape twice: while recording it is prepared and stored as a command,
// and when executeCommand plays that command back it is drawn. The command holds only a pointer to
// the shape, so the shape must live until playback.
constexpr const char* kDashes = "-------------------------------------\n";
// Pure-gfx caches of the two alpha kinds come on top of the budgeted opaque ones.
constexpr int16_t kAlpha4444Caches = 16;
constexpr int16_t kAlpha8888Caches = 20;

// The next multiple of 32 above a screen edge (always at least one block beyond it).
int32_t BlockEdge(int32_t pixels)
{
    // A block is added even to an exact multiple: 810 gives 832, and 1024 gives 1056.
    return (pixels / 32 + 1) * 32;
}

} // namespace

// One set of hooks for the whole program, made on first use. init and free skip an empty hook, so
// create must be in place before init to have an effect.
TerrainBlockCacheHooks& GetTerrainBlockCacheHooks()
{
    static TerrainBlockCacheHooks hooks;
    return hooks;
}

int32_t CGameGfxEngine::init(platform::render::Presenter* window, bool fullscreen, int32_t rx, int32_t ry,
                             int16_t fskip, int16_t rrate, bool vsync, int16_t bbdepth, int32_t bbcount)
{
    // Comes first because the cache setup below asks the graphics API for its memory size; an
    // error code is passed on unchanged.
    const int32_t r = CGfxEngine::init(window, fullscreen, rx, ry, fskip, rrate, vsync, bbdepth, bbcount);
    if (r != 0)
        return r;
    if (const auto& create = GetTerrainBlockCacheHooks().create)
        create(BlockEdge(rx), BlockEdge(ry));
    createCaches();
    // Counts of 32-pixel cells with 64 pixels added to each side length: 800 x 600 gives 28 x 21.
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
    // The mini map's pictures stay as records; they are drawn again only after createMiniMap.
    m_pMiniMapRaster.reset();
    m_pFogRaster.reset();
    // Comes last, once the caches and rasters above have been let go.
    m_pApi->subapi_free();
}

void CGameGfxEngine::createCaches()
{
    // The old caches go first, so a repeated call replaces them instead of adding to them.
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

// ---- map shapes with the "maps" pictures ----

PureGfx* CGameGfxEngine::mapsPicture(int16_t number)
{
    // Numbers count from 1: 3 takes entry 2 of the set, and 0 or less means no picture.
    if (number <= 0)
        return nullptr;
    if (m_mapsRef.getRegistry() != &km::gGfxRefs)
        m_mapsRef.registerIn(&km::gGfxRefs);
    auto* set = dynamic_cast<CGfxSet*>(m_mapsRef.resolveGfx(&km::gGfxRefs, true));
    return set ? set->get(number - 1) : nullptr;
}

bool CGameGfxEngine::drawMapShape(GfxMapsShape* shape, int32_t x, int32_t y)
{
    if (!shape)
        return false;
    const GfxMapsShape::View view = shape->mapsView();
    PureGfx* picture = mapsPicture(view.sTexture);
    kmgapi& api = *m_pApi;
    if (isRecording()) {
        if (picture)
            cacheForRecording(picture);
        if (GfxMapShape* mesh = view.mesh) {
            const bool dynamic = mesh->sPool == GfxMapShape::kPoolDynamic;
            // A mesh in the dynamic pool is built anew at each recording, any other only when its
            // blocks no longer hold. It is built without a texture of its own because playback
            // binds the "maps" picture.
            if ((dynamic || !mesh->checkRefs()) && api.vcp_get(mesh->sPool))
                mesh->build(false, mesh->sPool);
        }
        GfxCommand* c = record(OP_MAPSHAPE);
        c->uMarker = (m_ulFlags & F_MARKDRAWN) ? 0x8000 : 0;
        c->pB = shape;
        c->x = static_cast<int16_t>(x);
        c->y = static_cast<int16_t>(y);
        // The order is fixed at recording, while the rest of the view is read from the shape again
        // at playback.
        c->lA = view.sOrder;
        return true;
    }
    if (!api.vcp_get(GfxMapShape::kPoolStatic) && !api.vcp_get(GfxMapShape::kPoolDynamic))
        return false;
    GfxMapShape* mesh = view.mesh;
    if (!mesh)
        return false;
    // Without its picture the shape draws untextured rather than with whatever was bound before.
    api.pipe_setTexture(picture && picture->pCacheEntry ? picture->pCacheEntry->pTexture : nullptr);
    api.matrix_setScaling(1, -1, 1);
    api.matrix_translate(static_cast<float>(x), static_cast<float>(y), 0);
    api.pipe_setWorldMatrix();
    float u = view.fOffsetU, v = view.fOffsetV;
    // At view x 200 and scale 100, u drops by 200 / 2 / 100 = 1. Both scales are divisors here, so
    // a shape with this mapping needs them nonzero.
    if (view.sMapping == 2) {
        // A reflection layer scrolls at half the view's speed.
        u -= static_cast<float>(m_lMapViewX) / 2 / view.fScaleU;
        v -= static_cast<float>(m_lMapViewY) / 2 / view.fScaleV;
    }
    // Clears the shape's position out of the matrix before the texture offset goes in.
    api.matrix_setIdentity();
    api.matrix_offsetUV(u, -v);
    api.pipe_setTextureMatrix();
    const size_t n = std::min(mesh->runs.size(), mesh->runKinds.size());
    for (size_t i = 0; i < n; ++i) {
        const int32_t kind = mesh->runKinds[i];
        if ((kind != GfxMapShape::kRunStrip && kind != GfxMapShape::kRunList) || !api.vc_isValid(&mesh->runs[i]))
            continue;
        api.pipe_renderVC(&mesh->runs[i],
                          kind == GfxMapShape::kRunStrip ? KMG_PT_TRIANGLESTRIP : KMG_PT_TRIANGLELIST);
    }
    // Back to identity, so the offset does not carry over to whatever is drawn next.
    api.matrix_setIdentity();
    api.pipe_setTextureMatrix();
    return true;
}

bool CGameGfxEngine::executeCommand(const GfxCommand* command)
{
    if (!command)
        return false;
    if (CGfxEngine::executeCommand(command))
        return true;
    // Playback must run with recording off; otherwise drawMapShape would store the command again
    // instead of drawing it.
    if (command->sOpcode == OP_MAPSHAPE)
        drawMapShape(static_cast<GfxMapsShape*>(const_cast<void*>(command->pB)), command->x, command->y);
    else
        executeGameCommand(command);
    // The base outlined the commands drawn while marked already.
    if ((m_ulFlags & F_SHOWRECTS) && command->uMarker != 0x8000)
        outlineDrawnRect(command);
    return false;
}
