// Sorting object lists: the insertion sort by key, the distance sort, the drawing order, the keys,
// and the collector by command flags.
#include "kmgen_lib/ObjectList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "units/ObjectListSorting.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace km;

namespace {

// order() and scores() read the list back and check its links on the way, so a sort that leaves a
// wrong back pointer fails even when the order looks right.
class ObjectListSorting : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        list = NewObjectPtrs(false, 0);
    }
    void TearDown() override
    {
        list->destroy();
        ObjectWorld::TearDown();
    }
    // Objects in list order, with their scores set from the keys.
    std::vector<_OBJECT*> scored(const std::vector<int32_t>& keys)
    {
        std::vector<_OBJECT*> objects;
        for (int32_t key : keys) {
            _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
            obj->lSortScore = key;
            list->insert(obj);
            objects.push_back(obj);
        }
        return objects;
    }
    std::vector<_OBJECT*> order() const
    {
        std::vector<_OBJECT*> out;
        for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
            // Each node must be found again through its object, and its successor must point back
            // to it. The last node has no successor, so there last() has to be this node.
            EXPECT_EQ(list->nodeOf(n->pObj), n);
            EXPECT_EQ(n->pNext ? n->pNext->pPrev : list->last(), n);
            out.push_back(static_cast<_OBJECT*>(n->pObj));
        }
        EXPECT_EQ(static_cast<int32_t>(out.size()), list->lObjectCnt);
        return out;
    }
    std::vector<int32_t> scores() const
    {
        std::vector<int32_t> out;
        for (const _OBJECT* obj : order())
            out.push_back(obj->lSortScore);
        return out;
    }

    CObjectList* list = nullptr;
};

} // namespace

// Keys compare as unsigned 32-bit numbers: -5 becomes 0xFFFFFFFB and -1 becomes 0xFFFFFFFF, so
// {-1, 7, -5, 0} sorts to {0, 7, -5, -1}.
TEST_F(ObjectListSorting, SortsByUnsignedKeysEitherWay)
{
    struct Case
    {
        const char* what;
        std::vector<int32_t> keys;
        bool descending;
        std::vector<int32_t> sorted;
    };
    const std::vector<Case> cases = {
        {"empty", {}, false, {}},
        {"one node", {5}, false, {5}},
        {"ascending", {3, 1, 2, 0, 9, 4}, false, {0, 1, 2, 3, 4, 9}},
        {"descending", {3, 1, 2, 0, 9, 4}, true, {9, 4, 3, 2, 1, 0}},
        {"negative keys come last", {-1, 7, -5, 0}, false, {0, 7, -5, -1}},
        {"negative keys come first descending", {-1, 7, -5, 0}, true, {-1, -5, 7, 0}},
        {"equal keys", {2, 1, 2, 1, 2}, false, {1, 1, 2, 2, 2}},
        {"sorted stays", {1, 2, 3, 4}, false, {1, 2, 3, 4}},
        {"reversed", {4, 3, 2, 1}, false, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        list->clear();
        scored(c.keys);
        SortObjectPtrs(list, ScoreKey, 0, 0, c.descending);
        EXPECT_EQ(scores(), c.sorted) << c.what;
        DeleteAllObjects();
    }
}

namespace {

// The walk itself on plain places: a node out of place goes back behind the first strictly
// smaller key (greater when descending), or to the front.
std::vector<size_t> WalkOrder(const std::vector<uint32_t>& keys, bool descending)
{
    const auto before = [descending](uint32_t x, uint32_t y) { return descending ? x > y : x < y; };
    std::vector<size_t> order;
    for (size_t r = 0; r < keys.size(); ++r) {
        if (order.empty() || !before(keys[r], keys[order.back()])) {
            order.push_back(r);
            continue;
        }
        size_t at = order.size() - 1;
        // A node that has to move also passes keys equal to its own, so equal keys need not keep
        // their first order. With keys {1, 2, 1} ascending, index 2 has a smaller key than index
        // 1, passes it and then index 0, and the result is {2, 0, 1}.
        while (at > 0 && !before(keys[order[at - 1]], keys[r]))
            --at;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), r);
    }
    return order;
}

} // namespace

