// Sector grids, their counted cells, the level's global grids and their saved form.
#include "control/SectorGrid.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "map/Level.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/Log.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>

namespace km {

// Files map objects under rectangular cells, in two kinds of grid: cells holding a set of objects,
// and cells holding a counted entry per goid. Filing in either kind notes the filing position in
// the object, and later moves and removals find the old cell through that note, so an add has to
// come before them. Group entries are instead filed under the group's last position. Object and
// level code reach the global grids through hooks, and until the level's create hook has run the
// grids have no cells and such calls do nothing. A load parses and checks the complete saved chunk
// before it changes any cell.
bool gSectorConsistencyChecks = true;

namespace {

// The longest side create accepts, which bounds a grid at 1024 x 1024 = 1,048,576 cells.
// CheckSectorGrids tests the same limit so that its shapes agree with what create would build.
constexpr int32_t kMaxGridSide = 1024;
// Divides an object's height before it is taken off y: a height of 117.6 moves the filing position
// about 100 units up the map.
constexpr float kScreenLift = 1.176f;

// Truncates toward zero and saturates at the ends, because converting a float outside the int16_t
// range is undefined in C++: 40000 gives 32767, -0.5 gives 0.
int16_t ClampToI16(float v)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // here and not in the cast.
    if (!(v >= -32768.0f))
        return -32768;
    if (v > 32767.0f)
        return 32767;
    return static_cast<int16_t>(v);
}

} // namespace

// ---- counted cells ----

const CSectorCell::Entry& CSectorCell::entry(int32_t i) const
{
    // One shared empty entry, so an index out of range can still be answered with a valid
    // reference.
    static const Entry none{};
    return i >= 0 && i < getEntryCount() ? m_entries[static_cast<size_t>(i)] : none;
}

// Linear search by goid. The index holds until the next release that erases an entry, since later
// entries then shift down by one.
int32_t CSectorCell::find(int32_t key) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t CSectorCell::findGroup(const CCmdGroup* group) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].group == group)
            return static_cast<int32_t>(i);
    return -1;
}

// Keeps one entry per goid: the first call appends it with count 1 and a repeat raises the count,
// so two adds need two releases before the object is gone from the cell.
void CSectorCell::addRef(const _OBJECT* obj)
{
    if (!obj)
        return;
    if (obj->goid == 0)
        _exception::raise(_string("adding opsid 0 to sectors..."));
    CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    const int32_t i = find(obj->goid);
    if (i >= 0) {
        Entry& e = m_entries[static_cast<size_t>(i)];
        ++e.count;
        // The group is refreshed on a repeat, as the object may have changed groups since its
        // entry was made.
        e.group = group;
        return;
    }
    m_entries.push_back({obj->goid, 1, group});
}

// Answers the count left after taking one off, or -1 when there was nothing to release. An entry
// with count 2 gives 1, then 0 with the entry erased, then -1.
int32_t CSectorCell::release(const _OBJECT* obj)
{
    if (!obj)
        return -1;
    const int32_t i = find(obj->goid);
    if (i < 0)
        return -1;
    Entry& e = m_entries[static_cast<size_t>(i)];
    const int32_t left = --e.count;
    if (left <= 0) {
        m_entries.erase(m_entries.begin() + i);
        return 0;
    }
    return left;
}

// An entry is bad when its group carries the released mark that DetachCmdGroupFromSectors sets;
// entries without a group pass. The stored group pointer is read here, so the group's memory must
// still be valid.
bool CSectorCell::checkConsistency(bool report) const
{
    if (!gSectorConsistencyChecks)
        return true;
    bool ok = true;
    for (const Entry& e : m_entries) {
        if (!e.group || e.group->sMemberCount != kCmdGroupReleased)
            continue;
        ok = false;
        // Without reporting, the first bad entry settles the answer.
        if (!report)
            break;
        _exception::raise(_string("checkConsistency failed: aaargh..."));
    }
    return ok;
}

// Out of memory gives null instead of throwing. The grid then keeps an empty slot, which lookups
// treat like a position without a cell.
CDeletable* NewSectorCell(int32_t column, int32_t row)
{
    return new (std::nothrow) CSectorCell(column, row);
}

