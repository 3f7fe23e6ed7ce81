// Min-tile records and tables: the 32 x 32 squares the map layers are drawn from, numbered globally.
#pragma once
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gfx/GfxMinTile.h"
#include "map/Tiles.h"

namespace km {

constexpr int32_t kMinTilePixels = kMinTileSize * kMinTileSize;

// One min-tile: the flag word, the 32 x 32 pixels (or none) and the cache fields are the graphics
// engine's part of it (GfxMinTile), so the engine draws and caches map min-tiles directly. The
// engine is told (MapHooks::uncacheMinTile) before a record or its pixels go.
struct _MINTILE : GfxMinTile
{
    uint16_t uSpare = 0;
    // The 2 x 2 cells of 16 pixels: top-left, top-right, bottom-left, bottom-right.
    uint32_t ulCellAttribs[4] = {};
};

// The min-tile table of one slot; entries are appended, never moved, and null once released.
class CMinTiles
{
public:
    CMinTiles() = default;
    virtual ~CMinTiles();
    CMinTiles(const CMinTiles&) = delete;
    CMinTiles& operator=(const CMinTiles&) = delete;

    std::vector<std::unique_ptr<_MINTILE>> entries;
    int32_t first = 0; // global number of entry 0
    int32_t count = 0; // equals entries.size()

    void clear();
    _MINTILE* at(int32_t index) const;
    bool containsNumber(int32_t number) const { return number >= first && number < first + count; }

    void buildTileMinTiles(_TILE* tile, bool refresh, bool keepEmpty);
    void buildMinTile(_TILE* tile, int32_t index, bool refresh, bool keepEmpty);
    bool loadFromTileSet(const char* path);
    // Frees one record: it leaves the cache, its entry becomes null.
    void release(int32_t index);
    // Every record of the tile's index map leaves the cache; the entries become 0xFFFF.
    void releaseTileFromCache(_TILE* tile);
    // Clears the table and builds every image tile's min-tiles again.
    void rebuild(CTiles& tiles);
    // Takes the other table's entries, first and count; the other table is left empty.
    void takeFrom(CMinTiles& other);
    // Appends the other table's entries and clears it.
    void appendFrom(CMinTiles& other);

    void convertTo4444();
    void check4444();
    // One ARGB colour per record into colours[first + index] (the table holds size entries).
    void computeMeanColours(uint32_t* colours, size_t size) const;
    uint32_t meanColour(int32_t index) const;
    bool compare(int32_t i, int32_t j) const;
    // Channel 0 red, 1 green, 2 blue, 3 alpha, summed over the 1024 pixels.
    int32_t channelSum(int32_t index, int32_t channel) const;
    bool hasAlphaKind(int32_t index) const;
    bool hasFlag(int32_t index, uint16_t flag) const;
    int64_t memorySize() const;
    int32_t usedEntries() const;

    // Address of the min-tile's first pixel in the tile image; null for none.
    static uint16_t* getDataPtr(const _TILE* tile, int32_t index);
};

extern CMinTiles gMinTiles[kTileSetSlots];

// sMinTileTransparency (gfx/GfxMinTile.h): 0 keeps 1555 min-tiles, 1 turns them into 4444 at level
// start; non-zero checks the 4444 ones.

// Level start, after the tile sets are loaded (nothing on a dedicated server): every slot with
// min-tiles converts 1555 to 4444 when sMinTileTransparency is 1, checks its 4444 min-tiles when
// it is non-zero, then writes its mean colours into the mini-map colour table.
void PrepareMinTilesForLevel(CMinTiles* slots, uint32_t* colours, size_t size);

// The record of a global number, scanning the slots from 0 while their count is positive.
_MINTILE* GetTilePtr(int32_t number, CMinTiles* slots);

// Min-tiles of the record a tile shows (choice and alias tiles resolved through the list); 0 for none.
int32_t MinTileCountOf(const CTiles* tiles, _TILE* tile);
// Follows references, choices and aliases to the image tile holding a min-tile; (null, -1) for none.
std::pair<_TILE*, int32_t> ResolveMinTile(_TILE* tile, int32_t index, const CTiles* tiles);
// The index map entry of the resolved image tile (0xFFFF none); add the slot's first.
uint16_t GetMinTileNumber(_TILE* tile, int32_t index, const CTiles* tiles);
// Index of the min-tile under a pixel of the tile at its position, else -1.
int32_t GetMinTileIndexAt(const _TILE* tile, int32_t x, int32_t y);
bool IsMinTileEmpty(_TILE* tile, int32_t index, const CMinTiles* table);
void SetMinTileHeight(const CTiles* tiles, _TILE* tile, int32_t index, int32_t height);
int32_t GetMinTileHeight(const CTiles* tiles, _TILE* tile, int32_t index);
// One height for every min-tile of a tile, setting or clearing tile flag bit 5.
void SetTileHeight(const CTiles* tiles, _TILE* tile, int32_t height, bool belowGround);
// Adds the value to the heights of every min-tile (or only of the selected ones).
void AddTileHeight(const CTiles* tiles, _TILE* tile, int32_t value, bool selectedOnly);
// 0-15 when the first min-tile lies below -112, else -1.
int32_t GetBelowGroundLevel(const CTiles* tiles, _TILE* tile);
// Selection mark: 1 set, 0 clear, -1 toggle. An empty min-tile always ends cleared.
void MarkMinTile(_TILE* tile, int32_t index, int32_t mode, const CMinTiles* table);
void ClearMinTileMarks(_TILE* tile);
void EraseMinTile(_TILE* tile, CMinTiles* table, int32_t index, bool keep);
// Drawing order: true when a goes before b.
bool MinTileDrawsBefore(const _MINTILE& a, const _MINTILE& b);
// The image tile owning a record index and its min-tile there; (null, -1) when none.
std::pair<_TILE*, int32_t> FindMinTileOwner(const CTiles& tiles, int32_t recordIndex);

// Tile cells collected in insertion order; with bounds, duplicates (and cells outside) are refused.
class CTileCellSet
{
public:
    struct Cell
    {
        int16_t x;
        int16_t y;
    };

    CTileCellSet();
    virtual ~CTileCellSet();
    CTileCellSet(const CTileCellSet& other);
    CTileCellSet& operator=(const CTileCellSet& other);

    void setBounds(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
    void add(int16_t x, int16_t y);
    void clear();
    const std::vector<Cell>& cells() const { return m_cells; }

private:
    std::vector<Cell> m_cells;
    std::vector<bool> m_bits;
    bool m_bounded = false;
    int16_t m_x1 = 0, m_y1 = 0, m_x2 = -1, m_y2 = -1;
};

// The cells touched by group placements.
extern CTileCellSet gChangedCells;

} // namespace km
