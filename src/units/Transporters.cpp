// The transporters' event and request routines: reservations, taking units in, unloading one unit
// per half second, the reservation check, and the Cult transporter's door.
#include "units/Transporters.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/CmdProcess.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupQueries.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/commands/PathStop.h"
#include "objects/ops/StateSync.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/ObjectSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace km {

namespace {

// Runs transporters through event routines, which react to what happens to the object, and request
// routines, which answer what others ask of it. A unit can first be given a place in the reserved
// collection; taking it in moves it to the carried collection and deactivates it. Unloading starts
// a timer on the loaded squad members, and its expiries put units back on the map one by one. A
// second timer removes reservations whose units no longer have orders leading here, while moving
// off or being killed ends unloading and drops all reservations. The gateship and Cult routines
// pass most of this work to the Hu routines, and the Cult one adds a door state kept in sSubState.
constexpr int16_t COL_TRANSPORT = 346; // capacity, boarding distance, boarding wait
constexpr int16_t COL_FORMATION_TYPE = 31;
// The timer numbers belong with EVENT_TIMER_0 and EVENT_TIMER_1 in the event routines; changing
// one means changing the matching case.
constexpr int32_t kUnloadTimer = 0;
constexpr int32_t kReservationTimer = 1;
constexpr int32_t EVENT_DOOR_OPENS = 301;
constexpr int32_t EVENT_DOOR_CLOSES = 297;
constexpr int32_t EVENT_UNIT_OUT = 359;
constexpr int32_t kSetDownMoveMode = 48;
constexpr int32_t kHoldMoveMode = 128;
constexpr float kSetDownLead = 128.0f;
constexpr float kApproachScale = 3.0f;
constexpr float kCultApproachScale = 1.2f;
constexpr uint32_t kGroupHaltBits = 0xC0000000u;
constexpr int32_t ATTR3_AI_MODE = 0x1C;

int32_t Count(const _OBJECT* obj, int32_t col)
{
    return do_col_getCount(col, obj);
}

// The members of a collection, last first (null for one that is gone), so that removing them
// while walking is safe.
std::vector<_OBJECT*> MembersLastFirst(const _OBJECT* obj, int32_t col,
                                       std::vector<CObjHandle>* handles = nullptr)
{
    std::vector<_OBJECT*> out;
    const CObjectSet* set = do_col_getList(col, obj);
    if (!set)
        return out;
    const std::vector<CObjHandle>& members = set->members();
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        // A vanished member stays in as null, so that this list and the handles keep the same
        // indices; CheckReservations relies on that.
        out.push_back(it->getAliveObject());
        if (handles)
            handles->push_back(*it);
    }
    return out;
}

int32_t CarriedByGroup(_OBJECT* obj)
{
    int32_t n = 0;
    for (_OBJECT* m : GroupMembers(obj))
        n += Count(m, kCarriedCol);
    return n;
}

// Every member stands: on the ground (the gateship may hover), not frozen, stopped with no path.
bool GroupStands(_OBJECT* obj)
{
    for (const _OBJECT* m : GroupMembers(obj)) {
        if (m->sObjHeight != 0 && m->sGroup != GROUP_AI_GATESHIP)
            return false;
        if ((m->lAttrs3 & ATTR3_FROZEN) || m->sState != CMD_STOP || m->sPathPoints > 0)
            return false;
    }
    return true;
}

// A current command already marked completed does not count.
bool HasCurrentCommand(const _OBJECT* obj)
{
    return obj->cmdGroupMembership.pCurrentCmd && !(obj->lCmdFlags & CMDFLAG_COMPLETED);
}

// Judges the squad as a whole: one member that moves blocks it, and one with cargo is enough, even
// if obj itself is empty.
bool MayUnload(_OBJECT* obj)
{
    return GroupStands(obj) && CarriedByGroup(obj) > 0;
}

void StartUnloading(_OBJECT* obj)
{
    for (_OBJECT* m : GroupMembers(obj))
        if (Count(m, kCarriedCol) > 0)
            do_timer_start(m, kUnloadTimer, kSetDownMs, true, false);
}

