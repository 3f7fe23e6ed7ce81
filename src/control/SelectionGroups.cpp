// Pending selection groups of a client, the host's per-player object sets and message 220.
#include "control/SelectionGroups.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/Session.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/Log.h"

#include <vector>

namespace km {

namespace {

// Groups stand in the order they were added, newest last, and cui_findGroupOf depends on that
// order. Several entries may share an id, and one object may be in more than one entry.
std::vector<CSelectionGroup> g_groups;
int32_t g_lastId = 0;
std::vector<CObjectSet> g_preselections(kPlayerSetCount);
std::vector<CObjectSet> g_selections(kPlayerSetCount);

// A number outside the table gives null, so callers of cui_playerPreselection and
// cui_playerSelection have to test the result. With kPlayerSetCount at 9, numbers 0 to 8 are
// valid.
CObjectSet* PlayerSet(std::vector<CObjectSet>& sets, int32_t player)
{
    return player >= 0 && player < static_cast<int32_t>(sets.size()) ? &sets[static_cast<size_t>(player)] : nullptr;
}

void SetPendingMark(const CObjectSet& set, bool on)
{
    // Members are held as handles, so an object that has gone resolves to null and is passed over.
    for (const CObjHandle& h : set.members())
        if (_OBJECT* obj = h.getObject())
            obj->lAttrs4 = on ? obj->lAttrs4 | ATTR4_PENDING_SELECTION : obj->lAttrs4 & ~ATTR4_PENDING_SELECTION;
}

using Preselect = NetMsg<NETMSG_CLIENTPRESELECT>;

// True when message 220 can carry n entries in one package; else a log line.
bool PreselectFits(int32_t n)
{
    if (!ObjIsClient())
        return false;
    const int32_t length = Preselect::entriesUnit * n + 6;
    if (length > kLargestMessage) {
        log_printf("[E] cui_sendPreselect: %d objects do not fit one package, the pre-selection is not sent\n", n);
        return false;
    }
    return true;
}

// An entry names the object by the host's number and its uid.
void AddPreselectEntry(std::vector<uint8_t>& entries, const _OBJECT* obj)
{
    uint8_t entry[Preselect::entriesUnit];
    // The entry is a 2-byte number followed by a 4-byte uid. It carries sHostObjNr because the
    // receiver cannot look up this client's own sObjNr.
    km::bytes::putI16(entry, obj->sHostObjNr);
    km::bytes::putI32(entry + 2, static_cast<int32_t>(obj->uid));
    entries.insert(entries.end(), entry, entry + sizeof entry);
}

void SendPreselect(const std::vector<uint8_t>& entries)
{
    net_sendImm(Preselect{.player = sThisPlayer, .entries = entries});
}

} // namespace

int32_t cui_newSelectionGroupId()
{
    return ++g_lastId;
}

void cui_addSelectionGroup(const CObjectSet& set, int32_t id)
{
    // Adding a group does not set the pending bit on its objects; cui_markPendingObjects does that
    // for all groups at once.
    g_groups.push_back(CSelectionGroup{set, id});
}

void cui_addSelectionGroupFromList(const CObjectList* list, int32_t id)
{
    CSelectionGroup group;
    group.lId = id;
    if (list)
        for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
            group.set.add(static_cast<const _OBJECT*>(n->pObj));
    g_groups.push_back(std::move(group));
}

CSelectionGroup* cui_findGroupOf(const _OBJECT* obj)
{
    if (!obj)
        return nullptr;
    // Walking from the back makes the newest request win when an object is in several. The result
    // points into g_groups, so adding or removing a group can invalidate it.
    for (auto it = g_groups.rbegin(); it != g_groups.rend(); ++it)
        if (it->set.contains(obj->sObjNr))
            return &*it;
    return nullptr;
}

void cui_removeSelectionGroup(int32_t id)
{
    // Counting down keeps the remaining indexes right after an erase, and the loop runs on because
    // one rectangle request can leave several groups with this id.
    for (size_t i = g_groups.size(); i-- > 0;)
        if (g_groups[i].lId == id) {
            SetPendingMark(g_groups[i].set, false);
            g_groups.erase(g_groups.begin() + static_cast<std::ptrdiff_t>(i));
        }
    // The loop above cleared the bit even on objects that another group still holds. With an
    // object in groups 3 and 4, removing 3 clears its bit and this call sets it again.
    cui_markPendingObjects();
    const auto& hook = GetObjectHooks().later.selectionList;
    CObjectList* selection = hook ? hook() : nullptr;
    if (!selection)
        return;
    for (CObjectList::Node* n = selection->first(); n;) {
        // The successor is read first because remove takes the current node out of the list.
        CObjectList::Node* next = n->pNext;
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        // A lock of -1 (nobody) or of this player keeps the object selected.
        if (obj->sLockParty != -1 && obj->sLockParty != sThisPlayer) {
            obj->bSelected = 0;
            selection->remove(obj);
        }
        n = next;
    }
}

void cui_markPendingObjects()
{
    for (const CSelectionGroup& g : g_groups)
        SetPendingMark(g.set, true);
}

void cui_clearGroups()
{
    g_lastId = 0;
    g_groups.clear();
}

const std::vector<CSelectionGroup>& cui_pendingGroups()
{
    return g_groups;
}

void cui_resetGroupSlots()
{
    g_preselections.assign(kPlayerSetCount, CObjectSet{});
    g_selections.assign(kPlayerSetCount, CObjectSet{});
}

CObjectSet* cui_playerPreselection(int32_t player)
{
    return PlayerSet(g_preselections, player);
}

CObjectSet* cui_playerSelection(int32_t player)
{
    return PlayerSet(g_selections, player);
}

void cui_sendPreselectList(const CObjectList* list)
{
    if (!list || !PreselectFits(list->lObjectCnt))
        return;
    std::vector<uint8_t> entries;
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        AddPreselectEntry(entries, static_cast<const _OBJECT*>(n->pObj));
    SendPreselect(entries);
}

void cui_sendPreselectSet(const CObjectSet& set)
{
    // Counts with the same test that the writing loop below uses, so the size check matches what
    // is sent.
    int32_t live = 0;
    for (const CObjHandle& h : set.members())
        live += h.getObject() ? 1 : 0;
    // Every member is written; one whose record has gone cannot be named, so the count says so.
    if (!PreselectFits(live))
        return;
    std::vector<uint8_t> entries;
    for (const CObjHandle& h : set.members())
        if (const _OBJECT* obj = h.getObject())
            AddPreselectEntry(entries, obj);
    SendPreselect(entries);
}

void InstallSelectionGroups()
{
    // The lambda looks the set up on each call, so it needs no renewal after cui_resetGroupSlots,
    // and a number out of range answers null.
    GetObjectHooks().shell.playerObjectSet = [](int32_t number) -> const CObjectSet* {
        return cui_playerSelection(number);
    };
}

} // namespace km
