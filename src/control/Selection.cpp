// The selection list, selecting and locking, a client's predicted selections and the host's side
// of the selection requests.
#include "control/Selection.h"

#include "control/PartyRelations.h"
#include "control/SelectionGroups.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/record/Object.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/MouseCommands.h"

#include <algorithm>
#include <vector>

namespace km {

namespace {

// Keeps the local player's selection as one object list plus a bSelected flag on its objects, and
// handles both ends of the selection messages. Selecting and grouping act on the local list at
// once, note the result as a pending group under a new id, and send a preselection followed by a
// request with that id. The host side checks the sender, stores the preselection, and on the
// request takes from it what the player may still have, locks it and answers with the same id. The
// preselection must therefore reach the host before the request that uses it.
constexpr int32_t kSelectionEffect = 1;
constexpr int16_t kEffectDisplaySetting = 2;
constexpr int32_t kEventRectangleSelected = 538;
// Upper limit for one preselect message: 8192 entries still pass, 8193 drop the whole message.
constexpr int32_t kMostPreselected = 8192;
constexpr uint8_t kRelationAllied = 16;
constexpr uint8_t kRelationAlliedShared = 17;

// Created by the first call of List(); the code here goes through List() instead of reading the
// pointer itself.
CObjectList* g_selection = nullptr;

CObjectList& List()
{
    if (!g_selection)
        g_selection = CObjectList::create();
    return *g_selection;
}

// The object's command group in list order, or the object alone.
std::vector<_OBJECT*> GroupOf(_OBJECT* obj)
{
    std::vector<_OBJECT*> out;
    // A null or empty group list falls through to the object alone, so the result has at least one
    // entry for callers that loop over it.
    if (const CObjectList* members = obj->cmdGroupMembership.pCmdGroupList; members && members->lObjectCnt > 0) {
        for (const CObjectList::Node* n = members->first(); n; n = n->pNext)
            out.push_back(static_cast<_OBJECT*>(n->pObj));
        return out;
    }
    out.push_back(obj);
    return out;
}

// Sets flag and list entry together; ResetSelection and cui_deselectAll walk the list to clear the
// flags, so a flag set without an entry would stay set.
void AddToSelection(_OBJECT* obj)
{
    obj->bSelected = 1;
    List().insert(obj);
}

// A lock of -1 means nobody holds the object. With sLockParty 2 the result is false for player 2
// and true for player 3.
bool LockedForOthers(const _OBJECT* obj, int16_t player)
{
    return obj->sLockParty != -1 && obj->sLockParty != player;
}

// The id names the pending group on this client and comes back in the host's answer. The player
// field must be the sender's own number, or RequestFrom drops the message.
template <int16_t Id>
void WriteRequest(int32_t groupId)
{
    net_sendImm(NetMsg<Id>{.player = sThisPlayer, .groupId = groupId});
}

void BuildMenuFor(_OBJECT* obj)
{
    if (const auto& build = GetSelectionHooks().buildOrderMenu)
        build(obj);
}

// ---- host side ----

// A live object of the main pool with that number and uid: not dead, not marked for deletion.
_OBJECT* LiveObject(int16_t number, int32_t uid)
{
    _OBJECT* obj = MainObject(number);
    // The uid is compared as well as the number, so a reference to an object whose number now
    // belongs to another one is rejected instead of hitting the newcomer.
    if (!obj || static_cast<int32_t>(obj->uid) != uid || obj->bDead || obj->bDeleteMark || obj->sObjNr != number)
        return nullptr;
    return obj;
}

// Gives -1 for a player number outside 0 to kMaxPlayers - 1, which PlayerMayTake turns into a
// refusal.
int16_t PartyOfPlayer(int16_t player)
{
    return player >= 0 && player < kMaxPlayers ? gPlayers[player].sParty : int16_t(-1);
}

// What a player's own rectangle may take: its party's objects and those of a party of relation 16
// or 17 to it.
bool PlayerMayTake(int16_t player, const _OBJECT* obj)
{
    const int16_t party = PartyOfPlayer(player);
    if (party < 0)
        return false;
    if (obj->sParty == party)
        return true;
    // The relation is read from the player's party towards the object's party, in that direction
    // only.
    const uint8_t relation = gPartyRelations.relation(party, obj->sParty);
    return relation == kRelationAllied || relation == kRelationAlliedShared;
}

// The full test for taking an object: it exists, is neither dead nor marked for deletion, is not
// locked by another player, and belongs to the player's party or an allied one. A lock the player
// already holds does not stand in the way.
bool TakeableBy(int16_t player, const _OBJECT* obj)
{
    return obj && !obj->bDead && !obj->bDeleteMark && !LockedForOthers(obj, player) && PlayerMayTake(player, obj);
}

// Checks the body against its declared layout and the player field against the sender; false
// (with a log line) for a cut or foreign one.
template <int16_t Id>
bool RequestFrom(int16_t player, const uint8_t* payload, int32_t size, const char* name)
{
    // The size check has to come first, because the next step reads the player field out of the
    // payload.
    if (!net_bodyWhole(name, Id, payload, size))
        return false;
    const int16_t named = NetMsg<Id>::read(payload).player;
    // Also refuses a player without a selection set, so the request handlers can use
    // cui_playerSelection without a null test of their own.
    if (named != player || !cui_playerSelection(player)) {
        NetLogPrintf("[E] %s: player %d sent by player %d, dropped\n", name, named, player);
        return false;
    }
    return true;
}

void AnswerRequest(int16_t player, int32_t groupId)
{
    net_post(NetMsg<NETMSG_REQUESTPROCESSED>{.player = player, .groupId = groupId});
}

void LockFor(_OBJECT* obj, int16_t player)
{
    do_obj_setLockParty(player, obj);
}

void UnlockFor(_OBJECT* obj)
{
    // Clears the lock locally first; only a host then announces it, with number and uid so that
    // receivers can identify the object.
    obj->sLockParty = -1;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_UNLOCKOBJECT>{.objNr = obj->sObjNr, .uid = static_cast<int32_t>(obj->uid)});
    }
}

