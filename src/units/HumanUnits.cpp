// The Human units' routines: links, work on buildings, the bomb carpet, wear and the silo shot.
#include "units/HumanUnits.h"

#include "control/ClickHandlers.h"
#include "control/GroupOrders.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "objects/combat/ShotFlight.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/Harvesting.h"
#include "units/HandlerTable.h"
#include "units/HumanBuildings.h"
#include "units/ObjectEvents.h"
#include "units/ObjectHit.h"
#include "units/RoutineHelpers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace km {

namespace {

// Object states the work steps read.
constexpr int16_t kStateInit = 1;
constexpr int16_t kStateStop = 2;
constexpr int16_t kStateGo = 3;
constexpr int16_t kStateRepair = 7;
constexpr int16_t kStateInitBuild = 40;
constexpr int16_t kStateBuilding = 41;
constexpr int16_t kStateBuildUnit = 42;

constexpr int16_t COL_AIM_TURN = 6;
constexpr int16_t kColClass = 98;
constexpr int16_t COL_REPAIR_RATE = 28; // element 1
constexpr int16_t COL_BUILD_LIST = 37;
constexpr int16_t COL_NETWORK_NODE = 96;
constexpr int16_t COL_PARAMS = 346;
constexpr int16_t COL_CHARGE = 348;
constexpr int16_t COL_WORK = 442;
constexpr int16_t COL_SERVICEABLE = 453;
constexpr int16_t COL_RACE = 355;
constexpr int16_t GROUP_HU_BUILDBOT = 1;

constexpr int32_t ATTR3_AI_MODE = 0x1C;
constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t ATTR4_FREE_AIM = 1 << 19;
constexpr int32_t ATTR4_SUPPLIED = 1 << 26;
constexpr int32_t ATTR3_KEEP_MODE = 1 << 7;
constexpr int32_t CMDFLAG_RESTARTED = 1 << 17;
constexpr int32_t CMDFLAG_FIRE_READY = 1 << 18;
constexpr int32_t CMDFLAG_DAMAGEABLE = 1 << 19;
constexpr int32_t CMDFLAG_FIRE_NOW = 1 << 30;

constexpr int32_t EVENT_LINKED = 356;
constexpr int32_t EVENT_357 = 357;
constexpr int32_t EVENT_358 = 358;
constexpr int32_t EVENT_UNLINKED = 359;
constexpr int32_t EVENT_HELD = 396;
constexpr int32_t EVENT_BUILD_BEGINS = 320;
constexpr int32_t EVENT_REPAIR_BEGINS = 443;
constexpr int32_t EVENT_REPAIR_ENDS = 444;
constexpr int32_t kUpgradeTankAlarm = 69;

// Equal to kRepairReach, and both tests exclude only distances greater than 512, so a target found
// at exactly 512 is not dropped for distance on the next step.
constexpr int32_t kRepairSearchRadius = 512;
constexpr float kRepairReach = 512.0f;

// Start offset for the next tank's timers. StartTankTimers moves it on by 100 and wraps it at
// 1000, so it cycles through ten values.
int32_t s_tankPhase = 0;
// Filled in by other code through GetHumanUnitHooks. BuildBotWorkTick tests a hook before it calls
// it, so an unset hook means that no points are added.
HumanUnitHooks s_hooks;

using routines::Col;
using routines::Fire;
using routines::SubState;

float ColF(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getFloat(obj->sGroup, column, element);
}

float Distance(const _OBJECT* a, const _OBJECT* b)
{
    return std::hypot(a->fX - b->fX, a->fY - b->fY);
}

bool HasAiMode(const _OBJECT* obj)
{
    return (obj->lAttrs3 & ATTR3_AI_MODE) != 0;
}

// An object with no command group, or with an empty one, counts as its own leader, so code for
// leaders also runs for single units.
bool LeadsGroup(_OBJECT* obj)
{
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    return !list || list->first() == nullptr || list->first()->pObj == obj;
}

// Returns a copy of the membership, so callers can fire events and change states in their loop
// without walking the live group list.
std::vector<_OBJECT*> Members(_OBJECT* obj)
{
    std::vector<_OBJECT*> out;
    ForEachCmdMember(obj, [&](_OBJECT* m) { out.push_back(m); });
    return out;
}

// The objects the "tsectors" grid files: network nodes and build bots in operating mode 1.
bool InTypeGrid(const _OBJECT* o)
{
    return g_ItemDb.getInt(o->sGroup, COL_NETWORK_NODE) != 0 ||
           (o->sGroup == GROUP_HU_BUILDBOT && o->sOperatingMode == 1);
}

// Only state 2 counts as active. An invalid party or a number beyond the party's table gives
// false, and a negative number fails the same size test once it is cast to unsigned.
bool UpgradeActive(int16_t party, int32_t number)
{
    if (!IsValidParty(party))
        return false;
    const std::vector<int16_t>& states = g_Parties[party].upgradeStates;
    return static_cast<size_t>(number) < states.size() && states[static_cast<size_t>(number)] == 2;
}

// ---- build bot -------------------------------------------------------------------------------

void EndWork(_OBJECT* obj)
{
    // 42 and 7 are the build and repair states. Both are ended because the callers do not work out
    // which kind of work was running.
    do_container_endSubState42(obj);
    do_container_endSubState7(obj);
}

// A network number of -1 means the object is in no network, so calling this again does nothing.
void LeaveNetwork(_OBJECT* obj)
{
    if (obj->sResNetworkNr == -1)
        return;
    gResNetworks.removeObject(obj);
    obj->sResNetworkNr = -1;
}

// The direction from the bot to its partner in 32 steps, the y difference counted twice.
int16_t DirectionTo(const _OBJECT* obj, const _OBJECT* partner)
{
    // Doubling y turns map offsets into ground proportions: a partner 10 to the right and 5
    // further along y gives the vector (10, 10), a true diagonal.
    return VectorToDir32(partner->fX - obj->fX, 2.0f * (partner->fY - obj->fY));
}

// Stops the whole command group, not just the bot that went out of reach. Timer 2 has to stop as
// well, since it drives BuildBotWorkTick and would go on adding repair points.
void CancelRepairForGroup(_OBJECT* obj)
{
    obj->cmdGroupMembership.sCmdState = -1;
    for (_OBJECT* m : Members(obj)) {
        m->lCmdFlags |= CMDFLAG_RESTARTED;
        m->sState = kStateStop;
        Fire(m, EVENT_REPAIR_ENDS);
        do_timer_stop(m, 2, false);
    }
}

// Runs on the slow tick and takes work through three stages: check the partner, turn towards it,
// then watch for the end. A running timer 2 is the mark that work has begun; the points themselves
// are added by BuildBotWorkTick when that timer fires.
void BuildBotStep(_OBJECT* obj)
{
    if (obj->sState != kStateRepair && obj->sState != kStateBuildUnit)
        return;
    _OBJECT* partner = obj->hBuildTarget.getAliveObject();
    // A partner that has taken off is forgotten and then handled just like a dead one: work ends
    // and the command list is rewound.
    if (partner && do_obj_isAirborne(partner)) {
        obj->hBuildTarget.clear();
        partner = nullptr;
    }
    if (!partner) {
        EndWork(obj);
        RewindCommandList(obj);
        return;
    }
    const int16_t d = DirectionTo(obj, partner);
    const bool repairing = obj->sState == kStateRepair;
    if (!do_timer_isRunning(obj, 2)) {
        obj->sDDWanted = obj->sADWanted = d;
        const int32_t aimTurn = Col(obj, COL_AIM_TURN);
        // The body must face the partner exactly. The aim direction must match too, unless the aim
        // turn column holds -1 or 0, in which case it is ignored. Until then the wanted directions
        // are set again on each step.
        if (obj->sDDir == d && (obj->sADir == d || aimTurn == -1 || aimTurn == 0)) {
            do_timer_start(obj, 2, 1000, true, false);
            // Records which work was started. BuildBotWorkTick chooses between build and repair
            // points by this sub-state, not by sState.
            SubState(obj) = obj->sState;
            Fire(obj, repairing ? EVENT_REPAIR_BEGINS : EVENT_BUILD_BEGINS);
        }
    } else if (repairing) {
        // A repair target may move, so the bot keeps turning after it and gives up beyond the
        // reach. Construction has no such check once it has started.
        obj->sDDWanted = obj->sADWanted = d;
        if (Distance(obj, partner) > kRepairReach) {
            CancelRepairForGroup(obj);
            return;
        }
    }
    // Tested even while the bot is still turning, so a target that no longer needs repair ends the
    // order before any work is done. Construction ends once the partner has left the init,
    // init-build and building states.
    if (repairing && !do_obj_needsRepair(partner)) {
        Fire(obj, EVENT_REPAIR_ENDS);
        obj->sState = kStateStop;
        RewindCommandList(obj);
        do_timer_stop(obj, 2, false);
    } else if (!repairing && partner->sState != kStateInit && partner->sState != kStateInitBuild &&
               partner->sState != kStateBuilding) {
        do_container_endSubState42(obj);
        RewindCommandList(obj);
    }
}

// Called when timer 2 fires. A lost partner only ends the work here; the command list is rewound
// by BuildBotStep.
void BuildBotWorkTick(_OBJECT* obj)
{
    _OBJECT* partner = obj->hBuildTarget.getAliveObject();
    if (!partner) {
        EndWork(obj);
        return;
    }
    const int32_t work = Col(obj, COL_WORK);
    if (SubState(obj) == kStateBuildUnit && s_hooks.addBuildPoints)
        s_hooks.addBuildPoints(partner, work);
    else if (SubState(obj) == kStateRepair && s_hooks.addRepairPoints)
        s_hooks.addRepairPoints(partner, work, Col(obj, COL_REPAIR_RATE, 1));
}

// The network is left in any case, but work is ended only if timer 2 shows that it had begun.
void LeaveGridAndWork(_OBJECT* obj)
{
    LeaveNetwork(obj);
    if (do_timer_isRunning(obj, 2))
        EndWork(obj);
}

RequestResult Click(int16_t routine)
{
    return RequestResult::orderRoutine(routine);
}

// ---- artillery -------------------------------------------------------------------------------

void ArtilleryCharge(_OBJECT* obj)
{
    // Only the leader of a held group with a locked aim position charges, so the group has one
    // running count however many members it has.
    if (obj->sOperatingMode != 1 || !(obj->lAttrs3 & ATTR3_AIMPOS_LOCKED) || !LeadsGroup(obj) || !do_obj_isHeld(obj))
        return;
    const int32_t charge = Col(obj, COL_CHARGE);
    // The sub-state is 16 bits wide, so the sum is capped at 32767; without the cap a long charge
    // would wrap to a negative value.
    SubState(obj) = static_cast<int16_t>(std::min<int32_t>(SubState(obj) + g_lFrameTicks, 32767));
    const std::vector<_OBJECT*> members = Members(obj);
    // All members get the highest count in the group. If the leader is lost, the next one carries
    // on from the same charge instead of starting again.
    int16_t most = 0;
    for (_OBJECT* m : members)
        most = std::max(most, SubState(m));
    for (_OBJECT* m : members)
        SubState(m) = most;
    // The test for a charge of zero or less also protects the modulo at the end of this function
    // from dividing by zero.
    if (charge <= 0 || most < charge)
        return;
    _OBJECT* silo = do_party_findLoadedSilo(obj->sParty);
    if (!silo) {
        // Charged: it fires as soon as a silo is loaded.
        for (_OBJECT* m : members)
            SubState(m) = static_cast<int16_t>(charge);
        return;
    }
    // The shot comes from the silo, not from the artillery: the silo is given the leader's aim
    // point and then the flags that make it fire.
    do_obj_setSiloState(1, silo);
    silo->fAimX = obj->fAimX;
    silo->fAimY2 = obj->fAimY2;
    silo->fAimHeight = obj->fAimHeight;
    silo->lCmdFlags |= CMDFLAG_FIRE_NOW | CMDFLAG_FIRE_READY;
    // Keeps the overshoot for the next shot: with a charge of 1000 and a count of 1040, 40 is
    // carried over. Time spent waiting for a silo is not carried over, because the count was set
    // back to the charge each time none was found.
    for (_OBJECT* m : members)
        SubState(m) = static_cast<int16_t>(SubState(m) % charge);
}

RequestResult Flag(bool value)
{
    return RequestResult::number(value ? 1 : 0);
}

} // namespace

