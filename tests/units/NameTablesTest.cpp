// Name tables of the program's vocabulary: counts, first-match lookups, the crossed pairs, the
// selection sections, and the level objects' group mapping by name.
#include "kmgen_lib/_enumTable.h"
#include "kmgen_lib/_frame.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/TileGroups.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "units/HandlerTable.h"
#include "units/NameTables.h"

#include "support/LevelFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace km;

// Pins the tables that pair names with numbers, which the program reads by name, by value or by
// position. The first tests look up chosen entries in both directions, count the rows and check
// that names and values do not repeat. The selection table gets its own test because its section
// rows share the value -1. The last test writes a level to a temporary folder and loads it, to
// show the type table at work: stored type numbers are translated through the names saved with
// them.
TEST(NameTables, LookupsFindTheFirstEntryIgnoringCase)
{
    // Serves both directions: in byName the value is the expected answer, in byValue the name is,
    // with null for a value the table must not know.
    struct Case
    {
        const char* what;
        const _enumTable& table;
        const char* name;
        // A result of -1 means no entry in the name lookups, but negative numbers are not all
        // failures: TRANSFUNC_NONE really is -100.
        _enumTable::Value value;
    };
    // By name (case ignored) to a value, -1 when there is none.
    const Case byName[] = {
        {"type", ObjectTypeNames(), "group_hu_htank", 100},
        {"crossed smoke 4", ObjectTypeNames(), "EMITTER_SMOKE_4", 259},
        {"crossed smoke 5", ObjectTypeNames(), "EMITTER_SMOKE_5", 258},
        {"crossed ai 2", ObjectTypeNames(), "EMITTER_EXPLOSION_AI_2", 1247},
        {"crossed ai 3", ObjectTypeNames(), "EMITTER_EXPLOSION_AI_3", 1246},
        {"hu 2 below hu 1", ObjectTypeNames(), "EMITTER_EXPLOSION_HU_2", 1237},
        {"eb green", ObjectTypeNames(), "GROUP_RES_EB_GREEN", 9},
        {"eb blue", ObjectTypeNames(), "GROUP_RES_EB_BLUE", 10},
        {"yb green", ObjectTypeNames(), "GROUP_RES_YB_GREEN", 699},
        {"yb blue", ObjectTypeNames(), "GROUP_RES_YB_BLUE", 700},
        {"cb blue", ObjectTypeNames(), "GROUP_RES_CB_BLUE", 1088},
        {"cb green", ObjectTypeNames(), "GROUP_RES_CB_GREEN", 1092},
        {"unknown type", ObjectTypeNames(), "GROUP_HU_NOTHING", -1},
        {"easing none", TransFuncNames(), "TRANSFUNC_NONE", -100},
        {"easing", TransFuncNames(), "transfunc_easein", 4},
        {"tile command", TileGroupCmdNames(), "fadeOutGroup", 4},
        {"tile command last", TileGroupCmdNames(), "SHOCKWAVE", 14},
        {"align", AlignNames(), "BR", 9},
        {"anim play", AnimPlayNames(), "PingPong", 1},
        {"sm", SmNames(), "SM_TOCV_FIXWIDTH", 3},
        {"smmf", SmmfNames(), "SMMF_SINUS_Y", 3},
        {"group command", GroupCmdNames(), "GROUPCMD_SQUADACTION_ISPOSSIBLE", 252},
    };
    // The crossed rows keep numbers that run against their names, such as EMITTER_SMOKE_4 at 259
    // and EMITTER_SMOKE_5 at 258. Putting them in order would make a name select the other type.
    for (const Case& c : byName)
        EXPECT_EQ(c.table.getValue(c.name, true), c.value) << c.what;
    // By value to a name, null when there is none.
    const Case byValue[] = {
        {"no type 6", ObjectTypeNames(), nullptr, 6},
        {"type", ObjectTypeNames(), "GROUP_HU_HTANK", 100},
        {"barrack is not selectable", TypeSelectionNames(), nullptr, 16},
        {"the first section row", TypeSelectionNames(), "--                 unit -------------------------",
         -1},
        {"selectable", TypeSelectionNames(), "GROUP_HU_HTANK", 100},
        {"route opcode", RouteCmdNames(), "RA_CMD_IP_KEEPPATHASOBSTACLE", 0xB000},
        {"route command word", RouteCmdNames(), "RA_CMD_IP_KEEPPATHASOBSTACLE", 0xB123 & kRouteCmdMask},
        {"first route opcode", RouteCmdNames(), "RA_CMD_BREAK", 0x0800},
        {"no route opcode 0", RouteCmdNames(), nullptr, 0},
        {"state", CmdNames(), "CMD_GET_LOCATION", 51},
        {"state 31", CmdNames(), "CMD_GET_ROUTE_EXT", 31},
        {"no state 8", CmdNames(), nullptr, 8},
        {"group command", GroupCmdNames(), "GROUPCMD_WAITFORTRIGGER", 70},
        {"group command gap", GroupCmdNames(), nullptr, 6},
        {"group command gap 34", GroupCmdNames(), nullptr, 34},
    };
    // A value held by several rows gives the first one: -1 in the selection table returns the unit
    // section row although three more follow. A route command word must be masked before the
    // lookup, as 0xB123 becomes 0xB000.
    for (const Case& c : byValue) {
        if (c.name)
            EXPECT_STREQ(c.table.getName(c.value), c.name) << c.what;
        else
            EXPECT_EQ(c.table.getName(c.value), nullptr) << c.what;
    }
}

