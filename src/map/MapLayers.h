// The running map: stacks of min-tile layers, the fine collision grid, the height grid, the ".lvd" file.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kmgen_lib/_mrb.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"

namespace km {

class CChunkFile;
class CTileGroup;

// The most layers placements may pile up; the message at 32 layers still comes first.
constexpr int32_t kMaxMapLayers = 256;
constexpr int32_t kLayerWarning = 32;
// The largest map side a level file may give, in pixels.
constexpr int32_t kMaxMapSide = 32768;

// One layer of min-tiles over the tile cells. The cell buffer carries guard words before and
// after it, so that a stray write shows in checkConsistency.
class CMinTileLayer
{
public:
    static constexpr uint32_t kGuard = 0xFDFDFDFDu;

    CMinTileLayer() = default;
    virtual ~CMinTileLayer();
    CMinTileLayer(const CMinTileLayer&) = delete;
    CMinTileLayer& operator=(const CMinTileLayer&) = delete;

    void create(int32_t columns, int32_t rows);
    void resize(int32_t columns, int32_t rows);
    void clear();
    void freeGrids();
    uint16_t getCell(int32_t column, int32_t row, uint8_t* shade = nullptr) const;
    void setCell(int32_t column, int32_t row, uint16_t number, uint8_t shade);
    void recount();
    bool isEmpty() const { return !hasGrids() || count == 0; }
    bool hasGrids() const { return !m_cells.empty(); }
    bool readChunk(CChunkFile& file);
    bool writeChunk(CChunkFile& file) const;
    void fillRandom(int32_t x, int32_t y, int32_t w, int32_t h, int32_t min, int32_t max);
    // False (and the assertion report) when a guard word was overwritten.
    bool checkConsistency() const;

    // The grids as raster buffers over the cells (no copy).
    _mrb& minTileGrid() { return m_minTileGrid; }
    _mrb& shadeGrid() { return m_shadeGrid; }
    // The cell buffer with its guard words, for tests of the check.
    std::vector<uint16_t>& rawCells() { return m_cells; }

    int32_t count = 0;
    int32_t columns = 0;
    int32_t rows = 0;

private:
    size_t index(int32_t column, int32_t row) const
    {
        return kGuardCells + static_cast<size_t>(row) * static_cast<size_t>(columns) +
               static_cast<size_t>(column);
    }
    bool inside(int32_t column, int32_t row) const
    {
        return hasGrids() && column >= 0 && row >= 0 && column < columns && row < rows;
    }
    static constexpr size_t kGuardCells = 2; // one 32-bit guard word in 16-bit cells

    std::vector<uint16_t> m_cells; // guard, columns x rows cells, guard
    std::vector<uint8_t> m_shades;
    _mrb m_minTileGrid;
    _mrb m_shadeGrid;
};

// The layer stack of the running level with its derived grids.
class CMapLayers
{
public:
    CMapLayers();
    virtual ~CMapLayers();
    CMapLayers(const CMapLayers&) = delete;
    CMapLayers& operator=(const CMapLayers&) = delete;

    std::vector<std::unique_ptr<CMinTileLayer>> layers; // bottom first
    _mrb fineGrid;       // 32-bit cells of 16 pixels: passability bits and occupants
    _mrb cellAttribGrid; // 16-bit cells of 32 pixels: highest height, 0x8000 all below-ground
    int32_t width = 0;
    int32_t height = 0;
    int32_t tilesX = 0;
    int32_t tilesY = 0;
    int32_t cellsX = 0;
    int32_t cellsY = 0;
    int32_t layerCount = 0;
    CMinTiles* minTileSlots = nullptr;
    CTiles* tileSlots = nullptr;
    int32_t currentSlot = 0;
    int16_t placementShade = 0;
    int16_t shadeOverride = -1;

    bool create(int32_t w, int32_t h, int32_t count);
    void clear();
    bool readMapSize(const char* levelPath);
    void resize(int32_t w, int32_t h);
    CMinTileLayer* addLayer();
    void removeLayer(CMinTileLayer* layer);
    void removeEmptyLayers();

