// Tile groups: the group tree of a tile set, its chunks, lookups, boxes and editing.
#include "map/TileGroups.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "map/MapHooks.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace km {

// Holds the tile groups of each tile set slot in a flat list that owns them; parent, subGroups and
// members are plain pointers that own nothing. Loading takes two steps: each chunk becomes a group
// whose relations are still ids, then link turns the ids into pointers once the whole list is
// there. The tiles must be loaded before, since member numbers are looked up while reading. Boxes,
// searches and edits then follow the pointers, and saving turns them back into ids and tile
// numbers.
CTileGroupList gTileGroupLists[kTileSetSlots];

namespace {

// Raised by each clear, and so by load and moveTo, after which group pointers taken earlier may
// refer to freed groups.
uint32_t s_generation = 0;

// Group trees are linked without cycles; this bounds the walks all the same, since the editor can
// re-parent groups freely.
constexpr int kMaxDepth = 1024;
// Longest group name taken from a file.
constexpr int32_t kMaxNameBytes = 4096;
// A [TileGroup.v] chunk with another version is no error: its fields keep their defaults, and the
// group is still named and listed.
constexpr int16_t kGroupVersion = 0;

bool equalNoCase(const char* a, const char* b)
{
    return a && b && platform::EqualNoCase(a, b);
}

bool startsWithNoCase(const std::string& text, std::string_view prefix)
{
    return text.size() >= prefix.size() &&
           platform::EqualNoCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Little-endian reader over the group chunk's bytes; every read is checked.
class Reader
{
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    // take moves the position first, hence the step back by the size. A failed read leaves both v
    // and the position unchanged.
    bool i16(int16_t& v) { return take(2) && (v = bytes::getI16(m_bytes.data() + m_at - 2), true); }
    bool i32(int32_t& v) { return take(4) && (v = bytes::getI32(m_bytes.data() + m_at - 4), true); }
    size_t left() const { return m_bytes.size() - m_at; }

private:
    bool take(size_t n)
    {
        if (left() < n)
            return false;
        m_at += n;
        return true;
    }
    const std::vector<uint8_t>& m_bytes;
    size_t m_at = 0;
};

// Only widens the box it is given, so the caller sets the start values. x2 and y2 are position
// plus size, one past the last pixel: a tile 64 wide at sX 70 snaps to 64 and gives x1 = 64, x2 =
// 128.
void boxOf(const CTileGroup& group, TileGroupBox& box, bool recursive, int depth)
{
    if (depth > kMaxDepth)
        return;
    for (const _TILE* tile : group.members) {
        const int32_t x = tile->sX & ~0x1F;
        const int32_t y = tile->sY & ~0x1F;
        box.x1 = std::min(box.x1, x);
        box.y1 = std::min(box.y1, y);
        box.x2 = std::max(box.x2, x + tile->sWidth);
        box.y2 = std::max(box.y2, y + tile->sHeight);
    }
    if (recursive)
        for (const CTileGroup* sub : group.subGroups)
            boxOf(*sub, box, true, depth + 1);
}

// Checks all direct sub-groups before going deeper, so a near match wins over one inside an
// earlier sibling.
CTileGroup* findSubIn(const CTileGroup& group, const char* text, bool recursive, int depth)
{
    if (depth > kMaxDepth)
        return nullptr;
    for (CTileGroup* sub : group.subGroups)
        if (sub->hasName(text))
            return sub;
    if (recursive)
        for (CTileGroup* sub : group.subGroups)
            if (CTileGroup* found = findSubIn(*sub, text, true, depth + 1))
                return found;
    return nullptr;
}

} // namespace

// --- Groups ----------------------------------------------------------------------------------

CTileGroup::~CTileGroup() = default;

bool CTileGroup::hasName(const char* text) const
{
    return name && equalNoCase(name->c_str(), text);
}

// Reads the current chunk into a group that is reset first. Relations stay as ids in loadParentId
// and loadSubIds until the list links them. On false the group may be half filled and the caller
// must drop it.
bool CTileGroup::load(CChunkFile& file, const CTiles* tiles, const char* path)
{
    members.clear();
    subGroups.clear();
    loadSubIds.clear();
    loadParentId = -1;
    parent = nullptr;
    name.reset();
    std::vector<uint8_t> data(static_cast<size_t>(std::max(file.getChunkDataSize(), 0)));
    if (!data.empty() && !file.readChunkData(static_cast<int32_t>(data.size()), data.data()))
        return false;
    Reader in(data);
    std::vector<int32_t> numbers;
    bool ok = true;
    // This form holds just a 16-bit count and the tile numbers; id is not touched, and the list's
    // load hands out a new one when it is -1.
    if (equalNoCase(file.getChunkName().c_str(), "[TileGroup]")) {
        int16_t count = 0;
        // The count is checked against the bytes left before the loop: 3 members need 12 bytes.
        ok = in.i16(count) && count >= 0 && in.left() >= static_cast<size_t>(count) * 4;
        for (int16_t i = 0; ok && i < count; ++i) {
            int32_t number = 0;
            ok = in.i32(number);
            numbers.push_back(number);
        }
    } else {
        int16_t version = -1;
        ok = in.i16(version);
        if (ok && version == kGroupVersion) {
            int32_t memberCount = 0, subCount = 0;
            ok = in.i32(id) && in.i16(diagramX) && in.i16(diagramY) && in.i32(value1) && in.i32(value2) &&
                 in.i16(diagramWidth) && in.i16(diagramHeight) && in.i16(flags) && in.i32(loadParentId) &&
                 in.i32(memberCount) && memberCount >= 0 && in.left() >= static_cast<size_t>(memberCount) * 4;
            for (int32_t i = 0; ok && i < memberCount; ++i) {
                int32_t number = 0;
                ok = in.i32(number);
                numbers.push_back(number);
            }
            ok = ok && in.i32(subCount) && subCount >= 0 && in.left() >= static_cast<size_t>(subCount) * 4;
            for (int32_t i = 0; ok && i < subCount; ++i) {
                int32_t sub = 0;
                ok = in.i32(sub);
                loadSubIds.push_back(sub);
            }
        }
    }
    if (!ok) {
        MapLog("[E] %s: tile group %d announces more than its chunk holds; skipped...\n", path, id);
        loadSubIds.clear();
        loadParentId = -1;
        return false;
    }
    // Numbers without a tile and repeated tiles are dropped, so members holds no null and no
    // duplicate; other code here dereferences members unchecked.
    for (int32_t number : numbers) {
        _TILE* tile = tiles ? tiles->findByNumber(number) : nullptr;
        if (tile && std::find(members.begin(), members.end(), tile) == members.end())
            members.push_back(tile);
    }
    // The position is put back after the visit to the sub-chunk, so that the caller's search for
    // the next group goes on from this group's chunk.
    ChunkHeader at;
    file.saveChunk(at);
    if (file.gotoSubChunk() && file.findChunk("[Name]")) {
        const int32_t size = file.getChunkDataSize();
        if (size > 0 && size <= kMaxNameBytes) {
            // The extra zero byte ends a name that is stored without a terminator. A name outside
            // the size limits is left unset, and the group still loads.
            std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
            if (file.readChunkData(size, text.data()))
                name = std::string(text.data());
        }
    }
    file.restoreChunk(at);
    return true;
}

bool CTileGroup::save(CChunkFile& file) const
{
    // The fixed head (32 bytes), the member numbers and the sub-group ids, each list after its count.
    std::vector<uint8_t> data(32 + 4 * (members.size() + 1 + subGroups.size()));
    // The writers below do not check bounds, so the size above must match what they put: the 32
    // bytes include the member count, and the + 1 is the sub-group count. Three members and two
    // sub-groups make 32 + 4 * 6 = 56 bytes.
    size_t at = 0;
    auto i16 = [&](int16_t v) {
        bytes::putI16(data.data() + at, v);
        at += 2;
    };
    auto i32 = [&](int32_t v) {
        bytes::putI32(data.data() + at, v);
        at += 4;
    };
    i16(kGroupVersion);
    i32(id);
    i16(diagramX);
    i16(diagramY);
    i32(value1);
    i32(value2);
    i16(diagramWidth);
    i16(diagramHeight);
    i16(flags);
    i32(parent ? parent->id : -1);
    i32(static_cast<int32_t>(members.size()));
    for (const _TILE* tile : members)
        i32(tile->lNumber);
    i32(static_cast<int32_t>(subGroups.size()));
    for (const CTileGroup* sub : subGroups)
        i32(sub->id);
    if (!file.addChunk("[TileGroup.v]") ||
        !file.writeChunkData(data.data(), static_cast<int32_t>(data.size())))
        return false;
    if (name) {
        if (!file.addSubChunk("[Name]") ||
            !file.writeChunkData(name->c_str(), static_cast<int32_t>(name->size() + 1)))
            return false;
        // Leaves the [Name] sub-chunk, so that the next group is added beside this one and not
        // below it.
        file.gotoParentChunk();
    }
    return true;
}

CTileGroup* CTileGroup::findSubGroup(const char* text, bool recursive) const
{
    return findSubIn(*this, text, recursive, 0);
}

// Starts at the parent, never at this group itself, and the nearest match wins. A trailing '*'
// matches by prefix: "House*" finds "HOUSE 2", and "*" alone finds the nearest ancestor that has a
// name.
CTileGroup* CTileGroup::findInChain(const char* text) const
{
    if (!text)
        return nullptr;
    const size_t length = std::strlen(text);
    const bool prefix = length > 0 && text[length - 1] == '*';
    int depth = 0;
    for (CTileGroup* at = parent; at && depth < kMaxDepth; at = at->parent, ++depth) {
        if (!at->name)
            continue;
        if (prefix ? startsWithNoCase(*at->name, std::string_view(text, length - 1))
                   : equalNoCase(at->name->c_str(), text))
            return at;
    }
    return nullptr;
}

// Goes up once, then down: "Mine/Door" takes the nearest ancestor called Mine and then its direct
// sub-group Door. Only the first part may end in '*'. Empty parts are skipped, so "/Mine//Door"
// means the same.
CTileGroup* CTileGroup::findPath(const char* path) const
{
    if (!path)
        return nullptr;
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\0') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (*p == '\0')
                break;
        } else {
            part += *p;
        }
    }
    if (parts.empty())
        return nullptr;
    CTileGroup* at = findInChain(parts[0].c_str());
    for (size_t i = 1; at && i < parts.size(); ++i)
        at = at->findSubGroup(parts[i].c_str(), false);
    return at;
}

