// The shared small routines: recorded setters and party counters, silos, weapon-mode tests by
// group, map positions and lines, the view, the pause in each role and the selection keys.
#include "objects/ops/ObjectUtilities.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "net/PlayerTable.h"
#include "objects/combat/Damage.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/GroupQueries.h"
#include "objects/MessageSplit.h"
#include "objects/motion/ObjectPath.h"
#include "objects/ops/PartyColors.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/MouseCommands.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "support/NetMsgCallbacks.h"
#include "support/ObjectWorld.h"

using namespace km;

namespace {

// Adds to the object world a map of 1024 x 768 units, an empty player table and sinks that catch
// what goes out through the shell's network services.
class Utilities : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Column 153 names ROW_SHOT as the unit's weapon in mode 1; ROW_WEAPON is its weapon in
        // mode 0.
        extraCells[objtest::ROW_UNIT] = {{4, km::ItemDbValue::Int(12)}, {153, km::ItemDbValue::Int(objtest::ROW_SHOT)}};
        extraCells[objtest::ROW_WEAPON] = {{472, km::ItemDbValue::Int(1)}, {421, km::ItemDbValue::Int(2)}};
        extraCells[objtest::ROW_SHOT] = {{479, km::ItemDbValue::Int(1)}, {136, km::ItemDbValue::Int(1)}};
        extraCells[348] = {{346, km::ItemDbValue::Float(2.5f)}};
        extraCells[848] = {{1, km::ItemDbValue::Int(600)}};
        // Row 524 holds settings shared by several tests: the 4.0 in column 346 is a divisor, the
        // 4.0 in column 431 shortens build times, and the 0.0 in column 432 is a factor that must
        // not be divided by.
        extraCells[524] = {{346, km::ItemDbValue::Float(4.0f)}, {412, km::ItemDbValue::Float(2.0f)}, {413, km::ItemDbValue::Float(1.5f)},
                           {483, km::ItemDbValue::Float(0.25f)}, {431, km::ItemDbValue::Float(4.0f)},
                           {432, km::ItemDbValue::Float(0.0f)}};
        ObjectWorld::SetUp();
        // The services and the player table are global, so both are cleared before this fixture
        // routes them to itself.
        ResetShellServices();
        for (PlayerRecord& p : gPlayers)
            p = PlayerRecord{};
        ShellNetServices& shellNet = GetShellNet();
        // Values of both widths go into one list, so a test compares a whole message as a plain
        // row of numbers, starting with its id.
        immediateSink.onI16 = [this](int16_t v) { immediate.push_back(v); };
        immediateSink.onI32 = [this](int32_t v) { immediate.push_back(v); };
        testsupport::RouteShellNet(shellNet, queuedSink, immediateSink);
        shellNet.sendImmediatePackage = [this] { ++sends; };
        gGamePaused = false;
        ASSERT_TRUE(gMapLayers.create(1024, 768, 0));
    }
    void TearDown() override
    {
        // The shell services hold callbacks that point into this fixture. They have to go before
        // the fixture does.
        ResetShellServices();
        gMapLayers.clear();
        gGamePaused = false;
        ObjectWorld::TearDown();
    }
    testsupport::NetMsgCallbacks queuedSink, immediateSink;
    std::vector<int32_t> immediate;
    int sends = 0;
};

