// "object"'s member functions on a small object world: commands that need a live object, commander
// factors, grouping, loading units into a transporter, state tests and factory orders.
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptServices.h"
#include "gamescript/GameScriptTestSupport.h"
#include "gamescript/ObjectScriptWorld.h"
#include "kmgen_lib/ObjectList.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "objects/store/BuildList.h"
#include "objects/ops/GroupQueries.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ResNetwork.h"
#include "services/PartyRecord.h"
#include "support/BuildingTileSets.h"
#include "support/BoxAnswers.h"
#include "support/ObjectWorld.h"
#include "units/BuildingComplex.h"
#include "units/ComplexModels.h"
#include "units/Harvesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using km::_OBJECT;
using objtest::ROW_LEADER;
using objtest::ROW_UNIT;

constexpr int16_t ROW_WORKER = 324; // an extractor

// The fixture runs scripts against one chosen object. Most tests print several calls in a row and
// compare the joined digits, so an expected text such as "0001" is read one digit per call, in the
// order of the print.
class ObjectMemberFunctionsTest : public objtest::ObjectScriptWorld
{
protected:
    ObjectMemberFunctionsTest() { extraCells[ROW_WORKER] = {{98, km::ItemDbValue::Int(3)}}; }
    // The networks live in a global store, so they are cleared here to keep one test's networks
    // out of the next. This happens before the base class takes down the object world.
    void TearDown() override
    {
        km::gResNetworks.clear();
        objtest::ObjectScriptWorld::TearDown();
    }

    // "o" names the object (by number; -1 none), then the body runs; blanks removed.
    std::string run(const _OBJECT* obj, const std::string& body)
    {
        // Both names stay usable in the body: "o" is the object itself and "one" the list it was
        // fetched through, which tests fill again to look up further objects.
        std::string out = testsupport::RunGameSnippet(
            context, "array.object one;\nobject o;\none.getGlobalObject(" + std::to_string(obj ? obj->sObjNr : -1) +
                         ");\no = one[0];\n" + body);
        // Error messages lose their blanks too, so the expected texts in this file are written
        // without them, as in "theobjectisgone".
        std::erase(out, ' ');
        return out;
    }
};

// Two groups of functions behave differently on a dead object: the commands in the loop stop the
// script with an error, while the calls printed together further down give a plain answer.
TEST_F(ObjectMemberFunctionsTest, CommandsOnAGoneObjectFailTheirLine)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT);
    // The object is only marked and keeps its slot, so the script can still look it up by number
    // and the functions themselves have to notice.
    unit->bDead = 1; // died this tick
    // Each command needs a run of its own, because the first failure ends the script.
    for (const char* call : {"o.kill()", "o.delete()", "o.freeze(1)", "o.setVulnerable(1)", "o.lock()",
                             "o.setCommanderAttribs(f, f, f)"}) {
        SCOPED_TRACE(call);
        // The float is declared for setCommanderAttribs; the other commands ignore it. The second
        // print is there to show that nothing after the failing line runs.
        const std::string out = run(unit, std::string("float f;\nf = 1.0;\nprint(") + call + ");\nprint(\"after\");\n");
        EXPECT_NE(out.find("[run]"), std::string::npos) << out;
        EXPECT_NE(out.find("theobjectisgone"), std::string::npos) << out;
        EXPECT_EQ(out.find("after"), std::string::npos) << out;
    }
    // Read digit by digit, ungroup and setCurrentWeapon answer 1 and the other six answer 0.
    EXPECT_EQ(run(unit, "print(o.isMoving(), o.ungroup(), o.castEvent(3), o.setCurrentWeapon(2), o.col_getCount(),"
                        " o.isVisible(1), o.loadUnits(one), o.factoryBuildUnit(1, 3, 0, 0));\n"),
              "01010000");
    EXPECT_EQ(unit->sCurrentWeapon, objtest::ROW_WEAPON) << "a gone object is not written";
}

