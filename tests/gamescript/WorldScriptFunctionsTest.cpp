// The level scripts' world, party, placement, trigger and map functions on a small object world:
// objects and squads made, parties changed and recorded for the clients, placements read by opsid,
// triggers, and the diamond grid's geometry.
#include "control/PartyRelations.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptTestSupport.h"
#include "gamescript/ScriptVarObject.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "objects/commands/Triggers.h"
#include "objects/combat/Damage.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ObjectModel.h"
#include "objects/ops/PartyColors.h"
#include "services/NetMsgIds.h"
#include "support/BoxAnswers.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using km::_OBJECT;
using objtest::ROW_LEADER;
using objtest::ROW_UNIT;

// Free rows of the item table, given their column 98 values by the fixture's constructor. That
// column decides which permission calls touch a row.
constexpr int16_t ROW_SHAPE = 74;
constexpr int16_t ROW_NAVPOINT = 72;
constexpr int16_t ROW_UPGRADE = 12; // column 98 = 0
constexpr int16_t ROW_BUILDING5 = 13; // column 98 = 5

using testsupport::RawBytes;

// Keeps the global tables from leaking between tests: parties, colours, relations, triggers and
// placements are reset both before and after each one. Tests run a script through values(), then
// compare the records and the bytes taken from the fake network.
class WorldScriptFunctionsTest : public objtest::ObjectWorld
{
protected:
    // The cells are filled in the constructor because it runs before SetUp, where the base world
    // is built.
    WorldScriptFunctionsTest()
    {
        extraCells[ROW_SHAPE] = {{98, km::ItemDbValue::Int(5)}}; // filed in the party grids
        extraCells[ROW_NAVPOINT] = {{98, km::ItemDbValue::Int(6)}};
        extraCells[ROW_UPGRADE] = {{98, km::ItemDbValue::Int(0)}};
        extraCells[ROW_BUILDING5] = {{98, km::ItemDbValue::Int(5)}};
    }
    void SetUp() override
    {
        objtest::ObjectWorld::SetUp();
        km::ResetPartyColorTables();
        km::gPartyRelations.reset();
        km::gTriggers.clear();
        km::ClearLevelObjects(&km::gOpsTable);
        g_bNoDamageNotify = g_bNoWarnings = false;
        for (PartyRecord& p : g_Parties) {
            // Sized by the rows of the item table, so this has to follow the base SetUp.
            // Everything starts as allowed, and the permission tests then look for what was
            // cleared.
            p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
            // Sixteen upgrades per party, which makes the indexes 99 and 500 used further down out
            // of range.
            p.upgradeStates.assign(16, 0);
        }
    }
    void TearDown() override
    {
        km::ClearLevelObjects(&km::gOpsTable);
        g_bNoDamageNotify = g_bNoWarnings = false;
        km::gTriggers.clear();
        km::gPartyRelations.reset();
        km::ResetPartyColorTables();
        objtest::ObjectWorld::TearDown();
    }

    // What the script printed, blanks removed.
    std::string values(const std::string& body)
    {
        // The joined text has to be read value by value: "0330" stands for 0, 33 and 0.
        std::string out = testsupport::RunGameSnippet(context, body);
        std::erase(out, ' ');
        return out;
    }
    // Walks the global object list and keeps its order. Dead objects are skipped although they may
    // still be linked.
    std::vector<_OBJECT*> objectsOf(int16_t party)
    {
        std::vector<_OBJECT*> found;
        for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext)
            if (auto* obj = static_cast<_OBJECT*>(n->pObj); obj->sParty == party && !obj->bDead)
                found.push_back(obj);
        return found;
    }
    // Cuts the fraction off first and then adds the drawing offset, giving the place on the map
    // rather than the one in the record.
    static int32_t MapX(const _OBJECT* obj) { return static_cast<int32_t>(obj->fX) + obj->sOffsetX; }
    static int32_t MapY(const _OBJECT* obj) { return static_cast<int32_t>(obj->fY) + obj->sOffsetY; }
    // Empties the queue while reading it, so the next call returns only records written since.
    std::vector<uint8_t> takeQueued()
    {
        std::vector<uint8_t> bytes;
        bytes.swap(net.bytes);
        return bytes;
    }
    std::vector<uint8_t> takeImmediate()
    {
        std::vector<uint8_t> bytes;
        bytes.swap(net.immediate);
        return bytes;
    }
    // Appends a placement as the next record, so its index is the order of the calls. The party is
    // fixed at 3, which is what the party lookups below expect.
    void place(int16_t group, int16_t opsId, int16_t x, int16_t y, int16_t parent = 0, uint16_t direction = 0,
               int16_t value = 0)
    {
        km::_OPSRECORD& r = km::gOpsTable.records[km::gOpsTable.sCount++];
        r.sGroup = group;
        r.sParty = 3;
        r.sX = x;
        r.sY = y;
        r.sOpsId = opsId;
        r.sParent = parent;
        r.usDirection = direction;
        r.sValue = value;
    }

    testsupport::BoxAnswers boxes{platform::BoxAnswer::No};
    // Has no effect until a test calls install().
    objtest::FakeSectorGrids grids{8, 8};
    CGameScriptContext context;
};