HumanUnitHooks& GetHumanUnitHooks()
{
    return s_hooks;
}

void ResetTankPhase()
{
    s_tankPhase = 0;
}

int32_t GetTankPhase()
{
    return s_tankPhase;
}

// Staggers the tanks so that their searches do not all fall on the same tick. With a phase of 300,
// timer 0 starts 300 into its 1000, timer 1 starts 150 into its 500, and the next tank gets 400.
// Timer 2 is started again by evtHuHTank each time it fires.
void StartTankTimers(_OBJECT* obj, int32_t& phase)
{
    do_timer_start(obj, 0, 1000, true, false);
    do_timer_start(obj, 1, 500, true, false);
    do_timer_start(obj, 2, 10000, false, false);
    do_timer_setElapsed(obj, 0, phase);
    do_timer_setElapsed(obj, 1, phase / 2);
    phase = (phase + 100) % 1000;
}

// Links the tank to the nearest finished, operatable object of its own party that InTypeGrid
// accepts. Sub-state 0 means unlinked and 1 linked, and evtHuHTank uses it to choose between
// searching and checking.
void SearchTankLink(_OBJECT* obj)
{
    const float range = ColF(obj, COL_PARAMS);
    _OBJECT* best = nullptr;
    float bestD = range;
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o == obj || o->sParty != obj->sParty || !InTypeGrid(o) || (o->lAttrs3 & ATTR3_UNFINISHED) ||
            !do_obj_isOperatable(o))
            continue;
        const float d = Distance(obj, o);
        // The comparison includes equality, so an object exactly at the range limit qualifies, and
        // of two equally near objects the later one in the list wins.
        if (d <= bestD)
            bestD = d, best = o;
    }
    if (!best)
        return;
    obj->hBuildTarget.set(best);
    SubState(obj) = 1;
    Fire(obj, EVENT_LINKED);
    // In mode 1 free aim depends on the link: it is granted here and taken away by BreakTankLink.
    // Other modes do not depend on the link, so they are left alone.
    if (obj->sOperatingMode == 1)
        obj->lAttrs4 |= ATTR4_FREE_AIM;
}

