// The party routines: reset, building restrictions, supply limit, upgrades and the alarm upkeep.
#include "services/PartyRecord.h"

#include "services/EventDispatcher.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgTypes.h"
#include "services/ShellServices.h"

#include <algorithm>
#include <iterator>

// Keeps the state of each party and answers the game's questions about it: where it may build, how
// much supply it may use and which upgrades are active. Its regular work is party_update, which
// refreshes the alarm flags, runs two counters and posts alarm events through the event
// dispatcher. Limits and type properties come from g_ItemDb, and live game data comes through the
// hooks in s_services, each tested before it is called. A hook that is not set leaves its part of
// the work out.
PartyRecord g_Parties[kPartyCount];
bool g_bNoDamageNotify = false;
bool g_bNoWarnings = false;

namespace {

PartyServices s_services;

constexpr int16_t ITEMDB_COL_SUPPLY_CAP = 375;
constexpr int16_t ITEMDB_COL_ATTACK_RATES = 563; // period s, alarm rate, all-clear rate
constexpr int16_t ITEMDB_COL_TYPE_FLAGS = 154;
constexpr int32_t TYPE_FLAG_NO_UPGRADE = 0x200;
constexpr int16_t ITEMDB_COL_ENABLING_UPGRADE = 94;
constexpr int16_t ITEMDB_COL_ALARM_UNIT = 107;
constexpr int16_t ITEMDB_COL_BUILDING_KIND = 98;
constexpr int16_t ITEMDB_ROW_BASE = 684;
constexpr int32_t kAlarmCheckMs = 4000;

void StopCounter(km::_cyclicCounter& counter)
{
    counter.period = 0;
    counter.position = -1;
    counter.looped = false;
    counter.paused = false;
}

// Removes every triple equal to (type, x, y).
void EraseRestriction(std::vector<int16_t>& list, int16_t type, int16_t x, int16_t y)
{
    // The list is flat, three numbers to a restriction, so it is rebuilt in whole triples to keep
    // type, x and y aligned.
    std::vector<int16_t> kept;
    kept.reserve(list.size());
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        if (list[i] != type || list[i + 1] != x || list[i + 2] != y)
            kept.insert(kept.end(), {list[i], list[i + 1], list[i + 2]});
    list = std::move(kept);
}

// The order of the tests decides: a row with an alarm unit value counts as a unit even if its
// building kind would also match. 0 means the type raises no alarm.
int32_t AlarmKind(int16_t row)
{
    if (g_ItemDb.getInt(row, ITEMDB_COL_ALARM_UNIT) != 0)
        return PARTY_ALARM_KIND_UNIT;
    if (row == ITEMDB_ROW_BASE)
        return PARTY_ALARM_KIND_BASE;
    const int32_t kind = g_ItemDb.getInt(row, ITEMDB_COL_BUILDING_KIND);
    if (kind == 3)
        return PARTY_ALARM_KIND_HARVESTER;
    if (kind == 4 || kind == 5)
        return PARTY_ALARM_KIND_BUILDING;
    return 0;
}

// The kinds of the attacked objects off screen, each once, in the order 4, 2, 3, 1.
void PostAttackAlarms(int16_t party)
{
    if (!s_services.attackedObjects)
        return;
    const std::vector<AttackedObject> attacked = s_services.attackedObjects(party);
    // Slot 0 collects objects without an alarm kind and is never posted. Ten attacked units off
    // screen still give one unit event.
    bool found[6] = {};
    for (const AttackedObject& obj : attacked)
        if (!obj.onScreen)
            found[AlarmKind(obj.typeRow)] = true;
    for (int32_t kind : {PARTY_ALARM_KIND_BASE, PARTY_ALARM_KIND_BUILDING, PARTY_ALARM_KIND_HARVESTER,
                         PARTY_ALARM_KIND_UNIT})
        if (found[kind])
            GetEventDispatcher().postInts(EVENT_PARTY_ALARM, kind, party, 0);
}

// Two thresholds keep the alarm from flickering. With an alarm rate of 20, an all-clear rate of 5
// and a period of 10 s, a sum of 255 gives 25 and sets the flag, 120 gives 12 and leaves it as it
// was, and 50 gives 5 and clears it. periodSeconds must not be 0.
void CheckAttackRate(PartyRecord& record, int32_t periodSeconds)
{
    const int32_t rate = record.lDamageSum / periodSeconds;
    if (g_ItemDb.getInt(ITEMDB_ROW_GLOBALS, ITEMDB_COL_ATTACK_RATES, 1) < rate)
        record.lAlarmFlags |= PARTY_ALARM_UNDER_ATTACK;
    if (g_ItemDb.getInt(ITEMDB_ROW_GLOBALS, ITEMDB_COL_ATTACK_RATES, 2) >= rate)
        record.lAlarmFlags &= ~PARTY_ALARM_UNDER_ATTACK;
    // Tests the sum and not the rate, because the division drops small damage: 9 over 10 s is a
    // rate of 0, yet the party was hit.
    if (record.lDamageSum == 0)
        record.lAlarmFlags &= ~PARTY_ALARM_DAMAGED;
    record.lDamageSum = 0;
}

} // namespace

PartyServices& GetPartyServices()
{
    return s_services;
}

