// What a selection rectangle takes: the most common type of one party, locks, commanders, the
// best party among the allies, and the data base size it can count.
#include "units/RectSelection.h"

#include "control/PartyRelations.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/FakeSectorGrids.h"
#include "objects/store/ObjectType.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;

namespace {

// Checks which units a rectangle query leaves in a reused result list. The fixture writes the type
// cells, builds the base world, then adds sector grids, parties and clean party relations. Each
// test places units by world position, calls a filter and compares the returned count with the
// contents of the list. World, relations and list are shared by all calls within a test, so later
// expectations build on units placed earlier.
constexpr int16_t ROW_OTHER = 11;   // counts once however many there are
constexpr int16_t ROW_SOLDIER = 12; // column 105: counts each

class RectSelection : public objtest::ObjectWorld
{
protected:
    // The cells are filled before the base SetUp, which builds the types from them; a test that
    // changes a cell later has to call rewriteTypes() itself.
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_SOLDIER] = {{98, V::Int(3)}, {105, V::Int(1)}, {17, V::Int(20)}, {18, V::Int(20)}};
        extraCells[ROW_OTHER] = {{98, V::Int(3)}, {17, V::Int(20)}, {18, V::Int(20)}};
        // Column 125 of the leader lists the soldier row, which ties the leader to soldiers as
        // their commander.
        extraCells[objtest::ROW_LEADER][125] = Ints({ROW_SOLDIER});
        ObjectWorld::SetUp();
        grids.install();
        for (int p = 1; p < 9; ++p)
            g_Parties[p].bInUse = true;
        net.local = 1;
        list = CObjectList::create(kMainObjects);
        gPartyRelations.reset();
    }
    void TearDown() override
    {
        // The relations are global, so they are reset here as well as in SetUp, and the list goes
        // before the world whose objects it refers to.
        gPartyRelations.reset();
        list->destroy();
        ObjectWorld::TearDown();
    }
    _OBJECT* Unit(int16_t party, int16_t row, float x, float y)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->bSelectable = 1;
        // A lock party of -1 means unlocked, so a fresh unit passes both the lock and the
        // selectable test.
        obj->sLockParty = -1;
        return obj;
    }

    objtest::FakeSectorGrids grids{16, 16};
    CObjectList* list = nullptr;
};

TEST_F(RectSelection, TheMostCommonTypeWinsAndLocksAndOutsidersAreLeftOut)
{
    std::vector<_OBJECT*> soldiers;
    // x runs from 120 to 390, so all ten stand inside 100..500 by 200..400.
    for (int i = 0; i < 10; ++i)
        soldiers.push_back(Unit(1, ROW_SOLDIER, 120.0f + 30.0f * static_cast<float>(i), 300.0f));
    Unit(1, ROW_OTHER, 200.0f, 350.0f);
    Unit(1, ROW_OTHER, 260.0f, 350.0f);
    Unit(1, ROW_SOLDIER, 900.0f, 300.0f); // outside
    Unit(2, ROW_SOLDIER, 150.0f, 320.0f); // another party
    EXPECT_EQ(FilterRectSelection(1, list, 500, 400, 100, 200), 10) << "corners in any order";
    for (_OBJECT* s : soldiers)
        EXPECT_TRUE(list->contains(s));
    // Soldier 0 stands nearest (100, 200) and leads, although the call named (500, 400) first: the
    // order follows the low corner, not the argument order.
    EXPECT_EQ(list->getFirst(), soldiers[0]) << "sorted from the first corner";

    soldiers[3]->sLockParty = 4; // locked by another player
    soldiers[4]->bSelectable = 0;
    EXPECT_EQ(FilterRectSelection(1, list, 100, 200, 500, 400), 8);
    EXPECT_FALSE(list->contains(soldiers[3]));
    EXPECT_FALSE(list->contains(soldiers[4]));

    EXPECT_EQ(FilterRectSelection(1, list, 2000, 2000, 2100, 2100), 0) << "an empty rectangle takes nothing";
}

TEST_F(RectSelection, CommandersOfTheChosenTypeComeAlongAndTheGroupSizeTrims)
{
    _OBJECT* a = Unit(1, ROW_SOLDIER, 150.0f, 300.0f);
    Unit(1, ROW_SOLDIER, 180.0f, 300.0f);
    _OBJECT* commander = Unit(1, objtest::ROW_LEADER, 200.0f, 300.0f);
    EXPECT_EQ(FilterRectSelection(1, list, 100, 200, 500, 400), 3);
    EXPECT_TRUE(list->contains(commander));

    // With a group size of 1 the two soldiers are cut to one, and the commander still comes on
    // top: 1 + 1 = 2. The soldier kept is the one at x 150, not 180.
    extraCells[ROW_SOLDIER][445] = ItemDbValue::Int(1);
    rewriteTypes();
    EXPECT_EQ(FilterRectSelection(1, list, 100, 200, 500, 400), 2) << "one soldier and its commander";
    EXPECT_TRUE(list->contains(a));
}

TEST_F(RectSelection, BestPartyAmongOwnAndAllies)
{
    gPartyRelations.set(1, 3, 16);
    gPartyRelations.set(1, 4, 17);
    Unit(1, ROW_SOLDIER, 150.0f, 300.0f);
    Unit(3, ROW_SOLDIER, 160.0f, 300.0f);
    Unit(3, ROW_SOLDIER, 170.0f, 300.0f);
    _OBJECT* later1 = Unit(4, ROW_SOLDIER, 180.0f, 300.0f);
    Unit(4, ROW_SOLDIER, 190.0f, 300.0f);
    for (int i = 0; i < 5; ++i)
        Unit(2, ROW_SOLDIER, 200.0f + static_cast<float>(i), 310.0f); // hostile: never taken
    // Party 1 offers one unit, parties 3 and 4 two each, and the five of party 2 do not count, so
    // the answer is 2.
    EXPECT_EQ(FilterRectSelectionBestParty(list, 100, 200, 500, 400, 1), 2);
    EXPECT_TRUE(list->contains(later1)) << "a tie goes to the later party";
}

TEST_F(RectSelection, ADataBaseTooLargeForTheCountersIsRefusedFirst)
{
    // A row at the last countable index brings the row count up to the limit itself, and reaching
    // the limit is already refused.
    extraCells[kRectSelectionMaxItems - 1] = {{98, ItemDbValue::Int(3)}};
    rewriteTypes();
    ASSERT_GE(g_ItemDb.getRowCount(), kRectSelectionMaxItems);
    Unit(1, ROW_SOLDIER, 150.0f, 300.0f);
    objtest::Reports().clear();
    // The list starts with a unit in it, so the zero count at the end shows that a refused call
    // also empties the list.
    list->insert(Unit(1, ROW_SOLDIER, 160.0f, 300.0f));
    EXPECT_EQ(FilterRectSelection(1, list, 100, 200, 500, 400), 0);
    ASSERT_FALSE(objtest::Reports().empty());
    EXPECT_NE(objtest::Reports().front().find("MAX_ITEMS <= g_idb.m_rows.size() ... increase that dirty constant crap..."),
              std::string::npos);
    EXPECT_EQ(list->lObjectCnt, 0) << "no object was looked at";
}

} // namespace