// Without startEmpty the given box is extended. If it starts empty and the tree has no tile, x1
// stays above x2, which callers can test for.
void CTileGroup::getBoundingBox(TileGroupBox& box, bool startEmpty, bool recursive) const
{
    if (startEmpty)
        box = {32767, 32767, 0, 0};
    boxOf(*this, box, recursive, 0);
}

// Gives the shift that brings this group's top-left corner to the other's corner or centre. With
// the other spanning 64 to 128, the centre is 65 / 2 + 64 = 96; from x1 = 32 that makes dx = 64.
void CTileGroup::getOffsetTo(const CTileGroup& other, bool recursiveThis, bool recursiveOther, bool centre,
                             int32_t& dx, int32_t& dy) const
{
    TileGroupBox mine, theirs;
    getBoundingBox(mine, true, recursiveThis);
    other.getBoundingBox(theirs, true, recursiveOther);
    int32_t tx = theirs.x1, ty = theirs.y1;
    if (centre) {
        tx = (theirs.x2 - theirs.x1 + 1) / 2 + theirs.x1;
        ty = (theirs.y2 - theirs.y1 + 1) / 2 + theirs.y1;
    }
    dx = tx - mine.x1;
    dy = ty - mine.y1;
}

void CTileGroup::addTile(_TILE* tile)
{
    if (tile && std::find(members.begin(), members.end(), tile) == members.end())
        members.push_back(tile);
}

