// The party records: building restrictions, supply limit, upgrades and the attack alarms.
#include "kmgen_lib/itemDbWriter.h"
#include "services/EventDispatcher.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"
#include "support/NetMsgCallbacks.h"
#include "support/TempDir.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

// Checks the rules of a party record against a small item data base that writeDb builds, saves and
// loads into g_ItemDb. The rows named here are type numbers, and their columns decide upgrade
// needs and alarm kinds. Answers from the rest of the game come from hooks that a test puts into
// GetPartyServices() or GetShellNet(). party_update takes the elapsed milliseconds and only queues
// alarm events; deliverAlarms passes them to RecordAlarm, which stores them in Alarms(). Parties,
// hooks, dispatcher and data base are global, so the fixture resets them.
constexpr int16_t ROW_TANK = 3;       // column 107 set: a unit alarm
constexpr int16_t ROW_FACTORY = 4;    // column 98 = 4: a building alarm
constexpr int16_t ROW_HARVESTER = 5;  // column 98 = 3
constexpr int16_t ROW_FREE = 6;       // column 154 has 0x200: needs no upgrade
constexpr int16_t ROW_UPGRADED = 7;   // enabled by upgrade 2
constexpr int16_t ROW_FAR_UPGRADE = 8; // enabled by upgrade 40, beyond the states
// The highest row, written without values. It also sets the size of the table.
constexpr int16_t ROW_BASE = 684;

using testsupport::CaptureConsoleLog;
using testsupport::ConsoleLog;

std::vector<std::array<int32_t, 3>>& Alarms()
{
    static std::vector<std::array<int32_t, 3>> alarms;
    return alarms;
}
// Reads the event's three numbers in the order they were written; in the alarms checked below the
// first is the kind and the second the party.
int32_t RecordAlarm(int32_t, km::_datastream& data)
{
    std::array<int32_t, 3> v{};
    for (int32_t& x : v)
        data.readLong(x);
    Alarms().push_back(v);
    return 0;
}

class PartyRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A whole new record is assigned because party_reset would keep the building restrictions
        // and the vector lengths of the test before.
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        GetPartyServices() = PartyServices{};
        ResetShellServices();
        ResetEventDispatcherForTests();
        // Registered after the dispatcher's reset, so that this handler is the one in place during
        // the test.
        GetEventDispatcher().registerHandler(EVENT_PARTY_ALARM, RecordAlarm);
        Alarms().clear();
        g_sLogMode = LOG_MODE_CONSOLE;
        log_open();
        log_setConsoleWriter(CaptureConsoleLog);
        ConsoleLog().clear();
    }
    void TearDown() override
    {
        log_setConsoleWriter(nullptr);
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        // Some hooks hold references to local variables of a test body that has already ended, so
        // they must be dropped before anything calls them again.
        GetPartyServices() = PartyServices{};
        ResetShellServices();
        ResetEventDispatcherForTests();
        g_ItemDb.clear();
    }

    // A data base with the type rows above and, unless told otherwise, the global row 524 with
    // the attack rates (period, alarm rate, all-clear rate) and the supply cap.
    void writeDb(std::vector<int32_t> attackRates = {10, 5, 2}, int32_t supplyCap = 100, bool globals = true)
    {
        using V = km::ItemDbValue;
        // 564 columns, because the highest one used below is 563.
        std::vector<std::string> columns(564);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        km::CItemDbWriter w(columns);
        // The index in this vector is the type number. Rows without values are written too,
        // otherwise the later ones would move to lower numbers.
        std::vector<std::map<int, V>> rows(ROW_BASE + 1);
        rows[ROW_TANK] = {{107, V::Int(1)}, {98, V::Int(3)}};
        rows[ROW_FACTORY] = {{98, V::Int(4)}};
        rows[ROW_HARVESTER] = {{98, V::Int(3)}};
        // Bit 0x200 is set together with another bit, so the column has to be tested as a mask and
        // not compared as a whole. The row also names upgrade 5, which is not active in the states
        // used below, so only the bit can allow it.
        rows[ROW_FREE] = {{154, V::Int(0x201)}, {94, V::Int(5)}};
        rows[ROW_UPGRADED] = {{94, V::Int(2)}};
        rows[ROW_FAR_UPGRADE] = {{94, V::Int(40)}};
        if (globals) {
            std::vector<V> rates;
            for (int32_t r : attackRates)
                rates.push_back(V::Int(r));
            rows[524] = {{375, V::Int(supplyCap)}, {563, V::List(rates)}};
        }
        for (size_t i = 0; i < rows.size(); ++i)
            w.addRow("t" + std::to_string(i), rows[i]);
        const std::string file = dir.path() + "/tkdb.idb";
        ASSERT_TRUE(w.write(file.c_str())) << w.getErrorText();
        ASSERT_TRUE(g_ItemDb.load(file.c_str())) << g_ItemDb.getErrorText();
    }

    // party_update leaves its alarms in the queue, so this must run before a test looks at
    // Alarms(), also when it expects none.
    void deliverAlarms() { GetEventDispatcher().processQueue(EVENT_PARTY_ALARM); }

    testsupport::TempDir dir;
};

