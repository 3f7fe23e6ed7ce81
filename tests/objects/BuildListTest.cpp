// Build lists: entries grow or are added up to sixteen, counts by type, the next entry, removal
// freeing an empty list, the supply bound, the host's messages and the refund when the object goes.
#include "objects/store/BuildList.h"

#include "objects/MessageSplit.h"
#include "support/ObjectWorld.h"

using namespace km;

namespace {

// Drives the build list that hangs off an object through its whole life: adding units, counting
// and finding them, reading the next entry, removing them, and refunding what is left when the
// object is deleted. An entry is identified by type row and parameter together, so one row can
// fill several entries. The list is created by the first accepted addition and freed with its last
// unit, so `pBuildList` is null whenever nothing is queued. Each test starts from a fresh factory
// of party 2 and an empty network buffer, which the message checks rely on.
class BuildLists : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // These cells are filled in before the base SetUp runs. Columns 80 to 83 hold the price,
        // with column 83 landing in amounts[0], so one unit costs 40, 10, 20 and 30.
        extraCells[objtest::ROW_UNIT] = {{27, km::ItemDbValue::Int(3)},  {80, km::ItemDbValue::Float(10.0f)},
                                         {81, km::ItemDbValue::Float(20.0f)}, {82, km::ItemDbValue::Float(30.0f)},
                                         {83, km::ItemDbValue::Float(40.0f)}};
        ObjectWorld::SetUp();
        factory = NewMain(2, objtest::ROW_BUILDING);
        // Empties the buffer after the factory is created, so that the exact message counts below
        // cover list changes only.
        net.bytes.clear();
    }
    _OBJECT* factory = nullptr;
};

TEST_F(BuildLists, SixteenEntriesWhileExistingOnesStillGrow)
{
    // Sixteen different parameters of one row give sixteen entries, with parameter 100 + i at
    // index i.
    for (int16_t i = 0; i < 16; ++i)
        ASSERT_TRUE(AddUnit2BuildList(100 + i, factory, objtest::ROW_UNIT, i)) << i;
    EXPECT_FALSE(AddUnit2BuildList(200, factory, objtest::ROW_UNIT, 0)) << "a 17th entry";
    EXPECT_FALSE(AddUnit2BuildList(201, factory, objtest::ROW_PLAIN3, 0));
    // Parameter 105 already sits at index 5, so the full list still accepts it: the count there
    // goes from 1 to 2 and the extra value 5 is replaced by 77.
    EXPECT_TRUE(AddUnit2BuildList(105, factory, objtest::ROW_UNIT, 77));
    EXPECT_EQ(FindInBuildList(factory, objtest::ROW_UNIT, 105), 5);
    EXPECT_EQ(factory->pBuildList->asCounts[5], 2);
    EXPECT_EQ(factory->pBuildList->asExtras[5], 77);
    EXPECT_EQ(FindInBuildList(factory, objtest::ROW_UNIT, 999), -1);
    // Units are counted, not entries: fifteen entries of 1 plus one of 2 make 17.
    EXPECT_EQ(CountInBuildList(factory, objtest::ROW_UNIT), 17);
    // Rows outside the data base and a full count are refused.
    _OBJECT* other = NewMain(2, objtest::ROW_BUILDING);
    EXPECT_FALSE(AddUnit2BuildList(0, other, 0, 0));
    EXPECT_FALSE(AddUnit2BuildList(0, other, 30000, 0));
    EXPECT_EQ(other->pBuildList, nullptr);
    ASSERT_TRUE(AddUnit2BuildList(0, other, objtest::ROW_UNIT, 0));
    // The count is a 16-bit signed number, so one more unit would overflow it; the refusal leaves
    // it at its maximum.
    other->pBuildList->asCounts[0] = 32767;
    EXPECT_FALSE(AddUnit2BuildList(0, other, objtest::ROW_UNIT, 0));
    EXPECT_EQ(other->pBuildList->asCounts[0], 32767);
}