TEST_F(Utilities, SettersRecordOnTheHostOnly)
{
    net.beHost();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    // Creating the two units as host may already have sent messages; the list below counts from
    // here.
    net.bytes.clear();
    do_obj_setOwnerLink(b, a);
    // Clearing a link is a change like setting one. It is sent with -1 in place of an object
    // number.
    do_obj_setOwnerLink(nullptr, a);
    do_obj_setProgressFactor(a, 0.5f);
    do_obj_setParent(b, a);
    do_obj_addBuildStatus(1000, a);
    do_obj_setAcquireValue(7, a);
    do_obj_setAcquireValue(7, a); // unchanged: no message
    // Adding 0 changes nothing and sends nothing, in all three counters. The 3 below is the one
    // supply change that is sent.
    do_party_addSupply(0, 1);
    do_party_addSupplyBound(0, 1);
    do_party_addPowerSupply(0, 1);
    do_party_addSupply(3, 1);
    do_party_addSupply(3, 12); // no such party
    EXPECT_FALSE(a->hOwner.isSet());
    EXPECT_EQ(a->hParent.getObject(), b);
    EXPECT_EQ(a->fProgress, 0.5f);
    EXPECT_EQ(a->lBuildTime, 1000);
    // Two units at 2 each and the 3 added by hand make 7; the 3 for party 12 is counted nowhere.
    EXPECT_EQ(g_Parties[1].sSupplyUsed, 2 * 2 + 3) << "the two units count their own supply";
    const auto sent = objtest::SplitMessages(net.bytes);
    std::vector<int16_t> ids;
    for (const auto& m : sent)
        ids.push_back(m.id);
    // The two owner links are the first two messages. The progress and the parent together account
    // for the four from 500 to 528, followed by build status, acquire value and supply.
    EXPECT_EQ(ids, (std::vector<int16_t>{269, 269, 500, 527, 500, 528, 152, 269, 41}));
    // Message 269 serves several fields, told apart by the byte at offset 2: 3 is the owner link
    // and 9 the acquire value.
    EXPECT_EQ(sent[0].payload[2], 3);
    EXPECT_EQ(sent[0].i32(3), b->sObjNr);
    EXPECT_EQ(sent[1].i32(3), -1);
    EXPECT_EQ(sent[5].i16(0), b->sObjNr);
    EXPECT_EQ(sent[6].i32(2), 1000);
    EXPECT_EQ(sent[7].payload[2], 9);

    net.beClient();
    net.bytes.clear();
    do_obj_setAcquireValue(9, a);
    do_party_addSupply(1, 1);
    // A client applies the value to its own object but tells nobody.
    EXPECT_EQ(a->lAcquireValue, 9);
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(Utilities, APartyColourChangesItsShadesAndTheHostTellsTheClients)
{
    net.beHost();
    net.bytes.clear();
    // Must be read before the colour is set, since it is compared with the shade that results.
    const uint32_t shade = GetPartyColorShade(3);
    do_party_setColor(false, 3, 0xff20c040u);
    do_party_setColor(false, 9, 0xff0000ffu); // no such party
    EXPECT_EQ(GetPartyColor(3), 0xff20c040u);
    EXPECT_NE(GetPartyColorShade(3), shade) << "the shade follows the colour";
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, NETMSG_PARTYCOLORSSET);
    // Two bytes for the party and four for the colour. The colour is read as a signed number and
    // cast back, because its top bit is set.
    ASSERT_EQ(sent[0].payload.size(), 6u);
    EXPECT_EQ(sent[0].i16(0), 3);
    EXPECT_EQ(static_cast<uint32_t>(sent[0].i32(2)), 0xff20c040u);

    net.beClient();
    net.bytes.clear();
    do_party_setColor(false, 4, 0xff112233u);
    EXPECT_EQ(GetPartyColor(4), 0xff112233u) << "a client takes the host's word";
    EXPECT_TRUE(net.bytes.empty());
    // The colour tables are global and outlive the test. Shades and dark tones derive from the
    // colours, so both are worked out again after the standard colours are back.
    SetPartyColorValue(3, GetStdPartyColor(3));
    SetPartyColorValue(4, GetStdPartyColor(4));
    UpdateAllPartyColorsShade();
    UpdateAllPartyColorsDark();
}

TEST_F(Utilities, BuildTimeFollowsTheBuildSpeedSwitch)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(do_obj_getBuildTime(a), 12000);
    // The switch divides the time by the factor of 4.0 in the settings row: 12000 / 4 = 3000.
    g_Parties[1].bBuildSpeed = true;
    EXPECT_EQ(do_obj_getBuildTime(a), 3000);
    // Bit 9 makes the other factor apply, the one in column 432.
    a->lCmdFlags |= 1 << 9; // its factor is 0: nothing divided
    EXPECT_EQ(do_obj_getBuildTime(a), 12000);
}

TEST_F(Utilities, SilosOfThePartysNetwork)
{
    std::vector<_OBJECT*> members;
    // Two idle silos in state 1 and a loaded one in state 1021. State 5 is neither, but it still
    // counts as a silo.
    for (int16_t state : {1, 1021, 1, 5}) {
        _OBJECT* s = NewMain(3, objtest::ROW_BUILDING);
        s->sGroup = kSiloGroup;
        s->sSiloState = state;
        members.push_back(s);
    }
    // A building of the same network outside the silo group, which the counts must leave out.
    members.push_back(NewMain(3, objtest::ROW_BUILDING));
    GetObjectHooks().resnet.members = [&](int16_t network) {
        return network == 4 ? members : std::vector<_OBJECT*>{};
    };
    EXPECT_EQ(do_party_countSilos(3), 0) << "no network";
    g_Parties[3].sResNetwork = 4;
    EXPECT_EQ(do_party_countSilos(3), 4);
    EXPECT_EQ(do_party_getIdleSilos(3), 2);
    EXPECT_EQ(do_party_getLoadedSilos(3), 1);
    EXPECT_EQ(do_party_findIdleSilo(3), members[0]);
    EXPECT_EQ(do_party_findLoadedSilo(3), members[1]);
    // Room for three states while the network has four silos: the limit passed in must stop the
    // filling before the array ends.
    int16_t states[3] = {};
    EXPECT_EQ(do_party_matchSilos(3, states, 3), 3);
    EXPECT_EQ(states[2], 1);

    int paid = 0;
    GetObjectHooks().resnet.payCost = [&](int16_t, const CPrice&) { return ++paid, true; };
    net.beClient();
    // The client sends request 275 with its party and leaves the payment to the host, so payCost
    // is not reached.
    do_party_buySiloRocket(3);
    EXPECT_EQ(paid, 0) << "a client changes nothing locally";
    EXPECT_EQ(immediate, (std::vector<int32_t>{275, 3}));
    net.beHost();
    do_party_buySiloRocket(3);
    EXPECT_EQ(paid, 1);
}

