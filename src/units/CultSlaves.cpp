// The Cult slave's event and request routines.
#include "units/CultSlaves.h"

#include "control/ClickHandlers.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/motion/ObjectPath.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/SquadActions.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/HandlerTable.h"
#include "units/HumanUnits.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"
#include "units/ObjectSteps.h"
#include "units/RoutineHelpers.h"

#include <cmath>
#include <vector>

namespace km {

namespace {

constexpr int16_t COL_CLASS_OF = 98;
constexpr int16_t COL_BUILD_LIST = 37;
constexpr int16_t COL_SLAVE_BLAST = 346; // radius, damage
constexpr int16_t COL_ALT_SPEED = 156;
constexpr int32_t ATTR3_NEW = 1 << 7;
constexpr int32_t ATTR3_AI_MODE = 0x1C;
constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t ATTR3_ROUTE_WAIT = 1 << 19;
constexpr int32_t ATTR4_FREE_AIM = 1 << 19;
constexpr int16_t kStateRepair = 7;
// The number of a timer decides the event it raises: timer 1 arrives as EVENT_TIMER_1 and leads to
// CheckWeapon, 4 to the repair search, 0 to the end of aiming and 3 to RunCheck. Number 2 is not
// free, because EVENT_TIMER_2 is passed on to evtHuBuildBot.
constexpr int32_t kWeaponCheckTimer = 1, kWeaponCheckMs = 2000;
constexpr int32_t kRepairSearchTimer = 4, kRepairSearchMs = 5000;
constexpr int32_t kAimTimer = 0, kAimMs = 10000;
constexpr int32_t kRunTimer = 3, kRunMs = 500;
constexpr int32_t kSuicideRouteOptions = 1025;

using routines::Col;

int16_t& Counter(_OBJECT* obj, int32_t slot)
{
    return obj->sCnt[slot];
}

// Weapon number 0 means empty hands. The aim position is unlocked along with it, so the slave does
// not stay fixed on a target it can no longer shoot at.
void PutWeaponAway(_OBJECT* obj)
{
    obj->sCurrentWeapon = 0;
    do_obj_unlockAimPosition(obj);
}

// The point the slave stands on: position plus offset.
int32_t PointX(const _OBJECT* obj)
{
    // The cast cuts the fraction off, while SendAt rounds to the nearest whole number, so 100.6
    // gives 100 here and 101 there.
    return static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX));
}
int32_t PointY(const _OBJECT* obj)
{
    return static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY));
}

// The live hostile objects of the slave's party within the radius of its point.
std::vector<_OBJECT*> HostilesAround(const _OBJECT* obj, int32_t radius)
{
    // The hits are copied out so that the shared scratch list is unlocked again before a caller
    // acts on them. Without a free scratch list the result is empty, which RunCheck reads as
    // "nobody near".
    std::vector<_OBJECT*> found;
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return found;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    CollectHostileObjectsInRadius(scratch, PointX(obj), PointY(obj), radius, obj->sParty, false, false);
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (!o->bDead && !o->bDeleteMark)
            found.push_back(o);
    }
    UnlockObjectPtrs(scratch);
    return found;
}

// The members of the object's group list, or the object alone without one.
std::vector<_OBJECT*> GroupList(_OBJECT* obj)
{
    std::vector<_OBJECT*> members;
    // The else belongs to the outer if, not to the loop. A missing and an empty list both end
    // there, so the result has at least one entry.
    if (const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList; list && list->first())
        for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
            members.push_back(static_cast<_OBJECT*>(n->pObj));
    else
        members.push_back(obj);
    return members;
}

