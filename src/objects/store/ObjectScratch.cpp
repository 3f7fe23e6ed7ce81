// The five scratch object lists with their holder texts, and the group walkers.
#include "objects/store/ObjectScratch.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace km {
namespace {

// Lends out a small pool of object lists, and runs routines or sums over the members of a list or
// command group. Borrowing takes two steps: GetNextFreeObjectPtrs finds an unlocked list without
// marking it, and LockAndClearObjectPtrs claims it, so two searches with no lock between them
// return the same list. The Locked flag alone decides what is free; the reservation text serves
// the error messages and keeps the last holder's name after an unlock.
CObjectList* s_lists[kScratchObjectLists] = {};

// The text of a list nobody has locked yet: its index and its full address, whatever the
// pointer width.
void NameFreshList(int32_t i)
{
    // Two hex digits per pointer byte, zero-padded: 16 digits for 8-byte pointers.
    std::snprintf(s_lists[i]->reservation, sizeof s_lists[i]->reservation, "opis[%d] @ 0x%0*llX", i,
                  static_cast<int>(sizeof(void*) * 2),
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(s_lists[i])));
}

void SetUpPool()
{
    // The first slot stands for the whole pool, because the loop below fills every slot in one
    // pass.
    if (s_lists[0])
        return;
    for (int32_t i = 0; i < kScratchObjectLists; ++i) {
        s_lists[i] = CObjectList::create(kMainObjects);
        NameFreshList(i);
    }
}

} // namespace

CObjectList* GetScratchObjectList(int32_t index)
{
    SetUpPool();
    return index >= 0 && index < kScratchObjectLists ? s_lists[index] : nullptr;
}

void ReleaseScratchObjectLists()
{
    // The lists stay allocated, so pointers to them remain valid, but borrowers lose their claim
    // and contents.
    for (int32_t i = 0; i < kScratchObjectLists; ++i)
        if (s_lists[i]) {
            s_lists[i]->clear();
            s_lists[i]->flags &= ~CObjectList::Locked;
            NameFreshList(i);
        }
}

CObjectList* GetNextFreeObjectPtrs()
{
    SetUpPool();
    for (CObjectList* list : s_lists)
        if (!(list->flags & CObjectList::Locked))
            return list;
    _string text;
    text.format("%s: no more free objptrlists available...\n\nreserved for:\n", "GetNextFreeObjectPtrs");
    for (CObjectList* list : s_lists)
        text.appendFormat("%s\n", list->reservation);
    _exception::raise(text);
    return nullptr;
}

void LockAndClearObjectPtrs(int32_t line, CObjectList* list, const char* file)
{
    if (!list)
        return;
    // Checked before anything is changed, so the current holder keeps its objects and its text.
    if (list->flags & CObjectList::Locked) {
        _string text;
        text.format("LockAndClearObjectPtrs in %s(%d)\nObjectPtrs already locked by: %s", file ? file : "", line,
                    list->reservation);
        _exception::raise(text);
        return;
    }
    list->flags |= CObjectList::Locked;
    list->clear();
    std::snprintf(list->reservation, sizeof list->reservation, "%s(%d)", file ? file : "", line);
}

void UnlockObjectPtrs(CObjectList* list)
{
    if (list)
        list->flags &= ~CObjectList::Locked;
}

int32_t ForEachGroupMember(_OBJECT* obj, ObjectWalker routine, int32_t a, int32_t b, int32_t c)
{
    if (!obj || !routine)
        return 0;
    CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (!group || group->lObjectCnt < 2)
        return routine(obj, a, b, c);
    int32_t sum = 0;
    for (CObjectList::Node* node = group->first(); node;) {
        // Read before the call, so the walk no longer needs this node if the routine takes the
        // member out of the group. The following member must stay in the list.
        CObjectList::Node* next = node->pNext;
        sum += routine(static_cast<_OBJECT*>(node->pObj), a, b, c);
        node = next;
    }
    return sum;
}

int32_t ForEachGroupMember(_OBJECT* obj, ObjectContextWalker routine, void* context)
{
    if (!obj || !routine)
        return 0;
    CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (!group || group->lObjectCnt < 2)
        return routine(obj, context);
    int32_t sum = 0;
    for (CObjectList::Node* node = group->first(); node;) {
        CObjectList::Node* next = node->pNext;
        sum += routine(static_cast<_OBJECT*>(node->pObj), context);
        node = next;
    }
    return sum;
}

int32_t GetGroupCenterCell(const CObjectList* list)
{
    if (!list || list->lObjectCnt <= 0)
        return 0;
    int32_t sx = 0;
    int32_t sy = 0;
    for (const CObjectList::Node* node = list->first(); node; node = node->pNext) {
        const _OBJECT* obj = static_cast<const _OBJECT*>(node->pObj);
        // The sum is cut to whole cells after each object: x positions 24 and 40 give 1.5, kept as
        // 1, then 3.5, kept as 3, and a mean of 1.
        sx = ClampedInt(static_cast<float>(sx) + (static_cast<float>(obj->sOffsetX) + obj->fX) / 16.0f);
        sy = ClampedInt(static_cast<float>(sy) + (static_cast<float>(obj->sOffsetY) + obj->fY) / 16.0f);
    }
    const int32_t n = list->lObjectCnt;
    // Cell x 5, y 3 packs to 196613. Unsigned arithmetic wraps where a signed product would
    // overflow, and a negative x takes one from the y half.
    return static_cast<int32_t>(static_cast<uint32_t>(sx / n) + static_cast<uint32_t>(sy / n) * 65536u);
}

} // namespace km
