// Sector grids: filing by the ground point, moves between and inside cells, counted cells and their
// group check, the objects' own filing through the object model, and the saved "[sectors]" form.
#include "control/SectorGrid.h"
#include "kmgen_lib/csb.h"
#include "map/Level.h"
#include "objects/store/ObjectSet.h"
#include "services/Log.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using objtest::Reports;

namespace {

// Two free-standing grids of three by three cells, created anew for each test: one whose cells
// hold sets of objects, one whose cells count references per goid.
class SectorGrids : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        grid.create(3, 3, NewSectorObjectSetCell);
        counted.create(3, 3, NewSectorCell);
    }
    // The global grids go before the object world does. Tests that never install them pass through
    // here as well.
    void TearDown() override
    {
        DestroyGlobalSectorGrids();
        ObjectWorld::TearDown();
    }

    // A main object whose slots say "never filed".
    _OBJECT* loose(float x, float y)
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_NEUTRAL, x, y);
        // The slots are overwritten after NewMain, so nothing that creation recorded there can
        // steer the first move.
        std::fill(std::begin(obj->sSectorX), std::end(obj->sSectorX), kSectorNotFiled);
        std::fill(std::begin(obj->sSectorY), std::end(obj->sSectorY), kSectorNotFiled);
        return obj;
    }
    // The cast gives null for a missing cell or one of the other kind, and the tests use the
    // result unchecked, so column and row must stay within 0 to 2.
    CSectorObjectSet* set(int32_t column, int32_t row) { return dynamic_cast<CSectorObjectSet*>(grid.getCell(column, row)); }
    CSectorCell* cell(int32_t column, int32_t row) { return dynamic_cast<CSectorCell*>(counted.getCell(column, row)); }

    // The kind given here also picks the slot of sSectorX and sSectorY in which the grid records
    // an object's position.
    CSectorGrid grid{SECTORS_SHARED};
    CSectorGrid counted{SECTORS_OBJECTS};
};

TEST_F(SectorGrids, FirstMoveOfANewObjectLeavesCellZeroAndRecordsThePosition)
{
    // Cells are 256 units wide, so 300 / 256 = 1 and 520 / 256 = 2 give cell (1, 2).
    _OBJECT* obj = loose(300.0f, 520.0f);
    grid.moveObject(obj);
    EXPECT_EQ(set(1, 2)->getCount(), 1);
    EXPECT_EQ(set(0, 0)->getCount(), 0);
    EXPECT_EQ(obj->sSectorX[SECTORS_SHARED], 300);
    EXPECT_EQ(obj->sSectorY[SECTORS_SHARED], 520);

    // A new object standing in cell (0, 0) is not filed by a move: both sides are that cell.
    _OBJECT* near = loose(10.0f, 20.0f);
    grid.moveObject(near);
    EXPECT_EQ(set(0, 0)->getCount(), 0);
    EXPECT_EQ(near->sSectorX[SECTORS_SHARED], kSectorNotFiled);
}

TEST_F(SectorGrids, MoveInsideOneCellKeepsTheOlderRecordedPosition)
{
    // Column 1 covers x 256 to 511, so going from 300 to 400 changes no cell and the slot stays at
    // 300. That older value still leads to the cell holding the object. At 520 the column becomes
    // 2, and only then is the position recorded again.
    _OBJECT* obj = loose(300.0f, 300.0f);
    grid.addObject(obj);
    obj->fX = 400.0f;
    grid.moveObject(obj);
    EXPECT_EQ(obj->sSectorX[SECTORS_SHARED], 300);
    obj->fX = 520.0f;
    grid.moveObject(obj);
    EXPECT_EQ(set(1, 1)->getCount(), 0);
    EXPECT_EQ(set(2, 1)->getCount(), 1);
    EXPECT_EQ(obj->sSectorX[SECTORS_SHARED], 520);
}

TEST_F(SectorGrids, FlyingObjectFilesNorthByItsHeight)
{
    // On the ground y 300 would be row 1; the height takes 100 off, and y 200 falls in row 0.
    _OBJECT* obj = loose(100.0f, 300.0f);
    obj->fHeight = 117.6f;
    grid.addObject(obj);
    EXPECT_EQ(set(0, 0)->getCount(), 1) << "filed at y 300 - 117.6 / 1.176 = 200";
    EXPECT_EQ(obj->sSectorY[SECTORS_SHARED], 200);
    // The sideways offset is added to the filing x: 100 + 200 = 300.
    obj->sOffsetX = 200;
    EXPECT_EQ(GetSectorFilingPos(obj).x, 300);
}

