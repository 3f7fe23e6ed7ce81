// Command groups and object locks.
#include "objects/CmdGroups.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/CmdList.h"
#include "objects/ObjectHooks.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectType.h"
#include "objects/Triggers.h"
#include "services/GameData.h"

namespace km {

namespace {

// Manages the command list that the members of a group share, along with group indices and the
// selection's locks. FreeCmdList detaches the list from the members before DeleteCmdListNodes
// destroys it, and ReleaseNode settles what the unfinished commands still hold. ForMembers lets
// such steps treat an ungrouped object as a group of one. On the host, freeing a list and
// unlocking objects also write network messages.
constexpr int32_t COL_GROUP_LEADER_TYPE = 102;

bool IsLeaderType(int16_t row)
{
    return g_ItemDb.getInt(row, COL_GROUP_LEADER_TYPE) != 0;
}

// The next node is read before fn runs, so fn may remove the current member from the group.
template <class Fn> void ForMembers(_OBJECT* obj, Fn fn)
{
    CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (!group) {
        fn(obj);
        return;
    }
    for (CObjectList::Node* n = group->first(); n;) {
        CObjectList::Node* next = n->pNext;
        fn(static_cast<_OBJECT*>(n->pObj));
        n = next;
    }
}

// Gives back what a queued node still holds: the price of a building not yet placed, the waiter
// count of a trigger wait or a trigger fire.
void ReleaseNode(const CCmdNode& node, int16_t party)
{
    switch (node.sCmd) {
    case GROUPCMD_SETBUILDING:
        // An empty object list means nothing was placed yet, so the party gets the cost of type
        // sParamA back.
        if (!(node.pCmdObjects && node.pCmdObjects->getFirst())) {
            CPrice price = GetTypeCost(node.sParamA);
            const ResNetworkHooks& resnet = GetObjectHooks().resnet;
            if (resnet.addResources)
                resnet.addResources(party, price);
        }
        break;
    case GROUPCMD_WAITFORTRIGGER:
        // Only waits with sParamB 0 give a count back here.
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

// Takes ownership of the list and its nodes. Objects that still point to it must be detached
// first, as FreeCmdList does; party receives the refunds.
void DeleteCmdListNodes(CCmdList* list, int16_t party)
{
    if (!list)
        return;
    for (CCmdNode* node = list->pFirst; node;) {
        CCmdNode* next = node->pNext;
        ReleaseNode(*node, party);
        delete node;
        node = next;
    }
    if (CGroupCmdUtils::pLastAdded && !list->pFirst)
        CGroupCmdUtils::pLastAdded = nullptr;
    delete list;
}

void FreeCmdList(_OBJECT* obj)
{
    if (!obj)
        return;
    // Kept in a local because the loop over the members clears the pointer it is read from.
    CCmdList* list = obj->cmdGroupMembership.pCmdList;
    if (ObjIsHost()) {
        net_writeShort(NETMSG_FREECMDLIST);
        net_writeShort(obj->sHostObjNr);
    }
    ForMembers(obj, [](_OBJECT* member) {
        member->cmdGroupMembership.pCmdList = nullptr;
        member->cmdGroupMembership.pCurrentCmd = nullptr;
    });
    // Clears the object itself too, in case its group list does not contain it.
    obj->cmdGroupMembership.pCmdList = nullptr;
    obj->cmdGroupMembership.pCurrentCmd = nullptr;
    if (list) {
        // pLastAdded may point into this list and would dangle once the nodes are deleted.
        for (CCmdNode* n = list->pFirst; n; n = n->pNext)
            if (n == CGroupCmdUtils::pLastAdded)
                CGroupCmdUtils::pLastAdded = nullptr;
        DeleteCmdListNodes(list, obj->sParty);
    }
}

// Leader types get index 0 and do not use up a number. The order ordinary, leader, ordinary gives
// 0, 0, 1, so a leader shares 0 with the first ordinary member.
void AssignGroupIndices(CObjectList* group)
{
    if (!group)
        return;
    int16_t index = 0;
    for (CObjectList::Node* n = group->first(); n; n = n->pNext) {
        _OBJECT* member = static_cast<_OBJECT*>(n->pObj);
        if (IsLeaderType(member->sGroup))
            member->sGroupIndex = 0;
        else
            member->sGroupIndex = index++;
    }
}

// Without a group the object counts as its own member 0, and other indices give null.
_OBJECT* GetCmdGroupMember(const _OBJECT* obj, int32_t n)
{
    if (!obj)
        return nullptr;
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (!group)
        return n == 0 ? const_cast<_OBJECT*>(obj) : nullptr;
    return static_cast<_OBJECT*>(group->getAt(n));
}

void ClearCmdFlagsOfGroup(int32_t mask, _OBJECT* obj)
{
    if (obj)
        ForMembers(obj, [mask](_OBJECT* member) { member->lCmdFlags &= ~mask; });
}

int32_t CountLockedObjects()
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    CObjectList* selection = later.selectionList ? later.selectionList() : nullptr;
    return selection ? selection->lObjectCnt : 0;
}

// Goes by the bSelected mark in gPartyObjects, not by the selection list that CountLockedObjects
// uses.
void SetLockedObjectsState(int16_t state)
{
    if (!gPartyObjects)
        return;
    for (CObjectList::Node* n = gPartyObjects->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        if (o->bSelected)
            o->sState = state;
    }
}

// Releases the lock and effect bit 0 of each selected object, and on the host writes both changes
// as messages. Without a selection list nothing happens.
void UnlockAllObjects()
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    CObjectList* selection = later.selectionList ? later.selectionList() : nullptr;
    if (!selection)
        return;
    const bool host = ObjIsHost();
    for (CObjectList::Node* n = selection->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        o->bSelected = 0;
        if (host) {
            net_writeShort(NETMSG_UNLOCKOBJECT);
            net_writeShort(o->sObjNr);
            net_writeLong(static_cast<int32_t>(o->uid));
        }
        o->sLockParty = -1;
        if (host) {
            net_writeShort(NETMSG_DEASSIGNOBJECTEFFECTS);
            net_writeShort(o->sObjNr);
            // The mask 1 names the same bit that is cleared locally in lEffectBits below.
            net_writeLong(1);
        }
        o->lEffectBits &= ~1;
    }
    // Emptied after the loop, which still walks these nodes.
    selection->clear();
}

} // namespace km
