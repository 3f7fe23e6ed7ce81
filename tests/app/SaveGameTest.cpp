// Save games: the grid record's runs, the save registry, a saved level read back into a fresh
// state, and files that are refused before the load changes anything.
#include "app/GameControl.h"
#include "app/LevelStart.h"
#include "app/RleGrid.h"
#include "app/SaveGame.h"
#include "app/SaveGameObjects.h"
#include "app/WorldStateChecksum.h"
#include "app/SaveRegistry.h"
#include "control/PartyRelations.h"
#include "control/RouteServer.h"
#include "gamescript/GameFlow.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapLayers.h"
#include "map/Tiles.h"
#include "objects/store/BuildList.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/store/GameEvents.h"
#include "objects/ObjectSaveForm.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
#include "platform/FaultInjection.h"
#include "platform/FileReplace.h"
#include "services/ColorFade.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"
#include "services/SavedGames.h"
#include "services/ShellState.h"
#include "services/ScreenState.h"

#include "support/FixedLocalTime.h"
#include "support/SaveGameFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// Builds one run of a grid record as the reader expects it: the two mark bytes 0x14 0x13, the
// count as four bytes with the lowest first, then the run's cells. A count of 6 gives 14 13 06 00
// 00 00. The count isn't checked against the cells, so the damaged cases can state one that
// doesn't fit.
std::vector<uint8_t> RunBytes(uint32_t count, std::vector<uint8_t> cells)
{
    std::vector<uint8_t> out = {0x14, 0x13, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
    out.insert(out.end(), cells.begin(), cells.end());
    return out;
}

// The ten bytes that open a grid record: width and height as 32-bit values, then the bytes per
// cell as a 16-bit value. Nothing is checked here, so a test can also ask for a negative width or
// four-byte cells.
std::vector<uint8_t> Header(int32_t w, int32_t h, uint16_t width)
{
    SaveWriter out;
    out.i32(w).i32(h).u16(width);
    return out.bytes;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The cells as bytes of the given width (little-endian).
std::vector<uint8_t> Cells(const std::vector<uint16_t>& values, int width)
{
    // With width 1 only the low byte of a value is kept; with width 2 the low byte comes first, so
    // 300 becomes 2C 01.
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        if (width == 2)
            out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

// Sizes the grid before its cells are allocated, then fills it row by row: value i goes to column
// i % w and row i / w. In a grid 3 wide, value 5 lands at column 2, row 1. There must be no more
// than w * h values.
void FillGrid(km::_mrb& grid, int32_t w, int32_t h, int width, const std::vector<uint16_t>& values)
{
    grid.setSize(w, h, static_cast<int16_t>(width));
    grid.data_alloc();
    for (size_t i = 0; i < values.size(); ++i)
        grid.cell_set(static_cast<int32_t>(i) % w, static_cast<int32_t>(i) / w, values[i]);
}

constexpr uint32_t kLit = kRleLiteralBit;

// Every live main object by number: its stored record (pointer slots left out) and what its
// pointers reach: path, build list, leader factors, sets, member list and command group.
std::map<int16_t, std::vector<uint8_t>> ObjectImages()
{
    // Keyed by object number, so two worlds compare equal even if their lists hold the objects in
    // a different order.
    std::map<int16_t, std::vector<uint8_t>> images;
    for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
        const auto& obj = *static_cast<const km::_OBJECT*>(n->pObj);
        std::vector<uint8_t>& out = images[obj.sObjNr];
        // The two empty arguments stand where the links to other objects would go. What those
        // pointers reach is appended below instead, since addresses differ between the saved and
        // the loaded world.
        km::WriteStoredObject(obj, {}, {}, out);
        km::WriteStoredPathPoints(obj, out);
        km::WriteStoredPathSegments(obj, out);
        if (obj.pBuildList)
            km::WriteStoredBuildList(*obj.pBuildList, out);
        if (obj.pLeaderFactors)
            km::WriteStoredLeaderFactors(obj.pLeaderFactors, out);
        const km::CObjectSet* sets[] = {obj.collections[0].pSet, obj.collections[1].pSet, obj.collections[2].pSet,
                                        obj.pResLinks, static_cast<const km::CObjectSet*>(obj.pFxList)};
        for (const km::CObjectSet* set : sets) {
            // The leading 0 or 1 keeps a missing set apart from an empty one, and shows which of
            // the five sets is missing.
            out.push_back(set ? 1 : 0);
            if (set)
                km::WriteStoredObjectSet(set->members(), out);
        }
        if (const km::CObjectList* list = obj.cmdGroupMembership.pCmdGroupList)
            for (km::CObjectList::Node* m = list->first(); m; m = m->pNext)
                out.push_back(static_cast<uint8_t>(m->pObj->sObjNr));
        if (obj.cmdGroupMembership.pCmdGroup)
            km::WriteStoredCmdGroup(*obj.cmdGroupMembership.pCmdGroup, out);
        if (const km::CCmdList* cmds = obj.cmdGroupMembership.pCmdList)
            for (const km::CCmdNode* node = cmds->pFirst; node; node = node->pNext) {
                uint8_t stored[km::kCmdNodeStoredSize];
                km::WriteCmdNode(*node, stored);
                out.insert(out.end(), stored, stored + sizeof stored);
                // The current command is a pointer into this list, so it is recorded as a flag on
                // its node. A load that restored the commands but pointed at the wrong one would
                // show up here.
                out.push_back(node == obj.cmdGroupMembership.pCurrentCmd ? 1 : 0);
                if (node->pszText2)
                    out.insert(out.end(), node->pszText2, node->pszText2 + std::strlen(node->pszText2));
            }
        // The last two bytes cover links that lead to the object rather than from it: membership
        // in the party objects' list, and whether looking up its goid finds this very object.
        out.push_back(km::gPartyObjects->contains(&obj) ? 1 : 0);
        out.push_back(km::gObjectUidMap.getObject(obj.goid) == &obj ? 1 : 0);
    }
    return images;
}

} // namespace

// Each case is written and compared byte for byte with a record built by hand, then read back and
// compared cell by cell. The third case, in 1-byte cells, gives a 10-byte header and runs of 8, 7
// and 7 bytes, 32 bytes in all.
TEST(RleGrid, EqualRunsAndLiteralRunsCoverTheGridInOneAndTwoByteCells)
{
    struct Case
    {
        const char* what;
        int32_t w, h;
        std::vector<uint16_t> cells;
        // (count, cells of the run) in order.
        std::vector<std::pair<uint32_t, std::vector<uint16_t>>> runs;
    };
    // The expected runs also fix where the writer switches kind: in 1 2 3 3 4 the literal run
    // stops before the first 3, the equal pair gets a repeat run of its own, and the single last
    // cell is a literal run of one.
    const std::vector<Case> cases = {
        {"all equal: one repeat run", 3, 2, {7, 7, 7, 7, 7, 7}, {{6, {7}}}},
        {"no equal neighbours: one literal run", 4, 1, {1, 2, 1, 2}, {{4 | kLit, {1, 2, 1, 2}}}},
        {"two equal, then a different last cell", 5, 1, {1, 2, 3, 3, 4}, {{2 | kLit, {1, 2}}, {2, {3}}, {1 | kLit, {4}}}},
        {"one cell: a literal run of one", 1, 1, {300}, {{1 | kLit, {300}}}},
    };
    for (int width : {1, 2}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (width == 1 ? ", 1-byte cells" : ", 2-byte cells"));
            std::vector<uint16_t> cells = c.cells;
            // One-byte cells can't hold 300, so the input and the expected values are both cut to
            // the low byte, 44. The cut changes no other case, and no neighbours become equal
            // through it, so the same runs are expected at both widths.
            if (width == 1)
                for (uint16_t& v : cells)
                    v &= 0xFF;
            km::_mrb grid;
            FillGrid(grid, c.w, c.h, width, cells);
            SaveWriter out;
            WriteRleGrid(grid, out);
            std::vector<uint8_t> expected = Header(c.w, c.h, static_cast<uint16_t>(width));
            for (const auto& [count, values] : c.runs) {
                std::vector<uint16_t> v = values;
                if (width == 1)
                    for (uint16_t& x : v)
                        x &= 0xFF;
                const auto run = RunBytes(count, Cells(v, width));
                expected.insert(expected.end(), run.begin(), run.end());
            }
            EXPECT_EQ(out.bytes, expected);

            km::_mrb back;
            SaveReader in(out.bytes);
            ASSERT_TRUE(ReadRleGrid(in, back));
            // The reader must stop exactly behind the last run, because in a save other data can
            // follow a grid in the same stream.
            EXPECT_EQ(in.left(), 0u);
            // Width and cell size are asserted first because the raw comparison below takes its
            // length from the expected sizes.
            ASSERT_EQ(back.getWidth(), c.w);
            ASSERT_EQ(back.getBytesPerCell(), width);
            EXPECT_EQ(std::memcmp(back.getData(), grid.getData(), static_cast<size_t>(c.w * c.h * width)), 0);
        }
    }
}