// The pre-selected objects the player may still take, in the set's order.
std::vector<_OBJECT*> TakeablePreselection(int16_t player)
{
    std::vector<_OBJECT*> out;
    const CObjectSet* pre = cui_playerPreselection(player);
    if (!pre)
        return out;
    // Tests each object again at the time of the request, since it may have died or been locked by
    // someone else after the preselection was stored.
    for (const CObjHandle& h : pre->members())
        if (_OBJECT* obj = h.getObject(); TakeableBy(player, obj))
            out.push_back(obj);
    return out;
}

// The player's selection set becomes the objects, each locked for the player.
void SelectForPlayer(int16_t player, const std::vector<_OBJECT*>& objects)
{
    // Adds to the set without clearing it. Callers that replace the selection clear it first,
    // while HostGroupObjects relies on the old members staying.
    CObjectSet* selection = cui_playerSelection(player);
    for (_OBJECT* obj : objects) {
        selection->add(obj);
        LockFor(obj, player);
    }
}

} // namespace

SelectionHooks& GetSelectionHooks()
{
    static SelectionHooks hooks;
    return hooks;
}

CObjectList* GetSelectionList()
{
    return &List();
}

_OBJECT* GetFirstSelected()
{
    return static_cast<_OBJECT*>(List().getFirst());
}

// Drops the selection locally without telling the host, unlike cui_deselectAll. The flags are
// cleared before the list, which is the only record of which objects carry them.
void ResetSelection()
{
    CObjectList& list = List();
    for (CObjectList::Node* n = list.first(); n; n = n->pNext)
        static_cast<_OBJECT*>(n->pObj)->bSelected = 0;
    list.flags &= ~CObjectList::Locked;
    list.clear();
}

void cui_deselectAll()
{
    CObjectList& list = List();
    for (CObjectList::Node* n = list.first(); n; n = n->pNext)
        static_cast<_OBJECT*>(n->pObj)->bSelected = 0;
    // The list lock refuses a list still reserved by the last clearing.
    list.flags &= ~CObjectList::Locked;
    LockAndClearObjectPtrs(__LINE__, &list, __FILE__);
    net_sendImm(NetMsg<NETMSG_ITIF_DESELECT>{.player = sThisPlayer});
}