// Uses the same inclusive range as SearchTankLink, so a link made right at the limit is not broken
// by the next check.
bool TankLinkHolds(_OBJECT* obj)
{
    _OBJECT* partner = obj->hBuildTarget.getAliveObject();
    return partner && do_obj_isOperatable(partner) && Distance(obj, partner) <= ColF(obj, COL_PARAMS);
}

void BreakTankLink(_OBJECT* obj)
{
    obj->hBuildTarget.clear();
    SubState(obj) = 0;
    if (obj->sOperatingMode == 1)
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
    Fire(obj, EVENT_UNLINKED);
}

// A type without a build list cell can build nothing.
bool do_unit_canBuildRow(const _OBJECT* obj, int16_t row)
{
    const CItemDbCell* cell = g_ItemDb.getCell(obj->sGroup, COL_BUILD_LIST);
    return cell && cell->containsInt(row);
}

// The object that would enter comes first and the container second. An object already inside that
// container is refused, as is one of another race. The repair code uses this same test to decide
// whether a unit may be served.
bool do_obj_canEnter(const _OBJECT* obj, const _OBJECT* container)
{
    if (!obj || !container || do_obj_isAirborne(obj) || g_ItemDb.getInt(obj->sGroup, COL_SERVICEABLE) == 0)
        return false;
    if ((obj->goid & GOID_INSIDE_PARENT) && obj->hParent.getObject() == container)
        return false;
    return g_ItemDb.getInt(container->sGroup, COL_RACE) == g_ItemDb.getInt(obj->sGroup, COL_RACE);
}

