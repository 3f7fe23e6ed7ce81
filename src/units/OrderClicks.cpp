// The order clicks: select, join, move, attack and no order, for the selection's first object.
#include "units/OrderClicks.h"

#include "control/ClickHandlers.h"
#include "control/ControlGroups.h"
#include "control/Selection.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/CmdGroups.h"
#include "objects/CmdList.h"
#include "objects/CombatHooks.h"
#include "objects/DrawModeEffects.h"
#include "objects/EventLines.h"
#include "objects/GroupQueries.h"
#include "objects/Object.h"
#include "objects/ObjectPredicates.h"
#include "objects/ObjectRelation.h"
#include "objects/ObjectScratch.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "objects/PathStop.h"
#include "objects/StateSync.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/MouseCommands.h"
#include "units/DestinationMarkers.h"
#include "units/ObjectCallbacks.h"

#include <vector>

namespace km {

LastGroundOrder gLastGroundOrder;

namespace {

constexpr int16_t ROW_PLATE = 343;
constexpr int16_t COL_WEAPON_AREA_KIND = 338;
constexpr int16_t COL_GROUP_TARGET = 454;
constexpr int16_t COL_COMMANDER = 102;
constexpr int16_t DME_ROW_TARGET_MARKS = 1081;
constexpr int16_t DME_TARGET_CONFIRMED = 341;
constexpr int16_t DME_TARGET_MARKED = 342;
constexpr int32_t kMoveSingleSequence = 0x200;

bool Hover(int32_t flags)
{
    return (flags & CLICKF_QUERY) != 0;
}

CCmdGroup* GroupRecord(const _OBJECT* obj)
{
    return obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
}

uint32_t GroupAttribs(const _OBJECT* obj)
{
    return CCmdGroup::getAttribs(GroupRecord(obj));
}

int32_t OrderFlags()
{
    return static_cast<int32_t>(ModifierKeyState);
}

bool Appending()
{
    return (ModifierKeyState & kAppendOrderModifier) != 0;
}

// Event 306 on every member of the object's group: the clicked group answers.
void AcknowledgeOrder(_OBJECT* obj)
{
    if (!obj)
        return;
    WalkerArgs args;
    args.a = EVENT_ORDER_ACKNOWLEDGED;
    args.b = 1;
    ForEachGroupMember(obj, FireEventCallback, &args);
}

void PlayVoice(_OBJECT* obj, int32_t event)
{
    if (const auto& voice = GetCombatHooks().PlayUnitVoice)
        voice(obj->sGroup, event, obj);
}

std::vector<_OBJECT*> MembersOf(_OBJECT* obj)
{
    std::vector<_OBJECT*> out;
    ForEachCmdMember(obj, [&](_OBJECT* m) { out.push_back(m); });
    return out;
}

// The selection's first object a host request acts for: the first member of the player's
// selection set that still exists, and only when the player may give it orders.
_OBJECT* RequestActor(int16_t player, const char* name)
{
    _OBJECT* first = FirstOfPlayerSelection(player);
    if (!first) {
        NetLogPrintf("[W] %s: player %d has nothing selected, dropped\n", name, player);
        return nullptr;
    }
    if (!PlayerMayOrder(player, first)) {
        NetLogPrintf("[E] %s: player %d may not order object %d, dropped\n", name, player, first->sObjNr);
        return nullptr;
    }
    return first;
}

} // namespace

void AnnounceSelection(_OBJECT* obj)
{
    if (!obj)
        return;
    do_event_fire(obj, kEventSelectionAnnounced, true);
    PlayVoice(obj, kEventSelectionAnnounced);
}

void SelectObjectLocally(_OBJECT* obj)
{
    if (!obj)
        return;
    sOrderMode = 0;
    if (ObjIsClient())
        cui_deselectAll();
    UnlockAllObjects();
    const SelectionHooks& h = GetSelectionHooks();
    if (h.clearOrderMenu)
        h.clearOrderMenu();
    if (h.buildOrderMenu)
        h.buildOrderMenu(obj);
    SelectObject(obj);
}

int16_t HandleObjectClick(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (!target)
        return 0;
    if (Hover(flags) && target->sLockParty == kLockPartyInput)
        return CURSOR_OBJECT_LOCKED_FOR_ALL;
    if (target->sLockParty != -1 && target->sLockParty != sThisPlayer)
        return CURSOR_LOCKED_BY_OTHER;
    if (Hover(flags))
        return CURSOR_OWN_OBJECT;
    const int32_t relation = GetRelationToPlayer(false, target);
    if (relation != 1 && relation != 2)
        return 0;
    AnnounceSelection(target);
    gLastSelectionTime = g_lGameTick;
    if (ObjIsClient()) {
        cui_deselectAll();
        cui_selectObject(target);
    } else {
        SelectObjectLocally(target);
    }
    return 0;
}

int16_t HandleJoinGroupClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    _OBJECT* first = GetFirstSelected();
    if (!first || !target)
        return 0;
    if (first->goid != target->goid && ((GroupAttribs(first) | GroupAttribs(target)) & CMDGROUP_NO_JOIN))
        return Hover(flags) ? CURSOR_JOIN_REFUSED : CURSOR_NO_ORDER;
    if ((first->lCmdFlags | target->lCmdFlags) & CMDFLAG_NO_JOINING)
        return HandleObjectClick(target, x, y, flags);
    if (target->bSelected)
        return CURSOR_NO_ORDER;
    int32_t count = 0, commanders = 0;
    const int32_t relation = do_obj_getRelation(first, target, &count, &commanders);
    if (relation == -1)
        return CURSOR_NO_ORDER;
    if (relation == -2)
        return CURSOR_GROUP_FULL;
    if (Hover(flags)) {
        switch (relation) {
        case 0:
            return CURSOR_JOIN;
        case 1:
            return CURSOR_JOIN_PART;
        case 2:
            return CURSOR_JOIN_COMMANDER;
        default:
            return 0;
        }
    }
    AcknowledgeOrder(target);
    if (ObjIsClient()) {
        cui_groupWithObject(target);
    } else {
        GroupWithObject(first, target);
        SelectObjectLocally(target);
    }
    return 0;
}