// ---------------------------------------------------------------------------------------------
// Objects and squads

TEST_F(WorldScriptFunctionsTest, AddObjectMakesOneSquadAndReturnsItsFirst)
{
    // Reads as object number 8191 and active 1.
    EXPECT_EQ(values("object o;\no = game::addObject(1, 2, 300, 400, 1, 3);\nprint(o.sObjNr, o.bActive);\n"),
              "81911");
    const std::vector<_OBJECT*> squad = objectsOf(2);
    ASSERT_EQ(squad.size(), 3u);
    for (_OBJECT* obj : squad) {
        // Sharing one list pointer is what makes the three objects one squad; the check for null
        // rules out three ungrouped objects that would compare equal.
        EXPECT_EQ(obj->cmdGroupMembership.pCmdGroupList, squad[0]->cmdGroupMembership.pCmdGroupList);
        EXPECT_NE(obj->cmdGroupMembership.pCmdGroupList, nullptr);
        // Without scatter every object stands at the point (the type's drawing offset taken off
        // the record's position and put back as its offset).
        EXPECT_EQ(MapX(obj), 300);
        EXPECT_EQ(MapY(obj), 400);
    }
    EXPECT_EQ(km::do_group_getMemberCount(squad[0]), 3);

    // Here the formation is left for later, two objects are made, and the last 0 makes them
    // inactive.
    EXPECT_EQ(values("object o;\no = game::addObject(1, 4, 50, 60, 0, 2, 0);\nprint(o.bActive);\n"), "0");
    for (_OBJECT* obj : objectsOf(4))
        EXPECT_TRUE(obj->lAttrs3 & km::ATTR3_INACTIVE);
    // Formation later: the group waits with its idle bit stamped.
    const km::CCmdGroup* group = objectsOf(4)[1]->cmdGroupMembership.pCmdGroup;
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->lAttrs & km::CMDGROUP_IDLE);
}

TEST_F(WorldScriptFunctionsTest, AddObjectScattersFromTheGameSequence)
{
    // The same seed scatters alike (host and replays agree); every object stays within the spread.
    std::vector<std::pair<int32_t, int32_t>> runs[2];
    // The party serves as a label to tell the two runs apart. Seeding again with 77 before each
    // run is what makes them comparable.
    for (int16_t party : {5, 6}) {
        km::ProjectSeedRand(77);
        EXPECT_EQ(values("object o;\no = game::addObject(1, " + std::to_string(party) +
                         ", 1000, 1000, 1, 4, 1, 100);\nprint(o != 0);\n"),
                  "1");
        for (_OBJECT* obj : objectsOf(party)) {
            // A scatter of 100 is the full width, so an object lies at most 50 to either side of
            // the point.
            EXPECT_LE(std::abs(MapX(obj) - 1000), 50);
            EXPECT_LE(std::abs(MapY(obj) - 1000), 50);
            runs[party - 5].emplace_back(MapX(obj), MapY(obj));
        }
    }
    EXPECT_EQ(runs[0].size(), 4u);
    EXPECT_EQ(runs[0], runs[1]);
    // Guards against a scatter that does nothing, which would pass the comparison of the two runs
    // as well.
    EXPECT_NE(runs[0].front(), runs[0].back());
}