// In a group of two or more only the leader searches, and only once the group has settled, so a
// group gets one order rather than one per member. Returns true if an order was given.
bool do_unit_findRepairTarget(_OBJECT* obj)
{
    if (GetCmdGroupSize(obj) >= 2 && (!LeadsGroup(obj) || !do_group_allSettled(obj)))
        return false;
    _OBJECT* found = nullptr;
    const float r = static_cast<float>(kRepairSearchRadius);
    // The loop does not stop at a match, so the last suitable unit in list order is chosen, not
    // the nearest. In the entry test the candidate is the one entering and the searching unit is
    // the container.
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o == obj || o->sParty != obj->sParty || o->bDead || Distance(obj, o) > r || !do_obj_canEnter(o, obj) ||
            !do_obj_needsRepair(o))
            continue;
        found = o;
    }
    if (!found)
        return false;
    CGroupOrders::addRepairUnit(obj, found, 0);
    return true;
}

bool evtHuHTank(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILD_STARTED:
        StartTankTimers(obj, s_tankPhase);
        break;
    case EVENT_MODE_APPLIED:
        // Mode 0 always aims freely, while other modes do so only when linked. This must agree
        // with SearchTankLink and BreakTankLink, which change the same attribute when the link
        // changes.
        if (obj->sOperatingMode == 0 || SubState(obj) != 0)
            obj->lAttrs4 |= ATTR4_FREE_AIM;
        else
            obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        break;
    case EVENT_TIMER_0:
        if (SubState(obj) == 0)
            SearchTankLink(obj);
        break;
    case EVENT_TIMER_1:
        if (SubState(obj) == 1 && !TankLinkHolds(obj))
            BreakTankLink(obj);
        break;
    case EVENT_TIMER_2:
        // Fires only while the tank is unlinked and the party has the upgrade.
        if (SubState(obj) == 0 && UpgradeActive(obj->sParty, kUpgradeTankAlarm))
            Fire(obj, EVENT_358);
        // Started again whether or not the event fired, with a random part of at most 9999 added
        // to 10000, so tanks drift apart instead of firing together.
        do_timer_start(obj, 2, 10000 + ProjectRand() % 10000, false, false);
        break;
    default:
        break;
    }
    return true;
}