_OBJECT* GroupWithObject(_OBJECT* obj, _OBJECT* other)
{
    if (!obj || !other)
        return nullptr;
    do_group_stop(obj, false, true, 0);
    const int16_t mainRow = do_group_getMainGroup(obj);
    int32_t count = 0, commanders = 0;
    const int32_t relation = do_obj_getRelation(obj, other, &count, &commanders);
    if (relation == 2) {
        if (_OBJECT* leader = GetCmdGroupLeader(obj)) {
            ReleaseFromCmdGroup(leader);
            AppendCmdGroup(leader, other, false, true, true);
        }
        for (_OBJECT* o : {other, obj})
            if (CCmdGroup* g = GroupRecord(o)) {
                CCmdGroup::clearAttribs(g, CMDGROUP_BIT28);
                CCmdGroup::setAttribs(g, CMDGROUP_COMMANDER_TOOK);
            }
        return obj;
    }
    std::vector<_OBJECT*> taken;
    _OBJECT* leftBehind = nullptr;
    for (_OBJECT* m : MembersOf(obj)) {
        bool commander = false;
        if (commanders < 2 && g_ItemDb.getInt(m->sGroup, COL_COMMANDER) != 0) {
            taken.push_back(m);
            commander = true;
        }
        if (m->sGroup == mainRow && count > 0) {
            if (!commander)
                taken.push_back(m);
            --count;
            continue;
        }
        if (!commander && !leftBehind)
            leftBehind = m;
    }
    if (relation == 1) {
        for (_OBJECT* m : taken)
            ReleaseFromCmdGroup(m);
        for (size_t i = 1; i < taken.size(); ++i)
            AppendCmdGroup(taken[i], taken.front(), false, true, true);
        if (!taken.empty())
            AppendCmdGroup(taken.front(), other, false, true, true);
    } else {
        AppendCmdGroup(obj, other, false, true, true);
    }
    return leftBehind;
}

void IssueGroundOrder(int32_t x, int32_t y)
{
    _OBJECT* first = GetFirstSelected();
    if (!first)
        return;
    sDragAction = DRAG_FORMATION;
    if (!Appending())
        AcknowledgeOrder(first);
    if (ObjIsClient()) {
        net_writeImmUShort(NETMSG_ITIF_NEWDESTINATION);
        net_writeImmShort(sThisPlayer);
        net_writeImmLong(OrderFlags());
        net_writeImmShort(static_cast<int16_t>(x));
        net_writeImmShort(static_cast<int16_t>(y));
        return;
    }
    CGroupCmdUtils::addNewDestination(first, OrderFlags(), x, y, -1);
}

int16_t HandleGroundOrderClick(_OBJECT*, int32_t x, int32_t y, int32_t flags)
{
    _OBJECT* first = GetFirstSelected();
    if (!first)
        return 0;
    if (GroupAttribs(first) & CMDGROUP_NO_GROUND_ORDERS)
        return Hover(flags) ? CURSOR_GROUND_BLOCKED : CURSOR_NO_ORDER;
    if (const int32_t placed = GetOpsIdAtPos(x, y); placed != kOpsIdNone) {
        const _OBJECT* there = MainObject(placed);
        if (there && there->sGroup != ROW_PLATE && !do_obj_isAirborne(first))
            return CURSOR_NO_ORDER;
    }
    if (Hover(flags))
        return CURSOR_MOVE;
    const int64_t dx = x - gLastGroundOrder.x, dy = y - gLastGroundOrder.y;
    if (gLastGroundOrder.goid == first->goid &&
        dx * dx + dy * dy <= int64_t{kGroundOrderSwallowDistance} * kGroundOrderSwallowDistance) {
        gLastGroundOrder.x = x;
        gLastGroundOrder.y = y;
        return CURSOR_MOVE;
    }
    IssueGroundOrder(x, y);
    if (!(flags & CLICKF_NO_MARKER))
        CreateDestinationMarker(x, y);
    gLastGroundOrder = LastGroundOrder{x, y, first->goid};
    return 0;
}

