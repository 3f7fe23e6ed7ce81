// The level object file: placement records, the type mapping, shapes of every version, damaged files.
#include "MapTestSupport.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/ObjectList.h"
#include "map/3DShapeGrid.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "gfx/NamedRef.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "support/BoxAnswers.h"
#include "support/LevelFixture.h"
#include "support/QuietErrors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace km;
using testsupport::FixtureLevel;
using testsupport::FixturePlacement;
using testsupport::FixtureShape;
using testsupport::LevelFixture;

namespace {

using testsupport::QuietRaise;

// Writes small levels through LevelFixture into a temporary folder, loads them with
// LoadLevelObjects and compares the placement table, the 3D shape objects, the log and the message
// boxes with what the file held. Several tests reopen the written ".OBD" as a CChunkFile and
// change or delete chunks before loading again. The last argument of the loader picks the part:
// the tests use 2 for placements, 1 for shapes and 0 for both. Placements land in the fixture's
// table, shapes in the global object list, so a test that loads shapes twice has to delete the
// objects in between.
struct LevelObjectsTest : ::testing::Test
{
    // The folder scope lets the tests pass relative names such as "Levels\\mission1". Boxes are
    // answered with Ok and recorded, so a load that complains does not wait for a user.
    LevelObjectsTest() : fixture(dir.path()), folder(dir.path()), boxes(platform::BoxAnswer::Ok) {}
    void SetUp() override
    {
        SetMapHooks(&hooks);
        _exception::setErrorHook(QuietRaise);
        g_ItemDb.clear();
        InitObjectStore();
        table = std::make_unique<OpsTable>();
    }
    void TearDown() override
    {
        // The table is emptied while it still exists. The rest of the teardown puts back
        // process-wide state (objects, parties, hooks) that would otherwise reach the next test.
        ClearLevelObjects(table.get());
        DeleteAllObjects();
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        _exception::setErrorHook(nullptr);
        SetMapHooks(nullptr);
        ResetLevelHooks();
        ResetObjectHooks();
    }
    std::string obd() const { return fixture.levelFile("mission1", ".OBD"); }
    // Walks the global object list and keeps the objects of the shape group that really have a
    // shape. The pointers are borrowed from the objects, so they have to be fetched again after
    // DeleteAllObjects. The order is that of the list, which the tests expect to match the file.
    std::vector<C3DShapeGrid*> shapes() const
    {
        std::vector<C3DShapeGrid*> out;
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
            auto* obj = static_cast<_OBJECT*>(n->pObj);
            if (obj->sGroup == GROUP_3DSHAPE && obj->pShape)
                out.push_back(obj->pShape);
        }
        return out;
    }

    // Declared first because the members after it are built from its path. Destruction runs in
    // reverse, so the folder scope ends before the temporary folder goes away.
    testsupport::TempDir dir;
    LevelFixture fixture;
    testsupport::CurrentFolderScope folder;
    testsupport::BoxAnswers boxes;
    maptest::RecordingHooks hooks;
    std::unique_ptr<OpsTable> table;
};

} // namespace

TEST(OpsRecord, StoredBytesAndNameSlot)
{
    _OPSRECORD r;
    // The values are chosen so that byte order and sign show: 0x0102 must be stored as 02 01, and
    // -2 as FE FF.
    r.sGroup = 0x0102;
    r.sParty = 3;
    r.sX = -2;
    r.sY = 0x1234;
    r.sOpsId = 77;
    r.sParent = 5;
    r.ulFlags = 0x0A;
    r.sValue = -1;
    r.usDirection = 0x8010;
    r.typeArea[0] = 'H';
    r.typeArea[1] = 'Q';
    r.ulReserved = 0xDEADBEEF;
    char name[] = "hq";
    r.pName = name;
    uint8_t bytes[kOpsRecordSize];
    EncodeOpsRecord(r, bytes);
    // pName is set, yet the byte at offset 32 is just 1: the slot records that a name exists, not
    // its address. The reserved value sits right before it, at 28 to 31, as EF BE AD DE.
    const uint8_t expected[kOpsRecordSize] = {0x02, 0x01, 3,    0,    0xFE, 0xFF, 0x34, 0x12, 77,  0,   5,
                                              0,    0x0A, 0,    0,    0,    0xFF, 0xFF, 0x10, 0x80, 'H', 'Q',
                                              0,    0,    0,    0,    0,    0,    0xEF, 0xBE, 0xAD, 0xDE, 1,
                                              0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kOpsRecordSize),
              std::vector<uint8_t>(expected, expected + kOpsRecordSize));
    _OPSRECORD back;
    // One byte too few must be refused before a field is touched, so the group still has its
    // initial 0.
    EXPECT_FALSE(DecodeOpsRecord(back, bytes, kOpsRecordSize - 1));
    EXPECT_EQ(back.sGroup, 0);
    ASSERT_TRUE(DecodeOpsRecord(back, bytes, kOpsRecordSize));
    EXPECT_EQ(back.usDirection, 0x8010);
    EXPECT_EQ(back.ulReserved, 0xDEADBEEFu);
    EXPECT_EQ(back.pName, nullptr); // the slot never becomes a pointer
}

