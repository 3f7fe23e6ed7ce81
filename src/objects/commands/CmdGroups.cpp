// Command groups and object locks.
#include "objects/commands/CmdGroups.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/commands/Triggers.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace km {

namespace {

constexpr int32_t COL_GROUP_LEADER_TYPE = 102;

// The row is the object's sGroup. Leader types sort to the end in Rank, set CMDGROUP_LEADER on
// their group and do not use up an index in AssignGroupIndices.
bool IsLeaderType(int16_t row)
{
    return g_ItemDb.getInt(row, COL_GROUP_LEADER_TYPE) != 0;
}

// Gives back what a queued node still holds: the price of a building not yet placed, the waiter
// count of a trigger wait or a trigger fire.
void ReleaseNode(const CCmdNode& node, int16_t party)
{
    switch (node.sCmd) {
    case GROUPCMD_SETBUILDING:
        if (!(node.pCmdObjects && node.pCmdObjects->getFirst())) {
            // The refund is looked up from the type in sParamA at the moment of release, so it
            // follows whatever GetTypeCost returns now. Without the resource hook nothing is given
            // back.
            CPrice price = GetTypeCost(node.sParamA);
            const ResNetworkHooks& resnet = GetObjectHooks().resnet;
            if (resnet.addResources)
                resnet.addResources(party, price);
        }
        break;
    case GROUPCMD_WAITFORTRIGGER:
        // Only waits with sParamB equal to 0 take one off the trigger's count here. A fire node
        // does so whatever its sParamB holds.
        if (node.sParamB == 0)
            gTriggers.addToCount(node.sParamA, -1);
        break;
    case GROUPCMD_FIRETRIGGER:
        gTriggers.addToCount(node.sParamA, -1);
        break;
    default:
        break;
    }
}

} // namespace

// Frees the nodes and the list itself but does not touch the members' pCmdList and pCurrentCmd, so
// callers must detach those first. The party receives the refunds for buildings not yet placed.
void DeleteCmdListNodes(CCmdList* list, int16_t party)
{
    if (!list)
        return;
    for (CCmdNode* node = list->pFirst; node;) {
        // The link is read before the delete, because the node's memory is gone afterwards.
        CCmdNode* next = node->pNext;
        ReleaseNode(*node, party);
        delete node;
        node = next;
    }
    // The loop leaves pFirst as it was, so this applies only to a list that had no nodes. For a
    // filled list the callers clear pLastAdded before they call.
    if (CGroupCmdUtils::pLastAdded && !list->pFirst)
        CGroupCmdUtils::pLastAdded = nullptr;
    delete list;
}

// The command list is shared by the whole group, so freeing it through one member takes the orders
// from every member the walk reaches. The list pointer is saved first, since the walk clears the
// fields it is read from.
void FreeCmdList(_OBJECT* obj)
{
    if (!obj)
        return;
    CCmdList* list = obj->cmdGroupMembership.pCmdList;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_FREECMDLIST>{.objNr = obj->sHostObjNr});
    }
    ForEachCmdMember(obj, [](_OBJECT* member) {
        member->cmdGroupMembership.pCmdList = nullptr;
        member->cmdGroupMembership.pCurrentCmd = nullptr;
    });
    obj->cmdGroupMembership.pCmdList = nullptr;
    obj->cmdGroupMembership.pCurrentCmd = nullptr;
    if (list) {
        // pLastAdded may point into this list. It has to be compared while the nodes still exist,
        // or it would be left pointing at freed memory.
        for (CCmdNode* n = list->pFirst; n; n = n->pNext)
            if (n == CGroupCmdUtils::pLastAdded)
                CGroupCmdUtils::pLastAdded = nullptr;
        DeleteCmdListNodes(list, obj->sParty);
    }
}