CDeletable* NewSectorObjectSetCell(int32_t, int32_t)
{
    return new (std::nothrow) CSectorObjectSet(nullptr, 0);
}

// ---- grids ----

SectorPos GetSectorFilingPos(const _OBJECT* obj)
{
    // The filing position is the object's position plus its offset, raised by its height. With no
    // offset, fX 100, fY 500 and height 117.6 it comes to about (100, 400).
    return {ClampToI16(static_cast<float>(obj->sOffsetX) + obj->fX),
            ClampToI16(static_cast<float>(obj->sOffsetY) + obj->fY - obj->fHeight / kScreenLift)};
}

bool CSectorGrid::create(int32_t rows, int32_t columns, SectorCellFactory factory)
{
    // The old cells go before the arguments are tested, so a refused size leaves an empty grid
    // with bCreated false, not the previous one.
    destroy();
    if (rows < 1 || columns < 1 || rows > kMaxGridSide || columns > kMaxGridSide || !factory)
        return false;
    cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)].reset(factory(c, r));
    lRows = rows;
    lColumns = columns;
    bCreated = true;
    return true;
}

// Frees the cells and their storage. The zero sizes make getCell refuse every index; positions
// recorded in objects are left as they were.
void CSectorGrid::destroy()
{
    cells.clear();
    cells.shrink_to_fit();
    lRows = lColumns = 0;
    bCreated = false;
}

CDeletable* CSectorGrid::getCell(int32_t column, int32_t row) const
{
    if (column < 0 || row < 0 || column >= lColumns || row >= lRows)
        return nullptr;
    return cells[static_cast<size_t>(row) * static_cast<size_t>(lColumns) + static_cast<size_t>(column)].get();
}

CDeletable* CSectorGrid::getCellAt(int32_t x, int32_t y) const
{
    if (lCellWidth <= 0 || lCellHeight <= 0)
        return nullptr;
    // Integer division truncates toward zero: with a width of 64, x = -63 still gives column 0,
    // while x = -64 gives -1 and so no cell.
    return getCell(x / lCellWidth, y / lCellHeight);
}

// Null for a position off the grid, for an empty slot and for a counted cell, so the object-set
// methods have no effect on a counted grid.
CSectorObjectSet* CSectorGrid::getObjectSetAt(int32_t x, int32_t y) const
{
    return dynamic_cast<CSectorObjectSet*>(getCellAt(x, y));
}

CSectorCell* CSectorGrid::getCountedCellAt(int32_t x, int32_t y) const
{
    return dynamic_cast<CSectorCell*>(getCellAt(x, y));
}

// Visits row by row the object sets of the cells the rectangle touches, its right and bottom edges
// included. Counted cells and empty slots are skipped.
void CSectorGrid::forEachObjectSetIn(int32_t left, int32_t top, int32_t right, int32_t bottom, SectorCellVisitor visit,
                                     void* context) const
{
    if (!visit || lCellWidth <= 0 || lCellHeight <= 0 || right < 0 || bottom < 0 || left > right || top > bottom)
        return;
    // Clamps the range to the grid. With 64-wide cells, left -10 and right 130 cover columns 0 to
    // 2; a rectangle wholly past the last column gets c0 > c1 and visits nothing.
    const int32_t c0 = std::max(left, 0) / lCellWidth, c1 = std::min(right / lCellWidth, lColumns - 1);
    const int32_t r0 = std::max(top, 0) / lCellHeight, r1 = std::min(bottom / lCellHeight, lRows - 1);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            if (const auto* set = dynamic_cast<const CSectorObjectSet*>(getCell(c, r)))
                visit(*set, context);
}

// Stores the position, not the cell index, in the object's slot for this grid id. Grids with the
// same id therefore share one slot per object.
void CSectorGrid::record(_OBJECT* obj, int32_t x, int32_t y) const
{
    obj->sSectorX[sId] = static_cast<int16_t>(x);
    obj->sSectorY[sId] = static_cast<int16_t>(y);
}

// Off the grid the object is neither added nor recorded, so its earlier recorded position stays.
void CSectorGrid::addObject(_OBJECT* obj)
{
    const SectorPos p = GetSectorFilingPos(obj);
    if (CSectorObjectSet* set = getObjectSetAt(p.x, p.y)) {
        set->add(obj);
        record(obj, p.x, p.y);
    }
}