bool evtHuScout(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_MODE_APPLIED) {
        if (obj->sOperatingMode == 1)
            do_timer_start(obj, 0, 15000, true, false);
        else
            do_timer_stop(obj, 0, false);
    }
    return true;
}

bool evtHuHar(_OBJECT*, int32_t)
{
    return true;
}

// evtHuAntiAir forwards four of its events here and the harvest hooks hold a pointer to this
// routine, so a change to these cases affects more than the build bot.
bool evtHuBuildBot(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILT:
        do_timer_start(obj, 4, 5000, true, false);
        break;
    case EVENT_TIMER_4:
        // The automatic search is for mode 0 only and is skipped while an AI mode is set.
        if (LeadsGroup(obj) && !HasAiMode(obj) && obj->sOperatingMode == 0)
            do_unit_findRepairTarget(obj);
        break;
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1) {
            // The network manager's sync flag is forced on for this one call and then put back, so
            // that a caller which had it off finds it unchanged.
            const bool sync = gResNetworks.sync;
            gResNetworks.sync = true;
            gResNetworks.addObject(obj);
            gResNetworks.sync = sync;
        }
        break;
    case EVENT_AI_MODE_4:
    // A bot that starts to move or change mode can neither stay a network node nor go on working
    // from its old place.
    case EVENT_STARTS_MOVING:
        LeaveGridAndWork(obj);
        break;
    case EVENT_TICK_SLOW:
        BuildBotStep(obj);
        break;
    case EVENT_TIMER_2:
        BuildBotWorkTick(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqHuBuildBot(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code != REQ_CLICK_ORDER || !other || HasAiMode(self) || self->sOperatingMode != 0 ||
        other->sParty != self->sParty)
        return RequestResult::none();
    // Only targets of class 4 or 5 can give an order here.
    const int32_t cls = g_ItemDb.getInt(other->sGroup, kColClass);
    if (cls != 4 && cls != 5)
        return RequestResult::none();
    // Tested before repair, so an unfinished object which this bot can build gives the order to
    // continue building even if it also counts as needing repair.
    if (do_unit_canBuildRow(self, other->sGroup) && (other->lAttrs3 & ATTR3_UNFINISHED))
        return Click(CLICK_CONTINUE_BUILDING);
    if (do_obj_canEnter(other, self) && do_obj_needsRepair(other))
        return Click(CLICK_REPAIR_UNIT);
    return RequestResult::none();
}

