// The order clicks: select, join, move, attack, no order, the type's own orders, the mini map and
// the work and rally orders, for the selection's first object.
#include "units/OrderClicks.h"

#include "control/ClickHandlers.h"
#include "control/ControlGroups.h"
#include "control/GroupOrders.h"
#include "control/Selection.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "map/MapLayers.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/ops/CombatHooks.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupQueries.h"
#include "objects/record/Object.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/queries/ObjectRelation.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/commands/PathStop.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "units/DestinationMarkers.h"
#include "units/HandlerTable.h"
#include "units/HostRequests.h"
#include "units/ObjectCallbacks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace km {

// Turns clicks on objects, the ground and the mini map into orders for the current selection.
// InstallOrderClicks enters the handlers into the click table; called with CLICKF_QUERY they only
// answer with the cursor to show. On a real click a client typically sends a request to the host,
// while elsewhere the order goes straight into CGroupOrders; HostNewDestination is the receiving
// end of a move request. Handlers share sOrderMode, the modifier keys and sDragAction, which says
// what a drag after the click does. The last ground order is remembered here so that repeated
// clicks on nearly the same spot give no second order.
LastGroundOrder gLastGroundOrder;
int16_t gBuildingsPlaced = 0;

namespace {

constexpr int16_t ROW_PLATE = 343;
constexpr int16_t COL_WEAPON_AREA_KIND = 338;
constexpr int16_t COL_GROUP_TARGET = 454;
constexpr int16_t COL_COMMANDER = 102;
constexpr int16_t DME_ROW_TARGET_MARKS = 1081;
constexpr int16_t DME_TARGET_CONFIRMED = 341;
constexpr int16_t DME_TARGET_MARKED = 342;
constexpr int32_t kMoveSingleSequence = 0x200;
constexpr int16_t ROW_TELEPORTER = 856;
constexpr int16_t ROW_HU_TRANSPORTER = 4;
constexpr int16_t ROW_CU_TRANSPORTER = 715;
constexpr int16_t ROW_GATESHIP = 579;
constexpr uint8_t kSlotRallyPoint = 8;

bool Hover(int32_t flags)
{
    return (flags & CLICKF_QUERY) != 0;
}

// Null both for no object and for an object outside a group, so code that writes to the record
// must test it first.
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
    // Without the hook the order is simply silent.
    if (const auto& voice = GetCombatHooks().PlayUnitVoice)
        voice(obj->sGroup, event, obj);
}

// Returns a copy, so a caller can move members between groups while it loops without disturbing
// the walk.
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

// The group's preferred target object. A client keeps it for its own display and asks the host
// with the target named, so the host's group attacks it too.
void PreferTarget(_OBJECT* obj, _OBJECT* target)
{
    if (ObjIsClient())
        do_obj_setPreferredTarget(obj, target, true);
    do_obj_setPreferredTarget(obj, target, false);
}

} // namespace

void AnnounceSelection(_OBJECT* obj)
{
    if (!obj)
        return;
    do_event_fire(obj, kEventSelectionAnnounced, true);
    PlayVoice(obj, kEventSelectionAnnounced);
}