// A move between cells of one kind: nothing within one cell (the recorded position stays), else out
// of the old cell, into the new one and the new position recorded.
template <typename Cell, typename Leave, typename Enter>
void CSectorGrid::moveBetween(_OBJECT* obj, Leave leave, Enter enter)
{
    const SectorPos p = GetSectorFilingPos(obj);
    const int32_t ox = obj->sSectorX[sId], oy = obj->sSectorY[sId];
    if (p.x == ox && p.y == oy)
        return;
    // The old cell must come from the recorded position, because the object's own coordinates have
    // already changed by the time of the move.
    Cell* from = dynamic_cast<Cell*>(getCellAt(ox, oy));
    Cell* to = dynamic_cast<Cell*>(getCellAt(p.x, p.y));
    // Also true when both are null: an object that stays off the grid is not recorded again.
    if (from == to)
        return;
    if (from)
        leave(*from);
    if (to)
        enter(*to);
    // Recorded even when the new position has no cell. The next move then finds no old cell to
    // leave and just enters the new one, instead of leaving the former cell a second time.
    record(obj, p.x, p.y);
}

void CSectorGrid::moveObject(_OBJECT* obj)
{
    moveBetween<CSectorObjectSet>(
        obj, [obj](CSectorObjectSet& set) { set.remove(obj); }, [obj](CSectorObjectSet& set) { set.add(obj); });
}

// Looks in the cell of the recorded position, so it works after the object has moved without
// moveObject. The record itself is not reset.
void CSectorGrid::removeObject(_OBJECT* obj)
{
    if (CSectorObjectSet* set = getObjectSetAt(obj->sSectorX[sId], obj->sSectorY[sId]))
        set->remove(obj);
}

// Empties the object sets but leaves the positions recorded in the objects; counted cells are
// passed over, resetCounters being their counterpart.
void CSectorGrid::clearCells()
{
    for (auto& cell : cells)
        if (auto* set = dynamic_cast<CSectorObjectSet*>(cell.get()))
            set->clear();
}

// The counted form of addObject. Repeated calls in one cell add up, and each needs its own
// releaseObjectRef.
void CSectorGrid::addObjectRef(_OBJECT* obj)
{
    const SectorPos p = GetSectorFilingPos(obj);
    if (CSectorCell* cell = getCountedCellAt(p.x, p.y)) {
        cell->addRef(obj);
        record(obj, p.x, p.y);
    }
}

// Carries one count across: an entry with count 2 leaves 1 behind in the old cell and adds 1 in
// the new one.
void CSectorGrid::moveObjectRef(_OBJECT* obj)
{
    moveBetween<CSectorCell>(
        obj, [obj](CSectorCell& cell) { cell.release(obj); }, [obj](CSectorCell& cell) { cell.addRef(obj); });
}

int32_t CSectorGrid::releaseObjectRef(_OBJECT* obj)
{
    CSectorCell* cell = getCountedCellAt(obj->sSectorX[sId], obj->sSectorY[sId]);
    return cell ? cell->release(obj) : -1;
}

// Files the object under its group's last position, not its own, and records nothing in the
// object. The find test keeps a repeated call from raising the count, so one releaseGroupRef
// undoes any number of adds at the same place.
void CSectorGrid::addGroupRef(_OBJECT* obj)
{
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    if (!group)
        return;
    CSectorCell* cell = getCountedCellAt(group->lLastX, group->lLastY);
    if (cell && cell->find(obj->goid) < 0)
        cell->addRef(obj);
}

// Finds the cell from the group's present lLastX and lLastY, so it has to run before these change
// or the object leaves its group; otherwise the entry stays in the old cell.
int32_t CSectorGrid::releaseGroupRef(_OBJECT* obj)
{
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    CSectorCell* cell = group ? getCountedCellAt(group->lLastX, group->lLastY) : nullptr;
    return cell ? cell->release(obj) : -1;
}

void CSectorGrid::resetCounters()
{
    for (auto& cell : cells)
        if (auto* counted = dynamic_cast<CSectorCell*>(cell.get()))
            counted->reset();
}

// ---- the level's grids ----

