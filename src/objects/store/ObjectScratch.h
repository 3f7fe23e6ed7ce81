// Scratch object lists taken and locked by queries, and walkers over lists and command groups.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

class CObjectList;

constexpr int32_t kScratchObjectLists = 5;

// The first scratch list that is not locked; null after an error naming every holder when all
// five are taken. Lock it with LockAndClearObjectPtrs and unlock it with UnlockObjectPtrs.
CObjectList* GetNextFreeObjectPtrs();
// Locks the list for file(line) and empties it; a locked list is reported with its holder and
// left as it is.
void LockAndClearObjectPtrs(int32_t line, CObjectList* list, const char* file);
void UnlockObjectPtrs(CObjectList* list);
// The pool's lists (tests); created on first use.
CObjectList* GetScratchObjectList(int32_t index);
// Empties the pool's lists, clears their locks and gives them their first texts (store set-up).
void ReleaseScratchObjectLists();

// Calls routine(object, a, b, c) for the object alone when it has no command group list or the
// list holds fewer than 2, else for every member; returns the sum.
using ObjectWalker = int32_t (*)(_OBJECT* obj, int32_t a, int32_t b, int32_t c);
int32_t ForEachGroupMember(_OBJECT* obj, ObjectWalker routine, int32_t a, int32_t b, int32_t c);
// The same for callers that pass a record or another pointer.
using ObjectContextWalker = int32_t (*)(_OBJECT* obj, void* context);
int32_t ForEachGroupMember(_OBJECT* obj, ObjectContextWalker routine, void* context);

// The mean 16-unit cell of the list's objects as x + y * 65536; 0 for an empty list.
int32_t GetGroupCenterCell(const CObjectList* list);

} // namespace km