TEST_F(WorldScriptFunctionsTest, AddObjectWithoutAFreeRecordMakesNothing)
{
    // The object model reports the full store, which fails the line; nothing is half made.
    while (NewMain(1, ROW_UNIT))
        ;
    // The blanks are already removed from the output, hence the joined words.
    EXPECT_NE(values("print(game::addObject(1, 2, 300, 400, 1, 3));\n").find("objectcountexceeded"),
              std::string::npos);
    EXPECT_TRUE(objectsOf(2).empty());
}

TEST_F(WorldScriptFunctionsTest, HostRecordsNewObjectsGhostsAndColours)
{
    net.beHost();
    // Reads as group 926 and party 0.
    EXPECT_EQ(values("object o;\no = game::addGhostBuilding(2, 640, 320);\nprint(o.sGroup, o.sParty);\n"), "9260");
    // The checked access fails cleanly if no ghost was made.
    _OBJECT* ghost = objectsOf(0).at(0);
    // The record names the new object by number and uid, followed by the three values passed by
    // the script.
    EXPECT_EQ(takeQueued(), RawBytes()
                                .i16(NETMSG_ADDGHOSTBUILDING)
                                .i16(ghost->sObjNr)
                                .i32(static_cast<int32_t>(ghost->uid))
                                .i16(2)
                                .i16(640)
                                .i16(320)
                                .bytes);

    // The four separate values are red, green, blue and alpha, and alpha ends up in the top byte.
    // Scripts print the colour as a signed number, so 0x80102030 comes out negative.
    EXPECT_EQ(values("partyColors::set(3, 255, 0, 0, 255);\nprint(partyColors::get(3) == 0xFFFF0000);\n"
                     "partyColors::set(4, 0x80102030);\nprint(partyColors::get(4));\n"),
              "1" + std::to_string(static_cast<int32_t>(0x80102030u)));
    EXPECT_EQ(takeQueued(), RawBytes()
                                .i16(NETMSG_PARTYCOLORSSET)
                                .i16(3)
                                .i32(static_cast<int32_t>(0xFFFF0000u))
                                .i16(NETMSG_PARTYCOLORSSET)
                                .i16(4)
                                .i32(static_cast<int32_t>(0x80102030u))
                                .bytes);
    EXPECT_EQ(values("print(partyColors::reset(), partyColors::get(4) == partyColors::getStd(4));\n"), "11");
    RawBytes reset;
    // A reset records a message for all nine parties, including those whose colour never changed.
    for (int16_t p = 0; p < 9; ++p)
        reset.i16(NETMSG_PARTYCOLORSSET).i16(p).i32(static_cast<int32_t>(km::GetStdPartyColor(p)));
    EXPECT_EQ(takeQueued(), reset.bytes);
}

TEST_F(WorldScriptFunctionsTest, ShapesNearAPointAndRouteClearing)
{
    g_Parties[0].bInUse = true;
    // Installed before the shape is made, so that the new object can be filed in the grids.
    grids.install();
    _OBJECT* shape = NewMain(0, ROW_SHAPE, 500.0f, 500.0f);
    ASSERT_NE(shape, nullptr);
    // The first point lies 5 pixels off the shape on both axes and finds it; from (2000, 2000)
    // nothing is near and the answer is 0.
    EXPECT_EQ(values("object o;\no = game::getShapeObjectNear(505, 505);\nprint(o.sObjNr);\n"
                     "print(game::getShapeObjectNear(2000, 2000));\n"),
              std::to_string(shape->sObjNr) + "0");
    EXPECT_EQ(values("object o;\no = game::getShapeObjectNear(505, 505);\nprint(routeServer::clear(o), "
                     "routeServer::clear());\n"),
              "11");
}

