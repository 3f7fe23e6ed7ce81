// Min-tile tables: building min-tiles from tile images, lookups, heights, marks, colours, cell sets.
#include "map/MinTiles.h"

#include "gfx/GfxUtility.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapHooks.h"

#include <algorithm>
#include <cstring>

namespace km {

// One min-tile table per tile set slot. A tile's minTileIndex entries count within its own table;
// the global number of a record is the table's first plus that index.
CMinTiles gMinTiles[kTileSetSlots];
CTileCellSet gChangedCells;

namespace {

// Walks through choices, aliases and references stop here, so a chain that loops ends.
constexpr int kMaxResolveSteps = 64;

// Runs fn on a borrowed 32 x 32 image over the pixels, flagged with the given layout.
template <class Fn> void withPixels(uint16_t* pixels, uint16_t layout, Fn fn)
{
    PureGfx image;
    image.sBpp = 2;
    image.sWidth = kMinTileSize;
    image.sHeight = kMinTileSize;
    image.sRowLen = kMinTileSize;
    image.lSize = kMinTilePixels * 2;
    image.uFormat = static_cast<uint16_t>(PGA_FORMAT16BIT | layout);
    image.pData = reinterpret_cast<uint8_t*>(pixels);
    fn(&image);
    // The image only borrowed the pixels, so the pointer is taken back before the image is
    // destroyed.
    image.pData = nullptr;
    image.lSize = 0;
}

// Checks the lengths of all three vectors as well as the index, so callers that pass this test may
// index minTileAttribs, minTileIndex and cellAttribs directly.
bool isImageTileWithMinTile(const _TILE* tile, int32_t index)
{
    return tile && tile->sType == TILE_IMAGE && index >= 0 && index < tile->lMinTileCnt &&
           static_cast<size_t>(index) < tile->minTileAttribs.size() &&
           static_cast<size_t>(index) < tile->minTileIndex.size() &&
           tile->cellAttribs.size() >= static_cast<size_t>(tile->cellColumns()) * tile->cellRows();
}

// Index of the 2 x 2 attribute cells of a min-tile in the tile's grid.
size_t cellIndex(const _TILE* tile, int32_t index, int quarter)
{
    // The quarter's low bit picks the column and its high bit the row. In a tile of 3 columns and
    // 6 cell columns, min-tile 4 and quarter 3 give cx 3, cy 3 and therefore cell 21.
    const int32_t columns = tile->columns();
    const int32_t cx = (index % columns) * 2 + (quarter & 1);
    const int32_t cy = (index / columns) * 2 + (quarter >> 1);
    return static_cast<size_t>(cy) * tile->cellColumns() + cx;
}

// The cache knows a record by its address, so it is told before the record is destroyed.
void freeRecord(std::unique_ptr<_MINTILE>& record)
{
    if (!record)
        return;
    GetMapHooks().uncacheMinTile(record.get());
    record.reset();
}

// The mask applies after the shift; bits is the channel's width. The order is red, green, blue.
struct Channels
{
    int32_t mask[3];
    int32_t shift[3];
    int32_t bits[3];
};

// Red, green and blue of the display's pixel format.
Channels displayChannels()
{
    switch (GetGfxPixelFormat()) {
    case 0:
        return {{0x3F, 0x1F, 0x1F}, {10, 5, 0}, {6, 5, 5}};
    case 1:
        return {{0x1F, 0x3F, 0x1F}, {11, 5, 0}, {5, 6, 5}};
    default:
        return {{0x1F, 0x1F, 0x1F}, {10, 5, 0}, {5, 5, 5}};
    }
}

// A plain shift, so full intensity stays below 255: 31 in five bits gives 248, 63 in six bits
// gives 252.
int32_t to8Bits(int32_t value, int32_t bits)
{
    return value << (8 - bits);
}

} // namespace

CMinTiles::~CMinTiles()
{
    // At exit the graphics engine and its caches are gone; nothing is told.
    entries.clear();
}

// Records are uncached one by one before they go. first is kept, and tiles that still hold indices
// into this table are not told; rebuild resets those itself.
void CMinTiles::clear()
{
    for (auto& record : entries)
        freeRecord(record);
    entries.clear();
    count = 0;
}

// Null has two meanings for callers: an index outside the table, or an entry whose record was
// released.
_MINTILE* CMinTiles::at(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= entries.size())
        return nullptr;
    return entries[static_cast<size_t>(index)].get();
}

// Leaves a null entry behind instead of closing the gap, so the indices other tiles hold stay
// valid and count does not change.
void CMinTiles::release(int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < entries.size())
        freeRecord(entries[static_cast<size_t>(index)]);
}

