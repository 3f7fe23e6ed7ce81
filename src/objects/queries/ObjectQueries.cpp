// Area queries over the sector grids, the objects under a point, the first object of a set.
#include "objects/queries/ObjectQueries.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace km {

namespace {

// Finds objects by place: in rectangles, circles and ellipses, in neighbouring cells, or under a
// point. Area queries ask the sector grid hook for the cells that meet a rectangle, drop stale or
// unreportable members, then test the object's anchor exactly. The Collect functions add matches
// to the caller's list without clearing it, so earlier entries stay unless a function says
// otherwise. Point queries walk the interface, marker or object lists instead, and picking ranks
// its candidates by distance. The grid queries depend on the sector hooks being installed and on
// the parties' bInUse flags.
constexpr float kScreenLift = 1.176f;
// In modes 1 and 2 an object whose anchor lies further than this from the point on either axis is
// not considered, even if its screen box covers the point.
constexpr int32_t kPickReach = 512;
// Larger than any distance on a screen box, so a class 3 object wins over others however close
// they are. Added to the largest int32_t it still fits in uint32_t.
constexpr uint32_t kNotUnitRank = 0x70000000u;

// A rectangle of map units, both edges included, kept in 64 bits so that a point plus a large
// radius never overflows.
struct Area
{
    int64_t left = 0, top = 0, right = 0, bottom = 0;

