// Command lists: appending and committing nodes, offset walks and the member's walk through the list.
#include "objects/commands/CmdList.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "objects/commands/Triggers.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/CrashHandler.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace km {

// Builds and walks the doubly linked command list that a group's members share, each member
// keeping its own current node and state in its membership record. Orders append a node, fill in
// its fields through pLastAdded and then commit it; the commit copies the node to the clients, so
// fields written later do not reach them that way. pLastAdded is one static pointer for all
// objects, so an append and its commit must not be interleaved with another append. The remaining
// functions search the chain by flag, kind or position, or move a member along it.
CCmdNode* CGroupCmdUtils::pLastAdded = nullptr;

namespace {

constexpr int32_t kMarkPickDistance = 20;
// Both bits are cleared together on the group at each commit, which is how the group counts as
// having work again.
constexpr uint32_t CMDGROUP_WORK_BITS = 0x400 | 0x800;
// Types with cells here wait at the end of their list for the other members.
constexpr int16_t COL_WAITS_FOR_OTHERS = 154;
// Map height per unit of object height.
constexpr float kIsoHeight = 1.176f;

bool IsMove(int16_t kind)
{
    switch (kind) {
    case GROUPCMD_GO:
    case GROUPCMD_GO_LAND:
    case GROUPCMD_GO_IMMEDIATE:
    case GROUPCMD_GO_TORESOURCE:
    case GROUPCMD_GO_TOEXTRACTORSTATION:
    case GROUPCMD_GROUPTO:
    case GROUPCMD_DODGEBUILDINGS:
    case GROUPCMD_GO_ATTACKPOS:
        return true;
    default:
        return false;
    }
}

// The length includes the terminating zero, so an empty text still sends one byte.
void WriteText(int16_t slot, const char* text)
{
    net_post(NetMsg<NETMSG_SETCMDSTRING256>{
        .slot = slot, .text = {reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1}});
}

// The host's clients append the same node (400, then 408 for each text).
void MirrorAppendedCmd(const _OBJECT* obj, const CCmdNode* node)
{
    NetMsg<NETMSG_ADDCOMMANDTOLIST> m{.objNr = obj->sHostObjNr};
    WriteCmdNode(*node, m.node.data());
    net_post(m);
    if (node->pszText1)
        WriteText(1, node->pszText1);
    if (node->pszText2)
        WriteText(2, node->pszText2);
    SendPackage(g_lGameTick);
}

} // namespace

// The list takes over the node. With a null object nothing is linked, pLastAdded stays as it was
// and the caller still owns the node.
void CGroupCmdUtils::appendCmd(_OBJECT* obj, CCmdNode* node)
{
    if (!obj || !node)
        return;
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    CCmdList* list = m.pCmdList;
    // Members already share a list that has a tail, so linking behind the tail is enough and no
    // member pointer changes. A list record without nodes falls through and is reused below.
    if (list && list->pLast) {
        node->pPrev = list->pLast;
        node->pNext = nullptr;
        list->pLast->pNext = node;
        list->pLast = node;
        pLastAdded = node;
        return;
    }
    if (!list)
        list = new CCmdList;
    node->pPrev = node->pNext = nullptr;
    list->pFirst = list->pLast = node;
    // An object without a group keeps the list to itself and gets no status effect. In a group
    // every member must receive the same pointer, or some would not see the commands.
    if (!m.pCmdGroupList) {
        m.pCmdList = list;
    } else {
        const bool host = ObjIsHost();
        ForEachCmdMember(obj, [&](_OBJECT* member) {
            member->cmdGroupMembership.pCmdList = list;
            // The effect is posted only when AddStatusEffect reports success and this machine is
            // the host.
            if (AddStatusEffect(kNewOrdersEffect, kNewOrdersEffectTime, member->aStatusEffects, 0, 0) && host) {
                net_post(NetMsg<NETMSG_GPE_ADD>{
                    .objNr = member->sObjNr,
                    .kind = kNewOrdersEffect,
                    .time = kNewOrdersEffectTime,
                    .value = 0,
                    .flags = 0});
            }
        });
    }
    pLastAdded = node;
}