void CMinTiles::buildTileMinTiles(_TILE* tile, bool refresh, bool keepEmpty)
{
    if (!tile || tile->sType != TILE_IMAGE)
        return;
    // For a tile that has no slots yet, the new records form one range that starts here;
    // buildMinTile counts its length in sField18, and FindMinTileOwner searches by it.
    tile->sField16 = static_cast<int16_t>(count);
    tile->sField18 = 0;
    for (int32_t i = 0; i < tile->lMinTileCnt; ++i)
        buildMinTile(tile, i, refresh, keepEmpty);
}

// With refresh, only the attribute cells and flags of an existing record are renewed from the
// tile, and nothing is created. Otherwise the image is scanned, the tile's word is updated, and a
// new record is made and put into the old slot or appended.
void CMinTiles::buildMinTile(_TILE* tile, int32_t index, bool refresh, bool keepEmpty)
{
    if (!isImageTileWithMinTile(tile, index))
        return;
    const auto i = static_cast<size_t>(index);
    uint16_t& word = tile->minTileAttribs[i];
    uint16_t& slot = tile->minTileIndex[i];
    bool anyCell = false;
    for (int q = 0; q < 4; ++q)
        anyCell |= tile->cellAttribs[cellIndex(tile, index, q)] != 0;

    _MINTILE* record = nullptr;
    if (refresh) {
        record = slot == kNoMinTile ? nullptr : at(slot);
        if (!record)
            return;
        for (int q = 0; q < 4; ++q)
            record->ulCellAttribs[q] = tile->cellAttribs[cellIndex(tile, index, q)];
        record->uFlags = static_cast<uint16_t>(word & ~MTF_ATTRIBS);
        // MTF_ATTRIBS follows the cells as they are now, not the tile's stored word.
        if (anyCell)
            record->uFlags |= MTF_ATTRIBS;
    } else {
        const uint16_t* source = getDataPtr(tile, index);
        const int32_t rowLen = tile->image ? tile->image->sRowLen : 0;
        // Stays true when there is no source, so a min-tile without image data counts as empty.
        // The break leaves only one row; the test in the outer loop ends the scan.
        bool allZero = true;
        for (int32_t y = 0; source && allZero && y < kMinTileSize; ++y)
            for (int32_t x = 0; x < kMinTileSize; ++x)
                if (source[y * rowLen + x] != 0) {
                    allZero = false;
                    break;
                }
        word = allZero ? static_cast<uint16_t>(word | MTF_EMPTY) : static_cast<uint16_t>(word & ~MTF_EMPTY);
        word =
            anyCell ? static_cast<uint16_t>(word | MTF_ATTRIBS) : static_cast<uint16_t>(word & ~MTF_ATTRIBS);
        // Neither pixels nor attributes: unless keepEmpty asks for it, no record is spent and an
        // old one is released.
        if ((word & MTF_EMPTY) && !(word & MTF_ATTRIBS) && !keepEmpty) {
            if (slot != kNoMinTile)
                release(slot);
            slot = kNoMinTile;
            return;
        }
        if (slot == kNoMinTile && count >= kNoMinTile)
            return; // the index map cannot name more records
        auto made = std::make_unique<_MINTILE>();
        made->uFlags = word;
        if (!(word & (MTF_EMPTY | MTF_NOPIXELS)) && source) {
            made->pPixels = std::make_unique<uint16_t[]>(kMinTilePixels);
            uint16_t* pixels = made->pPixels.get();
            // Image rows lie rowLen pixels apart while the record is packed 32 by 32, so each row
            // is copied separately.
            for (int32_t y = 0; y < kMinTileSize; ++y)
                std::memcpy(pixels + y * kMinTileSize, source + y * rowLen, kMinTileSize * 2);
            bool opaque = true;
            if (word & MTF_1555) {
                for (int32_t k = 0; k < kMinTilePixels; ++k) {
                    uint16_t& p = pixels[k];
                    // Zero means a transparent pixel. Another value without the alpha bit is
                    // normalised, for example 0x1234 to 0x7FFF, and meanColour later counts it
                    // with alpha 110. Either kind makes the min-tile not opaque.
                    if (p == 0) {
                        opaque = false;
                    } else if (!(p & 0x8000)) {
                        p = 0x7FFF;
                        made->uFlags |= MTF_FIXED1555;
                        opaque = false;
                    }
                }
            } else {
                // Reads the top four bits as alpha. For records with neither alpha format the
                // result does not matter, as they are set opaque further down.
                for (int32_t k = 0; k < kMinTilePixels && opaque; ++k)
                    opaque = (pixels[k] & 0xF000) == 0xF000;
            }
            made->uFlags = opaque ? static_cast<uint16_t>(made->uFlags | MTF_OPAQUE)
                                  : static_cast<uint16_t>(made->uFlags & ~MTF_OPAQUE);
        } else if (!(word & (MTF_EMPTY | MTF_NOPIXELS))) {
            // A tile without image builds records without pixels.
            made->uFlags |= MTF_NOPIXELS;
        }
        for (int q = 0; q < 4; ++q)
            made->ulCellAttribs[q] = tile->cellAttribs[cellIndex(tile, index, q)];
        if (tile->ulFlags & TF_BELOWGROUND)
            made->uFlags |= MTF_BELOW;
        record = made.get();
        // A rebuilt min-tile keeps its index, so map cells that name it stay right and neither
        // count nor sField18 grows. The old record goes through freeRecord first, to leave the
        // cache.
        if (slot != kNoMinTile && static_cast<size_t>(slot) < entries.size()) {
            freeRecord(entries[slot]);
            entries[slot] = std::move(made);
        } else {
            slot = static_cast<uint16_t>(count);
            entries.push_back(std::move(made));
            ++count;
            ++tile->sField18;
        }
        // Pixels without an alpha format are opaque by definition and are turned from 0555 into
        // the display's format once, right after the copy.
        if (!(record->uFlags & (MTF_1555 | MTF_EMPTY | MTF_NOPIXELS | MTF_4444))) {
            record->uFlags |= MTF_OPAQUE;
            if (record->pPixels)
                withPixels(record->pPixels.get(), PGA_FORMAT0555,
                           [](PureGfx* image) { pureGfx_convertToDeviceFormat(image); });
        }
    }
    // Applies to new and refreshed records alike. Only the record is marked empty, not the tile's
    // word, and an empty record never stays opaque.
    if (record->height() == kNoHeight)
        record->uFlags |= MTF_EMPTY;
    if (record->uFlags & MTF_EMPTY)
        record->uFlags &= static_cast<uint16_t>(~MTF_OPAQUE);
}

