// Sorts of object lists and their keys, the collector by command flags.
#include "units/ObjectListSorting.h"

#include "kmgen_lib/geometry.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/tick/WorldTick.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace km {
namespace {

using Node = CObjectList::Node;

const _OBJECT* Obj(const Node* node)
{
    return static_cast<const _OBJECT*>(node->pObj);
}

// The walk takes a node q and its successor r; r out of place goes back behind the first node
// whose key lies strictly before its own, or to the front.
template <class KeyOf> void InsertionSort(CObjectList* list, const KeyOf& key, bool descending)
{
    if (!list)
        return;
    const auto before = [descending](uint32_t x, uint32_t y) { return descending ? x > y : x < y; };
    Node* q = list->first();
    while (q && q->pNext) {
        Node* r = q->pNext;
        const uint32_t keyR = key(Obj(r));
        if (!before(keyR, key(Obj(q)))) {
            q = r;
            continue;
        }
        Node* p = q->pPrev;
        while (p && !before(key(Obj(p)), keyR))
            p = p->pPrev;
        list->moveAfter(r, p);
    }
}

// The drawing sort's table: a key with its object number per node, and the objects by number.
std::array<uint64_t, kMainObjects> s_drawKeys;
std::array<CTrackedObject*, kMainObjects> s_drawObjects;
std::array<CTrackedObject*, kMainObjects> s_drawOrder;

// The walk's own order without its quadratic cost: each key is read once and the nodes sorted by
// key and place. The walk leaves a node behind its equals when no earlier key comes after its own
// (it is in place), and otherwise moves it in front of them; so among equal keys the moved nodes
// stand first, the last moved first, then the nodes left in place in list order.
std::array<uint64_t, kMainObjects> s_walkKeys;
std::array<CTrackedObject*, kMainObjects> s_walkObjects;
std::array<CTrackedObject*, kMainObjects> s_walkOrder;

template <class KeyOf> void SortAsTheWalkDoes(CObjectList* list, const KeyOf& key, bool descending)
{
    if (!list || list->lObjectCnt < 2)
        return;
    if (list->lObjectCnt > kMainObjects) {
        InsertionSort(list, key, descending);
        return;
    }
    constexpr uint32_t kInPlace = 0x8000; // places run to 8191, so both ranges stay apart
    uint32_t peak = 0;
    uint32_t n = 0;
    for (const Node* node = list->first(); node; node = node->pNext, ++n) {
        const uint32_t raw = key(Obj(node));
        const uint32_t ordered = descending ? ~raw : raw;
        const bool inPlace = n == 0 || ordered >= peak;
        if (inPlace)
            peak = ordered;
        const uint32_t tie = inPlace ? kInPlace + n : kInPlace - 1 - n;
        s_walkKeys[n] = static_cast<uint64_t>(ordered) << 16 | tie;
        s_walkObjects[n] = node->pObj;
    }
    std::sort(s_walkKeys.begin(), s_walkKeys.begin() + n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t tie = s_walkKeys[i] & 0xFFFF;
        s_walkOrder[i] = s_walkObjects[tie >= kInPlace ? tie - kInPlace : kInPlace - 1 - tie];
    }
    list->assignInOrder(s_walkOrder.data(), static_cast<int32_t>(n));
}

} // namespace

CObjectList* NewObjectPtrs(bool freeWhenEmpty, int32_t extraFlags)
{
    return CObjectList::create(CObjectList::kDefaultCapacity, (freeWhenEmpty ? 1 : 0) | extraFlags);
}

void SortObjectPtrs(CObjectList* list, SortKeyRoutine key, int32_t a, int32_t b, bool descending)
{
    if (!key)
        return;
    SortAsTheWalkDoes(
        list, [key, a, b](const _OBJECT* obj) { return key(obj, a, b); }, descending);
}

void SortObjectPtrsByDistance(CObjectList* list, int32_t x, int32_t y)
{
    const auto key = [x, y](const _OBJECT* obj) {
        const auto dx = static_cast<int16_t>(ClampedInt(static_cast<float>(x) - obj->fX - obj->sOffsetX));
        const auto dy = static_cast<int16_t>(ClampedInt(static_cast<float>(y) - obj->fY - obj->sOffsetY));
        return static_cast<uint32_t>(static_cast<uint16_t>(ClampedInt(GetVectorLengthShort(dx, dy))));
    };
    SortAsTheWalkDoes(list, key, false);
}

