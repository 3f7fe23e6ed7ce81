// The Cult conversion, golgotha, reserve, doomwagon, cyborg and mutant routines.
#include "units/CultUnits.h"

#include "control/ClickHandlers.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdProcess.h"
#include "objects/combat/Damage.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "units/CultSlaves.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/RoutineHelpers.h"
#include "units/TimerDelays.h"

#include <cmath>
#include <vector>

namespace km {

namespace {

// Drives the scripted behaviour of several unit types through event and request routines that
// InstallCultUnits registers by name. The largest path is the cultist's: an aim lock starts a
// timer on the squad's acting member, each tick applies its effect to the aimed-on target, and the
// bits that come back are carried out on the target's whole group. Releasing the aim stops the
// timers, and a stopped or reassigned group undoes the target's entry. The other types are
// smaller: some run on a timer, some only switch flags or answer requests. Nothing is kept in this
// file between calls; progress lives in the objects' flags, timers, modes and aimed-on links.
constexpr int16_t COL_CLASS_OF = 98;
constexpr int16_t COL_PARAMS = 346;
constexpr int16_t COL_GOLGOTHA_VICTIM = 467;
constexpr int16_t COL_WEAPON_VALUES = 128;
constexpr int16_t COL_DME_CONVERTING = 341;
constexpr int16_t COL_DME_CONVERTED = 342;
constexpr int16_t ROW_SETTINGS = 524;
// Indexed by kind, so the order matters: kind 1 reads column 409 and kind 2 reads column 408.
constexpr int16_t COL_RESERVE_SHOWN[3] = {407, 409, 408}; // by reserve kind 0, 1, 2

constexpr int32_t ATTR3_KEEP_MODE = 1 << 7;
constexpr int32_t ATTR3_AIM_LOCKED = 1 << 6;
constexpr int32_t ATTR3_LINE_OF_FIRE = 1 << 27;
constexpr int32_t ATTR3_DOOMWAGON_MODE = 1 << 30;
// Unsigned because bit 31 does not fit a signed 32-bit value; code that sets it casts lAttrs4 to
// unsigned and back.
constexpr uint32_t ATTR4_CONVERTED = 1u << 31;
constexpr int32_t ATTR4_CONVERTED_TWICE = 1 << 30;
constexpr int32_t ATTR4_SUPPLIED = 1 << 26;
constexpr int32_t ATTR4_GOLGOTHA_MARK = 1 << 28;
// Bits 31, 30, 29, 25 and 19. Both converted bits pass the mask, while ATTR4_SUPPLIED (bit 26) and
// ATTR4_GOLGOTHA_MARK (bit 28) are stripped before sending.
constexpr uint32_t kAttrs4SentMask = 0xe2080000u;
constexpr int32_t CMDFLAG_FROZEN = 1 << 15;
constexpr int32_t CMDFLAG_DAMAGEABLE = 1 << 19;
constexpr uint8_t kFrozenSlot = 160;

// Timer number n comes back as EVENT_TIMER_n in the type's event routine, so a number here and its
// case there must change together. Numbers may repeat between types, as 0 does for cultist and
// golgotha.
constexpr int32_t kConversionTimer = 0, kConversionMs = 2000;
constexpr int32_t kFollowTimer = 1, kFollowMaxMs = 500;
constexpr int32_t kGolgothaTimer = 0, kGolgothaMs = 2000;
constexpr int32_t kMutantTimer = 3, kMutantMs = 1000;
constexpr int32_t kRouteKeepAirborne = 128;

using routines::Col;
using routines::Fire;
using routines::GroupOf;
using routines::SubState;

// An object with no group list, or an empty one, counts as a group of one, so the result can be
// used as a size without a further test.
int32_t GroupListCount(const _OBJECT* obj)
{
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    return list && list->first() ? list->lObjectCnt : 1;
}

// One state message of the object as its own update group.
template <int16_t Id>
void WriteHostUpdate(const _OBJECT* obj, const NetMsg<Id>& msg)
{
    // The first message names the object, and the state messages sent through here are filled
    // without an object number, so the two must stay adjacent and in this order.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(msg);
}

void SendAttrs4(const _OBJECT* obj)
{
    if (!ObjIsHost())
        return;
    WriteHostUpdate(obj, NetMsg<NETMSG_SETATTRS4>{
                             .attrs4 = static_cast<int32_t>(static_cast<uint32_t>(obj->lAttrs4) & kAttrs4SentMask)});
}

// A locked aim position let go: the lock's end event when there was one, and no aimed-on link.
void ReleaseAim(_OBJECT* obj)
{
    // The event is raised before the flags and the link are cleared. evtCuCultist answers it with
    // StopConversion.
    if (obj->lAttrs3 & ATTR3_AIM_LOCKED)
        Fire(obj, EVENT_AIM_RELEASED);
    obj->lAttrs3 &= ~(ATTR3_AIM_LOCKED | ATTR3_LINE_OF_FIRE);
    ClearAimedOnObject(obj);
}

// ---- cultist ---------------------------------------------------------------------------------

bool IsActing(const _OBJECT* obj)
{
    // Only the first squad member in operating mode 1 qualifies, so a squad applies one conversion
    // tick per period and not one per member.
    return do_obj_isFirstSquadObject(obj) && do_ai_getOperatingMode(obj) == 1;
}

int16_t Dir32(int32_t d)
{
    // The second modulo brings negative values into range: -1 gives 31, and 32 gives 0.
    return static_cast<int16_t>(((d % 32) + 32) % 32);
}

// The acting cultist has its aim on the target: it paces the conversion, the others follow its aim
// a little apart.
void StartConversion(_OBJECT* obj)
{
    do_timer_start(obj, kConversionTimer, kConversionMs, true, false);
    for (_OBJECT* m : GroupOf(obj)) {
        if (m == obj)
            continue;
        do_timer_start(m, kFollowTimer, RandomTimerDelay(kFollowMaxMs), false, false);
        // The offset is -1, 0 or 1 step, wrapped by Dir32, so a leader aiming at 0 may give a
        // follower 31. The draw is made on every machine that gets here; only the message depends
        // on being host.
        m->sADWanted = Dir32(obj->sADWanted + ProjectRand() % 3 - 1);
        if (ObjIsHost()) {
            WriteHostUpdate(m, NetMsg<NETMSG_SETAIMDIRECTIONWANTED>{.direction = m->sADWanted});
        }
    }
}

// Sets one bit on each member and sends the result from the host. Only ATTR4_CONVERTED also makes
// the members drop their own aim; ATTR4_CONVERTED_TWICE leaves it alone.
void MarkConverted(const std::vector<_OBJECT*>& group, uint32_t bit)
{
    for (_OBJECT* m : group) {
        m->lAttrs4 = static_cast<int32_t>(static_cast<uint32_t>(m->lAttrs4) | bit);
        if (bit == ATTR4_CONVERTED)
            ReleaseAim(m);
        SendAttrs4(m);
    }
}

void ConversionTick(_OBJECT* obj)
{
    // The squad's first member or its mode may have changed since the timer was started, so the
    // role is checked again on each tick and the timer stopped once it is lost.
    if (!IsActing(obj)) {
        do_timer_stop(obj, kConversionTimer, false);
        Fire(obj, EVENT_TYPE_359);
        return;
    }
    _OBJECT* target = GetAimedOnObject(obj);
    // Without a target the tick only raises the event; the timer is not stopped here.
    if (!target) {
        Fire(obj, EVENT_TYPE_359);
        return;
    }
    // Progress is read before this tick's effect is applied, so the event still goes out on the
    // tick that completes the conversion.
    if (do_obj_getConversionProgress(target) < 1.0f)
        Fire(obj, EVENT_TYPE_396);
    // The returned bits decide every step below, each tested on its own. A mask of 0x61, for
    // example, sets the converting draw mode (1), marks the group converted (0x40) and moves it to
    // the cultist's party (0x20).
    const int32_t mask = do_obj_applyTypeGpe(target, obj);
    // A copy of the membership taken before anything changes, so all steps below work on the same
    // members even if the party change at the end alters the group.
    const std::vector<_OBJECT*> group = GroupOf(target);
    // The target's flag stands for the whole group: once it is set, later ticks neither send the
    // message again nor walk the members. The host sends one message, carrying the target's
    // number.
    if (!(target->lCmdFlags & CMDFLAG_FROZEN)) {
        if (ObjIsHost()) {
            net_post(NetMsg<NETMSG_SETOBJECTLONG>{.objNr = target->sObjNr, .slot = kFrozenSlot, .value = 1});
        }
        for (_OBJECT* m : group)
            m->lCmdFlags |= CMDFLAG_FROZEN;
    }
    if (mask & 1)
        for (_OBJECT* m : group)
            do_dme_set(false, m, COL_DME_CONVERTING, GROUP_CU_CULTIST, false);
    if (mask & 2)
        for (_OBJECT* m : group)
            do_dme_set(false, m, COL_DME_CONVERTED, GROUP_CU_CULTIST, false);
    if (mask & 4)
        do_obj_lockInput(true, target);
    if (mask & 0x40)
        MarkConverted(group, ATTR4_CONVERTED);
    if (mask & 0x80)
        MarkConverted(group, ATTR4_CONVERTED_TWICE);
    if (mask & 8)
        Fire(obj, EVENT_TYPE_359);
    if (mask & 0x10)
        Fire(obj, EVENT_TYPE_358);
    // The party changes last, after the flags, draw modes and events of this tick have been dealt
    // with.
    if (mask & 0x20)
        for (_OBJECT* m : group)
            do_obj_setParty(obj->sParty, m, false);
}

void StopConversion(_OBJECT* obj)
{
    // Unlike IsActing this does not ask for operating mode 1, so the timers are also stopped when
    // the aim is released after a mode change.
    if (!do_obj_isFirstSquadObject(obj))
        return;
    Fire(obj, EVENT_TYPE_359);
    do_timer_stop(obj, kConversionTimer, false);
    for (_OBJECT* m : GroupOf(obj)) {
        if (m == obj)
            continue;
        // Counterpart of the EVENT_TYPE_356 that a follower raises when its follow timer runs out.
        // It is raised even if that timer had not yet fired.
        Fire(m, EVENT_TYPE_357);
        do_timer_stop(m, kFollowTimer, false);
    }
}

// The cultists gave up: the target group's conversion entry is undone through its leader, who
// hands the group back to the party the entry remembers.
void AbandonConversion(_OBJECT* obj)
{
    // Outside operating mode 1 nothing is undone and the aim is left as it is.
    if (do_ai_getOperatingMode(obj) != 1)
        return;
    if (_OBJECT* target = GetAimedOnObject(obj)) {
        const std::vector<_OBJECT*> group = GroupOf(target);
        _OBJECT_EFFECT_SLOT* slots = ObjectGpeSlots(target, GPE_GROUP_LOCK);
        if (slots && GpeSlotsHas(GPE_GROUP_LOCK, slots)) {
            // The target itself stands in when no member is found to be leader. The revert goes
            // through the leader, but the slot removed afterwards is the target's.
            _OBJECT* leader = target;
            for (_OBJECT* m : group)
                if (do_group_isLeader(m))
                    leader = m;
            ObjectGpeRevert(GPE_GROUP_LOCK, leader);
            RemoveStatusEffect(GPE_GROUP_LOCK, slots);
        }
        for (_OBJECT* m : group)
            do_dme_reset(m);
    }
    // Comes last because it clears the aimed-on link from which the target was read above. It also
    // runs when there was no target.
    ReleaseAim(obj);
}

// Param names an operating mode, and any mode but the current one gives 0. Otherwise bit 0 tells
// of a commander and bit 26 of ATTR4_SUPPLIED; with both the answer is 67108865.
RequestResult SupportValue(_OBJECT* self, intptr_t param)
{
    if (param != self->sOperatingMode)
        return RequestResult::number(0);
    return RequestResult::number((do_group_hasCommander(self) ? 1 : 0) | (self->lAttrs4 & ATTR4_SUPPLIED));
}

// ---- golgotha --------------------------------------------------------------------------------

void MarkVictims(_OBJECT* obj)
{
    // With no scratch list free, this tick marks nobody and raises no event.
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    const auto x = static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX));
    const auto y = static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY));
    CollectHostileObjectsInRadius(scratch, x, y, Col(obj, COL_PARAMS), obj->sParty, false, false);
    // Victims are copied out so that the shared scratch list is unlocked before any of them is
    // changed or an event is raised.
    std::vector<_OBJECT*> victims;
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        const int32_t kind = Col(o, COL_GOLGOTHA_VICTIM);
        // Keeps living, non-airborne objects of class 3 whose victim column is 0 or 1; any other
        // value there exempts the type.
        if (!o->bDead && Col(o, COL_CLASS_OF) == 3 && !do_obj_isAirborne(o) && (kind == 0 || kind == 1))
            victims.push_back(o);
    }
    UnlockObjectPtrs(scratch);
    const int32_t value = g_ItemDb.getInt(obj->sCurrentWeapon, COL_WEAPON_VALUES, 0);
    // The mark is read before the state is set on each victim. One newly reached victim among
    // several marked ones raises the event once; when all were marked already it stays silent.
    bool fresh = false;
    for (_OBJECT* o : victims) {
        fresh = fresh || !(o->lAttrs4 & ATTR4_GOLGOTHA_MARK);
        do_obj_setGpe4State(true, o, value);
    }
    if (fresh)
        Fire(obj, EVENT_TYPE_356);
}