    static Area corners(int64_t x1, int64_t y1, int64_t x2, int64_t y2)
    {
        // The corners may come in any order.
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    static Area around(int32_t x, int32_t y, int32_t r)
    {
        return {int64_t{x} - r, int64_t{y} - r, int64_t{x} + r, int64_t{y} + r};
    }
    bool holds(int64_t x, int64_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

int32_t Clamp32(int64_t v)
{
    // The grid hook takes 32-bit edges; a plain cast could wrap a far edge round to the opposite
    // side.
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The record of a cell member while it may be reported.
_OBJECT* QueryableMember(const CObjHandle& h)
{
    // The range check must come before the array access below.
    if (h.sObjNr < 0 || h.sObjNr >= kMainObjects)
        return nullptr;
    _OBJECT* obj = &gObjectArray[h.sObjNr];
    // A slot can be reused while a cell still holds the old handle; the differing uid then keeps
    // the new object from being reported through it.
    if (obj->bDead || obj->uid != h.uid || (obj->goid & GOID_INSIDE_PARENT))
        return nullptr;
    return obj;
}

int32_t AnchorX(const _OBJECT* obj)
{
    return ClampedInt(obj->fX + static_cast<float>(obj->sOffsetX));
}
int32_t AnchorY(const _OBJECT* obj)
{
    return ClampedInt(obj->fY + static_cast<float>(obj->sOffsetY));
}

// Truncated square root of dx² + dy² with the differences truncated first.
int64_t TruncDistance(int64_t dx, int64_t dy)
{
    // Truncation widens a circle by less than one unit: differences of 5 and 5 give 7.07, cut to
    // 7, so that object still lies within radius 7.
    return static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

bool WithinRadius(const _OBJECT* obj, int32_t x, int32_t y, int32_t r)
{
    return TruncDistance(int64_t{AnchorX(obj)} - x, int64_t{AnchorY(obj)} - y) <= r;
}

// Calls f(object) for every queryable member of the grid's cells meeting the area; false when the
// grids are switched off (or absent).
template <typename F> bool VisitArea(SectorGridId grid, int16_t party, const Area& area, F&& f)
{
    // Cells are coarser than the area, so f also receives objects outside it; callers make the
    // exact test themselves.
    const auto& hook = GetObjectHooks().sectors.forEachCellInRect;
    if (!hook)
        return false;
    using Fn = std::remove_reference_t<F>;
    // The hook takes a plain callback and a context pointer, so the lambda captures nothing and f
    // travels by address. That address is good for the duration of this call, so the hook must not
    // keep it.
    auto visit = [](const CSectorObjectSet& cell, void* context) {
        Fn& fn = *static_cast<Fn*>(context);
        for (const CObjHandle& h : cell.members())
            if (_OBJECT* obj = QueryableMember(h))
                fn(obj);
    };
    return hook(grid, party, Clamp32(area.left), Clamp32(area.top), Clamp32(area.right), Clamp32(area.bottom),
                visit, &f);
}

// Adds the object when the test passes; remembers whether something new arrived.
struct Adder
{
    // Not owned. The list must outlive the query.
    CObjectList* list;
    bool added = false;

    void operator()(_OBJECT* obj)
    {
        // Skips objects the list already holds, whether from an earlier query or from another
        // cell, and leaves added untouched for them. The Collect functions that return added
        // therefore report new entries, not matches.
        if (list->contains(obj))
            return;
        list->insert(obj);
        added = true;
    }
};

bool PartyInUse(int16_t party)
{
    // The range is checked first because the number indexes g_Parties.
    return party >= 0 && party < kParties && g_Parties[party].bInUse;
}

// The party grids of the parties in use (or of all parties); false when the grids are off.
template <typename F> bool VisitPartyGrids(const Area& area, bool inUseOnly, F&& f)
{
    for (int16_t party = 0; party < kParties; ++party) {
        if (inUseOnly && !PartyInUse(party))
            continue;
        // f is passed on as an lvalue, so the same visitor and its state serve each party in turn.
        if (!VisitArea(SECTORS_PARTY, party, area, f))
            return false;
    }
    return true;
}

bool GridsOn()
{
    const auto& on = GetObjectHooks().sectors.gridsOn;
    // A missing hook counts as grids switched off.
    return on && on();
}

} // namespace

bool VisitObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int16_t party, ObjectVisitor visit,
                        void* context)
{
    // Checked here because the results of the visits below are dropped; true means the query ran,
    // not that something was found.
    if (!visit || !GridsOn())
        return false;
    const Area area = Area::corners(x1, y1, x2, y2);
    // A negative party means the parties in use, compared by the anchor itself without the height.
    if (party < 0) {
        VisitPartyGrids(area, true, [&](_OBJECT* obj) {
            if (area.holds(AnchorX(obj), AnchorY(obj)))
                visit(obj, context);
        });
        return true;
    }
    if (!PartyInUse(party))
        return false;
    VisitArea(SECTORS_PARTY, party, area, [&](_OBJECT* obj) {
        // With a party given, the point compared is lifted by the object's height: anchor y 100
        // and fHeight 23.52 give 100 - 23.52 / 1.176, about 80. An object in the air is thus
        // matched where it appears, not at the ground below it.
        const int32_t y =
            ClampedInt(obj->fY + static_cast<float>(obj->sOffsetY) - obj->fHeight / kScreenLift);
        if (area.holds(AnchorX(obj), y))
            visit(obj, context);
    });
    return true;
}

bool CollectObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CObjectList* list)
{
    if (!list)
        return false;
    Adder add{list};
    // ObjectVisitor carries no state of its own, so the Adder goes through the context pointer and
    // is cast back inside.
    VisitObjectsInRect(x1, y1, x2, y2, -1, [](_OBJECT* obj, void* adder) { (*static_cast<Adder*>(adder))(obj); },
                       &add);
    return add.added;
}

bool CollectPartyObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CObjectList* list,
                               int16_t party)
{
    // A negative party must stop here, since VisitObjectsInRect would take it as the parties in
    // use and drop the height from the comparison.
    if (!list || party < 0)
        return false;
    Adder add{list};
    VisitObjectsInRect(x1, y1, x2, y2, party,
                       [](_OBJECT* obj, void* adder) { (*static_cast<Adder*>(adder))(obj); }, &add);
    return add.added;
}

bool CollectGridObjectsInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, SectorGridId grid,
                              int16_t party, CObjectList* list)
{
    if (!list)
        return false;
    const Area area = Area::corners(x1, y1, x2, y2);
    Adder add{list};
    // Goes straight to the grid asked for: the party need not be in use, and the height plays no
    // part.
    VisitArea(grid, party, area, [&](_OBJECT* obj) {
        if (area.holds(AnchorX(obj), AnchorY(obj)))
            add(obj);
    });
    return add.added;
}

bool VisitObjectsInRadius(int32_t x, int32_t y, int32_t r, ObjectVisitor visit, void* context)
{
    // A negative radius would turn the square inside out.
    if (!visit || r < 0)
        return false;
    // The square selects the cells, WithinRadius then cuts it to the circle. The result is true
    // when the grids answered, even if no object was near.
    return VisitPartyGrids(Area::around(x, y, r), true, [&](_OBJECT* obj) {
        if (WithinRadius(obj, x, y, r))
            visit(obj, context);
    });
}

bool CollectObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r)
{
    if (!list)
        return false;
    Adder add{list};
    VisitObjectsInRadius(x, y, r, [](_OBJECT* obj, void* adder) { (*static_cast<Adder*>(adder))(obj); }, &add);
    return add.added;
}