void SortObjectPtrsForDrawing(CObjectList* list)
{
    if (!list || list->capacity > kMainObjects || list->lObjectCnt < 2)
        return;
    size_t n = 0;
    for (const Node* node = list->first(); node && n < s_drawKeys.size(); node = node->pNext) {
        const _OBJECT* obj = Obj(node);
        const int32_t depth =
            ClampedInt(static_cast<float>(obj->sObjHeight) + static_cast<float>(obj->sHeightDrawOffset) +
                       static_cast<float>(obj->sOffsetY) + obj->fY);
        const uint32_t key =
            (static_cast<uint32_t>(depth) << 16) + static_cast<uint32_t>(int32_t{obj->sHostObjNr});
        // The key counts as a signed number (objects above the map's top edge come first):
        // flipping its sign bit lets the unsigned table order it so. The object number breaks ties.
        s_drawKeys[n++] =
            (static_cast<uint64_t>(key ^ 0x80000000u) << 16) | static_cast<uint16_t>(obj->sObjNr);
        s_drawObjects[static_cast<size_t>(obj->sObjNr)] = node->pObj;
    }
    std::sort(s_drawKeys.begin(), s_drawKeys.begin() + static_cast<std::ptrdiff_t>(n));
    for (size_t i = 0; i < n; ++i)
        s_drawOrder[i] = s_drawObjects[s_drawKeys[i] & 0xFFFF];
    list->assignInOrder(s_drawOrder.data(), static_cast<int32_t>(n));
}

int32_t CollectObjectsByFlags(CObjectList* list, int32_t mask)
{
    if (!list || !gObjectList)
        return 0;
    int32_t added = 0;
    for (const Node* node = gObjectList->first(); node; node = node->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(node->pObj);
        if (list->contains(obj) || (obj->lCmdFlags & mask) != mask || !obj->bSelectable || obj->bDeleteMark ||
            obj->bDead)
            continue;
        list->insert(obj);
        added += list->contains(obj) ? 1 : 0;
    }
    return added;
}

uint32_t WorldListSortKey(const _OBJECT* obj, int32_t, int32_t)
{
    return obj->lRouteQueueMark == 1 ? 0u : static_cast<uint32_t>(obj->lRouteQueueOrder) + 10u;
}

uint32_t DistanceSquaredKey(const _OBJECT* obj, int32_t x, int32_t y)
{
    const int64_t dx = ClampedInt(static_cast<float>(obj->sOffsetX) + obj->fX - static_cast<float>(x));
    const int64_t dy = ClampedInt(static_cast<float>(obj->sOffsetY) + obj->fY - static_cast<float>(y));
    const uint64_t sum = static_cast<uint64_t>(dx * dx) + static_cast<uint64_t>(dy * dy);
    return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

uint32_t DrawOrderKey(const _OBJECT* obj, int32_t, int32_t)
{
    const float depth = static_cast<float>(obj->sObjHeight) + static_cast<float>(obj->sHeightDrawOffset) +
                        static_cast<float>(obj->sOffsetY) + obj->fY;
    const float x = static_cast<float>(obj->sOffsetX) + obj->fX;
    return static_cast<uint32_t>(ClampedInt(depth * 65536.0f + x / 16.0f));
}

uint32_t ScoreKey(const _OBJECT* obj, int32_t, int32_t)
{
    return static_cast<uint32_t>(obj->lSortScore);
}

void InstallObjectListSorts()
{
    WorldTickServices& s = GetWorldTickServices();
    s.sortWaitingList = [](CObjectList* list) { SortObjectPtrs(list, WorldListSortKey, 0, 0, false); };
    s.sortForDrawing = SortObjectPtrsForDrawing;
    s.sortMarkers = [](CObjectList* list) { SortObjectPtrs(list, DrawOrderKey, 0, 0, false); };
    GetObjectHooks().cmds.SortObjectPtrsByDistance = [](CObjectList* list, int32_t x, int32_t y) {
        SortObjectPtrs(list, ObjDistanceKey, x, y, false);
    };
}

} // namespace km