// ---- cyborg ----------------------------------------------------------------------------------

// Back in the normal mode the cyborg returns to where it stands, served after the orders of the
// moment so it never delays a player's move.
void HoldPosition(_OBJECT* obj)
{
    const auto x = static_cast<int16_t>(std::lround(obj->fX + static_cast<float>(obj->sOffsetX)));
    const auto y = static_cast<int16_t>(std::lround(obj->fY + static_cast<float>(obj->sOffsetY)));
    // Already bound for this spot, so no new route is requested.
    if (obj->ptDestinationWanted[0] == x && obj->ptDestinationWanted[1] == y)
        return;
    // The wanted position is written as well, which makes the test above hold on the next call
    // with the cyborg in place.
    obj->ptDestination[0] = obj->ptDestinationWanted[0] = x;
    obj->ptDestination[1] = obj->ptDestinationWanted[1] = y;
    const int32_t due = obj->lRouteTicketKind == 2 ? 0 : -RouteRequestLead(obj);
    do_move_routeTo(obj, due, x, y, 1, kRouteKeepAirborne);
}

// ---- reserve ---------------------------------------------------------------------------------

bool ReserveUnlocked(const _OBJECT* obj)
{
    // The party is checked before it is used as an index, and the size before the upgrade is:
    // entry 1004 exists only in a list of at least 1005. Only state 2 counts as unlocked.
    if (!IsValidParty(obj->sParty))
        return false;
    const std::vector<int16_t>& states = g_Parties[obj->sParty].upgradeStates;
    return static_cast<size_t>(UPGRADE_CU_RESERVE) < states.size() && states[UPGRADE_CU_RESERVE] == 2;
}