// The reader must refuse each record and leave the target grid with its old size and cells, so a
// caller never sees a half-read grid.
TEST(RleGrid, RecordsThatDoNotCoverTheGridExactlyLeaveItAsItWas)
{
    // Each record is wrong in one way. The empty run is followed by a run that covers all four
    // cells, so only the count of 0 can be the reason. The cut literal run promises three 2-byte
    // cells, 6 bytes, and brings 4. 65536 by 32768 is 2^31 cells, one more than a signed 32-bit
    // count can hold.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"a run past the grid", Join({Header(2, 2, 1), RunBytes(5, {1})})},
        {"runs short of the grid", Join({Header(2, 2, 1), RunBytes(3, {1})})},
        {"an empty run", Join({Header(2, 2, 1), RunBytes(0, {1}), RunBytes(4, {1})})},
        {"a wrong run mark", Join({Header(1, 1, 1), {0x15, 0x13, 1, 0, 0, 0, 9}})},
        {"a literal run cut short", Join({Header(3, 1, 2), RunBytes(3 | kLit, {1, 0, 2, 0})})},
        {"four-byte cells", Join({Header(1, 1, 4), RunBytes(1, {1, 0, 0, 0})})},
        {"a grid claiming 2^31 cells in one run", Join({Header(65536, 32768, 1), RunBytes(0x7FFFFFFF, {1})})},
        {"a negative width", Join({Header(-1, 2, 1), RunBytes(2, {1})})},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        km::_mrb grid;
        // The target starts as a 2 by 1 grid holding 5 and 6, a size that none of the records
        // states, so a changed width gives away a reader that resized too early.
        FillGrid(grid, 2, 1, 1, {5, 6});
        SaveReader in(bytes);
        EXPECT_FALSE(ReadRleGrid(in, grid));
        EXPECT_EQ(grid.getWidth(), 2);
        EXPECT_EQ(grid.cell_get(1, 0), 6u);
    }
}