TEST_F(LevelObjectsTest, WrittenPlacementsReadBackWithNamesAndParameters)
{
    // The position in this list is the type number stored in the file, so here 1 is "unit" and 2
    // is "hq".
    fixture.typeNames = {"none", "unit", "hq"};
    FixtureLevel level;
    // The second placement has an empty name and an empty parameter, to show that these come back
    // as null pointers and not as empty strings.
    level.placements = {{1, 2, 100, 200, 11, OPSF_CREATE, "alpha", "grp_bridge"}, {2, 3, 300, 400, 12, 0, "", ""}};
    ASSERT_TRUE(fixture.writeLevel(level));
    bool loadedFlag = false;
    // The hook refers to a local variable, so it must not outlive the test; ResetLevelHooks in
    // TearDown removes it.
    GetLevelHooks().setObjectsLoaded = [&] { loadedFlag = true; };
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 2), 0);
    EXPECT_TRUE(loadedFlag);
    ASSERT_EQ(table->sCount, 2);
    const _OPSRECORD& a = table->records[0];
    EXPECT_EQ(a.sGroup, 1);
    EXPECT_EQ(a.sParty, 2);
    EXPECT_EQ(a.sOpsId, 11);
    EXPECT_EQ(a.ulFlags, OPSF_CREATE);
    EXPECT_STREQ(a.pName, "alpha");
    ASSERT_NE(a.pParam1, nullptr);
    EXPECT_STREQ(a.pParam1->getName(), "grp_bridge");
    // A placement with one parameter fills the first reference and leaves the second null.
    EXPECT_EQ(a.pParam2, nullptr);
    EXPECT_EQ(table->records[1].pName, nullptr);
    EXPECT_EQ(table->records[1].sGroup, 2);
    EXPECT_TRUE(boxes.requests.empty());
}

// The loader translates a stored number to its name in the file's mapping and then looks that name
// up among the program's types. The four placements take four different ways through this:
// renamed, not listed, listed but unknown, and negative.
TEST_F(LevelObjectsTest, GroupMappingMovesRenamedTypesAndDropsUnlistedOnes)
{
    // Written with type 5 named "tank"; the program knows "tank" as 12 and has no "ghost".
    fixture.typeNames = {"", "", "", "", "", "tank", "", "ghost"};
    FixtureLevel level;
    level.placements = {{5, 1, 0, 0, 1}, {6, 1, 0, 0, 2}, {7, 1, 0, 0, 3}, {-1, 1, 0, 0, 4}};
    ASSERT_TRUE(fixture.writeLevel(level));
    // Thirteen rows make 12 the last valid number. The file says "tank" and the program "TANK", so
    // the match has to ignore case. The vector must outlive the loads, because the hook hands out
    // pointers into its strings.
    std::vector<std::string> program(13);
    program[12] = "TANK";
    GetLevelHooks().typeCount = [&] { return 13; };
    GetLevelHooks().typeName = [&](int16_t row) { return program[static_cast<size_t>(row)].c_str(); };
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    ASSERT_EQ(table->sCount, 4);
    EXPECT_EQ(table->records[0].sGroup, 12);
    EXPECT_EQ(table->records[1].sGroup, -1); // not listed
    EXPECT_EQ(table->records[2].sGroup, 7);  // listed, unknown name: keeps its number
    EXPECT_EQ(table->records[3].sGroup, -1); // negative stays

    // Without "[GroupMapping]" the groups stay as stored.
    CChunkFile file;
    ASSERT_TRUE(file.open(obd().c_str(), CChunkFile::kUpdate));
    ASSERT_TRUE(file.findChunk("[GroupMapping]") && file.deleteChunk());
    file.close();
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    // The same records that became 12 and -1 above now keep 5 and 6, so the change came from the
    // mapping and not from the stored records.
    EXPECT_EQ(table->records[0].sGroup, 5);
    EXPECT_EQ(table->records[1].sGroup, 6);
}