void CGroupCmdUtils::commitCmd(_OBJECT* obj)
{
    // Objects of other classes leave here, so their appended nodes stay in the list without being
    // mirrored and no flags change.
    if (!obj || g_ItemDb.getInt(obj->sGroup, COL_CLASS) != 3)
        return;
    CCmdNode* node = pLastAdded;
    if (node && ObjIsHost())
        MirrorAppendedCmd(obj, node);
    // New work ends the completed state of the whole group, including members that already stood
    // at the end of the list.
    ForEachCmdMember(obj, [](_OBJECT* member) { member->lCmdFlags &= ~CMDFLAG_COMPLETED; });
    if (node && (node->lCmdFlags & CMDNODE_ORDERSTART) && obj->cmdGroupMembership.pCmdList)
        obj->cmdGroupMembership.pCmdList->pLastOrder = node;
    if (CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership))
        group->lAttrs &= ~CMDGROUP_WORK_BITS;
}

CCmdNode* CGroupCmdUtils::addSimpleCmd(int16_t kind, _OBJECT* obj, uint32_t flags)
{
    return addPosCmd(kind, -1, -1, obj, flags);
}

// Returns the appended node, still uncommitted. Without an object no list took the node, so it is
// deleted here and null is returned.
CCmdNode* CGroupCmdUtils::addPosCmd(int16_t kind, int32_t x, int32_t y, _OBJECT* obj, uint32_t flags)
{
    CCmdNode* node = NewCmdNode(kind, x, y, nullptr);
    node->lCmdFlags = flags;
    appendCmd(obj, node);
    if (!obj)
        delete node;
    return obj ? node : nullptr;
}

// Must run between the append and the commit. All four values are stored, but the flag bits tell
// which ones count: (7, kCmdParamNone, 3, kCmdParamNone) sets only the A and C bits. Bits already
// set on the node are kept.
void CGroupCmdUtils::setCmdParams(int16_t a, int16_t b, int16_t c, int16_t d)
{
    CCmdNode* node = pLastAdded;
    if (!node)
        return;
    node->sParamA = a;
    node->sParamB = b;
    node->sParamC = c;
    node->sParamD = d;
    node->lCmdFlags |= CMDNODE_PARAM_A;
    if (b != kCmdParamNone)
        node->lCmdFlags |= CMDNODE_PARAM_B;
    if (c != kCmdParamNone)
        node->lCmdFlags |= CMDNODE_PARAM_C;
    if (d != kCmdParamNone)
        node->lCmdFlags |= CMDNODE_PARAM_D;
}

// The sign of n gives the direction. Kind 0 moves exactly n links, while kinds 1 and 2 count
// matching nodes beginning with the start node itself. With labels on A and C in the chain A B C,
// n = 1 from A gives A, n = 2 gives C, and n = 1 from B gives C.
CCmdNode* CGroupCmdUtils::getOfsCmd(int32_t kind, CCmdNode* node, int16_t n)
{
    if (kind == 0) {
        for (int32_t i = 0; node && i < (n < 0 ? -n : n); ++i)
            node = n > 0 ? node->pNext : node->pPrev;
        return node;
    }
    uint32_t mask = 0;
    if (kind == 1)
        mask = CMDNODE_LABEL;
    else if (kind == 2)
        mask = CMDNODE_MAIN;
    else {
        ReportAssertion("CGroupCmdUtils::getOfsCmd", "GroupCmdUtils", 699);
        return nullptr;
    }
    if (n == 0)
        return node;
    const int32_t wanted = n < 0 ? -n : n;
    int32_t count = 0;
    for (; node; node = n > 0 ? node->pNext : node->pPrev)
        if ((node->lCmdFlags & mask) && ++count == wanted)
            return node;
    return nullptr;
}

bool CGroupCmdUtils::isLastMainCmd(const CCmdNode* node)
{
    if (!node)
        return false;
    for (const CCmdNode* n = node->pNext; n; n = n->pNext)
        if (n->lCmdFlags & CMDNODE_MAIN)
            return false;
    return true;
}

// Skips to the next main command first, so moves that sit between this node and that command are
// ignored. From there on every node is checked, main or not. With no later main command the answer
// is true.
bool CGroupCmdUtils::isLastMovementMainCmd(const CCmdNode* node)
{
    if (!node)
        return false;
    const CCmdNode* main = node->pNext;
    while (main && !(main->lCmdFlags & CMDNODE_MAIN))
        main = main->pNext;
    for (const CCmdNode* n = main; n; n = n->pNext)
        if (IsMove(n->sCmd))
            return false;
    return true;
}