void cui_selectObject(_OBJECT* obj)
{
    if (!obj)
        return;
    // An object in a pending group brings that whole group along, because the host may not have
    // formed it as a command group yet; otherwise its command group is used.
    if (CSelectionGroup* pending = cui_findGroupOf(obj)) {
        // Copied first: adding a group below may move the pending groups.
        const CObjectSet members = pending->set;
        for (const CObjHandle& h : members.members())
            if (_OBJECT* m = h.getObject()) {
                AddToSelection(m);
                m->lAttrs4 |= ATTR4_PENDING_SELECTION;
            }
    } else {
        for (_OBJECT* m : GroupOf(obj)) {
            AddToSelection(m);
            m->lAttrs4 |= ATTR4_PENDING_SELECTION;
        }
    }
    // Sends the whole selection list, including objects selected before this call, and does so
    // ahead of the request, which itself carries only an id.
    cui_sendPreselectList(&List());
    const int32_t id = cui_newSelectionGroupId();
    cui_addSelectionGroupFromList(&List(), id);
    WriteRequest<NETMSG_SELECTOBJECT>(id);
    BuildMenuFor(obj);
}

void cui_groupWithObject(_OBJECT* obj)
{
    if (!obj)
        return;
    // Collects only the objects being added, leaving out those locked by other players.
    CObjectSet joined;
    if (CSelectionGroup* pending = cui_findGroupOf(obj)) {
        for (const CObjHandle& h : pending->set.members())
            if (_OBJECT* m = h.getObject(); m && !LockedForOthers(m, sThisPlayer))
                joined.add(m);
    } else {
        for (_OBJECT* m : GroupOf(obj))
            if (!LockedForOthers(m, sThisPlayer))
                joined.add(m);
    }
    for (const CObjHandle& h : joined.members())
        if (_OBJECT* m = h.getObject())
            AddToSelection(m);
    const int32_t id = cui_newSelectionGroupId();
    // The pending group covers the full list, old and new objects, while the preselection sent
    // below names just the joining ones; the host still has the old ones in its selection set.
    cui_addSelectionGroupFromList(&List(), id);
    for (CObjectList::Node* n = List().first(); n; n = n->pNext)
        static_cast<_OBJECT*>(n->pObj)->lAttrs4 |= ATTR4_PENDING_SELECTION;
    cui_sendPreselectSet(joined);
    WriteRequest<NETMSG_GROUPOBJECTS>(id);
    BuildMenuFor(obj);
}

// Makes the objects in the rectangle a new pending group and splits the groups they came from.
// With A and B inside and A grouped with C, the set {A, C} shrinks to {C}, then {C} and {A, B} are
// both added under one id.
void cui_rectSelect(float xA, float yA, float xB, float yB)
{
    const auto& collect = GetSelectionHooks().collectRectObjects;
    if (!collect)
        return;
    CObjectList* scratch = CObjectList::create();
    collect(scratch, static_cast<int32_t>(xA), static_cast<int32_t>(yA), static_cast<int32_t>(xB),
            static_cast<int32_t>(yB));
    if (scratch->lObjectCnt == 0) {
        scratch->destroy();
        return;
    }
    // A: what lies inside; the notes: the groups those objects belong to, each once.
    CObjectSet inside;
    std::vector<const CObjectList*> cmdGroups;
    std::vector<const CSelectionGroup*> pendingGroups;
    for (const CObjectList::Node* n = scratch->first(); n; n = n->pNext) {
        _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        inside.add(o);
        if (o->lAttrs4 & ATTR4_PENDING_SELECTION) {
            if (const CSelectionGroup* g = cui_findGroupOf(o);
                g && std::find(pendingGroups.begin(), pendingGroups.end(), g) == pendingGroups.end())
                pendingGroups.push_back(g);
        } else if (const CObjectList* members = o->cmdGroupMembership.pCmdGroupList;
                   members && members->lObjectCnt >= 2 &&
                   std::find(cmdGroups.begin(), cmdGroups.end(), members) == cmdGroups.end()) {
            cmdGroups.push_back(members);
        }
    }
    scratch->destroy();
    std::vector<CObjectSet> touched;
    for (const CObjectList* members : cmdGroups) {
        CObjectSet set;
        for (const CObjectList::Node* n = members->first(); n; n = n->pNext)
            set.add(static_cast<_OBJECT*>(n->pObj));
        touched.push_back(std::move(set));
    }
    // The sets are copied before cui_addSelectionGroup runs, since adding may move the pending
    // groups these pointers refer to.
    for (const CSelectionGroup* g : pendingGroups)
        touched.push_back(g->set);
    for (CObjectSet& set : touched) {
        for (const CObjHandle& h : set.members())
            if (_OBJECT* m = h.getObject())
                m->lAttrs4 |= ATTR4_PENDING_SELECTION;
        // What remains of each group is its members outside the rectangle.
        set.removeRange(inside.members().data(), inside.members().data() + inside.members().size());
    }
    const int32_t id = cui_newSelectionGroupId();
    for (const CObjectSet& set : touched)
        cui_addSelectionGroup(set, id);
    cui_addSelectionGroup(inside, id);
    if (ObjIsClient()) {
        cui_sendPreselectSet(inside);
        WriteRequest<NETMSG_ITIF_RECTSELECT>(id);
    }
    if (!inside.members().empty())
        cui_selectObject(inside.members().front().getObject());
}