// The two flags live on the tile, not in the group, and are cleared whether or not the tile was a
// member.
void CTileGroup::removeTile(_TILE* tile)
{
    if (!tile)
        return;
    std::erase(members, tile);
    tile->ulFlags &= ~(TF_SHADE88 | TF_HIDDEN);
}

// True for a group without members.
bool CTileGroup::allMembersSelected() const
{
    return std::all_of(members.begin(), members.end(),
                       [](const _TILE* t) { return (t->ulFlags & TF_SELECTED) != 0; });
}

void CTileGroup::setMemberFlags(uint32_t mask, bool set)
{
    for (_TILE* tile : members)
        tile->ulFlags = set ? tile->ulFlags | mask : tile->ulFlags & ~mask;
}

// --- Group lists -----------------------------------------------------------------------------

CTileGroupList::~CTileGroupList() = default;

uint32_t TileGroupsGeneration()
{
    return s_generation;
}

// False means only that the file could not be opened; a file without groups gives true and an
// empty list. The old groups are gone in either case.
bool CTileGroupList::load(const char* path, const CTiles* tiles)
{
    clear();
    CChunkFile file;
    if (!file.open(path, CChunkFile::kMemoryImage))
        return false;
    if (!file.findChunk("[TileGroups]"))
        return true;
    int16_t count = 0;
    if (!file.readInt16(count))
        return true;
    std::unordered_set<int32_t> seen;
    for (int16_t i = 0; i < count; ++i) {
        if (!file.findNextChunk("[TileGroup]") && !file.findNextChunk("[TileGroup.v]"))
            break;
        // A damaged file may link its chunks in a ring; each chunk is read once.
        if (!seen.insert(file.getChunkPos()).second)
            break;
        auto group = std::make_unique<CTileGroup>();
        if (!group->load(file, tiles, path))
            continue;
        const bool wantsId = group->id == -1;
        add(std::move(group), wantsId);
    }
    // Must follow the loop, because a group may name a parent or sub-group that comes later in the
    // file.
    link();
    return true;
}