namespace {

struct GlobalGrids
{
    // Optional, so the array can be built first and the constructor can then give each grid its
    // id. The party grids share SECTORS_PARTY and thus one recorded position per object, so that
    // record can follow an object in one party's grid at a time.
    std::array<std::optional<CSectorGrid>, kParties> party;
    CSectorGrid shared{SECTORS_SHARED};
    CSectorGrid type{SECTORS_TYPE};
    CSectorGrid objects{SECTORS_OBJECTS};
    CSectorGrid lastPos{SECTORS_LASTPOS};
    CSectorGrid probes{SECTORS_PROBES};

    GlobalGrids()
    {
        for (auto& g : party)
            g.emplace(SECTORS_PARTY);
    }
};

GlobalGrids& Grids()
{
    // Built on the first call, so hooks and other static objects may ask for a grid without
    // depending on the order of static initialisation.
    static GlobalGrids grids;
    return grids;
}

// The party number matters for the party grids alone and is ignored for the other ids. An unknown
// id or a party out of range gives null, which the hooks turn into doing nothing.
CSectorGrid* GridOf(SectorGridId id, int16_t party)
{
    GlobalGrids& g = Grids();
    switch (id) {
    case SECTORS_PARTY:
        return party >= 0 && party < kParties ? &*g.party[static_cast<size_t>(party)] : nullptr;
    case SECTORS_SHARED:
        return &g.shared;
    case SECTORS_TYPE:
        return &g.type;
    case SECTORS_OBJECTS:
        return &g.objects;
    case SECTORS_LASTPOS:
        return &g.lastPos;
    case SECTORS_PROBES:
        return &g.probes;
    default:
        return nullptr;
    }
}

// Walks the layout table and passes the instance number as the party, so creating and destroying
// cover the same grids.
template <typename F> void ForEachGlobalGrid(F&& f)
{
    for (const SectorGridLayout& layout : kSectorGridLayouts)
        for (int16_t i = 0; i < layout.instances; ++i)
            if (CSectorGrid* grid = GridOf(layout.id, i))
                f(*grid, layout);
}

} // namespace

// Must answer a reference, so a bad id or party falls back to the shared grid. Callers that need
// to notice a bad id use GridOf.
CSectorGrid& GetSectorGrid(SectorGridId id, int16_t party)
{
    CSectorGrid* grid = GridOf(id, party);
    return grid ? *grid : Grids().shared;
}

void CreateGlobalSectorGrids(int32_t mapWidth, int32_t mapHeight)
{
    const SectorGridSize size = GetSectorGridSize(mapWidth, mapHeight);
    ForEachGlobalGrid([&](CSectorGrid& grid, const SectorGridLayout& layout) {
        // Every global grid gets the same rows and columns; the layout decides the kind of cell.
        // As create destroys first, a second call starts again with empty cells.
        grid.create(size.rows, size.columns, layout.countedCells ? NewSectorCell : NewSectorObjectSetCell);
    });
}

void DestroyGlobalSectorGrids()
{
    ForEachGlobalGrid([](CSectorGrid& grid, const SectorGridLayout&) { grid.destroy(); });
}

// Takes a group out of the grids in a fixed order: its main object's last-position entry, then the
// released mark, then the members' counts. The main object's membership must still point to the
// group, since releaseGroupRef reads the position through it.
void DetachCmdGroupFromSectors(CCmdGroupMembership* membership)
{
    CCmdGroup* group = membership ? membership->pCmdGroup : nullptr;
    if (!group)
        return;
    _OBJECT* main = group->hMain.getObject();
    if (main)
        Grids().lastPos.releaseGroupRef(main);
    // The mark checkConsistency looks for: an entry that still names this group afterwards counts
    // as an error.
    group->sMemberCount = kCmdGroupReleased;
    // The attribute tells which members were filed in the object grid; the others have no count
    // there to give back.
    auto release = [](_OBJECT* member) {
        if (member && (member->lAttrs3 & ATTR3_IN_OBJECT_SECTORS))
            Grids().objects.releaseObjectRef(member);
    };
    // A group without a list, or with an empty one, has its main object as the sole member to
    // release.
    if (CObjectList* list = membership->pCmdGroupList; list && list->first()) {
        for (CObjectList::Node* node = list->first(); node; node = node->pNext)
            release(static_cast<_OBJECT*>(node->pObj));
    } else {
        release(main);
    }
}