// Returns a pointer into the tile's own image, not a copy, so writes through it change the tile.
uint16_t* CMinTiles::getDataPtr(const _TILE* tile, int32_t index)
{
    if (!tile || tile->sType != TILE_IMAGE || !tile->image || !tile->image->pData)
        return nullptr;
    if (index < 0 || index >= tile->lMinTileCnt) {
        MapLog("CMinTiles::getDataPtr: sMinTileNr out of range: %d\n", index);
        return nullptr;
    }
    const PureGfx& image = *tile->image;
    const int32_t columns = tile->columns();
    // Counted in pixels and in 64 bits. With 3 columns and a row length of 96, min-tile 4 starts
    // at 32 * 96 + 32 = 3104.
    const int64_t offset = static_cast<int64_t>(index / columns) * kMinTileSize * image.sRowLen +
                           static_cast<int64_t>(index % columns) * kMinTileSize;
    // One past the last pixel of the bottom row, 6112 in that example; doubled to bytes it must
    // still fit into lSize.
    const int64_t last = offset + static_cast<int64_t>(kMinTileSize - 1) * image.sRowLen + kMinTileSize;
    if (image.sBpp != 2 || image.isCompressed() || last * 2 > image.lSize)
        return nullptr;
    return reinterpret_cast<uint16_t*>(image.pData) + offset;
}

bool CMinTiles::loadFromTileSet(const char* path)
{
    clear();
    // The tiles go into a scratch set that ends with this call; what remains is this table, which
    // load is handed.
    CTiles scratch;
    scratch.m_tableOnly = true;
    return scratch.load(path, false, this);
}

// The records themselves stay in the table; they leave the cache, and the tile forgets their
// indices.
void CMinTiles::releaseTileFromCache(_TILE* tile)
{
    if (!tile || tile->sType != TILE_IMAGE)
        return;
    for (uint16_t& slot : tile->minTileIndex) {
        if (slot == kNoMinTile)
            continue;
        if (_MINTILE* record = at(slot))
            GetMapHooks().uncacheMinTile(record);
        slot = kNoMinTile;
    }
}

void CMinTiles::rebuild(CTiles& tiles)
{
    clear();
    for (auto& tile : tiles.tiles) {
        if (!tile || tile->sType != TILE_IMAGE)
            continue;
        // Old indices refer to the table just cleared. Left in place, buildMinTile would take them
        // for existing slots and could overwrite records of tiles built earlier.
        std::fill(tile->minTileIndex.begin(), tile->minTileIndex.end(), kNoMinTile);
        buildTileMinTiles(tile.get(), false, false);
    }
}

// Own records are freed first. The others move by pointer, so their addresses do not change and
// nothing has to be uncached for them.
void CMinTiles::takeFrom(CMinTiles& other)
{
    clear();
    entries = std::move(other.entries);
    first = other.first;
    count = other.count;
    other.entries.clear();
    other.count = 0;
}

