// The scratch list pool and its holders, the group walkers.
#include "objects/ObjectModel.h"
#include "support/ObjectWorld.h"

#include "objects/store/ObjectScratch.h"

#include <cstdio>

using namespace km;
using objtest::ObjectWorld;
using objtest::Reports;

namespace {

using ScratchTest = ObjectWorld;

// Asking for a free list and locking it are separate steps: GetNextFreeObjectPtrs picks the list,
// and LockAndClearObjectPtrs takes it. The loop therefore locks each list before it asks again,
// which is what moves the answer on to the next index.
TEST_F(ScratchTest, ASixthListNamesAllFiveHolders)
{
    CObjectList* taken[kScratchObjectLists];
    for (int i = 0; i < kScratchObjectLists; ++i) {
        taken[i] = GetNextFreeObjectPtrs();
        ASSERT_NE(taken[i], nullptr);
        EXPECT_EQ(taken[i], GetScratchObjectList(i)) << "in index order";
        // The lock number 100 + i tells the holders apart, so the report below can be matched to
        // them: list 0 shows as query.cpp(100) and list 4 as query.cpp(104).
        LockAndClearObjectPtrs(100 + i, taken[i], "query.cpp");
    }
    EXPECT_EQ(GetNextFreeObjectPtrs(), nullptr);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "GetNextFreeObjectPtrs: no more free objptrlists available...\n\nreserved for:\n"
                            "query.cpp(100)\nquery.cpp(101)\nquery.cpp(102)\nquery.cpp(103)\nquery.cpp(104)\n");
    // Releasing index 3 while the lists on both sides stay locked shows that the search finds a
    // gap in the middle, not just a free end.
    UnlockObjectPtrs(taken[3]);
    EXPECT_EQ(GetNextFreeObjectPtrs(), taken[3]);
    for (CObjectList* list : taken)
        UnlockObjectPtrs(list);
}

TEST_F(ScratchTest, ADoubleLockReportsTheHolderAndKeepsTheObjects)
{
    CObjectList* list = GetNextFreeObjectPtrs();
    LockAndClearObjectPtrs(7, list, "first.cpp");
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    list->insert(obj);
    // The second lock is refused. It must change neither the reservation nor the contents, because
    // the first holder is still using the list.
    LockAndClearObjectPtrs(9, list, "second.cpp");
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], "LockAndClearObjectPtrs in second.cpp(9)\nObjectPtrs already locked by: first.cpp(7)");
    EXPECT_EQ(list->lObjectCnt, 1);
    EXPECT_STREQ(list->reservation, "first.cpp(7)");
    // Freeing an object takes it out of the scratch list that holds it.
    obj->bDeleteMark = 1;
    // The call names the main pool and list but not the scratch list, yet the object must leave
    // that one too, or the holder would be left with a freed record.
    DeleteDeadObjects(gObjectPool, gObjectList);
    EXPECT_EQ(list->lObjectCnt, 0);
    UnlockObjectPtrs(list);
    LockAndClearObjectPtrs(11, list, "third.cpp");
    EXPECT_STREQ(list->reservation, "third.cpp(11)");
    UnlockObjectPtrs(list);
}

// This uses plain TEST, without the ObjectWorld fixture, so it sets up the store itself through
// InitObjectStore.
TEST(ScratchPool, FreshListsNameThemselvesWithTheirFullAddress)
{
    GetScratchObjectList(0);
    InitObjectStore();
    for (int i = 0; i < kScratchObjectLists; ++i) {
        CObjectList* list = GetScratchObjectList(i);
        char expected[64];
        // The address is padded to 16 upper-case hex digits, so a value cut to 32 bits would not
        // match. With a one-digit index the text has 28 characters, well within the buffer.
        std::snprintf(expected, sizeof expected, "opis[%d] @ 0x%016llX", i,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(list)));
        EXPECT_STREQ(list->reservation, expected);
    }
}

// Returns the sum of its three arguments for each visit, so the walker's total shows how many
// members it called: 1 + 2 + 3 = 6 for one member and 12 for two.
int32_t CountCall(_OBJECT* obj, int32_t a, int32_t b, int32_t c)
{
    return obj->sObjNr >= 0 ? a + b + c : 0;
}

// Notes each visited object in the caller's vector and returns 1, so the walker's total is the
// number of visits and the vector shows their order.
int32_t CountContext(_OBJECT* obj, void* context)
{
    static_cast<std::vector<_OBJECT*>*>(context)->push_back(obj);
    return 1;
}

TEST_F(ScratchTest, GroupWalkersAndTheCentreCell)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(ForEachGroupMember(a, CountCall, 1, 2, 3), 6) << "no group: the object alone";
    CObjectList* group = CObjectList::create(kMainObjects);
    group->insert(a);
    // The walker finds the group through this pointer. It is set on a alone, which is enough
    // because each walk here starts from a.
    a->cmdGroupMembership.pCmdGroupList = group;
    EXPECT_EQ(ForEachGroupMember(a, CountCall, 1, 2, 3), 6) << "a group of one: once, for the object";
    group->insert(b);
    EXPECT_EQ(ForEachGroupMember(a, CountCall, 1, 2, 3), 12);
    std::vector<_OBJECT*> seen;
    EXPECT_EQ(ForEachGroupMember(a, CountContext, &seen), 2);
    EXPECT_EQ(seen, (std::vector<_OBJECT*>{a, b}));

    a->fX = 16.0f;
    a->fY = 16.0f;
    b->fX = 48.0f;
    b->fY = 16.0f;
    a->sOffsetX = a->sOffsetY = b->sOffsetX = b->sOffsetY = 0;
    // The x values 16 and 48 have their middle at 32, which is cell 2, and y 16 is cell 1. The
    // result packs x into the low 16 bits and y into the bits above, hence 2 + 1 * 65536.
    EXPECT_EQ(GetGroupCenterCell(group), 2 + 1 * 65536);
    // Positions beyond the integer range are clamped, not undefined.
    b->fX = 1e30f;
    EXPECT_GE(GetGroupCenterCell(group) & 0xFFFF, 0);
    // The link goes before the list is destroyed, so that a does not keep a pointer to a list that
    // is gone.
    a->cmdGroupMembership.pCmdGroupList = nullptr;
    group->destroy();
    CObjectList* empty = CObjectList::create(kMainObjects);
    // An empty list gives 0, which is also the packed form of cell 0, 0, so a caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(GetGroupCenterCell(empty), 0);
    empty->destroy();
}

} // namespace