TEST_F(PartyRecordTest, RestrictionsAreAWhitelistOfExactSnappedSites)
{
    PartyRecord& p = g_Parties[2];
    EXPECT_TRUE(party_isBuildAllowed(p, 11, 5, 7)) << "no restriction: anywhere";
    party_addBuildingRestriction(p, 11, 100, 200);
    party_addBuildingRestriction(p, 11, 100, 200);
    EXPECT_EQ(p.buildingRestrictions, (std::vector<int16_t>{11, 100, 200})) << "the same triple once";
    // Snapping moves a point near the site onto it.
    GetPartyServices().snapBuildingPos = [](int16_t, int16_t x, int16_t y) {
        // Integer division rounds down to a multiple of 50: 120,230 becomes 100,200, which is the
        // listed site, while 150,200 stays as it is and matches nothing.
        return std::pair<int16_t, int16_t>(static_cast<int16_t>(x / 50 * 50), static_cast<int16_t>(y / 50 * 50));
    };
    struct Case
    {
        int16_t type, x, y;
        bool allowed;
    } cases[] = {{11, 100, 200, true}, {11, 120, 230, true}, {11, 150, 200, false}, {12, 100, 200, false}};
    // Type 12 has no entry of its own and is still refused: once the list holds a site, types that
    // are not in it may be built nowhere.
    for (const Case& c : cases)
        EXPECT_EQ(party_isBuildAllowed(p, c.type, c.x, c.y), c.allowed) << c.type << " at " << c.x << "," << c.y;

    party_addBuildingRestriction(p, 12, 1, 2);
    party_deleteBuildingRestriction(p, 99, 1, 2); // not there: nothing changes
    party_deleteBuildingRestriction(p, 11, 100, 200);
    // The list is flat, three numbers to a site, so a deletion has to take out a whole triple to
    // keep the others aligned.
    EXPECT_EQ(p.buildingRestrictions, (std::vector<int16_t>{12, 1, 2}));
}

