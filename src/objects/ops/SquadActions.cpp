// Squads (a command group acting as one): who leads and speaks for the group, stopping a squad,
// its four special actions with their command sequence, the container sub-states, and the small
// group and blocker setters.
#include "objects/ops/SquadActions.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/ops/CombatHooks.h"
#include "objects/events/EventLines.h"
#include "objects/commands/Formation.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"

#include <climits>

namespace km {

namespace {

// Works out which member leads, speaks for or represents a squad, and builds on that to stop
// squads and start their special actions. An action enters at do_squad_action: a client posts a
// request and ends there, while elsewhere do_squad_startAction reads the action's kind from a
// representative member's type and, when that succeeds, do_squad_createActionCmd queues the
// commands that follow. do_squad_stop halts the members first, then updates the shared command
// group, then fires the stop event. An empty hook means that its step is skipped or a default is
// used.
constexpr int16_t kActionColumns[5] = {0, 539, 542, 541, 540};
constexpr int32_t kActionWaitMs = 1000;
constexpr uint32_t CMDGROUP_STOPPED_BITS = (1u << 1) | (1u << 2);
constexpr uint32_t CMDGROUP_MOVING = 1u << 28;
constexpr int32_t ATTR3_GRID_B = 1 << 28;
constexpr int32_t FLAG_NO_BLOCKER = 1 << 28;
// The work clock of builders and repairers: timer 2, whose expiry is event 329.
constexpr int16_t kContainerTimer = 2;
constexpr int16_t CMD_STOP = 2;
constexpr int16_t COL_FORMATION_KIND = 26;
constexpr int16_t kFormationSpacing = 90;
constexpr int32_t EVENT_CONTAINER_END_42 = 321;
constexpr int32_t EVENT_CONTAINER_END_7 = 444;

SquadHooks g_hooks;

// An empty list is returned as null, so callers treat an object without a group and one with an
// empty group alike.
CObjectList* GroupList(const _OBJECT* obj)
{
    CObjectList* list = obj ? obj->cmdGroupMembership.pCmdGroupList : nullptr;
    return list && list->lObjectCnt > 0 ? list : nullptr;
}

// A list holding a single object does not make a squad; two members are the minimum.
bool InSquad(const _OBJECT* obj)
{
    const CObjectList* list = GroupList(obj);
    return list && list->lObjectCnt >= 2;
}

int16_t MainGroup(const _OBJECT* obj)
{
    const auto& main = GetCombatHooks().do_group_getMainGroup;
    return main ? main(obj) : obj->sGroup;
}

bool HasFormation(const _OBJECT* obj)
{
    return g_ItemDb.getInt(MainGroup(obj), COL_GROUP_FORMATION) != 0;
}

// A request code of the squad family: a type without a request routine answers yes.
bool AskSquad(_OBJECT* obj, int32_t code, int32_t action)
{
    const RequestResult answer = do_obj_callRequest(obj, nullptr, code, action);
    return answer.isNone() || answer.asInt() != 0;
}

// Action 1 is blocked by its own flag alone, while actions 2 to 4 share the other one. An object
// without a command group is never forbidden anything.
bool ActionForbidden(const _OBJECT* obj, int32_t action)
{
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    if (!group)
        return false;
    return (group->lAttrs & (action == 1 ? CMDGROUP_NO_ACTION1 : CMDGROUP_NO_ACTIONS)) != 0;
}

// The member whose type defines the action's column, else the squad's first object.
_OBJECT* Representative(_OBJECT* obj, int16_t column)
{
    CObjectList* list = GroupList(obj);
    if (!list)
        return obj;
    _OBJECT* first = nullptr;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        auto* member = static_cast<_OBJECT*>(n->pObj);
        if (g_ItemDb.getCount(member->sGroup, column) > 0)
            return member;
        // In a squad of two or more this finds the formation leader; without a formation nobody
        // qualifies, first stays null and the object passed in represents the squad.
        if (!first && do_obj_isFirstSquadObject(member))
            first = member;
    }
    return first ? first : obj;
}

// A nonzero column 102 lets a member speak whatever its place. Otherwise a formation is voiced
// from row 0, column 0 or -1, and a loose group by the first object in its list.
bool SpeaksForGroup(const _OBJECT* member, const CObjectList* list, bool formation)
{
    if (g_ItemDb.getInt(member->sGroup, COL_SPEAKS_ALWAYS) != 0)
        return true;
    const CCmdGroupMembership& m = member->cmdGroupMembership;
    if (formation)
        return m.sFormationRow == 0 && (m.sFormationCol == -1 || m.sFormationCol == 0);
    return list->getFirst() == member;
}

void Speak(_OBJECT* obj)
{
    if (const auto& voice = GetCombatHooks().PlayUnitVoice)
        voice(obj->sGroup, EVENT_SQUAD_STOP, obj);
}

int16_t LocalPlayer()
{
    return g_hooks.localPlayer ? g_hooks.localPlayer() : 0;
}

} // namespace