// The moved records get new indices: with 100 entries here, the other table's record 5 becomes
// 105. Indices held by tiles are not adjusted here, and first keeps its value.
void CMinTiles::appendFrom(CMinTiles& other)
{
    for (auto& record : other.entries)
        entries.push_back(std::move(record));
    count = static_cast<int32_t>(entries.size());
    other.entries.clear();
    other.count = 0;
}

void CMinTiles::convertTo4444()
{
    for (auto& record : entries) {
        if (!record || !(record->uFlags & MTF_1555))
            continue;
        if (record->pPixels)
            withPixels(record->pPixels.get(), PGA_FORMAT1555,
                       [](PureGfx* image) { pureGfx_convert1555to4444(image); });
        // The flags change even for records without pixels. With MTF_1555 gone, a second call
        // passes the record by, so pixels are not converted twice.
        record->uFlags = static_cast<uint16_t>((record->uFlags | MTF_4444) & ~MTF_1555);
    }
}

void CMinTiles::check4444()
{
    for (auto& record : entries)
        if (record && (record->uFlags & MTF_4444) && record->pPixels)
            withPixels(record->pPixels.get(), PGA_FORMAT4444,
                       [](PureGfx* image) { pureGfx_check4444(image); });
}

// The result is packed as alpha, red, green, blue from the top byte down. Empty records give 0,
// records marked as having no pixels give half-transparent black.
uint32_t CMinTiles::meanColour(int32_t index) const
{
    const _MINTILE* record = at(index);
    if (!record || (record->uFlags & MTF_EMPTY))
        return 0;
    if (record->uFlags & MTF_NOPIXELS)
        return 0x80000000u;
    if ((record->uFlags & MTF_1555) && (record->uFlags & MTF_4444))
        return 0;
    if (!record->pPixels)
        return 0;
    int64_t a = 0, r = 0, g = 0, b = 0;
    int32_t zeros = 0;
    const Channels display = displayChannels();
    for (int32_t k = 0; k < kMinTilePixels; ++k) {
        const uint16_t p = record->pPixels[k];
        if (p == 0)
            ++zeros;
        if (record->uFlags & MTF_4444) {
            // Four-bit channels are multiplied by 16, so the largest value is 240.
            a += (p >> 12) * 16;
            r += ((p >> 8) & 15) * 16;
            g += ((p >> 4) & 15) * 16;
            b += (p & 15) * 16;
        } else if (record->uFlags & MTF_1555) {
            // A nonzero pixel without the alpha bit counts as partly transparent, the kind
            // buildMinTile normalises to 0x7FFF.
            a += p == 0 ? 0 : (p & 0x8000) ? 255 : 110;
            r += ((p >> 10) & 31) * 8;
            g += ((p >> 5) & 31) * 8;
            b += (p & 31) * 8;
        } else if (p != 0) {
            a += 255;
            r += to8Bits((p >> display.shift[0]) & display.mask[0], display.bits[0]);
            g += to8Bits((p >> display.shift[1]) & display.mask[1], display.bits[1]);
            b += to8Bits((p >> display.shift[2]) & display.mask[2], display.bits[2]);
        }
    }
    // Alpha is lowered once more by the share of zero pixels. A plain min-tile with 256 zeros sums
    // to 768 * 255 = 195840, times 0.75 is 146880, and divided by 1024 gives 143.
    const auto alpha =
        static_cast<int64_t>((1.0f - static_cast<float>(zeros) / 1024.0f) * static_cast<float>(a));
    const auto A = static_cast<uint32_t>(std::min<int64_t>(alpha / 1024, 255));
    // The colour sums are divided by all 1024 pixels, so zero pixels darken the mean.
    const auto R = static_cast<uint32_t>(std::min<int64_t>(r / 1024, 255));
    const auto G = static_cast<uint32_t>(std::min<int64_t>(g / 1024, 255));
    const auto B = static_cast<uint32_t>(std::min<int64_t>(b / 1024, 255));
    return A << 24 | R << 16 | G << 8 | B;
}

void CMinTiles::computeMeanColours(uint32_t* colours, size_t size) const
{
    for (int32_t i = 0; i < count; ++i) {
        // The colour array is indexed by global number: first 1000 and record 5 write entry 1005.
        // Numbers beyond the array are skipped.
        const int64_t at = static_cast<int64_t>(first) + i;
        if (at >= 0 && static_cast<size_t>(at) < size)
            colours[at] = meanColour(i);
    }
}