TEST_F(SectorGrids, OutsideTheGridOnlyTheSideWithACellChanges)
{
    _OBJECT* obj = loose(900.0f, 100.0f);
    grid.addObject(obj); // column 3 of 3: no cell
    EXPECT_EQ(obj->sSectorX[SECTORS_SHARED], kSectorNotFiled);
    // The refused add left the slot unfiled, so this move counts as a first one: 700 / 256 = 2
    // gives the new cell, and there is nothing to take out of an old one.
    obj->fX = 700.0f;
    grid.moveObject(obj);
    EXPECT_EQ(set(2, 0)->getCount(), 1);
    // 1000 / 256 = 3 has no cell, yet the object still leaves its old cell and the new position is
    // recorded.
    obj->fX = 1000.0f;
    grid.moveObject(obj); // out of the map
    EXPECT_EQ(set(2, 0)->getCount(), 0);
    EXPECT_EQ(obj->sSectorX[SECTORS_SHARED], 1000);
    grid.removeObject(obj); // finds nothing
    // Recorded x 1000 and new x -600 both lie outside the grid, so the slot is not touched.
    obj->fX = -600.0f;
    grid.moveObject(obj); // from no cell to no cell
    EXPECT_EQ(obj->sSectorX[SECTORS_SHARED], 1000);
    // -1 / 256 is 0, so positions from -255 to -1 still land in the first column; -256 gives
    // column -1, which has no cell.
    EXPECT_EQ(grid.getCellAt(-1, 0), grid.getCell(0, 0)) << "division toward zero";
    EXPECT_EQ(grid.getCellAt(-256, 0), nullptr);
}

TEST_F(SectorGrids, CountedCellsCountPerGoid)
{
    _OBJECT* obj = loose(300.0f, 300.0f);
    obj->goid = 77;
    counted.addObjectRef(obj);
    CSectorCell* c = cell(1, 1);
    // The second reference raises the count to 2 under the same key, so the first release returns
    // 1 and the entry stays. The release that reaches 0 removes the entry.
    c->addRef(obj);
    EXPECT_EQ(c->release(obj), 1);
    ASSERT_EQ(c->getEntryCount(), 1);
    EXPECT_EQ(c->getKey(0), 77);
    EXPECT_EQ(c->getCount(0), 1);
    EXPECT_EQ(counted.releaseObjectRef(obj), 0);
    EXPECT_EQ(c->getEntryCount(), 0);
    EXPECT_EQ(c->release(obj), -1) << "no entry";
    EXPECT_EQ(c->find(77), -1);

    // A moving reference goes with the object.
    counted.addObjectRef(obj);
    // The coordinate has already changed when the move is called, so the cell to release from is
    // found by the recorded position: row 1 from y 300, then row 2 from y 600.
    obj->fY = 600.0f;
    counted.moveObjectRef(obj);
    EXPECT_EQ(c->getEntryCount(), 0);
    // getCount takes an entry index, not a goid, hence the find first.
    EXPECT_EQ(cell(1, 2)->getCount(cell(1, 2)->find(77)), 1);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(SectorGrids, GoidZeroIsReportedThenCounted)
{
    _OBJECT* obj = loose(10.0f, 10.0f);
    obj->goid = 0;
    cell(0, 0)->addRef(obj);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "adding opsid 0 to sectors...");
    EXPECT_EQ(cell(0, 0)->find(0), 0);
}

TEST_F(SectorGrids, ReleasedGroupFailsTheConsistencyCheck)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    // The group has to exist before addRef, so that the new entry can hold it.
    CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    ASSERT_NE(group, nullptr);
    cell(1, 1)->addRef(obj);
    EXPECT_EQ(cell(1, 1)->getGroup(0), group);
    EXPECT_EQ(cell(1, 1)->findGroup(group), 0);
    EXPECT_TRUE(cell(1, 1)->checkConsistency(true));
    // Only the mark is set; the cell's entry still holds the group, and that combination is what
    // the check rejects.
    group->sMemberCount = kCmdGroupReleased;
    // The argument decides only whether a failure is reported; the result is false either way.
    EXPECT_FALSE(cell(1, 1)->checkConsistency(false));
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(cell(1, 1)->checkConsistency(true));
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "checkConsistency failed: aaargh...");
    // With the switch off the same bad entry passes. The switch is global, so it is turned on
    // again for the tests that follow.
    gSectorConsistencyChecks = false;
    EXPECT_TRUE(cell(1, 1)->checkConsistency(true));
    gSectorConsistencyChecks = true;
}