// Selects directly, without a pending group or a request. A client does not set the lock here;
// otherwise SetObjectLock covers the whole group, so one call with obj is enough.
void SelectObject(_OBJECT* obj)
{
    if (!obj)
        return;
    const auto& setting = GetSelectionHooks().displaySetting;
    const bool effect = setting && setting() == kEffectDisplaySetting;
    for (_OBJECT* m : GroupOf(obj)) {
        AddToSelection(m);
        if (effect)
            AssignObjectEffects(kSelectionEffect, m);
    }
    if (!ObjIsClient())
        SetObjectLock(obj, sThisPlayer);
    if (_OBJECT* first = GetFirstSelected())
        BuildMenuFor(first);
}

void SetObjectLock(_OBJECT* obj, int16_t player)
{
    if (!obj)
        return;
    // Locking for the local player itself keeps the selection (single player knows no player
    // number, so its objects read as locked by it).
    if (!ObjIsClient() && player != sThisPlayer && obj->sLockParty == sThisPlayer && obj->bSelected) {
        sOrderMode = 0;
        UnlockAllObjects();
        if (const auto& clear = GetSelectionHooks().clearOrderMenu)
            clear();
    }
    for (_OBJECT* m : GroupOf(obj))
        do_obj_setLockParty(player, m);
}

void HostClientPreselect(int16_t player, const uint8_t* payload, int32_t size)
{
    if (!RequestFrom<NETMSG_CLIENTPRESELECT>(player, payload, size, "NETMSG_CLIENTPRESELECT"))
        return;
    const auto m = NetMsg<NETMSG_CLIENTPRESELECT>::read(payload);
    const auto count = static_cast<int32_t>(m.entries.count());
    // Checked before the clear below, so an oversized message leaves the earlier preselection as
    // it was.
    if (count > kMostPreselected) {
        NetLogPrintf("[E] NETMSG_CLIENTPRESELECT: %d entries, dropped\n", count);
        return;
    }
    CObjectSet* pre = cui_playerPreselection(player);
    pre->clear();
    for (size_t i = 0; i < m.entries.count(); ++i) {
        const NetObjectRef entry = m.entries.record(i);
        _OBJECT* obj = LiveObject(entry.objNr, entry.uid);
        // Locks are not looked at here; TakeablePreselection tests them when a request uses the
        // set.
        if (obj && PlayerMayTake(player, obj))
            pre->add(obj);
    }
}

void HostSelectObject(int16_t player, const uint8_t* payload, int32_t size)
{
    if (!RequestFrom<NETMSG_SELECTOBJECT>(player, payload, size, "NETMSG_SELECTOBJECT"))
        return;
    cui_playerSelection(player)->clear();
    SelectForPlayer(player, TakeablePreselection(player));
    AnswerRequest(player, NetMsg<NETMSG_SELECTOBJECT>::read(payload).groupId);
}