TEST(NameTables, EntryCountsAndUniqueValues)
{
    struct Case
    {
        const char* what;
        const _enumTable& table;
        int count;
    };
    const Case cases[] = {
        {"types", ObjectTypeNames(), 175},
        {"selection", TypeSelectionNames(), 103},
        {"group commands", GroupCmdNames(), 67},
        {"states", CmdNames(), 24},
        {"route", RouteCmdNames(), 22},
        {"heights", HeightLevelNames(), 3},
        {"tile", TileGroupCmdNames(), 15},
        {"easing", TransFuncNames(), 6},
        {"align", AlignNames(), 9},
        {"sm", SmNames(), 4},
        {"smmf", SmmfNames(), 4},
        {"anim", AnimPlayNames(), 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.table.getCount(), c.count) << c.what;
        // Its 103 rows include four section rows with the value -1, so there can be at most 100
        // different values and the check below would fail. The comparison is by address and relies
        // on the accessor returning the same table each time.
        if (&c.table == &TypeSelectionNames())
            continue;
        // A set drops repeats, so its size equals the row count only when no entry occurs twice.
        // Names are compared here with their case, unlike in the lookups above.
        std::set<_enumTable::Value> values;
        std::set<std::string> names;
        for (int i = 0; i < c.table.getCount(); ++i) {
            values.insert(c.table.getEntryValue(i));
            names.insert(c.table.getEntryName(i));
        }
        EXPECT_EQ(static_cast<int>(values.size()), c.count) << c.what;
        EXPECT_EQ(static_cast<int>(names.size()), c.count) << c.what;
    }
    // Far more rows than the 175 named types: a row number without a name, such as 6, is normal.
    EXPECT_EQ(ObjectTypeRowCount(), 1379);
}

// The rows are not in numeric order, 100, 500 and then 0, and callers that go by index depend on
// that. The last row's 0 belongs to the choice that changes nothing.
TEST(NameTables, HeightLevelsAreReadByPosition)
{
    const _enumTable& heights = HeightLevelNames();
    EXPECT_EQ(heights.getEntryValue(0), 100);
    EXPECT_EQ(heights.getEntryValue(1), 500);
    EXPECT_EQ(heights.getEntryValue(2), 0);
    EXPECT_STREQ(heights.getEntryName(0), "(1)100 - low plateau");
    EXPECT_STREQ(heights.getEntryName(2), "--- don't change ---");
}

TEST(NameTables, SelectionSectionsAreSortedNamesOfTypesUnderFullRows)
{
    const _enumTable& selection = TypeSelectionNames();
    // Each size leaves out the section row itself: 22 + 9 + 38 + 30 names and 4 section rows make
    // the 103 rows of the table.
    const std::vector<std::pair<std::string, int>> sections = {
        {"--                 unit -------------------------", 22},
        {"--              general -------------------------", 9},
        {"--           unit_armed -------------------------", 38},
        {"--              emitter -------------------------", 30},
    };
    // Runs on through the whole table across the sections, so one row too many or too few shifts
    // what follows and shows up as a mismatch.
    int i = 0;
    for (const auto& [row, size] : sections) {
        ASSERT_LT(i, selection.getCount());
        EXPECT_EQ(selection.getEntryName(i), row);
        EXPECT_EQ(row.size(), 49u);
        EXPECT_EQ(selection.getEntryValue(i), -1);
        ++i;
        // Starts empty for each section because the sorting begins anew there. The strict
        // comparison also rules out a name listed twice in one section.
        std::string previous;
        for (int k = 0; k < size; ++k, ++i) {
            const std::string name = selection.getEntryName(i);
            EXPECT_LT(previous, name) << "section " << row;
            EXPECT_EQ(selection.getEntryValue(i), ObjectTypeNames().getValue(name.c_str(), false)) << name;
            // Needed beside the line above: a name unknown to the type table would give -1 on both
            // sides and pass as equal.
            EXPECT_NE(selection.getEntryValue(i), -1) << name;
            const bool emitter = name.rfind("EMITTER_", 0) == 0;
            // Checks both directions: an EMITTER_ name outside the emitter section fails, and so
            // does any other name inside it.
            EXPECT_EQ(emitter, row.find("emitter") != std::string::npos) << name;
            previous = name;
        }
    }
    EXPECT_EQ(i, selection.getCount());
}

TEST(NameTables, LevelObjectsMapStoredTypesByTheirNames)
{
    testsupport::TempDir dir;
    testsupport::LevelFixture fixture(dir.path());
    // The level is loaded by a relative path, so the current folder must be the temporary one.
    // Locals end in reverse order, which leaves the folder before the directory object goes.
    testsupport::CurrentFolderScope folder(dir.path());
    // Written with type 5 named like the program's row 100 and type 7 under a name it lacks.
    fixture.typeNames = {"", "", "", "", "", "group_hu_htank", "", "ghost"};
    testsupport::FixtureLevel level;
    level.placements = {{5, 1, 0, 0, 1}, {7, 1, 0, 0, 2}};
    ASSERT_TRUE(fixture.writeLevel(level));
    // Hooks are global, so they are reset before the handlers are installed and the load does not
    // depend on what an earlier test left.
    ResetLevelHooks();
    ResetObjectHooks();
    InstallObjectTypeHandlers();
    auto table = std::make_unique<OpsTable>();
    EXPECT_EQ(LoadLevelObjects("Levels\\mission1", table.get(), 0), 0);
    ASSERT_EQ(table->sCount, 2);
    // Stored type 5 carries the name group_hu_htank, which is found without regard to case and
    // becomes row 100.
    EXPECT_EQ(table->records[0].sGroup, 100);
    // The name ghost is not in the program's table, so the object keeps its stored number 7
    // instead of being dropped.
    EXPECT_EQ(table->records[1].sGroup, 7);
    ClearLevelObjects(table.get());
    ResetLevelHooks();
    ResetObjectHooks();
}