// Covers both directions: saving turns pointers into keys with add and keyOf, and loading turns
// keys back into pointers with append and resolve. Key 0 stands for the null pointer in both.
TEST(SaveRegistry, KeysPointersOnceAndResolvesOnlyWhatWasEntered)
{
    CSaveRegistry registry;
    int a = 0, b = 0;
    EXPECT_TRUE(registry.add(4, &a, 0));
    EXPECT_FALSE(registry.add(4, &a, 0)) << "the same pointer twice";
    EXPECT_FALSE(registry.add(0, &b, 1)) << "size 0";
    EXPECT_FALSE(registry.add(4, nullptr, 1));
    EXPECT_TRUE(registry.add(8, &b, 12));
    EXPECT_EQ(registry.count(), 2);
    EXPECT_EQ(registry.keyOf(&a), 1u);
    // Keys count up from 1 in the order of entry, and a refused add uses none up: three calls fail
    // between the two that succeed, yet b still gets key 2.
    EXPECT_EQ(registry.keyOf(&b), 2u);
    EXPECT_EQ(registry.keyOf(nullptr), 0u);
    EXPECT_TRUE(registry.contains(&b));

    CSaveRegistry loaded;
    int x = 0;
    // The third argument is the key as the file gave it, so keys need not start at 1 or be
    // consecutive while loading.
    EXPECT_TRUE(loaded.append(12, 8, 7, &x));
    EXPECT_FALSE(loaded.append(12, 8, 7, &x)) << "a key entered twice";
    EXPECT_FALSE(loaded.append(1, 8, 0, &x)) << "key 0";
    EXPECT_EQ(loaded.resolve(0), nullptr);
    EXPECT_EQ(loaded.resolve(99), nullptr) << "an unknown key";
    EXPECT_EQ(loaded.entries()[0].used, 0);
    EXPECT_EQ(loaded.resolve(7), &x);
    // Only a resolve that finds its entry counts as a use. The lookups of key 0 and key 99 before
    // it left the count at 0.
    EXPECT_EQ(loaded.entries()[0].used, 1);
    loaded.clear();
    EXPECT_EQ(loaded.count(), 0);
}

namespace {

// Shared ground for the tests that write real save files. The level, parties and objects are
// global, so they are reset before and after each test, and the files go into a temporary
// directory that belongs to the test.
class SaveGameFiles : public ::testing::Test
{
protected:
    void SetUp() override { reset(); }
    void TearDown() override
    {
        reset();
        // The fault hook is global too. Clearing it here keeps a test that stops early at a failed
        // ASSERT from making the writes of later tests fail.
        platform::SetWriteFaultHook({});
    }

    static void reset() { testsupport::ResetSaveState(); }
    static void makeLevel() { testsupport::MakeSaveFixtureLevel(); }

    // A unit of party 1 in the fixture's level.
    static km::_OBJECT* newUnit()
    {
        return km::CreateObject(1, 1, 200.0f, 200.0f, nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                                km::gObjectList, km::gObjectPool);
    }

    // Loads the save into a world reset as a fresh process has it, the fixture's map standing in
    // for the level's data.
    static bool loadAfterReset(const std::string& file)
    {
        reset();
        // A level start leaves the wait at 1, so a test that finds 0 afterwards knows that the
        // value came from the save.
        g_lLevelStartWait = 1;
        // The steps are one global set of functions. They are copied before one is replaced and
        // put back whether or not the load succeeds; a test that swaps a step must do the same, or
        // later tests run with its replacement.
        LevelStartSteps saved = GetLevelStartSteps();
        GetLevelStartSteps().readLevelData = [] { km::gMapLayers.create(160, 96, 2); };
        const bool loaded = ReadSaveGame(file.c_str());
        GetLevelStartSteps() = saved;
        return loaded;
    }