// Joins the preselected objects to the command group of the first object that still exists in the
// player's selection. Without such an object, or if it is no longer takeable, they are only
// selected and locked, not grouped.
void HostGroupObjects(int16_t player, const uint8_t* payload, int32_t size)
{
    if (!RequestFrom<NETMSG_GROUPOBJECTS>(player, payload, size, "NETMSG_GROUPOBJECTS"))
        return;
    CObjectSet* selection = cui_playerSelection(player);
    selection->purge();
    _OBJECT* first = nullptr;
    for (const CObjHandle& h : selection->members())
        if ((first = h.getObject()))
            break;
    const std::vector<_OBJECT*> joining = TakeablePreselection(player);
    if (first && TakeableBy(player, first))
        for (_OBJECT* obj : joining)
            if (obj != first && !(obj->cmdGroupMembership.pCmdGroupList &&
                                  obj->cmdGroupMembership.pCmdGroupList == first->cmdGroupMembership.pCmdGroupList))
                AppendCmdGroup(obj, first, false, true, true);
    SelectForPlayer(player, joining);
    AnswerRequest(player, NetMsg<NETMSG_GROUPOBJECTS>::read(payload).groupId);
}

void HostRectSelect(int16_t player, const uint8_t* payload, int32_t size)
{
    if (!RequestFrom<NETMSG_ITIF_RECTSELECT>(player, payload, size, "NETMSG_ITIF_RECTSELECT"))
        return;
    const std::vector<_OBJECT*> inside = TakeablePreselection(player);
    // The event goes to whole groups, each object once, and before regrouping, while the old
    // groups can still be read. With A and B inside and A grouped with C, it fires for A, C and B,
    // but only A and B form the new group.
    std::vector<_OBJECT*> everyone;
    CObjectSet seen;
    for (_OBJECT* obj : inside)
        for (_OBJECT* m : GroupOf(obj))
            if (TakeableBy(player, m) && seen.add(m))
                everyone.push_back(m);
    for (_OBJECT* obj : everyone)
        do_event_fire(obj, kEventRectangleSelected, false);
    if (!inside.empty()) {
        _OBJECT* first = inside.front();
        // All are released before the first append, so no old group is carried into the new one,
        // which is built around the first object.
        for (_OBJECT* obj : inside)
            ReleaseFromCmdGroup(obj);
        for (size_t i = 1; i < inside.size(); ++i)
            AppendCmdGroup(inside[i], first, false, true, true);
        cui_playerSelection(player)->clear();
        SelectForPlayer(player, inside);
    }
    // Answered even when nothing could be taken, so the request's id is reported as processed
    // either way.
    AnswerRequest(player, NetMsg<NETMSG_ITIF_RECTSELECT>::read(payload).groupId);
}

void HostDeselect(int16_t player, const uint8_t* payload, int32_t size)
{
    if (!RequestFrom<NETMSG_ITIF_DESELECT>(player, payload, size, "NETMSG_ITIF_DESELECT"))
        return;
    CObjectSet* selection = cui_playerSelection(player);
    for (const CObjHandle& h : selection->members())
        if (_OBJECT* obj = h.getObject(); obj && obj->sLockParty == player)
            UnlockFor(obj);
    selection->clear();
}

// Skips dead objects and those marked for deletion without removing them; null means no set or no
// usable member.
_OBJECT* FirstOfPlayerSelection(int16_t player)
{
    const CObjectSet* selection = cui_playerSelection(player);
    if (!selection)
        return nullptr;
    for (const CObjHandle& h : selection->members())
        if (_OBJECT* obj = h.getObject(); obj && !obj->bDead && !obj->bDeleteMark)
            return obj;
    return nullptr;
}

bool PlayerMayOrder(int16_t player, const _OBJECT* obj)
{
    return obj && PlayerMayTake(player, obj);
}

// Hands the selection list and the locking function to the object code through its hooks.
void InstallSelection()
{
    GetObjectHooks().later.selectionList = [] { return GetSelectionList(); };
    GetStateSyncHooks().SetObjectLock = SetObjectLock;
}

} // namespace km
