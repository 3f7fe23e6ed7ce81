// The map's part of the game frame: the engine's map source, the block cache's frame steps, the
// ground, and the seams that install them.
#include "map/MapRenderPass.h"

#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "map/MapLayers.h"
#include "map/MapLayersGfxSource.h"
#include "map/MinTiles.h"
#include "map/PickObjectPos.h"
#include "map/TerrainBlockCache.h"
#include "services/DebugSwitches.h"
#include "services/FrameHooks.h"
#include "services/ShellRoutines.h"

namespace km {

namespace {

// Bit of the drawing mask (switch 551) that leaves the ground out.
constexpr int32_t kMaskNoTerrain = 0x20;

CMapLayersGfxSource& MapSource()
{
    static CMapLayersGfxSource source(gMapLayers);
    return source;
}

// Until the game view exists: the map view at the camera and the ground, inside the frame's scene.
void RenderMapOnlyGameView()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    engine->setMapView(CameraPositionX, CameraPositionY, 64);
    engine->resetDrawMode();
    DrawTerrain();
}

} // namespace

void PrepareMapView(int32_t viewX, int32_t viewY)
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine || engine->isRecording())
        return;
    engine->setMapSource(&MapSource());
    CTerrainBlockCache::scrollTo(viewX, viewY);
    CTerrainBlockCache::markChangedCells();
    CTerrainBlockCache::precacheDirty();
    engine->gfxCachesUnlock();
    CTerrainBlockCache::renderDirtyBlocks();
}

void DrawTerrain()
{
    if (!(g_debugSwitches.lDrawMask & kMaskNoTerrain))
        CTerrainBlockCache::draw();
}

void RefreshTerrainCacheAtCamera()
{
    if (CTerrainBlockCache::originX() != CTerrainBlockCache::kUnplaced)
        CTerrainBlockCache::refreshAll(CameraPositionX, CameraPositionY);
}

void ReleaseMapView()
{
    if (CGfxEngine* engine = CGfxEngine::primary())
        engine->setMapSource(nullptr);
}

void InstallMapRenderPass()
{
    TerrainBlockCacheHooks& cache = GetTerrainBlockCacheHooks();
    cache.create = CTerrainBlockCache::create;
    cache.destroy = CTerrainBlockCache::destroy;
    GetShellGame().bindTerrainCache = [] {
        CTerrainBlockCache::setMap(&gMapLayers);
        CTerrainBlockCache::setMinTileTable(gMinTiles);
    };
    FrameHooks& frame = GetFrameHooks();
    frame.view.prepareGameView = [] { PrepareMapView(CameraPositionX, CameraPositionY); };
    if (!frame.view.renderGameView)
        frame.view.renderGameView = RenderMapOnlyGameView;
    frame.view.refreshTerrainCache = RefreshTerrainCacheAtCamera;
    // The level's end lets the engine forget the layers and empties the markers before whatever
    // else the level releases.
    frame.level.releaseLevel = [next = frame.level.releaseLevel] {
        ReleaseMapView();
        gPickMarkers.clear();
        CallStep(next);
    };
}

} // namespace km
