// Lists of objects made apart from the scratch pool, the sorts of a list's chain with their keys,
// and the collector by command flags.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

class CObjectList;

// A new list (capacity 8192) that is not one of the scratch lists: flags = 1 when freeWhenEmpty,
// OR extraFlags.
CObjectList* NewObjectPtrs(bool freeWhenEmpty, int32_t extraFlags);

// A sort key of an object; a and b are the sort's two values. Keys compare as unsigned.
using SortKeyRoutine = uint32_t (*)(const _OBJECT* obj, int32_t a, int32_t b);

// Insertion sort of the chain by key (ascending, or descending with the flag). Keys are asked at
// every comparison, so the routine must answer the same for an object throughout one sort; equal
// keys do not keep their order.
void SortObjectPtrs(CObjectList* list, SortKeyRoutine key, int32_t a, int32_t b, bool descending);
// The same sort, nearest to (x, y) first, by the 16-bit distance of 16-bit differences.
void SortObjectPtrsByDistance(CObjectList* list, int32_t x, int32_t y);
// Draw order: by the whole part of the screen depth (height + draw offset + map y) shifted up 16
// bits plus the host's object number, so every machine of a game draws alike. No allocation.
void SortObjectPtrsForDrawing(CObjectList* list);

// Inserts every live main object not yet in the list that carries all the mask's command flags, is
// selectable and is neither dead nor marked for removal; the number inserted.
int32_t CollectObjectsByFlags(CObjectList* list, int32_t mask);

// 0 for an object marked first in the waiting list, else its order value + 10.
uint32_t WorldListSortKey(const _OBJECT* obj, int32_t, int32_t);
// Squared distance of the map point to (a, b), summed in 64 bits and held at the largest key.
uint32_t DistanceSquaredKey(const _OBJECT* obj, int32_t x, int32_t y);
// The object model's sorts by distance know this key as ObjDistanceKey.
inline constexpr SortKeyRoutine ObjDistanceKey = DistanceSquaredKey;
// Depth x 65536 + map x / 16: back to front, then left to right.
uint32_t DrawOrderKey(const _OBJECT* obj, int32_t, int32_t);
// The score a sorted query gave the object.
uint32_t ScoreKey(const _OBJECT* obj, int32_t, int32_t);

// The world tick's sorts: the waiting list by WorldListSortKey, the draw list for drawing, the
// markers by DrawOrderKey; and the commands' sort of their targets by ObjDistanceKey.
void InstallObjectListSorts();

} // namespace km