namespace {

constexpr int32_t COL_FORMATION_VALUE = 31;
constexpr int32_t COL_EXIT_MODE = 103;
constexpr uint32_t CMDGROUP_IDLE = 1u << 1;
constexpr uint32_t CMDGROUP_FRESH = 1u << 2;
constexpr uint32_t CMDGROUP_MODE_BITS = 0x7u << 17;
constexpr int32_t ATTR3_AI_MODE = 0x1C;
constexpr int32_t kSelectedEffect = 1;
constexpr int16_t kDeliveryPointSet = 20; // the kind word of a delivery point given as a map point

// Where a unit that leaves the building goes: the building's delivery point once one is set. The
// destination pair of a building holds its tile position from the insert step, not a map point.
void RallyPointOf(const _OBJECT* building, int32_t& x, int32_t& y)
{
    // An explicit delivery point wins; otherwise the destination pair is returned as it stands.
    // Callers get a point in either case and no sign of which source it came from.
    if (building->sRallyMode == kDeliveryPointSet) {
        x = building->sRallyX;
        y = building->sRallyY;
        return;
    }
    x = building->ptDestination[0];
    y = building->ptDestination[1];
}

// Returns null when no selection hook is installed, so each caller tests the result.
CObjectList* SelectionList()
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    return later.selectionList ? later.selectionList() : nullptr;
}

// A snapshot of the group. Callers that move members between lists walk this copy, because the
// live list changes under them.
std::vector<_OBJECT*> MembersOf(_OBJECT* obj)
{
    std::vector<_OBJECT*> out;
    ForEachCmdMember(obj, [&](_OBJECT* m) { out.push_back(m); });
    return out;
}

bool Moves(const _OBJECT* o)
{
    return o->fSpeed > 0.0f || o->fNormalSpeed > 0.0f || o->sPathPoints > 0 || (o->lAttrs3 & ATTR3_FROZEN);
}

// Sets the idle bit unless a member still moves or is held.
void MarkIdle(_OBJECT* obj)
{
    CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    if (!g)
        return;
    // The bit is set first and then cleared by any member that moves, so one moving or frozen
    // member is enough to keep the whole group from counting as idle.
    g->lAttrs |= CMDGROUP_IDLE;
    ForEachCmdMember(obj, [&](_OBJECT* m) {
        if (Moves(m))
            g->lAttrs &= ~CMDGROUP_IDLE;
    });
}

int64_t Rank(const _OBJECT* o)
{
    if (IsLeaderType(o->sGroup))
        return INT64_MAX;
    const CCmdGroupMembership& m = o->cmdGroupMembership;
    // Slot kind outweighs row and row outweighs column: kind 2, row 3, column 4 gives 200000 +
    // 3000 + 4 = 203004. The order holds while columns stay below 1000 and rows below 100; larger
    // values would spill into the next field.
    return static_cast<int64_t>(o->sFormationSlotKind) * 100000 + static_cast<int64_t>(m.sFormationRow) * 1000 +
           m.sFormationCol;
}

// Leaders last, the others by rank; a list already in order is left alone, so a group built one
// member at a time is not sorted again and again.
void SortByRank(CObjectList* list)
{
    std::vector<CTrackedObject*> objs;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
        objs.push_back(n->pObj);
    auto less = [](CTrackedObject* a, CTrackedObject* b) {
        return Rank(static_cast<_OBJECT*>(a)) < Rank(static_cast<_OBJECT*>(b));
    };
    if (std::is_sorted(objs.begin(), objs.end(), less))
        return;
    // The stable sort keeps members of equal rank, including several leaders, in the order they
    // had before.
    std::stable_sort(objs.begin(), objs.end(), less);
    list->assignInOrder(objs.data(), static_cast<int32_t>(objs.size()));
}

void FireForAll(const std::vector<_OBJECT*>& members, int32_t event)
{
    for (_OBJECT* m : members)
        do_event_fire(m, event, false);
}

} // namespace

void SortCmdGroupMembers(CObjectList* group)
{
    if (group)
        SortByRank(group);
}