TEST_F(WorldScriptFunctionsTest, ControlAndCenterPartyIgnoreUnknownParties)
{
    // The result is 1 even for parties that do not exist, so the party records have to show what
    // was ignored.
    EXPECT_EQ(values("print(game::controlParty(3), game::controlParty(12), game::controlParty(-1));\n"), "111");
    EXPECT_TRUE(g_Parties[3].bNoFow);
    // Counts over the whole table to prove that 12 and -1 did not set the flag on some other
    // party.
    EXPECT_EQ(std::count_if(std::begin(g_Parties), std::end(g_Parties), [](const PartyRecord& p) { return p.bNoFow; }),
              1);
    EXPECT_EQ(values("print(game::centerParty(40, 100, 100));\n"), "1");
}

// ---------------------------------------------------------------------------------------------
// Parties

TEST_F(WorldScriptFunctionsTest, RaceByRoleAndRange)
{
    struct Case
    {
        // "stored" is the race read back afterwards. The last two flags tell whether the message
        // is expected at once (client) or in the queue (host).
        const char* role;
        int32_t party, race, result, stored;
        bool immediate, queued;
    };
    // Races 4 and -1 and party 9 are refused: the result is 0, nothing is stored and nothing is
    // sent. In single player a valid race is stored without any message.
    const Case cases[] = {
        {"single", 2, 4, 0, 0, false, false}, {"single", 2, 3, 1, 3, false, false},
        {"client", 2, 3, 1, 3, true, false},  {"host", 2, 3, 1, 3, false, true},
        {"host", 9, 1, 0, 0, false, false},   {"client", 2, -1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.role) + " party " + std::to_string(c.party) + " race " + std::to_string(c.race));
        // Set back so that the value read afterwards comes from this case and not from the one
        // before.
        g_Parties[2].sRace = 0;
        net = objtest::FakeNet{};
        if (std::string(c.role) == "client")
            net.beClient();
        else if (std::string(c.role) == "host")
            net.beHost();
        EXPECT_EQ(values("print(parties::setRace(" + std::to_string(c.party) + ", " + std::to_string(c.race) +
                         "), parties::getRace(2));\n"),
                  std::to_string(c.result) + std::to_string(c.stored));
        // The accepted cases all use party 2 and race 3, so one message fits them all.
        const std::vector<uint8_t> message = RawBytes().i16(NETMSG_SETPARTYRACE).i16(2).i16(3).bytes;
        EXPECT_EQ(takeImmediate(), c.immediate ? message : std::vector<uint8_t>{});
        EXPECT_EQ(takeQueued(), c.queued ? message : std::vector<uint8_t>{});
    }
    EXPECT_EQ(values("print(parties::getRace(12));\n"), "0");
}

TEST_F(WorldScriptFunctionsTest, RelationsAndFreeUnitsAreRecordedOnTheHost)
{
    net.beHost();
    // The relation set from 1 to 2 is read back from 2 to 1, so it holds both ways. An unknown
    // party reads as 0.
    EXPECT_EQ(values("print(parties::setRelation(1, 2, 33), parties::getRelation(2, 1), parties::getRelation(12, 1));\n"),
              "0330");
    EXPECT_FALSE(km::gSendPartyRelation);
    EXPECT_EQ(takeQueued(), RawBytes().i16(NETMSG_SETPARTYRELATION).i16(1).i16(2).i16(33).bytes);

    // The four results are the same, but only the second call adds anything: a count of 0, the
    // unknown type 9999 and party 10 are passed over.
    EXPECT_EQ(values("print(parties::addUnitForFree(2, 1, 0), parties::addUnitForFree(2, 1, 2), "
                     "parties::addUnitForFree(2, 9999, 1), parties::addUnitForFree(10, 1, 1));\n"),
              "1111");
    EXPECT_EQ(g_Parties[2].freeUnits, (std::vector<int32_t>{1, 1}));
    // The message has no count, so two units are recorded as two messages.
    EXPECT_EQ(takeQueued(), RawBytes().i16(NETMSG_ADDUNITSFORFREE).i16(2).i16(1).i16(NETMSG_ADDUNITSFORFREE).i16(2).i16(1).bytes);

    net = objtest::FakeNet{};
    EXPECT_EQ(values("print(parties::setRelation(3, 4, 0), parties::addUnitForFree(3, 1, 1));\n"), "01");
    EXPECT_TRUE(takeQueued().empty()) << "single player records nothing";
}