TEST_F(BuildLists, CountsNextEntryAndRemoval)
{
    EXPECT_EQ(CountInBuildList(factory, objtest::ROW_UNIT), 0);
    EXPECT_EQ(GetNextBuildListEntry(nullptr, factory, nullptr), 0);
    AddUnit2BuildList(1, factory, objtest::ROW_UNIT, 11);
    AddUnit2BuildList(2, factory, objtest::ROW_PLAIN3, 22);
    AddUnit2BuildList(3, factory, objtest::ROW_UNIT, 33);
    AddUnit2BuildList(3, factory, objtest::ROW_UNIT, 33);
    EXPECT_EQ(CountInBuildList(factory, objtest::ROW_UNIT), 3) << "two parameters counted together";
    int16_t extra = 0;
    int32_t param = 0;
    EXPECT_EQ(GetNextBuildListEntry(&extra, factory, &param), objtest::ROW_UNIT);
    EXPECT_EQ(extra, 11);
    EXPECT_EQ(param, 1);
    SubUnitFromBuildList(objtest::ROW_UNIT, 1, factory);
    EXPECT_EQ(FindInBuildList(factory, objtest::ROW_PLAIN3, 2), 0) << "later entries move up";
    EXPECT_EQ(GetNextBuildListEntry(&extra, factory, &param), objtest::ROW_PLAIN3);
    SubUnitFromBuildList(objtest::ROW_UNIT, 99, factory); // no such entry
    SubUnitFromBuildList(objtest::ROW_PLAIN3, 2, factory);
    // This entry was added twice, so the first removal only lowers its count to 1 and the list
    // survives.
    SubUnitFromBuildList(objtest::ROW_UNIT, 3, factory);
    ASSERT_NE(factory->pBuildList, nullptr);
    EXPECT_EQ(CountInBuildList(factory, objtest::ROW_UNIT), 1);
    SubUnitFromBuildList(objtest::ROW_UNIT, 3, factory);
    EXPECT_EQ(factory->pBuildList, nullptr) << "the last unit frees the list";
    SubUnitFromBuildList(objtest::ROW_UNIT, 3, factory);
}

TEST_F(BuildLists, TheHostRecordsAdditionsRemovalsAndTheSupplyBound)
{
    net.beHost();
    AddUnit2BuildList(0, factory, objtest::ROW_UNIT, 0);
    AddUnit2BuildList(0, factory, objtest::ROW_PLAIN3, 0); // no supply: no 42
    SubUnitFromBuildList(objtest::ROW_UNIT, 0, factory);
    // The removal neither lowers this sum nor sends a second 42.
    EXPECT_EQ(g_Parties[2].sSupplyReserved, 6) << "column 29 x column 27";
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, 250);
    EXPECT_EQ(sent[0].i16(0), factory->sObjNr);
    EXPECT_EQ(sent[0].i16(2), objtest::ROW_UNIT);
    EXPECT_EQ(sent[1].id, 42);
    EXPECT_EQ(sent[1].i16(0), 2);
    EXPECT_EQ(sent[1].i16(2), 6);
    EXPECT_EQ(sent[2].id, 250);
    EXPECT_EQ(sent[3].id, 251);
    // A client changes its list the same way and records nothing.
    net.beClient();
    net.bytes.clear();
    AddUnit2BuildList(0, factory, objtest::ROW_UNIT, 0);
    SubUnitFromBuildList(objtest::ROW_UNIT, 0, factory);
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(BuildLists, FreeingTheObjectRefundsWhatWasQueued)
{
    std::vector<std::pair<int16_t, CPrice>> refunds;
    GetObjectHooks().resnet.addResources = [&](int16_t party, CPrice& price) {
        refunds.emplace_back(party, price);
        return true;
    };
    AddUnit2BuildList(1, factory, objtest::ROW_UNIT, 0);
    AddUnit2BuildList(1, factory, objtest::ROW_UNIT, 0);
    AddUnit2BuildList(2, factory, objtest::ROW_PLAIN3, 0);
    factory->bDeleteMark = 1;
    DeleteDeadObjects(gObjectPool, gObjectList);
    // One refund comes per entry, not per unit: the doubled entry arrives as a single price of 80,
    // 20, 40 and 60.
    ASSERT_EQ(refunds.size(), 2u);
    EXPECT_EQ(refunds[0].first, 2);
    const CPrice cost = GetTypeCost(objtest::ROW_UNIT);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(refunds[0].second.amounts[i], 2.0f * cost.amounts[i]);
    // An entry whose type costs nothing still reaches the hook, with a price of zero.
    EXPECT_EQ(refunds[1].second.getMax(), 0.0f);
}

} // namespace