// Drops everything tied to the old selection before the new one is made: the order mode, the locks
// and the order menu. SelectObject comes last for that reason.
void SelectObjectLocally(_OBJECT* obj)
{
    if (!obj)
        return;
    // ITIF_BuildBuilding reads this value as the type to build, so a mode left over from the
    // previous selection must not reach the new one.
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
    // This cursor is for hovering only; a real click on such an object goes on to the general lock
    // test below.
    if (Hover(flags) && target->sLockParty == kLockPartyInput)
        return CURSOR_OBJECT_LOCKED_FOR_ALL;
    // A lock party of -1 means unlocked, and a lock held by the local player does not stop that
    // player.
    if (target->sLockParty != -1 && target->sLockParty != sThisPlayer)
        return CURSOR_LOCKED_BY_OTHER;
    if (Hover(flags))
        return CURSOR_OWN_OBJECT;
    const int32_t relation = GetRelationToPlayer(false, target);
    // Relations 1 and 2 may be selected; a click on an object of any other relation does nothing.
    if (relation != 1 && relation != 2)
        return 0;
    AnnounceSelection(target);
    gLastSelectionTime = g_lGameTick;
    // A client goes through the cui calls, for the deselection as well as the selection; other
    // machines change the selection directly.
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
    // Either side can refuse the join. Objects with the same goid are exempt, as there is nothing
    // to join between them.
    if (first->goid != target->goid && ((GroupAttribs(first) | GroupAttribs(target)) & CMDGROUP_NO_JOIN))
        return Hover(flags) ? CURSOR_JOIN_REFUSED : CURSOR_NO_ORDER;
    // When either object takes no part in joining, the click falls back to plain selection,
    // including its cursors and lock tests.
    if ((first->lCmdFlags | target->lCmdFlags) & CMDFLAG_NO_JOINING)
        return HandleObjectClick(target, x, y, flags);
    if (target->bSelected)
        return CURSOR_NO_ORDER;
    int32_t count = 0, commanders = 0;
    // Negative results refuse the join: -1 outright, -2 because the group is full. 0 joins the
    // whole group, 1 a part of it and 2 just the commander, as the cursors below show.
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
        // The merged group is reached through the target, so selecting the target selects the
        // result.
        SelectObjectLocally(target);
    }
    return 0;
}