// Repairs in mode 1, where the build bot does so in mode 0, so the search timer is started and
// stopped with the mode. The work itself runs through the build bot's routine, including its use
// of timer 2.
bool evtHuAntiAir(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1)
            do_timer_start(obj, 4, 5000, true, false);
        else
            do_timer_stop(obj, 4, false);
        break;
    case EVENT_TIMER_4:
        if (LeadsGroup(obj) && !HasAiMode(obj) && obj->sOperatingMode == 1)
            do_unit_findRepairTarget(obj);
        break;
    case EVENT_AI_MODE_4:
    case EVENT_STARTS_MOVING:
    case EVENT_TIMER_2:
    case EVENT_TICK_SLOW:
        return evtHuBuildBot(obj, event);
    default:
        break;
    }
    return true;
}

RequestResult reqHuAntiAir(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code != REQ_CLICK_ORDER || !other || HasAiMode(self) || self->sOperatingMode != 1 ||
        !do_obj_canEnter(other, self) || !do_obj_needsRepair(other))
        return RequestResult::none();
    return Click(CLICK_REPAIR_UNIT);
}

// One launch makes the rest of the squad fire as well. Members of the same command group with
// another squad index are left out.
bool evtHuBomber(_OBJECT* obj, int32_t event)
{
    if (event != EVENT_SHOT_LAUNCHED)
        return true;
    const int16_t squad = obj->sGroupIndex;
    for (_OBJECT* m : Members(obj))
        if (m->sGroupIndex == squad)
            m->lCmdFlags |= CMDFLAG_FIRE_NOW;
    return true;
}

bool evtHuBomberBomb2(_OBJECT* obj, int32_t event)
{
    if (event < EVENT_HIT_PLAIN || event > EVENT_HIT_LAST)
        return true;
    // A spacing of 40 and a width of 200 give five pairs, at offsets 0, 40, 80, 120 and 160 to
    // both sides. With a delay of 50 their timers are 1, 50, 100, 150 and 200, so the explosions
    // run outwards from the centre.
    const float spacing = ColF(obj, COL_PARAMS, 0);
    const int32_t width = Col(obj, COL_PARAMS, 1);
    const int32_t delay = Col(obj, COL_PARAMS, 2);
    // Without a spacing only the pair at the impact point falls; the data base load warned.
    const int32_t spacingInt = static_cast<int32_t>(spacing);
    const int32_t n = spacingInt > 0 ? width / spacingInt : 1;
    // Adding 8 of 32 steps is a quarter turn, which lays the line of explosions across the bomb's
    // direction of flight.
    const int16_t d = static_cast<int16_t>((obj->sDDir + 8) % 32);
    const float dx = GetDir32Sin(d), dy = GetDir32Cos(d);
    const float x = static_cast<float>(static_cast<int32_t>(obj->fX));
    // The line is laid out with y doubled, so that the spacing is even on the ground in any
    // direction; CreateObject gets the halved value back.
    const float y2 = 2.0f * static_cast<float>(static_cast<int32_t>(obj->fY));
    for (int32_t i = 0; i < n; ++i) {
        for (int side : {1, -1}) {
            const float off = static_cast<float>(side * i) * spacing;
            _OBJECT* damager = CreateObject(0, GROUP_HU_BOMB_DAMAGER, x + off * dx, (y2 + off * dy) / 2.0f,
                                            nullptr, nullptr, kFromType, kFromType, kFromType, gObjectList,
                                            gObjectPool);
            if (!damager)
                continue;
            damager->sState = kStateGo;
            // The centre pair would have a delay of 0, so the timer is given at least 1. The
            // damage is done when this timer fires, in evtHuBomberBomb2Damager.
            do_timer_start(damager, 0, std::max(1, i * delay), false, false);
        }
    }
    return true;
}