// The reserved units lose their places: they stop, and a formation group holds its order.
void DropReservations(_OBJECT* obj)
{
    // Walks a snapshot, so whatever the event or the stop does to the collection cannot disturb
    // the loop.
    for (_OBJECT* u : MembersLastFirst(obj, kReservedCol)) {
        if (!u)
            continue;
        do_event_fire(u, EVENT_SET_DOWN, false);
        do_group_stop(u, false, true, 0);
        if (CCmdGroup* g = u->cmdGroupMembership.pCmdGroup;
            g && g_ItemDb.getCell(do_group_getMainGroup(u), COL_FORMATION_TYPE))
            g->lAttrs |= kGroupHaltBits;
    }
    // Clears the entries skipped above too, those whose unit is gone.
    do_col_clear(kReservedCol, obj, true);
}

// Carried units stay aboard, and a new unload request is needed to continue. The reservation timer
// is left running, because it is started only at EVENT_STARTED and later reservations still need
// checking.
void StopAndRelease(_OBJECT* obj)
{
    do_timer_stop(obj, kUnloadTimer, false);
    do_event_fire(obj, EVENT_TIMER_1, false);
    DropReservations(obj);
}

// One carried unit leaves at the docking point and drives on along the transporter's heading.
void SetDownNext(_OBJECT* obj)
{
    // The timer ends one expiry after the last unit: with three aboard, three expiries set them
    // down and the fourth stops it.
    if (Count(obj, kCarriedCol) == 0) {
        do_timer_stop(obj, kUnloadTimer, false);
        return;
    }
    const CObjectSet* carried = do_col_getList(kCarriedCol, obj);
    if (_OBJECT* u = carried->members().front().getAliveObject()) {
        const DockOffset dock = TransporterDockOffset(obj, 1.0f);
        // SetUnitDown clears the unit's command list, so it has to come before the new move order
        // below.
        SetUnitDown(u, static_cast<int32_t>(obj->fX) + dock.x, static_cast<int32_t>(obj->fY) + dock.y);
        do_event_fire(u, EVENT_SET_DOWN, false);
        do_event_fire(obj, EVENT_UNIT_OUT, false);
        const float dx = GetDir32Sin(obj->sDDir), dy = GetDir32Cos(obj->sDDir);
        // The goal lies 128 units ahead of where the unit was set down, measured from its clamped
        // position. With sine 1 and cosine 0 that is x + 128 and the same y.
        const auto tx = static_cast<int32_t>(u->fX + kSetDownLead * dx);
        const auto ty = static_cast<int32_t>(u->fY + kSetDownLead * dy);
        if (do_move_toDestination(u, tx, ty, 0, 0, kSetDownMoveMode))
            u->sState = CMD_STOP;
    }
    // Stands outside the test on purpose of the queue: an entry whose unit is gone must also go,
    // or it would stay at the front and hold up those behind it.
    do_col_removeAt(kCarriedCol, obj, 0, true);
}

void CheckReservations(_OBJECT* obj)
{
    std::vector<CObjHandle> handles;
    const std::vector<_OBJECT*> units = MembersLastFirst(obj, kReservedCol, &handles);
    for (size_t i = 0; i < units.size(); ++i) {
        _OBJECT* u = units[i];
        // Any enter command in the queue that targets this transporter keeps the place, so a unit
        // may have other stops before it.
        if (u && CommandsLeadInto(u, obj, false))
            continue;
        if (u)
            do_event_fire(u, EVENT_SET_DOWN, false);
        // The position is looked up afresh, since the event and earlier removals can shift the
        // collection. Number and uid must both match, so an entry for another object with the same
        // number is left alone.
        const std::vector<CObjHandle>& members = do_col_getList(kReservedCol, obj)->members();
        const auto at = std::find_if(members.begin(), members.end(), [&](const CObjHandle& h) {
            return h.sObjNr == handles[i].sObjNr && h.uid == handles[i].uid;
        });
        if (at != members.end())
            do_col_removeAt(kReservedCol, obj, static_cast<int32_t>(at - members.begin()), true);
    }
}

RequestResult Dock(const _OBJECT* obj, float scale)
{
    const DockOffset d = TransporterDockOffset(obj, scale);
    return RequestResult::pair(d.x, d.y);
}

// The squad checks: 1 when every member stands (and, with empty, carries nothing), else -1; a
// check other than 2 is not the transporter's to answer.
RequestResult SquadCheck(_OBJECT* obj, intptr_t param, bool empty)
{
    if (param != 2)
        return RequestResult::number(0);
    if (!GroupStands(obj) || (empty && CarriedByGroup(obj) > 0))
        return RequestResult::number(-1);
    return RequestResult::number(1);
}