// Moves all, part or just the leader of obj's group into other's group. Returns obj when only the
// leader went, otherwise the first member that did not fit, or null when none was left over.
// Callers must have ruled out a negative relation, as HandleJoinGroupClick does, because anything
// but 1 or 2 ends in the whole-group append.
_OBJECT* GroupWithObject(_OBJECT* obj, _OBJECT* other)
{
    if (!obj || !other)
        return nullptr;
    // The group is halted before its membership changes, while all its members can still be
    // reached through obj.
    do_group_stop(obj, false, true, 0);
    const int16_t mainRow = do_group_getMainGroup(obj);
    int32_t count = 0, commanders = 0;
    const int32_t relation = do_obj_getRelation(obj, other, &count, &commanders);
    if (relation == 2) {
        // The leader has to leave its old group before it can be appended to the other one; the
        // rest of the group stays behind.
        if (_OBJECT* leader = GetCmdGroupLeader(obj)) {
            ReleaseFromCmdGroup(leader);
            AppendCmdGroup(leader, other, false, true, true);
        }
        // The records are looked up after the move, so the marks land on the groups the two
        // objects belong to now.
        for (_OBJECT* o : {other, obj})
            if (CCmdGroup* g = GroupRecord(o)) {
                CCmdGroup::clearAttribs(g, CMDGROUP_BIT28);
                CCmdGroup::setAttribs(g, CMDGROUP_COMMANDER_TOOK);
            }
        return obj;
    }
    std::vector<_OBJECT*> taken;
    _OBJECT* leftBehind = nullptr;
    // Sorts the members into those that go and those that stay. With a count of 2 and members A, B
    // and C of the main type plus D of another, A and B are taken, and C is the one reported as
    // left behind.
    for (_OBJECT* m : MembersOf(obj)) {
        bool commander = false;
        // Commanders are taken without regard to the count, as long as the other side reports
        // fewer than two.
        if (commanders < 2 && g_ItemDb.getInt(m->sGroup, COL_COMMANDER) != 0) {
            taken.push_back(m);
            commander = true;
        }
        // A commander of the main type also uses up one place of the count, but is entered in the
        // list only once.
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
        // All of them are released first and then gathered behind the first one, which makes a new
        // group. The last append brings that group over in one go.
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
    // An order appended to a running list is not answered, so a chain of clicks does not set off a
    // chorus of replies.
    if (!Appending())
        AcknowledgeOrder(first);
    // The request holds the point in 16 bits each, while the direct call below takes the full
    // values.
    if (ObjIsClient()) {
        net_sendImm(NetMsg<NETMSG_ITIF_NEWDESTINATION>{
            .player = sThisPlayer, .orderFlags = OrderFlags(), .x = static_cast<int16_t>(x), .y = static_cast<int16_t>(y)});
        return;
    }
    CGroupOrders::addNewDestination(first, OrderFlags(), x, y, -1);
}

int16_t HandleGroundOrderClick(_OBJECT*, int32_t x, int32_t y, int32_t flags)
{
    _OBJECT* first = GetFirstSelected();
    if (!first)
        return 0;
    if (GroupAttribs(first) & CMDGROUP_NO_GROUND_ORDERS)
        return Hover(flags) ? CURSOR_GROUND_BLOCKED : CURSOR_NO_ORDER;
    // Ground under a placed object is closed to a ground unit, with two exceptions: plates can be
    // driven on, and an airborne selection may fly there.
    if (const int32_t placed = GetOpsIdAtPos(x, y); placed != kOpsIdNone) {
        const _OBJECT* there = MainObject(placed);
        if (there && there->sGroup != ROW_PLATE && !do_obj_isAirborne(first))
            return CURSOR_NO_ORDER;
    }
    if (Hover(flags))
        return CURSOR_MOVE;
    // A click close to the last order of the same goid is swallowed, but moves the remembered
    // point along. A slow creep of small distances therefore stays swallowed even when it ends far
    // from the original order. The squares are taken in 64 bits so that far points cannot overflow
    // them.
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
    // Recorded only once an order has really gone out; a refused click leaves the earlier point in
    // force.
    gLastGroundOrder = LastGroundOrder{x, y, first->goid};
    return 0;
}

// The local player's record in the player table: a game of one player has no player number and
// plays as the first.
int16_t LocalPlayerRecord()
{
    return sThisPlayer >= 0 && sThisPlayer < kMaxPlayers ? sThisPlayer : int16_t{0};
}

int16_t HandleAttackClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_ATTACK;
    _OBJECT* first = GetFirstSelected();
    if (!first || !target)
        return 0;
    // The target is set before any move is ordered, so the approach below already belongs to an
    // attack.
    SetObjectAttackTarget(first, target, LocalPlayerRecord());
    // Weapons of area kind 1 or 2 also start an area drag and, where the unit can drive, send it
    // to the clicked point. Note that addNewDestinationEx takes y first and x later.
    if (first->sCurrentWeapon != 0) {
        const int32_t kind = g_ItemDb.getInt(first->sCurrentWeapon, COL_WEAPON_AREA_KIND);
        if (kind == 1 || kind == 2) {
            sDragAction = DRAG_AREA;
            // A unit that cannot drive in its present mode (no top speed, as a deployed gun) only
            // aims: the move would end its hold on the spot, and a held aim is what lets it fire.
            if (first->sTopSpeed > 0)
                CGroupOrders::addNewDestinationEx(y, first, 0, x, 0, -1);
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

// Chooses between three kinds of target. Area kind 1 aims at a point on the ground, a target type
// outside group targeting becomes a single target, and other types are marked as a group first and
// confirmed by a second order on the same object. The player number indexes gPlayers, so it is
// checked against the table size before use.
void SetObjectAttackTarget(_OBJECT* obj, _OBJECT* target, int16_t player)
{
    if (!obj || !target || obj->sCurrentWeapon == 0 || player < 0 || player >= kMaxPlayers)
        return;
    // Voices and marks belong to the local player; an order carried out for another player changes
    // the targets without them.
    const bool local = player == LocalPlayerRecord();
    if (CCmdGroup* g = GroupRecord(obj))
        g->lAttr124 = target->goid;
    if (local)
        PlayVoice(obj, kEventAttackOrdered);
    const int32_t kind = g_ItemDb.getInt(obj->sCurrentWeapon, COL_WEAPON_AREA_KIND);
    if (kind == 1) {
        // The target's position is taken once, at the time of the order; the ground point does not
        // follow a target that moves on.
        const auto gx = static_cast<int16_t>(static_cast<int32_t>(target->fX + static_cast<float>(target->sOffsetX)));
        const auto gy = static_cast<int16_t>(static_cast<int32_t>(target->fY + static_cast<float>(target->sOffsetY)));
        do_obj_setGroundTarget(gy, obj, kGroundWeaponRadius, gx, false);
        return;
    }
    if (kind != 0 && kind != 2)
        return;
    if (g_ItemDb.getInt(target->sGroup, COL_GROUP_TARGET) == 0) {
        PreferTarget(obj, target);
        // Clears a type preference from an earlier order, which would otherwise stand beside the
        // single target.
        do_obj_setPreferredTargetGroup(obj, 0, false);
        return;
    }
    do_obj_setPreferredTargetGroup(obj, target->sGroup, false);
    // A reference into the player table, so the assignment further down is what the next order
    // compares with. If a player orders an attack on object 17, 17 is stored and its group is
    // marked; a second order on 17 then makes it the single target.
    int16_t& marked = gPlayers[player].sTargetHostObjNr;
    if (marked == target->sHostObjNr) {
        PreferTarget(obj, target);
        if (local) {
            do_dme_reset(target);
            do_dme_set(false, target, DME_TARGET_CONFIRMED, DME_ROW_TARGET_MARKS, false);
        }
        return;
    }
    // A single target from an earlier order is dropped, so that only the new type preference is in
    // force.
    if (CCmdGroup::getPreferredTargetObject(GroupRecord(obj)))
        do_obj_setPreferredTarget(obj, nullptr, false);
    marked = target->sHostObjNr;
    if (!local)
        return;
    // Marks just what the type preference covers: the target and the members of its group that
    // share its type.
    for (_OBJECT* m : MembersOf(target))
        if (m == target || m->sGroup == target->sGroup) {
            do_dme_reset(m);
            do_dme_set(false, m, DME_TARGET_MARKED, DME_ROW_TARGET_MARKS, false);
        }
}

namespace {

// The object a type's own orders act for: the first selected object, or the second when the first
// is a commander and there is a second.
_OBJECT* OrderActor()
{
    _OBJECT* first = GetFirstSelected();
    if (first && g_ItemDb.getInt(first->sGroup, COL_COMMANDER) != 0)
        if (auto* second = static_cast<_OBJECT*>(GetSelectionList()->getAt(1)))
            return second;
    // Also reached when a commander is selected alone, in which case it acts itself.
    return first;
}

// A placed object other than a plate occupies the ground point.
bool GroundPointTaken(int32_t x, int32_t y)
{
    const int32_t placed = GetOpsIdAtPos(x, y);
    if (placed == kOpsIdNone)
        return false;
    const _OBJECT* there = MainObject(placed);
    // A grid entry that leads to no object leaves the point free.
    return there && there->sGroup != ROW_PLATE;
}

using TargetOrder = void (*)(_OBJECT* obj, _OBJECT* target, int32_t flags);

// The click of a target order: event 306 unless appending (when asked), the request on a client
// (player, order flags, the object's host number and uid), the order routine elsewhere.
template <int16_t Request>
int16_t GiveTargetOrder(_OBJECT* target, TargetOrder order, bool acknowledge)
{
    _OBJECT* first = GetFirstSelected();
    if (!first || !target)
        return 0;
    // Comes before the client branch, so a client's units answer at once and do not wait for the
    // host.
    if (acknowledge && !Appending())
        AcknowledgeOrder(first);
    if (ObjIsClient()) {
        net_sendImm(NetMsg<Request>{.player = sThisPlayer,
                                    .orderFlags = OrderFlags(),
                                    .objNr = target->sHostObjNr,
                                    .uid = static_cast<int32_t>(target->uid)});
        return 0;
    }
    if (order)
        order(first, target, OrderFlags());
    return 0;
}

void EnterTransporterOrder(_OBJECT* obj, _OBJECT* target, int32_t flags)
{
    CGroupOrders::addEnterTransporter(obj, target, flags);
}

void EnterHubOrder(_OBJECT* obj, _OBJECT* target, int32_t flags)
{
    CGroupOrders::addEnterHub(obj, target, flags);
}

// Where the pointer lies inside the object's last drawn rectangle, as a share of its height from
// the top; 0 while the rectangle is unset.
float PointerHeightInRect(const _OBJECT* obj)
{
    const int32_t top = obj->rcScreen[1], bottom = obj->rcScreen[3];
    if (bottom <= top)
        return 0.0f;
    // With the top at 100 and the bottom at 180, a pointer at 120 gives 0.25, the upper half.
    return static_cast<float>(MouseState.sY - top) / static_cast<float>(bottom - top);
}

// Splits one object into two click areas: the upper half repairs, the lower half runs the routine
// passed in. Cursor and order use the same test, so what the pointer shows is what the click does.
int16_t RepairOr(_OBJECT* target, int32_t x, int32_t y, int32_t flags, int16_t lowerCursor, int16_t upperCursor,
                 ClickRoutine lower)
{
    // No target and an unset rectangle both count as the upper half, and so does the exact middle.
    const bool upper = !target || PointerHeightInRect(target) <= 0.5f;
    if (Hover(flags))
        return upper ? upperCursor : lowerCursor;
    return upper ? ITIF_RepairUnit(target, x, y, flags) : lower(target, x, y, flags);
}

// On a map 2000 wide, 2500 becomes 1999 and -5 becomes 0. With a size of 0 there is no map to
// bound the value, and it is only kept within 16 bits. The upper bound never exceeds 32767, so the
// cast cannot wrap.
int16_t ClampToMap(int32_t value, int32_t size)
{
    const int32_t high = size > 0 ? std::min(size - 1, 32767) : 32767;
    return static_cast<int16_t>(std::clamp(value, size > 0 ? 0 : -32768, high));
}

} // namespace

OrderClickHooks& GetOrderClickHooks()
{
    // Made on the first call, so it can be filled in whatever order the modules are set up.
    static OrderClickHooks hooks;
    return hooks;
}

int16_t HandleTypeOrderItemClick(_OBJECT*, int32_t x, int32_t y, int32_t flags)
{
    _OBJECT* actor = OrderActor();
    if (!actor)
        return 0;
    const OrderItemRoutine routine = GetTypeOrderItemRoutine(actor->sGroup);
    // The routine gets the point but no target. ITIF_NewFactoryObjectsDestination therefore treats
    // it as a click on the ground, while routines that need an object do nothing.
    return routine ? routine(nullptr, x, y, flags) : int16_t{0};
}

int16_t HandleMinimapOrderClick(_OBJECT* miniMap, int32_t, int32_t, int32_t flags)
{
    _OBJECT* actor = OrderActor();
    // The cursor doubles as the decision: it is worked out for hovering and clicking alike, and
    // the click below branches on it.
    int16_t cursor = CURSOR_CENTRE_VIEW;
    if (actor) {
        ClickChoiceInputs in;
        in.orderMode = sOrderMode;
        in.localParty = ObjLocalParty();
        // Asks what a click without an object would do in the present order mode, so the mini map
        // offers the same order as the main view.
        const int16_t routine = ChooseClickHandler(actor, nullptr, in);
        if (routine == CLICK_GROUND_ORDER)
            cursor = CURSOR_MINIMAP_MOVE;
        else if (routine == CLICK_FACTORY_DESTINATION)
            cursor = CURSOR_MINIMAP_RALLY;
    }
    if (Hover(flags))
        return cursor;
    const auto& toMap = GetOrderClickHooks().miniMapToMapPos;
    if (!miniMap || !toMap)
        return 0;
    // The mini map object has map coordinates; taking off the view's origin gives its place on the
    // screen. With fX 1200 and a view at 1000 its left edge is 200, and a pointer at 230 lies 30
    // units inside.
    const ObjectViewRect view = GetObjectHooks().shell.getView ? GetObjectHooks().shell.getView() : ObjectViewRect{};
    const auto left = static_cast<int32_t>(miniMap->fX - static_cast<float>(view.x));
    const auto top = static_cast<int32_t>(miniMap->fY - static_cast<float>(view.y));
    int32_t px = 0, py = 0;
    // A pointer that does not translate to a map position gives no order and leaves the view where
    // it is.
    if (!toMap(MouseState.sX - left, MouseState.sY - top, px, py))
        return 0;
    if (cursor == CURSOR_MINIMAP_MOVE)
        HandleGroundOrderClick(nullptr, px, py, CLICKF_ORDER);
    else if (cursor == CURSOR_MINIMAP_RALLY)
        ITIF_NewFactoryObjectsDestination(nullptr, px, py, CLICKF_ORDER);
    else
        do_view_centerOn(px, py);
    return 0;
}

int16_t ITIF_BuildBuilding(_OBJECT*, int32_t x, int32_t y, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_BUILD;
    _OBJECT* first = GetFirstSelected();
    if (!first)
        return 0;
    if (!Appending())
        AcknowledgeOrder(first);
    if (ObjIsClient()) {
        // The order mode holds the row of the type to build, so it must still be set when the
        // click arrives.
        net_sendImm(NetMsg<NETMSG_ITIF_BUILDBUILDING>{
            .player = sThisPlayer,
            .orderFlags = OrderFlags(),
            .typeRow = sOrderMode,
            .x = static_cast<int16_t>(x),
            .y = static_cast<int16_t>(y)});
        return 0;
    }
    // Counts accepted orders only. A client has returned by now, so its requests are not counted
    // on its own machine.
    if (CGroupOrders::addBuildBuilding(first, OrderFlags(), sOrderMode, x, y, false))
        ++gBuildingsPlaced;
    return 0;
}

int16_t ITIF_NewFactoryObjectsDestination(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    // The one object that can serve as a rally target is a teleporter of the local party; without
    // a target the point must be free of placed objects.
    if (target) {
        if (target->sParty != ObjLocalParty() || target->sGroup != ROW_TELEPORTER)
            return 0;
    } else if (GroundPointTaken(x, y)) {
        return CURSOR_NO_ORDER;
    }
    if (Hover(flags))
        return CURSOR_RALLY_POINT;
    _OBJECT* factory = GetFirstSelected();
    if (!factory)
        return 0;
    // A teleporter replaces the clicked point with its own position, so clicks on different parts
    // of it give the same rally point.
    int32_t qx = x, qy = y;
    if (target) {
        qx = static_cast<int32_t>(target->fX + static_cast<float>(target->sOffsetX));
        qy = static_cast<int32_t>(do_obj_getScreenY(target));
    }
    CreateDestinationMarker(x, y);
    // There is no return after the request: a client also sets its own copy below, which shows the
    // new rally point without waiting for the host.
    if (ObjIsClient()) {
        net_sendImm(NetMsg<NETMSG_ITIF_NEWFACTORYDESTINATION>{
            .objNr = factory->sHostObjNr,
            .uid = static_cast<int32_t>(factory->uid),
            .x = static_cast<int16_t>(qx),
            .y = static_cast<int16_t>(qy),
            .target = target ? target->sHostObjNr : int16_t{-1},
            .targetUid = target ? static_cast<int32_t>(target->uid) : -1});
    }
    SetObjectDestination(factory, qx, qy, target);
    return 0;
}

int16_t ITIF_NewFountainToOccupy(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_WORK;
    _OBJECT* first = GetFirstSelected();
    if (!first || !target)
        return 0;
    if (ObjIsClient()) {
        net_sendImm(NetMsg<NETMSG_ITIF_NEWFOUNTAINTOOCCUPY>{
            .player = sThisPlayer,
            .objNr = target->sHostObjNr,
            .orderFlags = OrderFlags()});
        return 0;
    }
    // The current modifier keys go along, so appending works here as in the other orders, though
    // no acknowledgement is given.
    CGroupOrders::addHarvest(first, target, OrderFlags());
    return 0;
}

int16_t ITIF_ExtractorToStation(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_WORK;
    _OBJECT* first = GetFirstSelected();
    if (!first || !target)
        return 0;
    if (ObjIsClient()) {
        net_sendImm(NetMsg<NETMSG_ITIF_EXTRACTORTOSTATION>{
            .player = sThisPlayer,
            .objNr = target->sHostObjNr,
            .uid = static_cast<int32_t>(target->uid),
            .orderFlags = OrderFlags()});
        return 0;
    }
    CGroupOrders::addExtractorToStation(first, target, OrderFlags());
    return 0;
}

int16_t ITIF_ContinueBuilding(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_BUILD;
    return GiveTargetOrder<NETMSG_ITIF_CONTINUEBUILDING>(target, CGroupOrders::addContinueBuilding, true);
}

int16_t ITIF_RepairUnit(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    // Tested ahead of the ordinary cursor, so a group that refuses repair shows the refusal while
    // hovering and ignores the click.
    if (target && (GroupAttribs(target) & CMDGROUP_NO_REPAIR))
        return Hover(flags) ? CURSOR_NO_REPAIR : CURSOR_NO_ORDER;
    if (Hover(flags))
        return CURSOR_REPAIR;
    return GiveTargetOrder<NETMSG_ITIF_REPAIRUNIT>(target, CGroupOrders::addRepairUnit, true);
}

int16_t ITIF_Deconstruct(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags))
        return CURSOR_WORK;
    return GiveTargetOrder<NETMSG_ITIF_DECONSTRUCT>(target, CGroupOrders::addDeconstruct, true);
}

int16_t ITIF_EnterTransporter(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags)) {
        const _OBJECT* first = GetFirstSelected();
        if (!target || !first || target->sParty != first->sParty)
            return CURSOR_OWN_OBJECT;
        // The two transporter types can be entered only at height 0, on the ground; a gateship
        // shows the enter cursor at any height.
        const bool groundTransporter =
            (target->sGroup == ROW_HU_TRANSPORTER || target->sGroup == ROW_CU_TRANSPORTER) && target->sObjHeight == 0;
        return groundTransporter || target->sGroup == ROW_GATESHIP ? CURSOR_ENTER : CURSOR_OWN_OBJECT;
    }
    return GiveTargetOrder<NETMSG_ITIF_ENTERTRANSPORTER>(target, EnterTransporterOrder, false);
}