// Attribute cells and the alpha format must agree exactly; only the pixels are compared with a
// tolerance. A missing record equals nothing, not even another missing one.
bool CMinTiles::compare(int32_t i, int32_t j) const
{
    _MINTILE* a = at(i);
    _MINTILE* b = at(j);
    if (!a || !b)
        return false;
    const uint16_t kinds = MTF_1555 | MTF_4444;
    if ((a->uFlags & kinds) != (b->uFlags & kinds))
        return false;
    if (std::memcmp(a->ulCellAttribs, b->ulCellAttribs, sizeof(a->ulCellAttribs)) != 0)
        return false;
    // Two records without pixels are equal at this point, one with and one without are not.
    if (!a->pPixels || !b->pPixels)
        return !a->pPixels && !b->pPixels;
    if (a->uFlags & kinds) {
        _mrb pa, pb;
        pa._mrb_static16(a->pPixels.get(), kMinTileSize, kMinTileSize);
        pb._mrb_static16(b->pPixels.get(), kMinTileSize, kMinTileSize);
        return pa.colorDiff16(pb, 0, 0, 0.1f, (a->uFlags & MTF_1555) ? _mrb::kFormat1555 : _mrb::kFormat4444);
    }
    const Channels display = displayChannels();
    // The plain comparison needs the display's channel masks and the size of one step in each, set
    // before the call. For 5-6-5 these are 0xF800, 0x07E0, 0x001F and 0x0800, 0x0020, 1. The
    // fourth channel is zero because plain pixels carry no alpha.
    const uint16_t masks[4] = {static_cast<uint16_t>(display.mask[0] << display.shift[0]),
                               static_cast<uint16_t>(display.mask[1] << display.shift[1]),
                               static_cast<uint16_t>(display.mask[2] << display.shift[2]), 0};
    const uint16_t units[4] = {static_cast<uint16_t>(1 << display.shift[0]),
                               static_cast<uint16_t>(1 << display.shift[1]),
                               static_cast<uint16_t>(1 << display.shift[2]), 0};
    pureGfx_setCompareChannels(masks, units);
    return pureGfx_compareTolerant(1, a->pPixels.get(), b->pPixels.get(), 0, 0, kMinTileSize, kMinTileSize,
                                   kMinTileSize) != 0;
}

// Channels 0 to 2 are red, green and blue, 3 is alpha. Sums are in the format's raw steps, not
// scaled to 8 bits, so they compare only between records of the same format. Plain records give 0
// for alpha.
int32_t CMinTiles::channelSum(int32_t index, int32_t channel) const
{
    const _MINTILE* record = at(index);
    if (!record || !record->pPixels || channel < 0 || channel > 3)
        return 0;
    const Channels display = displayChannels();
    int32_t sum = 0;
    for (int32_t k = 0; k < kMinTilePixels; ++k) {
        const uint16_t p = record->pPixels[k];
        if (record->uFlags & MTF_4444) {
            static constexpr int kShift[4] = {8, 4, 0, 12};
            sum += (p >> kShift[channel]) & 15;
        } else if (record->uFlags & MTF_1555) {
            static constexpr int kShift[4] = {10, 5, 0, 15};
            sum += (p >> kShift[channel]) & (channel == 3 ? 1 : 31);
        } else if (channel < 3) {
            sum += (p >> display.shift[channel]) & display.mask[channel];
        }
    }
    return sum;
}

bool CMinTiles::hasAlphaKind(int32_t index) const
{
    const _MINTILE* record = at(index);
    return record && (record->uFlags & (MTF_1555 | MTF_4444));
}

bool CMinTiles::hasFlag(int32_t index, uint16_t flag) const
{
    const _MINTILE* record = at(index);
    return record && (record->uFlags & flag);
}

int64_t CMinTiles::memorySize() const
{
    int64_t total = 0;
    // An estimate with a flat 48 bytes per record plus 2048 for its pixels: ten records, four of
    // them without pixels, give 480 + 12288 = 12768.
    for (const auto& record : entries)
        if (record)
            total += 48 + (record->pPixels ? kMinTilePixels * 2 : 0);
    return total;
}

// Less than count when released records have left null entries.
int32_t CMinTiles::usedEntries() const
{
    return static_cast<int32_t>(
        std::count_if(entries.begin(), entries.end(), [](const auto& r) { return r != nullptr; }));
}

// The order matters: conversion first, then the check, which looks at 4444 records only, and last
// the mean colours, which read the pixels in their final format. A dedicated server skips all of
// it.
void PrepareMinTilesForLevel(CMinTiles* slots, uint32_t* colours, size_t size)
{
    if (!slots || GetMapHooks().isDedicatedServer())
        return;
    for (int32_t s = 0; s < kTileSetSlots; ++s) {
        CMinTiles& table = slots[s];
        if (table.count <= 0)
            continue;
        if (sMinTileTransparency == 1)
            table.convertTo4444();
        if (sMinTileTransparency != 0)
            table.check4444();
        if (colours)
            table.computeMeanColours(colours, size);
    }
}

// --- Lookups ---------------------------------------------------------------------------------

