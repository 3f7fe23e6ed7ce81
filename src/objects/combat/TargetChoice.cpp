// Target choice: candidates, filters, scores, the banded walk and the spread over a group.
#include "objects/combat/TargetChoice.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "objects/combat/Aiming.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace km {

namespace {

// Finds targets by narrowing one borrowed object list: candidates are collected around the
// attacker, filtered, given a score in their own lSortScore, sorted, then walked from the best
// down. The walk keeps up to ten valid candidates of one score band, and the attacker's
// sGroupIndex picks among them. The result set and the sorting arrays are static and lSortScore
// lives in the candidates, so one search must finish before another starts, and each search
// overwrites the last one's results.
constexpr int16_t COL_ALL_PARTY_GRIDS = 434;
constexpr int16_t COL_TARGETABLE = 452;
constexpr int16_t COL_CHOSEN_AS_TARGET = 454;
constexpr int32_t CMDFLAG_PICKY = 1 << 0;
constexpr int32_t CMDFLAG_ACCEPTS = 1 << 19;
constexpr int32_t CMDFLAG_LINKED = 1 << 3;

CObjectSet& ResultSet()
{
    static CObjectSet set;
    return set;
}

template <typename Drop> void RemoveIf(CObjectList* list, Drop drop)
{
    for (CObjectList::Node* node = list->first(); node;) {
        // The successor is read first, because removing the object takes its node out of the list.
        CObjectList::Node* next = node->pNext;
        if (drop(static_cast<_OBJECT*>(node->pObj)))
            list->remove(node->pObj);
        node = next;
    }
}

void Collect(CObjectList* list, _OBJECT* attacker, int32_t goid, bool pathFlag, int32_t range)
{
    const int32_t ax = ClampedInt(ObjectAnchorX(attacker)), ay = ClampedInt(ObjectAnchorY(attacker));
    // The three sources exclude each other: the path flag wins over a goid, and a goid wins over
    // the search for hostile objects.
    if (pathFlag) {
        int32_t px = ax, py = ay;
        // The first stored coordinate pair is the centre; an attacker without path points searches
        // around its own anchor.
        if (attacker->sPathPoints > 0 && attacker->aPathPoints) {
            px = attacker->aPathPoints[0];
            py = attacker->aPathPoints[1];
        }
        CollectTypeGridObjectsInRadius(list, px, py, range, attacker->sParty);
        return;
    }
    if (goid != -1) {
        CollectGroupObjectsInRadius(goid, list, ax, ay, range);
        return;
    }
    const bool visible = !(attacker->lAttrs4 & ATTR4_PROBE);
    CollectHostileObjectsInRadius(list, ax, ay, range, attacker->sParty, visible,
                                  TypeHasColumn(attacker->sGroup, COL_ALL_PARTY_GRIDS));
    // The preferred group is added to the hostile objects rather than replacing them, so its
    // members can be candidates even when the hostile search didn't return them.
    const CCmdGroup* group = attacker->cmdGroupMembership.pCmdGroup;
    if (group && group->lPreferredTargetGoid != -1)
        CollectGroupObjectsInRadius(group->lPreferredTargetGoid, list, ax, ay, range);
}

void Filter(CObjectList* list, const _OBJECT* attacker, const _OBJECT* preferred, bool pathFlag)
{
    const int16_t w = attacker->sCurrentWeapon;
    // The preferred object must already have been collected; if it is out of range the list
    // becomes empty and the search answers null.
    if (preferred)
        RemoveIf(list, [&](const _OBJECT* c) { return c != preferred; });
    if (!pathFlag) {
        const float minRange = w ? g_ItemDb.getFloat(w, COL_RANGE, 0) : 0.0f;
        // The attacker's anchor is snapped to a 16-unit grid, so 100 becomes 96 and -5 becomes 0.
        // The minimum range is measured from that corner, not from the exact anchor.
        const int32_t cornerX = ClampedInt(ObjectAnchorX(attacker)) / 16 * 16,
                      cornerY = ClampedInt(ObjectAnchorY(attacker)) / 16 * 16;
        RemoveIf(list, [&](const _OBJECT* c) {
            const float dx = ObjectAnchorX(c) - static_cast<float>(cornerX),
                        dy = ObjectAnchorY(c) - static_cast<float>(cornerY);
            return static_cast<float>(ClampedInt(std::sqrt(dx * dx + dy * dy))) < minRange;
        });
    }
    RemoveIf(list, [&](const _OBJECT* c) {
        return !do_obj_canBeAttackedBy(c, w) || (c->lAttrs3 & ATTR3_FROZEN) ||
               !TypeHasColumn(c->sGroup, COL_TARGETABLE);
    });
    if (!(attacker->lAttrs4 & ATTR4_PROBE)) {
        // Invisibility hides a candidate only between two hostile parties that are both above 0.
        // Attackers that are probes skip this pass.
        RemoveIf(list, [&](const _OBJECT* c) {
            return (c->lAttrs3 & ATTR3_INVISIBLEFORFOE) && c->sParty > 0 && attacker->sParty > 0 &&
                   IsPartyRelationHostile(c->sParty, attacker->sParty);
        });
    }
    if (attacker->lCmdFlags & CMDFLAG_PICKY) {
        RemoveIf(list, [](const _OBJECT* c) {
            if (!(c->lCmdFlags & CMDFLAG_ACCEPTS))
                return true;
            // The link flag alone doesn't drop a candidate; its link list must also exist and hold
            // something.
            return (c->lCmdFlags & CMDFLAG_LINKED) && c->pResLinks && c->pResLinks->size() > 0;
        });
    }
}

void Score(CObjectList* list, const _OBJECT* attacker)
{
    const int16_t w = attacker->sCurrentWeapon;
    const int32_t kind = do_type_getDamageKind(w);
    const CCmdGroup* group = attacker->cmdGroupMembership.pCmdGroup;
    for (CObjectList::Node* node = list->first(); node; node = node->pNext) {
        auto* c = static_cast<_OBJECT*>(node->pObj);
        const float dx = ObjectAnchorX(c) - ObjectAnchorX(attacker),
                    dy = ObjectAnchorY(c) - ObjectAnchorY(attacker);
        // Nearer is better: at distance 100 this gives 3996. An armour value of 0.5 then adds
        // 12288, making 16284. Ordinary sums stay below bit 20, so distance and armour order
        // candidates inside a band, while the bonuses below decide the band.
        int32_t score = ClampedInt(static_cast<float>(kScoreBase) - std::sqrt(dx * dx + dy * dy));
        const float armour =
            do_type_getArmourValue(static_cast<int16_t>(GetObjectTypeInt(c, COL_ARMOUR_ROW)), kind);
        score = ClampedInt(static_cast<float>(score) + static_cast<float>(kScoreArmour) * (1.0f + armour));
        if (group && c->goid == group->lPreferredTargetGoid)
            score += kScorePreferredGoid;
        if (group && group->sPreferredTargetGroup != 0 && c->sGroup == group->sPreferredTargetGroup)
            score += kScorePreferredType;
        const int32_t layer = GetObjectTypeInt(c, COL_LAYER);
        if (kind == 3 && (layer == 0 || layer == 1))
            score += kScoreSplashTarget;
        if (TypeHasColumn(w, COL_LAYER_WEAPON) && do_type_passesLayerTest(c->sGroup))
            score += kScoreLayerTarget;
        if (TypeHasColumn(w, COL_GROUND_FACTOR) && TypeHasColumn(c->sGroup, COL_LAYER))
            score += kScoreGroundTarget;
        // This bonus is bit 28, outside the band's bits. It sorts probes ahead of the rest, so the
        // walk has counted them before it takes its first real target.
        if (c->lAttrs4 & ATTR4_PROBE)
            score += kScoreProbe;
        c->lSortScore = score;
    }
    // Added after the loop, since the loop overwrites every lSortScore; a favourite that was
    // filtered out gets nothing.
    if (_OBJECT* favourite = CCmdGroup::getPreferredTargetObject(group);
        favourite && list->contains(favourite))
        favourite->lSortScore += kScorePreferredObject;
}

int32_t Band(int32_t score)
{
    // For example, 0x2800000 plus 16284 gives band 40, the same as without the 16284.
    return (score >> 20) & 0xff;
}

// Candidates best first; equal scores keep the order in which they were found.
int32_t SortedCandidates(const CObjectList* list, std::array<_OBJECT*, kMainObjects>& out)
{
    // Sorted by score and then by the order found, which keeps ties as a stable sort would
    // without the buffer such a sort allocates on every search.
    static std::array<std::pair<int64_t, int32_t>, kMainObjects> keys; // minus the score, found index
    static std::array<_OBJECT*, kMainObjects> found;
    int32_t n = 0;
    // Candidates beyond kMainObjects are cut off, as the arrays hold no more.
    for (const CObjectList::Node* node = list->first(); node && n < kMainObjects; node = node->pNext) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        found[static_cast<size_t>(n)] = obj;
        // Negated so that an ascending sort puts the best first, and widened beforehand so that
        // the lowest int32 can't overflow. Scores 50, 70, 70 come out as found indices 1, 2, 0.
        keys[static_cast<size_t>(n)] = {-static_cast<int64_t>(obj->lSortScore), n};
        ++n;
    }
    std::sort(keys.begin(), keys.begin() + n);
    for (int32_t i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = found[static_cast<size_t>(keys[static_cast<size_t>(i)].second)];
    // Entries of out from n on may still hold pointers of an earlier search, so callers must stop
    // at n.
    return n;
}

} // namespace