int16_t ITIF_EnterHub(_OBJECT* target, int32_t, int32_t, int32_t flags)
{
    if (Hover(flags)) {
        const _OBJECT* first = GetFirstSelected();
        // The enter cursor needs a hub on the ground and of the same party as the first selected
        // object.
        return target && first && target->sObjHeight == 0 && target->sParty == first->sParty ? CURSOR_ENTER
                                                                                               : CURSOR_OWN_OBJECT;
    }
    return GiveTargetOrder<NETMSG_ITIF_ENTERHUB>(target, EnterHubOrder, false);
}

int16_t ITIF_RepairOrEnterTransporter(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    return RepairOr(target, x, y, flags, CURSOR_LOWER_ENTER, CURSOR_UPPER_REPAIR, ITIF_EnterTransporter);
}

int16_t ITIF_RepairOrExtractorToStation(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    return RepairOr(target, x, y, flags, CURSOR_LOWER_DELIVER, CURSOR_UPPER_REPAIR_STATION, ITIF_ExtractorToStation);
}

int16_t ITIF_RepairOrEnterHub(_OBJECT* target, int32_t x, int32_t y, int32_t flags)
{
    return RepairOr(target, x, y, flags, CURSOR_LOWER_ENTER, CURSOR_UPPER_REPAIR, ITIF_EnterHub);
}