// Each grid hook looks its grid up when called, so installing may come before the grids are
// created. Null objects and unknown grids are skipped.
void InstallSectorGrids()
{
    SectorGridHooks& h = GetObjectHooks().sectors;
    auto grid = [](SectorGridId id, int16_t party) { return GridOf(id, party); };
    h.addObject = [grid](SectorGridId id, int16_t party, _OBJECT* obj) {
        if (CSectorGrid* g = grid(id, party); g && obj)
            g->addObject(obj);
    };
    h.removeObject = [grid](SectorGridId id, int16_t party, _OBJECT* obj) {
        if (CSectorGrid* g = grid(id, party); g && obj)
            g->removeObject(obj);
    };
    h.moveObject = [grid](SectorGridId id, int16_t party, _OBJECT* obj) {
        if (CSectorGrid* g = grid(id, party); g && obj)
            g->moveObject(obj);
    };
    h.addObjectRef = [grid](SectorGridId id, _OBJECT* obj) {
        if (CSectorGrid* g = grid(id, 0); g && obj)
            g->addObjectRef(obj);
    };
    h.releaseObjectRef = [grid](SectorGridId id, _OBJECT* obj) {
        CSectorGrid* g = grid(id, 0);
        // -1 is also what release answers for a missing entry, so a caller handles both cases
        // alike.
        return g && obj ? g->releaseObjectRef(obj) : -1;
    };
    h.moveObjectRef = [grid](SectorGridId id, _OBJECT* obj) {
        if (CSectorGrid* g = grid(id, 0); g && obj)
            g->moveObjectRef(obj);
    };
    h.addGroupRef = [](_OBJECT* obj) {
        if (obj)
            Grids().lastPos.addGroupRef(obj);
    };
    h.releaseGroupRef = [](_OBJECT* obj) {
        if (obj)
            Grids().lastPos.releaseGroupRef(obj);
    };
    h.clearCells = [grid](SectorGridId id, int16_t party) {
        if (CSectorGrid* g = grid(id, party))
            g->clearCells();
    };
    h.resetCounters = [grid](SectorGridId id) {
        if (CSectorGrid* g = grid(id, 0))
            g->resetCounters();
    };
    // The first party grid speaks for the rest, as the global grids are created and destroyed
    // together.
    h.gridsOn = [] { return GetSectorGrid(SECTORS_PARTY, 0).bCreated; };
    h.forEachCellInRect = [grid](SectorGridId id, int16_t party, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom, SectorCellVisitor visit, void* context) {
        const CSectorGrid* g = grid(id, party);
        // False means there was no grid to search, so the caller can tell that from a search that
        // found nothing, which answers true.
        if (!g || !g->bCreated)
            return false;
        g->forEachObjectSetIn(left, top, right, bottom, visit, context);
        return true;
    };
    LevelHooks& level = GetLevelHooks();
    level.createSectorGrids = CreateGlobalSectorGrids;
    level.destroySectorGrids = DestroyGlobalSectorGrids;
}

// ---- saved form ----

namespace {

constexpr const char* kObjectGridMark = "objsectors";
constexpr const char* kCountedGridMark = "opsidsectors";
constexpr const char* kCellMark = "sector";
constexpr int32_t kCountedEntryBytes = 24;

void WriteMark(_datastream& out, const char* mark)
{
    out.writeString(mark);
}

} // namespace

