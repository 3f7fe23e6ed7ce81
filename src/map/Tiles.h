// Tile records, the tile list of a tile set slot, the 63 slots and the ".tsn" file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/PureGfx.h"

namespace km {

class CChunkFile;
class CMinTiles;
class CTileBones;
class CTileBoneVertexReferences;
class CTileGroupList;

constexpr int32_t kTileSetSlots = 63;

enum : int16_t {
    TILE_IMAGE = 1,
    TILE_REFERENCE = 2,
    TILE_CHOICE = 3,
    TILE_ALIAS = 4,
};

// Tile flag bits.
enum : uint32_t {
    TF_SELECTED = 0x001,
    TF_MARK1 = 0x002,
    TF_MARK3 = 0x008,
    TF_BELOWGROUND = 0x020,
    TF_SHOWHEIGHTS = 0x040,
    TF_SHADE88 = 0x080,
    TF_HIDDEN = 0x100,
};

// Min-tile attribute word of an image tile (and flag word of a min-tile record).
enum : uint16_t {
    MTF_HEIGHTMASK = 0x00FF,
    MTF_4444 = 0x0100,
    MTF_NOPIXELS = 0x0200,
    MTF_FIXED1555 = 0x0400,
    MTF_BELOW = 0x0800,
    MTF_EMPTY = 0x1000,
    MTF_ATTRIBS = 0x2000,
    MTF_1555 = 0x4000,
    MTF_SELECTED = 0x8000, // attribute words
    MTF_OPAQUE = 0x8000,   // min-tile records
};

constexpr int8_t kNoHeight = -113;
constexpr uint16_t kNoMinTile = 0xFFFF;
constexpr int32_t kMinTileSize = 32;
// The largest tile side a file may give; a tile is cut into at most 128 x 128 min-tiles.
constexpr int32_t kMaxTileSide = 4096;
constexpr int32_t kMaxChoices = 16;
constexpr int32_t kBonePoints = 16;

struct _TILE;

// A min-tile of a reference tile: which min-tile of which tile of the same set it shows.
struct _MTREF
{
    int32_t lTile = -1;
    int16_t sIndex = -1;
    int16_t sUnused = 0;
    // The referenced record once resolved by number; null for an empty reference.
    _TILE* pTile = nullptr;
    // The stored pointer slot: non-zero marks a reference in use until the numbers are resolved.
    uint32_t ulStored = 0;

    bool isEmpty() const { return lTile == -1; }
};

struct PureGfxDeleter
{
    void operator()(PureGfx* image) const { pureGfx_free(image); }
};
using PureGfxPtr = std::unique_ptr<PureGfx, PureGfxDeleter>;

// One tile record. The stored form is the fixed-size record of its type (see TileRecordSize);
// the buffers behind the pointer slots are owned here.
struct _TILE
{
    int16_t sType = 0;
    int16_t sReserved = 0;
    uint32_t ulFlags = 0;
    int16_t sX = 0;
    int16_t sY = 0;
    int16_t sWidth = 0;
    int16_t sHeight = 0;
    // Image tile: first min-tile record and number of records built; alias tile: the two halves
    // of the override number.
    int16_t sField16 = 0;
    int16_t sField18 = 0;
    int32_t lMinTileCnt = 0;
    int32_t lNumber = 0;
    // 16 points of four i16: column (-1 = none), row, two carried values.
    int16_t sBones[kBonePoints * 4] = {};

    // Image tile.
    char szText1[64] = {};
    char szText2[64] = {};
    uint8_t kept[60] = {};
    std::vector<uint32_t> cellAttribs;    // (width / 16) x (height / 16)
    std::vector<uint16_t> minTileIndex;   // per min-tile: index into the slot's CMinTiles, 0xFFFF none
    std::vector<uint16_t> minTileAttribs; // per min-tile attribute word (reference tiles: marks)
    PureGfxPtr image;

    // Reference tile.
    std::vector<_MTREF> refs;
    std::vector<uint8_t> circles; // push-circle nibbles, (count / 2) + 1 bytes

    // Choice tile.
    int32_t lChoiceCount = 0;
    int32_t lChoiceCurrent = 0;
    int32_t lChoices[kMaxChoices] = {};

    // Alias tile.
    int32_t lAliasTarget = 0;

    int32_t columns() const { return sWidth / kMinTileSize; }
    int32_t rows() const { return sHeight / kMinTileSize; }
    int32_t cellColumns() const { return sWidth / 16; }
    int32_t cellRows() const { return sHeight / 16; }
    int16_t& boneColumn(int point) { return sBones[point * 4]; }
    int16_t& boneRow(int point) { return sBones[point * 4 + 1]; }
    int16_t boneColumn(int point) const { return sBones[point * 4]; }
    int16_t boneRow(int point) const { return sBones[point * 4 + 1]; }
    int32_t getOverride() const
    {
        return static_cast<int32_t>(static_cast<uint16_t>(sField16) | static_cast<uint32_t>(sField18) << 16);
    }
    void setOverride(int32_t number)
    {
        sField16 = static_cast<int16_t>(number & 0xFFFF);
        sField18 = static_cast<int16_t>(static_cast<uint32_t>(number) >> 16);
    }
    uint8_t shadeCode() const { return static_cast<uint8_t>(ulFlags >> 24); }
    // Push-circle radius of a min-tile in 32-pixel units (reference tiles).
    int32_t circleAt(int32_t index) const;
    void setCircleAt(int32_t index, int32_t radius);
};

// Stored size of a record of the type; 0 for an unknown type.
int32_t TileRecordSize(int16_t type);
// The largest of those sizes (an image tile's record).
constexpr int32_t kMaxTileRecordSize = 352;
// Codes the stored record (TileRecordSize bytes) into out.
void WriteTileRecord(const _TILE& tile, uint8_t* out);
// Reads the stored record of the type from bytes (at least TileRecordSize); false when short.
bool ReadTileRecord(_TILE& tile, int16_t type, const uint8_t* bytes, size_t size);
// The 12-byte stored reference.
constexpr size_t kMtRefSize = 12;
void WriteMtRef(const _MTREF& ref, uint8_t* out);
void ReadMtRef(_MTREF& ref, const uint8_t* in);

// A zeroed record of the type with its buffers: image tiles get attribute grid, attribute words
// and an index map of 0xFFFF; reference tiles empty references, words and nibbles. Null for a bad
// type or size.
std::unique_ptr<_TILE> NewTileRecord(int16_t type, int16_t width, int16_t height);

// The tile list of one slot. It owns its records; an entry may be null (a removed record).
class CTiles
{
public:
    CTiles() = default;
    virtual ~CTiles();
    CTiles(const CTiles&) = delete;
    CTiles& operator=(const CTiles&) = delete;

