// The game's graphics engine: the base engine plus the texture caches sized from the graphics
// memory, and the terrain block cache and mask buffer that follow the screen size.
#pragma once
#include "gfx/GfxEngine.h"
#include "kmgen_lib/_mrb.h"

#include <cstdint>
#include <functional>
#include <memory>

// The terrain block cache belongs to the map, which installs these; while they are empty the
// engine has no terrain cache to make or free.
// Filled by InstallMapRenderPass (map/MapRenderPass.cpp).
struct TerrainBlockCacheHooks
{
    std::function<void(int32_t width, int32_t height)> create; // in pixels, multiples of 32
    std::function<void()> destroy;
};
TerrainBlockCacheHooks& GetTerrainBlockCacheHooks();

class CGameGfxEngine : public CGfxEngine
{
public:
    CGameGfxEngine() = default;

    // The base init, then the terrain block cache, the texture caches and the mask buffer, each
    // sized for the screen. Returns the base's error when the device cannot be made.
    int32_t init(platform::render::Presenter* window, bool fullscreen, int32_t rx, int32_t ry, int16_t fskip,
                 int16_t rrate, bool vsync, int16_t bbdepth, int32_t bbcount) override;
    // Empties and frees every cache texture and the terrain block cache before the device goes.
    void free() override;
    // Replaces the texture caches with as many as the graphics memory and the settings
    // "vidmem_max" and "vidmem_usage" afford, split by the min tiles' transparency mode.
    void createCaches();

    ~CGameGfxEngine() override;
    bool executeCommand(const GfxCommand* command) override;

    // Game pipe opcodes.
    static constexpr int16_t OP_FOGOFWAR = 2002;
    static constexpr int16_t OP_MINIMAPFOG = 2009;
    static constexpr int16_t OP_MINIMAPTILES = 2010;
    static constexpr int16_t OP_MINIMAPIMAGE = 2011;
    static constexpr int16_t OP_MINIMAPOVERLAY = 2012;
    static constexpr int16_t OP_MAPSHAPE = 2013;
    static constexpr int16_t OP_TEXTUREDLINE = 2014;
    static constexpr int16_t OP_TEXTUREDRING = 2015;
    static constexpr int16_t OP_TEXTUREDGROUNDLINE = 2016;
    static constexpr int16_t OP_HUGEIMAGESCALED = 2021;

    // ---- the mini map and its fog overlay ----
    // Rasters of (int)(size x scale) pixels for the map picture and the fog overlay, in the
    // program's 16-bit pixel layout, and an empty tile set. Replaces what was there.
    void createMiniMap(int16_t mapWidth, int16_t mapHeight, float miniMapScale, float fogScale);
    void freeMiniMap();
    // Lets the renderer draw into the map picture at the mini-map scale; the tiles go stale.
    void updateMiniMapRegion(const std::function<void(km::_mrb& raster, float scale)>& render);
    // Cuts a changed picture into 64-pixel tiles (recorded while the pipe is open).
    void refreshMiniMapTiles();
    // The overlay's pixels from the fog map's covers: each the mean of four cells, in 32 greys.
    void updateMiniMapFog(km::_mrb* fog);
    // The tiles or the overlay scaled about (x, y) with the map point (mapX, mapY) at the corner.
    bool drawMiniMapImage(int32_t x, int32_t y, float scale, float mapX, float mapY);
    bool drawMiniMapOverlay(int32_t x, int32_t y, float scale, float mapX, float mapY);
    // Records 2011 or 2012 with its three values in the pipe's memory.
    void recordMiniMapDraw(int16_t opcode, int32_t x, int32_t y, float scale, float mapX, float mapY);
    PureGfx* miniMapImage() const { return m_pMiniMapImage.get(); }
    PureGfx* fogOverlayImage() const { return m_pFogImage.get(); }
    CGfxSet* miniMapTiles() const { return m_pMiniMapTiles.get(); }
    bool miniMapChanged() const { return m_bMiniMapChanged; }
    float miniMapScale() const { return m_fMiniMapScale; }
    float fogOverlayScale() const { return m_fFogScale; }