// Looks at mode and height where GroupStands looks at commands and paths. One unfit member blocks
// the whole squad, and at least one unit must be aboard.
bool CultMayUnload(_OBJECT* obj)
{
    for (const _OBJECT* m : GroupMembers(obj))
        if ((m->lAttrs3 & ATTR3_AI_MODE) || m->sOperatingMode != 0 || m->sObjHeight != 0)
            return false;
    return CarriedByGroup(obj) > 0;
}

void SetDoor(_OBJECT* obj, int16_t state, int32_t event)
{
    // The state changes before the event goes out, so whatever reacts to the event sees the new
    // door state. Event 0 changes the state silently.
    obj->sSubState = state;
    if (event)
        do_event_fire(obj, event, false);
}

} // namespace

// Takes the first "ShotPivot" point of the type, scales it, turns it by the heading and converts
// it to map units. A pivot of x 100, y 0 at angle 0 gives x 10 at scale 1 and 30 at scale 3.
// Without a transporter, hook or point the offset stays as constructed.
DockOffset TransporterDockOffset(const _OBJECT* transporter, float scale)
{
    DockOffset out;
    const auto& pointSet = GetObjectHooks().types.pointSet;
    if (!transporter || !pointSet)
        return out;
    const std::span<const TypePoint> points = pointSet(transporter->sGroup, "ShotPivot");
    if (points.empty())
        return out;
    const float x = points[0].x * scale, y = points[0].y * scale, z = points[0].z * scale;
    const float a = Dir32ToDegrees(transporter->sDDir) * static_cast<float>(kDegToRad);
    const float rx = x * std::cos(a) - y * std::sin(a);
    const float ry = x * std::sin(a) + y * std::cos(a);
    out.x = static_cast<int16_t>(rx / 10.0f);
    out.y = static_cast<int16_t>(CalcIsoDepth(ry, z));
    return out;
}

void ClampIntoMap(int32_t& x, int32_t& y)
{
    // A size of 0 is skipped, because std::clamp needs its upper bound not below the lower one.
    // With width 2048, x -5 becomes 0 and 3000 becomes 2047.
    if (gMapLayers.width > 0)
        x = std::clamp(x, 0, gMapLayers.width - 1);
    if (gMapLayers.height > 0)
        y = std::clamp(y, 0, gMapLayers.height - 1);
}

// A unit already inside is refused. One with a reservation is accepted without counting, as its
// place is already taken off the capacity. With capacity 8, 5 inside and 3 reserved, a reserved
// unit may enter, but a new one finds 8 - 5 - 3 = 0 places.
bool ContainerHasPlaceFor(const _OBJECT* container, const _OBJECT* unit, int32_t capacity, int32_t insideCol,
                          int32_t reservedCol)
{
    const CObjectSet* inside = do_col_getList(insideCol, container);
    const CObjectSet* reserved = do_col_getList(reservedCol, container);
    if (inside && inside->contains(unit->sObjNr))
        return false;
    if (reserved && reserved->contains(unit->sObjNr))
        return true;
    return capacity - Count(container, insideCol) - Count(container, reservedCol) >= 1;
}

// Reverses the deactivation done when the unit was taken in. The position is set before
// RecordSetDown, which reads it from the unit, and the old command list is dropped so that earlier
// orders do not carry on.
void SetUnitDown(_OBJECT* unit, int32_t x, int32_t y)
{
    ClampIntoMap(x, y);
    do_obj_setActive(true, unit, true);
    do_obj_setPosition(unit, x, y);
    FreeCmdList(unit);
    unit->sActionMode = 1;
    RecordSetDown(unit);
    unit->lCmdFlags |= CMDFLAG_TAKES_DAMAGE;
}

void RecordSetDown(const _OBJECT* unit)
{
    // Only the host announces a set-down; elsewhere this does nothing.
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETPOSITION_IMM>{
            .objNr = unit->sObjNr,
            .x = static_cast<int16_t>(std::lround(unit->fX)),
            .y = static_cast<int16_t>(std::lround(unit->fY))});
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = unit->sObjNr});
        // This message is filled in without an object number, so it has to follow the one above
        // that carries it. Only the synced attribute bits are sent.
        net_post(NetMsg<NETMSG_SETATTRS3>{
            .attrs3 = static_cast<int32_t>(static_cast<uint32_t>(unit->lAttrs3) & kSyncedAttrs3Mask)});
    }
}