// Writes the grid's id and sizes, then its cells row by row, each with its own column and row, so
// that a load can check shape and place before it takes anything.
void CSectorGrid::save(_datastream& out) const
{
    // Taken from the layout table and not from the cells, so an empty slot can still be written in
    // its grid's form.
    const bool counted = sId >= 0 && sId < SECTOR_GRID_COUNT && kSectorGridLayouts[sId].countedCells;
    WriteMark(out, counted ? kCountedGridMark : kObjectGridMark);
    out.writeShort(sId).writeLong(lCellWidth).writeLong(lCellHeight).writeLong(lColumns).writeLong(lRows);
    out.writeBool(bCreated);
    for (int32_t r = 0; r < lRows; ++r)
        for (int32_t c = 0; c < lColumns; ++c) {
            WriteMark(out, kCellMark);
            out.writeLong(c).writeLong(r);
            const CDeletable* cell = getCell(c, r);
            if (const auto* set = dynamic_cast<const CSectorObjectSet*>(cell)) {
                out.writeLong(set->bits().bitCount()).writeBlock(set->bits().bytes(), set->bits().byteCount());
                out.writeLong(static_cast<int32_t>(set->members().size()));
                for (const CObjHandle& h : set->members()) {
                    uint8_t bytes[CObjHandle::kStoredSize];
                    h.write(bytes);
                    out.writeBlock(bytes, static_cast<int32_t>(sizeof bytes));
                }
                out.writeLong(set->getValue());
            } else if (const auto* countedCell = dynamic_cast<const CSectorCell*>(cell)) {
                const int32_t n = countedCell->getEntryCount();
                // The entry count goes out twice; the load refuses a cell whose two counts differ.
                out.writeLong(n).writeLong(n);
                for (const CSectorCell::Entry& e : countedCell->entries())
                    // The group is not stored: a load takes it from the goid's object.
                    out.writeShort(-1).writeShort(-1).writeLong(0).writeLong(e.key).writeLong(e.count).writeLong(0);
            } else if (counted) {
                // An empty slot is saved as an empty cell of the grid's kind, because the reader
                // expects the same fields for every cell.
                out.writeLong(0).writeLong(0);
            } else {
                const CBitArray empty(kMainObjects);
                out.writeLong(empty.bitCount()).writeBlock(empty.bytes(), empty.byteCount()).writeLong(0).writeLong(0);
            }
        }
}

// The order of the grids and their marks is the format: ReadSectorGrids expects the same sequence,
// from the leading 0 to the closing mark.
void SaveSectorGrids(_datastream& out)
{
    out.writeShort(0);
    WriteMark(out, "psectors");
    out.writeLong(kParties);
    for (int16_t party = 0; party < kParties; ++party) {
        WriteMark(out, "psector");
        GetSectorGrid(SECTORS_PARTY, party).save(out);
    }
    const std::pair<const char*, SectorGridId> rest[] = {{"pbsectors", SECTORS_PROBES},
                                                         {"tsectors", SECTORS_TYPE},
                                                         {"ssectors", SECTORS_SHARED},
                                                         {"osectors", SECTORS_OBJECTS},
                                                         {"osectors_lp", SECTORS_LASTPOS}};
    for (const auto& [mark, id] : rest) {
        WriteMark(out, mark);
        GetSectorGrid(id).save(out);
    }
    WriteMark(out, "/psectors");
}

namespace {

// What a load reads before anything is applied.
struct LoadedCell
{
    CBitArray bits{kMainObjects};
    std::vector<CObjHandle> members;
    int32_t value = 0;
    std::vector<CSectorCell::Entry> entries;
};
struct LoadedGrid
{
    CSectorGrid* grid = nullptr;
    std::vector<LoadedCell> cells;
};

class SectorsReader
{
public:
    explicit SectorsReader(_datastream& in) : m_in(in) {}

    // Logs the first failure only and answers false, so callers can write "return fail(...)" or
    // chain it after a read with ||.
    bool fail(const char* what)
    {
        if (!m_failed)
            log_printf("[E] sector grids: %s; the saved grids are not taken\n", what);
        m_failed = true;
        return false;
    }
    bool mark(const char* expected)
    {
        char text[32];
        if (!m_in.readStringTo(text) || std::strcmp(text, expected) != 0) {
            char what[96];
            std::snprintf(what, sizeof what, "mark \"%s\" missing", expected);
            return fail(what);
        }
        return true;
    }
    bool longValue(int32_t& v) { return m_in.readLong(v) || fail("chunk ends early"); }
    bool shortValue(int16_t& v) { return m_in.readShort(v) || fail("chunk ends early"); }
    bool left(int64_t bytes) const { return m_in.getCapacity() - m_in.getPos() >= bytes; }