    // ---- the fog of war ----
    // Darkens the view by the fog map's covers (16-bit cells, the low byte 0 seen to 255 never
    // seen; cells of cellWidth x cellHeight pixels): opaque black, an even darkening, or a gradient
    // from the four corners. Recorded while the pipe is open. Cell sizes that are not positive draw
    // nothing. Ends in draw mode 2, white, shape rotation (0, 0).
    bool drawFogOfWar(km::_mrb* fog, float cellWidth, float cellHeight, int32_t viewX, int32_t viewY);

    // ---- textured lines and rings ----
    // The picture laid along the line from (x1, y1) to (x2, y2), as wide as the line width and
    // repeated by its length (uA..uB across, vB: texture lengths per 256 pixels). False when the
    // picture has no cache place, the width is not positive or vB is 0.
    bool drawTexturedLine(PureGfx* image, float uA, float vA, float uB, float vB, int32_t x1, int32_t y1,
                          int32_t x2, int32_t y2);
    // The same on the ground seen at a tilt: a ribbon of segments (shape 1 arched), twice as wide
    // across the screen as up it.
    bool drawTexturedGroundLine(PureGfx* image, int16_t shape, int16_t segments, float uA, float vA, float uB,
                                float vB, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    bool drawTexturedRing(PureGfx* image, float uA, float vA, float uB, float vB, int32_t x, int32_t y,
                          int32_t radius, int16_t segments, float yFactor);

    // A huge image's tiles at (x, y) scaled by the engine's scale; repeated over the clip rectangle
    // (with per-tile corner colours when the engine's four colours differ). While recording each
    // tile is cached; the replay adds the map view to the position.
    bool drawHugeImageScaled(CGfxSet* set, int32_t x, int32_t y, bool repeat);

    // Before the replay: every deferred min tile cached, its quad rebuilt when the device lost it.
    void cacheDeferredMinTiles();

    // Draws a map shape at (x, y) with its picture of the "maps" image set, shifted by the shape's
    // texture offsets (opcode 2013 while recording). While recording, a mesh whose runs the device
    // dropped, and every mesh kept in the dynamic pool, is uploaded again. Nothing is drawn without
    // vertex pool 1 or 2, or without a mesh.
    bool drawMapShape(GfxMapsShape* shape, int32_t x, int32_t y);

    int16_t minTileCacheSize() const { return m_sMinTileCacheSize; }
    int16_t pureGfxCacheSize() const { return m_sPureGfxCacheSize; }

private:
    PureGfx* mapsPicture(int16_t number);
    bool executeGameCommand(const GfxCommand* command);
    bool textureLineMatrix(float uA, float vA, float uB, float vB, float length);
    void resolveFowDistorter();
    bool drawHugeTiles(CGfxSet* set, int32_t x, int32_t y, bool repeat);

    km::CNamedRef m_fowDistorterRef{"Gen_FowDistorter"};
    std::unique_ptr<PureGfx> m_pMiniMapImage;
    std::unique_ptr<PureGfx> m_pFogImage;
    std::unique_ptr<CGfxSet> m_pMiniMapTiles;
    std::unique_ptr<km::_mrb> m_pMiniMapRaster;
    std::unique_ptr<km::_mrb> m_pFogRaster;
    bool m_bMiniMapChanged = false;
    int16_t m_sMiniMapWidth = 0, m_sMiniMapHeight = 0;
    float m_fMiniMapScale = 1.0f;
    float m_fFogScale = 0.0f;
    int16_t m_sFogWidth = 0, m_sFogHeight = 0;

    km::CNamedRef m_mapsRef{"maps"};
    int16_t m_sMinTileCacheSize = 256;
    int16_t m_sPureGfxCacheSize = 256;
};