TEST_F(PartyRecordTest, ResetKeepsRestrictionsAndVectorLengthsAndStopsTheCounters)
{
    PartyRecord& p = g_Parties[1];
    p.bNoFow = p.bInUse = true;
    p.lAlarmFlags = 0xffffffffu;
    p.lDamageSum = 5;
    p.attackPeriod.init(1000, true);
    p.alarmCheck.init(4000, true);
    p.sSupplyUsed = p.sSupplyReserved = p.sRace = 3;
    p.sResNetwork = 2;
    p.upgradeStates = {2, 2, 1};
    p.enabledTypes = {false, false};
    party_addBuildingRestriction(p, 1, 2, 3);
    party_reset(p);
    EXPECT_FALSE(p.bNoFow || p.bInUse);
    EXPECT_EQ(p.lAlarmFlags, 0u);
    EXPECT_EQ(p.lDamageSum, 0);
    EXPECT_FALSE(p.attackPeriod.isStarted());
    EXPECT_FALSE(p.alarmCheck.isStarted());
    EXPECT_EQ(p.sSupplyUsed + p.sSupplyReserved + p.sRace, 0);
    // -1 means no network; 0 would be a valid number.
    EXPECT_EQ(p.sResNetwork, -1);
    EXPECT_EQ(p.upgradeStates, (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(p.enabledTypes, (std::vector<bool>{true, true}));
    EXPECT_EQ(p.buildingRestrictions, (std::vector<int16_t>{1, 2, 3}));
}

TEST_F(PartyRecordTest, SupplyLimitIsTheNetworkCapacityHeldToTheCap)
{
    writeDb();
    GetPartyServices().networkMaxCapacity = [](int16_t network) { return network == 1 ? 40 : 250; };
    PartyRecord& p = g_Parties[3];
    // The hook answers 250 for networks other than 1, so a limit of 0 shows that its answer is not
    // used while the record has no network.
    EXPECT_EQ(party_getSupplyLimit(p), 0) << "no network";
    p.sResNetwork = 1;
    EXPECT_EQ(party_getSupplyLimit(p), 40);
    p.sResNetwork = 2;
    // The capacity of 250 is cut to the cap of 100 from row 524.
    EXPECT_EQ(party_getSupplyLimit(p), 100);
    writeDb({}, 0, false);
    EXPECT_EQ(party_getSupplyLimit(p), 0) << "without the global row the cap is 0";
}

TEST_F(PartyRecordTest, UpgradeActivity)
{
    writeDb();
    // The index is the upgrade number and only state 2 counts as active: number 2 is active,
    // number 5 with state 1 is not.
    const std::vector<int16_t> states = {0, 0, 2, 0, 0, 1};
    EXPECT_TRUE(party_isTypeUpgradeActive(ROW_FREE, states)) << "needs no upgrade";
    // The tank row has no column 94, which therefore reads as 0.
    EXPECT_FALSE(party_isTypeUpgradeActive(ROW_TANK, states)) << "upgrade number 0";
    EXPECT_TRUE(party_isTypeUpgradeActive(ROW_UPGRADED, states));
    EXPECT_FALSE(party_isTypeUpgradeActive(ROW_UPGRADED, {0, 0, 1}));
    EXPECT_FALSE(party_isTypeUpgradeActive(ROW_FAR_UPGRADE, states)) << "number outside the states";
}

TEST_F(PartyRecordTest, UpgradeStateOnTheHostGoesOutAsMessage257)
{
    NetMsgByteSink queued, immediate;
    std::vector<uint8_t>& bytes = queued.out;
    ShellNetServices& net = GetShellNet();
    testsupport::RouteShellNet(net, queued, immediate);
    g_Parties[4].upgradeStates.assign(10, 0);
    // The arguments are party, state, upgrade number.
    party_setUpgradeState(4, 2, 7); // single player: stored, nothing written
    EXPECT_EQ(g_Parties[4].upgradeStates[7], 2);
    EXPECT_TRUE(bytes.empty());

    net.isHost = [] { return true; };
    party_setUpgradeState(4, 1, 9);
    EXPECT_EQ(g_Parties[4].upgradeStates[9], 1);
    // 0x01 0x01 is 257 with the low byte first. Party 4, upgrade 9 and state 1 follow as 16-bit
    // values, so the number comes before the state here, the other way round from the call.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x01, 4, 0, 9, 0, 1, 0}));

    // A client applies the message from the wire: numbers out of range store nothing.
    bytes.clear();
    const std::vector<int16_t> before = g_Parties[4].upgradeStates;
    // The vector has ten entries, so 10 is the first number past its end.
    party_setUpgradeState(4, 2, 10);
    party_setUpgradeState(4, 2, -1);
    party_setUpgradeState(9, 2, 1);
    party_setUpgradeState(-1, 2, 1);
    EXPECT_EQ(g_Parties[4].upgradeStates, before);
    // isHost still answers true, so the empty sink shows that refused calls are not sent either.
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(ConsoleLog().find("[W] party_setUpgradeState"), std::string::npos) << ConsoleLog();
}

TEST_F(PartyRecordTest, DamageRatesSetAndClearTheUnderAttackBit)
{
    // A period of 10 seconds, the alarm from 5 damage a second and the all-clear at 2.
    writeDb({10, 5, 2});
    PartyRecord& p = g_Parties[2];
    party_update(p, 0); // starts the counters
    struct Period
    {
        int32_t damage;
        bool underAttack;
    } periods[] = {{60, true}, {30, true}, {20, false}, {70, true}, {0, false}};
    // Damage 60 in 10 seconds is a rate of 6 and sets the bit. 30 gives 3, which lies between the
    // two rates and leaves the bit as it was. 20 gives 2 and clears it, 70 gives 7 and sets it
    // again, and 0 clears it. The 4000 and 6000 ms of each pass fill exactly one period, so the
    // next pass starts on a new one.
    for (const Period& period : periods) {
        p.lDamageSum = period.damage;
        if (period.damage)
            p.lAlarmFlags |= PARTY_ALARM_DAMAGED;
        party_update(p, 4000);
        EXPECT_EQ(p.lDamageSum, period.damage) << "the check waits for the end of the period";
        party_update(p, 6000);
        EXPECT_EQ((p.lAlarmFlags & PARTY_ALARM_UNDER_ATTACK) != 0, period.underAttack) << period.damage;
        EXPECT_EQ(p.lDamageSum, 0);
        EXPECT_EQ((p.lAlarmFlags & PARTY_ALARM_DAMAGED) != 0, period.damage != 0) << "a quiet period clears bit 31";
    }
}

TEST_F(PartyRecordTest, WithoutAnAttackPeriodTheRateIsNeverChecked)
{
    writeDb({0, 5, 2});
    PartyRecord& p = g_Parties[1];
    p.lAlarmFlags = PARTY_ALARM_UNDER_ATTACK;
    p.lDamageSum = 600;
    for (int i = 0; i < 5; ++i)
        party_update(p, 10000);
    // A check would have acted on 600 damage by clearing the sum, so the unchanged sum shows that
    // none took place in 50 seconds.
    EXPECT_EQ(p.lAlarmFlags, PARTY_ALARM_UNDER_ATTACK);
    EXPECT_EQ(p.lDamageSum, 600);
}

TEST_F(PartyRecordTest, AttackedObjectsOffScreenRaiseEachKindOncePer4000Ms)
{
    writeDb();
    std::vector<AttackedObject> attacked = {{ROW_TANK, false},     {ROW_TANK, false}, {ROW_HARVESTER, false},
                                            {ROW_FACTORY, false},  {ROW_BASE, false}, {ROW_FACTORY, true}};
    // attacked is captured by reference, so the changes made to it further down reach the hook.
    GetPartyServices().attackedObjects = [&](int16_t party) {
        return party == 5 ? attacked : std::vector<AttackedObject>{};
    };
    PartyRecord& p = g_Parties[5];
    party_update(p, 0);
    party_update(p, 3999);
    deliverAlarms();
    EXPECT_TRUE(Alarms().empty());
    // 3999 + 1 completes the 4000 ms; the calls add up their elapsed time.
    party_update(p, 1);
    deliverAlarms();
    using A = std::array<int32_t, 3>;
    // Six objects give four alarms: the second tank adds nothing to the first, and the factory on
    // screen is left out. The order is fixed by kind and does not follow the list of objects.
    EXPECT_EQ(Alarms(), (std::vector<A>{{4, 5, 0}, {2, 5, 0}, {3, 5, 0}, {1, 5, 0}}));

    // The same building on screen raises nothing; off screen it raises its kind.
    attacked = {{ROW_FACTORY, true}};
    Alarms().clear();
    party_update(p, 4000);
    deliverAlarms();
    EXPECT_TRUE(Alarms().empty());
    attacked[0].onScreen = false;
    party_update(p, 4000);
    deliverAlarms();
    EXPECT_EQ(Alarms(), (std::vector<A>{{2, 5, 0}}));
}

TEST_F(PartyRecordTest, ALoadedNetworkSetsBit29AndWarnsWithTheAlarmCheck)
{
    writeDb();
    int32_t load = 1;
    GetPartyServices().networkLoadLevel = [&](int16_t) { return load; };
    PartyRecord& p = g_Parties[6];
    p.sResNetwork = 3;
    party_update(p, 0);
    // The bit is set by an update of 0 ms, while the alarm of kind 5 has to wait for the 4000 ms
    // check.
    EXPECT_NE(p.lAlarmFlags & PARTY_ALARM_NETWORK_LOAD, 0u);
    party_update(p, 4000);
    deliverAlarms();
    EXPECT_EQ(Alarms(), (std::vector<std::array<int32_t, 3>>{{5, 6, 0}}));
    load = 0;
    // The bit follows the load on each update, so 10 ms are enough to clear it.
    party_update(p, 10);
    EXPECT_EQ(p.lAlarmFlags & PARTY_ALARM_NETWORK_LOAD, 0u);
}

} // namespace