_MINTILE* GetTilePtr(int32_t number, CMinTiles* slots)
{
    if (!slots)
        return nullptr;
    // The search ends at the first table without records, so used slots must lie at the front
    // without a gap. With first 500, number 512 is record 12; a released one gives null.
    for (int32_t s = 0; s < kTileSetSlots && slots[s].count > 0; ++s)
        if (slots[s].containsNumber(number))
            return slots[s].at(number - slots[s].first);
    return nullptr;
}

std::pair<_TILE*, int32_t> ResolveMinTile(_TILE* tile, int32_t index, const CTiles* tiles)
{
    // An image tile ends the walk. A reference replaces both tile and index, while a choice or
    // alias replaces the tile and keeps the index. Example: an alias of a reference tile whose
    // entry 3 names min-tile 7 of an image turns index 3 into that image and 7.
    for (int step = 0; tile && step < kMaxResolveSteps; ++step) {
        switch (tile->sType) {
        case TILE_IMAGE:
            if (isImageTileWithMinTile(tile, index))
                return {tile, index};
            return {nullptr, -1};
        case TILE_REFERENCE: {
            if (index < 0 || static_cast<size_t>(index) >= tile->refs.size())
                return {nullptr, -1};
            const _MTREF& ref = tile->refs[static_cast<size_t>(index)];
            if (ref.isEmpty() || !ref.pTile)
                return {nullptr, -1};
            tile = ref.pTile;
            index = ref.sIndex;
            break;
        }
        case TILE_CHOICE:
        case TILE_ALIAS: {
            // Choices and aliases name their targets by tile number, which cannot be looked up
            // without the tile set.
            if (!tiles)
                return {nullptr, -1};
            _TILE* next = nullptr;
            if (tile->sType == TILE_CHOICE) {
                // A current choice out of range leaves next null, which ends the loop with no
                // result.
                if (tile->lChoiceCurrent >= 0 &&
                    tile->lChoiceCurrent < std::min(tile->lChoiceCount, kMaxChoices))
                    next = tiles->findByNumber(tile->lChoices[tile->lChoiceCurrent]);
            } else {
                // A nonzero override wins over the alias target.
                next =
                    tiles->findByNumber(tile->getOverride() != 0 ? tile->getOverride() : tile->lAliasTarget);
            }
            tile = next;
            break;
        }
        default:
            return {nullptr, -1};
        }
    }
    return {nullptr, -1};
}

uint16_t GetMinTileNumber(_TILE* tile, int32_t index, const CTiles* tiles)
{
    auto [image, i] = ResolveMinTile(tile, index, tiles);
    // The number is an index within the tile set's own table, without first added. kNoMinTile
    // stands both for a failed walk and for a min-tile without a record.
    return image ? image->minTileIndex[static_cast<size_t>(i)] : kNoMinTile;
}

int32_t GetMinTileIndexAt(const _TILE* tile, int32_t x, int32_t y)
{
    if (!tile || x < tile->sX || y < tile->sY || x >= tile->sX + tile->sWidth ||
        y >= tile->sY + tile->sHeight)
        return -1;
    // For a tile at 64, 32 with 3 columns, the point 130, 70 lies in row 1 and column 2, which is
    // index 5. The range test above keeps both differences non-negative.
    return tile->columns() * ((y - tile->sY) / kMinTileSize) + (x - tile->sX) / kMinTileSize;
}

bool IsMinTileEmpty(_TILE* tile, int32_t index, const CMinTiles* table)
{
    // These need a tile set to be resolved, and none is passed here, so they are reported as not
    // empty.
    if (tile && (tile->sType == TILE_CHOICE || tile->sType == TILE_ALIAS))
        return false;
    auto [image, i] = ResolveMinTile(tile, index, nullptr);
    if (!image)
        return true;
    const uint16_t slot = image->minTileIndex[static_cast<size_t>(i)];
    const _MINTILE* record = slot == kNoMinTile || !table ? nullptr : table->at(slot);
    // Without a table no record can be found, and each image or reference min-tile counts as
    // empty.
    if (!record)
        return true;
    // A min-tile without visible pixels still counts as used when it carries attributes.
    return (record->uFlags & MTF_EMPTY) && !(record->uFlags & MTF_ATTRIBS);
}