bool evtHuBomberBomb2Damager(_OBJECT* obj, int32_t event)
{
    // The hit is given in doubled y, the same ground proportions in which the carpet was laid out.
    if (event == EVENT_TIMER_0)
        ProcessObjectHit(obj, static_cast<int32_t>(obj->fX), 2 * static_cast<int32_t>(obj->fY), 0, true, true);
    return true;
}

bool evtHuGunship(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1) {
            do_timer_start(obj, 0, 1000, true, false);
            obj->lCmdFlags &= ~CMDFLAG_DAMAGEABLE;
        } else {
            obj->lCmdFlags |= CMDFLAG_DAMAGEABLE;
        }
        break;
    case EVENT_AI_MODE_4:
        do_timer_stop(obj, 0, false);
        break;
    case EVENT_TIMER_0:
        // In mode 1 the gunship wears itself down by a fixed amount each time the timer fires,
        // with no attacking object named as the source.
        do_dmg_apply(Col(obj, COL_PARAMS, 0), nullptr, obj, 1.0f);
        // Must come before the energy test, so that a gunship destroyed by its own wear is not
        // told to switch mode.
        if (do_obj_checkDestroyed(obj))
            break;
        // Compares percentages without dividing: with a limit of 30, an energy of 60 out of 200
        // gives 6000 on both sides, and the mode switches.
        if (static_cast<int32_t>(obj->usEnergy) * 100 <= static_cast<int32_t>(obj->usMaxEnergy) * Col(obj, COL_PARAMS, 1))
            SwitchAltMode(obj, true);
        break;
    default:
        break;
    }
    return true;
}

bool evtHuArtillery(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_AI_MODE_4:
        // The sub-state is the charge count of ArtilleryCharge, so a mode change throws away the
        // charge built up so far.
        SubState(obj) = 0;
        if (obj->sOperatingMode != 0)
            obj->lAttrs3 |= ATTR3_KEEP_MODE;
        else
            obj->lAttrs3 &= ~ATTR3_KEEP_MODE;
        do_timer_stop(obj, 0, false);
        Fire(obj, EVENT_357);
        break;
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1) {
            do_timer_start(obj, 0, 500, true, false);
            obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        } else {
            obj->lAttrs4 |= ATTR4_FREE_AIM;
        }
        break;
    case EVENT_TIMER_0:
        // Only the leader reports, and only with a locked aim position; which event it fires
        // depends on whether the group is held.
        if (LeadsGroup(obj) && (obj->lAttrs3 & ATTR3_AIMPOS_LOCKED))
            Fire(obj, do_obj_isHeld(obj) ? EVENT_HELD : EVENT_LINKED);
        break;
    case EVENT_TIMER_1:
        // The aiming time has run out: free aim is allowed and the whole group begins charging
        // from zero.
        obj->lAttrs4 |= ATTR4_FREE_AIM;
        for (_OBJECT* m : Members(obj))
            SubState(m) = 0;
        break;
    case EVENT_TICK_SLOW:
        ArtilleryCharge(obj);
        break;
    case EVENT_AIM_LOCKED:
        if (do_ai_getOperatingMode(obj) == 1) {
            Fire(obj, EVENT_358);
            // Larger groups aim faster, down to a minimum. With parameters 60, 5 and 30, four
            // units need 60 - 15 = 45 seconds, while ten would get 15 and are raised to 30.
            const int32_t seconds = std::max(Col(obj, COL_PARAMS, 0) - Col(obj, COL_PARAMS, 1) * (GetCmdGroupSize(obj) - 1),
                                             Col(obj, COL_PARAMS, 2));
            do_timer_start(obj, 1, seconds * 1000, false, true);
        }
        break;
    case EVENT_AIM_RELEASED:
        Fire(obj, EVENT_357);
        if (obj->sOperatingMode == 1)
            obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        // Stopped so that an aim already released cannot still reach the timer 1 case and grant
        // free aim.
        do_timer_stop(obj, 1, true);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqHuArtillery(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code == REQ_ACTION_STATUS)
        return Flag(CanBuySiloRocket(self->sParty));
    if (code == REQUEST_OBJECT_VALUE) {
        // The fraction stays 1 when timer 1 is not running, which gives the end values. Parameter
        // 0 goes from 76 down to 32 and parameter 1 from 16 up to 32; halfway they are 54 and 24.
        float f = 1.0f;
        if (do_timer_isRunning(self, 1)) {
            const _cyclicCounter& t = self->timers[1];
            f = t.period > 0 ? static_cast<float>(t.position) / static_cast<float>(t.period) : 1.0f;
        }
        if (param == 0)
            return RequestResult::number(static_cast<int32_t>(76.0f - 44.0f * f));
        if (param == 1)
            return RequestResult::number(static_cast<int32_t>((f + 1.0f) * 16.0f));
    }
    return RequestResult::none();
}