// Moves obj and its whole group into target's group. takeCommands lets the joiners start on
// target's orders, keepCurrent starts them near the active order instead of at the first, and
// notify also tells target's earlier members. The joiners share target's command list even when
// takeCommands is false; they then have no current node.
void AppendCmdGroup(_OBJECT* obj, _OBJECT* target, bool takeCommands, bool keepCurrent, bool notify)
{
    if (!obj || !target || obj == target)
        return;
    CCmdGroupMembership& om = obj->cmdGroupMembership;
    CCmdGroupMembership& tm = target->cmdGroupMembership;
    // Two objects without a group list both hold null here, so the first test keeps them from
    // being taken for members of the same group.
    if (om.pCmdGroupList && om.pCmdGroupList == tm.pCmdGroupList)
        return;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_APPENDCMDGROUP>{.objNr = obj->sObjNr, .leader = target->sObjNr});
    }
    MarkIdle(obj);
    MarkIdle(target);
    // Both snapshots are taken before any list changes, so targetMembers holds none of the joiners
    // and formerMembers stays complete while the old list is emptied.
    const std::vector<_OBJECT*> formerMembers = MembersOf(obj);
    const std::vector<_OBJECT*> targetMembers = MembersOf(target);
    // An object without a group list joins alone; the list it would get is not made only to be
    // emptied again at once.
    if (!om.pCmdGroupList) {
        // The map entry is removed only if it names obj; an entry that belongs to another object
        // under the same number is left alone.
        if (gObjectUidMap.getObject(obj->goid) == obj)
            gObjectUidMap.remove(obj->goid);
        if (om.pCmdGroup && om.pCmdGroup->sMemberCount <= 1)
            ReleaseCmdGroup(&om);
        om.pCmdGroup = nullptr;
    }
    if (!tm.pCmdGroupList) {
        tm.pCmdGroupList = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
        tm.pCmdGroupList->insert(target);
    }
    CCmdGroup* group = GetOrCreateCmdGroup(target, &tm);
    // The target's type decides the formation of the merged group, whatever types join it.
    if (group)
        group->lFormation = g_ItemDb.getInt(target->sGroup, COL_FORMATION_VALUE);
    // Bit 0 and CMDFLAG_GROUPED are copied from target; the joiners' other flags are kept.
    for (_OBJECT* m : formerMembers)
        m->lCmdFlags = (m->lCmdFlags & ~(1 | CMDFLAG_GROUPED)) | (target->lCmdFlags & (1 | CMDFLAG_GROUPED));
    const bool host = ObjIsHost();
    CObjectList* selection = SelectionList();
    // Selection spreads from a selected obj to the target's members, so a merged group is not left
    // half selected.
    if (obj->bSelected && !ObjIsClient()) {
        for (_OBJECT* m : targetMembers) {
            m->bSelected = 1;
            if (selection)
                selection->insert(m);
            if (host) {
                net_post(NetMsg<NETMSG_ASSIGNOBJECTEFFECTS>{.objNr = m->sObjNr, .bits = kSelectedEffect});
            }
        }
    }
    CObjectList* oldList = om.pCmdGroupList;
    CCmdList* oldCommands = om.pCmdList;
    CCmdNode* start = nullptr;
    if (takeCommands && tm.pCmdList) {
        if (keepCurrent) {
            start = GetActiveCommand(target);
            // Joiners step back to the node before a move order, if there is one. With the list A,
            // GO, B and GO active they start at A; if GO is the first node they start at GO
            // itself.
            if (start && (start->sCmd == GROUPCMD_GO || start->sCmd == GROUPCMD_GO_LAND) && start->pPrev)
                start = start->pPrev;
        } else {
            start = tm.pCmdList->pFirst;
        }
    }
    for (_OBJECT* m : formerMembers) {
        CCmdGroupMembership& mm = m->cmdGroupMembership;
        if (oldList)
            oldList->remove(m);
        // The old list is left before the new one is entered. oldList is null for an object that
        // came alone, and it is not used again once the last joiner has left it.
        tm.pCmdGroupList->insert(m);
        mm.pCmdGroupList = tm.pCmdGroupList;
        mm.pCmdList = tm.pCmdList;
        mm.pCurrentCmd = nullptr;
        if (mm.pCmdGroup && mm.pCmdGroup != group && mm.pCmdGroup->sMemberCount <= 1)
            ReleaseCmdGroup(&mm);
        mm.pCmdGroup = group;
        if (group) {
            ++group->sMemberCount;
            // Each joiner overwrites hMain, so after the loop it names the last one that joined.
            group->hMain.set(m);
        }
        m->goid = target->goid;
        mm.sFormationDir = tm.sFormationDir;
        m->sLockParty = target->sLockParty;
        // The execute flag is set so that the start node gets run, and a pending advance from the
        // old orders is dropped so that it does not carry over to the new list.
        if (start) {
            mm.pCurrentCmd = start;
            m->lCmdFlags = (m->lCmdFlags | CMDFLAG_EXECUTE) & ~CMDFLAG_ADVANCE;
        }
    }
    // The joining members' own orders go; what their nodes held is given back.
    if (oldCommands && oldCommands != tm.pCmdList) {
        // This runs after the loop, when the joiners already point at target's list. A list shared
        // with target is never deleted here.
        for (CCmdNode* n = oldCommands->pFirst; n; n = n->pNext)
            if (n == CGroupCmdUtils::pLastAdded)
                CGroupCmdUtils::pLastAdded = nullptr;
        DeleteCmdListNodes(oldCommands, obj->sParty);
    }
    const ObjectCmdHooks& hooks = GetObjectHooks().cmds;
    if (hooks.do_group_assignTimeOffsets)
        hooks.do_group_assignTimeOffsets(tm.pCmdGroupList);
    AssignGroupIndices(tm.pCmdGroupList);
    bool leader = false;
    // The walk covers old and new members alike and stops at the first leader, so a leader on
    // either side makes this a led group.
    for (CObjectList::Node* n = tm.pCmdGroupList->first(); n && !leader; n = n->pNext)
        leader = IsLeaderType(static_cast<_OBJECT*>(n->pObj)->sGroup);
    if (leader) {
        if (group)
            group->lAttrs |= CMDGROUP_LEADER;
        SortByRank(tm.pCmdGroupList);
        if (target->bSelected && selection)
            SortByRank(selection);
        if (hooks.do_cg_takeModeFromTarget)
            hooks.do_cg_takeModeFromTarget(obj, target);
    } else if (group) {
        group->lAttrs &= ~CMDGROUP_MODE_BITS;
    }
    // The joiners are told every time, target's earlier members only on notify. Both events come
    // last, when lists, indices and flags are already settled.
    FireForAll(formerMembers, EVENT_GROUP_CHANGED);
    if (notify)
        FireForAll(targetMembers, EVENT_GROUP_CHANGED);
}