int16_t HandleAttackClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_ATTACK;
    _OBJECT* first = GetFirstSelected();
    if (!first || !target)
        return 0;
    SetObjectAttackTarget(first, target);
    if (first->sCurrentWeapon != 0) {
        const int32_t kind = g_ItemDb.getInt(first->sCurrentWeapon, COL_WEAPON_AREA_KIND);
        if (kind == 1 || kind == 2) {
            sDragAction = DRAG_AREA;
            CGroupCmdUtils::addNewDestinationEx(y, first, 0, x, 0, -1);
        }
    }
    return 0;
}

int16_t HandleNoOrderClick(_OBJECT*, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_NO_ORDER;
    sDragAction = DRAG_RECTANGLE;
    return 0;
}

void SetObjectAttackTarget(_OBJECT* obj, _OBJECT* target)
{
    if (!obj || !target || obj->sCurrentWeapon == 0)
        return;
    if (CCmdGroup* g = GroupRecord(obj))
        g->lAttr124 = target->goid;
    PlayVoice(obj, kEventAttackOrdered);
    const int32_t kind = g_ItemDb.getInt(obj->sCurrentWeapon, COL_WEAPON_AREA_KIND);
    if (kind == 1) {
        const auto gx = static_cast<int16_t>(static_cast<int32_t>(target->fX + static_cast<float>(target->sOffsetX)));
        const auto gy = static_cast<int16_t>(static_cast<int32_t>(target->fY + static_cast<float>(target->sOffsetY)));
        do_obj_setGroundTarget(gy, obj, kGroundWeaponRadius, gx, false);
        return;
    }
    if (kind != 0 && kind != 2)
        return;
    if (g_ItemDb.getInt(target->sGroup, COL_GROUP_TARGET) == 0) {
        do_obj_setPreferredTarget(obj, target, true);
        do_obj_setPreferredTargetGroup(obj, 0, false);
        return;
    }
    do_obj_setPreferredTargetGroup(obj, target->sGroup, false);
    int16_t& marked = gPlayers[sThisPlayer >= 0 && sThisPlayer < kMaxPlayers ? sThisPlayer : 0].sTargetHostObjNr;
    if (marked == target->sHostObjNr) {
        do_obj_setPreferredTarget(obj, target, true);
        do_dme_reset(target);
        do_dme_set(false, target, DME_TARGET_CONFIRMED, DME_ROW_TARGET_MARKS, false);
        return;
    }
    if (CCmdGroup::getPreferredTargetObject(GroupRecord(obj)))
        do_obj_setPreferredTarget(obj, nullptr, false);
    marked = target->sHostObjNr;
    for (_OBJECT* m : MembersOf(target))
        if (m == target || m->sGroup == target->sGroup) {
            do_dme_reset(m);
            do_dme_set(false, m, DME_TARGET_MARKED, DME_ROW_TARGET_MARKS, false);
        }
}

void HostNewDestination(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_NEWDESTINATION";
    if (!payload || size < 10) {
        NetLogPrintf("[E] %s: %d bytes, 10 needed, dropped\n", kName, size);
        return;
    }
    if (bytes::getI16(payload) != player) {
        NetLogPrintf("[E] %s: player %d sent by player %d, dropped\n", kName, bytes::getI16(payload), player);
        return;
    }
    _OBJECT* first = RequestActor(player, kName);
    if (!first)
        return;
    // A client's far move arrives as one sequence; single player cuts it into legs.
    CGroupCmdUtils::addNewDestinationEx(bytes::getI16(payload + 8), first, bytes::getI32(payload + 2),
                                        bytes::getI16(payload + 6), kMoveSingleSequence, -1);
}

_OBJECT* HostRequestActor(int16_t player, const char* name)
{
    return RequestActor(player, name);
}

void InstallOrderClicks()
{
    SetClickRoutine(CLICK_OBJECT, HandleObjectClick);
    SetClickRoutine(CLICK_JOIN_GROUP, HandleJoinGroupClick);
    SetClickRoutine(CLICK_GROUND_ORDER, HandleGroundOrderClick);
    SetClickRoutine(CLICK_ATTACK, HandleAttackClick);
    SetClickRoutine(CLICK_NO_ORDER, HandleNoOrderClick);
}

} // namespace km