// Searches from the current command, or from the head of the list if there is none. For the queue
// move, enter A, enter B, asking about B gives true; with firstOnly it gives false, because the
// first enter command decides.
bool CommandsLeadInto(const _OBJECT* unit, const _OBJECT* container, bool firstOnly)
{
    const CCmdGroupMembership& m = unit->cmdGroupMembership;
    const CCmdNode* node = m.pCurrentCmd ? m.pCurrentCmd : (m.pCmdList ? m.pCmdList->pFirst : nullptr);
    for (; node; node = node->pNext) {
        if (node->sCmd != GROUPCMD_ENTER)
            continue;
        if (node->hCmdTarget.getObject() == container)
            return true;
        if (firstOnly)
            return false;
    }
    return false;
}

// Returns true for every event, handled or not.
bool evtHuTransporter(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        do_timer_start(obj, kReservationTimer, kReservationCheckMs, true, false);
        break;
    case EVENT_KILLED:
    // Reservations do not survive a departure; units on their way here are stopped and need a new
    // order.
    case EVENT_STARTS_MOVING:
        StopAndRelease(obj);
        break;
    case EVENT_TIMER_0:
        SetDownNext(obj);
        break;
    case EVENT_TIMER_1:
        CheckReservations(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqHuTransporter(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    switch (code) {
    case REQ_DOCK_OFFSET:
        return Dock(self, 1.0f);
    case REQ_TAKE_IN:
        // Entry needs an idle transporter with no open command, checked at the moment of boarding,
        // so a reservation alone does not guarantee it.
        if (!other || !do_obj_isIdle(self) || HasCurrentCommand(self) ||
            !ContainerHasPlaceFor(self, other, g_ItemDb.getInt(self->sGroup, COL_TRANSPORT), kCarriedCol,
                                  kReservedCol))
            return RequestResult::number(0);
        // The reservation goes first, so the unit is never counted in both collections and does
        // not use up two places.
        do_col_remove(self, other, kReservedCol, true);
        do_col_add(other, self, kCarriedCol, true);
        do_obj_setActive(false, other, true);
        if (!other->pCmdOwner)
            ReleaseFromCmdGroup(other);
        return RequestResult::number(1);
    // Unlike boarding, a reservation does not ask whether the transporter is idle. With capacity
    // 8, 6 carried and 2 reserved, none is free and the answer is 0.
    case REQ_ACCEPT_UNIT: {
        const int32_t free = g_ItemDb.getInt(self->sGroup, COL_TRANSPORT) - Count(self, kCarriedCol) -
                             Count(self, kReservedCol);
        if (!other || free < 1)
            return RequestResult::number(0);
        do_col_add(other, self, kReservedCol, true);
        return RequestResult::number(1);
    }
    case REQ_DOCK_APPROACH:
        // The same pivot at three times the scale, so units line up farther out in the docking
        // direction before they close in.
        return Dock(self, kApproachScale);
    case REQ_TYPE_11:
        // Counts only this transporter's own units, not those of its squad.
        return RequestResult::number(Count(self, kCarriedCol));
    case REQ_ACTION_STATUS:
        return RequestResult::number(MayUnload(self) ? 1 : 0);
    case REQ_ACTION_DO:
        // Checked again here, as the squad may have moved since the status was asked. The answer
        // is 0 whether or not unloading starts.
        if (MayUnload(self))
            StartUnloading(self);
        return RequestResult::number(0);
    case REQ_SQUAD_MAY_START:
        return SquadCheck(self, param, false);
    case REQ_SQUAD_CHECK_3:
        return SquadCheck(self, param, true);
    default:
        return RequestResult::none();
    }
}

bool evtAIGateship(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_KILLED:
    case EVENT_STARTED:
    case EVENT_STARTS_MOVING:
    case EVENT_TIMER_0:
    case EVENT_TIMER_1:
        return evtHuTransporter(obj, event);
    default:
        return true;
    }
}

// Boarding units are given the gateship's own position, with no offset. Unloading does not go
// through these requests: SetDownNext takes the pivot offset directly. Codes not listed answer the
// number 0, where the Hu routine answers none.
RequestResult reqAIGateship(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    switch (code) {
    case REQ_DOCK_OFFSET:
    case REQ_DOCK_APPROACH:
        return RequestResult::pair(0, 0);
    case REQ_TAKE_IN:
    case REQ_ACCEPT_UNIT:
        do_event_fire(self, EVENT_UNIT_OUT, false);
        return reqHuTransporter(self, other, code, param);
    case REQ_TYPE_11:
    case REQ_ACTION_STATUS:
    case REQ_ACTION_DO:
    case REQ_SQUAD_MAY_START:
    case REQ_SQUAD_CHECK_3:
        return reqHuTransporter(self, other, code, param);
    case REQ_SQUAD_ACTIVE:
        return RequestResult::number(0);
    default:
        return RequestResult::number(0);
    }
}

bool evtCuTransporter(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_TIMER_0:
        // The door opens before the Hu routine sets the unit down. Only a closed door fires the
        // event, so it goes out at the first expiry and not again for each further unit.
        if (Count(obj, kCarriedCol) > 0 && obj->sSubState == kDoorClosed)
            SetDoor(obj, kDoorOpen, EVENT_DOOR_OPENS);
        return evtHuTransporter(obj, event);
    case EVENT_TIMER_1:
        // A reservation is enough to open the door, at the next check, before the unit has
        // arrived.
        if (obj->sSubState == kDoorClosed && Count(obj, kReservedCol) > 0)
            SetDoor(obj, kDoorOpen, EVENT_DOOR_OPENS);
        return evtHuTransporter(obj, event);
    case EVENT_STARTS_MOVING:
        // Both open and held open end here, so the door starts closed at the next stop.
        if (obj->sSubState != kDoorClosed)
            SetDoor(obj, kDoorClosed, EVENT_DOOR_CLOSES);
        return evtHuTransporter(obj, event);
    case EVENT_TYPE_396:
        obj->sSubState = kDoorClosed;
        return true;
    case EVENT_AI_MODE_4:
        // A held door is not kDoorClosed, so the timer cases above leave it alone until the
        // transporter moves or EVENT_TYPE_396 resets the state.
        if (obj->sSubState == kDoorOpen)
            SetDoor(obj, kDoorHeldOpen, EVENT_DOOR_CLOSES);
        StopAndRelease(obj);
        return true;
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 0)
            do_move_toDestination(obj, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY), 0, 0,
                                  kHoldMoveMode);
        // A door held open keeps the mode's own lines from running.
        return obj->sSubState != kDoorHeldOpen;
    case EVENT_KILLED:
    case EVENT_STARTED:
        return evtHuTransporter(obj, event);
    default:
        return true;
    }
}