TEST_F(Utilities, WeaponModeTestsByGroup)
{
    using R = objtest::Row;
    // Mode 0 gives the type's main weapon and mode 1 the second one. A mode beyond these, or a
    // type without a second weapon, gives 0.
    EXPECT_EQ(do_type_getModeWeapon(R::ROW_UNIT, 0), R::ROW_WEAPON);
    EXPECT_EQ(do_type_getModeWeapon(R::ROW_UNIT, 1), R::ROW_SHOT);
    EXPECT_EQ(do_type_getModeWeapon(R::ROW_UNIT, 2), 0);
    EXPECT_EQ(do_type_getModeWeapon(R::ROW_BUILDING, 1), 0);
    EXPECT_TRUE(do_mode_isGroundWeapon(R::ROW_UNIT, 0));
    EXPECT_FALSE(do_mode_isGroundWeapon(R::ROW_UNIT, 1));
    EXPECT_TRUE(do_mode_isAirWeapon(R::ROW_UNIT, 1));
    EXPECT_TRUE(do_mode_needsRest(R::ROW_UNIT, 0));
    EXPECT_TRUE(do_mode_hasColumn136(R::ROW_UNIT, 1));
    EXPECT_TRUE(do_mode_isGroundWeapon(717, 1) && do_mode_isAirWeapon(321, 1));
    EXPECT_FALSE(do_mode_isGroundWeapon(717, 0));
    struct Case
    {
        int16_t group, mode;
        bool suicide, mode1, flying, normal;
    };
    // The four answers do not exclude each other: 348 in mode 1 is both suicide and normal, and
    // 472 in mode 0 is both flying and normal. Group 2 in mode 2 matches none of them.
    const Case cases[] = {
        {348, 1, true, false, false, true},  {348, 0, false, false, false, true},
        {848, 1, true, false, false, false}, {344, 1, false, true, false, false},
        {717, 1, false, true, false, false},  {472, 0, false, false, true, true},
        {709, 0, false, false, false, true}, {709, 1, false, false, true, true},
        {715, 1, false, false, true, false}, {719, 1, false, false, false, true},
        {719, 0, false, false, false, false}, {2, 2, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(do_mode_isSuicideGroup(c.group, c.mode), c.suicide) << c.group << "/" << c.mode;
        EXPECT_EQ(do_mode_isMode1Group(c.group, c.mode), c.mode1) << c.group << "/" << c.mode;
        EXPECT_EQ(do_mode_isFlyingGroup(c.group, c.mode), c.flying) << c.group << "/" << c.mode;
        EXPECT_EQ(do_mode_isNormalWeaponMode(c.group, c.mode), c.normal) << c.group << "/" << c.mode;
    }
    // Group 348 multiplies its column 346 by the squad size: 2.5 x 4 = 10.
    EXPECT_EQ(do_mode_getSquadSuicideDps(1, 4, 348), 10.0f);
    EXPECT_EQ(do_mode_getSquadSuicideDps(0, 4, 348), 0.0f);
    // Group 848 takes its 600 energy over the divisor of 4.0, which is 150. The squad size of 4
    // does not multiply it.
    EXPECT_EQ(do_mode_getSquadSuicideDps(1, 4, 848), 150.0f) << "maximum energy over the settings divisor";
    EXPECT_EQ(do_mode_getSquadSuicideDps(0, 4, 848), 0.0f);
    // Without the cell the divisor reads as 0. The type rows must be written again before the
    // change takes effect.
    extraCells[524].erase(346);
    rewriteTypes();
    EXPECT_EQ(do_mode_getSquadSuicideDps(1, 4, 848), 0.0f) << "a divisor of 0";
}

TEST_F(Utilities, ConversionAdvancesToTheResistanceInOneOrTwoStages)
{
    constexpr int16_t ROW_CONVERTER = 12;
    // The converter's cells are added after SetUp, so they count only once rewriteTypes has run.
    extraCells[ROW_CONVERTER] = {{98, km::ItemDbValue::Int(3)},
                                 {346, Ints({150})},
                                 {348, km::ItemDbValue::Int(10)}};
    extraCells[objtest::ROW_PLAIN3] = {{29, Ints({2})}, {468, km::ItemDbValue::Int(1)}};
    rewriteTypes();
    net.beHost();
    _OBJECT* cultist = NewMain(2, ROW_CONVERTER);
    struct Case
    {
        int16_t targetRow;
        // Expected return values, one for each call. The first call gives 1 and the one that
        // completes the conversion gives 2, so the length of the list is also the number of calls
        // made.
        std::vector<int32_t> masks;
    } cases[] = {
        {objtest::ROW_UNIT, {1, 117, 255, 2}}, // column 468 of 0: 200 x resistance 2, half at 200
        {objtest::ROW_PLAIN3, {1, 127, 2}},    // column 468 of 1: 100 x resistance 2
    };
    for (const Case& c : cases) {
        _OBJECT* target = NewMain(1, c.targetRow);
        net.bytes.clear();
        std::vector<int32_t> masks;
        for (size_t i = 0; i < c.masks.size(); ++i)
            masks.push_back(do_obj_applyTypeGpe(target, cultist));
        EXPECT_EQ(masks, c.masks) << "target row " << c.targetRow;
        // One number packs the whole state: four bits for the new party, four for the old one and
        // 24 for the amount. A finished conversion of ROW_UNIT from party 1 to party 2 is
        // 0x21000190, where 0x190 is 400.
        const uint32_t value = static_cast<uint32_t>(ObjectGpeGetValue(target, 128));
        EXPECT_EQ(value >> 28, 2u) << "the converter's party";
        EXPECT_EQ((value >> 24) & 0xf, 1u) << "the party it had";
        EXPECT_EQ(value & 0xffffff, c.targetRow == objtest::ROW_UNIT ? 400u : 200u) << "capped";
        // The amount has reached its cap, so the progress is 400 / 400 or 200 / 200.
        EXPECT_FLOAT_EQ(do_obj_getConversionProgress(target), 1.0f);
        std::vector<int16_t> ids;
        for (const auto& m : objtest::SplitMessages(net.bytes))
            ids.push_back(m.id);
        std::vector<int16_t> want = {190};
        // The first call adds the entry with message 190 and each later one changes it with 192,
        // which makes three for ROW_UNIT and two for ROW_PLAIN3.
        want.insert(want.end(), c.masks.size() - 1, 192);
        EXPECT_EQ(ids, want) << "the entry once, then each change of its value";
    }
    EXPECT_EQ(do_obj_applyTypeGpe(nullptr, cultist), 0);
}

TEST_F(Utilities, AttackedObjectsReachThePartyAlarms)
{
    extraCells[524][414] = km::ItemDbValue::Int(5000);
    rewriteTypes();
    // The clock is set far enough on that a hit at 99000 lies 1000 ticks back, within the 5000 put
    // into the settings row above.
    g_lGameTick = 100000;
    _OBJECT* hit = NewMain(1, objtest::ROW_UNIT);
    NewMain(1, objtest::ROW_UNIT); // never hit
    _OBJECT* dead = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* other = NewMain(2, objtest::ROW_UNIT);
    // Three objects share the same hit tick. One is dead and one belongs to party 2, which leaves
    // a single object for party 1.
    hit->lLastHitTick = dead->lLastHitTick = other->lLastHitTick = 99000;
    dead->bDead = 1;
    std::vector<_OBJECT*> attacked;
    do_party_getAttackedObjects(1, attacked);
    EXPECT_EQ(attacked, std::vector<_OBJECT*>{hit});
    do_party_getAttackedObjects(12, attacked);
    // The list still holds the object from the first call, so a refused party does not clear it
    // either.
    EXPECT_EQ(attacked.size(), 1u) << "no such party adds nothing";

    InstallObjectUtilities();
    const auto& services = GetPartyServices().attackedObjects;
    // Calling an empty std::function would throw, so the test ends here if nothing was installed.
    ASSERT_TRUE(services);
    const std::vector<AttackedObject> seen = services(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].typeRow, objtest::ROW_UNIT);
    EXPECT_FALSE(seen[0].onScreen) << "no game view: nothing is on screen";
    EXPECT_TRUE(services(3).empty());
    // The service is global and would still be installed for the tests that follow.
    GetPartyServices().attackedObjects = nullptr;
    g_lGameTick = 0;
}