void CTileGroupList::link()
{
    // A link that would close a cycle is dropped, and a group is the sub-group of one group only,
    // so boxes and placements always come to an end.
    std::vector<CTileGroup*> owner(groups.size(), nullptr);
    auto indexOf = [this](const CTileGroup* g) {
        for (size_t i = 0; i < groups.size(); ++i)
            if (groups[i].get() == g)
                return i;
        return groups.size();
    };
    // Each candidate's ancestors are walked before the link is set, so the first link in list
    // order wins. If A names B as parent and B names A, A gets B, and B is left without a parent.
    for (auto& group : groups) {
        CTileGroup* candidate = group->loadParentId == -1 ? nullptr : findById(group->loadParentId);
        for (CTileGroup* up = candidate; up; up = up->parent)
            if (up == group.get()) {
                candidate = nullptr;
                break;
            }
        group->parent = candidate;
    }
    for (auto& group : groups) {
        for (int32_t subId : group->loadSubIds) {
            CTileGroup* child = findById(subId);
            // The first group to list a child keeps it. The order of the ids is kept in subGroups,
            // and runCommands depends on it for its time line.
            if (!child || owner[indexOf(child)])
                continue;
            // The walk follows the owners set so far: if A already owns B and B lists A, it goes
            // from B to A, meets the child and drops the link.
            bool cycle = child == group.get();
            for (CTileGroup* up = owner[indexOf(group.get())]; up && !cycle; up = owner[indexOf(up)])
                cycle = up == child;
            if (cycle)
                continue;
            owner[indexOf(child)] = group.get();
            group->subGroups.push_back(child);
        }
        group->loadSubIds.clear();
        group->loadParentId = -1;
    }
}

bool CTileGroupList::save(CChunkFile& file) const
{
    const auto count = static_cast<int16_t>(std::min<size_t>(groups.size(), INT16_MAX));
    if (!file.addChunk("[TileGroups]") || !file.writeInt16(count))
        return false;
    for (int16_t i = 0; i < count; ++i)
        if (!groups[static_cast<size_t>(i)]->save(file))
            return false;
    return true;
}

CTileGroup* CTileGroupList::add(std::unique_ptr<CTileGroup> group, bool newId)
{
    if (!group)
        return nullptr;
    for (auto& listed : groups)
        if (listed.get() == group.get())
            return listed.get();
    // An id that is negative or already taken is replaced, so the group listed first keeps it and
    // links by id lead there.
    if (newId || group->id < 0 || findById(group->id))
        group->id = nextId;
    // nextId stays above the ids handed in and never falls: from 5, adding id 9 gives 10, while id
    // 2 leaves 5. The sum is made in 64 bits so that the highest id does not overflow.
    nextId = static_cast<int32_t>(
        std::min<int64_t>(std::max<int64_t>(nextId, static_cast<int64_t>(group->id) + 1), INT32_MAX));
    groups.push_back(std::move(group));
    return groups.back().get();
}