TEST_F(ObjectMemberFunctionsTest, KillDeleteVulnerabilityAndFreezing)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT);
    // Both setter calls answer 0, so the digits that matter are the second and the fourth: not
    // vulnerable after 0, vulnerable after 1.
    EXPECT_EQ(run(unit, "print(o.setVulnerable(0), o.isVulnerable(), o.setVulnerable(1), o.isVulnerable());\n"), "0001");
    EXPECT_EQ(run(unit, "print(o.kill());\n"), "0");
    // Either flag is accepted, so the test does not depend on whether the object is already dead
    // or just marked for deletion.
    EXPECT_TRUE(unit->bDead || unit->bDeleteMark);
    EXPECT_EQ(unit->usEnergy, 0);

    // A second object is needed because the first one is gone after kill, and a command on it
    // would fail its line.
    _OBJECT* other = NewMain(1, ROW_UNIT, 400.0f, 400.0f);
    EXPECT_EQ(run(other, "print(o.freeze(1), o.delete());\n"), "00");
    EXPECT_TRUE(other->bDead || other->bDeleteMark);
}

// An answer of 0 means the factors were stored and 1 that they were refused, either because the
// object is no commander or because a factor is no number.
TEST_F(ObjectMemberFunctionsTest, CommanderFactorsOnlyForCommandersAndOnlyNumbers)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT);
    _OBJECT* commander = NewMain(1, ROW_LEADER);
    // Without this check a commander lacking its factor array would crash the test at the reads
    // below.
    ASSERT_NE(commander->pLeaderFactors, nullptr);
    const std::string factors = "float a;\nfloat b;\nfloat c;\na = 2.0;\nb = 3.0;\nc = 4.0;\n";
    EXPECT_EQ(run(unit, factors + "print(o.setCommanderAttribs(a, b, c));\n"), "1");
    EXPECT_EQ(run(commander, factors + "print(o.setCommanderAttribs(a, b, c));\n"), "0");
    EXPECT_EQ(commander->pLeaderFactors[0], 2.0f);
    EXPECT_EQ(commander->pLeaderFactors[2], 4.0f);
    // The square root of -1 is not a number. The refusal has to leave the array alone, so the 2.0
    // stored by the call before is still there.
    EXPECT_EQ(run(commander, factors + "a = math::sqrt(-1.0);\nprint(o.setCommanderAttribs(a, b, c));\n"), "1");
    EXPECT_EQ(commander->pLeaderFactors[0], 2.0f) << "a factor that is no number is not stored";
}

// For groupTo an answer of 0 is success and 1 a refusal, as for grouping an object with itself. An
// object without a group counts as its own leader, both at the start and after ungroup.
TEST_F(ObjectMemberFunctionsTest, GroupingAndFormationLeaders)
{
    _OBJECT* a = NewMain(1, ROW_UNIT, 100.0f, 100.0f);
    _OBJECT* b = NewMain(1, ROW_UNIT, 140.0f, 100.0f);
    EXPECT_EQ(run(a, "print(o.isFormationLeader(), o.groupTo(o));\n"), "11");
    const std::string p = "object p;\none.getGlobalObject(" + std::to_string(a->sObjNr) + ");\np = one[0];\n";
    EXPECT_EQ(run(b, p + "print(o.groupTo(p));\n"), "0");
    // Of a group of two exactly one member leads.
    const std::vector<_OBJECT*> members = km::GroupMembers(a);
    // Must stop the test on a wrong count, since the next lines read the first two members by
    // index.
    ASSERT_EQ(members.size(), 2u);
    const std::string first = run(members[0], "print(o.isFormationLeader());\n");
    const std::string second = run(members[1], "print(o.isFormationLeader());\n");
    // Which of the two leads is left open; only "10" and "01" pass, so neither two leaders nor
    // none is accepted.
    EXPECT_EQ(first + second == "10" || first + second == "01", true) << first << second;
    EXPECT_EQ(km::do_group_getMemberCount(a), 2);
    EXPECT_EQ(run(b, "print(o.ungroup(), o.isFormationLeader());\n"), "01");
    // The count is taken on the one left behind, which shows that ungroup also removed b from a's
    // side.
    EXPECT_EQ(km::do_group_getMemberCount(a), 1);
}