TEST_F(SectorGrids, GroupReferencesFileAtTheGroupsLastPosition)
{
    CSectorGrid lastPos{SECTORS_LASTPOS};
    lastPos.create(3, 3, NewSectorCell);
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    obj->goid = 5;
    lastPos.addGroupRef(obj); // no group: nothing
    CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    // The object stands in cell (1, 1), but the group's last position 600, 10 gives cell (2, 0),
    // and that is where the reference goes.
    group->lLastX = 600;
    group->lLastY = 10;
    lastPos.addGroupRef(obj);
    lastPos.addGroupRef(obj); // already held: not counted twice
    auto* c = dynamic_cast<CSectorCell*>(lastPos.getCell(2, 0));
    ASSERT_EQ(c->getEntryCount(), 1);
    EXPECT_EQ(c->getCount(0), 1);
    // Unlike addRef, the repeated call left the count at 1, so a single release brings it to 0.
    EXPECT_EQ(lastPos.releaseGroupRef(obj), 0);
}

TEST_F(SectorGrids, ObjectsFileThemselvesThroughTheObjectModel)
{
    // Hooks and grids must be in place before NewMain, because creating the object is what files
    // it here. A side of 1000 gives four columns, so x 900 has a cell.
    InstallSectorGrids();
    CreateSectorGrids(1000, 1000);
    _OBJECT* unit = NewMain(2, objtest::ROW_UNIT, 300.0f, 600.0f);
    auto partySet = [](int32_t x, int32_t y) { return GetSectorGrid(SECTORS_PARTY, 2).getObjectSetAt(x, y); };
    EXPECT_EQ(partySet(300, 600)->getCount(), 1);
    CSectorCell* c = GetSectorGrid(SECTORS_OBJECTS).getCountedCellAt(300, 600);
    ASSERT_NE(c, nullptr);
    EXPECT_GE(c->find(unit->goid), 0);
    // Changing the coordinate refiles nothing by itself; each grid has to be told through its own
    // hook call.
    unit->fX = 900.0f;
    GetObjectHooks().sectors.moveObject(SECTORS_PARTY, 2, unit);
    GetObjectHooks().sectors.moveObjectRef(SECTORS_OBJECTS, unit);
    EXPECT_EQ(partySet(300, 600)->getCount(), 0);
    EXPECT_EQ(partySet(900, 600)->getCount(), 1);
    EXPECT_EQ(c->find(unit->goid), -1);
    // Deleting the objects also takes them out of both grids. The unit pointer must not be used
    // after this.
    DeleteAllObjects();
    EXPECT_EQ(partySet(900, 600)->getCount(), 0);
    EXPECT_EQ(GetSectorGrid(SECTORS_OBJECTS).getCountedCellAt(900, 600)->getEntryCount(), 0);
}

TEST_F(SectorGrids, DetachingAGroupReleasesItsReferencesAndMarksIt)
{
    InstallSectorGrids();
    CreateSectorGrids(1000, 1000);
    _OBJECT* unit = NewMain(2, objtest::ROW_UNIT, 300.0f, 600.0f);
    CCmdGroup* group = GetOrCreateCmdGroup(unit, &unit->cmdGroupMembership);
    CSectorCell* objects = GetSectorGrid(SECTORS_OBJECTS).getCountedCellAt(300, 600);
    // No addGroupRef is called here: creating the group already filed the unit at the group's last
    // position.
    CSectorCell* last = GetSectorGrid(SECTORS_LASTPOS).getCountedCellAt(group->lLastX, group->lLastY);
    ASSERT_GE(last->find(unit->goid), 0);
    DetachCmdGroupFromSectors(&unit->cmdGroupMembership);
    EXPECT_EQ(group->sMemberCount, kCmdGroupReleased);
    EXPECT_EQ(objects->find(unit->goid), -1);
    EXPECT_EQ(last->find(unit->goid), -1);
}