TEST_F(LevelObjectsTest, DamagedPlacementCountsAndRecords)
{
    fixture.typeNames = {"", "one", "two"};
    FixtureLevel level;
    level.placements = {{1, 1, 0, 0, 1}, {2, 1, 0, 0, 2}};
    ASSERT_TRUE(fixture.writeLevel(level));
    // Overwrites the 16-bit count at the start of the "[Objects]" data and leaves the records
    // alone, so that count and records disagree.
    auto setCount = [&](int16_t n) {
        CChunkFile file;
        ASSERT_TRUE(file.open(obd().c_str(), CChunkFile::kUpdate));
        ASSERT_TRUE(file.findChunk("[Objects]") && file.seekChunkData(0) && file.writeInt16(n));
        file.close();
    };
    // Three announced and two present leaves one missing. The load still succeeds with the two
    // good records and names the difference in a box.
    setCount(3);
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    EXPECT_EQ(table->sCount, 2);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, "1 illegal records in .ops - structure found... repaired that for you.");

    // A count beyond the 2048 places of the table is logged and must not be used as a loop or
    // index limit; the two real records are still read.
    setCount(5000);
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    EXPECT_TRUE(hooks.logged("[E] LoadLevelObjects: 5000 placements announced, the table holds 2048"));
    EXPECT_EQ(table->sCount, 2);

    // A record cut short counts as missing instead of becoming a zero record of group 0.
    setCount(2);
    {
        CChunkFile file;
        ASSERT_TRUE(file.open(obd().c_str(), CChunkFile::kUpdate));
        // Removes the record of type 1, moves to the remaining one and adds an "[object]" of only
        // two bytes, far less than kOpsRecordSize. The count of 2 matches the number of chunks
        // again, so only the length of the new one can give it away.
        ASSERT_TRUE(file.gotoChunkPath("[Objects]", "[object]"));
        ASSERT_TRUE(file.deleteChunk());
        ASSERT_TRUE(file.gotoChunkPath("[Objects]", "[object]"));
        ASSERT_TRUE(file.addChunk("[object]") && file.writeInt16(9));
        file.close();
    }
    // The earlier loads left their boxes in the list, and the check below expects exactly one.
    boxes.requests.clear();
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    EXPECT_EQ(table->sCount, 1);
    // The surviving record of type 2 has moved to index 0, so the table has no gap.
    EXPECT_EQ(table->records[0].sGroup, 2);
    ASSERT_EQ(boxes.requests.size(), 1u);
}

TEST_F(LevelObjectsTest, MissingFileOrObjectsChunkShowsTheBox)
{
    EXPECT_EQ(LoadLevelObjects("Levels\\none", table.get(), 2), -1);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, "Error reading to .OBD-file...");
    EXPECT_EQ(boxes.requests[0].caption, "Oops...");
    FixtureLevel level;
    ASSERT_TRUE(fixture.writeLevel(level));
    CChunkFile file;
    ASSERT_TRUE(file.open(obd().c_str(), CChunkFile::kUpdate));
    // With the file present but its placements gone, a load that wants placements fails, while a
    // load of shapes alone succeeds.
    ASSERT_TRUE(file.findChunk("[Objects]") && file.deleteChunk());
    file.close();
    EXPECT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 2), -1);
    EXPECT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 1), 0); // shapes need no placements
}

TEST_F(LevelObjectsTest, ShapesOfEveryVersionGetTheirObjects)
{
    FixtureLevel level;
    ASSERT_TRUE(fixture.writeLevel(level));
    const std::vector<C3DShapeCV> cvs = {testsupport::FixtureCV(0.5f, 0.25f, 0xFF00FF00u, 10.0f, -4.0f),
                                        testsupport::FixtureCV(1, 1, 0xFFFFFFFFu, 20, 30)};
    // Each row gives the stored version, whether the version is written at all, and the values
    // expected after loading. A file without a version must read like version 0. The unknown
    // version 9 leaves the order at its default of 2048 instead of the stored 77.
    const struct
    {
        int16_t version;
        bool withVersion;
        int16_t order;         // read back
        float scroll2Period;   // default unless version 1 or 2 stored it
        float waveAmpX;        // default unless version 2 stored it
    } cases[] = {{0, true, 77, 1000.0f, 4.0f}, {0, false, 77, 1000.0f, 4.0f}, {1, true, 77, 1000.0f, 4.0f},
                 {2, true, 77, 1000.0f, 4.0f}, {9, true, 2048, 1000.0f, 4.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        FixtureShape shape;
        shape.x = 320;
        shape.y = 160;
        shape.order = 77;
        shape.cvs = cvs;
        FixtureShape bare;
        bare.withCVs = false;
        ASSERT_TRUE(LevelFixture::WriteShapes(obd(), c.version, {shape, bare}, -1, c.withVersion));
        // A load adds shape objects to the list, so without this the second round would find four
        // instead of two.
        DeleteAllObjects();
        ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 1), 0);
        const std::vector<C3DShapeGrid*> found = shapes();
        ASSERT_EQ(found.size(), 2u);
        const C3DShapeGrid& s = *found[0];
        EXPECT_EQ(s.sOrder, c.order);
        EXPECT_EQ(s.fScroll2Period, c.scroll2Period);
        EXPECT_EQ(s.sModifier, SMMF_NONE);
        EXPECT_EQ(s.fWaveAmpX, c.waveAmpX);
        // The box must still be marked as outdated after loading, because it has to be computed
        // from the vertices just read.
        EXPECT_TRUE(s.ucDirty & C3DShape::kDirtyBox);
        // The vertices are expected for version 9 too: they have a chunk of their own, which does
        // not depend on the shape record being understood.
        ASSERT_EQ(s.cvs.size(), 2u);
        EXPECT_EQ(s.cvs[0].ulColor, 0xFF00FF00u);
        EXPECT_EQ(s.cvs[0].y, -4.0f);
        EXPECT_TRUE(found[1]->cvs.empty()); // no "[CVs]": still an object
    }
}