// A huge count grants only as many free units as the party's list holds, at once.
TEST_F(WorldScriptFunctionsTest, AHugeCountOfFreeUnitsFillsTheListAndStops)
{
    // The largest 32-bit count. The loop must end when the list is full and not run through the
    // whole number.
    EXPECT_EQ(values("print(parties::addUnitForFree(2, 1, 2147483647));\n"), "1");
    EXPECT_EQ(g_Parties[2].freeUnits.size(), km::kMaxFreeUnits);
    EXPECT_EQ(values("print(parties::addUnitForFree(2, 1, 1));\n"), "1");
    EXPECT_EQ(g_Parties[2].freeUnits.size(), km::kMaxFreeUnits);
    // The count is limited to the largest signed 16-bit value.
    EXPECT_EQ(km::party_countFreeUnits(2, 1), 32767);
}

TEST_F(WorldScriptFunctionsTest, PermissionsAndUpgrades)
{
    // The list names what stays allowed. Unlisted unit rows are cleared, while rows of another
    // kind, such as the upgrade row, are left alone.
    EXPECT_EQ(values("array.int items;\nitems.add(13);\n"
                     "print(parties::enableUnits(2, 1, items), parties::enableUnits(11, 1, items));\n"),
              "10");
    EXPECT_FALSE(g_Parties[2].enabledTypes[ROW_UNIT]) << "column 98 = 3 cleared";
    EXPECT_TRUE(g_Parties[2].enabledTypes[ROW_BUILDING5]);
    EXPECT_TRUE(g_Parties[2].enabledTypes[ROW_UPGRADE]);

    // A fourth parameter other than 1 is not the inverted form.
    struct Case
    {
        const char* fourth;
        bool upgradeRow, listed;
    };
    // In the normal form the listed row stays enabled and the unlisted upgrade row is cleared. The
    // inverted form swaps that: the listed row is cleared and the other stays.
    for (const Case& c : {Case{"", false, true}, Case{", 2", false, true}, Case{", 1", true, false}}) {
        SCOPED_TRACE(c.fourth);
        // The previous case has cleared some rows, so each one starts again with everything
        // allowed.
        g_Parties[3].enabledTypes.assign(g_Parties[3].enabledTypes.size(), true);
        EXPECT_EQ(values(std::string("array.int items;\nitems.add(0);\nitems.add(30000);\n"
                                     "print(parties::enableUpgrades(3, 1, items") +
                         c.fourth + "));\n"),
                  "1");
        EXPECT_EQ(g_Parties[3].enabledTypes[ROW_UPGRADE], c.upgradeRow);
        EXPECT_EQ(g_Parties[3].enabledTypes[0], c.listed);
    }

    // Index 500 in the list is skipped and does not stop the 5 after it. Setting upgrade 99
    // answers 1 but leaves nothing active, and only the unknown party answers 0.
    EXPECT_EQ(values("array.int ups;\nups.add(3);\nups.add(500);\nups.add(5);\n"
                     "print(parties::setUpgrades(2, ups, 1), parties::setUpgrade(2, 7, 1), parties::setUpgrade(2, 99, 1),"
                     " parties::setUpgrade(10, 1, 1));\n"
                     "print(parties::isUpgradeActive(2, 3), parties::isUpgradeActive(2, 5), parties::isUpgradeActive(2, 7),"
                     " parties::isUpgradeActive(2, 4), parties::isUpgradeActive(2, 99), parties::isUpgradeActive(-1, 3));\n"),
              "1110111000");
}