void SetObjectDestination(_OBJECT* factory, int32_t x, int32_t y, _OBJECT* target)
{
    if (!factory)
        return;
    // The point is kept in 16 bits: a point beyond the map would wrap to the other side.
    int32_t px = ClampToMap(x, gMapLayers.width), py = ClampToMap(y, gMapLayers.height);
    // A plain ground point is moved to a free position if one is found, and otherwise stays where
    // it was clicked. The result is clamped again because the search may move it. A target's own
    // position is kept, as the target itself occupies it.
    if (!target) {
        int32_t fx = px, fy = py;
        if (do_map_findFreePos(fx, fy))
            px = ClampToMap(fx, gMapLayers.width), py = ClampToMap(fy, gMapLayers.height);
    }
    factory->sRallyX = static_cast<int16_t>(px);
    factory->sRallyY = static_cast<int16_t>(py);
    factory->sRallyMode = kRallyModePoint;
    // The local object number is stored, with -1 for no target.
    factory->sRallyTarget = target ? target->sObjNr : int16_t{-1};
    if (ObjIsHost()) {
        // Both halves go through uint16_t, so a negative value cannot spread its sign bits over
        // the other half. x 300 and y 200 give 200 * 65536 + 300 = 13107500.
        const uint32_t point = (static_cast<uint32_t>(static_cast<uint16_t>(py)) << 16) | static_cast<uint16_t>(px);
        net_post(NetMsg<NETMSG_SETOBJECTLONG>{
            .objNr = factory->sObjNr, .slot = kSlotRallyPoint, .value = static_cast<int32_t>(point)});
    }
}

