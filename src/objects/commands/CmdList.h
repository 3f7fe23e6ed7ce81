// Command lists: the chain a command group shares, the list operations the orders use, and the
// walks a member makes through it.
#pragma once
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdNode.h"
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

// The list a group shares; every member points to it and walks it with its own current node.
struct CCmdList
{
    CCmdNode* pFirst = nullptr;
    CCmdNode* pLast = nullptr;
    CCmdNode* pLastOrder = nullptr; // the latest committed node with CMDNODE_ORDERSTART
};

// Bits of an object's lCmdFlags that the command lists and the command step use.
constexpr int32_t CMDFLAG_ABORT = 1 << 2;
constexpr int32_t CMDFLAG_COMPLETED = 1 << 5;
constexpr int32_t CMDFLAG_PATROL = 1 << 8;
constexpr int32_t CMDFLAG_ADVANCE = 1 << 17;
constexpr int32_t CMDFLAG_EXECUTE = 1 << 20;

// The status effect every member gets when its group receives its first command.
constexpr int32_t kNewOrdersEffect = 15;
constexpr int32_t kNewOrdersEffectTime = 4000;

// The list operations of the order routines (one node is appended, its fields written through
// pLastAdded, then committed).
class CGroupCmdUtils
{
public:
    static CCmdNode* pLastAdded;

    // Appends at the tail of the group's list, creating and sharing the list on first use.
    static void appendCmd(_OBJECT* obj, CCmdNode* node);
    // Completes pLastAdded: the host mirrors it (400, 408 per text) and sends the package; the
    // group has work again; order starts are remembered. Only units keep command lists.
    static void commitCmd(_OBJECT* obj);
    static CCmdNode* addSimpleCmd(int16_t kind, _OBJECT* obj, uint32_t flags);
    static CCmdNode* addPosCmd(int16_t kind, int32_t x, int32_t y, _OBJECT* obj, uint32_t flags);
    // Writes the parameters of pLastAdded: A always given, B-D given unless kCmdParamNone.
    static void setCmdParams(int16_t a, int16_t b, int16_t c, int16_t d);
    // The node n steps away: kind 0 counts nodes, 1 labels, 2 main commands; null off the chain.
    static CCmdNode* getOfsCmd(int32_t kind, CCmdNode* node, int16_t n);
    static bool isLastMainCmd(const CCmdNode* node);
    static bool isLastMovementMainCmd(const CCmdNode* node);
    // Walking back from the node before `node`, the first whose flags hold every bit of the mask;
    // null at the head or when the node is not in the object's list.
    static CCmdNode* findPrevFlaggedCmd(_OBJECT* obj, CCmdNode* node, uint32_t mask);
    // The nearest main command before the last node lands only when it is the last move: a
    // GROUPCMD_GO_LAND there becomes a GROUPCMD_GO.
    static void activateFirstCmd(_OBJECT* obj);
    // The point a new order is planned from: the latest position node's destination, else the
    // group's mean cell, else the object's own point.
    static void getBasePos(_OBJECT* obj, int16_t* x, int16_t* y);
    // Whether the latest target mark (before any barrier) lies within 20 of the point in both axes.
    static bool hasTargetNear(_OBJECT* obj, int32_t x, int32_t y);
    // For types with cells in column 154: the list ends waiting for the other members.
    static bool isWaitingForOthers(_OBJECT* obj);
    // "[index(state)] " for every member whose current node is the node (one shared buffer).
    static const char* getMemberLabel(_OBJECT* obj, const CCmdNode* node);
    // A lasting GROUPCMD_WAITFORTRIGGER node, committed, and one more waiter on the trigger.
    static void addWaitForTrigger(_OBJECT* obj, int16_t trigger);
};

// Calls fn for every member of the object's group, or for the object alone; a member may leave
// the group during its call.
template <class Fn> void ForEachCmdMember(_OBJECT* obj, Fn fn)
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

// The n-th node from the head (0 = head); null past the end or without a list.
CCmdNode* GetCommandAt(const _OBJECT* obj, int32_t n);
// The index of the node from the head; -1 when it is not in the list.
int32_t IndexOfCommand(const CCmdList* list, const CCmdNode* node);
// The member's current node, or for a group the main command at or before the farthest current node.
CCmdNode* GetActiveCommand(const _OBJECT* obj);
CCmdNode* GetPatrolBeginCommand(const _OBJECT* obj);
// The first node whose way mark lies within 20 of the point (x -1: the mouse's map position).
CCmdNode* FindCommandAtPos(const _OBJECT* obj, int32_t x, int32_t y);
bool HasPatrolCommand(const _OBJECT* obj);
bool IsAtLastCommand(const _OBJECT* obj);
// Steps to the next node; past the tail a NOP end marker is appended once.
void AdvanceCommand(_OBJECT* obj);
void RewindCommandList(_OBJECT* obj);
inline void RestartCommandList(_OBJECT* obj)
{
    RewindCommandList(obj);
}
// Links the node behind `after` (the host records 404 when `after` is in the list).
void InsertCommandIntoListAfter(CCmdNode* node, CCmdNode* after, _OBJECT* obj);

} // namespace km