// Actions and kinds do not run in parallel: 1002 is kind 2 and 1003 is kind 1. An unknown action
// gives -1, which the caller must test before using it as a kind.
int32_t ReserveKindOfAction(intptr_t param)
{
    switch (param) {
    case 1001:
        return 0;
    case 1002:
        return 2;
    case 1003:
        return 1;
    default:
        return -1;
    }
}

// ---- the types that do nothing in code -------------------------------------------------------

bool evtCuIdle(_OBJECT*, int32_t)
{
    return true;
}

RequestResult reqCuIdle(_OBJECT*, _OBJECT*, int32_t, intptr_t)
{
    return RequestResult::none();
}

// A type can be idle on one side only: evtCuReserve is listed here while reqCuReserve has its own
// routine, and golgotha, doomwagon and mutant are the reverse. A name given real code must leave
// its list.
constexpr const char* kIdleEventNames[] = {
    "evtCuCabal",    "evtCuForge", "evtCuFreaklab",    "evtCuModule",    "evtCuScout",  "evtCuSlavemaster",
    "evtCuSlavepen", "evtCuTome",  "evtCuIncinerator", "evtCuConvertor", "evtCuReserve"};
constexpr const char* kIdleRequestNames[] = {
    "reqCuCabal",       "reqCuForge",     "reqCuFreaklab", "reqCuModule",      "reqCuScout",
    "reqCuSlavemaster", "reqCuSlavepen",  "reqCuTome",     "reqCuIncinerator", "reqCuConvertor",
    "reqCuGolgotha",    "reqCuDoomwagon", "reqCuMutant"};

} // namespace