TEST_F(Utilities, TheDamageStatisticMarksItsChangeUnlessFrozen)
{
    g_Parties[1].lAlarmFlags = 0;
    EXPECT_FALSE(do_party_isStatChanged(1));
    // With the switch on, neither the sum nor the flag may move. The same call is repeated below
    // with the switch off, to show that the switch made the difference.
    g_bNoDamageNotify = true;
    do_party_addStatDamage(1, 30);
    EXPECT_FALSE(do_party_isStatChanged(1)) << "the statistics switch freezes the value and its mark";
    EXPECT_EQ(g_Parties[1].lDamageSum, 0);
    g_bNoDamageNotify = false;
    do_party_addStatDamage(1, 30);
    EXPECT_TRUE(do_party_isStatChanged(1));
    EXPECT_EQ(g_Parties[1].lDamageSum, 30);
    // Numbers outside the party table answer false, where an unchecked index would read beyond it.
    EXPECT_FALSE(do_party_isStatChanged(-1));
    EXPECT_FALSE(do_party_isStatChanged(9));
    g_Parties[1].lAlarmFlags = 0;
    g_Parties[1].lDamageSum = 0;
}

TEST_F(Utilities, MapBlocksAreThePlacedObjectsOfTheOpsIdGrid)
{
    extraCells[343] = {{98, km::ItemDbValue::Int(6)}};
    rewriteTypes();
    // Checked before CreateOpsIdGrid below: without a grid the answer is -1, the same as for an
    // empty place.
    EXPECT_EQ(GetMapBlockKind(300, 300), -1) << "no placement grid";
    CreateOpsIdGrid(1024, 768);
    _OBJECT* wall = NewMain(1, objtest::ROW_BUILDING, 300.0f, 300.0f);
    _OBJECT* plate = NewMain(0, 343, 700.0f, 300.0f);
    // Each object owns the cells within 100 units of its point.
    for (int32_t dy = -96; dy <= 96; dy += 16)
        for (int32_t dx = -96; dx <= 96; dx += 32) {
            // Steps of 32 across and 16 down enter 7 x 13 points for each object. The two areas
            // stay apart, since 300 + 96 is well short of 700 - 96.
            SetOpsIdAtPos(wall->sObjNr, 300 + dx, 300 + dy);
            SetOpsIdAtPos(plate->sObjNr, 700 + dx, 300 + dy);
        }
    EXPECT_EQ(GetMapBlockKind(300, 300), objtest::ROW_BUILDING);
    EXPECT_EQ(GetMapBlockKind(700, 300), 343);
    EXPECT_EQ(GetMapBlockKind(500, 600), -1);
    EXPECT_EQ(GetMapBlockKind(-10, 300), -1) << "off the map nothing is placed";

    // Comes before the free-position calls because these take the block kind from the shell hook.
    InstallObjectUtilities();
    EXPECT_FALSE(do_map_isFreePos(300, 300));
    EXPECT_TRUE(do_map_isFreePos(700, 300)) << "units may cross a plate";
    int32_t x = 300, y = 300;
    // The position is passed by reference and is moved to the free place that was found.
    ASSERT_TRUE(do_map_findFreePos(x, y));
    EXPECT_NE(std::make_pair(x, y), std::make_pair(300, 300));
    EXPECT_TRUE(do_map_isFreePos(x, y));
    // The search moves in steps of 64 from where it began, so the distance is a multiple of 64.
    EXPECT_EQ((x - 300) % 64, 0);
    wall->bDead = 1;
    EXPECT_TRUE(do_map_isFreePos(300, 300)) << "a dead object blocks nothing";
    wall->bDead = 0;
    // Makes sure that the revived wall blocks again; otherwise the check after FreeObject would
    // prove nothing.
    ASSERT_FALSE(do_map_isFreePos(300, 300));
    // The grid still holds the wall's number after this. The lookup has to notice that no live
    // object stands behind it.
    FreeObject(wall->sObjNr, gObjectList, gObjectPool);
    EXPECT_TRUE(do_map_isFreePos(300, 300)) << "a freed record left in the grid blocks nothing";
    DeleteOpsIdGrid();
}