TEST_F(ObjectMemberFunctionsTest, LoadUnitsFillsTheTransportersCollection)
{
    _OBJECT* transporter = NewMain(1, ROW_UNIT, 100.0f, 100.0f);
    _OBJECT* u1 = NewMain(1, ROW_UNIT, 140.0f, 100.0f);
    _OBJECT* u2 = NewMain(1, ROW_UNIT, 180.0f, 100.0f);
    // The transporter is placed between the two units on purpose: it has to be skipped without
    // ending the loading, so that the unit behind it still gets in.
    const std::string list = "array.object units;\none.getGlobalObject(" + std::to_string(u1->sObjNr) +
                             ");\nunits.append(one);\none.getGlobalObject(" + std::to_string(transporter->sObjNr) +
                             ");\nunits.append(one);\none.getGlobalObject(" + std::to_string(u2->sObjNr) +
                             ");\nunits.append(one);\n";
    // The digits are: loading answers 1, two units in all, two of them in collection 0 and none in
    // collection 2, group 1 present, group 2 absent, and the second unit's goid found.
    EXPECT_EQ(run(transporter, list + "print(o.loadUnits(units), o.col_getCount(), o.col_getCount(0), o.col_getCount(2),"
                                      " o.col_containsGroup(1), o.col_containsGroup(2), o.col_containsOpsId(" +
                                   std::to_string(u2->goid) + "));\n"),
              "1220101");
    // Loaded units are recognised by the inactive attribute, which the transporter must not
    // receive.
    EXPECT_TRUE(u1->lAttrs3 & km::ATTR3_INACTIVE);
    EXPECT_FALSE(transporter->lAttrs3 & km::ATTR3_INACTIVE) << "the transporter is not loaded into itself";
}

TEST_F(ObjectMemberFunctionsTest, StateTests)
{
    _OBJECT* unit = NewMain(2, ROW_UNIT);
    // Visibility is set for party 3 alone. The queries for 4, 9 and -1 all have to answer 0, so
    // only the first digit and the one for isBuilt are 1.
    unit->bVisibleTo[3] = 1;
    EXPECT_EQ(run(unit, "print(o.isVisible(3), o.isVisible(4), o.isVisible(9), o.isVisible(-1), o.isBuilt(),"
                        " o.isJammed(), o.isBurning(), o.isInNWRange(), o.isWaitingToResumeHarvesting());\n"),
              "100010000");
    // Both writes together turn the finished object into one being built: isBuilt drops to 0 and
    // isInBuildProgress answers 1, while isInRepairProgress stays 0.
    unit->lAttrs3 |= 1 << 8;
    unit->aStatusEffects[2].bKind = 13;
    EXPECT_EQ(run(unit, "print(o.isBuilt(), o.isInBuildProgress(), o.isInRepairProgress());\n"), "010");
    EXPECT_EQ(run(unit, "print(o.isTransportableByGroup(5), o.isConnected());\n"), "00");
}