    std::string path(const char* name) const { return dir.path() + "/savegames/" + name; }

    static bool check(const std::string& file, std::string& reason)
    {
        km::CChunkFile f;
        // A file that can't even be opened also answers false, but leaves the reason untouched.
        // Tests that care which chunk was refused therefore look at the reason as well.
        return f.open(file.c_str(), km::CChunkFile::kMemoryImage) && CheckSaveGame(f, reason);
    }

    testsupport::TempDir dir;
};

} // namespace

// Saves the fixture's level, notes what matters about it, wipes the state and then calls the chunk
// loaders one by one instead of ReadSaveGame. That way a failure points at the chunk that caused
// it.
TEST_F(SaveGameFiles, ALevelSavedReadsBackIntoAFreshState)
{
    // The save stamps the local time into its info chunk. A fixed clock lets the test check the
    // year, the minute and the text shown in the saved-games list.
    testsupport::FixedLocalTime clock({2026, 12, 15, 14, 5, 0, 0, 2});
    makeLevel();
    g_lLevelStartWait = 0; // the level script has said its start is done
    const std::string file = path("one.sg");
    ASSERT_TRUE(SaveGame(file, "before the bridge"));
    std::string reason;
    ASSERT_TRUE(check(file, reason)) << reason;

    // Everything to be compared is copied out before the reset below, which clears the globals it
    // was read from. The map is 5 columns by 3 rows, so this holds 15 tiles of layer 0.
    const std::vector<uint16_t> layer0Before = [] {
        std::vector<uint16_t> v;
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < 5; ++column)
                v.push_back(km::gMapLayers.getMinTileAt(0, column, row));
        return v;
    }();
    const PartyRecord party1 = g_Parties[1];
    const std::map<int16_t, std::vector<uint8_t>> objects = ObjectImages();
    // Guards the comparison further down: two empty maps would be equal as well, so the fixture
    // has to hold its five objects here.
    ASSERT_EQ(objects.size(), 5u);
    const uint32_t checksum = WorldStateChecksum();
    const uint32_t colour3 = km::GetPartyColor(3);
    const uint32_t shade3 = km::GetPartyColorShade(3);
    reset();
    g_lLevelStartWait = 1; // as every level start leaves it

    km::CChunkFile f;
    ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kMemoryImage));
    SaveInfo info;
    ASSERT_TRUE(LoadInfoChunk(f, info));
    EXPECT_EQ(info.name, "before the bridge");
    EXPECT_EQ(info.level, "levels\\l01");
    EXPECT_EQ(info.mapName, "First Steps");
    EXPECT_EQ(info.version, "1.06");
    EXPECT_EQ(info.gameTick, 123456);
    EXPECT_EQ(info.date[0], 2026);
    EXPECT_EQ(info.date[4], 5);
    // Reading the info chunk fills the struct; the game tick, the start wait and the map's name
    // are checked only after this call has put them into the globals.
    ApplySaveInfo(info);
    EXPECT_EQ(g_lGameTick, 123456);
    EXPECT_EQ(g_lLevelStartWait, 0) << "the loaded world ticks on";
    EXPECT_EQ(g_strMapDisplayName, "First Steps");
    ASSERT_TRUE(LoadMapChunk(f));
    ASSERT_EQ(km::gMapLayers.layers.size(), 2u);
    for (int32_t row = 0, i = 0; row < 3; ++row)
        for (int32_t column = 0; column < 5; ++column, ++i)
            EXPECT_EQ(km::gMapLayers.getMinTileAt(0, column, row), layer0Before[static_cast<size_t>(i)]);
    EXPECT_EQ(km::gMapLayers.getMinTileAt(1, 2, 2), 700);
    EXPECT_EQ(km::gMapLayers.layers[1]->count, 3);
    ASSERT_TRUE(LoadPartiesChunk(f));
    EXPECT_TRUE(g_Parties[1].bInUse);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, party1.sSupplyUsed);
    EXPECT_EQ(g_Parties[1].upgradeStates, party1.upgradeStates);
    EXPECT_EQ(g_Parties[1].enabledTypes, party1.enabledTypes);
    EXPECT_EQ(g_Parties[1].buildingRestrictions, party1.buildingRestrictions);
    EXPECT_EQ(g_Parties[1].lSiloData[1], 44);
    EXPECT_EQ(g_Parties[1].opsIds, party1.opsIds);
    EXPECT_EQ(g_Parties[2].sRace, 2);
    ASSERT_TRUE(LoadObjectChunks(f));
    // Comparing the whole maps only says whether they differ. To find the object behind a failure,
    // compare the two maps number by number.
    EXPECT_TRUE(ObjectImages() == objects) << "every record and what it links comes back";
    EXPECT_EQ(WorldStateChecksum(), checksum);
    ASSERT_TRUE(LoadBgridChunk(f));
    ASSERT_NE(km::GetOpsIdGrid(), nullptr);
    EXPECT_EQ(km::GetOpsIdGrid()->cell_get(2, 3), 17u);
    // A cell that was never set must come back as the "none" value. It is cast because the grid's
    // cells are 16 bits wide.
    EXPECT_EQ(km::GetOpsIdGrid()->cell_get(0, 0), static_cast<uint16_t>(km::kOpsIdNone));
    ASSERT_TRUE(LoadNetworksChunk(f));
    ASSERT_TRUE(LoadTriggersChunk(f));
    ASSERT_TRUE(LoadSectorsChunk(f));
    // Starts as false, so the true expected below must have been read from the chunk.
    bool ui = false;
    ASSERT_TRUE(LoadMiscChunk(f, ui));
    EXPECT_TRUE(ui);
    EXPECT_EQ(km::gPartyRelations.relation(2, 1), 4);
    EXPECT_EQ(g_screenFade.lTargetColor, 0x80102030u);
    ASSERT_EQ(km::gGameEvents.records().size(), 1u);
    EXPECT_EQ(km::gGameEvents.records()[0].lTime, 1000);
    EXPECT_EQ(km::GetPartyColor(3), colour3);
    EXPECT_EQ(km::GetPartyColorShade(3), shade3);
    EXPECT_EQ(g_cinescope.sDirection, 1);
    EXPECT_EQ(g_cinescope.fPosition, 0.5f);
    ASSERT_TRUE(LoadScriptStateChunk(f));
    EXPECT_EQ(FrozenThreadIds(), (std::vector<int32_t>{4, 8}));

    // The saved-games list reads the same file.
    g_SavedGames.clear();
    ASSERT_TRUE(ReadSavedGameInfo(file.c_str()));
    EXPECT_EQ(g_SavedGames[0].strName, "before the bridge");
    EXPECT_EQ(g_SavedGames[0].strVersion, "1.06");
    EXPECT_EQ(g_SavedGames[0].strDate, "2026/12/15 14:05");
    g_SavedGames.clear();
}