bool CollectPartyObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r, int16_t party)
{
    // The other parties count as not in use for the query; the bytes come back on every way out.
    struct Restore
    {
        bool saved[kParties];
        Restore()
        {
            for (int i = 0; i < kParties; ++i)
                saved[i] = g_Parties[i].bInUse;
        }
        ~Restore()
        {
            // Runs after the query below has finished, so the return value is already settled when
            // the flags come back.
            for (int i = 0; i < kParties; ++i)
                g_Parties[i].bInUse = saved[i];
        }
    } restore;
    // VisitPartyGrids skips parties not in use, so clearing the others leaves one grid to search.
    // The party's own flag is not raised: if it is not in use, nothing is found. Whatever reads
    // bInUse during the query sees the altered flags.
    for (int16_t i = 0; i < kParties; ++i)
        if (i != party)
            g_Parties[i].bInUse = false;
    return CollectObjectsInRadius(list, x, y, r);
}

bool CollectGridObjectsInRadius(SectorGridId grid, int16_t party, CObjectList* list, int32_t x, int32_t y,
                                int32_t r)
{
    if (!list || r < 0)
        return false;
    Adder add{list};
    VisitArea(grid, party, Area::around(x, y, r), [&](_OBJECT* obj) {
        if (WithinRadius(obj, x, y, r))
            add(obj);
    });
    return add.added;
}

bool CollectObjectsInEllipse(CObjectList* list, int32_t x, int32_t y, int32_t r)
{
    if (!list || r < 0)
        return false;
    // r is the full width of the ellipse and its height is half of that: r 100 gives 50 units
    // either side and 25 up and down.
    const int64_t half = r / 2, quarter = r / 4;
    CollectObjectsInRect(Clamp32(x - half), Clamp32(y - quarter), Clamp32(x + half - 1),
                         Clamp32(y + quarter - 1), list);
    // Tests the whole list, so entries that were there before the call are removed as well when
    // they lie outside the ellipse.
    for (CObjectList::Node* node = list->first(); node;) {
        // Read before the removal, which takes the current node out of the list.
        CObjectList::Node* next = node->pNext;
        const auto* obj = static_cast<const _OBJECT*>(node->pObj);
        // Doubling dy turns the ellipse into a circle of radius half. With r 100, differences 30
        // and 20 give sqrt(900 + 1600) = 50 and stay; 40 and 20 give 56 and go.
        const int64_t dx = int64_t{AnchorX(obj)} - x, dy = 2 * (int64_t{AnchorY(obj)} - y);
        if (TruncDistance(dx, dy) > half)
            list->remove(node->pObj);
        node = next;
    }
    // Tells whether the list holds anything now, not whether something was added.
    return list->first() != nullptr;
}

int32_t CollectObjectsInFloatRect(CObjectList* list, float x1, float y1, float x2, float y2,
                                  int32_t /*options*/, int32_t limit)
{
    // NaN or infinite edges have no integer cell range, so they find nothing.
    if (!list || limit < 1 || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) ||
        !std::isfinite(y2))
        return 0;
    const float left = std::min(x1, x2), right = std::max(x1, x2), top = std::min(y1, y2),
                bottom = std::max(y1, y2);
    // Rounded outwards so that no cell is missed: 10.5 to 20.2 searches 10 to 21, and the exact
    // test below uses the float edges.
    const Area cells{static_cast<int64_t>(std::floor(std::max(left, -2.0e9f))),
                     static_cast<int64_t>(std::floor(std::max(top, -2.0e9f))),
                     static_cast<int64_t>(std::ceil(std::min(right, 2.0e9f))),
                     static_cast<int64_t>(std::ceil(std::min(bottom, 2.0e9f)))};
    int32_t added = 0;
    VisitPartyGrids(cells, true, [&](_OBJECT* obj) {
        // The visit cannot be broken off, so once the limit is reached the remaining objects are
        // passed over. Objects already listed do not count towards it.
        if (added >= limit || list->contains(obj))
            return;
        const float ax = obj->fX + static_cast<float>(obj->sOffsetX),
                    ay = obj->fY + static_cast<float>(obj->sOffsetY);
        if (ax >= left && ax <= right && ay >= top && ay <= bottom) {
            list->insert(obj);
            ++added;
        }
    });
    return added;
}

