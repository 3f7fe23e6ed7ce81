// What AI scripts ask before they act: unit-type and weapon figures, the tuning setters that
// change nothing, the battle simulation over placed squads, path requests against a fake route
// server and probes placed among static obstacles.
#include "control/CirclePush.h"
#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/ScriptVarPathProbe.h"
#include "gamescript/ScriptVarPrice.h"
#include "kmgen_lib/csb.h"
#include "map/MapLayers.h"
#include "objects/commands/CmdProcess.h"
#include "objects/store/ObjectHooks.h"
#include "zaririvo_lib/ScriptServices.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using km::_OBJECT;
using V = km::ItemDbValue;

// The scripts below write these rows as plain numbers, such as 13, 82 or 328. Changing a constant
// here means changing those texts too.
constexpr int16_t ROW_TROOPER = 13; // normal weapon in both modes: energy 100, gun, costs
constexpr int16_t ROW_GUN = 82;     // 10 damage per second, range 0-300, aim mode 2
constexpr int16_t ROW_SHORT = 83;   // a range cell with one element
constexpr int16_t ROW_ARMOUR = 80;
constexpr int16_t ROW_ENEMY = 328;  // normal weapon in mode 0: energy 150, gun
constexpr int16_t ROW_BARRACK = 16; // no mobile unit
constexpr int16_t ROW_STONE = 903;  // push-circle objects

class AiQueriesTest : public objtest::ObjectWorld
{
protected:
    // Widens the item table, since the cells used below reach up to column 469.
    AiQueriesTest() { columnCount = 600; }
    void SetUp() override
    {
        // The cells are filled in before ObjectWorld::SetUp runs. Cells for a new case belong
        // above that call as well.
        extraCells[ROW_ARMOUR] = {{145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}};
        extraCells[ROW_TROOPER] = {{1, V::Int(100)},     {98, V::Int(3)},           {144, V::Int(ROW_ARMOUR)},
                                   {3, V::Int(ROW_GUN)}, {20, V::Int(ROW_BARRACK)}, {27, V::Int(3)},
                                   {29, V::Int(2)},      {80, V::Int(10)},          {81, V::Int(20)},
                                   {82, V::Int(30)},     {83, V::Int(40)}};
        extraCells[ROW_ENEMY] = {
            {1, V::Int(150)}, {98, V::Int(3)}, {144, V::Int(ROW_ARMOUR)}, {3, V::Int(ROW_GUN)}};
        extraCells[ROW_GUN] = {{2, V::Int(200)},
                               {98, V::Int(2)},
                               {138, V::Int(0)},
                               {417, V::Int(1)},
                               {469, V::Int(2)},
                               {128, Ints({1, 1000, 10})},
                               {129, Floats({0.0f, 300.0f})},
                               {338, V::Int(2)}};
        // The upper range is the second element of the cell in the gun's row, 300 in {0, 300}.
        // This cell has one element, so the query is expected to answer 0 and not 250.
        extraCells[ROW_SHORT] = {{98, V::Int(2)}, {129, Ints({250})}};
        extraCells[ROW_BARRACK] = {{98, V::Int(1)}};
        extraCells[ROW_STONE] = {{98, V::Int(6)}};
        extraCells[524][413] = V::Float(1.0f);
        ObjectWorld::SetUp();
        // One test makes party 2 an enemy of party 1. The relations are global, so they are reset
        // before and after each test.
        km::gPartyRelations.reset();
        m_mapWidth = km::gMapLayers.width;
        m_mapHeight = km::gMapLayers.height;
        km::gMapLayers.width = km::gMapLayers.height = 4096;
    }
    void TearDown() override
    {
        km::gMapLayers.width = m_mapWidth;
        km::gMapLayers.height = m_mapHeight;
        // Runs after each test, although the probe test alone creates the grids.
        km::DestroyGlobalSectorGrids();
        // A path request that was never served leaves its object with a pending count. Cleared
        // here, it cannot make an object of the next test look as if it were still waiting.
        km::ClearPendingRouteCounts();
        km::gPartyRelations.reset();
        km::gObjectUidMap.clear();
        ObjectWorld::TearDown();
    }