TEST_F(WorldScriptFunctionsTest, SupplyResourcesPeaceAndRestrictions)
{
    g_Parties[1].sSupplyUsed = 5;
    g_Parties[1].sSupplyReserved = 2;
    // The figures must agree for each of the nine parties: spent is the maximum less the available
    // points, and free means the same as available.
    for (int party = 0; party < 9; ++party) {
        const std::string p = std::to_string(party);
        EXPECT_EQ(values("print(parties::getSpentSupplyPoints(" + p + ") == parties::getMaxSupplyPoints(" + p +
                         ") - parties::getAvailableSupplyPoints(" + p + "), parties::getFreeSupplyPoints(" + p +
                         ") == parties::getAvailableSupplyPoints(" + p + "));\n"),
                  "11");
    }
    // Used and reserved points both count as spent: 5 + 2 = 7.
    EXPECT_EQ(values("print(parties::getSpentSupplyPoints(1), parties::getMaxSupplyPoints(20));\n"), "70");

    g_Parties[4].lAlarmFlags = PARTY_ALARM_DAMAGED;
    // The damage alarm alone ends the peace of party 4. A party that does not exist counts as
    // being at peace.
    EXPECT_EQ(values("print(parties::isInPeace(3), parties::isInPeace(4), parties::isInPeace(12));\n"), "101");

    EXPECT_EQ(values("print(parties::addBuildingRestriction(2, 5, 10, 20), parties::addBuildingRestriction(2, 5, 10, 20),"
                     " parties::addBuildingRestriction(30, 5, 10, 20));\n"),
              "111");
    // Restrictions are kept flat, three numbers to an entry, and adding the same one twice stores
    // it once.
    EXPECT_EQ(g_Parties[2].buildingRestrictions, (std::vector<int16_t>{5, 10, 20}));
    EXPECT_EQ(values("print(parties::deleteBuildingRestriction(2, 5, 10, 20));\n"), "1");
    EXPECT_TRUE(g_Parties[2].buildingRestrictions.empty());

    // Damage marks a party as not in peace while the notification is on.
    km::do_party_addStatDamage(5, 10);
    EXPECT_EQ(values("print(parties::isInPeace(5), parties::enableDamageNotify(0), parties::enableWarnings(0));\n"),
              "000");
    // The global flags are stored the other way round from the script call: enabling with 0 sets
    // them.
    EXPECT_TRUE(g_bNoDamageNotify);
    EXPECT_TRUE(g_bNoWarnings);
    km::do_party_addStatDamage(6, 10);
    EXPECT_EQ(values("print(parties::isInPeace(6));\n"), "1");
    // With the notification off the damage is not even summed up, so there is nothing left that
    // could end the peace later.
    EXPECT_EQ(g_Parties[6].lDamageSum, 0);
    // Any value other than 0, such as 7, turns the warnings back on. Nothing is printed, so the
    // output is empty.
    EXPECT_EQ(values("parties::enableDamageNotify(1);\nparties::enableWarnings(7);\n"), "");
    EXPECT_FALSE(g_bNoDamageNotify);
    EXPECT_FALSE(g_bNoWarnings);
}

TEST_F(WorldScriptFunctionsTest, DecimateSquadsKeepsAShareAndTheCommander)
{
    struct Case
    {
        const char* factor;
        int32_t survivors; // of a squad of five with a commander
    };
    // The factor is the share of plain units to keep, limited to 0..1. Of five units 0.5 keeps
    // three, and with the commander that makes four. Even 0 keeps one unit, so two survive.
    for (const Case& c : {Case{"0", 2}, Case{"0.5", 4}, Case{"1", 6}, Case{"2.5", 6}, Case{"-100000.0", 2}}) {
        SCOPED_TRACE(c.factor);
        // Starts with an empty store, so the squads of earlier cases are not decimated along with
        // this one.
        km::InitObjectStore();
        std::vector<_OBJECT*> members;
        for (int i = 0; i < 5; ++i)
            members.push_back(NewMain(2, ROW_UNIT, 100.0f + 10.0f * i, 100.0f));
        members.push_back(NewMain(2, ROW_LEADER, 50.0f, 100.0f));
        km::CObjectList* group = Group(members);
        km::CCmdGroup::setAttribs(km::GetOrCreateCmdGroup(members[0], &members[0]->cmdGroupMembership),
                                  km::CMDGROUP_LEADER);
        // A single unit is not a squad and must survive even a factor of 0; the next object checks
        // that another party is left alone.
        _OBJECT* lone = NewMain(2, ROW_UNIT, 900.0f, 900.0f);
        _OBJECT* other = NewMain(3, ROW_UNIT, 900.0f, 100.0f);
        EXPECT_EQ(values(std::string("print(parties::decimateSquads(2, ") + c.factor + "));\n"), "1");
        int32_t alive = 0;
        for (_OBJECT* m : members)
            alive += m->bDead ? 0 : 1;
        EXPECT_EQ(alive, c.survivors);
        // The first member is the one that stays when the share would leave nobody.
        EXPECT_FALSE(members[0]->bDead);
        EXPECT_FALSE(members[5]->bDead) << "the commander stays";
        EXPECT_FALSE(lone->bDead);
        EXPECT_FALSE(other->bDead);
        (void)group;
    }
    EXPECT_EQ(values("print(parties::decimateSquads(12, 0));\n"), "1");
}

