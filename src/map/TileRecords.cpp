// The stored forms of tile records and min-tile references.
#include "kmgen_lib/StoredRecord.h"
#include "map/Tiles.h"

#include <cstring>

namespace km {
namespace {

// The 156-byte header every record starts with, followed by the fields of its type.
template <class... Extra> constexpr auto tileRecord(const char* name, Extra... extra)
{
    // Argument order is stored order: the extra fields follow sBones directly, so moving or
    // resizing a header field shifts everything behind it in all four record types.
    return rec::record<_TILE>(
        name, rec::field("sType", &_TILE::sType), rec::field("sReserved", &_TILE::sReserved),
        rec::field("ulFlags", &_TILE::ulFlags), rec::field("sX", &_TILE::sX), rec::field("sY", &_TILE::sY),
        rec::field("sWidth", &_TILE::sWidth), rec::field("sHeight", &_TILE::sHeight),
        rec::field("sField16", &_TILE::sField16), rec::field("sField18", &_TILE::sField18),
        rec::field("lMinTileCnt", &_TILE::lMinTileCnt), rec::field("lNumber", &_TILE::lNumber),
        rec::field("sBones", &_TILE::sBones), extra...);
}

// Pointer slots of the 32-bit layout are written as 0 and never read back.
constexpr auto kImageTile =
    tileRecord("image tile", rec::field("szText1", &_TILE::szText1), rec::field("szText2", &_TILE::szText2),
               rec::constant<uint32_t>("pCellAttribs", 0), rec::constant<uint32_t>("pMinTileIndex", 0),
               rec::field("kept", &_TILE::kept));
constexpr auto kReferenceTile =
    tileRecord("reference tile", rec::constant<uint32_t>("pAttribs", 0), rec::constant<uint32_t>("pRefs", 0),
               rec::constant<uint32_t>("pCircles", 0));
constexpr auto kChoiceTile = tileRecord("choice tile", rec::field("lChoiceCount", &_TILE::lChoiceCount),
                                        rec::field("lChoiceCurrent", &_TILE::lChoiceCurrent),
                                        rec::field("lChoices", &_TILE::lChoices));
constexpr auto kAliasTile = tileRecord("alias tile", rec::field("lAliasTarget", &_TILE::lAliasTarget));

// These sizes belong to the file format, so a changed field stops the build. The reference tile is
// 156 + 3 * 4 = 168 bytes, the alias tile 156 + 4 = 160.
static_assert(decltype(tileRecord("header"))::size == 156);
static_assert(kImageTile.size == 352);
static_assert(kReferenceTile.size == 168);
static_assert(kChoiceTile.size == 228);
static_assert(kAliasTile.size == 160);
// CTiles::save writes each record into one array of kMaxTileRecordSize bytes, so the largest
// layout has to fit there.
static_assert(kImageTile.size <= kMaxTileRecordSize && kReferenceTile.size <= kMaxTileRecordSize &&
              kChoiceTile.size <= kMaxTileRecordSize && kAliasTile.size <= kMaxTileRecordSize);

// The pointer slot carries whether the reference is in use: 1 when written, any non-zero when read.
constexpr auto kMtRef = rec::record<_MTREF>(
    "min-tile reference", rec::field("lTile", &_MTREF::lTile), rec::field("sIndex", &_MTREF::sIndex),
    rec::field("sUnused", &_MTREF::sUnused), rec::field("pTile", &_MTREF::ulStored));
static_assert(kMtRef.size == kMtRefSize);

} // namespace

// Doubles as the test for a known type: 0 means no stored form, on which NewTileRecord and the
// loader refuse the type and the writer skips the tile.
int32_t TileRecordSize(int16_t type)
{
    switch (type) {
    case TILE_IMAGE:
        return static_cast<int32_t>(kImageTile.size);
    case TILE_REFERENCE:
        return static_cast<int32_t>(kReferenceTile.size);
    case TILE_CHOICE:
        return static_cast<int32_t>(kChoiceTile.size);
    case TILE_ALIAS:
        return static_cast<int32_t>(kAliasTile.size);
    default:
        return 0;
    }
}

// The buffer needs TileRecordSize(tile.sType) bytes. An unknown type leaves it untouched, so
// callers test the size first.
void WriteTileRecord(const _TILE& tile, uint8_t* out)
{
    switch (tile.sType) {
    case TILE_IMAGE:
        kImageTile.write(tile, out);
        break;
    case TILE_REFERENCE:
        kReferenceTile.write(tile, out);
        break;
    case TILE_CHOICE:
        kChoiceTile.write(tile, out);
        break;
    case TILE_ALIAS:
        kAliasTile.write(tile, out);
        break;
    default:
        break;
    }
}

// The layout follows the type argument, because the tile's own sType is only filled in by this
// read. An unknown type returns false and changes nothing.
bool ReadTileRecord(_TILE& tile, int16_t type, const uint8_t* bytes, size_t size)
{
    switch (type) {
    case TILE_IMAGE:
        return kImageTile.read(tile, bytes, size);
    case TILE_REFERENCE:
        return kReferenceTile.read(tile, bytes, size);
    case TILE_CHOICE:
        return kChoiceTile.read(tile, bytes, size);
    case TILE_ALIAS:
        return kAliasTile.read(tile, bytes, size);
    default:
        return false;
    }
}

void WriteMtRef(const _MTREF& ref, uint8_t* out)
{
    // A copy takes the in-use mark, so the const reference stays as it is and no memory address
    // reaches the file.
    _MTREF stored = ref;
    stored.ulStored = ref.pTile ? 1u : 0u;
    kMtRef.write(stored, out);
}

void ReadMtRef(_MTREF& ref, const uint8_t* in)
{
    kMtRef.read(ref, in, kMtRefSize);
    // The mark waits in ulStored until CTiles::resolveRefs turns lTile into a pointer; the tile
    // may not be loaded yet.
    ref.pTile = nullptr;
}

int32_t _TILE::circleAt(int32_t index) const
{
    // The sign needs its own test: -1 / 2 is 0 in C++, which would pass the size check.
    if (index < 0 || static_cast<size_t>(index / 2) >= circles.size())
        return 0;
    // Two radii share a byte, the even index in the high half: index 4 is the high half of
    // circles[2], index 5 the low half.
    const uint8_t byte = circles[static_cast<size_t>(index / 2)];
    return (index & 1) ? (byte & 0x0F) : (byte >> 4);
}

void _TILE::setCircleAt(int32_t index, int32_t radius)
{
    if (index < 0 || static_cast<size_t>(index / 2) >= circles.size())
        return;
    uint8_t& byte = circles[static_cast<size_t>(index / 2)];
    // Only four bits are kept, so a radius of 17 is stored as 1. The neighbour in the other half
    // of the byte is preserved.
    const auto nibble = static_cast<uint8_t>(radius & 0x0F);
    byte = (index & 1) ? static_cast<uint8_t>((byte & 0xF0) | nibble)
                       : static_cast<uint8_t>((byte & 0x0F) | nibble << 4);
}

// The record comes back without a number, which CTiles::place assigns. Null means an unknown type
// or, for image and reference tiles, a size that does not divide into min-tiles or is too large.
std::unique_ptr<_TILE> NewTileRecord(int16_t type, int16_t width, int16_t height)
{
    if (TileRecordSize(type) == 0)
        return nullptr;
    auto tile = std::make_unique<_TILE>();
    tile->sType = type;
    tile->sWidth = width;
    tile->sHeight = height;
    for (int i = 0; i < kBonePoints; ++i) {
        tile->boneColumn(i) = -1;
        tile->boneRow(i) = -1;
    }
    // Choice and alias tiles have no arrays per min-tile, so their size is not checked and
    // makeChoiceTile and makeAliasTile can use the result without a null test.
    if (type != TILE_IMAGE && type != TILE_REFERENCE)
        return tile;
    if (width <= 0 || height <= 0 || width % kMinTileSize || height % kMinTileSize || width > kMaxTileSide ||
        height > kMaxTileSide)
        return nullptr;
    const auto count = static_cast<size_t>(tile->columns()) * static_cast<size_t>(tile->rows());
    tile->lMinTileCnt = static_cast<int32_t>(count);
    tile->minTileAttribs.assign(count, 0);
    if (type == TILE_IMAGE) {
        tile->cellAttribs.assign(
            static_cast<size_t>(tile->cellColumns()) * static_cast<size_t>(tile->cellRows()), 0);
        tile->minTileIndex.assign(count, kNoMinTile);
    } else {
        tile->refs.assign(count, _MTREF{});
        // Half a byte per min-tile, with room for an odd count: 5 min-tiles give 5 / 2 + 1 = 3
        // bytes. The loader uses the same formula.
        tile->circles.assign(count / 2 + 1, 0);
    }
    return tile;
}

} // namespace km