    // A placed squad of one object under the opsid.
    _OBJECT* place(int16_t party, int16_t row, int32_t opsId, float x = 500.0f, float y = 500.0f)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->goid = opsId;
        // The battle simulation receives squads by this id, so an object that is not registered
        // here would be missing from the fight.
        km::gObjectUidMap.set(opsId, obj);
        return obj;
    }

    // A text as the script's output shows it: without blanks.
    static std::string Squeezed(std::string text)
    {
        std::erase(text, ' ');
        return text;
    }

    // "array.int ids" filled with the comma-separated numbers.
    static std::string Ids(const std::string& list)
    {
        // Splits at the commas. For "401, 999" the first number ends at 3, and the second runs to
        // the end of the text at 8, since the missing comma is replaced by the length. The start
        // then becomes 9 and the loop ends. The blank before 999 stays and does no harm in the
        // script. An empty list would give one empty number, so callers pass at least one.
        std::vector<std::string> numbers;
        size_t start = 0;
        while (start <= list.size()) {
            const size_t end = std::min(list.find(',', start), list.size());
            numbers.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        std::string text = "array.int ids;\nids.size = " + std::to_string(numbers.size()) + ";\n";
        for (size_t i = 0; i < numbers.size(); ++i)
            text += "ids[" + std::to_string(i) + "] = " + numbers[i] + ";\n";
        return text;
    }

    // Runs the script; each print of "#serve" lets the fake route server answer what it was asked.
    std::string run(const std::string& source)
    {
        std::string output;
        // The marker is caught while the script is still running, so the answer arrives between
        // two of its statements and the path object is still alive. It has to be printed alone,
        // because the whole text is compared.
        SetScriptOutputSink([&](const char* text) {
            if (std::string(text) == "#serve")
                serve();
            else
                output += text;
        });
        context.clearScript();
        context.addCodepart("ai.script", source.c_str());
        if (!context.compile())
            output += std::string("[compile] ") + context.get();
        else if (context.execute(nullptr) != 0)
            output += std::string("[run] ") + context.get();
        SetScriptOutputSink({});
        // Numbers print with a blank behind them.
        std::erase(output, ' ');
        return output;
    }

    // The fake route server: requests are only counted until served; a served request hands the
    // object a path of three points (or none when the destination is unreachable).
    void installRouteServer()
    {
        // The hook only notes the request. A script that asks for the state before "#serve"
        // therefore sees a request still under way, state 0.
        km::GetObjectHooks().sectors.queueRequest = [this](const km::ObjRouteRequest& r) {
            requests.push_back(r);
        };
    }
    void serve()
    {
        for (const km::ObjRouteRequest& r : requests) {
            _OBJECT* obj = km::gObjectArray + r.sObjNr;
            // Nobody waits for this answer any more, for instance because an earlier request of
            // the same object in this list was just served.
            if (km::GetPendingRouteCount(r.sObjNr) == 0)
                continue;
            // Takes back the whole count at once by adding its negative, so several requests of
            // one object are settled by a single answer.
            km::AddPendingRouteCount(r.sObjNr, -km::GetPendingRouteCount(r.sObjNr));
            // Without a path the count still drops to 0. That is how the script learns that the
            // destination cannot be reached: nothing is pending and there are no points.
            if (reachable) {
                // Pairs of x and y from the destination back to the start: 900, then 700, then
                // 500, all at y 500.
                const int16_t points[6] = {900, 500, 700, 500, 500, 500};
                km::do_path_reserve(obj, 3);
                km::do_path_copyPoints(obj, points, 3);
            }
        }
        requests.clear();
    }

    CGameScriptContext context;
    std::vector<km::ObjRouteRequest> requests;
    // Set to false by a test to make the route server answer without a path.
    bool reachable = true;
    int32_t m_mapWidth = 0, m_mapHeight = 0;
};