bool CollectTypeGridObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r, int16_t party)
{
    if (!list || r < 0 || party <= 0)
        return false;
    Adder add{list};
    // The probes grid is searched under party 0; the owner is read from the object instead.
    VisitArea(SECTORS_PROBES, 0, Area::around(x, y, r), [&](_OBJECT* obj) {
        if (obj->sParty > 0 && IsPartyRelationHostile(obj->sParty, party) && WithinRadius(obj, x, y, r))
            add(obj);
    });
    return add.added;
}

bool CollectHostileObjectsInRadius(CObjectList* list, int32_t x, int32_t y, int32_t r, int16_t party,
                                   bool visible, bool inUseOnly)
{
    // The party also indexes bVisibleTo below, so its range must be checked here.
    if (!list || r < 0 || party < 0 || party >= kParties)
        return false;
    Adder add{list};
    VisitPartyGrids(Area::around(x, y, r), inUseOnly, [&](_OBJECT* obj) {
        // Objects of party 0 are left out before the relation is asked.
        if (obj->sParty == 0 || !IsPartyRelationHostile(obj->sParty, party))
            return;
        if (visible && !obj->bVisibleTo[party])
            return;
        if (WithinRadius(obj, x, y, r))
            add(obj);
    });
    return add.added;
}

bool CollectGroupObjectsInRadius(int32_t goid, CObjectList* list, int32_t x, int32_t y, int32_t r)
{
    _OBJECT* obj = gObjectUidMap.getObject(goid);
    if (!list || !obj || r < 0)
        return false;
    Adder add{list};
    // Works from the group list, not the grids, so it also answers with the grids off and can
    // return members that the grid queries leave out because they are inside a parent.
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (group && group->first()) {
        for (const CObjectList::Node* node = group->first(); node; node = node->pNext) {
            auto* member = static_cast<_OBJECT*>(node->pObj);
            if (member && !member->bDead && !member->bDeleteMark && WithinRadius(member, x, y, r))
                add(member);
        }
    } else if (!obj->bDead && WithinRadius(obj, x, y, r)) {
        // Without a group, or with an empty one, the object stands for itself.
        add(obj);
    }
    return add.added;
}

// ---- neighbours ----

namespace {

// Calls f(object) for the members of the cells around the object's anchor in the party grids of
// the parties in use until f answers true; true when it did.
template <typename F> bool AnyInCellsAround(const _OBJECT* obj, F&& f)
{
    if (!obj || !GridsOn())
        return false;
    // One cell size either side meets exactly the anchor's cell and its eight neighbours.
    const Area area = Area::around(AnchorX(obj), AnchorY(obj), kSectorCellSize);
    bool found = false;
    VisitPartyGrids(area, true, [&](_OBJECT* other) {
        // Later objects are still visited after a match, but f is not called again. No distance is
        // measured: sharing or adjoining a cell is enough, so an object more than one cell size
        // away can count as near.
        if (!found && other != obj && !other->bDeleteMark && f(other))
            found = true;
    });
    return found;
}

} // namespace

bool do_obj_isNearEnemy(const _OBJECT* obj)
{
    // obj may be null: AnyInCellsAround returns before the lambda reads it.
    return AnyInCellsAround(obj, [obj](const _OBJECT* other) {
        return other->sParty != 0 && IsPartyRelationHostile(other->sParty, obj->sParty);
    });
}

bool do_obj_isNearParty(const _OBJECT* obj, int16_t party)
{
    if (party < 0 || party >= kParties)
        return false;
    // The object itself never counts, but others of its own party do when that party is asked for.
    return AnyInCellsAround(obj, [party](const _OBJECT* other) { return other->sParty == party; });
}

// ---- objects under a point ----

namespace {

bool RectHolds(const _OBJECT* obj, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A size of 0 or less falls back to the object's own. Here fX, fY is the top-left corner,
    // without the anchor offsets.
    const float w = static_cast<float>(width > 0 ? width : obj->sSize);
    const float h = static_cast<float>(height > 0 ? height : obj->sSize2);
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    // The right and bottom edges are excluded, so touching rectangles never both claim a point: fX
    // 100 with width 20 holds 100 to 119, and 120 belongs to the next.
    return px >= obj->fX && px < obj->fX + w && py >= obj->fY && py < obj->fY + h;
}

_OBJECT* FindHudObjectAt(int32_t x, int32_t y, int32_t width, int32_t height, bool selectableOnly)
{
    if (!gInterfaceList)
        return nullptr;
    // The first match from the front of the list wins where objects overlap.
    for (const CObjectList::Node* node = gInterfaceList->first(); node; node = node->pNext) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        if (obj && (!selectableOnly || obj->bSelectable) && RectHolds(obj, x, y, width, height))
            return obj;
    }
    return nullptr;
}