RequestResult reqHuTrooper(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    // Answers only for the parameter that equals the unit's current mode; for others it returns
    // none, which is not the same as a zero.
    if (code != REQUEST_OBJECT_VALUE || param != self->sOperatingMode)
        return RequestResult::none();
    return Flag(do_group_hasCommander(self) || (self->lAttrs4 & ATTR4_SUPPLIED));
}

RequestResult reqHuTrooperWeapon(_OBJECT* self, _OBJECT*, int32_t code, intptr_t)
{
    return code == REQUEST_OBJECT_VALUE ? Flag(do_obj_parentHasAttr102(self)) : RequestResult::none();
}

// Unlike reqHuTrooperWeapon, which ignores the parameter, this answers for parameter 0 only.
RequestResult reqHuHTrooperW1(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    return code == REQUEST_OBJECT_VALUE && param == 0 ? Flag(do_obj_parentHasAttr102(self)) : RequestResult::none();
}

RequestResult reqHuHTrooperW2(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    if (param == 0)
        return Flag(do_obj_parentHasAttr102(self));
    // Parameter 1 returns a raw counter rather than a yes or no.
    if (param == 1)
        return RequestResult::number(self->sCnt[8]);
    return RequestResult::none();
}

// Routines are registered under text names, so a renamed function must keep its string here. Some
// names share one routine, such as reqHuTrooper and reqHuHTrooper.
void InstallHumanUnits()
{
    RegisterHandlerRoutine("evtHuHTank", &evtHuHTank);
    RegisterHandlerRoutine("evtHuScout", &evtHuScout);
    RegisterHandlerRoutine("evtHuHar", &evtHuHar);
    RegisterHandlerRoutine("evtHuBuildBot", &evtHuBuildBot);
    RegisterHandlerRoutine("reqHuBuildBot", &reqHuBuildBot);
    RegisterHandlerRoutine("evtHuAntiAir", &evtHuAntiAir);
    RegisterHandlerRoutine("reqHuAntiAir", &reqHuAntiAir);
    RegisterHandlerRoutine("evtHuBomber", &evtHuBomber);
    RegisterHandlerRoutine("evtHuBomberBomb2", &evtHuBomberBomb2);
    RegisterHandlerRoutine("evtHuBomberBomb2Damager", &evtHuBomberBomb2Damager);
    RegisterHandlerRoutine("evtHuGunship", &evtHuGunship);
    RegisterHandlerRoutine("evtHuArtillery", &evtHuArtillery);
    RegisterHandlerRoutine("reqHuArtillery", &reqHuArtillery);
    RegisterHandlerRoutine("reqHuTrooper", &reqHuTrooper);
    RegisterHandlerRoutine("reqHuHTrooper", &reqHuTrooper);
    RegisterHandlerRoutine("reqHuTrooperW1", &reqHuTrooperWeapon);
    RegisterHandlerRoutine("reqHuTrooperW2", &reqHuTrooperWeapon);
    RegisterHandlerRoutine("reqHuHTrooperW1", &reqHuHTrooperW1);
    RegisterHandlerRoutine("reqHuHTrooperW2", &reqHuHTrooperW2);
    // Gives the harvesting code a direct pointer to the build bot's routine, separate from the
    // registration by name.
    GetHarvestHooks().buildBotEvent = &evtHuBuildBot;
}

} // namespace km
