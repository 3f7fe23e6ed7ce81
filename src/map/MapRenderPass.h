// The map's part of the game frame: the terrain block cache around the camera and the ground.
#pragma once
#include <cstdint>

namespace km {

// Before the frame's pipe opens: the engine reads the running map's layers, and the terrain block
// cache scrolls to the view, queues the changed cells, caches their min-tiles, unlocks the caches
// and renders the queued blocks.
void PrepareMapView(int32_t viewX, int32_t viewY);
// The ground: the block cache at the view, unless the drawing mask (switch 551) has bit 0x20.
void DrawTerrain();
// The whole block cache again at the camera, when it has been placed before.
void RefreshTerrainCacheAtCamera();
// The engine forgets the map layers (level end).
void ReleaseMapView();

// Fills the seams that draw the map: the cache with the engine, the map and min-tile tables once
// the tile sets are bound, and the game frame's map steps and refresh.
void InstallMapRenderPass();

} // namespace km