TEST_F(LevelObjectsTest, DamagedShapesKeepDefaultsAndRefuseVertexCounts)
{
    FixtureLevel level;
    ASSERT_TRUE(fixture.writeLevel(level));
    FixtureShape shape;
    shape.order = 5;
    shape.cvs = {{}, {}};
    ASSERT_TRUE(LevelFixture::WriteShapes(obd(), 2, {shape}, 40)); // record cut short
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 1), 0);
    ASSERT_EQ(shapes().size(), 1u);
    // The order of 5 was written, but a record cut to 40 bytes is not taken, so the default stays.
    // The two vertices survive in their own chunk.
    EXPECT_EQ(shapes()[0]->sOrder, 2048);
    EXPECT_EQ(shapes()[0]->cvs.size(), 2u);

    // A vertex count larger than its chunk.
    CChunkFile file;
    ASSERT_TRUE(file.open(obd().c_str(), CChunkFile::kUpdate));
    // Puts a huge count in the first four bytes of "[CVs]". The reader has to compare it with the
    // chunk size before reserving memory; the shape itself stays, without vertices.
    ASSERT_TRUE(file.gotoChunkPath("[Shapes]", "[Shape]", "[CVs]") && file.seekChunkData(0) &&
                file.writeInt32(0x7FFFFFFF));
    file.close();
    DeleteAllObjects();
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 1), 0);
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_TRUE(shapes()[0]->cvs.empty());
    EXPECT_TRUE(hooks.logged("[E] LoadLevelObjects: a shape's control vertices do not fit their chunk"));
}

TEST_F(LevelObjectsTest, ModeZeroClearsAndWriterStoresShapeObjects)
{
    fixture.typeNames = {"a", "b"};
    FixtureLevel level;
    level.placements = {{1, 1, 0, 0, 1, OPSF_CREATE, "n", "p"}};
    level.shapes = {FixtureShape{}};
    ASSERT_TRUE(fixture.writeLevel(level));
    ASSERT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    EXPECT_EQ(table->sCount, 1);
    ASSERT_EQ(shapes().size(), 1u);
    // Changes the live object after loading, so the vertex found after the round trip can only
    // have come from the object and not from the first file.
    shapes()[0]->cvs.push_back(testsupport::FixtureCV(0.1f, 0.2f, 7u, 3.0f, 4.0f));

    // The writer stores the table and every 3D shape object as version 2; the reader gets it back.
    ASSERT_EQ(WriteLevelObjects("Levels\\copy", table.get(), 0), 0);
    // Both the objects and the table are emptied first, so the checks after the next load cannot
    // pass on leftovers.
    DeleteAllObjects();
    ClearLevelObjects(table.get());
    EXPECT_EQ(table->sCount, 0);
    EXPECT_EQ(table->records[0].pName, nullptr);
    ASSERT_EQ(LoadLevelObjects("Levels\\copy", table.get(), 0), 0);
    EXPECT_STREQ(table->records[0].pName, "n");
    ASSERT_EQ(shapes().size(), 1u);
    ASSERT_EQ(shapes()[0]->cvs.size(), 1u);
    EXPECT_EQ(shapes()[0]->cvs[0].ulColor, 7u);

    // Writing into a folder that does not exist fails with the box and keeps nothing half-written.
    boxes.requests.clear();
    EXPECT_EQ(WriteLevelObjects("Levels\\no\\such", table.get(), 0), -1);
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].text, "Error writing to .OBD-file...");
}