// The price is taken when the order is accepted and counts for each unit: three units at 10 bring
// the network from 100 to 70.
TEST_F(ObjectMemberFunctionsTest, FactoryOrdersPayOncePerTakenOrder)
{
    _OBJECT* factory = NewMain(1, ROW_UNIT);
    km::CResNetwork* network = km::gResNetworks.newNetwork();
    ASSERT_NE(network, nullptr);
    network->party = 1;
    // The factory finds its network by number, so without this line the order would not be paid
    // from the amounts set up here.
    factory->sResNetworkNr = network->number;
    network->amounts.amounts[0] = 100.0f;
    extraCells[ROW_UNIT][83] = km::ItemDbValue::Int(10); // costs 10 of the first resource
    // The cells were changed after the fixture had set up the types, so the types have to be
    // written again before the new price counts.
    rewriteTypes();
    // The 7 passed as third argument is what factoryBuildsNeed later finds; 8 was not ordered and
    // gives 0.
    EXPECT_EQ(run(factory, "print(o.factoryBuildUnit(1, 3, 7, 2), o.factoryBuildsNeed(7), o.factoryBuildsNeed(8));\n"),
              "110");
    EXPECT_EQ(km::CountInBuildList(factory, ROW_UNIT), 3);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 70.0f);
    // Counts of 0 and -4 are refused with 0, and the queue still holds the three units from
    // before.
    EXPECT_EQ(run(factory, "print(o.factoryBuildUnit(1, 0, 7, 2), o.factoryBuildUnit(1, -4, 7, 2));\n"), "00");
    EXPECT_EQ(km::CountInBuildList(factory, ROW_UNIT), 3);
    // Only the delivery point is accepted. The same object takes no research order and is not busy
    // as a lab.
    EXPECT_EQ(run(factory, "print(o.factorySetDeliveryPoint(300, 200), o.labResearchUpgrade(1), o.labIsBusy());\n"),
              "100");
    EXPECT_EQ(factory->sRallyMode, 20);
    EXPECT_EQ(factory->sRallyX, 300);
}

// The setters answer 1 for an extractor and 0 for any other unit. What was stored is read back in
// two ways, through the script for the resource and through the object's handle for the station.
TEST_F(ObjectMemberFunctionsTest, ExtractorsRememberTheirResourceAndStation)
{
    _OBJECT* worker = NewMain(1, ROW_WORKER);
    _OBJECT* resource = NewMain(0, ROW_UNIT, 600.0f, 600.0f);
    _OBJECT* unit = NewMain(1, ROW_UNIT, 300.0f, 300.0f);
    const std::string r = "object r;\none.getGlobalObject(" + std::to_string(resource->sObjNr) + ");\nr = one[0];\n";
    // The same object is used as resource and as station, so one lookup is enough for both calls.
    EXPECT_EQ(run(worker, r + "object back;\nprint(o.extractorSetLastResource(r), o.extractorSetLastStation(r));\n"
                              "back = o.extractorGetLastResource();\nprint(back.sObjNr);\n"),
              "11" + std::to_string(resource->sObjNr));
    EXPECT_EQ(worker->hStation.getObject(), resource);
    // A unit that is no extractor has no last resource, and the missing object prints as 0.
    EXPECT_EQ(run(unit, r + "print(o.extractorSetLastResource(r), o.extractorGetLastResource());\n"), "00");
}