// ---------------------------------------------------------------------------------------------
// Placements and triggers

TEST_F(WorldScriptFunctionsTest, PlacementsByOpsId)
{
    // The top bit 0x8000 marks a direction as set; without it the lookups answer -1, as for 13 and
    // 14.
    place(ROW_UNIT, 11, 100, 200, 0, 0x8000 | 90, 7);
    place(ROW_NAVPOINT, 12, 300, 400, 11, 0x8000 | 45);
    place(ROW_UNIT, 13, 500, 600, 11, 45);
    place(ROW_NAVPOINT, 14, 700, 800, 0, 45);
    struct Case
    {
        int opsId;
        // For 11 the text splits into 1, 3, 105, 194, 7, 90, -1, 0. A unit's position has its
        // drawing offset added (100, 200 becomes 105, 194), while a navigation point keeps its
        // own. Units answer getDirection and navigation points getNPAngle; the other one gives -1.
        const char* expected; // group party x y value direction angle parent
    };
    const Case cases[] = {
        {11, "13105194790-10"},     {12, "7233004000-14511"},
        {13, "135055940-1-111"},   {14, "7237008000-1-10"},
        {99, "-10-1-1-1-1-10"},
    };
    for (const Case& c : cases) {
        const std::string id = std::to_string(c.opsId);
        SCOPED_TRACE(id);
        EXPECT_EQ(values("print(opsid::getGroup(" + id + "), opsid::getParty(" + id + "), opsid::getPosX(" + id +
                         "), opsid::getPosY(" + id + "), opsid::getValue(" + id + "), opsid::getDirection(" + id +
                         "), opsid::getNPAngle(" + id + "), opsid::getParent(" + id + "));\n"),
                  c.expected);
    }
    // Indexes outside the table, 4 and -1, answer -1 instead of reading past the records.
    EXPECT_EQ(values("print(opsid::getCount(), opsid::getAt(0), opsid::getAt(3), opsid::getAt(4), opsid::getAt(-1),"
                     " opsid::getParentOpsId(12));\n"),
              "41114-1-111");
    // The array is replaced, not extended: the 5 put in beforehand is gone, and a placement
    // without children leaves it empty.
    EXPECT_EQ(values("array.int kids;\nkids.add(5);\nprint(opsid::getChildren(11, kids), kids.size, kids[0], kids[1]);\n"
                     "print(opsid::getChildren(12, kids), kids.size);\n"),
              "22121300");
}

TEST_F(WorldScriptFunctionsTest, OpsIdLookupFollowsRecordsWrittenInPlace)
{
    // The ids run from 1, so each lies at the index one below it.
    for (int16_t i = 0; i < 2048; ++i)
        place(ROW_UNIT, static_cast<int16_t>(i + 1), i, 0);
    EXPECT_EQ(km::FindOpsIndex(km::gOpsTable, 2048), 2047);
    EXPECT_EQ(km::FindOpsIndex(km::gOpsTable, 2049), -1);
    EXPECT_EQ(km::FindOpsIndex(km::gOpsTable, 70000), -1);
    // Written straight into the record without telling the lookup. It must find the new id at once
    // and no longer give index 5 for the old id 6.
    km::gOpsTable.records[5].sOpsId = 5000;
    EXPECT_EQ(km::FindOpsIndex(km::gOpsTable, 5000), 5);
    EXPECT_EQ(km::FindOpsIndex(km::gOpsTable, 6), -1);
    km::ClearLevelObjects(&km::gOpsTable);
    EXPECT_EQ(km::FindOpsIndex(km::gOpsTable, 1), -1);
}