// Takes obj out of its group, gives it a group number of its own and leaves the orders with the
// others. If obj was alone, its orders are freed instead.
void ReleaseFromCmdGroup(_OBJECT* obj)
{
    if (!obj)
        return;
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_RELEASEFROMCMDGROUP>{.objNr = obj->sObjNr});
        net_post(NetMsg<NETMSG_UNLOCKOBJECT>{.objNr = obj->sObjNr, .uid = static_cast<int32_t>(obj->uid)});
    }
    obj->lCmdFlags &= ~CMDFLAG_GROUPED;
    obj->sLockParty = -1;
    // Fired while obj still has its group, list and orders, so handlers see the old membership.
    do_event_fire(obj, EVENT_RELEASED, false);
    if (CCmdGroup* g = m.pCmdGroup) {
        if (IsLeaderType(obj->sGroup)) {
            g->lAttrs &= ~CMDGROUP_LEADER;
            const ObjectCmdHooks& hooks = GetObjectHooks().cmds;
            if (hooks.do_cg_clearModeBits)
                hooks.do_cg_clearModeBits(obj);
        }
        // With other members left, obj only gives up its share: the count drops by one and hMain
        // passes to another member if it named obj. The last holder releases the group data
        // itself.
        if (g->sMemberCount > 1) {
            --g->sMemberCount;
            if (g->hMain.getObject() == obj && m.pCmdGroupList)
                for (CObjectList::Node* n = m.pCmdGroupList->first(); n; n = n->pNext)
                    if (n->pObj != obj) {
                        g->hMain.set(static_cast<_OBJECT*>(n->pObj));
                        break;
                    }
            m.pCmdGroup = nullptr;
        } else {
            ReleaseCmdGroup(&m);
        }
    }
    if (!ObjIsClient()) {
        obj->bSelected = 0;
        if (CObjectList* selection = SelectionList())
            selection->remove(obj);
    }
    const int32_t oldGoid = obj->goid;
    // Read before goid changes, since the answer is needed again at the end to decide whether the
    // remaining group gets new group data.
    const bool heldEntry = gObjectUidMap.getObject(oldGoid) == obj;
    if (heldEntry)
        gObjectUidMap.remove(oldGoid);
    obj->goid = gNextGoid++;
    // A dead object still gets a new number but is not entered in the map.
    if (!obj->bDead)
        gObjectUidMap.set(obj->goid, obj);
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && sectors.moveObjectRef)
        sectors.moveObjectRef(SECTORS_OBJECTS, obj);
    CObjectList* group = m.pCmdGroupList;
    if (!group || group->lObjectCnt <= 1) {
        // Must run while obj still has its pointers, because FreeCmdList reads the command list
        // from them. Nobody else uses these orders, so they can be deleted.
        FreeCmdList(obj);
        obj->sGroupIndex = 0;
        if (group) {
            // The field is cleared before the remove, because taking out the last member can free
            // the list.
            m.pCmdGroupList = nullptr;
            group->remove(obj);
        }
        return;
    }
    m.sFormationCol = m.sFormationRow = 0;
    m.pCmdGroupList = nullptr;
    group->remove(obj);
    // Only the pointers are dropped; the list still serves the remaining members.
    m.pCmdList = nullptr;
    m.pCurrentCmd = nullptr;
    m.sCmdState = 0;
    obj->sGroupIndex = 0;
    AssignGroupIndices(group);
    if (heldEntry) {
        // The group had more than one member before the remove, so a first member exists.
        _OBJECT* first = static_cast<_OBJECT*>(group->getFirst());
        CCmdGroupMembership& fm = first->cmdGroupMembership;
        if (fm.pCmdGroup && fm.pCmdGroup->sMemberCount > 1)
            --fm.pCmdGroup->sMemberCount;
        ReleaseCmdGroup(&fm);
        if (CCmdGroup* fresh = GetOrCreateCmdGroup(first, &fm))
            fresh->lAttrs |= CMDGROUP_FRESH;
    }
}