SquadHooks& GetSquadHooks()
{
    return g_hooks;
}

void ResetSquadHooks()
{
    g_hooks = SquadHooks{};
}

bool do_group_isLeader(const _OBJECT* obj)
{
    if (!obj)
        return false;
    const CObjectList* list = GroupList(obj);
    if (!list || list->lObjectCnt < 2)
        return true;
    // The main object counts only while it is still in the list. If it has left or no longer
    // resolves, leadership falls to the first member, so a group with members does not end up
    // without a leader.
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    if (const _OBJECT* main = group ? group->hMain.getObject() : nullptr)
        if (list->contains(main))
            return main == obj;
    return list->getFirst() == obj;
}

// In a squad of two or more without a formation this is false for every member, so callers need a
// fallback of their own, as Representative has.
bool do_obj_isFirstSquadObject(const _OBJECT* obj)
{
    if (!obj)
        return false;
    if (!InSquad(obj))
        return true;
    return HasFormation(obj) && do_group_isLeader(obj);
}

// Returns the leading member itself, not a number. A lone object, an empty group and a group
// without a formation all give null.
_OBJECT* do_group_countSubgroups(const _OBJECT* obj)
{
    CObjectList* list = GroupList(obj);
    if (!list || list->lObjectCnt < 2 || !HasFormation(obj))
        return nullptr;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        auto* member = static_cast<_OBJECT*>(n->pObj);
        if (do_group_isLeader(member))
            return member;
    }
    return nullptr;
}

_OBJECT* do_group_findCentreMember(CObjectList* groupList)
{
    if (!groupList)
        return nullptr;
    _OBJECT* best = nullptr;
    int32_t bestKey = INT_MAX;
    for (CObjectList::Node* n = groupList->first(); n; n = n->pNext) {
        auto* member = static_cast<_OBJECT*>(n->pObj);
        const int32_t col = member->cmdGroupMembership.sFormationCol,
                      row = member->cmdGroupMembership.sFormationRow;
        // Squaring drops the sign, so cell (-1, 1) has key 2 and loses to (1, 0) with key 1. The
        // strict comparison below keeps the earlier member on a tie, and when all cells are (0, 0)
        // the first member wins.
        const int32_t key = col * col + row * row;
        if (key < bestKey)
            best = member, bestKey = key;
    }
    return best;
}

void do_group_clearCell(_OBJECT* obj)
{
    if (!obj)
        return;
    obj->cmdGroupMembership.sFormationCol = 0;
    obj->cmdGroupMembership.sFormationRow = 0;
}

void do_group_getFormationTarget(const _OBJECT* obj, int32_t x, int32_t y, int32_t& outX, int32_t& outY)
{
    if (!obj || !GroupList(obj)) {
        // Integer division cuts toward zero: 100 becomes 96 and -20 becomes -16.
        outX = x / 16 * 16;
        outY = y / 16 * 16;
        return;
    }
    // The group record keeps no spacing of its own: every group spaces its slots 90 apart.
    const CCmdGroupMembership& m = obj->cmdGroupMembership;
    CFormation f;
    f.sKind = static_cast<int16_t>(g_ItemDb.getInt(MainGroup(obj), COL_FORMATION_KIND));
    CFormation::sf_getSlotOffset(m.sFormationDir, &f, m.sFormationCol, m.sFormationRow, kFormationSpacing);
    outX = x + f.lOffsetX;
    outY = y + f.lOffsetY;
}

void do_obj_setWantedDriveDir(_OBJECT* obj, int16_t direction)
{
    if (obj)
        obj->sDDWanted = direction;
}