void SetMinTileHeight(const CTiles* tiles, _TILE* tile, int32_t index, int32_t height)
{
    // With a tile set the walk ends at an image tile, so the height changes for each tile that
    // refers to it. Without one, only an image tile itself is accepted.
    auto [image, i] = tiles ? ResolveMinTile(tile, index, tiles)
                            : (isImageTileWithMinTile(tile, index) ? std::pair<_TILE*, int32_t>{tile, index}
                                                                   : std::pair<_TILE*, int32_t>{nullptr, -1});
    if (!image)
        return;
    uint16_t& word = image->minTileAttribs[static_cast<size_t>(i)];
    // The height is cut to eight bits and GetMinTileHeight reads it back signed, so only values in
    // -128..127 come back as written.
    word = static_cast<uint16_t>((word & ~MTF_HEIGHTMASK) | (static_cast<uint8_t>(height) & MTF_HEIGHTMASK));
    // Heights below -112 are set aside for below-ground levels; GetBelowGroundLevel turns them
    // into a level.
    word = height < -112 ? static_cast<uint16_t>(word | MTF_BELOW) : static_cast<uint16_t>(word & ~MTF_BELOW);
    // The refresh carries the changed word into the existing record; no new record is made.
    if (tiles && tiles->minTiles)
        tiles->minTiles->buildMinTile(image, i, true, false);
}

int32_t GetMinTileHeight(const CTiles* tiles, _TILE* tile, int32_t index)
{
    auto [image, i] = ResolveMinTile(tile, index, tiles);
    // A min-tile that cannot be resolved gives 0, the same as one at height 0.
    if (!image)
        return 0;
    return static_cast<int8_t>(image->minTileAttribs[static_cast<size_t>(i)] & MTF_HEIGHTMASK);
}

int32_t MinTileCountOf(const CTiles* tiles, _TILE* tile)
{
    // Choices and aliases are followed first, so the count is that of the tile shown at the
    // moment.
    const _TILE* shown = tiles ? tiles->resolve(tile) : tile;
    if (!shown || (shown->sType != TILE_IMAGE && shown->sType != TILE_REFERENCE))
        return 0;
    return shown->columns() * shown->rows();
}

void SetTileHeight(const CTiles* tiles, _TILE* tile, int32_t height, bool belowGround)
{
    if (!tile)
        return;
    // The flag goes onto the given tile itself, while the heights below are written to the image
    // tiles it resolves to.
    tile->ulFlags = belowGround ? tile->ulFlags | TF_BELOWGROUND : tile->ulFlags & ~TF_BELOWGROUND;
    const int32_t count = MinTileCountOf(tiles, tile);
    for (int32_t i = 0; i < count; ++i)
        SetMinTileHeight(tiles, tile, i, height);
}

void AddTileHeight(const CTiles* tiles, _TILE* tile, int32_t value, bool selectedOnly)
{
    if (!tile)
        return;
    const int32_t count = MinTileCountOf(tiles, tile);
    for (int32_t i = 0; i < count; ++i) {
        // Marks are read from the given tile's own words, not from the image tile behind it; a
        // min-tile without a word counts as unmarked.
        if (selectedOnly && (static_cast<size_t>(i) >= tile->minTileAttribs.size() ||
                             !(tile->minTileAttribs[static_cast<size_t>(i)] & MTF_SELECTED)))
            continue;
        SetMinTileHeight(tiles, tile, i, value + GetMinTileHeight(tiles, tile, i));
    }
}

int32_t GetBelowGroundLevel(const CTiles* tiles, _TILE* tile)
{
    const int32_t height = GetMinTileHeight(tiles, tile, 0);
    // Only min-tile 0 decides. Height -128 is level 0 and -113 is level 15; from -112 up the tile
    // is not below ground.
    return height < -112 ? height + 128 : -1;
}

void MarkMinTile(_TILE* tile, int32_t index, int32_t mode, const CMinTiles* table)
{
    if (!tile || index < 0 || static_cast<size_t>(index) >= tile->minTileAttribs.size())
        return;
    if (tile->sType != TILE_IMAGE && tile->sType != TILE_REFERENCE)
        return;
    uint16_t& word = tile->minTileAttribs[static_cast<size_t>(index)];
    // Positive marks, zero unmarks, negative toggles.
    if (mode > 0)
        word |= MTF_SELECTED;
    else if (mode == 0)
        word &= static_cast<uint16_t>(~MTF_SELECTED);
    else
        word ^= MTF_SELECTED;
    // Runs after each mode, so an empty min-tile cannot keep a mark.
    if (IsMinTileEmpty(tile, index, table))
        word &= static_cast<uint16_t>(~MTF_SELECTED);
}

void ClearMinTileMarks(_TILE* tile)
{
    if (!tile)
        return;
    for (uint16_t& word : tile->minTileAttribs)
        word &= static_cast<uint16_t>(~MTF_SELECTED);
}

