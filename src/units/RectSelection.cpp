// The selection rectangle's filter: one party, the most common type and mode, sorted and trimmed.
#include "units/RectSelection.h"

#include "control/PartyRelations.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdNode.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/PlayerInputMode.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/ObjectListSorting.h"

#include <algorithm>
#include <array>
#include <utility>

namespace km {

namespace {

// The query is wider than the rectangle because an object's picture can lie away from its map
// position; CentreInside then makes the exact test.
constexpr int32_t kGrowth = 512;
constexpr int32_t kModes = 4;
constexpr int32_t kMaxCommanders = 64;
constexpr int32_t LFLAG_NOT_SELECTABLE = 1 << 14;
constexpr int32_t CMDFLAG_NOT_SELECTABLE = 1 << 15;
constexpr uint32_t NODE_NOT_SELECTABLE = 1u << 22;
constexpr uint32_t kCountsEachClassFlag = 0x800;
constexpr uint8_t kRelationAllied = 16;
constexpr uint8_t kRelationAlliedShared = 17;
constexpr int16_t kLockedForEveryone = -32768;

// Per (type row, mode) counts; only the touched entries are cleared again, so a call costs what
// the rectangle holds and allocates nothing.
std::array<int32_t, kRectSelectionMaxItems * kModes> g_counts{};
// Holds the indices of the nonzero counts. Between calls all counts are 0 and g_touchedCount is 0.
std::array<int32_t, kRectSelectionMaxItems * kModes> g_touched{};
int32_t g_touchedCount = 0;

// Objects in AI mode fall into 2 or 3 only; for the others the operating mode is forced into 0 to
// 3, so that it can index the counters.
int32_t ModeOf(const _OBJECT* obj)
{
    if (obj->lAttrs3 & ATTR3_AI_MODE)
        return obj->sOperatingMode == 0 ? 2 : 3;
    return std::clamp<int32_t>(obj->sOperatingMode, 0, kModes - 1);
}

// The object's flags and its current command can each forbid the selection; an object without a
// command passes the last test.
bool Selectable(const _OBJECT* obj)
{
    if ((obj->lFlags & LFLAG_NOT_SELECTABLE) || (obj->lCmdFlags & CMDFLAG_NOT_SELECTABLE) || !obj->bSelectable)
        return false;
    const CCmdNode* node = obj->cmdGroupMembership.pCurrentCmd;
    return !(node && (node->lCmdFlags & NODE_NOT_SELECTABLE));
}

bool CentreInside(const _OBJECT* obj, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    const ScreenBox box = GetObjectScreenBoxOf(obj);
    const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
    return cx >= static_cast<float>(x1) && cx <= static_cast<float>(x2) && cy >= static_cast<float>(y1) &&
           cy <= static_cast<float>(y2);
}

void Count(int16_t row, int32_t mode)
{
    // Row and mode share one index: row 5 in mode 2 is 5 * 4 + 2 = 22. The caller must have
    // checked that the row lies within the table.
    const size_t at = static_cast<size_t>(row) * kModes + static_cast<size_t>(mode);
    // An index is noted only while its count is still 0, so each appears once and the list cannot
    // outgrow its array.
    if (g_counts[at] == 0)
        g_touched[static_cast<size_t>(g_touchedCount++)] = static_cast<int32_t>(at);
    // Types that do not group count once however many there are.
    if (g_counts[at] == 0 || (GetTypeObjectFlags(row) & kCountsEachClassFlag))
        ++g_counts[at];
}

// The (row, mode) with the largest count, rows upward and modes 0-3; the first maximum wins.
std::pair<int16_t, int32_t> MostCommon()
{
    int32_t best = -1, bestCount = 0;
    for (int32_t i = 0; i < g_touchedCount; ++i) {
        const int32_t at = g_touched[static_cast<size_t>(i)];
        const int32_t n = g_counts[static_cast<size_t>(at)];
        // The touched indices come in list order, so a tie is settled by the lower index, as if
        // all rows had been walked upward.
        if (n > bestCount || (n == bestCount && at < best)) {
            best = at;
            bestCount = n;
        }
    }
    // Clearing belongs to the reading: without it the next rectangle would start with this one's
    // counts.
    for (int32_t i = 0; i < g_touchedCount; ++i)
        g_counts[static_cast<size_t>(g_touched[static_cast<size_t>(i)])] = 0;
    g_touchedCount = 0;
    if (best < 0)
        return {-1, -1};
    return {static_cast<int16_t>(best / kModes), best % kModes};
}

bool LockedByAnother(const _OBJECT* obj)
{
    // A lock of -1, of the local player or of kLockedForEveryone does not count as another's.
    return obj->sLockParty != -1 && obj->sLockParty != static_cast<int16_t>(LocalPlayerIndex()) &&
           obj->sLockParty != kLockedForEveryone;
}

void ReplaceByGroupOfFirst(CObjectList* list)
{
    _OBJECT* first = static_cast<_OBJECT*>(list->getFirst());
    CObjectList* group = first ? first->cmdGroupMembership.pCmdGroupList : nullptr;
    // When the group is the very list being filled, clearing it would also empty the source of the
    // copy.
    if (!group || group == list)
        return;
    list->clear();
    for (CObjectList::Node* n = group->first(); n; n = n->pNext)
        list->insert(n->pObj);
}

} // namespace

int32_t FilterRectSelection(int16_t party, CObjectList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (list)
        list->clear();
    if (g_ItemDb.getRowCount() >= kRectSelectionMaxItems) {
        // Thrown inside a km try; outside one the filter takes nothing.
        _exception::raise(_string("MAX_ITEMS <= g_idb.m_rows.size() ... increase that dirty constant crap..."));
        return 0;
    }
    if (!list)
        return 0;
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    CollectPartyObjectsInRect(x1 - kGrowth, y1 - kGrowth, x2 + kGrowth, y2 + kGrowth, list, party);

    std::array<_OBJECT*, kMaxCommanders> commanders{};
    int32_t commanderCount = 0;
    for (CObjectList::Node* n = list->first(); n;) {
        // The successor is read before the body runs, because removing the object takes its node
        // out of the list.
        CObjectList::Node* next = n->pNext;
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        n = next;
        if (obj->sParty != party || !Selectable(obj) || !CentreInside(obj, x1, y1, x2, y2) ||
            obj->sGroup < 0 || obj->sGroup >= kRectSelectionMaxItems) {
            list->remove(obj);
            continue;
        }
        // Commanders are set aside and do not vote on the type. Those beyond the 64th are dropped.
        if (g_ItemDb.getInt(obj->sGroup, COL_GROUP_LEADER) != 0) {
            if (commanderCount < kMaxCommanders)
                commanders[static_cast<size_t>(commanderCount++)] = obj;
            list->remove(obj);
            continue;
        }
        Count(obj->sGroup, ModeOf(obj));
    }
    // Must run once after the counting, even for an empty list, as it also resets the counters.
    const auto [row, mode] = MostCommon();
    for (CObjectList::Node* n = list->first(); n;) {
        CObjectList::Node* next = n->pNext;
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        n = next;
        // Objects locked by another party have voted but are removed only here, so the list can
        // end up empty although a type won.
        if (obj->sGroup != row || ModeOf(obj) != mode || LockedByAnother(obj))
            list->remove(obj);
    }
    // After the swaps x1, y1 is the corner with the smaller coordinates. The order matters for the
    // next steps: trimming takes from the end, and the first object decides which group is used.
    SortObjectPtrsByDistance(list, x1, y1);
    const int32_t limit = row >= 0 ? g_ItemDb.getInt(row, COL_GROUP_CAPACITY) : 0;
    // With a capacity of 12, a list of 15 loses its last 3. Without a capacity, two or more
    // objects give way to the whole group of the first, which may reach beyond the rectangle.
    if (limit > 0) {
        while (list->lObjectCnt > limit)
            list->remove(list->last()->pObj);
    } else if (list->lObjectCnt >= 2) {
        ReplaceByGroupOfFirst(list);
    }
    // Commanders come after the trimming, so they can raise the count above the capacity. Each
    // joins only if its joinable types include the winning row; a rectangle holding nothing but
    // commanders therefore selects nothing.
    if (row >= 0)
        for (int32_t i = 0; i < commanderCount; ++i) {
            _OBJECT* commander = commanders[static_cast<size_t>(i)];
            const CItemDbCell* joinable = g_ItemDb.getCell(commander->sGroup, COL_JOINABLE_TYPES);
            if (joinable && joinable->containsInt(row) && !list->contains(commander))
                list->insert(commander);
        }
    return list->lObjectCnt;
}

int32_t FilterRectSelectionBestParty(CObjectList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                     int16_t local)
{
    int16_t best = -1;
    int32_t bestCount = 0;
    // The search starts at party 1, so party 0 is never tried.
    for (int16_t p = 1; p < kPartyCount; ++p) {
        const uint8_t relation = gPartyRelations.relation(local, p);
        if (p != local && relation != kRelationAllied && relation != kRelationAlliedShared)
            continue;
        const int32_t n = FilterRectSelection(p, list, x1, y1, x2, y2);
        if (n > 0 && n >= bestCount) {
            best = p;
            bestCount = n;
        }
    }
    if (best < 0) {
        if (list)
            list->clear();
        return 0;
    }
    // Each trial overwrites the list, so the winner's result has to be built once more.
    return FilterRectSelection(best, list, x1, y1, x2, y2);
}

} // namespace km