// Older files: no "[version]" counts as 1.01 and loads, and one "[networks]" does as two do.
TEST_F(SaveGameFiles, OlderFormsWithoutVersionOrSecondNetworksLoad)
{
    makeLevel();
    const std::string file = path("old.sg");
    ASSERT_TRUE(SaveGame(file, "old"));
    {
        km::CChunkFile f;
        // Opened for update so that chunks can be deleted in the file itself. The block closes it
        // before the check opens the same path again.
        ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kUpdate));
        ASSERT_TRUE(f.gotoChunkPath("[info]", "[version]"));
        ASSERT_TRUE(f.deleteChunk());
        ASSERT_TRUE(f.findChunk("[chunks]"));
        ASSERT_TRUE(f.gotoNextChunk());
        // The chunk is reached by its place right behind "[chunks]", so its name is checked before
        // it is deleted. One "[networks]" chunk has to remain for the load below.
        ASSERT_EQ(f.getChunkName(), "[networks]");
        ASSERT_TRUE(f.deleteChunk());
        f.close();
    }
    std::string reason;
    ASSERT_TRUE(check(file, reason)) << reason;
    km::CChunkFile f;
    ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kMemoryImage));
    SaveInfo info;
    ASSERT_TRUE(LoadInfoChunk(f, info));
    // The default of 1.01 is expected from two separate readers, the info chunk's loader here and
    // the saved-games list below, and they have to agree.
    EXPECT_EQ(info.version, "1.01");
    EXPECT_TRUE(LoadNetworksChunk(f));
    g_SavedGames.clear();
    ASSERT_TRUE(ReadSavedGameInfo(file.c_str()));
    EXPECT_EQ(g_SavedGames[0].strVersion, "1.01");
    g_SavedGames.clear();
}

// A write that fails anywhere leaves the save that was there, and the answer says so.
TEST_F(SaveGameFiles, AFailedWriteKeepsTheOldSave)
{
    makeLevel();
    const std::string file = path("keep.sg");
    ASSERT_TRUE(SaveGame(file, "first"));
    std::string before;
    ASSERT_TRUE(platform::ReadWholeFile(file, before));
    for (platform::WriteStep failing : {platform::WriteStep::Write, platform::WriteStep::Flush,
                                        platform::WriteStep::Rename}) {
        // Counted anew for each failing step. The hook answers true to make a step fail: for Write
        // the first five calls pass and the sixth fails, while Flush and Rename fail on their
        // first call. Writes are counted only in the round that fails them.
        int writes = 0;
        platform::SetWriteFaultHook([&](platform::WriteStep step) {
            // Let the first few writes through so the failure lands inside a chunk.
            return step == failing && (step != platform::WriteStep::Write || ++writes > 5);
        });
        EXPECT_FALSE(SaveGame(file, "second"));
        // The hook is taken out before the file is read back, so the comparison runs without
        // faults. Equal bytes mean that the old save stayed whole, including its name "first".
        platform::SetWriteFaultHook({});
        std::string after;
        ASSERT_TRUE(platform::ReadWholeFile(file, after));
        EXPECT_EQ(after, before);
    }
}

