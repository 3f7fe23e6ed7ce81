// The tile list of a slot: records, numbers, references, the ".tsn" reader and writer.
#include "map/Tiles.h"

#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/_file.h"
#include "map/MapHooks.h"
#include "map/MinTiles.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_set>
#include <cstring>

namespace km {

// The slot index ties these arrays to gMinTiles, gTileBones, gTileBoneVertexReferences and
// gTileGroupLists; LinkTileSetSlots sets the pointers between them.
CTiles gTiles[kTileSetSlots];
std::string gTileSetNames[kTileSetSlots];
int32_t gTileSetCount = 0;

namespace {

// The walk through choices and aliases stops here, so a chain that loops resolves to nothing.
constexpr int kMaxResolveSteps = 64;
// The old reference-tile layout.
constexpr int32_t kOldReferenceSize = 5276;
// The reference table fills the old record to its end: 1180 + 256 * 16 = 5276, which is why
// kOldReferenceMaxRefs bounds the read.
constexpr int32_t kOldReferenceRefs = 1180;
constexpr int32_t kOldReferenceMaxRefs = 256;
constexpr int32_t kOldRefSize = 16;
// The 168-byte record without its last 4-byte pointer slot.
constexpr int32_t kShortReferenceSize = 164;

// The same limits as in NewTileRecord. Passing them keeps the column and row counts whole and
// positive before arrays are sized from them.
bool validTileSize(int32_t width, int32_t height)
{
    return width > 0 && height > 0 && width % kMinTileSize == 0 && height % kMinTileSize == 0 &&
           width <= kMaxTileSide && height <= kMaxTileSide;
}

// Reads the whole data of the current chunk.
bool readWholeChunk(CChunkFile& file, std::vector<uint8_t>& out)
{
    const int32_t size = file.getChunkDataSize();
    if (size < 0)
        return false;
    out.assign(static_cast<size_t>(size), 0);
    // An empty chunk counts as success and gives an empty vector; callers that need a minimum
    // length check it themselves.
    return size == 0 || file.readChunkData(size, out.data());
}

// An empty list writes nothing and still succeeds, which leaves an empty chunk that readWholeChunk
// accepts.
bool writeU16s(CChunkFile& file, const std::vector<uint16_t>& values)
{
    std::vector<uint8_t> bytes(values.size() * 2);
    for (size_t i = 0; i < values.size(); ++i)
        bytes::putU16(bytes.data() + i * 2, values[i]);
    return bytes.empty() || file.writeChunkData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool writeU32s(CChunkFile& file, const std::vector<uint32_t>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    for (size_t i = 0; i < values.size(); ++i)
        bytes::putU32(bytes.data() + i * 4, values[i]);
    return bytes.empty() || file.writeChunkData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Changes the number wherever one record names another tile. The target is the tile that carried
// the old number, or null when there was none.
void renumberInRecord(_TILE& tile, int32_t oldNumber, int32_t newNumber, _TILE* target)
{
    switch (tile.sType) {
    case TILE_REFERENCE:
        for (_MTREF& ref : tile.refs)
            if (ref.lTile == oldNumber) {
                ref.lTile = newNumber;
                // A null pointer means the reference is not in use, and WriteMtRef derives the
                // stored mark from it, so renumbering must not fill it in.
                if (ref.pTile)
                    ref.pTile = target;
            }
        break;
    case TILE_CHOICE:
        for (int32_t& choice : tile.lChoices)
            if (choice == oldNumber)
                choice = newNumber;
        break;
    case TILE_ALIAS:
        if (tile.lAliasTarget == oldNumber)
            tile.lAliasTarget = newNumber;
        break;
    default:
        break;
    }
}

} // namespace

CTiles::~CTiles()
{
    // At exit the min-tile tables may already be gone; the records go without them.
    minTiles = nullptr;
    // With minTiles null, freeTile leaves out its EraseMinTile calls.
    clear();
}

int32_t CTiles::add(std::unique_ptr<_TILE> tile)
{
    tiles.push_back(std::move(tile));
    // The number is returned but not written into the record: place stores it, while the loader
    // ignores it and keeps the number from the file.
    return takeNumber();
}

int32_t CTiles::takeNumber()
{
    // A file may hold the highest number there is; the counter stays there instead of wrapping.
    return nextNumber < INT32_MAX ? nextNumber++ : nextNumber;
}

void CTiles::clear()
{
    // Looping while freeing works because freeTile empties an entry in place and leaves the
    // vector's length alone.
    for (auto& tile : tiles)
        if (tile)
            freeTile(tile.get());
    tiles.clear();
    nextNumber = 1;
}

// Destroys the record but keeps its entry as null, so callers can free while looping and place can
// reuse the hole. Loops over tiles therefore have to expect null entries.
void CTiles::freeTile(_TILE* tile)
{
    if (!tile)
        return;
    // The min-tiles go first, while the record that EraseMinTile is given still exists.
    if (tile->sType == TILE_IMAGE && minTiles)
        for (int32_t i = 0; i < static_cast<int32_t>(tile->minTileIndex.size()); ++i)
            EraseMinTile(tile, minTiles, i, false);
    // References keep the number but never a pointer to a freed record.
    for (auto& other : tiles)
        if (other && other->sType == TILE_REFERENCE)
            for (_MTREF& ref : other->refs)
                if (ref.pTile == tile)
                    ref.pTile = nullptr;
    for (auto& entry : tiles)
        if (entry.get() == tile) {
            // The caller's pointer is dead from here on. A tile that this list does not hold never
            // reaches this line and is not destroyed.
            entry.reset();
            return;
        }
}

// A linear search. Should two tiles carry the same number, the earlier one in the list is found.
_TILE* CTiles::findByNumber(int32_t number) const
{
    for (const auto& tile : tiles)
        if (tile && tile->lNumber == number)
            return tile.get();
    return nullptr;
}

// Needs the complete list, since a reference may name a tile that comes later in the file. It can
// be run again on resolved references, as MoveTileSetSlot does.
void CTiles::resolveRefs()
{
    for (auto& tile : tiles) {
        if (!tile || tile->sType != TILE_REFERENCE)
            continue;
        for (_MTREF& ref : tile->refs) {
            // Either sign of use counts: ulStored right after reading, pTile once resolved. A
            // reference with neither stays null even if it holds a number.
            if (ref.pTile || ref.ulStored)
                ref.pTile = findByNumber(ref.lTile);
            // The mark is spent. A reference whose tile was not found is now null and will not be
            // looked up by a later call.
            ref.ulStored = 0;
        }
    }
}

void CTiles::computeDefaultHeights(_TILE* tile)
{
    if (!tile || tile->sType != TILE_IMAGE)
        return;
    const int32_t columns = tile->columns();
    for (int32_t r = 0; r < tile->rows(); ++r) {
        // Heights drop by 8 per row: a tile 128 high gets 16, 8, 0 and -8 in rows 0 to 3. Very
        // tall tiles are held within -112 to 127.
        const int32_t height = std::clamp((tile->sHeight / 2 - 32 * r) / 4, -112, 127);
        for (int32_t c = 0; c < columns; ++c)
            SetMinTileHeight(nullptr, tile, r * columns + c, height);
    }
    // Cleared after the loop, so the tile ends without the flag although its lower rows can get
    // negative heights.
    tile->ulFlags &= ~TF_BELOWGROUND;
}

// Follows choices and aliases by number until it reaches an image or reference tile. A missing
// number, an invalid choice or too many steps gives null.
_TILE* CTiles::resolve(_TILE* tile) const
{
    for (int step = 0; tile && step < kMaxResolveSteps; ++step) {
        switch (tile->sType) {
        case TILE_IMAGE:
        case TILE_REFERENCE:
            return tile;
        case TILE_CHOICE:
            // Count and current index come straight from the file, so both are checked before they
            // index lChoices.
            if (tile->lChoiceCount < 1 || tile->lChoiceCount > kMaxChoices || tile->lChoiceCurrent < 0 ||
                tile->lChoiceCurrent >= tile->lChoiceCount)
                return nullptr;
            tile = findByNumber(tile->lChoices[tile->lChoiceCurrent]);
            break;
        case TILE_ALIAS:
            // A non-zero override wins over the stored target; 0 means there is no override.
            tile = findByNumber(tile->getOverride() != 0 ? tile->getOverride() : tile->lAliasTarget);
            break;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// --- Reading ------------------------------------------------------------------------------

bool CTiles::load(const char* path, bool keepImages, CMinTiles* table)
{
    // Emptied before the file is opened, so a failed open leaves an empty list and not the
    // previous tile set.
    clear();
    if (table)
        table->clear();
    CChunkFile file;
    if (!file.open(path, CChunkFile::kMemoryImage))
        return false;
    int32_t highest = 0;
    // A damaged file may link its chunks in a ring; each chunk is read once.
    std::unordered_set<int32_t> seen;
    // A file without these chunks is not an error: the list stays empty and load returns true.
    if (file.findChunk("[TSTiles]") && file.gotoSubChunk() && file.findChunk("[tile]")) {
        do {
            if (!seen.insert(file.getChunkPos()).second)
                break;
            ChunkHeader at;
            // Reading a tile moves down into its sub-chunks. The saved position brings the reader
            // back to this "[tile]", from which the next one is searched.
            file.saveChunk(at);
            // The result is ignored on purpose of the loop: one bad tile is left out and the
            // others still load.
            loadRecord(file, path, keepImages, table, highest);
            file.restoreChunk(at);
        } while (file.findNextChunk("[tile]"));
    }
    file.close();
    // Replaces the count that add advanced while loading. With 41 as the highest stored number the
    // next tile gets 42; an empty list starts at 1.
    nextNumber = highest < INT32_MAX ? highest + 1 : INT32_MAX;
    resolveRefs();
    return true;
}

bool CTiles::loadRecord(CChunkFile& file, const char* path, bool keepImages, CMinTiles* table,
                        int32_t& highest)
{
    std::vector<uint8_t> data;
    if (!readWholeChunk(file, data) || data.size() < 2)
        return false;
    const int16_t type = bytes::getI16(data.data());
    const int32_t size = static_cast<int32_t>(data.size());
    const int32_t wanted = TileRecordSize(type);
    // A table-only load is after min-tiles, which only image tiles own, so other types are passed
    // over.
    if (wanted == 0 || (m_tableOnly && type != TILE_IMAGE))
        return false;
    auto tile = std::make_unique<_TILE>();
    bool ok = false;
    if (type == TILE_REFERENCE) {
        // Reference records exist in three sizes, so they skip the length test below and get the
        // raw bytes to sort out themselves.
        ok = loadReferenceTile(file, path, tile, size, data);
    } else {
        // Only a record that is too short is refused; a longer one is read by the current layout.
        if (size < wanted) {
            MapLog("[E] %s: tile record of type %d has %d bytes; skipped...\n", path, type, size);
            return false;
        }
        ReadTileRecord(*tile, type, data.data(), data.size());
        if (type == TILE_IMAGE)
            ok = loadImageTile(file, path, tile, keepImages, table);
        else
            ok = true;
    }
    if (!ok)
        return false;
    // Only tiles that are kept count towards the highest number; a skipped tile does not raise it.
    highest = std::max(highest, tile->lNumber);
    add(std::move(tile));
    return true;
}

bool CTiles::loadImageTile(CChunkFile& file, const char* path, std::unique_ptr<_TILE>& tile, bool keepImages,
                           CMinTiles* table)
{
    _TILE& t = *tile;
    if (!validTileSize(t.sWidth, t.sHeight)) {
        MapLog("[E] %s: tile %d has the size %d x %d; skipped...\n", path, t.lNumber, t.sWidth, t.sHeight);
        return false;
    }
    const auto count = static_cast<size_t>(t.columns()) * static_cast<size_t>(t.rows());
    t.lMinTileCnt = static_cast<int32_t>(count);
    // Whatever the file stored in these two fields is dropped on load.
    t.sField16 = 0;
    t.sField18 = 0;
    // The chunk searches below run on this sub-level; load restores the position afterwards, so
    // the early returns need not climb back.
    const bool hasSubChunks = file.gotoSubChunk();
    // Pixels are needed to keep the image or to build the table. Without either, a tile with no
    // "[tga]" chunk is accepted.
    if (keepImages || table) {
        if (!hasSubChunks || !file.findChunk("[tga]")) {
            MapLog("[E] %s: tile %d has no image; skipped...\n", path, t.lNumber);
            return false;
        }
        PureGfxPtr image(pureGfx_create(0, 0, 0, nullptr));
        // The table build works on plain 2-byte pixels with no padding between rows, so format,
        // row length and total size all have to agree with the record before it runs.
        if (!pureGfx_readChunk(file, image.get(), file.getChunkDataSize(), 0) || image->sBpp != 2 ||
            image->isCompressed() || image->sWidth != t.sWidth || image->sHeight != t.sHeight ||
            image->sRowLen != t.sWidth || image->lSize < static_cast<int32_t>(count * kMinTilePixels * 2)) {
            MapLog("[E] %s: the image of tile %d does not match its size %d x %d; skipped...\n", path,
                   t.lNumber, t.sWidth, t.sHeight);
            return false;
        }
        t.image = std::move(image);
    }
    // Missing or short cell attributes read as zero, so the min-tile build always has its cells.
    t.cellAttribs.assign(static_cast<size_t>(t.cellColumns()) * static_cast<size_t>(t.cellRows()), 0);
    if (hasSubChunks && file.findChunk("[attribs]")) {
        // Only whole 4-byte cells are taken: 10 bytes fill two cells and leave the rest zero.
        // Bytes beyond the last cell are ignored.
        std::vector<uint8_t> bytes;
        if (readWholeChunk(file, bytes))
            for (size_t i = 0; i < t.cellAttribs.size() && (i + 1) * 4 <= bytes.size(); ++i)
                t.cellAttribs[i] = bytes::getU32(bytes.data() + i * 4);
        // These two bits are removed before buildTileMinTiles sees the cells, and only in a
        // table-only load.
        if (m_tableOnly)
            for (uint32_t& cell : t.cellAttribs)
                cell &= ~0x3000u;
    }
    t.minTileAttribs.assign(count, 0);
    t.minTileIndex.assign(count, kNoMinTile);
    // Stricter than the cell attributes: the chunk must hold exactly 2 bytes per min-tile, so 4
    // min-tiles need 8 bytes, or the tile is refused.
    if (hasSubChunks && file.findChunk("[minTileAttribs]")) {
        std::vector<uint8_t> bytes;
        if (!readWholeChunk(file, bytes) || bytes.size() != count * 2) {
            MapLog("[E] %s: the min-tile attributes of tile %d do not match its %d min-tiles; skipped...\n",
                   path, t.lNumber, static_cast<int32_t>(count));
            return false;
        }
        for (size_t i = 0; i < count; ++i)
            t.minTileAttribs[i] = bytes::getU16(bytes.data() + i * 2);
    } else if (!m_tableOnly) {
        // Without stored attributes the heights are derived from the tile's size.
        computeDefaultHeights(&t);
    }
    // The build comes after image, cells and attributes are in place, and before the image may be
    // released.
    if (table)
        table->buildTileMinTiles(&t, false, false);
    if (!keepImages)
        t.image.reset();
    // Runs last, so a loaded tile does not carry both flags on one min-tile, whatever the build
    // left in the words.
    for (uint16_t& word : t.minTileAttribs)
        if (word & MTF_EMPTY)
            word &= static_cast<uint16_t>(~MTF_NOPIXELS);
    return true;
}

bool CTiles::loadReferenceTile(CChunkFile& file, const char* path, std::unique_ptr<_TILE>& tile, int32_t size,
                               const std::vector<uint8_t>& data)
{
    _TILE& t = *tile;
    const bool old = size == kOldReferenceSize;
    // Accepts 164, 168 and 5276 bytes. The test also guarantees the 164 bytes that are copied
    // below.
    if (size != kShortReferenceSize && size != TileRecordSize(TILE_REFERENCE) && !old) {
        MapLog("[E] %s: reference tile record of %d bytes; skipped...\n", path, size);
        return false;
    }
    // Only the first 164 bytes carry fields; the last pointer slot of the newer form is not read.
    std::vector<uint8_t> record(static_cast<size_t>(TileRecordSize(TILE_REFERENCE)), 0);
    // The rest of the buffer stays zero, so one 168-byte layout can read all three forms.
    std::memcpy(record.data(), data.data(), kShortReferenceSize);
    ReadTileRecord(t, TILE_REFERENCE, record.data(), record.size());
    if (!validTileSize(t.sWidth, t.sHeight)) {
        MapLog("[E] %s: tile %d has the size %d x %d; skipped...\n", path, t.lNumber, t.sWidth, t.sHeight);
        return false;
    }
    const auto count = static_cast<size_t>(t.columns()) * static_cast<size_t>(t.rows());
    // Counted from the size, not taken from the record, so the arrays and lMinTileCnt agree.
    t.lMinTileCnt = static_cast<int32_t>(count);
    t.refs.assign(count, _MTREF{});
    t.minTileAttribs.assign(count, 0);
    t.circles.assign(count / 2 + 1, 0);
    if (old) {
        // A tile of 300 min-tiles gets the 256 references the old record has room for; the other
        // 44 stay empty.
        const size_t taken = std::min<size_t>(count, kOldReferenceMaxRefs);
        for (size_t i = 0; i < taken; ++i)
            ReadMtRef(t.refs[i], data.data() + kOldReferenceRefs + i * kOldRefSize);
        // The old form carries its references inside the record, so no sub-chunks are read and
        // circles and attributes stay zero.
        return true;
    }
    // No sub-chunks is a valid tile whose references are all empty.
    if (!file.gotoSubChunk())
        return true;
    // "[mtAttribs]" only carries editor marks of another session; it is not taken.
    if (file.findChunk("[mtCircles]")) {
        // A short chunk leaves the remaining circles at zero, and a long one is cut at the array's
        // end.
        std::vector<uint8_t> bytes;
        if (readWholeChunk(file, bytes))
            std::copy_n(bytes.begin(), std::min(bytes.size(), t.circles.size()), t.circles.begin());
    }
    if (file.findChunk("[mtRefs]")) {
        std::vector<uint8_t> bytes;
        if (readWholeChunk(file, bytes)) {
            // The entry size is recognised by the total length: for 4 min-tiles, 64 bytes mean
            // 16-byte entries. Any other length is read as kMtRefSize entries.
            const size_t stride = bytes.size() == count * kOldRefSize ? kOldRefSize : kMtRefSize;
            // A chunk that ends early fills the first references and leaves the others empty.
            const size_t taken = std::min(count, bytes.size() / stride);
            for (size_t i = 0; i < taken; ++i)
                ReadMtRef(t.refs[i], bytes.data() + i * stride);
        }
    }
    return true;
}

// --- Writing ------------------------------------------------------------------------------

bool CTiles::save(CChunkFile& file) const
{
    if (!file.addChunk("[TSTiles]"))
        return false;
    // Holes and types without a stored form are left out. Tiles name each other by number, not by
    // place in the list, so the gaps need not be kept.
    for (const auto& entry : tiles) {
        if (!entry)
            continue;
        const _TILE& t = *entry;
        const int32_t size = TileRecordSize(t.sType);
        if (size <= 0)
            continue;
        std::array<uint8_t, kMaxTileRecordSize> record{};
        WriteTileRecord(t, record.data());
        if (!file.addSubChunk("[tile]") || !file.writeChunkData(record.data(), size))
            return false;
        bool ok = true;
        if (t.sType == TILE_IMAGE) {
            bool first = true;
            // The first chunk opens a level below "[tile]" and later ones go beside it. As "[tga]"
            // may be absent, the helper tracks which chunk comes first.
            auto next = [&](const char* name) {
                const bool added = first ? file.addSubChunk(name) : file.addChunk(name);
                first = false;
                return added;
            };
            // A tile without pixels is written without "[tga]". Such a file loads again only when
            // neither images nor a min-tile table are asked for.
            if (t.image)
                ok = next("[tga]") && CTGAUtilityChunkFile::save(t.image.get(), file);
            ok = ok && next("[attribs]") && writeU32s(file, t.cellAttribs);
            ok = ok && next("[minTileAttribs]") && writeU16s(file, t.minTileAttribs);
        } else if (t.sType == TILE_REFERENCE) {
            std::vector<uint8_t> refs(t.refs.size() * kMtRefSize);
            for (size_t i = 0; i < t.refs.size(); ++i)
                WriteMtRef(t.refs[i], refs.data() + i * kMtRefSize);
            // The sub-level is opened here even for an empty tile, which the step back up below
            // relies on.
            ok = file.addSubChunk("[mtAttribs]") && writeU16s(file, t.minTileAttribs);
            ok = ok && file.addChunk("[mtRefs]") &&
                 (refs.empty() || file.writeChunkData(refs.data(), static_cast<int32_t>(refs.size())));
            ok = ok && file.addChunk("[mtCircles]") &&
                 (t.circles.empty() ||
                  file.writeChunkData(t.circles.data(), static_cast<int32_t>(t.circles.size())));
        }
        if (!ok)
            return false;
        // Image and reference tiles opened one level more than the others. Without this extra step
        // the next "[tile]" would end up inside the current one.
        if (t.sType == TILE_IMAGE || t.sType == TILE_REFERENCE)
            file.gotoParentChunk();
        file.gotoParentChunk();
    }
    return true;
}

// --- Editing ------------------------------------------------------------------------------

_TILE* CTiles::place(std::unique_ptr<_TILE> tile, bool takeSlot)
{
    // Taken before the move, after which the unique_ptr is empty.
    _TILE* raw = tile.get();
    // Reusing the first hole keeps the list from growing, but the new tile may then stand before
    // older ones, and findAt and findByNumber follow list order.
    if (takeSlot) {
        auto free = std::find(tiles.begin(), tiles.end(), nullptr);
        if (free != tiles.end())
            *free = std::move(tile);
        else
            tiles.push_back(std::move(tile));
        raw->lNumber = takeNumber();
    } else {
        raw->lNumber = add(std::move(tile));
    }
    return raw;
}

// Null when NewTileRecord refuses the type or size; no number is used up in that case.
_TILE* CTiles::createTile(int16_t type, int16_t width, int16_t height, bool takeSlot)
{
    auto tile = NewTileRecord(type, width, height);
    if (!tile)
        return nullptr;
    return place(std::move(tile), takeSlot);
}

_TILE* CTiles::duplicateImageTile(const _TILE* source)
{
    if (!source || source->sType != TILE_IMAGE)
        return nullptr;
    auto tile = NewTileRecord(TILE_IMAGE, source->sWidth, source->sHeight);
    if (!tile)
        return nullptr;
    tile->sX = source->sX;
    tile->sY = source->sY;
    tile->sReserved = source->sReserved;
    // The two lowest flag bits are not inherited, and the copy is given TF_MARK1.
    tile->ulFlags = (source->ulFlags & ~3u) | TF_MARK1;
    std::memcpy(tile->sBones, source->sBones, sizeof(tile->sBones));
    std::memcpy(tile->szText1, source->szText1, sizeof(tile->szText1));
    std::memcpy(tile->szText2, source->szText2, sizeof(tile->szText2));
    std::memcpy(tile->kept, source->kept, sizeof(tile->kept));
    if (source->image)
        tile->image.reset(pureGfx_copy(nullptr, source->image.get(), false));
    // The min-tile indexes are not copied with the attributes: they stay kNoMinTile until the
    // build below gives the copy its own.
    tile->minTileAttribs = source->minTileAttribs;
    tile->cellAttribs = source->cellAttribs;
    // Placed before the build, so the tile already has its number and its place in the list when
    // the table works on it.
    _TILE* made = place(std::move(tile), true);
    if (minTiles && made->image)
        minTiles->buildTileMinTiles(made, false, false);
    return made;
}

_TILE* CTiles::makeReferenceTile(_TILE* source)
{
    if (!source)
        return nullptr;
    const bool fromChoice = source->sType == TILE_CHOICE;
    // A choice is followed to its current tile. An alias is not followed and fails the type test
    // below.
    _TILE* from = fromChoice ? resolve(source) : source;
    if (!from || (from->sType != TILE_IMAGE && from->sType != TILE_REFERENCE))
        return nullptr;
    auto tile = NewTileRecord(TILE_REFERENCE, from->sWidth, from->sHeight);
    if (!tile)
        return nullptr;
    tile->sX = from->sX;
    tile->sY = from->sY;
    tile->sReserved = from->sReserved;
    tile->ulFlags = from->ulFlags;
    std::memcpy(tile->sBones, from->sBones, sizeof(tile->sBones));
    if (from->sType == TILE_REFERENCE) {
        tile->minTileAttribs = from->minTileAttribs;
        // Copying the references makes the new tile point at the same min-tiles as its source, not
        // at the source, so references do not stack up.
        tile->refs = from->refs;
        tile->circles = from->circles;
    } else {
        // One to one: min-tile i of the new tile refers to min-tile i of the image tile, with the
        // pointer already set, so no resolveRefs is needed.
        for (size_t i = 0; i < tile->refs.size(); ++i)
            tile->refs[i] = _MTREF{from->lNumber, static_cast<int16_t>(i), 0, from, 0};
    }
    // A tile made from a choice appears where the choice lies, not where the resolved tile lies,
    // and gets no TF_MARK1 of its own.
    if (fromChoice) {
        tile->sX = source->sX;
        tile->sY = source->sY;
    } else {
        tile->ulFlags |= TF_MARK1;
    }
    // The flags were copied from the resolved tile, whose selection must not carry over.
    tile->ulFlags &= ~TF_SELECTED;
    return place(std::move(tile), true);
}

_TILE* CTiles::makeChoiceTile(const _TILE& header)
{
    // Only header fields are taken over; the header's choice list, count and current index are
    // not.
    auto tile = NewTileRecord(TILE_CHOICE, header.sWidth, header.sHeight);
    tile->sReserved = header.sReserved;
    tile->ulFlags = (header.ulFlags & ~TF_SELECTED) | TF_MARK1;
    tile->sX = header.sX;
    tile->sY = header.sY;
    tile->sField16 = header.sField16;
    tile->sField18 = header.sField18;
    tile->lMinTileCnt = header.lMinTileCnt;
    std::memcpy(tile->sBones, header.sBones, sizeof(tile->sBones));
    return place(std::move(tile), true);
}

_TILE* CTiles::makeAliasTile(_TILE* source)
{
    // Resolving first makes the alias name an image or reference tile directly, never another
    // alias or choice. Size and bones come from that tile, position and flags from the source.
    _TILE* target = resolve(source);
    if (!target)
        return nullptr;
    auto tile = NewTileRecord(TILE_ALIAS, target->sWidth, target->sHeight);
    tile->sReserved = target->sReserved;
    tile->lMinTileCnt = target->lMinTileCnt;
    std::memcpy(tile->sBones, target->sBones, sizeof(tile->sBones));
    tile->sX = source->sX;
    tile->sY = source->sY;
    tile->ulFlags = (source->ulFlags & ~TF_SELECTED) | TF_MARK1;
    // With no override, resolve uses lAliasTarget.
    tile->setOverride(0);
    tile->lAliasTarget = target->lNumber;
    return place(std::move(tile), true);
}

int32_t CTiles::indexOfChoice(const _TILE* choice, int32_t number)
{
    if (!choice || choice->sType != TILE_CHOICE)
        return -1;
    // Searches the whole array and not just the first lChoiceCount entries, so a number beyond the
    // count is found as well.
    for (int32_t i = 0; i < kMaxChoices; ++i)
        if (choice->lChoices[i] == number)
            return i;
    return -1;
}

// The two tiles trade position, number and bones but keep their size and content. Choices and
// aliases that name one of the numbers lead to the other tile afterwards.
void CTiles::swapPlaces(_TILE* a, _TILE* b)
{
    if (!a || !b)
        return;
    std::swap(a->sX, b->sX);
    std::swap(a->sY, b->sY);
    std::swap(a->lNumber, b->lNumber);
    std::swap(a->sBones, b->sBones);
}

void CTiles::snap(_TILE* tile)
{
    if (!tile)
        return;
    // Rounds down to a multiple of 32, for negative positions too: 70 becomes 64 and -5 becomes
    // -32.
    tile->sX = static_cast<int16_t>(tile->sX & ~0x1F);
    tile->sY = static_cast<int16_t>(tile->sY & ~0x1F);
}

void CTiles::snapAll()
{
    for (auto& tile : tiles)
        snap(tile.get());
}

void CTiles::moveSelected(int32_t dx, int32_t dy)
{
    for (auto& tile : tiles)
        if (tile && (tile->ulFlags & TF_SELECTED)) {
            tile->sX = static_cast<int16_t>(tile->sX + dx);
            tile->sY = static_cast<int16_t>(tile->sY + dy);
        }
}

void CTiles::setFlags(uint32_t mask)
{
    for (auto& tile : tiles)
        if (tile)
            tile->ulFlags |= mask;
}

void CTiles::clearFlags(uint32_t mask)
{
    for (auto& tile : tiles)
        if (tile)
            tile->ulFlags &= ~mask;
}

_TILE* CTiles::firstSelected() const
{
    for (const auto& tile : tiles)
        if (tile && (tile->ulFlags & TF_SELECTED))
            return tile.get();
    return nullptr;
}

// Covers hidden tiles as well. The right and lower edges lie one pixel past the last tile. With no
// tiles it returns false and leaves box untouched.
bool CTiles::boundingBox(int32_t box[4]) const
{
    bool any = false;
    for (const auto& tile : tiles) {
        if (!tile)
            continue;
        const int32_t x2 = tile->sX + tile->sWidth;
        const int32_t y2 = tile->sY + tile->sHeight;
        // The first tile sets the box, so the point (0, 0) is not drawn in when all tiles lie
        // elsewhere.
        if (!any) {
            box[0] = tile->sX;
            box[1] = tile->sY;
            box[2] = x2;
            box[3] = y2;
            any = true;
        } else {
            box[0] = std::min<int32_t>(box[0], tile->sX);
            box[1] = std::min<int32_t>(box[1], tile->sY);
            box[2] = std::max(box[2], x2);
            box[3] = std::max(box[3], y2);
        }
    }
    return any;
}

void CTiles::deleteSelected()
{
    for (auto& tile : tiles)
        if (tile && (tile->ulFlags & TF_SELECTED))
            freeTile(tile.get());
    // Goes further than freeTile, which only drops pointers: references to numbers that no tile
    // has any more become empty.
    clearDanglingRefs();
}

// References to the tile keep its number with a null pointer; clearDanglingRefs is not run here.
void CTiles::deleteTile(_TILE* tile)
{
    freeTile(tile);
}

void CTiles::clearDanglingRefs()
{
    for (auto& tile : tiles) {
        if (!tile || tile->sType != TILE_REFERENCE)
            continue;
        // Judged by number and not by pointer, so a reference survives as long as some tile
        // carries its number.
        for (_MTREF& ref : tile->refs)
            if (!ref.isEmpty() && !findByNumber(ref.lTile))
                ref = _MTREF{};
    }
}

// Returns the first hit in list order. Tiles flagged TF_SHADE88 or TF_HIDDEN cannot be hit.
_TILE* CTiles::findAt(int32_t x, int32_t y, int32_t tolerance, bool selectedOnly) const
{
    for (const auto& tile : tiles) {
        if (!tile || (tile->ulFlags & (TF_SHADE88 | TF_HIDDEN)))
            continue;
        if (selectedOnly && !(tile->ulFlags & TF_SELECTED))
            continue;
        // The far edges are exclusive: a tile at x 10 with width 32 and tolerance 2 is hit from 8
        // to 43.
        if (x >= tile->sX - tolerance && x < tile->sX + tile->sWidth + tolerance &&
            y >= tile->sY - tolerance && y < tile->sY + tile->sHeight + tolerance)
            return tile.get();
    }
    return nullptr;
}

// An odd size rounds up, so a width of 33 adds 17. The tile must not be null.
void CTiles::centre(const _TILE* tile, int32_t& x, int32_t& y)
{
    x = tile->sX + (tile->sWidth + 1) / 2;
    y = tile->sY + (tile->sHeight + 1) / 2;
}

void CTiles::renumber(int32_t oldNumber, int32_t newNumber)
{
    // Looked up before the change, since nothing answers to the old number afterwards. Records
    // naming that number are rewritten even when no tile had it.
    _TILE* target = findByNumber(oldNumber);
    if (target)
        target->lNumber = newNumber;
    for (auto& tile : tiles)
        if (tile)
            renumberInRecord(*tile, oldNumber, newNumber, target);
}

void CTiles::compactNumbers()
{
    // With base 0 the tiles become 1 to n in list order. No bones or vertex references are passed,
    // so tile numbers held there are not adjusted.
    renumberFromBase(nullptr, 0, nullptr);
    nextNumber = static_cast<int32_t>(
                     std::count_if(tiles.begin(), tiles.end(), [](const auto& t) { return t != nullptr; })) +
                 1;
}

void CTiles::renumberFromBase(CTileBones* bones, int32_t base, CTileBoneVertexReferences* references)
{
    // Through temporary numbers, so that an old number never meets a new one.
    constexpr int32_t kTemporary = 0x70000001;
    // Bones and vertex references get the same pair of numbers at each step, so they pass through
    // the temporary numbers together with the tiles.
    auto pass = [&](auto numberFor) {
        int32_t k = 0;
        for (auto& tile : tiles) {
            if (!tile)
                continue;
            const int32_t from = tile->lNumber;
            const int32_t to = numberFor(k++, from);
            renumber(from, to);
            if (bones)
                bones->renumberTiles(from, to);
            if (references)
                references->renumberTiles(from, to);
        }
    };
    // With tiles numbered 2 and 1, going straight from 2 to 1 would merge the two. They become
    // 0x70000001 and 0x70000002 here, then 1 and 2 in the second pass.
    pass([](int32_t k, int32_t) {
        return static_cast<int32_t>(static_cast<uint32_t>(kTemporary) + static_cast<uint32_t>(k));
    });
    // Final numbers start one above the base: base 100 gives 101, 102 and so on. The unsigned sum
    // avoids signed overflow.
    pass([base](int32_t k, int32_t) {
        return static_cast<int32_t>(static_cast<uint32_t>(base) + 1u + static_cast<uint32_t>(k));
    });
    // Starting from the base makes an empty list continue at base + 1.
    int32_t highest = base;
    for (auto& tile : tiles)
        if (tile)
            highest = std::max(highest, tile->lNumber);
    nextNumber = highest < INT32_MAX ? highest + 1 : INT32_MAX;
}

// Works with fixed record sizes instead of sizeof and leaves out image pixels. A reference tile of
// 4 min-tiles counts 4 * 14 + 168 = 224 bytes.
int64_t CTiles::sizeInMemory() const
{
    int64_t total = 0;
    for (const auto& tile : tiles) {
        if (!tile)
            continue;
        switch (tile->sType) {
        case TILE_IMAGE:
            total +=
                (static_cast<int64_t>(tile->cellColumns()) * tile->cellRows() + tile->lMinTileCnt) * 4 + 364;
            break;
        case TILE_REFERENCE:
            total += static_cast<int64_t>(tile->lMinTileCnt) * 14 + 168;
            break;
        case TILE_CHOICE:
            total += 228;
            break;
        case TILE_ALIAS:
            total += 160;
            break;
        default:
            break;
        }
    }
    return total;
}

void CTiles::moveTo(CTiles& other)
{
    // Appends to the other list, holes included. The records keep their addresses, so pointers to
    // them stay valid; the number counters are left to the caller.
    for (auto& tile : tiles)
        other.tiles.push_back(std::move(tile));
    tiles.clear();
}

// --- Slots and whole files ------------------------------------------------------------------

void LinkTileSetSlots()
{
    // Needed before tiles are freed or duplicated: without minTiles, freeTile erases no min-tiles
    // and duplicateImageTile builds none.
    for (int32_t i = 0; i < kTileSetSlots; ++i) {
        gTiles[i].minTiles = &gMinTiles[i];
        gTileBones[i].tiles = &gTiles[i];
        gTileBones[i].references = &gTileBoneVertexReferences[i];
        gTileBoneVertexReferences[i].tiles = &gTiles[i];
    }
}

void ClearTileSetSlot(int32_t slot)
{
    if (slot < 0 || slot >= kTileSetSlots)
        return;
    // Tiles go first, because freeing them erases their min-tiles from the table that is cleared
    // further down. The slot's name is not touched.
    gTiles[slot].clear();
    gTileBones[slot].clear();
    gTileBoneVertexReferences[slot].clear();
    gMinTiles[slot].clear();
    gTileGroupLists[slot].clear();
}

void MoveTileSetSlot(int32_t from, int32_t to)
{
    // Moving a slot onto itself has to stop here, as clearing the target would destroy the
    // contents.
    if (from < 0 || from >= kTileSetSlots || to < 0 || to >= kTileSetSlots || from == to)
        return;
    // The target is emptied first because the tile lists and vertex references are appended to it.
    ClearTileSetSlot(to);
    gTiles[from].moveTo(gTiles[to]);
    // CTiles::moveTo leaves the counters alone. Carrying the value over keeps new tiles in the
    // target slot from repeating a moved number.
    gTiles[to].nextNumber = gTiles[from].nextNumber;
    gTiles[from].nextNumber = 1;
    gMinTiles[to].takeFrom(gMinTiles[from]);
    gTileBones[from].moveTo(gTileBones[to]);
    auto& refsFrom = gTileBoneVertexReferences[from];
    auto& refsTo = gTileBoneVertexReferences[to];
    for (auto& ref : refsFrom.references)
        refsTo.references.push_back(std::move(ref));
    refsTo.maxVertexId = refsFrom.maxVertexId;
    refsFrom.references.clear();
    refsFrom.maxVertexId = -1;
    gTileGroupLists[from].moveTo(gTileGroupLists[to]);
    gTileSetNames[to] = std::move(gTileSetNames[from]);
    gTileSetNames[from].clear();
    // These pointers belong to the slot and not to the contents, so the target's objects are tied
    // to the target slot again.
    gTiles[to].minTiles = &gMinTiles[to];
    gTileBones[to].tiles = &gTiles[to];
    gTileBones[to].references = &refsTo;
    refsTo.tiles = &gTiles[to];
    gTiles[to].resolveRefs();
}

bool LoadTileSet(const char* path, CTiles* tiles, CMinTiles* table, bool keepImages, CTileBones* bones,
                 CTileBoneVertexReferences* references, CTileGroupList* groups)
{
    // Each part is optional and skipped when null. A failure returns at once, leaving the parts
    // read so far loaded.
    if (tiles && !tiles->load(path, keepImages, table))
        return false;
    if (bones && !bones->read(path))
        return false;
    if (references && !references->read(path))
        return false;
    // When tiles are loaded, they have already filled the table, so it is read by itself only
    // without them.
    if (table && !tiles && !table->loadFromTileSet(path))
        return false;
    // Comes after the tiles, because group members are matched against the loaded tile list.
    if (groups && !groups->load(path, tiles))
        return false;
    return true;
}

std::string TileSetBackupPath(const char* path)
{
    const std::string text = path ? path : "";
    const size_t cut = text.find_last_of("\\/");
    // A name without a folder lies in the current folder; its backup goes beside it.
    if (cut == std::string::npos)
        return "backup.tsn";
    // The separator stays with the folder: "maps/a.tsn" gives "maps/backup.tsn". Tile sets in one
    // folder share that backup name.
    return text.substr(0, cut + 1) + "backup.tsn";
}

bool SaveTileSet(const char* path, const CTiles* tiles, const CTileBones* bones,
                 const CTileBoneVertexReferences* references, const CTileGroupList* groups)
{
    if (!path || !*path)
        return false;
    // The copy is made before anything is written. Its result is not checked, so saving continues
    // without a backup.
    if (FileExists(path))
        CopyFileTo(TileSetBackupPath(path).c_str(), path);
    // Everything is written to a temporary file, and the old tile set is replaced only once that
    // file is complete.
    const _string temp = MakeTempFileName(path);
    if (temp.length() == 0)
        return false;
    bool ok;
    {
        // The inner scope ends the chunk file's life before the temporary file is moved or
        // deleted.
        CChunkFile file;
        ok = file.open(temp.c_str(), CChunkFile::kCreate);
        ok = ok && (!tiles || tiles->save(file));
        ok = ok && (!bones || bones->write(file));
        ok = ok && (!references || references->write(file));
        ok = ok && (!groups || groups->save(file));
        // The close stands first so that it runs even after a failed write; a failing close makes
        // the whole save fail.
        ok = file.close() && ok;
    }
    if (ok)
        ok = MoveFileTo(path, temp.c_str());
    // Also covers a failed move, so no temporary file is left behind on purpose.
    if (!ok)
        DeleteFileAt(temp.c_str());
    return ok;
}

} // namespace km