bool evtCuCultist(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_AI_MODE_4:
        // The flag follows the mode: set in any mode but 0, cleared on return to 0.
        if (obj->sOperatingMode != 0)
            obj->lAttrs3 |= ATTR3_KEEP_MODE;
        else
            obj->lAttrs3 &= ~ATTR3_KEEP_MODE;
        break;
    case EVENT_AIM_LOCKED:
        if (IsActing(obj))
            StartConversion(obj);
        break;
    // Reached by the followers, whose timer StartConversion set with a random delay, so they do
    // not all react at once.
    case EVENT_TIMER_1:
        Fire(obj, EVENT_TYPE_356);
        break;
    case EVENT_TIMER_0:
        ConversionTick(obj);
        break;
    case EVENT_AIM_RELEASED:
        StopConversion(obj);
        break;
    case EVENT_GROUP_STOPPED:
    case EVENT_GROUP_ASSIGNED:
        AbandonConversion(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuCultist(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    if (param == 0 || param == 1)
        return SupportValue(self, param);
    // Grows with the group: 1.6 for a lone cultist, 2.0 for a group of five.
    if (param == 10)
        return RequestResult::real(1.5f + 0.1f * static_cast<float>(GroupListCount(self)));
    return RequestResult::none();
}

// Answers 0 for both modes whatever the state, so neither commander nor supply counts here, unlike
// in reqCuCultist.
RequestResult reqCuCultistW2(_OBJECT*, _OBJECT*, int32_t code, intptr_t param)
{
    if (code == REQUEST_OBJECT_VALUE && (param == 0 || param == 1))
        return RequestResult::number(0);
    return RequestResult::none();
}

bool evtCuGolgotha(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1)
            do_timer_start(obj, kGolgothaTimer, kGolgothaMs, true, false);
        break;
    // Stops the marking whatever the mode; it begins again only when mode 1 has been applied.
    case EVENT_AI_MODE_4:
        do_timer_stop(obj, kGolgothaTimer, false);
        break;
    case EVENT_TIMER_0:
        MarkVictims(obj);
        break;
    default:
        break;
    }
    return true;
}

