// Tile bones and bone vertex references: editing, derived bones and their "[Bones]" chunks.
#include "map/TileBones.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/geometry.h"
#include "map/MapHooks.h"

#include <algorithm>
#include <utility>

namespace km {

// Keeps the joins between points of tiles, edits them, works out further joins and stores them as
// counted chunks. An end is a pair of tile number and point index, and a bone has no direction.
// The lists hold owning pointers: freeing an entry leaves a null, so the other indices stay valid
// until the list is compacted or reloaded. Map positions come from the tiles pointer, which must
// be set before picking by position. Renumbering a tile passes from the bones on to the linked
// vertex references.
CTileBones gTileBones[kTileSetSlots];
CTileBones gScratchTileBones;
CTileBoneVertexReferences gTileBoneVertexReferences[kTileSetSlots];

namespace {

constexpr auto kBone = rec::record<TileBone>(
    "bone", rec::field("lTileA", &TileBone::lTileA), rec::field("lTileB", &TileBone::lTileB),
    rec::field("sPointA", &TileBone::sPointA), rec::field("sPointB", &TileBone::sPointB));
// Two 4-byte tile numbers and two 2-byte points make 12 bytes. readRecords steps through the chunk
// by this size, so a changed field would shift the records that follow.
static_assert(kBone.size == kTileBoneSize);

constexpr auto kVertexReference = rec::record<TileBoneVertexReference>(
    "bone vertex reference", rec::field("lVertexId", &TileBoneVertexReference::lVertexId),
    rec::field("lTileA", &TileBoneVertexReference::lTileA),
    rec::field("lTileB", &TileBoneVertexReference::lTileB),
    rec::field("sPointA", &TileBoneVertexReference::sPointA),
    rec::field("sPointB", &TileBoneVertexReference::sPointB));
static_assert(kVertexReference.size == kTileBoneVertexReferenceSize);

// In map pixels, before view scaling. The drawing code highlights bones with its own constant of
// the same value; if the two differ, the highlighted bones are no longer those that removeAt
// frees.
constexpr float kPickDistance = 10.0f;

// Guards indexing into a tile's point table; the read functions also use it to refuse records
// before they enter a list.
bool validPoint(int32_t point)
{
    return point >= 0 && point < kBonePoints;
}

// Both parts must match, because each tile numbers its points from 0.
bool sameEnd(int32_t tileA, int32_t pointA, int32_t tileB, int32_t pointB)
{
    return tileA == tileB && pointA == pointB;
}

// Takes the first free entry or appends one.
template <class T> int32_t takeSlot(std::vector<std::unique_ptr<T>>& list)
{
    // Filling the lowest gap leaves the indices of other entries alone: [a, null, b] gives 1,
    // while [a, b] grows and gives 2.
    for (size_t i = 0; i < list.size(); ++i)
        if (!list[i]) {
            list[i] = std::make_unique<T>();
            return static_cast<int32_t>(i);
        }
    list.push_back(std::make_unique<T>());
    return static_cast<int32_t>(list.size() - 1);
}

// Reads "count, then count records" of a top-level chunk; the count must match the chunk.
template <class T, class R>
bool readRecords(const char* path, const char* chunk, const R& layout, std::vector<std::unique_ptr<T>>& out,
                 bool (*accept)(const T&))
{
    CChunkFile file;
    if (!file.open(path, CChunkFile::kMemoryImage))
        return false;
    // A file without the chunk counts as an empty list, not as an error.
    if (!file.findChunk(chunk))
        return true;
    const int32_t size = file.getChunkDataSize();
    int32_t count = 0;
    // The size test comes first so that the count is read only when its 4 bytes exist. The product
    // is taken in 64 bits, so a huge count cannot wrap round to a matching size. Three bones need
    // 3 * 12 + 4 = 40 bytes.
    if (size < 4 || !file.readInt32(count) || count < 0 ||
        static_cast<int64_t>(count) * static_cast<int64_t>(R::size) != size - 4) {
        MapLog("[E] %s: %s holds %d bytes for %d records; not read...\n", path, chunk, size, count);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * R::size);
    if (!bytes.empty() && !file.readChunkData(static_cast<int32_t>(bytes.size()), bytes.data()))
        return false;
    int32_t refused = 0;
    for (int32_t i = 0; i < count; ++i) {
        T value;
        layout.read(value, bytes.data() + static_cast<size_t>(i) * R::size, R::size);
        // A refused record does not fail the read: the rest are kept, and a later write stores the
        // shorter list.
        if (!accept(value)) {
            ++refused;
            continue;
        }
        out.push_back(std::make_unique<T>(value));
    }
    if (refused)
        MapLog("[E] %s: %d records of %s name points outside 0-15; dropped...\n", path, refused, chunk);
    return true;
}

// Reserves 4 bytes, appends the used entries and then fills in their count. Free slots are not
// stored, so indices can change over a save and load: [a, null, b] is written with count 2 and
// comes back as [a, b].
template <class T, class R>
bool writeRecords(CChunkFile& file, const char* chunk, const R& layout,
                  const std::vector<std::unique_ptr<T>>& list)
{
    std::vector<uint8_t> bytes(4);
    int32_t count = 0;
    for (const auto& item : list)
        if (item) {
            layout.append(*item, bytes);
            ++count;
        }
    // The local vector does not hide the namespace of the same name here, since a name before ::
    // is looked up only among namespaces and types.
    bytes::putI32(bytes.data(), count);
    return file.addChunk(chunk) && file.writeChunkData(bytes.data(), static_cast<int32_t>(bytes.size()));
}

} // namespace

// --- Bones -----------------------------------------------------------------------------------

CTileBones::~CTileBones() = default;

// Destroys the bones but keeps the tiles and references pointers, so the list can be refilled for
// the same tile set.
void CTileBones::clear()
{
    bones.clear();
}

// The new bone has an open B end until the caller fills it in; left like that, removeDegenerate
// takes it away.
int32_t CTileBones::addSlot()
{
    return takeSlot(bones);
}

// Does not look for an existing bone, so callers that want no duplicates call find first, as
// deriveFrom does. The record stores both tiles before both points, unlike the parameter order.
int32_t CTileBones::add(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB)
{
    const int32_t slot = addSlot();
    *bones[static_cast<size_t>(slot)] = TileBone{tileA, tileB, pointA, pointB};
    return slot;
}

int32_t CTileBones::find(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB) const
{
    for (size_t i = 0; i < bones.size(); ++i) {
        const TileBone* b = bones[i].get();
        if (!b)
            continue;
        // Tries both directions: a bone stored as (5, 2)-(7, 0) is also found by asking for (7,
        // 0)-(5, 2).
        if ((sameEnd(b->lTileA, b->sPointA, tileA, pointA) &&
             sameEnd(b->lTileB, b->sPointB, tileB, pointB)) ||
            (sameEnd(b->lTileA, b->sPointA, tileB, pointB) && sameEnd(b->lTileB, b->sPointB, tileA, pointA)))
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Frees the first match only. When there is none, find returns -1, which freeBone ignores.
void CTileBones::remove(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB)
{
    freeBone(find(tileA, pointA, tileB, pointB));
}

// Resets the entry instead of erasing it, so a loop over indices, such as the one in DrawBones,
// may call this while it runs.
void CTileBones::freeBone(int32_t index)
{
    if (index >= 0 && static_cast<size_t>(index) < bones.size())
        bones[static_cast<size_t>(index)].reset();
}

int32_t CTileBones::nthAtPoint(int32_t tile, int16_t point, int32_t n) const
{
    for (size_t i = 0; i < bones.size(); ++i) {
        const TileBone* b = bones[i].get();
        // The decrement comes last in the condition, so n counts down on matches only: n = 1
        // passes over the first match and returns the second. A bone with both ends on the point
        // counts once.
        if (b &&
            (sameEnd(b->lTileA, b->sPointA, tile, point) || sameEnd(b->lTileB, b->sPointB, tile, point)) &&
            n-- == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

// Counts bones that stay within one tile. Together with nthBetweenTiles it splits what nthAtPoint
// finds into two separate numberings.
int32_t CTileBones::nthWithItself(int32_t tile, int16_t point, int32_t n) const
{
    for (size_t i = 0; i < bones.size(); ++i) {
        const TileBone* b = bones[i].get();
        if (b && b->lTileA == tile && b->lTileB == tile && (b->sPointA == point || b->sPointB == point) &&
            n-- == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t CTileBones::nthBetweenTiles(int32_t tile, int16_t point, int32_t n) const
{
    for (size_t i = 0; i < bones.size(); ++i) {
        const TileBone* b = bones[i].get();
        // An open end has tile -1, which differs from a real tile number, so such a bone is
        // counted here.
        if (b && b->lTileA != b->lTileB &&
            (sameEnd(b->lTileA, b->sPointA, tile, point) || sameEnd(b->lTileB, b->sPointB, tile, point)) &&
            n-- == 0)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void CTileBones::removeAllAtPoint(int32_t tile, int16_t point)
{
    for (auto& b : bones)
        if (b && (sameEnd(b->lTileA, b->sPointA, tile, point) || sameEnd(b->lTileB, b->sPointB, tile, point)))
            b.reset();
}

// Column -1 is what marks a point as free. The bones go with it, because pointPosition could no
// longer place their ends.
bool CTileBones::removePoint(_TILE* tile, int32_t point)
{
    if (!tile || !validPoint(point))
        return false;
    tile->boneColumn(point) = -1;
    tile->boneRow(point) = -1;
    removeAllAtPoint(tile->lNumber, static_cast<int16_t>(point));
    return true;
}

// Frees bones that join a point to itself and bones whose B end is still open, and returns how
// many went.
int32_t CTileBones::removeDegenerate()
{
    int32_t removed = 0;
    for (auto& b : bones)
        if (b && (sameEnd(b->lTileA, b->sPointA, b->lTileB, b->sPointB) || b->lTileB == -1)) {
            b.reset();
            ++removed;
        }
    return removed;
}

bool CTileBones::pointPosition(int32_t tile, int16_t point, int32_t& x, int32_t& y) const
{
    // Without a tile list no tile is found, so the call fails; x and y are then left unset and
    // must not be read.
    const _TILE* record = tiles ? tiles->findByNumber(tile) : nullptr;
    if (!record || !validPoint(point) || record->boneColumn(point) == -1)
        return false;
    x = record->sX + record->boneColumn(point) * kMinTileSize;
    y = record->sY + record->boneRow(point) * kMinTileSize;
    return true;
}

int32_t CTileBones::removeAt(int32_t x, int32_t y)
{
    int32_t removed = 0;
    for (auto& b : bones) {
        int32_t ax, ay, bx, by;
        // A bone with an end that cannot be placed has no line to hit and is kept. The short
        // circuit also keeps the unset coordinates from being used.
        if (b && pointPosition(b->lTileA, b->sPointA, ax, ay) &&
            pointPosition(b->lTileB, b->sPointB, bx, by) &&
            IsNearBoneLine(x, y, ax, ay, bx, by, kPickDistance)) {
            b.reset();
            ++removed;
        }
    }
    return removed;
}

// Two tiles cannot be swapped directly: 4 to 5 and then 5 to 4 would put the bones of both on tile
// 4. Go through an unused number instead.
void CTileBones::renumberTiles(int32_t oldNumber, int32_t newNumber)
{
    for (auto& b : bones) {
        if (!b)
            continue;
        // The ends are tested separately, since a bone may have both on the same tile.
        if (b->lTileA == oldNumber)
            b->lTileA = newNumber;
        if (b->lTileB == oldNumber)
            b->lTileB = newNumber;
    }
    if (references)
        references->renumberTiles(oldNumber, newNumber);
}

// Appends to the other list, free slots included, so an index here grows by the other list's old
// length: with 3 entries there, bone 0 becomes 3. The other list keeps its own tiles and
// references pointers.
void CTileBones::moveTo(CTileBones& other)
{
    for (auto& b : bones)
        other.bones.push_back(std::move(b));
    bones.clear();
}

void CTileBones::deriveFrom(CTiles& tileList, const CTileBones& source,
                            CTileBoneVertexReferences* vertexReferences)
{
    // This runs before the copy, so source must be a different list.
    clear();
    // Both pointers are borrowed; the objects must outlive their use through this list.
    tiles = &tileList;
    references = vertexReferences;
    for (const auto& b : source.bones)
        if (b)
            bones.push_back(std::make_unique<TileBone>(*b));

    struct End
    {
        int32_t tile;
        int16_t point;
        bool operator==(const End&) const = default;
    };
    // Searches the live list, so bones derived from earlier start points also take part in later
    // searches.
    auto neighbours = [this](const End& at) {
        std::vector<End> out;
        for (const auto& b : bones) {
            if (!b)
                continue;
            if (sameEnd(b->lTileA, b->sPointA, at.tile, at.point))
                out.push_back({b->lTileB, b->sPointB});
            else if (sameEnd(b->lTileB, b->sPointB, at.tile, at.point))
                out.push_back({b->lTileA, b->sPointA});
        }
        return out;
    };
    for (const auto& tile : tileList.tiles) {
        if (!tile)
            continue;
        for (int16_t p = 0; p < kBonePoints; ++p) {
            if (tile->boneColumn(p) == -1)
                continue;
            const End start{tile->lNumber, p};
            // Depth first; a point is visited once, at the depth it was first reached.
            std::vector<std::pair<End, int32_t>> found{{start, 0}};
            std::vector<std::pair<End, int32_t>> stack{{start, 0}};
            while (!stack.empty()) {
                const auto [at, depth] = stack.back();
                stack.pop_back();
                for (const End& next : neighbours(at)) {
                    // Bones lead both ways, so without this test even a single bone would send the
                    // search back and forth forever.
                    if (std::any_of(found.begin(), found.end(),
                                    [&](const auto& f) { return f.first == next; }))
                        continue;
                    found.push_back({next, depth + 1});
                    stack.push_back({next, depth + 1});
                }
            }
            // Only points an odd number of bones away are joined to the start. In a chain A-B-C-D,
            // A reaches B at 1, C at 2 and D at 3, so A-D is added and A-C is not. Since find
            // ignores direction, starting from D does not add the pair again.
            for (const auto& [end, depth] : found)
                if (depth % 2 == 1 && find(start.tile, start.point, end.tile, end.point) < 0)
                    add(start.tile, start.point, end.tile, end.point);
        }
    }
    if (!vertexReferences)
        return;
    // With no references maxVertexId is -1 and the loop does not run.
    for (int32_t v = 0; v <= vertexReferences->maxVertexId; ++v) {
        // The length is fixed here, so bones added for this vertex are examined only from the next
        // vertex on.
        const size_t existing = bones.size();
        for (size_t i = 0; i < existing; ++i) {
            if (!bones[i])
                continue;
            const TileBone bone = *bones[i];
            const TileBoneVertexReference* first = nullptr;
            const TileBoneVertexReference* second = nullptr;
            for (const auto& r : vertexReferences->references) {
                if (!r || r->lVertexId != v)
                    continue;
                // Matches the B sides of this vertex's references to the two bone ends, then joins
                // their A sides. References (10, 1) to (2, 0) and (11, 3) to (4, 5), with a bone
                // (2, 0)-(4, 5), give a new bone (10, 1)-(11, 3).
                if (!first && sameEnd(r->lTileB, r->sPointB, bone.lTileA, bone.sPointA))
                    first = r.get();
                else if (!second && sameEnd(r->lTileB, r->sPointB, bone.lTileB, bone.sPointB))
                    second = r.get();
            }
            if (first && second && find(first->lTileA, first->sPointA, second->lTileA, second->sPointA) < 0)
                add(first->lTileA, first->sPointA, second->lTileA, second->sPointA);
        }
    }
}

bool CTileBones::read(const char* path)
{
    clear();
    // The unary plus turns the lambda into a function pointer, which template deduction needs. On
    // failure the list stays empty, as records are appended only after the checks.
    return readRecords(
        path, "[Bones]", kBone, bones,
        +[](const TileBone& b) { return validPoint(b.sPointA) && validPoint(b.sPointB); });
}

bool CTileBones::write(CChunkFile& file) const
{
    return writeRecords(file, "[Bones]", kBone, bones);
}

// --- Vertex references -----------------------------------------------------------------------

CTileBoneVertexReferences::~CTileBoneVertexReferences() = default;

// Setting the highest id back to -1 makes the next add start again with vertex 0.
void CTileBoneVertexReferences::clear()
{
    references.clear();
    maxVertexId = -1;
}

int32_t CTileBoneVertexReferences::addSlot()
{
    return takeSlot(references);
}

// The first reference opens vertex 0. A point already known as an A side keeps its vertex and only
// gets a new B side. Otherwise the reference joins the highest vertex, or opens the next one if
// that vertex already has this B side: after P to X and Q to Y in vertex 0, R to X starts vertex
// 1.
int32_t CTileBoneVertexReferences::add(int32_t tileA, int16_t pointA, int32_t tileB, int16_t pointB)
{
    if (maxVertexId == -1) {
        const int32_t slot = addSlot();
        if (slot != 0)
            MapLog("CTileBoneVertexReferences::add; lSlot != 0, häh?\n");
        *references[static_cast<size_t>(slot)] = {0, tileA, tileB, pointA, pointB};
        maxVertexId = 0;
        return slot;
    }
    for (size_t i = 0; i < references.size(); ++i) {
        auto& r = references[i];
        if (r && sameEnd(r->lTileA, r->sPointA, tileA, pointA)) {
            r->lTileB = tileB;
            r->sPointB = pointB;
            return static_cast<int32_t>(i);
        }
    }
    // Must be worked out before addSlot: the blank record has vertex 0 and B side (0, 0), and
    // could match itself.
    const bool opensVertex = std::any_of(references.begin(), references.end(), [&](const auto& r) {
        return r && r->lVertexId == maxVertexId && sameEnd(r->lTileB, r->sPointB, tileB, pointB);
    });
    const int32_t slot = addSlot();
    if (opensVertex)
        ++maxVertexId;
    *references[static_cast<size_t>(slot)] = {maxVertexId, tileA, tileB, pointA, pointB};
    return slot;
}

// Looks at A sides only; a point named just as a B side gives -1.
int32_t CTileBoneVertexReferences::vertexOfPoint(int32_t tile, int16_t point) const
{
    for (const auto& r : references)
        if (r && sameEnd(r->lTileA, r->sPointA, tile, point))
            return r->lVertexId;
    return -1;
}

void CTileBoneVertexReferences::renumberTiles(int32_t oldNumber, int32_t newNumber)
{
    for (auto& r : references) {
        if (!r)
            continue;
        if (r->lTileA == oldNumber)
            r->lTileA = newNumber;
        if (r->lTileB == oldNumber)
            r->lTileB = newNumber;
    }
}

// Erases entries, so unlike removeAt it shifts the indices behind them. The result includes free
// slots that were dropped, and without a tile list every entry goes. maxVertexId is not lowered.
int32_t CTileBoneVertexReferences::removeStale()
{
    const size_t before = references.size();
    std::erase_if(references, [this](const auto& r) {
        return !r || !tiles || !tiles->findByNumber(r->lTileA) || !tiles->findByNumber(r->lTileB);
    });
    return static_cast<int32_t>(before - references.size());
}

int32_t CTileBoneVertexReferences::removeAt(int32_t x, int32_t y)
{
    int32_t removed = 0;
    // An empty bone list serves only to reach pointPosition, which needs nothing but the tiles
    // pointer.
    CTileBones positions;
    positions.tiles = tiles;
    for (auto& r : references) {
        int32_t ax, ay, bx, by;
        if (r && positions.pointPosition(r->lTileA, r->sPointA, ax, ay) &&
            positions.pointPosition(r->lTileB, r->sPointB, bx, by) &&
            IsNearBoneLine(x, y, ax, ay, bx, by, kPickDistance)) {
            r.reset();
            ++removed;
        }
    }
    return removed;
}

bool CTileBoneVertexReferences::read(const char* path)
{
    clear();
    if (!readRecords(
            path, "[BonesVertexReferences]", kVertexReference, references,
            +[](const TileBoneVertexReference& r) { return validPoint(r.sPointA) && validPoint(r.sPointB); }))
        return false;
    // The highest id is not stored, so it is rebuilt from the accepted records for add to continue
    // from.
    for (const auto& r : references)
        maxVertexId = std::max(maxVertexId, r->lVertexId);
    return true;
}

bool CTileBoneVertexReferences::write(CChunkFile& file) const
{
    return writeRecords(file, "[BonesVertexReferences]", kVertexReference, references);
}

// --- Points ----------------------------------------------------------------------------------

uint32_t VertexColour(int32_t vertexId)
{
    static constexpr uint32_t kColours[6] = {0xFF000080, 0xFF800000, 0xFF008000,
                                             0xFF808000, 0xFF008080, 0xFF808080};
    // Tested before the modulo, which would give a negative index for a negative id. Ids repeat
    // their colours after six: 7 uses entry 1, 0xFF800000.
    if (vertexId < 0)
        return 0xFF400040;
    return kColours[vertexId % 6];
}

int32_t FirstFreePoint(const _TILE* tile)
{
    if (!tile)
        return -1;
    for (int32_t p = 0; p < kBonePoints; ++p)
        if (tile->boneColumn(p) == -1)
            return p;
    return -1;
}

// Leaves out the index given as except; -1 leaves out none.
int32_t PointAt(const _TILE* tile, int16_t column, int16_t row, int32_t except)
{
    if (!tile)
        return -1;
    for (int32_t p = 0; p < kBonePoints; ++p)
        if (p != except && tile->boneColumn(p) == column && tile->boneRow(p) == row)
            return p;
    return -1;
}

int32_t AddPoint(_TILE* tile, int16_t column, int16_t row)
{
    // Column -1 is refused because the point would still read as free.
    if (!tile || (tile->sType != TILE_REFERENCE && tile->sType != TILE_CHOICE) || column == -1)
        return -1;
    if (PointAt(tile, column, row, -1) >= 0)
        return -1;
    const int32_t p = FirstFreePoint(tile);
    if (p < 0)
        return -1;
    // Each point takes four values, so point 2 fills entries 8 to 11. The last two are cleared
    // because removePoint resets only column and row.
    tile->sBones[p * 4] = column;
    tile->sBones[p * 4 + 1] = row;
    tile->sBones[p * 4 + 2] = 0;
    tile->sBones[p * 4 + 3] = 0;
    return p;
}

_TILE* PointUnderPosition(const CTiles& tiles, int32_t x, int32_t y, int16_t& column, int16_t& row)
{
    _TILE* tile = tiles.findAt(x, y, 16, false);
    if (!tile)
        return nullptr;
    // Adding 16 picks the nearest point, not the one to the left: with 32-pixel cells, offset 40
    // gives column 1 and offset 50 gives column 2. It also keeps positions up to 16 pixels left of
    // the tile at column 0.
    column = static_cast<int16_t>((x - tile->sX + 16) / kMinTileSize);
    row = static_cast<int16_t>((y - tile->sY + 16) / kMinTileSize);
    return tile;
}

bool IsNearBoneLine(int32_t px, int32_t py, int32_t ax, int32_t ay, int32_t bx, int32_t by, float distance)
{
    return IsPointNearRay2D(_vec2(static_cast<float>(px), static_cast<float>(py)),
                            _vec2(static_cast<float>(ax), static_cast<float>(ay)),
                            _vec2(static_cast<float>(bx), static_cast<float>(by)), distance);
}

} // namespace km