    bool grid(CSectorGrid& grid, bool counted, LoadedGrid& out)
    {
        int16_t id = 0;
        int32_t cellW = 0, cellH = 0, columns = 0, rows = 0;
        bool created = false;
        if (!mark(counted ? kCountedGridMark : kObjectGridMark) || !shortValue(id) || !longValue(cellW) ||
            !longValue(cellH) || !longValue(columns) || !longValue(rows) || !(m_in.readBool(created) || fail("chunk ends early")))
            return false;
        // The saved shape must equal the grid's own. This also bounds the resize below, and it
        // lets cell i of the loaded data go into cell i of the grid.
        if (id != grid.sId || cellW != grid.lCellWidth || cellH != grid.lCellHeight || columns != grid.lColumns ||
            rows != grid.lRows || created != grid.bCreated)
            return fail("a grid's id or size differs from the level's");
        out.grid = &grid;
        out.cells.resize(static_cast<size_t>(rows) * static_cast<size_t>(columns));
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c) {
                LoadedCell& cell = out.cells[static_cast<size_t>(r) * static_cast<size_t>(columns) + static_cast<size_t>(c)];
                int32_t column = 0, row = 0;
                if (!mark(kCellMark) || !longValue(column) || !longValue(row))
                    return false;
                if (column != c || row != r)
                    return fail("a cell is out of its place");
                if (!(counted ? countedCell(cell) : objectCell(cell)))
                    return false;
            }
        return true;
    }

private:
    bool objectCell(LoadedCell& cell)
    {
        int32_t bitCount = 0, n = 0;
        if (!longValue(bitCount))
            return false;
        if (bitCount != cell.bits.bitCount())
            return fail("a cell's member bits are not one per object");
        std::vector<uint8_t> bytes(static_cast<size_t>(cell.bits.byteCount()));
        if (!m_in.readBlock(bytes.data(), static_cast<int32_t>(bytes.size())))
            return fail("chunk ends early");
        // Turns the bytes back into bit numbers, lowest bit first: value 5 in byte 2 sets bits 16
        // and 18. Zero bytes are passed over without testing their bits.
        for (size_t i = 0; i < bytes.size(); ++i)
            for (int b = 0; b < 8 && bytes[i] != 0; ++b)
                if (bytes[i] & (1u << b))
                    cell.bits.set(static_cast<int32_t>(i * 8 + static_cast<size_t>(b)));
        if (!longValue(n))
            return false;
        // Tested before the resize, so a damaged count cannot ask for more handles than there are
        // objects or bytes left. The product is taken in 64 bits to keep it from overflowing.
        if (n < 0 || n > kMainObjects || !left(static_cast<int64_t>(n) * CObjHandle::kStoredSize))
            return fail("a cell's member count does not fit the chunk");
        cell.members.resize(static_cast<size_t>(n));
        for (CObjHandle& h : cell.members) {
            uint8_t raw[CObjHandle::kStoredSize];
            if (!m_in.readBlock(raw, static_cast<int32_t>(sizeof raw)) || !h.read(raw, sizeof raw))
                return fail("a cell names an object number outside the store");
        }
        return longValue(cell.value);
    }

    bool countedCell(LoadedCell& cell)
    {
        int32_t count = 0, n = 0;
        if (!longValue(count) || !longValue(n))
            return false;
        if (n < 0 || count != n || !left(static_cast<int64_t>(n) * kCountedEntryBytes))
            return fail("a cell's entry count does not fit the chunk");
        cell.entries.resize(static_cast<size_t>(n));
        for (CSectorCell::Entry& e : cell.entries) {
            int16_t a = 0, b = 0;
            int32_t zero = 0, group = 0;
            if (!shortValue(a) || !shortValue(b) || !longValue(zero) || !longValue(e.key) || !longValue(e.count) ||
                !longValue(group))
                return false;
            // The constant fields save writes must come back unchanged, and a count below 1 cannot
            // occur in a live cell, where release erases the entry at 0.
            if (a != -1 || b != -1 || zero != 0 || e.count < 1)
                return fail("a counted entry is damaged");
            // The group comes from the live object, so objects and their groups must be in place
            // before the grids are loaded. An unknown goid keeps its entry with a null group.
            _OBJECT* obj = gObjectUidMap.getObject(e.key);
            e.group = obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
        }
        return true;
    }

    _datastream& m_in;
    bool m_failed = false;
};

} // namespace