TEST_F(Utilities, MapPositionsAndLines)
{
    // Blocks of kind 7 everywhere left of x 640, kind 343 (free) at one spot.
    GetObjectHooks().shell.mapBlockKind = [](int32_t x, int32_t y) {
        if (x == 200 && y == 200)
            return 343;
        return x < 640 ? 7 : -1;
    };
    int32_t x = 700, y = 300;
    // The position is free already, so it comes back unchanged.
    EXPECT_TRUE(do_map_findFreePos(x, y));
    EXPECT_EQ(x, 700);
    x = 200, y = 200;
    EXPECT_TRUE(do_map_findFreePos(x, y)) << "kind 343 is free";
    EXPECT_EQ(x, 200);
    // 600 lies in the blocked part. One step of 64 to the right gives 664, beyond the border at
    // 640.
    x = 600, y = 300;
    EXPECT_TRUE(do_map_findFreePos(x, y));
    EXPECT_GE(x, 640);
    EXPECT_EQ((x - 600) % 64, 0);
    // Near the right border: offsets closer than 64 units to the edge are skipped, so the free
    // column right of 640 is reached only inside it.
    GetObjectHooks().shell.mapBlockKind = [](int32_t px, int32_t) { return px < 980 ? 7 : -1; };
    // From 900 the next steps to the right are 964, still blocked below 980, and 1028, off the map
    // of 1024. Nothing is found, and x keeps its value.
    x = 900, y = 300;
    EXPECT_FALSE(do_map_findFreePos(x, y));
    EXPECT_EQ(x, 900);

    // Cells of the fine grid are 16 units wide, so cell 10, 5 covers x from 160 to 175 and y from
    // 80 to 95. The line at y 88 runs through it.
    gMapLayers.fineGrid.cell_set(10, 5, 0x80000000u);
    int32_t hx = 0, hy = 0;
    do_map_checkLine(8, 88, 300, 88, 0x80000000u, hx, hy);
    // The line advances from 8 in steps of 16: 8 + 10 x 16 = 168 is its first point in the marked
    // cell.
    EXPECT_EQ(hx, 168);
    EXPECT_EQ(hy, 88);
    // This line ends at 100, before the cell at 160. 0x7fffffff in hx means that nothing was hit.
    do_map_checkLine(8, 88, 100, 88, 0x80000000u, hx, hy);
    EXPECT_EQ(hx, 0x7fffffff);
    do_map_checkLine(1000, 88, 5000, 88, 0x80000000u, hx, hy);
    EXPECT_EQ(hx, 0x7fffffff) << "stops at the map's edge";

    // No pass grid is hooked up yet, and without one travel counts as impossible.
    EXPECT_FALSE(do_map_canTravel(0, 0, 100, 100, objtest::ROW_UNIT));
    GetObjectHooks().shell.passGridArea = [](int32_t cx, int32_t, bool large) { return large ? cx / 10 : -1; };
    EXPECT_TRUE(do_map_canTravel(0, 0, 100, 100, objtest::ROW_UNIT)) << "footprint 2 uses the large grid";
    // 200 / 16 is cell 12, which the hook puts in area 1, while the start is in area 0. In the
    // call before, 100 / 16 is cell 6 and still in area 0.
    EXPECT_FALSE(do_map_canTravel(0, 0, 200, 100, objtest::ROW_UNIT));

    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f);
    float px = 0, py = 0;
    // The target is 300 across and 400 down, so 500 away. Stopping 100 short covers 400 / 500 of
    // the way: 100 + 0.8 x 300 = 340 and 100 + 0.8 x 400 = 420.
    do_obj_pointTowards(a, 400.0f, 500.0f, 100.0f, px, py);
    EXPECT_FLOAT_EQ(px, 340.0f);
    EXPECT_FLOAT_EQ(py, 420.0f);
    // Only 50 units away, which is less than the distance to keep: the object stays where it is
    // and does not back off.
    do_obj_pointTowards(a, 130.0f, 140.0f, 100.0f, px, py);
    EXPECT_EQ(px, 100.0f);
}