const CObjectSet& GetBestTargetSet()
{
    return ResultSet();
}

_OBJECT* FindBestTarget(_OBJECT* attacker, int32_t goid, _OBJECT* preferred, bool pathFlag)
{
    CObjectSet& result = ResultSet();
    // Cleared before any early return, so a failed search leaves an empty set instead of the
    // previous targets.
    result.clear();
    if (!attacker)
        return nullptr;
    const int32_t range = ClampedInt(GetWeaponAttr129(attacker));
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return nullptr;
    // From here on every return must unlock the list first.
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    if (goid != -1)
        preferred = nullptr;

    Collect(list, attacker, goid, pathFlag, range);
    if (list->first())
        Filter(list, attacker, preferred, pathFlag);
    if (!list->first()) {
        UnlockObjectPtrs(list);
        return nullptr;
    }
    Score(list, attacker);

    static std::array<_OBJECT*, kMainObjects> sorted;
    const int32_t n = SortedCandidates(list, sorted);
    const _OBJECT* favourite = CCmdGroup::getPreferredTargetObject(attacker->cmdGroupMembership.pCmdGroup);
    const auto& countAtProbe = GetObjectHooks().later.do_stat_addTargetDamage;
    std::array<_OBJECT*, kMaxBestTargets> chosen{};
    int32_t collected = 0, band = 0;
    for (int32_t i = 0; i < n && collected < kMaxBestTargets; ++i) {
        _OBJECT* c = sorted[static_cast<size_t>(i)];
        // The first accepted candidate sets the band, not the first one sorted. As scores only
        // fall, the first lower band ends the walk.
        if (collected > 0 && Band(c->lSortScore) < band)
            break;
        if (!IsValidTarget(attacker, c))
            continue;
        // Types with 0 in this column are passed over, unless the candidate is the group's
        // preferred object.
        if (GetObjectTypeInt(c, COL_CHOSEN_AS_TARGET) == 0 && c != favourite)
            continue;
        if (c->lAttrs4 & ATTR4_PROBE) {
            if (countAtProbe)
                countAtProbe(c, attacker);
            continue;
        }
        if (collected == 0)
            band = Band(c->lSortScore);
        chosen[static_cast<size_t>(collected++)] = c;
        result.add(c);
    }
    UnlockObjectPtrs(list);
    if (collected == 0)
        return nullptr;
    // The second modulo keeps a negative index in range: with three targets, index 7 gives 1 and
    // index -1 gives 2.
    const int32_t index = ((attacker->sGroupIndex % collected) + collected) % collected;
    return chosen[static_cast<size_t>(index)];
}

} // namespace km