CCmdNode* CGroupCmdUtils::findPrevFlaggedCmd(_OBJECT* obj, CCmdNode* node, uint32_t mask)
{
    // The membership check keeps the walk from running through a chain that belongs to another
    // list.
    if (!obj || !node || IndexOfCommand(obj->cmdGroupMembership.pCmdList, node) < 0)
        return nullptr;
    for (CCmdNode* n = node->pPrev; n; n = n->pPrev)
        if ((n->lCmdFlags & mask) == mask)
            return n;
    return nullptr;
}

void CGroupCmdUtils::activateFirstCmd(_OBJECT* obj)
{
    const CCmdList* list = obj ? obj->cmdGroupMembership.pCmdList : nullptr;
    if (!list || !list->pLast)
        return;
    // Starts one before the tail, so the tail itself is never changed. The walk stops at the first
    // main command found, whether or not it was a landing move.
    for (CCmdNode* n = list->pLast->pPrev; n; n = n->pPrev)
        if (n->lCmdFlags & CMDNODE_MAIN) {
            if (n->sCmd == GROUPCMD_GO_LAND)
                n->sCmd = GROUPCMD_GO;
            return;
        }
}

// With a null object x and y are left untouched, so the caller must have set them beforehand.
void CGroupCmdUtils::getBasePos(_OBJECT* obj, int16_t* x, int16_t* y)
{
    if (!obj)
        return;
    const CCmdGroupMembership& m = obj->cmdGroupMembership;
    for (const CCmdNode* n = m.pCmdList ? m.pCmdList->pLast : nullptr; n; n = n->pPrev)
        if (n->lCmdFlags & CMDNODE_POSITION) {
            *x = static_cast<int16_t>(n->lDestX);
            *y = static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(n->lDestY) + do_obj_getHeightOffset(obj)));
            return;
        }
    const float lift = static_cast<float>(obj->sObjHeight) / kIsoHeight;
    if (m.pCmdGroupList) {
        // The cell packs the column in the low 16 bits and the row in the high ones; cells are 16
        // units wide and 8 reaches the centre. Cell 0x00030005 gives x = 5 * 16 + 8 = 88 and y = 3
        // * 16 + 8 = 56, less the lift.
        const int32_t cell = GetGroupCenterCell(m.pCmdGroupList);
        *x = static_cast<int16_t>((cell & 0xffff) * 16 + 8);
        *y = static_cast<int16_t>(static_cast<int32_t>(static_cast<float>((cell >> 16) * 16 + 8) - lift));
        return;
    }
    *x = static_cast<int16_t>(static_cast<int32_t>(obj->sOffsetX + obj->fX));
    *y = static_cast<int16_t>(static_cast<int32_t>(obj->sOffsetY + obj->fY - lift));
}

bool CGroupCmdUtils::hasTargetNear(_OBJECT* obj, int32_t x, int32_t y)
{
    const CCmdList* list = obj ? obj->cmdGroupMembership.pCmdList : nullptr;
    for (const CCmdNode* n = list ? list->pLast : nullptr; n; n = n->pPrev) {
        // The latest mark decides alone: if it is too far away, older marks are not tried. The
        // bounds are inclusive, so a mark at x = 100 accepts 80 to 120. A node carrying both flags
        // counts as a mark, because this test comes before the barrier test.
        if (n->lCmdFlags & CMDNODE_TARGETMARK)
            return x >= n->lDestX - kMarkPickDistance && x <= n->lDestX + kMarkPickDistance &&
                   y >= n->lDestY - kMarkPickDistance && y <= n->lDestY + kMarkPickDistance;
        if (n->lCmdFlags & CMDNODE_BARRIER)
            return false;
    }
    return false;
}

bool CGroupCmdUtils::isWaitingForOthers(_OBJECT* obj)
{
    const CCmdList* list = obj ? obj->cmdGroupMembership.pCmdList : nullptr;
    if (!list || !list->pLast || g_ItemDb.getCount(obj->sGroup, COL_WAITS_FOR_OTHERS) <= 0)
        return false;
    if (list->pLast->sCmd == GROUPCMD_WAITFOROTHERS)
        return true;
    // Without a closing wait command, a target mark newer than the last barrier also counts as
    // waiting.
    for (const CCmdNode* n = list->pLast; n; n = n->pPrev) {
        if (n->lCmdFlags & CMDNODE_TARGETMARK)
            return true;
        if (n->lCmdFlags & CMDNODE_BARRIER)
            return false;
    }
    return false;
}