void party_reset(PartyRecord& record)
{
    record.bNoFow = false;
    record.bInUse = false;
    record.lAlarmFlags = 0;
    record.lDamageSum = 0;
    StopCounter(record.attackPeriod);
    StopCounter(record.alarmCheck);
    record.pFogOfWar = nullptr;
    record.pFurtherRef = nullptr;
    record.sSupplyUsed = 0;
    record.sSupplyReserved = 0;
    record.sRace = 0;
    record.bBuildSpeed = false;
    // -1 means no network: the supply limit is then 0 and party_update skips the load query.
    record.sResNetwork = -1;
    std::fill(record.upgradeStates.begin(), record.upgradeStates.end(), int16_t(0));
    std::fill(record.enabledTypes.begin(), record.enabledTypes.end(), true);
}

void party_addBuildingRestriction(PartyRecord& record, int16_t type, int16_t x, int16_t y)
{
    // Erasing first keeps each triple in the list once, however often it is added.
    EraseRestriction(record.buildingRestrictions, type, x, y);
    record.buildingRestrictions.insert(record.buildingRestrictions.end(), {type, x, y});
}

void party_deleteBuildingRestriction(PartyRecord& record, int16_t type, int16_t x, int16_t y)
{
    EraseRestriction(record.buildingRestrictions, type, x, y);
}

// The list names what is allowed. While it is empty everything may be built; with the single entry
// (5, 10, 12), only type 5 at 10, 12 passes.
bool party_isBuildAllowed(const PartyRecord& record, int16_t type, int16_t x, int16_t y)
{
    // Entries are stored as passed in, so they match only if they hold the snapped position.
    if (s_services.snapBuildingPos)
        std::tie(x, y) = s_services.snapBuildingPos(type, x, y);
    const std::vector<int16_t>& list = record.buildingRestrictions;
    if (list.empty())
        return true;
    for (size_t i = 0; i + 2 < list.size(); i += 3)
        if (list[i] == type && list[i + 1] == x && list[i + 2] == y)
            return true;
    return false;
}

int16_t party_getSupplyLimit(const PartyRecord& record)
{
    if (record.sResNetwork == -1)
        return 0;
    const int32_t cap = g_ItemDb.getInt(ITEMDB_ROW_GLOBALS, ITEMDB_COL_SUPPLY_CAP);
    const int32_t supply = s_services.networkMaxCapacity ? s_services.networkMaxCapacity(record.sResNetwork) : 0;
    // The smaller value wins: a capacity of 300 under a cap of 200 gives 200. The result must fit
    // in 16 bits.
    return static_cast<int16_t>(supply < cap ? supply : cap);
}

// Types flagged as needing no upgrade are active at once. Otherwise only state 2 counts, and an
// upgrade number of 0 or past the end of the states gives false.
bool party_isTypeUpgradeActive(int16_t row, const std::vector<int16_t>& states)
{
    if (g_ItemDb.getInt(row, ITEMDB_COL_TYPE_FLAGS) & TYPE_FLAG_NO_UPGRADE)
        return true;
    const int32_t n = g_ItemDb.getInt(row, ITEMDB_COL_ENABLING_UPGRADE);
    if (n <= 0 || static_cast<size_t>(n) >= states.size())
        return false;
    return states[n] == 2;
}

void party_setUpgradeState(int16_t party, int16_t state, int16_t number)
{
    if (party < 0 || party >= kPartyCount || number < 0 ||
        static_cast<size_t>(number) >= g_Parties[party].upgradeStates.size()) {
        log_printf("[W] party_setUpgradeState: party %d upgrade %d out of range, ignored\n", party, number);
        return;
    }
    // The state is stored on every machine, but only the host goes on to send it.
    g_Parties[party].upgradeStates[number] = state;
    ShellNetServices& net = GetShellNet();
    if (!net.isHost())
        return;
    NetMsg<NETMSG_SETUPGRADESTATE>{.party = party, .upgrade = number, .state = state}.write(net.queued());
}

void party_update(PartyRecord& record, int32_t ticks)
{
    // The index comes from the record's address, so the record must be an element of g_Parties and
    // not a copy.
    const int16_t party = static_cast<int16_t>(std::distance(g_Parties, &record));
    const bool loaded = record.sResNetwork >= 0 && s_services.networkLoadLevel &&
                        s_services.networkLoadLevel(record.sResNetwork) != 0;
    if (loaded)
        record.lAlarmFlags |= PARTY_ALARM_NETWORK_LOAD;
    else
        record.lAlarmFlags &= ~PARTY_ALARM_NETWORK_LOAD;

    if (!record.alarmCheck.isStarted())
        record.alarmCheck.init(kAlarmCheckMs, true);
    // A data base without the attack period (row 524 missing) never checks the damage rate.
    const int32_t periodSeconds = g_ItemDb.getInt(ITEMDB_ROW_GLOBALS, ITEMDB_COL_ATTACK_RATES, 0);
    // The call that starts this counter ends here, so its ticks count towards neither counter.
    if (!record.attackPeriod.isStarted()) {
        record.attackPeriod.init(periodSeconds * 1000, true);
        return;
    }

    // The counter advances before g_bNoWarnings is tested, so it keeps running while warnings are
    // off, and alarms due in that time are dropped, not postponed.
    if (record.alarmCheck.advance(ticks) > 0 && !g_bNoWarnings) {
        PostAttackAlarms(party);
        if (record.lAlarmFlags & PARTY_ALARM_NETWORK_LOAD)
            GetEventDispatcher().postInts(EVENT_PARTY_ALARM, PARTY_ALARM_KIND_NETWORK, party, 0);
    }
    // The test for a positive period guards the division in CheckAttackRate.
    if (record.attackPeriod.advance(ticks) > 0 && periodSeconds > 0)
        CheckAttackRate(record, periodSeconds);
}
