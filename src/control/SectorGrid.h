// Sector grids: per 256 x 256 cell of the map, which objects stand there (object sets) or which
// objects are counted there with their command group (counted cells), and the level's global grids.
#pragma once
#include "kmgen_lib/Deletable.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace km {

class _datastream;
class CSectorObjectSet;
struct CCmdGroup;

// A counted cell: one entry per goid with a reference count and the group it was last counted for.
class CSectorCell : public CDeletable
{
public:
    struct Entry
    {
        int32_t key = 0;
        int32_t count = 0;
        CCmdGroup* group = nullptr;
    };

    CSectorCell(int32_t column, int32_t row) : lColumn(column), lRow(row) {}

    // Index of the entry with the key, or -1.
    int32_t find(int32_t key) const;
    // Counts the object's goid once more and takes its current group; a goid of 0 is reported
    // first and then counted like any other.
    void addRef(const _OBJECT* obj);
    // The remaining count (the entry goes at 0), -1 when the goid has no entry.
    int32_t release(const _OBJECT* obj);
    // False when an entry's group carries the released mark; with report each such entry raises
    // "checkConsistency failed: aaargh...". Always true while gSectorConsistencyChecks is off.
    bool checkConsistency(bool report) const;
    void reset() { m_entries.clear(); }

    int32_t getEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
    int32_t getKey(int32_t i) const { return entry(i).key; }
    int32_t getCount(int32_t i) const { return entry(i).count; }
    CCmdGroup* getGroup(int32_t i) const { return entry(i).group; }
    // Index of the first entry counted for the group, or -1.
    int32_t findGroup(const CCmdGroup* group) const;
    const std::vector<Entry>& entries() const { return m_entries; }
    void restore(std::vector<Entry> entries) { m_entries = std::move(entries); }

    int32_t lColumn;
    int32_t lRow;

private:
    const Entry& entry(int32_t i) const;
    std::vector<Entry> m_entries;
};

// The global debug switch of CSectorCell::checkConsistency (on by default).
extern bool gSectorConsistencyChecks;

// The cell factories of CSectorGrid::create.
using SectorCellFactory = CDeletable* (*)(int32_t column, int32_t row);
CDeletable* NewSectorCell(int32_t column, int32_t row);
CDeletable* NewSectorObjectSetCell(int32_t column, int32_t row);

class CSectorGrid
{
public:
    static constexpr int32_t kCellSize = kSectorCellSize;

    explicit CSectorGrid(int16_t id) : sId(id) {}
    virtual ~CSectorGrid() = default;
    CSectorGrid(const CSectorGrid&) = delete;
    CSectorGrid& operator=(const CSectorGrid&) = delete;

    // Replaces the cells with rows x columns new ones from the factory; false (and an empty grid)
    // for a size below 1 x 1 or above the limit.
    bool create(int32_t rows, int32_t columns, SectorCellFactory factory);
    void destroy();

    CDeletable* getCell(int32_t column, int32_t row) const;
    // The cell at map position (x / cell width, y / cell height), truncating toward zero.
    CDeletable* getCellAt(int32_t x, int32_t y) const;
    CSectorObjectSet* getObjectSetAt(int32_t x, int32_t y) const;
    CSectorCell* getCountedCellAt(int32_t x, int32_t y) const;
    // Calls visit for the object set of every cell meeting the rectangle of map units (edges
    // included), row by row; the rectangle is clipped to the grid.
    void forEachObjectSetIn(int32_t left, int32_t top, int32_t right, int32_t bottom, SectorCellVisitor visit,
                            void* context) const;

    // Object sets, filed by the object's filing position.
    void addObject(_OBJECT* obj);
    void moveObject(_OBJECT* obj);
    void removeObject(_OBJECT* obj);
    void clearCells();
    // Counted cells, filed by the filing position.
    void addObjectRef(_OBJECT* obj);
    void moveObjectRef(_OBJECT* obj);
    int32_t releaseObjectRef(_OBJECT* obj);
    // Counted cells, filed by the last position of the object's command group.
    void addGroupRef(_OBJECT* obj);
    int32_t releaseGroupRef(_OBJECT* obj);
    void resetCounters();

    // The saved form of the grid (after its save name's mark).
    void save(_datastream& out) const;

    int16_t sId;
    int32_t lCellWidth = kCellSize;
    int32_t lCellHeight = kCellSize;
    int32_t lRows = 0;
    int32_t lColumns = 0;
    bool bCreated = false;
    std::vector<std::unique_ptr<CDeletable>> cells; // row-major

private:
    void record(_OBJECT* obj, int32_t x, int32_t y) const;
    template <typename Cell, typename Leave, typename Enter> void moveBetween(_OBJECT* obj, Leave leave, Enter enter);
};

// The map position at which an object is filed: its ground point on the screen.
struct SectorPos
{
    int32_t x = 0;
    int32_t y = 0;
};
SectorPos GetSectorFilingPos(const _OBJECT* obj);

// The level's grids: nine party grids of "psectors" and one grid of every other id.
CSectorGrid& GetSectorGrid(SectorGridId id, int16_t party = 0);
// Sizes every global grid to the map (the cell kinds of the grid layouts) or destroys them all.
void CreateGlobalSectorGrids(int32_t mapWidth, int32_t mapHeight);
void DestroyGlobalSectorGrids();
// Fills the object model's sector-grid hooks with the global grids.
void InstallSectorGrids();

// Releases the group's "osectors_lp" reference of its main object, marks the group released and
// releases the "osectors" references of its counted members.
void DetachCmdGroupFromSectors(CCmdGroupMembership* membership);

// The "[sectors]" chunk: a 16-bit 0, then the grids after their marks, "/psectors" last. A load
// checks every count and size against the chunk and the created grids and takes nothing of a
// damaged chunk (an "[E]" line, false). Groups of counted entries come from the goids' objects.
void SaveSectorGrids(_datastream& out);
bool LoadSectorGrids(_datastream& in);
// The same read against the grids a map of that size gets (CreateGlobalSectorGrids); changes
// nothing.
bool CheckSectorGrids(_datastream& in, int32_t mapWidth, int32_t mapHeight);

} // namespace km