// Many equal keys in every arrangement: the sort leaves equal keys exactly where the walk would,
// so every machine and every earlier build agree on which of two equally near units comes first.
TEST_F(ObjectListSorting, EqualKeysEndWhereTheInsertionWalkPutsThem)
{
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 60; ++round) {
        const size_t n = 1 + next() % 200;
        const uint32_t spread = 1 + next() % 12;
        const bool descending = round % 2 == 1;
        std::vector<uint32_t> keys;
        // At most 12 different keys for up to 200 objects force many ties. Every seventh round
        // moves them up to 0xFFFFFFF0 and above; the largest possible, 0xFFFFFFFB, does not wrap,
        // and all of them are negative as lSortScore.
        for (size_t i = 0; i < n; ++i)
            keys.push_back(round % 7 == 0 ? 0xFFFFFFF0u + next() % spread : next() % spread);
        std::vector<int32_t> asScores(keys.begin(), keys.end());
        list->clear();
        const std::vector<_OBJECT*> objects = scored(asScores);
        SortObjectPtrs(list, ScoreKey, 0, 0, descending);
        std::vector<_OBJECT*> want;
        // Compares the objects and not their scores, since two equal keys in the wrong order would
        // not show in the scores.
        for (size_t i : WalkOrder(keys, descending))
            want.push_back(objects[i]);
        ASSERT_EQ(order(), want) << "round " << round << ", " << n << " keys below " << spread;
        DeleteAllObjects();
    }
}

TEST_F(ObjectListSorting, KeysOfTheWaitingListDistanceAndDrawOrder)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    a->sOffsetX = 5;
    a->sOffsetY = -6;
    a->lRouteQueueOrder = 7;
    // The key is the order plus 10, here 7 + 10 = 17, read as unsigned. A mark of 1 replaces it
    // with 0, the smallest key there is; a mark of 2 does not.
    EXPECT_EQ(WorldListSortKey(a, 0, 0), 17u);
    a->lRouteQueueMark = 1;
    EXPECT_EQ(WorldListSortKey(a, 0, 0), 0u);
    a->lRouteQueueMark = 2;
    a->lRouteQueueOrder = -20;
    EXPECT_EQ(WorldListSortKey(a, 0, 0), static_cast<uint32_t>(-10));

    // The offsets count: the object stands at 100 + 5 and 200 - 6, so (105, 194) is distance 0 and
    // (102, 198) gives 3 * 3 + 4 * 4 = 25.
    EXPECT_EQ(DistanceSquaredKey(a, 105, 194), 0u);
    EXPECT_EQ(DistanceSquaredKey(a, 102, 198), 9u + 16u);
    // Far apart: the squares sum in 64 bits and the key holds at its largest value.
    a->fX = 2.0e9f;
    // The x distance of 4,000,000,000 squares to 1.6e19, far above a 32-bit key. Dropping the
    // upper bits instead of holding at the largest value could make a far object look near.
    EXPECT_EQ(DistanceSquaredKey(a, -2000000000, 0), UINT32_MAX);
    EXPECT_EQ(DistanceSquaredKey(a, 0x7FFFFFFF, 0x7FFFFFFF), UINT32_MAX);

    _OBJECT* b = NewMain(1, objtest::ROW_UNIT, 160.0f, 10.0f);
    b->sObjHeight = 3;
    b->sHeightDrawOffset = 1;
    // Depth 3 + 1 - 6 + 10 (the type's offsets are 5 and -6), x (5 + 160) / 16.
    EXPECT_EQ(DrawOrderKey(b, 0, 0), 8u * 65536u + 10u);
    b->lSortScore = -3;
    EXPECT_EQ(ScoreKey(b, 0, 0), 0xFFFFFFFDu);
}

TEST_F(ObjectListSorting, DrawingOrderIsTheDepthThenTheHostNumber)
{
    struct Placed
    {
        float y;
        int16_t height;
        int16_t drawOffset;
        int16_t host;
    };
    // Rows with equal depths in several host orders, a negative depth and a high flyer.
    const std::vector<Placed> placed = {
        {100.0f, 0, 0, 30}, {100.0f, 0, 0, 10},  {40.0f, 64, 0, 5},  {-50.0f, 0, 0, 1},
        {100.0f, 0, 0, 20}, {90.0f, 0, 2048, 2}, {100.9f, 0, 0, 15}, {99.5f, 0, 0, 40},
    };
    std::vector<_OBJECT*> objects;
    for (const Placed& p : placed) {
        _OBJECT* obj = NewMain(1, objtest::ROW_BUILDING, 0.0f, p.y);
        obj->sObjHeight = p.height;
        obj->sHeightDrawOffset = p.drawOffset;
        obj->sHostObjNr = p.host;
        list->insert(obj);
        objects.push_back(obj);
    }
    // The depth is y plus height plus draw offset without its fraction: 40 + 64 = 104 for host 5,
    // and 100.9 counts as 100, which puts host 15 between 10 and 20. Depths compare as signed
    // numbers, so -50 comes first.
    SortObjectPtrsForDrawing(list);
    std::vector<int16_t> hosts;
    for (const _OBJECT* obj : order())
        hosts.push_back(obj->sHostObjNr);
    EXPECT_EQ(hosts, (std::vector<int16_t>{1, 40, 10, 15, 20, 30, 5, 2}));
    // A second sort of a sorted list keeps it.
    SortObjectPtrsForDrawing(list);
    std::vector<int16_t> again;
    for (const _OBJECT* obj : order())
        again.push_back(obj->sHostObjNr);
    EXPECT_EQ(again, hosts);
}