void HostNewDestination(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ITIF_NEWDESTINATION";
    // The size is checked before the body is read; a short message goes no further.
    if (!net_bodyWhole(kName, NETMSG_ITIF_NEWDESTINATION, payload, size))
        return;
    const auto m = NetMsg<NETMSG_ITIF_NEWDESTINATION>::read(payload);
    // The player named in the message must be the one it came from, so nobody can give orders in
    // another player's name.
    if (m.player != player) {
        NetLogPrintf("[E] %s: player %d sent by player %d, dropped\n", kName, m.player, player);
        return;
    }
    // The message names no unit: the order goes to the selection the host keeps for that player,
    // so selection changes have to arrive before the order that relies on them.
    _OBJECT* first = RequestActor(player, kName);
    if (!first)
        return;
    // A client's far move arrives as one sequence; single player cuts it into legs.
    CGroupOrders::addNewDestinationEx(m.y, first, m.orderFlags, m.x, kMoveSingleSequence, -1);
}

_OBJECT* HostRequestActor(int16_t player, const char* name)
{
    return RequestActor(player, name);
}

// Click codes choose the handler from here on, so this has to run before the first click is
// handled. The combined repair handlers are registered beside the plain ones they call.
void InstallOrderClicks()
{
    SetClickRoutine(CLICK_OBJECT, HandleObjectClick);
    SetClickRoutine(CLICK_JOIN_GROUP, HandleJoinGroupClick);
    SetClickRoutine(CLICK_GROUND_ORDER, HandleGroundOrderClick);
    SetClickRoutine(CLICK_ATTACK, HandleAttackClick);
    SetClickRoutine(CLICK_NO_ORDER, HandleNoOrderClick);
    SetClickRoutine(CLICK_TYPE_ORDER_ITEM, HandleTypeOrderItemClick);
    SetClickRoutine(CLICK_MINIMAP, HandleMinimapOrderClick);
    SetClickRoutine(CLICK_BUILD_BUILDING, ITIF_BuildBuilding);
    SetClickRoutine(CLICK_FACTORY_DESTINATION, ITIF_NewFactoryObjectsDestination);
    SetClickRoutine(CLICK_ENTER_TRANSPORTER, ITIF_EnterTransporter);
    SetClickRoutine(CLICK_ENTER_HUB, ITIF_EnterHub);
    SetClickRoutine(CLICK_CONTINUE_BUILDING, ITIF_ContinueBuilding);
    SetClickRoutine(CLICK_REPAIR_UNIT, ITIF_RepairUnit);
    SetClickRoutine(CLICK_DECONSTRUCT, ITIF_Deconstruct);
    SetClickRoutine(CLICK_FOUNTAIN_TO_OCCUPY, ITIF_NewFountainToOccupy);
    SetClickRoutine(CLICK_EXTRACTOR_TO_STATION, ITIF_ExtractorToStation);
    SetClickRoutine(CLICK_REPAIR_OR_ENTER_TRANSPORTER, ITIF_RepairOrEnterTransporter);
    SetClickRoutine(CLICK_REPAIR_OR_EXTRACTOR_TO_STATION, ITIF_RepairOrExtractorToStation);
    SetClickRoutine(CLICK_REPAIR_OR_ENTER_HUB, ITIF_RepairOrEnterHub);
    // Types name three of them as their order item.
    RegisterHandlerRoutine("fn:(short)ITIF_NewFountainToOccupy(_OBJECT*,int,int,long)", &ITIF_NewFountainToOccupy);
    // The text is the key by which a type finds its routine. Its exact spelling matters, down to
    // the shortened argument types in the next one.
    RegisterHandlerRoutine("fn:(short)ITIF_ExtractorToStation(_OBJECT*,int,int,long)", &ITIF_ExtractorToStation);
    RegisterHandlerRoutine("fn:(short)ITIF_NewFactoryObjectsDestination(_o*,int,int,_l)",
                           &ITIF_NewFactoryObjectsDestination);
    InstallDestinationMarkers();
    InstallHostRequests();
}

} // namespace km