bool do_obj_isInGridB(const _OBJECT* obj)
{
    return obj && (obj->lAttrs3 & ATTR3_GRID_B) != 0;
}

void do_obj_setNoBlocker(_OBJECT* obj, bool on)
{
    if (!obj)
        return;
    if (on)
        obj->lFlags |= FLAG_NO_BLOCKER;
    else
        obj->lFlags &= ~FLAG_NO_BLOCKER;
    // The flag is set on inactive objects too, but the registry hears of the change only for
    // active ones.
    if (!(obj->lAttrs3 & ATTR3_INACTIVE) && g_hooks.blockerRegistry)
        g_hooks.blockerRegistry(obj, on);
}

bool do_squad_isActionActive(_OBJECT* obj, int32_t action)
{
    return obj && AskSquad(obj, REQUEST_SQUAD_ACTIVE, action);
}

bool do_squad_canStartAction(_OBJECT* obj, int32_t action)
{
    return obj && AskSquad(obj, REQUEST_SQUAD_CAN_START, action);
}

bool do_squad_canStopAction(_OBJECT* obj, int32_t action)
{
    return obj && AskSquad(obj, REQUEST_SQUAD_CAN_STOP, action);
}

void do_squad_stop(_OBJECT* obj, bool send)
{
    if (NetworkGameFlag() && send) {
        net_postImm(NetMsg<NETMSG_SQUADSTOP>{.player = LocalPlayer()});
    }
    // A client has posted its request by now and changes nothing locally; the stop below runs on
    // the host or in a local game.
    if (ObjIsClient() || !obj)
        return;
    CombatHooks& hooks = GetCombatHooks();
    // The object's own position is the centre to fall back on when no hook supplies the group's.
    float cx = obj->fX + obj->sOffsetX, cy = obj->fY + obj->sOffsetY;
    if (hooks.do_group_getCenter)
        hooks.do_group_getCenter(obj, cx, cy);
    float hx = 0.0f, hy = 0.0f;
    do_group_getHeading(obj, hx, hy);
    // The group's last position is set ahead of the centre, by half the boosted speed along the
    // heading: speed 40 with boost 1.5 gives a factor of 30.
    const float reach = obj->fNormalSpeed * obj->fGpeBoost / 2.0f;
    const float px = cx + hx * reach, py = cy + hy * reach;
    CObjectList* list = GroupList(obj);
    if (hooks.do_obj_stopOnSpot) {
        if (list)
            for (CObjectList::Node* n = list->first(); n; n = n->pNext)
                hooks.do_obj_stopOnSpot(static_cast<_OBJECT*>(n->pObj), kStopOnSpotSteps);
        else
            hooks.do_obj_stopOnSpot(obj, kStopOnSpotSteps);
    }
    if (CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup) {
        CCmdGroup::setLastPos(group, ClampedInt(px), ClampedInt(py));
        // Setting the idle bit stamps the settle time.
        CCmdGroup::setAttribs(group, CMDGROUP_STOPPED_BITS);
        CCmdGroup::clearAttribs(group, CMDGROUP_MOVING);
    }
    // Each member gets the event here, but only those that speak for the group are voiced. The
    // return keeps the object passed in from being voiced and notified a second time below.
    if (list && list->lObjectCnt >= 2) {
        const bool formation = HasFormation(obj);
        for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
            auto* member = static_cast<_OBJECT*>(n->pObj);
            if (SpeaksForGroup(member, list, formation))
                Speak(member);
            do_event_fire(member, EVENT_SQUAD_STOP, true);
        }
        return;
    }
    Speak(obj);
    do_event_fire(obj, EVENT_SQUAD_STOP, true);
}

