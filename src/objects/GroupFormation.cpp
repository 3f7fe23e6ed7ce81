// Formations of command groups: slot numbers, avoidance phases, placement, slot moves, the group
// step and the common unit step.
#include "objects/GroupFormation.h"

#include "kmgen_lib/ObjectList.h"
#include "objects/CmdGroups.h"
#include "objects/CmdList.h"
#include "objects/Object.h"

#include <algorithm>
#include <vector>

namespace km {
namespace {

// Number of distinct spreading slots. Groups with more members than this reuse the slots from 0
// again.
constexpr int32_t kSpreadSlots = 20;
constexpr float kAvoidancePeriodMs = 500.0f;

std::vector<_OBJECT*> Members(_OBJECT* obj)
{
    std::vector<_OBJECT*> members;
    ForEachCmdMember(obj, [&](_OBJECT* m) { members.push_back(m); });
    return members;
}

} // namespace

void do_group_assignSlots(_OBJECT* obj)
{
    if (!obj)
        return;
    CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    std::vector<_OBJECT*> members = Members(obj);
    if (list && members.size() >= 2) {
        // A stable sort leaves members with equal sRandom in their previous relative order.
        std::stable_sort(members.begin(), members.end(),
                         [](const _OBJECT* a, const _OBJECT* b) { return a->sRandom < b->sRandom; });
        std::vector<CTrackedObject*> order(members.begin(), members.end());
        list->assignInOrder(order.data(), static_cast<int32_t>(order.size()));
    }
    const int32_t n = static_cast<int32_t>(members.size());
    const int32_t whole = n / kSpreadSlots * kSpreadSlots;
    const int32_t rest = n % kSpreadSlots;
    for (int32_t i = 0; i < n; ++i) {
        // Full blocks of 20 take slots 0 to 19; the remainder is spaced evenly. With 23 members,
        // the last three get 20 / 3 = 6 apart: 0, 6, 12. When rest is 0, i stays below whole, so
        // the division is not reached.
        const int32_t slot = i < whole ? i % kSpreadSlots : kSpreadSlots / rest * (i % kSpreadSlots);
        members[static_cast<size_t>(i)]->sFormationSlot = static_cast<int16_t>(slot);
    }
    SortCmdGroupMembers(list);
}

void do_group_assignTimeOffsets(_OBJECT* obj)
{
    if (!obj)
        return;
    const std::vector<_OBJECT*> members = Members(obj);
    const float step = kAvoidancePeriodMs / static_cast<float>(members.size());
    float offset = 0.0f;
    for (_OBJECT* m : members) {
        // The fraction is cut only in the stored value, while offset keeps it, so rounding does
        // not build up. Three members get 0, 166 and 333.
        m->lGroupTimeOffset = static_cast<int32_t>(offset);
        offset += step;
    }
}

} // namespace km
