// Control groups: assignment, the per-frame rebuild by representative, "[qs]" and the digit keys.
#include "control/ControlGroups.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "services/SaveGameStream.h"

#include <array>
#include <cmath>
#include <vector>

namespace km {

CControlGroups gControlGroups;
int32_t gLastSelectionTime = 0;

namespace {

constexpr int16_t kCommanderBonus = 1000;
constexpr uint32_t kGroupLeaderBit = 0x1;
// How many members ahead the frame's group check fetches the records.
constexpr size_t kFetchAhead = 8;
// Members closer than this to one of a cluster's members belong to it.
constexpr float kClusterReach = 512.0f;

int32_t g_cycleGroup = -1;
int32_t g_cycleIndex = 0;

int32_t MemberCount(const _OBJECT* obj)
{
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    return group ? group->lObjectCnt : 1;
}

int16_t Weight(const _OBJECT* obj)
{
    auto weight = static_cast<int16_t>(MemberCount(obj));
    if (MemberCount(obj) <= 1 && g_ItemDb.getInt(obj->sGroup, COL_GROUP_LEADER) != 0)
        weight = static_cast<int16_t>(weight + kCommanderBonus);
    else if (CCmdGroup::getAttribs(obj->cmdGroupMembership.pCmdGroup) & kGroupLeaderBit)
        weight = static_cast<int16_t>(weight + kCommanderBonus);
    return weight;
}

} // namespace

namespace {

void FetchRecord(const std::vector<CObjHandle>& members, size_t index)
{
    if (index >= members.size())
        return;
    const int16_t number = members[index].sObjNr;
    if (number >= 0 && number < kMainObjects)
        __builtin_prefetch(&gObjectArray[number].uid);
}

bool HandleNames(const CObjHandle& handle, const CTrackedObject* obj)
{
    if (handle.sObjNr < 0 || handle.sObjNr >= kMainObjects)
        return false;
    const _OBJECT* record = &gObjectArray[handle.sObjNr];
    return record == obj && record->uid == handle.uid;
}

// Whether a set already holds an object's command group (or the object alone) in the group's
// order, so that rebuilding it would change nothing. A handle naming a member's number and uid
// resolves to that member. This runs every frame over every member of every control group, and a
// group is a chain of nodes: the chain is walked from both ends at once, so that two node
// fetches are under way together; records are compared by address and fetched ahead from the
// handles' numbers.
bool SetIsGroupOf(const CObjectSet& set, const _OBJECT* obj)
{
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (!group)
        return set.size() == 1 && set.members().front().getObject() == obj;
    if (set.size() != group->lObjectCnt)
        return false;
    const std::vector<CObjHandle>& members = set.members();
    size_t low = 0, high = members.size();
    const CObjectList::Node* front = group->first();
    const CObjectList::Node* back = group->last();
    while (low < high) {
        if (!front || !back)
            return false;
        FetchRecord(members, low + kFetchAhead);
        if (!HandleNames(members[low], front->pObj))
            return false;
        front = front->pNext;
        if (++low == high)
            break;
        --high;
        FetchRecord(members, high >= kFetchAhead ? high - kFetchAhead : members.size());
        if (!HandleNames(members[high], back->pObj))
            return false;
        back = back->pPrev;
    }
    return true;
}

} // namespace

void CControlGroups::assign(int32_t n, int32_t goid)
{
    if (n < 0 || n >= kGroups)
        return;
    CObjectSet& set = groups[static_cast<size_t>(n)];
    _OBJECT* obj = goid == -1 ? nullptr : gObjectUidMap.getObject(goid);
    if (obj && SetIsGroupOf(set, obj))
        return;
    set.clear();
    if (!obj)
        return;
    if (CObjectList* group = obj->cmdGroupMembership.pCmdGroupList) {
        for (CObjectList::Node* node = group->first(); node; node = node->pNext)
            set.add(static_cast<_OBJECT*>(node->pObj));
    } else {
        set.add(obj);
    }
}

int32_t CControlGroups::getFirstObjectId(int32_t n) const
{
    if (n < 0 || n >= kGroups)
        return -1;
    const CObjectSet& set = groups[static_cast<size_t>(n)];
    if (set.size() == 0)
        return -1;
    const _OBJECT* first = set.members().front().getObject();
    return first ? first->goid : -1;
}

int32_t CControlGroups::findGroupOfObject(int32_t goid) const
{
    for (int32_t n = 0; n < kGroups; ++n)
        if (getFirstObjectId(n) == goid && goid != -1)
            return n;
    return -1;
}

void CControlGroups::update(int16_t local)
{
    if (!pendingIds.empty()) {
        for (size_t i = 0; i < pendingIds.size() && i < static_cast<size_t>(kGroups); ++i) {
            // A stored goid of another party's object would hand the player someone else's units.
            const _OBJECT* obj = pendingIds[i] == -1 ? nullptr : gObjectUidMap.getObject(pendingIds[i]);
            assign(static_cast<int32_t>(i), obj && obj->sParty == local ? pendingIds[i] : -1);
        }
        pendingIds.clear();
    }
    std::array<int32_t, kGroups> firsts{};
    for (int32_t n = 0; n < kGroups; ++n)
        firsts[static_cast<size_t>(n)] = getFirstObjectId(n);
    for (int32_t n = 0; n < kGroups; ++n) {
        CObjectSet& set = groups[static_cast<size_t>(n)];
        if (set.size() == 0)
            continue;
        // Nobody left or joined since the last frame and the first member may represent: the
        // group would be rebuilt as it is.
        if (const _OBJECT* first = set.members().front().getObject(); first && SetIsGroupOf(set, first)) {
            bool firstOfLower = false;
            for (int32_t k = 0; k < n && !firstOfLower; ++k)
                firstOfLower = firsts[static_cast<size_t>(k)] == first->goid;
            if (!firstOfLower)
                continue;
        }
        int16_t best = 0;
        const _OBJECT* representative = nullptr;
        // Members of one command group weigh the same, and a later one never wins a tie: each
        // command group is weighed once, by its first member that may represent.
        const CObjectList* lastWeighed = nullptr;
        for (const CObjHandle& handle : set.members()) {
            const _OBJECT* obj = handle.getObject();
            if (!obj)
                continue;
            const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
            if (group && group == lastWeighed)
                continue;
            bool firstOfLower = false;
            for (int32_t k = 0; k < n && !firstOfLower; ++k)
                firstOfLower = firsts[static_cast<size_t>(k)] == obj->goid;
            if (firstOfLower)
                continue;
            lastWeighed = group;
            const int16_t weight = Weight(obj);
            if (weight > best) {
                best = weight;
                representative = obj;
            }
        }
        assign(n, representative ? representative->goid : -1);
        firsts[static_cast<size_t>(n)] = getFirstObjectId(n);
    }
}

void CControlGroups::save(SaveWriter& out) const
{
    for (int32_t n = 0; n < kGroups; ++n)
        out.i32(getFirstObjectId(n));
}

bool CControlGroups::load(SaveReader& in)
{
    pendingIds.clear();
    const size_t available = in.left() / 4;
    for (int32_t n = 0; n < kGroups; ++n) {
        int32_t goid = -1;
        if (static_cast<size_t>(n) < available)
            in.i32(goid);
        pendingIds.push_back(goid);
    }
    in.skip(in.left());
    return true;
}

void CControlGroups::clear()
{
    for (CObjectSet& set : groups)
        set.clear();
    pendingIds.clear();
}

void do_col_copyList(_OBJECT* obj, std::vector<std::vector<_OBJECT*>>& clusters)
{
    clusters.clear();
    if (!obj)
        return;
    std::vector<_OBJECT*> members;
    if (CObjectList* group = obj->cmdGroupMembership.pCmdGroupList)
        for (CObjectList::Node* node = group->first(); node; node = node->pNext)
            members.push_back(static_cast<_OBJECT*>(node->pObj));
    if (members.empty())
        members.push_back(obj);
    std::vector<bool> taken(members.size(), false);
    for (size_t i = 0; i < members.size(); ++i) {
        if (taken[i])
            continue;
        clusters.emplace_back();
        std::vector<_OBJECT*>& cluster = clusters.back();
        cluster.push_back(members[i]);
        taken[i] = true;
        for (size_t c = 0; c < cluster.size(); ++c)
            for (size_t j = 0; j < members.size(); ++j)
                if (!taken[j] && std::hypot(cluster[c]->fX - members[j]->fX,
                                            cluster[c]->fY - members[j]->fY) < kClusterReach) {
                    taken[j] = true;
                    cluster.push_back(members[j]);
                }
    }
}

ControlGroupKeyHooks& GetControlGroupKeyHooks()
{
    static ControlGroupKeyHooks hooks;
    return hooks;
}

namespace {

int32_t Now()
{
    const auto& now = GetControlGroupKeyHooks().nowMs;
    return now ? now() : 0;
}

_OBJECT* FirstSelected()
{
    return static_cast<_OBJECT*>(GetFirstSelectedObject());
}

} // namespace

void ControlGroupAssignKey(int32_t n)
{
    _OBJECT* first = FirstSelected();
    if (!first)
        return;
    gControlGroups.assign(n, first->goid);
    if (const auto& sound = GetControlGroupKeyHooks().playSound)
        sound(kSoundGroupAssigned);
    gLastSelectionTime = Now();
}

void ControlGroupSelectKey(int32_t n)
{
    const int32_t goid = gControlGroups.getFirstObjectId(n);
    if (goid == -1)
        return;
    const ControlGroupKeyHooks& h = GetControlGroupKeyHooks();
    _OBJECT* first = FirstSelected();
    const int32_t now = Now();
    if (first && first->goid == goid && now - gLastSelectionTime < kControlGroupRecallMs) {
        g_cycleIndex = n == g_cycleGroup ? g_cycleIndex + 1 : 0;
        g_cycleGroup = n;
        std::vector<std::vector<_OBJECT*>> clusters;
        do_col_copyList(first, clusters);
        const _OBJECT* target = clusters[static_cast<size_t>(g_cycleIndex) % clusters.size()].front();
        if (h.centerView)
            h.centerView(static_cast<int32_t>(target->fX) + target->sOffsetX,
                         static_cast<int32_t>(target->fY) + target->sOffsetY);
    } else if (_OBJECT* obj = gObjectUidMap.getObject(goid); obj && h.selectAsClick) {
        h.selectAsClick(obj);
    }
    gLastSelectionTime = now;
}

bool ControlGroupKeyAction(int32_t action)
{
    if (action >= 670 && action <= 679)
        ControlGroupAssignKey(action - 670);
    else if (action >= 680 && action <= 689)
        ControlGroupSelectKey(action - 680);
    else
        return false;
    return true;
}

} // namespace km