// A running slave meets hostiles or has arrived: it hits itself.
void RunCheck(_OBJECT* obj)
{
    // Mode 1 is the suicide run and is set only by SuicideAttack. The timer may still tick on a
    // slave in another mode, which must not hurt itself.
    if (obj->sOperatingMode != 1)
        return;
    // The run ends at half the blast radius: with a radius of 100 the slave goes off once a
    // hostile is within 50, so that target and some of its neighbours lie well inside the full
    // radius used by Blast.
    const int32_t half = Col(obj, COL_SLAVE_BLAST) / 2;
    // An idle slave has arrived or got stuck, so it goes off even with nobody near. Idle is tested
    // first, which saves the search.
    if (!do_obj_isIdle(obj) && HostilesAround(obj, half).empty())
        return;
    do_obj_hit(kSlaveSelfHit, 0, nullptr, obj, 0, 1.0f);
    do_obj_checkDestroyed(obj);
}

// This runs on EVENT_KILLED and looks only at the mode, so a running slave that is shot down on
// its way explodes just like one that hit itself. Each hostile found is passed the same damage,
// whatever its distance.
void Blast(_OBJECT* obj)
{
    if (obj->sOperatingMode != 1)
        return;
    const int32_t x = PointX(obj), y = PointY(obj);
    const auto damage = static_cast<float>(Col(obj, COL_SLAVE_BLAST, 1));
    for (_OBJECT* o : HostilesAround(obj, Col(obj, COL_SLAVE_BLAST)))
        BlastHitObject(o, damage, 1, x, y, kSlaveBlastStrength);
}

// Every two seconds the weapon follows the commander: a slave with one gets it, a slave without
// one loses it. Only the slave's own weapon is taken away here; another current weapon is left
// alone.
void CheckWeapon(_OBJECT* obj)
{
    if (GetCmdGroupLeader(obj)) {
        // While the slave works in a building the weapon stays away. EVENT_BUILDING_LEAVE clears
        // the slot, and the next tick hands the weapon back.
        if (Counter(obj, kSlaveBuildingSlot) == 0)
            obj->sCurrentWeapon = GROUP_CU_SLAVE_WEAPON;
    } else if (obj->sCurrentWeapon == GROUP_CU_SLAVE_WEAPON) {
        PutWeaponAway(obj);
    }
}

void AimReached(_OBJECT* obj)
{
    // The slot lets only the first lock of an aiming phase through. A move or EVENT_TYPE_357
    // clears it and so opens a new phase.
    if (Counter(obj, kSlaveAimedSlot) != 0)
        return;
    do_event_fire(obj, EVENT_TYPE_356, false);
    Counter(obj, kSlaveAimedSlot) = 1;
    do_timer_start(obj, kAimTimer, kAimMs, false, false);
}

RequestResult Click(int16_t routine)
{
    return RequestResult::orderRoutine(routine);
}

// The tests run from the special case to the general one, and the first match decides. A missing
// object or one of another party gets no order.
RequestResult ClickAnswer(_OBJECT* self, _OBJECT* c)
{
    if (!c || c->sParty != self->sParty)
        return RequestResult::none();
    const bool finished = !(c->lAttrs3 & ATTR3_UNFINISHED);
    if (finished && c->sGroup == GROUP_CU_HUB)
        return Click(do_obj_needsRepair(c) ? CLICK_REPAIR_OR_ENTER_HUB : CLICK_ENTER_HUB);
    if (finished && c->sGroup == GROUP_CU_TRANSPORTER)
        return Click(do_obj_needsRepair(c) ? CLICK_REPAIR_OR_ENTER_TRANSPORTER : CLICK_ENTER_TRANSPORTER);
    // An unfinished hub or transporter falls through to this point, where it can still be
    // continued if its type is in the slave's build list.
    const int32_t cls = Col(c, COL_CLASS_OF);
    const CItemDbCell* buildable = g_ItemDb.getCell(self->sGroup, COL_BUILD_LIST);
    if ((cls == 4 || cls == 5) && !finished && buildable && buildable->containsInt(c->sGroup))
        return Click(CLICK_CONTINUE_BUILDING);
    if (do_obj_canEnter(c, self) && do_obj_needsRepair(c))
        return Click(CLICK_REPAIR_UNIT);
    return RequestResult::none();
}