// The row 70000 exists in no table and answers 0. One call spells "unittype" in lower case, so the
// class name must be found whatever its case.
TEST_F(AiQueriesTest, TypeAndWeaponFigures)
{
    struct Case
    {
        const char* what;
        std::string call;
        const char* expected;
    } cases[] = {
        {"factory", "unitType::getParentFactory(13)", "16"},
        {"batch", "unitType::getBuiltUnitsAtOnce(13)", "3"},
        {"supply", "unittype::getSupplyPoints(13)", "2"},
        {"aim mode", "weapon::getAimMode(82)", "2"},
        {"maximum range", "weapon::getRange(82)", "300"},
        {"a one-element range cell", "weapon::getRange(83)", "0"},
        {"damage per second", "weapon::getDamagePerSecond(82, 13)", "10.000"},
        {"no row", "unitType::getParentFactory(70000)", "0"},
        {"normal weapon mode 0", "mode::isNormalWeaponMode(328, 0)", "1"},
        {"not in mode 1", "mode::isNormalWeaponMode(328, 1)", "0"},
        {"no suicide squad", "mode::getSquadSuicideDps(13, 1, 4)", "0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run("print(" + c.call + ");\n"), c.expected) << c.what;

    // The four costs stand in the columns 80 to 83 as 10, 20, 30 and 40. The expected text shows
    // their order: blue, red, yellow, green.
    EXPECT_EQ(run("price p;\nunitType::getPrice(p, 13);\n"
                  "print(p.fBlue, \",\", p.fGreen, \",\", p.fYellow, \",\", p.fRed);\n"),
              "10.000,40.000,30.000,20.000");
}

TEST_F(AiQueriesTest, TuningSettersChangeNothing)
{
    // The figures are read before and after the setters, so the comparison does not depend on the
    // numbers themselves.
    const std::string before =
        run("print(weapon::getRange(82), \",\", weapon::getDamagePerSecond(82, 13));\n");
    const char* setters[] = {
        "weapons::setParams(82, 99, 1, 1, 1)",
        "weapons::setRanges(82, 0, 900)",
        "weapons::setRanges(82, 0, 900, 1.5)",
        "weapons::setHeightParams(82, 1, 2)",
        "weapons::setHeightParams(82, 1, 2, 3)",
        "weapons::setMissParams(82, 1, 2)",
        "weapons::setShotPrediction(82, 2.0)",
        "weapons::setHeightAimingMalus(82, 2.0)",
        "weapons::setGroundExplosion(82, 5)",
        "weapons::setAttribs(82, 7)",
        "weapons::setGroundTargetRange(1, 2)",
        "weapons::setHeightRanges(82, 1, 2)",
        "weapon2targets::setParams(82, 1, 2.0, 0.5, 0.5, 1.0, 13, 328)",
        "altMode::setFlags(13, 1)",
        "altMode::setChanges(13, 83, 1, 1, 1)",
        "altMode::setAnimParams(13, 1, 1)",
        "altMode::setDelayToAM(13, 1, 2)",
        "altMode::setDelayFromAM(13, 1, 2)",
        "altMode::setChanges2(13, 1, 1)",
    };
    // Each setter has to answer 1, so a script that checks the result goes on as if the change had
    // been made.
    for (const char* setter : setters)
        EXPECT_EQ(run(std::string("print(") + setter + ");\n"), "1") << setter;
    // One of the setters above named row 13 for weapon 82. The answer is still 0, so that call has
    // left no trace here either.
    EXPECT_EQ(run("print(weapon2targets::canAttack(82, 13));\n"), "0");
    EXPECT_EQ(run("print(weapon::getRange(82), \",\", weapon::getDamagePerSecond(82, 13));\n"), before);
    EXPECT_NE(run("weapon2targets::setParams(82, 1, 2.0, 0.5, 0.5, 1.0);\n").find("[compile]"),
              std::string::npos)
        << "fewer than seven parameters fail the check";
}

TEST_F(AiQueriesTest, CanTargetTestsTheObjectWhereItStandsOrWouldStand)
{
    _OBJECT* target = NewMain(2, ROW_ENEMY, 600.0f, 500.0f);
    // The shots are asked for on behalf of party 1, so the target of party 2 is made visible to
    // it.
    target->bVisibleTo[1] = 1;
    const std::string pick = "array.object l;\nl.getGlobalObject(" + std::to_string(target->sObjNr) + ");\n";
    EXPECT_EQ(run("object none;\nprint(weapon::canTarget(82, 0, 1, 500, 500, none));\n"), "0");
    EXPECT_EQ(run(pick + "object o;\no = l[0];\nprint(weapon::canTarget(82, 0, 1, 500, 500, o));\n"), "1");
    // The last two numbers are a place where the object is imagined to stand. From 500, 500 its
    // real place is 100 away and within the range of 300, while 2000, 2000 is about 2121 away.
    EXPECT_EQ(
        run(pick + "object o;\no = l[0];\nprint(weapon::canTarget(82, 0, 1, 500, 500, o, 2000, 2000));\n"),
        "0")
        << "out of range at the destination";
    // The question is answered for a supposed place, so the test makes sure that the real position
    // is the same as before.
    EXPECT_FLOAT_EQ(target->fX + target->sOffsetX, 600.0f) << "the object is put back";
    // The reverse case: the object really stands far away at 600, 500, but at the supposed place
    // it would be 100 from the shooter.
    EXPECT_EQ(
        run(pick + "object o;\no = l[0];\nprint(weapon::canTarget(82, 0, 1, 2000, 2000, o, 2100, 2000));\n"),
        "1");
}

TEST_F(AiQueriesTest, BattleSimulationOverPlacedSquads)
{
    place(1, ROW_TROOPER, 101);
    place(2, ROW_ENEMY, 201);
    place(0, ROW_ENEMY, 301);
    _OBJECT* dead = place(2, ROW_ENEMY, 401);
    dead->bDead = 1;
    // Makes party 2 hostile to party 1. Without an enemy the simulation has no winner, as the
    // cases that end with 0 and 5000 show.
    km::gPartyRelations.set(1, 2, 0);
    // The times follow from energy and damage. At 10 damage per second the trooper's 100 energy
    // lasts 10 seconds, so the enemy wins after 10000 ms. With the factor 4 the trooper has 400
    // and outlasts the enemy, whose 150 are gone after 15000 ms.
    struct Case
    {
        const char* what;
        const char* ids;
        const char* party;
        const char* factor;
        const char* expected;
    } cases[] = {
        {"no living objects", "401, 999", "1", "1.0", "0,0"},
        {"one side only", "101", "1", "1.0", "0,5000"},
        {"party 0 takes every unit on its side", "101, 201", "0", "1.0", "0,5000"},
        {"party 0's units are on the party's side", "101, 301", "1", "1.0", "0,5000"},
        {"the stronger opponent wins", "101, 201", "1", "1.0", "-1,10000"},
        {"four times the energy wins", "101, 201", "1", "4.0", "1,15000"},
        {"the opponent's view", "101, 201", "2", "1.0", "1,10000"},
    };
    for (const Case& c : cases) {
        // The time starts at -1, a value no case expects, so a simulation that did not write it
        // would be noticed.
        const std::string script = Ids(c.ids) + "int ms;\nms = -1;\n" + "int r;\nr = simBattle::do(" +
                                   c.party + ", ids, " + c.factor + ", ms);\n" + "print(r, \",\", ms);\n";
        EXPECT_EQ(run(script), c.expected) << c.what;
    }
    // The short form without factor and time gives the same verdict as the full one with factor
    // 1.0.
    EXPECT_EQ(run(Ids("101, 201") + "print(simBattle::do(1, ids));\n"), "-1");
    EXPECT_EQ(run(Ids("101, 201") + "print(simBattle::getMaxDps(1, ids));\n"), "10.000");
    // Squad 201 belongs to party 2, so party 1 has no damage of its own in this list.
    EXPECT_EQ(run(Ids("201") + "print(simBattle::getMaxDps(1, ids));\n"), "0.000");

    // A party outside the matrix reads no relation: nobody is hostile.
    EXPECT_EQ(run(Ids("101, 201") + "int ms;\nprint(simBattle::do(12, ids, 1.0, ms), \",\", ms);\n"),
              "0,5000");
}

TEST_F(AiQueriesTest, PathRequestsAndTheirState)
{
    installRouteServer();
    // A path object without a request reports -1, the same state as a failed search. Its position
    // is 0 here, while the failed search below gives -1.
    EXPECT_EQ(run("pathobject p;\nprint(p.path_getState(), \",\", p.path_getLength(), \",\", "
                  "p.path_getPos(10));\n"),
              "-1,0,0");
    // The state goes from 0 while waiting to 1 once served. The path from 500 to 900 is 400 long,
    // so 200 along it lies x 700. The point comes packed, with y in the upper 16 bits and x in the
    // lower ones.
    EXPECT_EQ(run("pathobject p;\np.path_request(13, 500, 500, 900, 500);\n"
                  "print(p.path_getState(), \",\");\nprint(\"#serve\");\n"
                  "print(p.path_getState(), \",\", p.path_getLength(), \",\", p.path_getPos(200));\n"),
              "0,1,400," + std::to_string((500 << 16) | 700));
    EXPECT_TRUE(requests.empty());

    reachable = false;
    EXPECT_EQ(run("pathobject p;\np.path_request(13, 500, 500, 900, 500);\nprint(\"#serve\");\n"
                  "print(p.path_getState(), \",\", p.path_getPos(0));\n"),
              "-1,-1")
        << "no path: the state and the none-point";
    // The second request has 0 as its destination x. It does not keep the earlier route going, so
    // the state falls back to -1 without any answer from the server.
    EXPECT_EQ(
        run("pathobject p;\np.path_request(13, 500, 500, 900, 500);\np.path_request(13, 500, 500, 0, 500);\n"
            "print(p.path_getState());\n"),
        "-1")
        << "an argument 0 drops the route object";
    const std::string refused = run("pathobject p;\np.path_request(16, 500, 500, 900, 500);\n");
    EXPECT_NE(refused.find(Squeezed(
                  "path request for non mobile-unit-group: 16, get rid of that. will cause problems. ")),
              std::string::npos)
        << refused;

    // Route objects are inactive, raise no events and are marked for deletion with their value.
    int routeObjects = 0;
    // The objects are still in the table after their scripts ended, since they are marked and not
    // yet removed. The conditions pick records in use that belong to party 0 and the trooper row,
    // which in this test are the route objects.
    for (int i = 0; i < km::kMainObjects; ++i) {
        const _OBJECT& o = km::gObjectArray[i];
        if (o.sObjNr == i && o.sGroup == ROW_TROOPER && o.sParty == 0 && o.uid != 0) {
            ++routeObjects;
            EXPECT_NE(o.lAttrs4 & km::ATTR4_NO_EVENTS, 0);
            EXPECT_NE(o.lAttrs3 & km::ATTR3_INACTIVE, 0);
            EXPECT_EQ(o.bDeleteMark, 1);
        }
    }
    // One for each of the three scripts that made a valid request. The repeated request with the 0
    // adds no further object.
    EXPECT_EQ(routeObjects, 3) << "the refused request makes none";
}

TEST_F(AiQueriesTest, FastCheckReadsSignedPackedPoints)
{
    std::vector<std::string> asked;
    // Records the cells that are asked about and treats those with a negative number as outside
    // the map.
    km::GetObjectHooks().shell.passGridArea = [&](int32_t cx, int32_t cy, bool) {
        asked.push_back(std::to_string(cx) + "," + std::to_string(cy));
        return cx >= 0 && cy >= 0 ? 1 : -1;
    };
    // The first point packs x 48 and y 32, the second x 480 and y 320. Divided by 16 they give the
    // cells 3,2 and 30,20.
    EXPECT_EQ(run("pathobject p;\nprint(p.path_fastCheck(" + std::to_string((32 << 16) | 48) + ", " +
                  std::to_string((320 << 16) | 480) + ", 13));\n"),
              "1");
    EXPECT_EQ(asked, (std::vector<std::string>{"3,2", "30,20"}));
    asked.clear();
    // The lower half 0xFFFF is -1 when read as signed. Divided by 16 this rounds towards 0, so the
    // point still counts as cell 0. Read as unsigned it would be 65535 and far away.
    EXPECT_EQ(
        run("pathobject p;\nprint(p.path_fastCheck(" + std::to_string((32 << 16) | 0xFFFF) + ", 0, 13));\n"),
        "1")
        << "x -1 lies in cell 0";
    // Both halves are 0xFFE0, which is -32, so the cell is -2,-2 and the check fails. The cast
    // gives the script the number in its signed form.
    EXPECT_EQ(run("pathobject p;\nprint(p.path_fastCheck(" +
                  std::to_string(static_cast<int32_t>(0xFFE0FFE0u)) + ", 0, 13));\n"),
              "0")
        << "(-32, -32) lies outside";
}

TEST_F(AiQueriesTest, ProbesAmongStaticObstacles)
{
    // This test needs the grids because the stone is entered into one of them, where the search
    // for a free place finds it.
    km::CreateGlobalSectorGrids(4096, 4096);
    _OBJECT* stone = NewMain(0, km::kPushCircleObjectRow, 1200.0f, 1000.0f);
    stone->sCircleCount = 1;
    stone->aCircles[0][2] = 1; // radius 32
    km::GetSectorGrid(km::SECTORS_OBJECTS).addObjectRef(stone);

    // The probe is 50 away from the stone, whose circle has radius 32, so the place is refused
    // because the probe's own size counts too. The value then names no object, and its members
    // read 0.
    EXPECT_EQ(run("probeobject p;\np.create(13, 1, 1250, 1000, 0);\n"
                  "print(p.x, \",\", p.y, \",\", p.fValue, \",\", p.getDmgReceiving(13, 0), \",\", "
                  "p.getDmgDealing());\n"),
              "0,0,0.000,0.000,0.000")
        << "touching the stone: no probe";
    // At 300 away the place is free. Writing x moves the probe, and reading it back gives the new
    // position.
    EXPECT_EQ(run("probeobject p;\np.create(13, 1, 1500, 1000, 0);\nprint(p.x, \",\", p.y, \",\");\n"
                  "p.x = 1600;\nprint(p.x, \",\", p.getDmgDealing());\n"),
              "1500,1000,1600,0.000");
    const std::string refused = run("probeobject p;\np.create(16, 1, 1500, 1000, 0);\n");
    EXPECT_NE(
        refused.find(Squeezed("probe object requested with non mobile-unit-group: 16, get rid of that. will "
                              "cause problems. ")),
        std::string::npos)
        << refused;

    // Without a unit the rating is cleared; the results refuse writes.
    EXPECT_EQ(run("probeobject p;\np.create(13, 1, 1500, 1000, 0);\nobject none;\narray.object targets;\n"
                  "p.calcValue(none, 0, 1.0, targets, 1.0, 0.0, 0.0, 0);\n"
                  "print(p.fValue, \",\", p.sBestGroup, \",\", p.sBestOpsId);\n"),
              "0.000,0,0");
}

// All values in this test refer to one object, first directly and then through loaded records.
// That shows what a load does to a value that already names an object.
TEST_F(AiQueriesTest, SavedValuesKeepTheirObjectsAndResults)
{
    _OBJECT* probeObject = NewMain(1, ROW_TROOPER, 700.0f, 700.0f);
    CScriptVarProbeObject probe;
    probe.hObject.set(probeObject);
    probe.fValue = 2.5f;
    probe.sBestOpsId = 77;
    probe.sBestGroup = 13;
    km::_datastream buffer(64);
    ASSERT_TRUE(probe.save(buffer));
    // The handle takes eight bytes and the rating four, which leaves six for the id and the group
    // of the best target.
    EXPECT_EQ(buffer.getPos(), 18);

    // Writing left the position at the end, so the stream goes back to the start before it is
    // read.
    buffer.rewind();
    CScriptVarProbeObject loaded;
    ASSERT_TRUE(loaded.load(buffer));
    EXPECT_EQ(loaded.liveObject(), probeObject);
    EXPECT_FLOAT_EQ(loaded.fValue, 2.5f);
    EXPECT_EQ(loaded.sBestOpsId, 77);
    EXPECT_EQ(loaded.sBestGroup, 13);

    // A short record fails and leaves the value; a number outside the main pool loads as none.
    const uint8_t cut[6] = {1, 0, 0, 0, 5, 0};
    km::_datastream shortRecord(cut, 6);
    EXPECT_FALSE(loaded.load(shortRecord));
    EXPECT_EQ(loaded.liveObject(), probeObject);
    // Low byte first, FF 7F is the number 32767, which lies beyond the main pool. The record
    // itself is complete, so the load succeeds and replaces the object set before with none.
    const uint8_t bytes[8] = {0xFF, 0x7F, 0, 0, 1, 0, 0, 0};
    km::_datastream outside(bytes, 8);
    CScriptVarPathObject path;
    path.hObject.set(probeObject);
    EXPECT_TRUE(path.load(outside));
    EXPECT_EQ(path.liveObject(), nullptr);
    // The values own their objects: destroying one marks its object for deletion.
    loaded.hObject.clear();
    path.hObject.clear();
    probe.releaseObject();
    EXPECT_EQ(probeObject->bDeleteMark, 1);
}

} // namespace