bool VisibleToLocalParty(const _OBJECT* obj)
{
    const int16_t local = ObjLocalParty();
    // The local party may lie outside the table, so its range is tested before it is used as an
    // index; nothing is visible then.
    return local >= 0 && local < kParties && obj->bVisibleTo[local];
}

_OBJECT* PickMarkerAt(int32_t x, int32_t y)
{
    if (!gMarkerList)
        return nullptr;
    const int16_t local = ObjLocalParty();
    // Walks from the end, so of overlapping markers the one latest in the list wins, the reverse
    // of the interface list.
    for (const CObjectList::Node* node = gMarkerList->last(); node; node = node->pPrev) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        if (!obj || !obj->bSelectable || !RectHolds(obj, x, y, 0, 0))
            continue;
        // Markers of the local party and of party 0 are found without being visible.
        if (obj->sParty == local || obj->sParty == 0 || VisibleToLocalParty(obj))
            return obj;
    }
    return nullptr;
}

bool OnTheMap(const _OBJECT* obj)
{
    return !(obj->goid & GOID_INSIDE_PARENT) && !(obj->lAttrs3 & ATTR3_INACTIVE) && !obj->bDeleteMark;
}

} // namespace

_OBJECT* FindClickableObjectAt(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return FindHudObjectAt(x, y, width, height, true);
}

_OBJECT* FindListedObjectAt(int32_t x, int32_t y, int32_t width, int32_t height)
{
    return FindHudObjectAt(x, y, width, height, false);
}

_OBJECT* PickObjectAt(int32_t x, int32_t y, int32_t mode)
{
    // A marker beats any object in every mode. Modes other than 1, 2 and 3 find nothing but
    // markers.
    if (_OBJECT* marker = PickMarkerAt(x, y))
        return marker;
    CObjectList* candidates = nullptr;
    CObjectList* scratch = nullptr;
    if (mode == 1 || mode == 2) {
        scratch = GetNextFreeObjectPtrs();
        if (!scratch)
            return nullptr;
        // Holds the scratch list until the unlock near the end; a return added in between would
        // have to release it too.
        LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
        CollectObjectsInRect(x - kPickReach, y - kPickReach, x + kPickReach, y + kPickReach, scratch);
        candidates = scratch;
    } else if (mode == 3) {
        // Searches the whole object list with no reach limit; the list is shared and merely read
        // here.
        candidates = gObjectList;
    }
    _OBJECT* best = nullptr;
    uint32_t bestScore = 0;
    for (const CObjectList::Node* node = candidates ? candidates->last() : nullptr; node;
         node = node->pPrev) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        // Mode 1 limits the pick to selectable objects on the map that the local party sees. Modes
        // 2 and 3 accept the others too.
        if (!obj || (mode == 1 && (!obj->bSelectable || !OnTheMap(obj) || !VisibleToLocalParty(obj))))
            continue;
        const ScreenBox box = GetObjectScreenBoxOf(obj);
        const float px = static_cast<float>(x), py = static_cast<float>(y);
        if (px < box.left || px > box.right || py < box.top || py > box.bottom)
            continue;
        const float cx = (box.left + box.right) / 2.0f, cy = (box.top + box.bottom) / 2.0f;
        // The score is the truncated distance to the centre of the box. A class 3 object 40 units
        // off scores 40 and beats another class at distance 0, which scores 0x70000000.
        uint32_t score = static_cast<uint32_t>(ClampedInt(VectorLength2D(px - cx, py - cy)));
        if (GetObjectTypeInt(obj, COL_CLASS) != 3)
            score += kNotUnitRank;
        // Strictly less, so on a tie the object nearer the end of the list is kept, since the walk
        // starts there.
        if (!best || score < bestScore)
            best = obj, bestScore = score;
    }
    // Mode 3 took no scratch list, so there is nothing to release.
    if (scratch)
        UnlockObjectPtrs(scratch);
    return best;
}

_OBJECT* GetFirstObjectOfSet(int32_t setNumber)
{
    const auto& hook = GetObjectHooks().shell.playerObjectSet;
    const CObjectSet* set = hook ? hook(setNumber) : nullptr;
    if (!set)
        return nullptr;
    for (const CObjHandle& h : set->members())
        if (_OBJECT* obj = h.getObject())
            return obj;
    return nullptr;
}

} // namespace km