// ---- the saved form ----

class SavedSectors : public SectorGrids
{
protected:
    void SetUp() override
    {
        SectorGrids::SetUp();
        InstallSectorGrids();
        // 600 by 300 gives three columns and two rows; a falls in cell (1, 0) and b in cell (2,
        // 1).
        CreateSectorGrids(600, 300);
        a = NewMain(3, objtest::ROW_UNIT, 300.0f, 100.0f);
        b = NewMain(1, objtest::ROW_BUILDING, 520.0f, 280.0f);
        GetSectorGrid(SECTORS_SHARED).addObject(b);
        GetOrCreateCmdGroup(a, &a->cmdGroupMembership);
    }
    std::vector<uint8_t> image()
    {
        _datastream out(1024);
        SaveSectorGrids(out);
        // Only the bytes up to the write position are taken, so comparing two images compares just
        // what was saved.
        return {out.getBuffer(), out.getBuffer() + out.getPos()};
    }
    _OBJECT* a = nullptr;
    _OBJECT* b = nullptr;
};

TEST_F(SavedSectors, SaveLoadsBackEqualWithGroupsFromTheGoids)
{
    const std::vector<uint8_t> saved = image();
    const CSectorCell* lastCell = GetSectorGrid(SECTORS_LASTPOS).getCountedCellAt(300, 100);
    ASSERT_EQ(lastCell->getEntryCount(), 1);
    // The pointer is kept before the counters are reset, so that the group found after loading can
    // be compared with it.
    CCmdGroup* group = lastCell->getGroup(0);
    GetSectorGrid(SECTORS_SHARED).clearCells();
    GetSectorGrid(SECTORS_LASTPOS).resetCounters();
    for (int16_t p = 0; p < kParties; ++p)
        GetSectorGrid(SECTORS_PARTY, p).clearCells();
    _datastream in(saved.data(), static_cast<int32_t>(saved.size()));
    ASSERT_TRUE(LoadSectorGrids(in));
    EXPECT_EQ(image(), saved);
    EXPECT_EQ(GetSectorGrid(SECTORS_SHARED).getObjectSetAt(520, 280)->getCount(), 1);
    EXPECT_EQ(GetSectorGrid(SECTORS_LASTPOS).getCountedCellAt(300, 100)->getGroup(0), group);

    // The marks in their order, "/psectors" last.
    const std::string text(saved.begin(), saved.end());
    size_t at = 0;
    for (const char* mark : {"psectors", "psector", "pbsectors", "tsectors", "ssectors", "osectors", "osectors_lp",
                             "/psectors"}) {
        at = text.find(mark, at);
        ASSERT_NE(at, std::string::npos) << mark;
    }
    // The closing mark is nine characters long, so this proves that nothing follows it.
    EXPECT_EQ(at + 9, saved.size());
}

TEST_F(SavedSectors, ChunkOfAnotherMapSizeOrDamagedIsRefusedWhole)
{
    // The writer lambda captures nothing, so the list must be static; it is cleared because it
    // outlives the test body.
    static std::vector<std::string> log;
    log.clear();
    log_close();
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter([](const char* text) { log.emplace_back(text); });
    const std::vector<uint8_t> saved = image();
    CreateSectorGrids(1000, 300); // another level: four columns
    // This unit stands in column 3, which the saved three-column image lacks. A refused load must
    // leave it filed, as the comparison with the image taken next shows.
    _OBJECT* c = NewMain(2, objtest::ROW_UNIT, 900.0f, 100.0f);
    const std::vector<uint8_t> before = image();
    _datastream in(saved.data(), static_cast<int32_t>(saved.size()));
    EXPECT_FALSE(LoadSectorGrids(in));
    EXPECT_EQ(image(), before);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().rfind("[E] sector grids:", 0), 0u) << log.back();

    // Cut from the image of the current map, so the size fits and only the three missing bytes at
    // the end can cause the refusal.
    std::vector<uint8_t> cut(before.begin(), before.end() - 3);
    _datastream short_(cut.data(), static_cast<int32_t>(cut.size()));
    EXPECT_FALSE(LoadSectorGrids(short_));
    EXPECT_EQ(image(), before);
    EXPECT_NE(c, nullptr);
    log_setConsoleWriter(nullptr);
    log_close();
}

} // namespace