// A damaged file is refused before the first step of the load runs.
TEST_F(SaveGameFiles, ADamagedFileIsRefusedBeforeTheLoadChangesAnything)
{
    makeLevel();
    const std::string file = path("bad.sg");
    ASSERT_TRUE(SaveGame(file, "bad"));
    {
        km::CChunkFile f;
        ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kUpdate));
        ASSERT_TRUE(f.findChunk("[parties]"));
        // Only bytes inside the chunk's data are changed, so the file still opens and its chunks
        // are still found. The refusal has to come from the check of the party records, which is
        // why the reason must name "[parties]".
        ASSERT_TRUE(f.seekChunkData(2 + 4 + 2));
        ASSERT_TRUE(f.writeChunkData("PARTY", 5)); // the first record's mark
        f.close();
    }
    std::string reason;
    EXPECT_FALSE(check(file, reason));
    EXPECT_NE(reason.find("[parties]"), std::string::npos) << reason;

    LevelStartSteps saved = GetLevelStartSteps();
    bool stepRan = false;
    // The replacement only notes that it was called. If the load got as far as releasing the party
    // objects, the flag would show it.
    GetLevelStartSteps().releasePartyObjects = [&] { stepRan = true; };
    EXPECT_FALSE(ReadSaveGame(file.c_str()));
    EXPECT_FALSE(stepRan);
    // The world wasn't reset after saving, so this is still the fixture's own tick: the refused
    // load must leave the running game alone.
    EXPECT_EQ(g_lGameTick, 123456);
    GetLevelStartSteps() = saved;
}