// Gathers the objects of gPartyObjects that carry goid into obj's group; the list passed in is not
// used.
void AppendObjectsToCmdGroup(int32_t goid, CObjectList* objects, _OBJECT* obj)
{
    (void)objects;
    if (!obj || !gPartyObjects)
        return;
    // Collected first, because each append rewrites goid and would change the test during the
    // walk.
    std::vector<_OBJECT*> joining;
    for (CObjectList::Node* n = gPartyObjects->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        if (o != obj && o->goid == goid)
            joining.push_back(o);
    }
    // Nobody carries the number, so obj simply takes it over and its map entry moves along.
    if (joining.empty()) {
        if (gObjectUidMap.getObject(obj->goid) == obj)
            gObjectUidMap.remove(obj->goid);
        obj->goid = goid;
        gObjectUidMap.set(goid, obj);
        return;
    }
    // The objects join obj and so take obj's number, not the other way round. If A and B share a
    // group list, appending A brings B along, and the call for B returns at once.
    for (_OBJECT* o : joining)
        AppendCmdGroup(o, obj, true, false, false);
    float sx = 0.0f, sy = 0.0f;
    int32_t n = 0;
    ForEachCmdMember(obj, [&](_OBJECT* m) {
        sx += m->fX + static_cast<float>(m->sOffsetX);
        sy += m->fY + static_cast<float>(m->sOffsetY);
        ++n;
    });
    if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership); g && n > 0) {
        // The group's last position becomes the average of its members, offsets included: x values
        // of 100 and 200 give 150.
        g->lLastX = static_cast<int32_t>(sx / static_cast<float>(n));
        g->lLastY = static_cast<int32_t>(sy / static_cast<float>(n));
    }
}