TEST_F(ObjectListSorting, DistanceSortPutsTheNearestFirst)
{
    const std::vector<float> xs = {500.0f, 100.0f, 300.0f, -200.0f, 110.0f};
    for (float x : xs) {
        _OBJECT* obj = NewMain(1, objtest::ROW_BUILDING, x, 0.0f);
        obj->lSortScore = static_cast<int32_t>(x);
        list->insert(obj);
    }
    // From x 120 the distances are 10, 20, 180, 320 and 380. The scores hold x just to name the
    // objects afterwards; sorting by them would put -200 first.
    SortObjectPtrsByDistance(list, 120, 0);
    EXPECT_EQ(scores(), (std::vector<int32_t>{110, 100, 300, -200, 500}));
}

TEST_F(ObjectListSorting, ANearlySortedLongListComesOutSorted)
{
    std::vector<int32_t> keys;
    // Every fiftieth key jumps ahead by 30, 7 to 37 for example, which also makes it equal to a
    // key further on. Twenty of the 1000 keys are moved this way.
    for (int32_t i = 0; i < 1000; ++i)
        keys.push_back(i % 50 == 7 ? i + 30 : i);
    scored(keys);
    SortObjectPtrs(list, ScoreKey, 0, 0, false);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(scores(), keys);
}

TEST_F(ObjectListSorting, CollectsLiveSelectableObjectsWithEveryBitOfTheMask)
{
    struct Case
    {
        int32_t flags;
        bool selectable, dead, deleted, listed;
    };
    const std::vector<Case> objects = {
        {0x0, true, false, false, false},  {0x6, true, false, false, false}, {0x2, true, false, false, false},
        {0x6, false, false, false, false}, {0x6, true, true, false, false},  {0x6, true, false, true, false},
        {0x6, true, false, false, true},
    };
    std::vector<_OBJECT*> made;
    for (const Case& c : objects) {
        _OBJECT* obj = NewMain(1, objtest::ROW_BUILDING);
        obj->lCmdFlags = c.flags;
        obj->bSelectable = c.selectable;
        obj->bDead = c.dead;
        obj->bDeleteMark = c.deleted;
        if (c.listed)
            list->insert(obj);
        made.push_back(obj);
    }
    // Only the second object is added: the others lack a bit of 0x6, are not selectable, are dead
    // or marked for deletion, or are in the list already. The return value counts additions, so it
    // is 1 while the list holds 2.
    EXPECT_EQ(CollectObjectsByFlags(list, 0x6), 1);
    EXPECT_TRUE(list->contains(made[1]));
    EXPECT_EQ(list->lObjectCnt, 2);
    list->clear();
    EXPECT_EQ(CollectObjectsByFlags(list, 0), 4) << "mask 0: every selectable live object";
    for (size_t i : {0u, 1u, 2u, 6u})
        EXPECT_TRUE(list->contains(made[i])) << i;
    EXPECT_EQ(CollectObjectsByFlags(list, 0), 0) << "nothing twice";
}

TEST_F(ObjectListSorting, NewListsAndTheWorldTickSorts)
{
    CObjectList* own = NewObjectPtrs(true, 0x10);
    EXPECT_EQ(own->flags, 0x11);
    EXPECT_EQ(own->capacity, 8192);
    EXPECT_EQ(own->lObjectCnt, 0);
    own->destroy();

    // The sorts are installed into global services, so a copy is kept and put back after the check
    // for the tests that follow.
    const WorldTickServices saved = GetWorldTickServices();
    InstallObjectListSorts();
    std::vector<_OBJECT*> objects = scored({0, 0, 0});
    objects[0]->lRouteQueueOrder = 5;
    objects[1]->lRouteQueueOrder = 1;
    objects[2]->lRouteQueueMark = 1;
    objects[2]->lRouteQueueOrder = 9;
    GetWorldTickServices().sortWaitingList(list);
    // The object with mark 1 has key 0, the others 1 + 10 = 11 and 5 + 10 = 15, although its own
    // order of 9 is the largest.
    EXPECT_EQ(order(), (std::vector<_OBJECT*>{objects[2], objects[1], objects[0]}));
    GetWorldTickServices() = saved;

    // The commands take their targets nearest first.
    list->clear();
    for (float x : {500.0f, 100.0f, -200.0f, 130.0f}) {
        _OBJECT* obj = NewMain(1, objtest::ROW_BUILDING, x, 0.0f);
        obj->lSortScore = static_cast<int32_t>(x);
        list->insert(obj);
    }
    // Called through the hook and not directly, so the entry in the command hooks is tested too.
    // The distances are 10, 20, 320 and 380.
    GetObjectHooks().cmds.SortObjectPtrsByDistance(list, 120, 0);
    EXPECT_EQ(scores(), (std::vector<int32_t>{130, 100, -200, 500}));
}