void EraseMinTile(_TILE* tile, CMinTiles* table, int32_t index, bool keep)
{
    if (!tile || index < 0)
        return;
    // Only the reference is dropped; the image tile it named stays as it is, as other tiles may
    // use it.
    if (tile->sType == TILE_REFERENCE) {
        if (static_cast<size_t>(index) < tile->refs.size()) {
            tile->refs[static_cast<size_t>(index)] = _MTREF{};
            tile->minTileAttribs[static_cast<size_t>(index)] &= static_cast<uint16_t>(~MTF_SELECTED);
        }
        return;
    }
    if (!isImageTileWithMinTile(tile, index))
        return;
    // Clears the pixels in the tile's image row by row, since the neighbouring min-tiles share
    // those rows.
    if (uint16_t* pixels = CMinTiles::getDataPtr(tile, index))
        for (int32_t y = 0; y < kMinTileSize; ++y)
            std::memset(pixels + static_cast<size_t>(y) * tile->image->sRowLen, 0, kMinTileSize * 2);
    const auto i = static_cast<size_t>(index);
    tile->minTileAttribs[i] &= static_cast<uint16_t>(~MTF_SELECTED);
    uint16_t& slot = tile->minTileIndex[i];
    _MINTILE* record = slot == kNoMinTile || !table ? nullptr : table->at(slot);
    bool hasCells = false;
    if (record)
        for (uint32_t cell : record->ulCellAttribs)
            hasCells |= cell != 0;
    // With keep, a record that has attributes lives on without pixels: the slot and the cells
    // stay, and it is uncached before its pixels go.
    if (keep && record && hasCells) {
        tile->minTileAttribs[i] |= MTF_EMPTY;
        record->uFlags |= MTF_EMPTY;
        GetMapHooks().uncacheMinTile(record);
        record->pPixels.reset();
        return;
    }
    if (record)
        table->release(slot);
    slot = kNoMinTile;
    // The cells are cleared too; otherwise the next build would find attributes and make a record
    // again.
    for (int q = 0; q < 4; ++q)
        tile->cellAttribs[cellIndex(tile, index, q)] = 0;
}

// Below-ground min-tiles come first, then lower before higher. Equal ones give false both ways, as
// a sort's ordering requires.
bool MinTileDrawsBefore(const _MINTILE& a, const _MINTILE& b)
{
    const bool belowA = a.uFlags & MTF_BELOW;
    const bool belowB = b.uFlags & MTF_BELOW;
    if (belowA != belowB)
        return belowA;
    return a.height() < b.height();
}

std::pair<_TILE*, int32_t> FindMinTileOwner(const CTiles& tiles, int32_t recordIndex)
{
    for (const auto& tile : tiles.tiles) {
        if (!tile || tile->sType != TILE_IMAGE)
            continue;
        // sField16 is signed, but the first index can exceed 32767: 40000 is stored as -25536 and
        // the unsigned cast restores it.
        const int32_t first = static_cast<uint16_t>(tile->sField16);
        if (recordIndex < first || recordIndex >= first + tile->sField18)
            continue;
        for (size_t i = 0; i < tile->minTileIndex.size(); ++i)
            if (tile->minTileIndex[i] == recordIndex)
                return {tile.get(), static_cast<int32_t>(i)};
        // The index lies in this tile's range, but no min-tile points at it any more, so the tile
        // is returned with -1.
        return {tile.get(), -1};
    }
    return {nullptr, -1};
}

// --- Cell sets -------------------------------------------------------------------------------

CTileCellSet::CTileCellSet() = default;
CTileCellSet::~CTileCellSet() = default;
CTileCellSet::CTileCellSet(const CTileCellSet& other) = default;
CTileCellSet& CTileCellSet::operator=(const CTileCellSet& other) = default;

void CTileCellSet::setBounds(int16_t x1, int16_t y1, int16_t x2, int16_t y2)
{
    clear();
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    // Both ends are inclusive: 0..3 by 0..1 needs 8 bits. The 64-bit product cannot overflow, and
    // one inverted side leaves no bits, so add then takes nothing.
    const int64_t bits = (static_cast<int64_t>(x2) - x1 + 1) * (static_cast<int64_t>(y2) - y1 + 1);
    m_bounded = true;
    m_bits.assign(bits > 0 ? static_cast<size_t>(bits) : 0, false);
}

void CTileCellSet::add(int16_t x, int16_t y)
{
    // A bounded set keeps one bit per cell, row by row, and drops a cell whose bit is already set.
    // With bounds 2..5 by 1..3, cell 4, 2 has bit 1 * 4 + 2 = 6. An unbounded set stores
    // duplicates too.
    if (m_bounded) {
        const int64_t bit =
            (static_cast<int64_t>(y) - m_y1) * (static_cast<int64_t>(m_x2) - m_x1 + 1) + (x - m_x1);
        if (bit < 0 || static_cast<size_t>(bit) >= m_bits.size() || m_bits[static_cast<size_t>(bit)])
            return;
        m_bits[static_cast<size_t>(bit)] = true;
    }
    m_cells.push_back({x, y});
}

// The bounds and the number of bits stay, so the set can be filled again without setBounds.
void CTileCellSet::clear()
{
    m_cells.clear();
    std::fill(m_bits.begin(), m_bits.end(), false);
}

} // namespace km