// The text lives in a static buffer that the next call overwrites, so a caller that needs it
// longer must copy it.
const char* CGroupCmdUtils::getMemberLabel(_OBJECT* obj, const CCmdNode* node)
{
    static std::string label;
    label.clear();
    if (!obj)
        return label.c_str();
    int32_t index = 0;
    ForEachCmdMember(obj, [&](_OBJECT* member) {
        if (member->cmdGroupMembership.pCurrentCmd == node) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "[%d(%d)] ", index, member->cmdGroupMembership.sCmdState);
            label += entry;
        }
        // Counts every member, matching or not, so the printed index is the position in the group.
        ++index;
    });
    return label.c_str();
}

void CGroupCmdUtils::addWaitForTrigger(_OBJECT* obj, int16_t trigger)
{
    // Null comes back only for a null object, and then the trigger's count must not grow.
    if (!addSimpleCmd(GROUPCMD_WAITFORTRIGGER, obj, CMDNODE_MAIN | CMDNODE_PARAM_A | CMDNODE_LASTING))
        return;
    // Set before the commit so that the mirrored node carries the trigger.
    pLastAdded->sParamA = trigger;
    commitCmd(obj);
    gTriggers.addToCount(trigger, 1);
}

CCmdNode* GetCommandAt(const _OBJECT* obj, int32_t n)
{
    if (!obj || !obj->cmdGroupMembership.pCmdList || n < 0)
        return nullptr;
    CCmdNode* node = obj->cmdGroupMembership.pCmdList->pFirst;
    for (; node && n > 0; --n)
        node = node->pNext;
    return node;
}

int32_t IndexOfCommand(const CCmdList* list, const CCmdNode* node)
{
    if (!list || !node)
        return -1;
    int32_t i = 0;
    for (const CCmdNode* n = list->pFirst; n; n = n->pNext, ++i)
        if (n == node)
            return i;
    return -1;
}

// For a group, the member farthest along decides. With members at indices 2 and 5 and main
// commands at 0 and 4, the walk back from 5 returns node 4. If no member has a current node in the
// list, the first node is returned.
CCmdNode* GetActiveCommand(const _OBJECT* obj)
{
    if (!obj)
        return nullptr;
    const CCmdGroupMembership& m = obj->cmdGroupMembership;
    if (!m.pCmdGroupList)
        return m.pCurrentCmd;
    if (!m.pCmdList)
        return nullptr;
    CCmdNode* farthest = nullptr;
    int32_t farthestIndex = -1;
    for (CObjectList::Node* n = m.pCmdGroupList->first(); n; n = n->pNext) {
        CCmdNode* cur = static_cast<_OBJECT*>(n->pObj)->cmdGroupMembership.pCurrentCmd;
        // A null or foreign current node gives -1 and so never beats the starting value; on a tie
        // the earlier member's node stays.
        const int32_t index = IndexOfCommand(m.pCmdList, cur);
        if (index > farthestIndex)
            farthestIndex = index, farthest = cur;
    }
    for (CCmdNode* node = farthest; node; node = node->pPrev)
        if (node->lCmdFlags & CMDNODE_MAIN)
            return node;
    return m.pCmdList->pFirst;
}

// The loop keeps overwriting its result, so the last patrol jump in the list wins. Its destination
// is matched exactly against the way marks, and the first node with that mark is where the patrol
// begins.
CCmdNode* GetPatrolBeginCommand(const _OBJECT* obj)
{
    if (!obj || !obj->cmdGroupMembership.pCmdList)
        return nullptr;
    const CCmdList* list = obj->cmdGroupMembership.pCmdList;
    const CCmdNode* patrol = nullptr;
    for (const CCmdNode* n = list->pFirst; n; n = n->pNext)
        if (n->sCmd == GROUPCMD_JMP_PATROLBEGIN)
            patrol = n;
    if (!patrol)
        return nullptr;
    for (CCmdNode* n = list->pFirst; n; n = n->pNext)
        if (n->lMarkX == patrol->lDestX && n->lMarkY == patrol->lDestY)
            return n;
    return nullptr;
}

CCmdNode* FindCommandAtPos(const _OBJECT* obj, int32_t x, int32_t y)
{
    if (!obj || !obj->cmdGroupMembership.pCmdList)
        return nullptr;
    // Only x is tested for the -1 marker; the hook then supplies the position. Without a hook
    // there is no position to search, so the result is null.
    if (x == -1) {
        const ObjectCmdHooks& hooks = GetObjectHooks().cmds;
        if (!hooks.mouseMapPosition)
            return nullptr;
        hooks.mouseMapPosition(x, y);
    }
    for (CCmdNode* n = obj->cmdGroupMembership.pCmdList->pFirst; n; n = n->pNext)
        if (n->lMarkX >= x - kMarkPickDistance && n->lMarkX <= x + kMarkPickDistance &&
            n->lMarkY >= y - kMarkPickDistance && n->lMarkY <= y + kMarkPickDistance)
            return n;
    return nullptr;
}