// A price argument takes the amounts in its members' order (blue, green, yellow, red), whatever
// order a network keeps them in: the object's network, the party's main network and an
// extractor's four load words; a building that is no extractor empties the price.
TEST_F(ObjectMemberFunctionsTest, PricesTakeTheAmountsInTheirMembersOrder)
{
    // The worker belongs to a network and the unit to none, which gives one object for the filled
    // prices and one for the empty ones.
    _OBJECT* worker = NewMain(1, ROW_WORKER);
    _OBJECT* unit = NewMain(1, ROW_UNIT, 300.0f, 300.0f);
    km::CResNetwork* network = km::gResNetworks.newNetwork();
    ASSERT_NE(network, nullptr);
    network->party = 1;
    worker->sResNetworkNr = network->number;
    // parties::getResources starts from the party and not from an object, so the party's main
    // network has to be set as well.
    g_Parties[1].sResNetwork = network->number;
    for (int32_t kind = 0; kind < km::kResourceKinds; ++kind) {
        // The amounts go to the slot PriceSlotOfKind gives, with 10, 20, 30, 40 by kind, so a
        // price filled in slot order would show them in the wrong places. The load counters are
        // indexed by kind directly and get 1 to 4.
        network->amounts.amounts[km::PriceSlotOfKind(kind)] = 10.0f * static_cast<float>(kind + 1);
        worker->sCnt[km::kLoadCounterBase + kind] = static_cast<int16_t>(kind + 1);
    }
    // Blue starts at 7, so a call that leaves the price untouched would print 7.000 and be
    // noticed.
    const std::string price = "price p;\np.fBlue = 7.0;\n";
    const std::string print = "print(\"|\", p.fBlue, \",\", p.fGreen, \",\", p.fYellow, \",\", p.fRed);\n";
    // getAvailableResources answers 0 even when it fills the price, unlike the two calls that
    // follow, so the amounts are the real check.
    EXPECT_EQ(run(worker, price + "print(o.getAvailableResources(p));\n" + print), "0|10.000,20.000,30.000,40.000");
    EXPECT_EQ(run(worker, price + "print(parties::getResources(1, p));\n" + print), "1|10.000,20.000,30.000,40.000");
    EXPECT_EQ(run(worker, price + "print(o.extractorGetResourceLoad(p));\n" + print), "1|1.000,2.000,3.000,4.000");
    EXPECT_EQ(run(unit, price + "print(o.extractorGetResourceLoad(p));\n" + print), "0|0.000,0.000,0.000,0.000");
    EXPECT_EQ(run(unit, price + "print(o.getAvailableResources(p));\n" + print), "0|0.000,0.000,0.000,0.000")
        << "outside any network all four are 0";
}

// A producing building's workload in seconds: every queued order's build time, plus what is left
// of the unit it is making; types that produce nothing have none.
TEST_F(ObjectMemberFunctionsTest, FactoryWorkloadCountsQueuedOrdersAndTheRestOfTheCurrentOne)
{
    // Only the unit row gets the cell in column 104. The leader row has a build time but not this
    // cell, and its workload at the end of the test is 0.
    extraCells[ROW_UNIT][104] = km::ItemDbValue::Int(1);
    extraCells[ROW_UNIT][4] = km::ItemDbValue::Int(20);
    extraCells[ROW_LEADER][4] = km::ItemDbValue::Int(7);
    rewriteTypes();
    _OBJECT* factory = NewMain(1, ROW_UNIT);
    EXPECT_EQ(run(factory, "print(o.factoryGetWorkload());\n"), "0");
    // Two units at 20 seconds and one leader at 7 give the 47 expected below.
    ASSERT_TRUE(km::AddUnit2BuildList(0, factory, ROW_UNIT, 0));
    ASSERT_TRUE(km::AddUnit2BuildList(0, factory, ROW_UNIT, 0));
    ASSERT_TRUE(km::AddUnit2BuildList(0, factory, ROW_LEADER, 0));
    EXPECT_EQ(run(factory, "print(o.factoryGetWorkload());\n"), "47");
    // A leader in the making, a quarter done: 7 * 0.75 = 5.25 more.
    _OBJECT* making = NewMain(1, ROW_LEADER, 500.0f, 500.0f);
    // The state and the place in the factory's collection together make this the unit in
    // production. The progress is kept on the factory, not on the unit.
    making->sState = 41;
    km::do_col_add(making, factory, 0, false);
    factory->fProgress = 0.25f;
    // The sum is 47 + 5.25 = 52.25, and the script prints it as the whole number 52.
    EXPECT_EQ(run(factory, "print(o.factoryGetWorkload());\n"), "52");
    _OBJECT* plain = NewMain(1, ROW_LEADER, 700.0f, 700.0f);
    EXPECT_EQ(run(plain, "print(o.factoryGetWorkload());\n"), "0");
}