TEST_F(Utilities, ViewCentringAndNearness)
{
    ObjectViewRect view{100, 100, 640, 480, 1.0f};
    std::vector<std::pair<int32_t, int32_t>> origins;
    GetObjectHooks().shell.getView = [&] { return view; };
    GetObjectHooks().shell.setViewOrigin = [&](int32_t ox, int32_t oy) { origins.emplace_back(ox, oy); };
    // Centring asks for 1000 - 320 = 680 and 700 - 240 = 460. Both are held at the last origin
    // that keeps the view on the map: 1024 - 640 = 384 and 768 - 480 = 288.
    do_view_centerOn(1000, 700);
    // Here the origin would be negative and is held at 0.
    do_view_centerOn(0, 0);
    EXPECT_EQ(origins, (std::vector<std::pair<int32_t, int32_t>>{{384, 288}, {0, 0}}));
    // The screen is widened by 192 units on its sides. The left limit is 100 - 192 = -92, so -91
    // is near and -93 is not.
    EXPECT_TRUE(do_view_isNearScreen(-91, 100));
    EXPECT_FALSE(do_view_isNearScreen(-93, 100));
    // The view ends at 740 and 580. With the margin the limits are 932 and 772, and 932 itself is
    // already outside.
    EXPECT_TRUE(do_view_isNearScreen(931, 771));
    EXPECT_FALSE(do_view_isNearScreen(932, 100));
}

TEST_F(Utilities, MiniMapPointsFollowItsZoomAndTheMapFillsThePanel)
{
    // The map is 1024 x 768; the view 640 x 480 at (100, 100), so its centre is (420, 340).
    GetObjectHooks().shell.getView = [] { return ObjectViewRect{100, 100, 640, 480, 1.0f}; };
    // The zoom is a global; it is put back after the last case.
    const float savedZoom = fMiniMapZoom;
    struct Case
    {
        float zoom;
        int32_t x, y;
        bool inside;
        // At zoom 1 a pixel is 1024 / 192 = 5.33 units. Pixel 191 gives 1018 across and 1018 - 128
        // = 890 down, which is held at 767. At zoom 8 a pixel is 4 units, and the left edge is 420
        // - 384 = 36.
        int32_t mapX, mapY;
    } cases[] = {
        // Below the zoom of 6 that spans the map's width across the panel the map still fills it:
        // 1024 units in 192 pixels, the shorter height centred (the panel starts 128 units above).
        {1.0f, 0, 0, true, 0, 0},          // the map's corner
        {1.0f, 96, 96, true, 512, 384},    // the panel's centre shows the map's
        {1.0f, 0, 48, true, 0, 128},       // the map's top edge
        {1.0f, 191, 191, true, 1018, 767}, // held inside the map
        {1.0f, 192, 0, false, 0, 0},       // outside the square
        {1.0f, 0, -1, false, 0, 0},        // above it
        {2.5f, 96, 96, true, 512, 384},    // the wheel's largest zoom still shows the whole map
        {8.0f, 0, 0, true, 36, 0},         // 768 units centred on the view; y held at the top
        {8.0f, 96, 96, true, 420, 384},    // the view's centre
        {0.0f, 96, 96, true, 512, 384},    // a broken zoom counts as 1
    };
    for (const Case& c : cases) {
        fMiniMapZoom = c.zoom;
        int32_t mx = 0, my = 0;
        EXPECT_EQ(do_minimap_toMapPos(c.x, c.y, mx, my), c.inside) << c.zoom << ": " << c.x << ", " << c.y;
        // For a point outside the panel no map position is expected, so the outputs are not
        // compared.
        if (c.inside) {
            EXPECT_EQ(mx, c.mapX) << c.zoom << ": " << c.x << ", " << c.y;
            EXPECT_EQ(my, c.mapY) << c.zoom << ": " << c.x << ", " << c.y;
        }
    }
    fMiniMapZoom = savedZoom;
}