bool HasPatrolCommand(const _OBJECT* obj)
{
    if (!obj || !(obj->lCmdFlags & CMDFLAG_PATROL) || !obj->cmdGroupMembership.pCmdList)
        return false;
    for (const CCmdNode* n = obj->cmdGroupMembership.pCmdList->pFirst; n; n = n->pNext)
        if (n->sCmd == GROUPCMD_JMP_PATROLBEGIN)
            return true;
    return false;
}

// Standing on the tail is not the end while patrolling, since the patrol jump leads back into the
// list.
bool IsAtLastCommand(const _OBJECT* obj)
{
    if (!obj || !obj->cmdGroupMembership.pCmdList)
        return false;
    return obj->cmdGroupMembership.pCurrentCmd == obj->cmdGroupMembership.pCmdList->pLast && !HasPatrolCommand(obj);
}

void AdvanceCommand(_OBJECT* obj)
{
    if (!obj || !obj->cmdGroupMembership.pCmdList)
        return;
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    CCmdList* list = m.pCmdList;
    if (m.pCurrentCmd && m.pCurrentCmd->pNext) {
        m.pCurrentCmd = m.pCurrentCmd->pNext;
        // Reaching a closing NOP completes the member at once, without a further call.
        if (m.pCurrentCmd == list->pLast && m.pCurrentCmd->sCmd == GROUPCMD_NOP)
            obj->lCmdFlags |= CMDFLAG_COMPLETED;
        return;
    }
    CCmdNode* tail = list->pLast;
    // The first member to run past the tail appends the NOP and moves onto it. Others then reach
    // it through pNext, and a member already on it stays there, so the list does not grow with
    // each call.
    if (tail && tail->sCmd != GROUPCMD_NOP) {
        CGroupCmdUtils::addPosCmd(GROUPCMD_NOP, tail->lParamX, tail->lParamY, obj, CMDNODE_MAIN);
        // Clients hold the same list: the closing node reaches them as every appended one does.
        if (ObjIsHost() && g_ItemDb.getInt(obj->sGroup, COL_CLASS) == 3)
            MirrorAppendedCmd(obj, list->pLast);
        m.pCurrentCmd = list->pLast;
    } else if (tail) {
        m.pCurrentCmd = tail;
    }
    obj->lCmdFlags |= CMDFLAG_COMPLETED;
}

// Only sets the advance flag and resets the state; pCurrentCmd is not changed here.
void RewindCommandList(_OBJECT* obj)
{
    if (!obj || !obj->cmdGroupMembership.pCmdList)
        return;
    obj->lCmdFlags |= CMDFLAG_ADVANCE;
    obj->cmdGroupMembership.sCmdState = 0;
}

void InsertCommandIntoListAfter(CCmdNode* node, CCmdNode* after, _OBJECT* obj)
{
    if (!node || !after || !obj)
        return;
    ForEachCmdMember(obj, [](_OBJECT* member) { member->lCmdFlags &= ~CMDFLAG_COMPLETED; });
    CCmdList* list = obj->cmdGroupMembership.pCmdList;
    // Taken before linking, because clients find the place by the index of the preceding node, not
    // by pointer. If that node is not in the list, the insert is not mirrored.
    const int32_t index = IndexOfCommand(list, after);
    if (index >= 0 && ObjIsHost()) {
        NetMsg<NETMSG_INSERTCOMMANDINTOLISTAFTER> m{.objNr = obj->sHostObjNr, .index = static_cast<int16_t>(index)};
        WriteCmdNode(*node, m.node.data());
        net_post(m);
    }
    // The new node copies the old successor before after->pNext is overwritten; otherwise the rest
    // of the chain would be lost.
    node->pPrev = after;
    node->pNext = after->pNext;
    if (after->pNext)
        after->pNext->pPrev = node;
    after->pNext = node;
    // Inserting behind the tail must move pLast too, or the next append would link over the new
    // node.
    if (list && list->pLast == after)
        list->pLast = node;
}

} // namespace km