bool evtCuDoomwagon(_OBJECT* obj, int32_t event)
{
    if (event != EVENT_AI_MODE_4)
        return true;
    // The two flags exclude each other: mode 0 keeps one, mode 1 the other. Any further mode
    // leaves both as they were.
    if (obj->sOperatingMode == 0) {
        obj->lAttrs3 &= ~ATTR3_KEEP_MODE;
        obj->lAttrs3 |= ATTR3_DOOMWAGON_MODE;
    } else if (obj->sOperatingMode == 1) {
        obj->lAttrs3 &= ~ATTR3_DOOMWAGON_MODE;
        obj->lAttrs3 |= ATTR3_KEEP_MODE;
    }
    return true;
}

bool evtCuCyborg(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_MODE_APPLIED && obj->sOperatingMode == 0)
        HoldPosition(obj);
    return true;
}

RequestResult reqCuCyborg(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    if (code == REQ_CLICK_ORDER) {
        // Both sides must be in mode 0 and clear of ATTR3_AI_MODE. The null test comes first
        // because the rest reads the other object.
        const bool free = other && other->sGroup == GROUP_CU_TRANSPORTER &&
                          !(other->lAttrs3 & ATTR3_AI_MODE) && !(self->lAttrs3 & ATTR3_AI_MODE) &&
                          other->sOperatingMode == 0 && self->sOperatingMode == 0;
        return free ? RequestResult::orderRoutine(CLICK_ENTER_TRANSPORTER) : RequestResult::none();
    }
    if (code == REQUEST_OBJECT_VALUE && (param == 0 || param == 1))
        return SupportValue(self, param);
    return RequestResult::none();
}