TEST_F(Utilities, TintedGroundGivesItsColourAtFullBrightness)
{
    auto slots = std::make_unique<CMinTiles[]>(kTileSetSlots);
    // The map layers keep a plain pointer to this table, which the test owns. It must be taken
    // back before the table goes out of scope.
    gMapLayers.setMinTileSlotTable(slots.get());
    // A min-tile of one 1555 pixel colour whose four cells carry the attribute bits.
    auto minTile = [&](uint16_t pixel, uint32_t cells) {
        auto record = std::make_unique<_MINTILE>();
        record->uFlags = MTF_1555 | MTF_ATTRIBS;
        // All cells of the tile get the same bits, so the result does not depend on which of them
        // the object stands on.
        std::fill(std::begin(record->ulCellAttribs), std::end(record->ulCellAttribs), cells);
        record->pPixels = std::make_unique<uint16_t[]>(kMinTilePixels);
        std::fill_n(record->pPixels.get(), kMinTilePixels, pixel);
        slots[0].entries.push_back(std::move(record));
        // The number handed out is the index of the record just added, since entries and count
        // grow together.
        return static_cast<uint16_t>(slots[0].count++);
    };
    struct Case
    {
        const char* what;
        // In 1555 form the top bit is set and each colour has five bits: 0xFC00 is full red. The
        // strongest part is raised to 255 and the others with it, so a grey of 15, 15, 15 becomes
        // white. Black has no part to raise.
        uint16_t pixel;
        // 0x80000 marks the ground as tinted and 0x200000 covers it again.
        uint32_t cells;
        bool tinted;
        uint32_t colour;
    } cases[] = {
        {"red", 0xFC00, 0x80000, true, 0xffff0000u},
        {"a dim grey becomes white", 0x8000 | 15 << 10 | 15 << 5 | 15, 0x80000, true, 0xffffffffu},
        {"covered", 0xFC00, 0x80000 | 0x200000, false, 0},
        {"not tinted", 0xFC00, 0x1, false, 0},
        {"black has no colour", 0x8000, 0x80000, false, 0},
    };
    int32_t column = 2;
    for (const Case& c : cases) {
        // Each case gets a column of its own. Tiles on the same place would stack, and the upper
        // one would decide.
        gMapLayers.placeMinTile(minTile(c.pixel, c.cells), column, 2);
        gMapLayers.updateAllPassability();
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT, 0.0f, 80.0f);
        // The ground is looked up at the object's position plus its offset. Taking the offset off
        // first puts that point in the middle of the 32-unit tile: column 2 gives 2 x 32 + 16 =
        // 80.
        obj->fX = static_cast<float>(column * 32 + 16) - obj->sOffsetX;
        obj->fY = 80.0f - obj->sOffsetY;
        // Starts at a value that no case expects, which shows that the colour is set to 0 when
        // there is no tint.
        uint32_t colour = 7;
        EXPECT_EQ(do_obj_getGroundTint(obj, colour), c.tinted) << c.what;
        EXPECT_EQ(colour, c.colour) << c.what;
        ++column;
    }
    // A second layer over the red tile: its colour counts.
    gMapLayers.placeMinTile(minTile(0x8000 | 31 << 5, 0x80000), 2, 2);
    gMapLayers.updateAllPassability();
    _OBJECT* onGreen = NewMain(1, objtest::ROW_UNIT, 0.0f, 80.0f);
    onGreen->fX = 80.0f - onGreen->sOffsetX;
    onGreen->fY = 80.0f - onGreen->sOffsetY;
    InstallObjectUtilities();
    do_obj_updateGroundTint(onGreen);
    EXPECT_TRUE(onGreen->lAttrs4 & ATTR4_GROUND_TINT);
    // The object stores the tint without the alpha byte that do_obj_getGroundTint returns.
    EXPECT_EQ(onGreen->clrTint[0], 0x00ff00u);
    // With a negative position there is no tile to look up, and the green found before must not be
    // used again.
    onGreen->fX = -50.0f;
    uint32_t colour = 0;
    EXPECT_FALSE(do_obj_getGroundTint(onGreen, colour)) << "off the map";
    gMapLayers.setMinTileSlotTable(nullptr);
}