// The header chunk's row must hold the level and the game's counters: a row whose link skips them, or
// that lacks one, is refused before anything changes, where the reader alone would go on from
// defaults.
TEST_F(SaveGameFiles, AHeaderRowThatHidesTheLevelOrTheCountersIsRefused)
{
    makeLevel();
    const std::string file = path("header.sg");
    ASSERT_TRUE(SaveGame(file, "header"));
    std::string bytes;
    ASSERT_TRUE(platform::ReadWholeFile(file, bytes));
    std::map<std::string, int32_t> row; // the header chunk's row: name to position
    {
        km::CChunkFile f;
        ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kMemoryImage));
        // The second call steps from "[info]" to the first chunk inside it. The loop below
        // therefore notes the current chunk before it moves on; a plain while loop would miss the
        // first one.
        ASSERT_TRUE(f.gotoChunkPath("[info]") && f.gotoSubChunk());
        do
            row[f.getChunkName()] = f.getChunkPos();
        while (f.gotoNextChunk());
    }
    const int32_t mapAt = row["[map]"], posAt = row["[pos]"], groupsAt = row["[qs]"];
    // Looking up a name the row lacks gives position 0, so this also fails if one of the three
    // chunks is missing. It fixes their order as well: map, then pos, then qs, which the cases
    // below depend on.
    ASSERT_TRUE(mapAt > 0 && posAt > mapAt && groupsAt > posAt);
    // Returns a copy of the file in which the chunk at the given position links to another one.
    // The link is the four bytes at offset 8 of the chunk's header, lowest byte first; 0 ends the
    // row.
    const auto setNext = [](std::string b, int32_t at, int32_t next) {
        for (int i = 0; i < 4; ++i)
            b[static_cast<size_t>(at + 8 + i)] = static_cast<char>(static_cast<uint32_t>(next) >> (8 * i));
        return b;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // In the first case the row jumps from "[map]" straight to "[qs]" and passes over "[pos]". In
    // the second "[pos]" points back to "[map]", so following the links would go round without
    // end. In the third the row stops at "[map]".
    const Case cases[] = {
        {"a link past the counters", setNext(bytes, mapAt, groupsAt)},
        {"a link back to the row's start", setNext(bytes, posAt, mapAt)},
        {"the row ending before the counters", setNext(bytes, mapAt, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stream is a temporary that closes at the end of the statement, so the whole file is
        // on disk before the check opens it.
        std::ofstream(path("bad.sg"), std::ios::binary | std::ios::trunc) << c.bytes;
        std::string reason;
        EXPECT_FALSE(check(path("bad.sg"), reason));
        EXPECT_NE(reason.find("[info]"), std::string::npos) << reason;
        LevelStartSteps saved = GetLevelStartSteps();
        bool stepRan = false;
        GetLevelStartSteps().releasePartyObjects = [&] { stepRan = true; };
        EXPECT_FALSE(ReadSaveGame(path("bad.sg").c_str()));
        // The steps go back before the expectations, because the replacement holds a reference to
        // a local variable of this loop pass.
        GetLevelStartSteps() = saved;
        EXPECT_FALSE(stepRan);
        EXPECT_EQ(g_lGameTick, 123456);
    }
}

// The whole load over the level start's steps: the world ticks on (the start wait stays as the
// save had it), the parties take part as in the saved game although the shapes' step marks them
// by the level's placements, the region maps are made from the level's own map as at a level
// start (not from the saved map with what was built on it), and the world's phase comes back
// last with the unit that waited for its route still waiting and the start resources that waited
// for a network still kept.
TEST_F(SaveGameFiles, ALoadedLevelRunsOnWithItsPartiesInPlay)
{
    makeLevel();
    g_lLevelStartWait = 0;
    km::ProjectSeedRand(4242);
    const std::string file = path("whole.sg");
    ASSERT_TRUE(SaveGame(file, "whole"));
    const bool inUse = g_Parties[1].bInUse;
    ASSERT_TRUE(inUse);
    ASSERT_FALSE(g_Parties[3].bInUse);
    // The fixture leaves one route request waiting and some start resources kept for party 2.
    // Asserting both here makes sure that the comparisons after the load have something to
    // compare.
    ASSERT_EQ(km::GetRouteServer().queue().size(), 1u);
    const int16_t waiting = km::GetRouteServer().queue()[0].object.sObjNr;
    const km::CPrice kept = km::gResNetworks.pendingStartResources(2);
    ASSERT_GT(kept.amounts[0], 0.0f);
    reset();
    g_lLevelStartWait = 1;
    // Seeded differently after the save, so finding 4242 again proves that the random state came
    // from the file.
    km::ProjectSeedRand(1);

    LevelStartSteps saved = GetLevelStartSteps();
    GetLevelStartSteps().readLevelData = [] { km::gMapLayers.create(160, 96, 2); };
    // The saved map holds a min-tile the level's own map does not.
    uint16_t prepathedTile = 0;
    // Notes the tile at the moment the region maps are made. At that point the map must still be
    // the level's own, without the tile 700 that the saved map has there.
    GetLevelStartSteps().runPrepathing = [&] { prepathedTile = km::gMapLayers.getMinTileAt(1, 2, 2); };
    // Marks the opposite of the saved game: party 3 in use and party 1 not. The load passes only
    // if the saved flags are applied after this step.
    GetLevelStartSteps().loadLevelShapes = [] {
        for (int party = 1; party < kPartyCount; ++party)
            g_Parties[party].bInUse = party == 3;
    };
    EXPECT_TRUE(ReadSaveGame(file.c_str()));
    GetLevelStartSteps() = saved;
    EXPECT_NEAR(static_cast<double>(g_lLevelStartTime), km::GetTimeMs(), 1000.0)
        << "the load stamps its start on the clock that the level start and the statistics read";
    EXPECT_EQ(prepathedTile, km::kNoMinTile);
    EXPECT_EQ(km::gMapLayers.getMinTileAt(1, 2, 2), 700) << "the saved map is in place after the region maps";
    EXPECT_EQ(g_lLevelStartWait, 0);
    EXPECT_TRUE(g_Parties[1].bInUse);
    EXPECT_FALSE(g_Parties[3].bInUse) << "a party with placements but not in the saved game stays out";
    EXPECT_EQ(g_lGameTick, 123456);
    EXPECT_EQ(km::ProjectRandState(), 4242u);
    ASSERT_EQ(km::GetRouteServer().queue().size(), 1u);
    EXPECT_EQ(km::GetRouteServer().queue()[0].object.sObjNr, waiting);
    EXPECT_EQ(km::GetPendingRouteCount(waiting), 1);
    EXPECT_EQ(km::gResNetworks.pendingStartResources(2).amounts[0], kept.amounts[0]);
    EXPECT_EQ(km::gResNetworks.pendingStartResources(2).amounts[2], kept.amounts[2]);
}

// Effects only look: a save leaves out those in flight, and the game's uids go on after a load as
// they did in the game that was saved, whatever the effects' own counter stood at.
TEST_F(SaveGameFiles, ALoadedGameCountsAndNumbersItsObjectsAsTheSavedGameDoes)
{
    makeLevel();
    g_lLevelStartWait = 0;
    // The cosmetic switch is on only while the object is created. Left on, it would also affect
    // the units made later, which must get ordinary uids.
    const auto effect = [](float x) {
        km::gAllocCosmetic = true;
        km::_OBJECT* e = km::CreateObject(0, 0, x, 80.0f, nullptr, nullptr, km::kFromType, km::kFromType,
                                          km::kFromType, km::gObjectList, km::gObjectPool);
        km::gAllocCosmetic = false;
        e->otao.sKind = 1;
        return e;
    };
    // Moves the effects' counter away from its base, so that the test would notice if its position
    // had any influence on the game's own uids.
    km::gNextCosmeticUid = km::kCosmeticUidBase + 0xFF;
    const km::_OBJECT* first = effect(60.0f);
    effect(70.0f);
    ASSERT_GE(first->uid, km::kCosmeticUidBase);
    EXPECT_FALSE(IsSavedObject(first));
    const std::string file = path("effects.sg");
    ASSERT_TRUE(SaveGame(file, "effects"));
    // Taken while both effects are still in the world. The loaded world has none, so the values
    // can only match if the count and the checksum leave effects out.
    const int32_t count = WorldStateObjectCount();
    const uint32_t checksum = WorldStateChecksum();
    // Made after the save and after the checksum, so these two units show which uids the saved
    // game hands out next. The loaded game must give its next two units the same ones.
    const uint32_t next[2] = {newUnit()->uid, newUnit()->uid};
    ASSERT_LT(next[1], km::kCosmeticUidBase);
    ASSERT_TRUE(loadAfterReset(file));
    EXPECT_EQ(WorldStateObjectCount(), count);
    EXPECT_EQ(WorldStateChecksum(), checksum);
    for (const km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext)
        EXPECT_LT(static_cast<const km::_OBJECT*>(n->pObj)->uid, km::kCosmeticUidBase) << "no effect came back";
    EXPECT_EQ(newUnit()->uid, next[0]);
    EXPECT_EQ(newUnit()->uid, next[1]);
}

// A save written before effects were left out holds them among the game's objects, by their
// cosmetic uids: a load leaves them out, and the game counts and numbers its objects as it would.
TEST_F(SaveGameFiles, AnOlderSavesEffectsDoNotComeBack)
{
    makeLevel();
    g_lLevelStartWait = 0;
    // Saved as a game object, then given an effect's uid in the file, as an older save has it.
    constexpr uint32_t kMarked = 0x7FFFF0A1u, kEffectUid = km::kCosmeticUidBase + 0x101;
    km::_OBJECT* effect = newUnit();
    effect->uid = kMarked;
    const std::string file = path("older.sg");
    ASSERT_TRUE(SaveGame(file, "older"));
    const int32_t count = WorldStateObjectCount();
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Both uids as they stand in the file, lowest byte first: 0x7FFFF0A1 is A1 F0 FF 7F. The
    // length is given because the second text holds a zero byte, which would otherwise end it
    // after two bytes.
    const std::string marked("\xA1\xF0\xFF\x7F", 4), cosmetic("\x01\x01\x00\x80", 4);
    ASSERT_EQ(cosmetic, std::string(reinterpret_cast<const char*>(&kEffectUid), 4));
    const size_t at = bytes.find(marked);
    ASSERT_NE(at, std::string::npos);
    // With a second match it would be unclear which one is the object's uid, and the replacement
    // could change something else.
    ASSERT_EQ(bytes.find(marked, at + 1), std::string::npos) << "the uid stands once in the file";
    // Four bytes replace four, so every position stored in the file stays right.
    bytes.replace(at, 4, cosmetic);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_TRUE(loadAfterReset(file));
    // The marked unit was counted as a game object before the save, so exactly one object is
    // missing after the load.
    EXPECT_EQ(WorldStateObjectCount(), count - 1);
    for (const km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext)
        EXPECT_LT(static_cast<const km::_OBJECT*>(n->pObj)->uid, km::kCosmeticUidBase) << "an effect came back";
    // The effect's high uid must not pull the game's counter up with it: the next unit still gets
    // a uid below the cosmetic base.
    EXPECT_LT(newUnit()->uid, km::kCosmeticUidBase);
}

// A file cut anywhere, in a chunk's header or in its data, is refused by the check, so a load of it
// changes nothing.
TEST_F(SaveGameFiles, AFileCutShortIsRefusedWhereverItEnds)
{
    makeLevel();
    const std::string file = path("whole.sg");
    ASSERT_TRUE(SaveGame(file, "whole"));
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The mildest cut comes first, with just the last byte missing. The loop adds two more for
    // each chunk it walks over.
    std::vector<size_t> cuts = {bytes.size() - 1};
    {
        km::CChunkFile f;
        ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kMemoryImage));
        for (bool ok = f.gotoFirstChunk(); ok; ok = f.gotoNextChunk()) {
            const km::ChunkHeader& h = f.getChunkHeader();
            // Half a header behind the chunk's start, so the file ends inside the header. The next
            // cut falls in the middle of the data; for a chunk without data that is right behind
            // its header.
            cuts.push_back(static_cast<size_t>(h.ownPos + km::ChunkHeader::kSize / 2));
            cuts.push_back(static_cast<size_t>(h.dataPos + h.dataSize / 2));
        }
    }
    // Makes sure the walk really found the chunks: more than 20 cuts takes at least ten of them,
    // at two each plus the first cut.
    ASSERT_GT(cuts.size(), 20u);
    for (const size_t cut : cuts) {
        std::ofstream(path("cut.sg"), std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
        std::string reason;
        EXPECT_FALSE(check(path("cut.sg"), reason)) << "cut at " << cut << " of " << bytes.size();
    }
}