namespace {

// The chunk read against the grids gridOf names; the cells are put in only when apply is set.
template <class GridOf> bool ReadSectorGrids(_datastream& in, GridOf gridOf, bool apply)
{
    SectorsReader reader(in);
    int16_t zero = 0;
    int32_t parties = 0;
    // Since fail answers false, its negation is true: a nonzero start is logged and ends the load
    // in the same condition.
    if (!reader.shortValue(zero) || (zero != 0 && !reader.fail("the chunk does not start with 0")))
        return false;
    if (!reader.mark("psectors") || !reader.longValue(parties))
        return false;
    if (parties != kParties)
        return reader.fail("the party grid count is not 9");
    // One slot per party grid and five for the single grids, which next fills from kParties on.
    std::vector<LoadedGrid> loaded(kParties + 5);
    for (int16_t party = 0; party < kParties; ++party)
        if (!reader.mark("psector") || !reader.grid(gridOf(SECTORS_PARTY, party), false, loaded[static_cast<size_t>(party)]))
            return false;
    // The flag says which cell form to read and must agree with countedCells in the layout table,
    // which save goes by.
    const std::tuple<const char*, SectorGridId, bool> rest[] = {{"pbsectors", SECTORS_PROBES, false},
                                                                {"tsectors", SECTORS_TYPE, false},
                                                                {"ssectors", SECTORS_SHARED, false},
                                                                {"osectors", SECTORS_OBJECTS, true},
                                                                {"osectors_lp", SECTORS_LASTPOS, true}};
    size_t next = kParties;
    for (const auto& [mark, id, counted] : rest)
        if (!reader.mark(mark) || !reader.grid(gridOf(id, 0), counted, loaded[next++]))
            return false;
    if (!reader.mark("/psectors"))
        return false;
    // No grid has been touched up to here, so a chunk that fails at any point leaves the live
    // cells as they were.
    if (!apply)
        return true;
    for (LoadedGrid& g : loaded)
        for (size_t i = 0; i < g.cells.size(); ++i) {
            // Cells are matched by index and kind; an empty slot takes nothing. The positions
            // recorded in the objects are not set here, though later moves and removals rely on
            // them.
            CDeletable* cell = g.grid->cells[i].get();
            LoadedCell& from = g.cells[i];
            if (auto* set = dynamic_cast<CSectorObjectSet*>(cell))
                set->restore(from.bits, std::move(from.members), from.value);
            else if (auto* counted = dynamic_cast<CSectorCell*>(cell))
                counted->restore(std::move(from.entries));
        }
    return true;
}

} // namespace

// The level's grids must already exist in the saved size, as the chunk is compared with them and
// does not create them.
bool LoadSectorGrids(_datastream& in)
{
    return ReadSectorGrids(in, [](SectorGridId id, int16_t party) -> CSectorGrid& { return GetSectorGrid(id, party); },
                           true);
}

bool CheckSectorGrids(_datastream& in, int32_t mapWidth, int32_t mapHeight)
{
    // Grids of the shape CreateGlobalSectorGrids gives a map of this size, without cells.
    const SectorGridSize size = GetSectorGridSize(mapWidth, mapHeight);
    const bool made = size.rows >= 1 && size.columns >= 1 && size.rows <= kMaxGridSide && size.columns <= kMaxGridSide;
    // Held by pointer so that a grid stays at its address while the vector grows; the reader keeps
    // a pointer to each one.
    std::vector<std::unique_ptr<CSectorGrid>> shapes;
    auto shapeOf = [&](SectorGridId id, int16_t) -> CSectorGrid& {
        shapes.push_back(std::make_unique<CSectorGrid>(id));
        CSectorGrid& grid = *shapes.back();
        // Cell sizes do not depend on the map size passed in, so they are taken from the live grid
        // of the same id.
        const CSectorGrid& live = GetSectorGrid(id, 0);
        grid.lCellWidth = live.lCellWidth;
        grid.lCellHeight = live.lCellHeight;
        // For a size create would refuse, the shape is what destroy leaves: no rows, no columns,
        // not created.
        grid.lRows = made ? size.rows : 0;
        grid.lColumns = made ? size.columns : 0;
        grid.bCreated = made;
        return grid;
    };
    // Apply must stay off here, because these shapes have sizes but no cells to put anything into.
    return ReadSectorGrids(in, shapeOf, false);
}

} // namespace km