RequestResult reqCuTransporter(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    switch (code) {
    case REQ_TAKE_IN:
    case REQ_ACCEPT_UNIT:
    case REQ_TYPE_11:
    // The Hu routine has no case for this code, so the answer is none.
    case REQ_SQUAD_ACTIVE:
    case REQ_SQUAD_MAY_START:
    case REQ_SQUAD_CHECK_3:
        return reqHuTransporter(self, other, code, param);
    case REQ_DOCK_OFFSET:
        return Dock(self, 1.0f);
    case REQ_DOCK_APPROACH:
        // Closer in than the Hu approach: a pivot of x 100 at angle 0 gives 12 here against 30
        // there.
        return Dock(self, kCultApproachScale);
    case REQ_ACTION_STATUS:
        // Unloading uses the Cult's own test, while the squad checks passed on above still use
        // GroupStands.
        return RequestResult::number(CultMayUnload(self) ? 1 : 0);
    case REQ_ACTION_DO:
        if (CultMayUnload(self))
            StartUnloading(self);
        return RequestResult::number(0);
    default:
        return RequestResult::none();
    }
}

void InstallTransporters()
{
    // The strings are the keys the routines are registered under, so renaming a function does not
    // by itself call for a new string.
    RegisterHandlerRoutine("evtHuTransporter", &evtHuTransporter);
    RegisterHandlerRoutine("reqHuTransporter", &reqHuTransporter);
    RegisterHandlerRoutine("evtAIGateship", &evtAIGateship);
    RegisterHandlerRoutine("reqAIGateship", &reqAIGateship);
    RegisterHandlerRoutine("evtCuTransporter", &evtCuTransporter);
    RegisterHandlerRoutine("reqCuTransporter", &reqCuTransporter);
}

} // namespace km