bool ExitObjectFromParent(_OBJECT* obj, _OBJECT* parent)
{
    // Only an object in state 2 that is not frozen and has no path left may leave.
    if (!obj || !parent || (obj->lAttrs3 & ATTR3_FROZEN) || obj->sState != 2 || obj->sPathPoints > 0)
        return false;
    const ObjectCmdHooks& hooks = GetObjectHooks().cmds;
    int32_t gx = 0, gy = 0;
    RallyPointOf(parent, gx, gy);
    // With a living, operational exit link the object appears at that exit and uses its delivery
    // point. Otherwise it starts where it is and heads for the parent's.
    _OBJECT* exit = parent->hExitLink.getAliveObject();
    if (exit && (static_cast<uint32_t>(exit->lAttrs3) & ATTR3_OPERATIONAL)) {
        if (hooks.do_obj_setPosition)
            hooks.do_obj_setPosition(obj, exit->fX, exit->fY);
        if (hooks.do_obj_setActive)
            hooks.do_obj_setActive(obj, true);
        do_col_add(obj, exit, 0, true);
        do_event_fire(parent, EVENT_CHILD_EXITED, false);
        RallyPointOf(exit, gx, gy);
    }
    obj->sState = 2;
    obj->ptDestination[0] = static_cast<int16_t>(gx);
    obj->ptDestination[1] = static_cast<int16_t>(gy);
    if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership)) {
        const float angle = std::atan2(static_cast<float>(gy) - parent->fY, static_cast<float>(gx) - parent->fX);
        // Turns the angle into whole degrees offset by 270, with 720 added to keep the remainder
        // from going negative. A target straight along +x gives 0 + 990, so 270; one along +y
        // gives 90 + 990, so 0.
        g->lDirection = (static_cast<int32_t>(angle * 180.0f / 3.14159265f) + 270 + 720) % 360;
    }
    const SectorGridHooks& sectors = GetObjectHooks().sectors;
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && sectors.moveObjectRef)
        sectors.moveObjectRef(SECTORS_OBJECTS, obj);
    // Cleared before the host messages and before joining a group, so obj already counts as
    // outside by then.
    obj->goid &= ~GOID_INSIDE_PARENT;
    obj->bSelectable = 1;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_post(NetMsg<NETMSG_SETSELECTABLE>{.value = 1});
    }
    const int32_t mode = g_ItemDb.getInt(obj->sGroup, COL_EXIT_MODE) != 0 ? 118 : 112;
    do_move_toDestination(obj, gx, gy, 0, 0, mode);
    // With any of the AI mode bits set, only zero or nonzero operating mode matters (2 or 3);
    // otherwise the mode itself is compared.
    auto modeClass = [](const _OBJECT* o) {
        if (o->lAttrs3 & ATTR3_AI_MODE)
            return o->sOperatingMode != 0 ? 3 : 2;
        return static_cast<int32_t>(o->sOperatingMode);
    };
    if (const CObjectSet* set = do_col_getList(1, parent)) {
        for (const CObjHandle& h : set->members()) {
            // Only children listed before obj are considered, and the first match ends the search.
            // A match has no command list, so the move order just given is not replaced by another
            // group's orders.
            _OBJECT* o = h.getObject();
            if (o == obj)
                break;
            if (o && modeClass(o) == modeClass(obj) && !o->cmdGroupMembership.pCmdList) {
                AppendCmdGroup(obj, o, true, false, false);
                break;
            }
        }
    }
    return true;
}

void AssignGroupIndices(CObjectList* group)
{
    if (!group)
        return;
    int16_t index = 0;
    for (CObjectList::Node* n = group->first(); n; n = n->pNext) {
        _OBJECT* member = static_cast<_OBJECT*>(n->pObj);
        // Leaders get 0 without using up a number, so A, leader, B become 0, 0, 1. An index alone
        // therefore does not identify a member.
        if (IsLeaderType(member->sGroup))
            member->sGroupIndex = 0;
        else
            member->sGroupIndex = index++;
    }
}

_OBJECT* GetCmdGroupMember(const _OBJECT* obj, int32_t n)
{
    if (!obj)
        return nullptr;
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    // An object without a group list counts as a group of one: index 0 is the object itself, any
    // other gives null.
    if (!group)
        return n == 0 ? const_cast<_OBJECT*>(obj) : nullptr;
    return static_cast<_OBJECT*>(group->getAt(n));
}

void ClearCmdFlagsOfGroup(int32_t mask, _OBJECT* obj)
{
    if (obj)
        ForEachCmdMember(obj, [mask](_OBJECT* member) { member->lCmdFlags &= ~mask; });
}

int32_t CountLockedObjects()
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    CObjectList* selection = later.selectionList ? later.selectionList() : nullptr;
    return selection ? selection->lObjectCnt : 0;
}

void SetLockedObjectsState(int16_t state)
{
    if (!gPartyObjects)
        return;
    // Goes by the bSelected flag of the party's objects, not by the selection list that
    // CountLockedObjects reads.
    for (CObjectList::Node* n = gPartyObjects->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        if (o->bSelected)
            o->sState = state;
    }
}

void UnlockAllObjects()
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    CObjectList* selection = later.selectionList ? later.selectionList() : nullptr;
    if (!selection)
        return;
    const bool host = ObjIsHost();
    // The walk only resets the objects. The list is emptied afterwards, so its links stay valid
    // during the loop.
    for (CObjectList::Node* n = selection->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        o->bSelected = 0;
        if (host) {
            net_post(NetMsg<NETMSG_UNLOCKOBJECT>{.objNr = o->sObjNr, .uid = static_cast<int32_t>(o->uid)});
        }
        o->sLockParty = -1;
        if (host) {
            net_post(NetMsg<NETMSG_DEASSIGNOBJECTEFFECTS>{.objNr = o->sObjNr, .bits = 1});
        }
        // The same bit that AppendCmdGroup announces as kSelectedEffect; other effects on the
        // object stay.
        o->lEffectBits &= ~1;
    }
    selection->clear();
}

} // namespace km