bool evtCuMutant(_OBJECT* obj, int32_t event)
{
    switch (event) {
    // Starts the wear in every mode and takes away the damageable flag, which is then set only for
    // the length of a timer tick.
    case EVENT_MODE_APPLIED:
        do_timer_start(obj, kMutantTimer, kMutantMs, true, false);
        obj->lCmdFlags &= ~CMDFLAG_DAMAGEABLE;
        break;
    case EVENT_TIMER_3:
        // The mutant wears itself down: damageable only for its own wear.
        obj->lCmdFlags |= CMDFLAG_DAMAGEABLE;
        do_dmg_apply(Col(obj, COL_PARAMS), nullptr, obj, 1.0f);
        do_obj_checkDestroyed(obj);
        obj->lCmdFlags &= ~CMDFLAG_DAMAGEABLE;
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqCuReserve(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    switch (code) {
    case REQ_ACTION_STATUS:
        if (!ReserveUnlocked(self))
            return RequestResult::number(-1);
        return RequestResult::number(do_obj_isOperatable(self) ? 1 : 0);
    case REQ_ACTION_DO: {
        // Asks its own status case, so a locked reserve (-1) and one that is not operatable (0)
        // are both turned away here.
        if (reqCuReserve(self, nullptr, REQ_ACTION_STATUS, 0).asInt() != 1)
            return RequestResult::none();
        const int32_t kind = ReserveKindOfAction(param);
        // The kind is stored only after the change succeeded, so the value request below reports
        // the last successful one. Action 1003, for instance, stores kind 1, which is later shown
        // from column 409.
        if (kind >= 0 && do_resnet_changeReserve(self->sParty, kind, kReserveStep)) {
            SubState(self) = static_cast<int16_t>(kind);
            Fire(self, EVENT_TYPE_356);
        }
        return RequestResult::none();
    }
    case REQUEST_OBJECT_VALUE: {
        const int16_t kind = SubState(self);
        // Guards the three-entry column table against a sub-state that is not a reserve kind.
        if (kind < 0 || kind > 2)
            return RequestResult::none();
        return RequestResult::number(g_ItemDb.getInt(ROW_SETTINGS, COL_RESERVE_SHOWN[kind], 0));
    }
    default:
        return RequestResult::none();
    }
}

void InstallCultUnits()
{
    RegisterHandlerRoutine("evtCuCultist", &evtCuCultist);
    RegisterHandlerRoutine("reqCuCultist", &reqCuCultist);
    RegisterHandlerRoutine("reqCuCultistW2", &reqCuCultistW2);
    RegisterHandlerRoutine("evtCuGolgotha", &evtCuGolgotha);
    RegisterHandlerRoutine("evtCuDoomwagon", &evtCuDoomwagon);
    RegisterHandlerRoutine("evtCuCyborg", &evtCuCyborg);
    RegisterHandlerRoutine("reqCuCyborg", &reqCuCyborg);
    RegisterHandlerRoutine("evtCuMutant", &evtCuMutant);
    RegisterHandlerRoutine("reqCuReserve", &reqCuReserve);
    for (const char* name : kIdleEventNames)
        RegisterHandlerRoutine(name, &evtCuIdle);
    for (const char* name : kIdleRequestNames)
        RegisterHandlerRoutine(name, &reqCuIdle);
}

} // namespace km