void CTileGroupList::clear()
{
    ++s_generation;
    groups.clear();
    nextId = 0;
}

CTileGroup* CTileGroupList::find(const char* text) const
{
    for (const auto& group : groups)
        if (group->hasName(text))
            return group.get();
    return nullptr;
}

CTileGroup* CTileGroupList::findById(int32_t id) const
{
    for (const auto& group : groups)
        if (group->id == id)
            return group.get();
    return nullptr;
}

// Frees the groups other held before. The moved groups keep their addresses, so the links among
// them and pointers to them stay valid.
void CTileGroupList::moveTo(CTileGroupList& other)
{
    other.clear();
    other.groups = std::move(groups);
    other.nextId = nextId;
    groups.clear();
    nextId = 0;
}

// The group is detached first, so with a null parent, itself or one of its own descendants as
// newParent it ends up at the top level.
void CTileGroupList::reparent(CTileGroup* group, CTileGroup* newParent)
{
    if (!group)
        return;
    if (group->parent)
        std::erase(group->parent->subGroups, group);
    group->parent = nullptr;
    if (!newParent || newParent == group)
        return;
    // A group never becomes a descendant of itself.
    for (CTileGroup* up = newParent; up; up = up->parent)
        if (up == group)
            return;
    group->parent = newParent;
    newParent->subGroups.push_back(group);
}

// A clashing id is replaced by this list's nextId. Links between the merged groups survive that,
// since they are pointers and not ids.
void CTileGroupList::mergeFrom(CTileGroupList& other)
{
    for (auto& group : other.groups)
        add(std::move(group), false);
    other.groups.clear();
    other.nextId = 0;
}

void CTileGroupList::replaceId(int32_t oldId, int32_t newId)
{
    for (auto& group : groups)
        if (group->id == oldId)
            group->id = newId;
    nextId = std::max(nextId, newId + 1);
}

void CTileGroupList::renumberIds(int32_t base)
{
    // The detour through a high range keeps new ids from meeting old ones midway. Ids then follow
    // list order: base 100 with three groups gives 100 to 102, and nextId becomes 103.
    constexpr int32_t kTemporary = 0x70000000;
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i]->id = kTemporary + static_cast<int32_t>(i);
    for (size_t i = 0; i < groups.size(); ++i)
        groups[i]->id = base + static_cast<int32_t>(i);
    nextId = base + static_cast<int32_t>(groups.size());
}

void CTileGroupList::deleteSelected()
{
    for (auto& group : groups) {
        if (!(group->flags & TGF_SELECTED))
            continue;
        // All links to the group are cut while every group still exists; without this, the erase
        // below would leave dangling pointers. Sub-groups that are not selected survive without a
        // parent.
        for (auto& other : groups) {
            std::erase(other->subGroups, group.get());
            if (other->parent == group.get())
                other->parent = nullptr;
        }
    }
    std::erase_if(groups, [](const auto& g) { return (g->flags & TGF_SELECTED) != 0; });
}

// To be called while the tile still exists, since removeTile writes its flags.
void CTileGroupList::removeTileFromAll(_TILE* tile)
{
    for (auto& group : groups)
        group->removeTile(tile);
}

// ---- named references to tile groups ----

CTileGroupRefList gTileGroupRefs;

CTileGroup* ResolveTileGroup(CNamedRef& ref, CNamedRefList* registry, bool registerIt)
{
    return static_cast<CTileGroup*>(ref.resolve(registry, registerIt, [&] {
        int16_t slot = -1;
        CTileGroup* group = FindTileGroupByName(ref.pName, &slot);
        // The slot is stored only on a find, so a failed lookup leaves sIndex as it was.
        if (group)
            ref.sIndex = slot;
        return static_cast<void*>(group);
    }));
}

// The lowest slot that holds the name wins. On failure *slot is not written, so the caller has to
// preset it.
CTileGroup* FindTileGroupByName(const char* name, int16_t* slot)
{
    if (!name)
        return nullptr;
    for (int32_t k = 0; k < kTileSetSlots; ++k) {
        if (CTileGroup* group = gTileGroupLists[k].find(name)) {
            if (slot)
                *slot = static_cast<int16_t>(k);
            return group;
        }
    }
    return nullptr;
}

} // namespace km