    // Tile operations at the tile cell of the tile's top-left min-tile (current slot).
    bool canPlaceTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set);
    bool isTilePlaced(_TILE* tile, int32_t x, int32_t y);
    void placeTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set);
    void removeTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set);
    void replaceTile(_TILE* oldTile, _TILE* newTile, int32_t x, int32_t y, CTileCellSet* set);
    void toggleTile(_TILE* tile, int32_t x, int32_t y, CTileCellSet* set);
    void shadeTile(_TILE* tile, int32_t x, int32_t y, int32_t kind, CTileCellSet* set);

    // Group operations at the tile cell of the group box's top-left.
    bool canPlaceTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force);
    void placeTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force, CTileCellSet* set);
    void removeTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force, CTileCellSet* set);
    void toggleTileGroup(CTileGroup* group, int32_t x, int32_t y, bool force, CTileCellSet* set);
    void shadeTileGroup(CTileGroup* group, int32_t x, int32_t y, int32_t kind, bool force, CTileCellSet* set);

    // Min-tile operations at a tile cell (global min-tile numbers).
    bool canPlaceMinTile(uint16_t number, int32_t column, int32_t row);
    void placeMinTile(uint16_t number, int32_t column, int32_t row);
    void removeMinTile(uint16_t number, int32_t column, int32_t row);
    bool hasMinTileAt(uint16_t number, int32_t column, int32_t row) const;
    void shadeMinTile(uint16_t number, int32_t column, int32_t row, int32_t kind);

    void updateCell(int32_t column, int32_t row);
    void updateCellPassability(int32_t column, int32_t row);
    void updateAllCells();
    void updateAllPassability();

    uint16_t getMinTileAt(int32_t layer, int32_t column, int32_t row, uint8_t* shade = nullptr) const;
    int16_t countLayersAt(int32_t column, int32_t row) const;
    // (top-most occupied layer counted from 1, top-most opaque unshaded layer, top-most
    // below-ground layer), each -1 when none.
    void getTopMinTile(int32_t column, int32_t row, int16_t out[3]) const;
    int16_t getBuildLayerAt(int32_t column, int32_t row) const;
    int16_t getFlaggedLayerAt(int32_t column, int32_t row) const;

    void setTileSetSlot(int32_t slot) { currentSlot = slot; }
    void setPlacementShade(int16_t code) { placementShade = code; }
    void setShadeOverride(int16_t code) { shadeOverride = code; }
    void setMinTileSlotTable(CMinTiles* table) { minTileSlots = table; }
    void setTileSlotTable(CTiles* table) { tileSlots = table; }

    // The overview image: one pixel per sample, x0, y0, w, h in tile cells.
    void renderMiniMap(_mrb& target, int32_t x0, int32_t y0, int32_t w, int32_t h, float scale);

    _MINTILE* record(uint16_t number) const;

private:
    using MinTileVisit = void (CMapLayers::*)(uint16_t, int32_t, int32_t);
    CTiles* currentTiles() const;
    // The record a tile operation works on and its slot's first global number; null when none.
    _TILE* resolveForPlacement(_TILE* tile) const;
    template <class Fn> void forEachMinTile(_TILE* tile, int32_t x, int32_t y, Fn fn);
    template <class Fn>
    void forEachGroupTile(CTileGroup* group, int32_t x, int32_t y, bool force, Fn fn, int depth);
    void setSizes(int32_t w, int32_t h);
    bool canAddLayer();
};

extern CMapLayers gMapLayers;

// Occupant value (object number plus one) of the first fine cell of the rectangle that matches the
// mode (0x1000, 0x2000, 0x4000), 0 when none.
int32_t FindObjectInRect(CMapLayers& map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t mode);
// Width and height from "[mapSize]" of "<path>.lvd"; (0, 0) without file, chunk or with a bad size.
std::pair<int32_t, int32_t> ReadLevelMapSize(const char* levelPath);
// Writes "<path>.lvd": the tile set names (null ones skipped) and the map size.
bool WriteLevelData(int32_t count, CMapLayers& map, const char* levelPath, const char* const* names);

} // namespace km