// A module building becomes the building it is upgraded to, and the call hands back the new
// building of that type; a building that is no module, or a type it cannot become, fails the line
// with the object's number and the type's name (its row when it has none).
TEST_F(ObjectMemberFunctionsTest, ModuleBuildBuildingAnswersTheNewBuilding)
{
    constexpr int16_t ROW_MODULE = 17;
    constexpr int16_t ROW_BARRACK = 16;
    using V = km::ItemDbValue;
    // These two assignments replace the rows' whole cell maps, while row 6 below only has single
    // cells added.
    extraCells[ROW_MODULE] = {{98, V::Int(4)}, {355, V::Int(1)}};
    extraCells[ROW_BARRACK] = {{98, V::Int(4)}, {352, V::Int(1)}, {355, V::Int(1)}, {83, V::Int(100)}};
    // Row 6 has no type name; it is of another race.
    extraCells[6][352] = V::Int(1);
    // The value in column 355 differs from the 1 that the module and the barrack share, which
    // makes row 6 a type the module cannot become.
    extraCells[6][355] = V::Int(2);
    // The types have to carry the new cells before the models and complexes are installed, and the
    // map has to exist before buildings are placed.
    rewriteTypes();
    km::ResetComplexModels();
    km::InstallComplexModels();
    km::InstallBuildingComplexes();
    km::gMapLayers.clear();
    km::gMapLayers.create(4096, 4096, 0);
    testsupport::BuildingTileSets sets;
    sets.model("GROUP_HU_BARRACK", "01", 2, 1);

    _OBJECT* module = NewMain(1, ROW_MODULE, 1000.0f, 1000.0f);
    km::CResNetwork* network = km::gResNetworks.newNetwork();
    network->party = 1;
    network->amounts.amounts[0] = 500.0f;
    module->sResNetworkNr = network->number;
    // Both modules in this test are put into this state before they are asked to upgrade.
    module->sState = 2;
    _OBJECT* unit = NewMain(1, ROW_UNIT, 300.0f, 300.0f);

    // The plain unit fails the line, so the second print must not appear.
    std::string out = run(unit, "print(o.moduleBuildBuilding(16));\nprint(\"after\");\n");
    EXPECT_NE(out.find("object" + std::to_string(unit->sObjNr) + "isnomodulebuilding."), std::string::npos) << out;
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
    // The message names row 6 by its number, and row 1 in the next attempt by its type name.
    // Neither refusal replaces the module, which is still there for the real upgrade.
    out = run(module, "print(o.moduleBuildBuilding(6));\n");
    EXPECT_NE(out.find("object" + std::to_string(module->sObjNr) + "can'tbeupgradedtogroup6."), std::string::npos)
        << out;
    EXPECT_NE(run(module, "print(o.moduleBuildBuilding(1));\n").find("togroupGROUP_HU_BUILDBOT."), std::string::npos);

    // The returned object is the new building: it has the requested row 16 and keeps the module's
    // party.
    out = run(module, "object b;\nb = o.moduleBuildBuilding(16);\nprint(b.sGroup, \",\", b.sParty);\n");
    EXPECT_EQ(out, "16,1") << out;
    EXPECT_TRUE(module->bDead || module->bDeleteMark) << "the module gave way";
    // The barrack's price of 100 is taken from the 500 in the module's network. The refused
    // attempts before it cost nothing.
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 400.0f);

    // A refused upgrade (the network cannot pay any more) answers 0, even with a placement before it.
    _OBJECT* poor = NewMain(1, ROW_MODULE, 2000.0f, 2000.0f);
    // Nothing is put into this network, so it cannot pay the 100.
    km::CResNetwork* empty = km::gResNetworks.newNetwork();
    empty->party = 1;
    poor->sResNetworkNr = empty->number;
    poor->sState = 2;
    EXPECT_EQ(run(poor, "print(o.moduleBuildBuilding(16));\n"), "0");
    // After a refusal the old module has to survive; it may give way only to a building that was
    // really made.
    EXPECT_FALSE(poor->bDead || poor->bDeleteMark);

    // The object slots, the models and the map layers are global, so they are emptied here to keep
    // this test's buildings and map out of later tests.
    km::GetMapObjectSlots() = {};
    km::ResetComplexModels();
    km::gMapLayers.clear();
}

} // namespace