bool do_squad_startAction(_OBJECT* obj, int32_t action)
{
    // The order matters: the null test protects the lookup in ActionForbidden, and the range test
    // protects the index into kActionColumns, whose entry 0 is a filler because actions count from
    // 1.
    if (!obj || action < 1 || action > 4 || ActionForbidden(obj, action))
        return false;
    const int16_t column = kActionColumns[action];
    _OBJECT* rep = Representative(obj, column);
    // Element 0 of the action's column selects how it starts; for kind 2, element 1 holds the
    // value passed with the request.
    const int32_t kind = g_ItemDb.getInt(rep->sGroup, column, 0);
    switch (kind) {
    case 0:
    case 1:
        // The kind itself tells the hook which of the two operations is wanted. The result is true
        // even with an empty hook, so do_squad_action still queues its sequence.
        if (g_hooks.detachOrAttach)
            g_hooks.detachOrAttach(rep, kind);
        return true;
    case 2:
        do_obj_callRequest(rep, nullptr, REQUEST_SQUAD_START_VALUE, g_ItemDb.getInt(rep->sGroup, column, 1));
        return true;
    case 3:
    case 4:
    case 5:
        // Kinds 3 to 5 must be allowed by the type's request routine first, and are then passed on
        // as 1 to 3. Kind 2 skips that question.
        if (!do_squad_canStartAction(rep, action))
            return false;
        do_obj_callRequest(rep, nullptr, REQUEST_SQUAD_START_KIND, kind - 2);
        return true;
    default:
        return false;
    }
}

void do_squad_action(_OBJECT* obj, int32_t action, int32_t columnOrSend)
{
    if (!obj || action < 1 || action > 4 || ActionForbidden(obj, action))
        return;
    if (ObjIsClient()) {
        net_postImm(NetMsg<NETMSG_SQUADACTION>{
            .player = LocalPlayer(),
            .action = static_cast<int16_t>(action),
            .column = static_cast<int16_t>(columnOrSend)});
        return;
    }
    // The sequence is queued only after a successful start, so a refused action leaves the group's
    // command list untouched.
    if (do_squad_startAction(obj, action))
        do_squad_createActionCmd(obj, action);
}

void do_squad_createActionCmd(_OBJECT* obj, int32_t value)
{
    if (!obj)
        return;
    // setCmdParams names no object, so it has to come between adding a command and committing it.
    const auto add = [&](int16_t kind, int16_t a, int16_t b) {
        CGroupCmdUtils::addSimpleCmd(kind, obj, 0);
        CGroupCmdUtils::setCmdParams(a, b, kCmdParamNone, kCmdParamNone);
        CGroupCmdUtils::commitCmd(obj);
    };
    const auto v = static_cast<int16_t>(value);
    // For action 2 the list reads: wait 1000 ms, is 2 possible, jump, run 2, wait 1000 ms, is 2
    // finished, jump. Both jumps carry the same parameters, -1 and 0.
    add(GROUPCMD_WAIT, kActionWaitMs, kCmdParamNone);
    add(GROUPCMD_SQUADACTION_ISPOSSIBLE, v, kCmdParamNone);
    add(GROUPCMD_JMP_ONSTATE_LABEL, -1, 0);
    add(GROUPCMD_SQUADACTION, v, kCmdParamNone);
    add(GROUPCMD_WAIT, kActionWaitMs, kCmdParamNone);
    add(GROUPCMD_SQUADACTION_ISFINISHED, v, kCmdParamNone);
    add(GROUPCMD_JMP_ONSTATE_LABEL, -1, 0);
}

// Acts only while timer 2 runs in state 42 for these three types. The timer is stopped before the
// event, so handlers find it stopped but still see state 42; the state changes last, which makes a
// second call do nothing.
void do_container_endSubState42(_OBJECT* obj)
{
    if (!obj || obj->sState != 42 || !(obj->sGroup == 1 || obj->sGroup == 324 || obj->sGroup == 687) ||
        !do_timer_isRunning(obj, kContainerTimer))
        return;
    do_timer_stop(obj, kContainerTimer, true);
    do_event_fire(obj, EVENT_CONTAINER_END_42, false);
    obj->sState = CMD_STOP;
}

// Type 8 is accepted here as well. Unlike the state 42 variant, the event fires while the timer is
// still running, so handlers can still see it; the state again changes last.
void do_container_endSubState7(_OBJECT* obj)
{
    if (!obj || obj->sState != 7 ||
        !(obj->sGroup == 1 || obj->sGroup == 8 || obj->sGroup == 324 || obj->sGroup == 687) ||
        !do_timer_isRunning(obj, kContainerTimer))
        return;
    do_event_fire(obj, EVENT_CONTAINER_END_7, false);
    do_timer_stop(obj, kContainerTimer, true);
    obj->sState = CMD_STOP;
}

} // namespace km