TEST_F(Utilities, PauseInEachRole)
{
    std::vector<bool> panel;
    bool held = false;
    GetObjectHooks().shell.setPausePanel = [&](bool shown) { panel.push_back(shown); };
    GetObjectHooks().shell.clockHeldByScript = [&] { return held; };
    // The local party is 2 but its player sits in slot 3, so the 3 in the messages below is the
    // player and not the party.
    gPlayers[3].sParty = 2;
    net.local = 2;
    g_lGameTick = 4321;

    // Without a network the pause takes effect at once and no message goes out.
    do_game_setPause(true); // single player
    EXPECT_TRUE(gGamePaused);
    EXPECT_TRUE(g_bPaused);
    EXPECT_TRUE(immediate.empty());

    net.beClient();
    do_game_setPause(false);
    EXPECT_TRUE(gGamePaused) << "a client waits for the host's answer";
    // The message holds its id 73, the player, the wanted pause state and a tick, which a client
    // leaves at 0.
    EXPECT_EQ(immediate, (std::vector<int32_t>{73, 3, 0, 0}));
    EXPECT_EQ(sends, 1);

    net.beHost();
    immediate.clear();
    // The script's hold on the clock is separate from the players' pause: lifting the pause clears
    // gGamePaused, while g_bPaused stays set.
    held = true;
    do_game_setPause(false);
    EXPECT_FALSE(gGamePaused);
    EXPECT_TRUE(g_bPaused) << "the script holds the clock";
    // The host's message has the same form but carries its current tick of 4321.
    EXPECT_EQ(immediate, (std::vector<int32_t>{73, 3, 0, 4321}));
    EXPECT_EQ(panel, (std::vector<bool>{false, false, true}));
    g_bPaused = false;
}

TEST_F(Utilities, SelectionKeysCycleThroughTheRacesUnits)
{
    struct Key
    {
        int32_t key;
        // Type rows for races 1, 2 and 3 in that order; 0 means that the race has no type on this
        // key.
        int16_t rows[3];
    };
    const Key keys[] = {{601, {33, 331, 683}}, {602, {1, 324, 687}}, {603, {16, 336, 710}},
                        {604, {18, 337, 712}}, {605, {22, 338, 711}}, {606, {0, 421, 997}}};
    for (const Key& k : keys)
        for (int16_t race = 1; race <= 3; ++race)
            EXPECT_EQ(SelectionKeyRow(k.key, race), k.rows[race - 1]) << k.key << " race " << race;
    // An unknown key and an unknown race give 0 too, like a key without a type.
    EXPECT_EQ(SelectionKeyRow(600, 1), 0);
    EXPECT_EQ(SelectionKeyRow(601, 4), 0);

    net.local = 1;
    g_Parties[1].sRace = 1;
    std::vector<_OBJECT*> units;
    for (int i = 0; i < 3; ++i) {
        _OBJECT* u = NewMain(1, objtest::ROW_UNIT, 100.0f + 50.0f * i, 100.0f);
        u->bSelectable = 1;
        units.push_back(u);
    }
    units[0]->goid = 9999999; // ascending goids: 1, 2, then 0
    // This unit and the inactive one below are selectable and of the right type, so party and
    // activity alone keep them out of the cycle.
    NewMain(2, objtest::ROW_UNIT)->bSelectable = 1; // another party
    _OBJECT* inactive = NewMain(1, objtest::ROW_UNIT);
    inactive->bSelectable = 1;
    inactive->lAttrs3 |= ATTR3_INACTIVE;
    // The lowest goid of all: if inactive units were not skipped, this one would be picked first.
    inactive->goid = 1;

    CObjectList* selection = CObjectList::create(kMainObjects, 0);
    // The key command finds its place in the cycle from the current selection, so the list has to
    // follow the clicks.
    GetObjectHooks().later.selectionList = [&] { return selection; };
    std::vector<_OBJECT*> clicked;
    int centred = 0, placed = 0;
    GetObjectHooks().shell.HandleObjectClick = [&](_OBJECT* obj, int32_t, int32_t flags) {
        EXPECT_EQ(flags, 2);
        clicked.push_back(obj);
        // Makes the clicked unit the whole selection, from which the next key press moves on.
        selection->clear();
        selection->insert(obj);
    };
    GetObjectHooks().shell.CenterView = [&](int32_t, int32_t, int32_t, int32_t) { ++centred; };
    GetObjectHooks().shell.setViewOrigin = [&](int32_t, int32_t) { ++placed; };
    for (int i = 0; i < 4; ++i)
        do_sel_keyCommand(602);
    do_sel_keyCommand(606); // race 1 has no type there
    // The four presses go through the units in goid order and wrap round to the first. Key 606
    // adds no click.
    EXPECT_EQ(clicked, (std::vector<_OBJECT*>{units[1], units[2], units[0], units[1]}));
    // One centring and three placements of the origin: four view movements for the four presses
    // that found a unit.
    EXPECT_EQ(centred, 1);
    EXPECT_EQ(placed, 3);
    // The hook refers to the local list, so it is removed before the list is destroyed.
    GetObjectHooks().later.selectionList = nullptr;
    selection->destroy();
}

} // namespace