// The target of the suicide attack: the group's preferred target, else its last attack target,
// else what the first of its members aims at.
void SuicideTargets(_OBJECT* self, _OBJECT* leader, _OBJECT*& t1, _OBJECT*& t2)
{
    const CCmdGroup* group = self->cmdGroupMembership.pCmdGroup;
    t1 = group ? CCmdGroup::getPreferredTargetObject(group) : nullptr;
    t2 = group ? gObjectUidMap.getObject(group->lAttr124) : nullptr;
    if (t1 || t2)
        return;
    // GroupList would return the slave itself when there is no list, so that case is caught here
    // and the leader's aim is used instead.
    const bool listed = self->cmdGroupMembership.pCmdGroupList && self->cmdGroupMembership.pCmdGroupList->first();
    for (_OBJECT* m : listed ? GroupList(self) : std::vector<_OBJECT*>{leader})
        if (_OBJECT* aimed = GetAimedOnObject(m)) {
            t2 = aimed;
            return;
        }
}

void SendAt(_OBJECT* member, _OBJECT* aim)
{
    SetAimedOnObject(aim, member);
    const auto gx = static_cast<int16_t>(std::lround(aim->fX + static_cast<float>(aim->sOffsetX)));
    const auto gy = static_cast<int16_t>(std::lround(aim->fY + static_cast<float>(aim->sOffsetY)));
    // The check timer starts before the early return below, so a slave already heading for this
    // point also watches for hostiles.
    do_timer_start(member, kRunTimer, kRunMs, true, false);
    // Each member starts 0 to 5999 ms late, which spreads the squad out. The number is drawn even
    // if the early return leaves it unused.
    const int32_t delay = static_cast<int32_t>(ProjectRand() % kSlaveMaxRouteDelayMs);
    if (member->ptDestinationWanted[0] == gx && member->ptDestinationWanted[1] == gy)
        return;
    member->ptDestination[0] = member->ptDestinationWanted[0] = gx;
    member->ptDestination[1] = member->ptDestinationWanted[1] = gy;
    do_obj_setSpeed(member, 0.0f);
    // The slave is halted and marked as waiting, and its old requests are removed before the new
    // one goes out, so that an earlier route cannot arrive and overrule this one.
    member->lAttrs3 |= ATTR3_ROUTE_WAIT;
    if (const auto& remove = GetObjectHooks().sectors.removeRequests)
        remove(member);
    // The route server counts a request's time from now: the run is due after its short delay,
    // with the lead every move of the party gets.
    const int32_t due = member->lRouteTicketKind == 2 ? delay : delay - RouteRequestLead(member);
    do_move_routeTo(member, due, gx, gy, 1, kSuicideRouteOptions);
}

RequestResult SuicideAttack(_OBJECT* self)
{
    _OBJECT* leader = GetCmdGroupLeader(self);
    const bool upgraded =
        IsValidParty(self->sParty) && party_isTypeUpgradeActive(self->sGroup, g_Parties[self->sParty].upgradeStates);
    // Answer 1 is given both here, where nothing is ordered, and after a launched attack; 0 means
    // only that no target was found.
    if (!upgraded || !leader)
        return RequestResult::number(1);
    _OBJECT *t1 = nullptr, *t2 = nullptr;
    SuicideTargets(self, leader, t1, t2);
    if (!t1 && !t2)
        return RequestResult::number(0);
    // Handles are collected first because ReleaseFromCmdGroup below changes the very list
    // GroupList reads. They also let the loop skip a member that has died meanwhile.
    std::vector<CObjHandle> squad;
    for (_OBJECT* m : GroupList(self))
        if (m->sGroup == GROUP_CU_SLAVE) {
            squad.emplace_back();
            squad.back().set(m);
        }
    const std::vector<_OBJECT*> targetGroup = t2 ? GroupList(t2) : std::vector<_OBJECT*>{};
    int32_t k = 0;
    for (const CObjHandle& handle : squad) {
        _OBJECT* member = handle.getAliveObject();
        if (!member)
            continue;
        ReleaseFromCmdGroup(member);
        if (member->bSelectable)
            do_obj_setSelectable(member, 0);
        // The mode has to be set for the run to work: RunCheck, Blast and the restart of the run
        // timer on EVENT_STARTS_MOVING all depend on it.
        member->sOperatingMode = 1;
        // The cruising speed of the alternate mode.
        if (g_ItemDb.getCell(member->sGroup, COL_ALT_SPEED))
            member->sTopSpeed = static_cast<int16_t>(Col(member, COL_ALT_SPEED));
        _OBJECT* aim = t1;
        // A preferred target draws the whole squad. Otherwise the slaves are dealt out over the
        // target's group in turn: five slaves and three targets give 0, 1, 2, 0, 1.
        if (!aim)
            aim = targetGroup.size() > 1 ? targetGroup[static_cast<size_t>(k) % targetGroup.size()] : t2;
        SendAt(member, aim);
        // Only members really sent are counted, so a dead one leaves no gap in the dealing.
        ++k;
    }
    do_event_fire(leader, EVENT_TYPE_356, false);
    return RequestResult::number(1);
}

} // namespace