TEST_F(WorldScriptFunctionsTest, TriggersAreOneShotFlags)
{
    // Reads as 1 for the two ids being neighbours, then 0, 1, 1, 1, 0, 1. An unknown trigger
    // counts as fired, and firing it still answers 1.
    EXPECT_EQ(values("int a;\nint b;\na = trigger::create();\nb = trigger::create();\nprint(b - a);\n"
                     "print(trigger::isFired(a), trigger::isFired(500), trigger::fire(a), trigger::isFired(a),"
                     " trigger::isFired(b), trigger::fire(500));\n"),
              "1011101");
    EXPECT_EQ(km::gTriggers.entries.size(), 2u) << "firing an unknown id creates nothing";
    // Creating a trigger takes no parameter, so the script is already refused when it is compiled.
    EXPECT_EQ(values("print(trigger::create(1));\n").rfind("[compile]", 0), 0u);
}

// ---------------------------------------------------------------------------------------------
// Map and diamonds

TEST_F(WorldScriptFunctionsTest, DiamondGeometry)
{
    const std::string pt = "pt2d p;\npt2d q;\n";
    struct Case
    {
        int dx, dy, x, y;
    };
    // The reference point follows x = 64 * (dx + dy) and y = 32 + 32 * (dy - dx). For (3, 5) that
    // gives 512 and 32 + 64 = 96.
    for (const Case& c : {Case{0, 0, 0, 32}, Case{1, 0, 64, 0}, Case{0, 1, 64, 64}, Case{3, 5, 512, 96}}) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        EXPECT_EQ(values(pt + "p.x = " + std::to_string(c.dx) + ";\np.y = " + std::to_string(c.dy) +
                         ";\nq = mapdiamond::getPixelCoords(p);\nprint(q.x, q.y);\n"),
                  std::to_string(c.x) + std::to_string(c.y));
    }
    // Every reference point of a 20 x 20 grid converts back to its diamond.
    EXPECT_EQ(values(pt + "int i;\nint j;\nint bad;\nfor (i = 0, i < 20, i++) { for (j = 0, j < 20, j++) {\n"
                          "p.x = i;\np.y = j;\nq = mapdiamond::getPixelCoords(p);\np = mapdiamond::getDiamondCoords(q);\n"
                          "if (p.x != i || p.y != j) { bad++; }\n} }\nprint(bad);\n"),
              "0");
    // One step along both diamond axes moves 128 pixels to the right; the vertical parts cancel
    // out, so y differs by 0.
    EXPECT_EQ(values(pt + "p.x = 300;\np.y = 200;\nq = mapdiamond::getCenter(p);\n"
                          "pt2d r;\nr = mapdiamond::getCenter(p, 1, 1);\nprint(r.x - q.x, r.y - q.y);\n"),
              "1280");
}

TEST_F(WorldScriptFunctionsTest, MapSizeLinesAndEmptyDiamonds)
{
    km::gMapLayers.width = 1280;
    km::gMapLayers.height = 640;
    EXPECT_EQ(values("print(map::getWidth(), map::getHeight());\n"), "1280640");
    // Reads as -1, 0, 0: the line meets nothing, the diamond holds no placement, and an unknown id
    // has no size.
    EXPECT_EQ(values("pt2d a;\npt2d b;\na.x = 10;\na.y = 10;\nb.x = 200;\nb.y = 120;\n"
                     "print(map::checkLine(a, b), mapdiamond::getOpsId(a), mapdiamond::getSize(12345));\n"),
              "-100");
    // The map size is global and not part of the fixture's resets, so the test puts it back
    // itself.
    km::gMapLayers.width = km::gMapLayers.height = 0;
}

} // namespace
