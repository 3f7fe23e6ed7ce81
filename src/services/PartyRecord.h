// The nine party records (0 to 8): supply, restrictions, upgrades and the alarm upkeep that warns
// the player when a party's objects are under attack.
#pragma once
#include "kmgen_lib/_cyclicCounter.h"
#include "services/EventDispatcher.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CFogOfWarMap;

// lAlarmFlags bits.
constexpr uint32_t PARTY_ALARM_DAMAGED = 0x80000000u;      // damage taken in this attack period
constexpr uint32_t PARTY_ALARM_UNDER_ATTACK = 0x40000000u; // damage rate above the alarm rate
constexpr uint32_t PARTY_ALARM_NETWORK_LOAD = 0x20000000u; // resource network reports a load

struct PartyRecord
{
    bool bNoFow = false;
    bool bInUse = false;
    uint32_t lAlarmFlags = 0;
    int32_t lDamageSum = 0; // damage since the last attack-period check
    km::_cyclicCounter attackPeriod; // period E0 seconds, looped
    km::_cyclicCounter alarmCheck;   // 4000 ms, looped
    CFogOfWarMap* pFogOfWar = nullptr;
    void* pFurtherRef = nullptr; // an object reference of the object model
    int16_t sSupplyUsed = 0;
    int16_t sSupplyReserved = 0;
    int16_t sResNetwork = -1;
    int16_t sRace = 0;
    bool bBuildSpeed = false; // build times divided by the settings row's factor
    std::vector<int16_t> upgradeStates; // 2 = researched
    std::vector<bool> enabledTypes;     // one bit per type row
    // Triples (type row, map x, map y): when not empty, the only sites the party may build on.
    std::vector<int16_t> buildingRestrictions;
    std::vector<int32_t> freeUnits; // type rows the party may obtain without paying
    int32_t lSiloData[2] = {};      // the party's two silo values
    std::vector<int32_t> opsIds;    // the party's opsid list
};

constexpr int kPartyCount = 9;
extern PartyRecord g_Parties[kPartyCount];
// Set by scripts: damage is neither added up nor marks a party as damaged.
extern bool g_bNoDamageNotify;
// Set by scripts: the party warnings stay silent.
extern bool g_bNoWarnings;

// The attack and network warnings go to the voice filter: ints (kind, party, 0).
constexpr int16_t EVENT_PARTY_ALARM = EVENT_VOICE_FILTER;
// Alarm kinds of that event.
constexpr int32_t PARTY_ALARM_KIND_UNIT = 1;     // a type with attribute 107 set
constexpr int32_t PARTY_ALARM_KIND_BUILDING = 2; // attribute 98 is 4 or 5
constexpr int32_t PARTY_ALARM_KIND_HARVESTER = 3; // attribute 98 is 3
constexpr int32_t PARTY_ALARM_KIND_BASE = 4;     // row 684
constexpr int32_t PARTY_ALARM_KIND_NETWORK = 5;

// An object of a party whose command group is under attack, as the alarm upkeep needs it.
struct AttackedObject
{
    int16_t typeRow = 0;
    bool onScreen = false; // inside the view with a border of 128
};

// What the party routines need of the object model, the complexes and the resource networks. An
// empty member means that part is missing: snapping keeps the point, a network has no capacity
// and no load, no object is under attack.
// Filled by InstallObjectUtilities (objects/ops/ObjectUtilities.cpp), InstallResNetworks
// (objects/ops/ResNetwork.cpp).
struct PartyServices
{
    std::function<std::pair<int16_t, int16_t>(int16_t type, int16_t x, int16_t y)> snapBuildingPos;
    std::function<int32_t(int16_t network)> networkMaxCapacity;
    std::function<int32_t(int16_t network)> networkLoadLevel;
    std::function<std::vector<AttackedObject>(int16_t party)> attackedObjects;
};
PartyServices& GetPartyServices();

// Back to the start state; the building restrictions and the lengths of the upgrade and type
// vectors are kept.
void party_reset(PartyRecord& record);
// Removes every equal triple, then appends it.
void party_addBuildingRestriction(PartyRecord& record, int16_t type, int16_t x, int16_t y);
void party_deleteBuildingRestriction(PartyRecord& record, int16_t type, int16_t x, int16_t y);
// Without restrictions anywhere; with them only a listed type at its listed snapped site.
bool party_isBuildAllowed(const PartyRecord& record, int16_t type, int16_t x, int16_t y);
// The network's capacity held to the data base's cap; 0 without a network.
int16_t party_getSupplyLimit(const PartyRecord& record);
// False for an upgrade number outside the states.
bool party_isTypeUpgradeActive(int16_t row, const std::vector<int16_t>& states);
// Stores the state (the host also tells the clients); a party or number out of range stores
// nothing and is logged.
void party_setUpgradeState(int16_t party, int16_t state, int16_t number);
// The per-frame alarm upkeep of one record.
void party_update(PartyRecord& record, int32_t ticks);

namespace km {

// A party number read from a file, package or script: 0 (neutral) to 8.
inline bool IsValidParty(int32_t party)
{
    return party >= 0 && party < kPartyCount;
}

// The party this machine plays: the session's local party in a network game, else the level's
// start party (services/LocalParty.h).
int16_t ObjLocalParty();

} // namespace km