// Moving, the slow tick and timer 2 end in the build bot's routine and return its answer; the
// other events are handled here and return true.
bool evtCuSlave(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILT:
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        obj->sCurrentWeapon = 0;
        do_timer_start(obj, kWeaponCheckTimer, kWeaponCheckMs, true, false);
        do_timer_start(obj, kRepairSearchTimer, kRepairSearchMs, true, false);
        obj->lAttrs3 &= ~ATTR3_NEW;
        break;
    case EVENT_STARTS_MOVING:
        Counter(obj, kSlaveAimedSlot) = 0;
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        do_timer_stop(obj, kAimTimer, false);
        if (obj->sOperatingMode == 1)
            do_timer_start(obj, kRunTimer, kRunMs, true, false);
        return evtHuBuildBot(obj, event);
    case EVENT_TICK_SLOW:
        if (obj->sState == CMD_BUILD_UNIT || obj->sState == kStateRepair)
            PutWeaponAway(obj);
        return evtHuBuildBot(obj, event);
    case EVENT_TIMER_2:
        return evtHuBuildBot(obj, event);
    case EVENT_BUILDING_ENTER:
        PutWeaponAway(obj);
        Counter(obj, kSlaveBuildingSlot) = 1;
        break;
    case EVENT_BUILDING_LEAVE:
        Counter(obj, kSlaveBuildingSlot) = 0;
        break;
    case EVENT_TIMER_1:
        CheckWeapon(obj);
        break;
    case EVENT_AIM_LOCKED:
        AimReached(obj);
        break;
    case EVENT_SHOT_LAUNCHED:
        // A shot starts the aim time anew, so the ten seconds run from the last shot rather than
        // from the first lock.
        do_timer_start(obj, kAimTimer, kAimMs, false, false);
        break;
    case EVENT_TIMER_0:
        do_event_fire(obj, EVENT_TYPE_359, false);
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        break;
    case EVENT_TYPE_358:
        obj->lAttrs4 |= ATTR4_FREE_AIM;
        break;
    case EVENT_TYPE_357:
        Counter(obj, kSlaveAimedSlot) = 0;
        break;
    case EVENT_TIMER_4:
        // Only an unled group's own leader searches, outside AI mode and outside a suicide run, so
        // that the search does not override a commander's or a run's orders.
        if (do_group_isLeader(obj) && !(obj->lAttrs3 & ATTR3_AI_MODE) && obj->sOperatingMode == 0 &&
            !GetCmdGroupLeader(obj))
            do_unit_findRepairTarget(obj);
        break;
    case EVENT_TIMER_3:
        RunCheck(obj);
        break;
    case EVENT_KILLED:
        Blast(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuSlave(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code == REQ_CLICK_ORDER)
        return ClickAnswer(self, other);
    if (code == REQ_SQUAD_ACTION)
        return SuicideAttack(self);
    return RequestResult::none();
}

void InstallCultSlaves()
{
    RegisterHandlerRoutine("evtCuSlave", &evtCuSlave);
    RegisterHandlerRoutine("reqCuSlave", &reqCuSlave);
}

} // namespace km