    std::vector<std::unique_ptr<_TILE>> tiles;
    int32_t nextNumber = 1;
    CMinTiles* minTiles = nullptr;

    // Takes the record; returns the number it should get (the previous nextNumber).
    int32_t add(std::unique_ptr<_TILE> tile);
    void clear();
    // Releases the record's min-tiles and frees it; its entry becomes null.
    void freeTile(_TILE* tile);
    _TILE* findByNumber(int32_t number) const;
    void resolveRefs();
    void computeDefaultHeights(_TILE* tile);
    bool load(const char* path, bool keepImages, CMinTiles* table);
    bool save(CChunkFile& file) const;

    // The record a choice or alias tile stands for (an image or reference tile), the record itself
    // for those; null when a number is missing, a choice is out of range or the chain loops.
    _TILE* resolve(_TILE* tile) const;

    // Editing.
    _TILE* createTile(int16_t type, int16_t width, int16_t height, bool takeSlot);
    _TILE* duplicateImageTile(const _TILE* source);
    _TILE* makeReferenceTile(_TILE* source);
    _TILE* makeChoiceTile(const _TILE& header);
    _TILE* makeAliasTile(_TILE* source);
    static int32_t indexOfChoice(const _TILE* choice, int32_t number);
    static void swapPlaces(_TILE* a, _TILE* b);
    static void snap(_TILE* tile);
    void snapAll();
    void moveSelected(int32_t dx, int32_t dy);
    void setFlags(uint32_t mask);
    void clearFlags(uint32_t mask);
    void clearSelection() { clearFlags(TF_SELECTED); }
    _TILE* firstSelected() const;
    // (x1, y1, x2, y2) over all records; false for an empty list.
    bool boundingBox(int32_t box[4]) const;
    void deleteSelected();
    void deleteTile(_TILE* tile);
    void clearDanglingRefs();
    _TILE* findAt(int32_t x, int32_t y, int32_t tolerance, bool selectedOnly) const;
    static void centre(const _TILE* tile, int32_t& x, int32_t& y);
    void renumber(int32_t oldNumber, int32_t newNumber);
    void compactNumbers();
    void renumberFromBase(CTileBones* bones, int32_t base, CTileBoneVertexReferences* references);
    int64_t sizeInMemory() const;
    // Appends this list's records to the other list and empties this one.
    void moveTo(CTiles& other);

private:
    friend class CMinTiles;
    // Reading only to fill a min-tile table: image tiles alone, as CMinTiles::loadFromTileSet wants them.
    bool m_tableOnly = false;

    _TILE* place(std::unique_ptr<_TILE> tile, bool takeSlot);
    int32_t takeNumber();
    bool loadRecord(CChunkFile& file, const char* path, bool keepImages, CMinTiles* table, int32_t& highest);
    bool loadImageTile(CChunkFile& file, const char* path, std::unique_ptr<_TILE>& tile, bool keepImages,
                       CMinTiles* table);
    bool loadReferenceTile(CChunkFile& file, const char* path, std::unique_ptr<_TILE>& tile, int32_t size,
                           const std::vector<uint8_t>& data);
};

// The slot tables (the others are declared beside their classes) and the loaded file names.
extern CTiles gTiles[kTileSetSlots];
extern std::string gTileSetNames[kTileSetSlots];
extern int32_t gTileSetCount;

// Links every slot once at start: tiles to min-tiles, bones to tiles and vertex references,
// vertex references to tiles.
void LinkTileSetSlots();
// Clears the tile list, bones, vertex references, min-tile table and group list of a slot.
void ClearTileSetSlot(int32_t slot);
// Moves the five objects of a slot into another (emptied first), relinks and re-resolves.
void MoveTileSetSlot(int32_t from, int32_t to);

// Tiles, bones, vertex references, the min-tile table alone (without tile list) and the groups,
// each only when given; the first failing step ends with false.
bool LoadTileSet(const char* path, CTiles* tiles, CMinTiles* table, bool keepImages, CTileBones* bones,
                 CTileBoneVertexReferences* references, CTileGroupList* groups);
// Copies the existing file to "backup.tsn" beside it, then writes the set to a temporary file
// that replaces the target; false (target unchanged) when any step fails.
bool SaveTileSet(const char* path, const CTiles* tiles, const CTileBones* bones,
                 const CTileBoneVertexReferences* references, const CTileGroupList* groups);
// The backup file name for a path: "backup.tsn" in the path's folder.
std::string TileSetBackupPath(const char* path);

} // namespace km
