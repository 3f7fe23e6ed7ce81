// Tile bones (joins between points of two tiles) and bone vertex references of a tile set.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "map/Tiles.h"

namespace km {

struct TileBone
{
    int32_t lTileA = 0;
    int32_t lTileB = -1; // -1 = open end
    int16_t sPointA = 0;
    int16_t sPointB = 0;
};

struct TileBoneVertexReference
{
    int32_t lVertexId = 0;
    int32_t lTileA = 0;
    int32_t lTileB = 0;
    int16_t sPointA = 0;
    int16_t sPointB = 0;
};

constexpr size_t kTileBoneSize = 12;
constexpr size_t kTileBoneVertexReferenceSize = 16;

class CTileBoneVertexReferences;

// The bone list of a slot; a null entry is a free slot that the next add reuses.
class CTileBones
{
public:
    CTileBones() = default;
    virtual ~CTileBones();
    CTileBones(const CTileBones&) = delete;
    CTileBones& operator=(const CTileBones&) = delete;

    std::vector<std::unique_ptr<TileBone>> bones;
    CTiles* tiles = nullptr;
    CTileBoneVertexReferences* references = nullptr;

    void clear();
    int32_t addSlot();
    // Adds a bone between two points; returns its index.
    int32_t add(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB);
    int32_t find(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB) const;
    void remove(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB);
    void freeBone(int32_t index);
    int32_t nthAtPoint(int32_t tile, int16_t point, int32_t n) const;
    int32_t nthWithItself(int32_t tile, int16_t point, int32_t n) const;
    int32_t nthBetweenTiles(int32_t tile, int16_t point, int32_t n) const;
    void removeAllAtPoint(int32_t tile, int16_t point);
    // Clears the point of the record and removes all its bones; false for an index outside 0-15.
    bool removePoint(_TILE* tile, int32_t point);
    int32_t removeDegenerate();
    // Frees every bone whose line passes within 10 pixels of the map position.
    int32_t removeAt(int32_t x, int32_t y);
    void renumberTiles(int32_t oldNumber, int32_t newNumber);
    void moveTo(CTileBones& other);
    // Bones and the bones derived through shared points and vertices (see the tile set editor).
    void deriveFrom(CTiles& tileList, const CTileBones& source, CTileBoneVertexReferences* vertexReferences);
    // Map position of a tile point; false when the tile or point is missing.
    bool pointPosition(int32_t tile, int16_t point, int32_t& x, int32_t& y) const;

    bool read(const char* path);
    bool write(CChunkFile& file) const;
};

class CTileBoneVertexReferences
{
public:
    CTileBoneVertexReferences() = default;
    virtual ~CTileBoneVertexReferences();
    CTileBoneVertexReferences(const CTileBoneVertexReferences&) = delete;
    CTileBoneVertexReferences& operator=(const CTileBoneVertexReferences&) = delete;

    std::vector<std::unique_ptr<TileBoneVertexReference>> references;
    CTiles* tiles = nullptr;
    int32_t maxVertexId = -1;

    void clear();
    int32_t addSlot();
    int32_t add(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB);
    // Vertex id of the first reference naming (tile, point) as its A side, -1 when none.
    int32_t vertexOfPoint(int32_t tile, int16_t point) const;
    void renumberTiles(int32_t oldNumber, int32_t newNumber);
    int32_t removeStale();
    int32_t removeAt(int32_t x, int32_t y);

    bool read(const char* path);
    bool write(CChunkFile& file) const;
};

// Colour of a vertex id (0xFF400040 for points without a vertex).
uint32_t VertexColour(int32_t vertexId);
int32_t FirstFreePoint(const _TILE* tile);
int32_t PointAt(const _TILE* tile, int16_t column, int16_t row, int32_t except);
// Fills the first free point of a reference or choice tile; -1 when none is free or one lies there.
int32_t AddPoint(_TILE* tile, int16_t column, int16_t row);
// The tile under a map position (16 pixels tolerance) and the point cell there.
_TILE* PointUnderPosition(const CTiles& tiles, int32_t x, int32_t y, int16_t& column, int16_t& row);
// True when P lies within the distance of the segment A-B as the bone picking measures it.
bool IsNearBoneLine(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by, float distance);

extern CTileBones gTileBones[kTileSetSlots];
extern CTileBones gScratchTileBones;
extern CTileBoneVertexReferences gTileBoneVertexReferences[kTileSetSlots];

} // namespace km
