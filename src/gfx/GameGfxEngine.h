// The game's graphics engine: the base engine plus the texture caches sized from the graphics
// memory, and the terrain block cache and mask buffer that follow the screen size.
#pragma once
#include "gfx/GfxEngine.h"

#include <cstdint>
#include <functional>

// The terrain block cache belongs to the map, which installs these; while they are empty the
// engine has no terrain cache to make or free.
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
    ~CGameGfxEngine() override = default;

    // The base init, then the terrain block cache, the texture caches and the mask buffer, each
    // sized for the screen. Returns the base's error when the device cannot be made.
    int32_t init(platform::render::Presenter* window, bool fullscreen, int32_t rx, int32_t ry, int16_t fskip,
                 int16_t rrate, bool vsync, int16_t bbdepth, int32_t bbcount) override;
    // Empties and frees every cache texture and the terrain block cache before the device goes.
    void free() override;
    // Replaces the texture caches with as many as the graphics memory and the settings
    // "vidmem_max" and "vidmem_usage" afford, split by the min tiles' transparency mode.
    void createCaches();

    bool executeCommand(const GfxCommand* command) override;

    // Draws a map shape at (x, y) with its picture of the "maps" image set, shifted by the shape's
    // texture offsets (opcode 2013 while recording). While recording, a mesh whose runs the device
    // dropped, and every mesh kept in the dynamic pool, is uploaded again. Nothing is drawn without
    // vertex pool 1 or 2, or without a mesh.
    bool drawMapShape(GfxMapsShape* shape, int32_t x, int32_t y);

    int16_t minTileCacheSize() const { return m_sMinTileCacheSize; }
    int16_t pureGfxCacheSize() const { return m_sPureGfxCacheSize; }

private:
    PureGfx* mapsPicture(int16_t number);

    km::CNamedRef m_mapsRef{"maps"};
    int16_t m_sMinTileCacheSize = 256;
    int16_t m_sPureGfxCacheSize = 256;
};
