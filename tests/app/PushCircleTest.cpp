// The level's push circles become objects of row 903 with up to 18 circles each.
#include "app/LevelStart.h"
#include "map/TileActionData.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using objtest::ObjectWorld;
using objtest::Reports;

// Feeds hand-made lists of push circles to AddPushCircleObjects and checks the objects and reports
// that come out. An entry with radius -1 starts a group, the first circle after it gives the
// object its place, and offsets and radii are stored in units of 32. Circles() returns the objects
// in list order, which the first test relies on when it takes [0] for the first group.
class PushCircleTest : public ObjectWorld
{
protected:
    static std::vector<const km::_OBJECT*> Circles()
    {
        std::vector<const km::_OBJECT*> found;
        for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
            const auto* obj = static_cast<const km::_OBJECT*>(n->pObj);
            if (obj->sGroup == kPushCircleRow)
                found.push_back(obj);
        }
        return found;
    }
};

TEST_F(PushCircleTest, NineteenCirclesMakeOneObjectOfEighteenAndOneReport)
{
    std::vector<km::PushCircle> entries = {{0, 0, -1}};
    // Circle 17 lies at x = 1000 + 17 * 32 = 1544, so its stored offset is 544 / 32 = 17 and its
    // radius 64 / 32 = 2. Circle 18 is the nineteenth and goes over the limit.
    for (int i = 0; i < 19; ++i)
        entries.push_back({static_cast<int16_t>(1000 + i * 32), 2000, 64});
    entries.push_back({0, 0, -1});
    // A group after the overfull one still gets its own object, with radius 96 / 32 = 3.
    entries.push_back({500, 600, 96});
    AddPushCircleObjects(entries.data(), static_cast<int32_t>(entries.size()));

    const std::vector<const km::_OBJECT*> objects = Circles();
    ASSERT_EQ(objects.size(), 2u);
    const km::_OBJECT& first = *objects[0];
    EXPECT_EQ(first.sParty, 0);
    EXPECT_EQ(first.fX, 1000.0f);
    EXPECT_EQ(first.fY, 2000.0f);
    ASSERT_EQ(first.sCircleCount, kMaxPushCircles);
    EXPECT_EQ(first.aCircles[17][0], 17);
    EXPECT_EQ(first.aCircles[17][1], 0);
    EXPECT_EQ(first.aCircles[17][2], 2);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_NE(Reports()[0].find("pushcircle/object limit hit.."), std::string::npos) << Reports()[0];
    EXPECT_NE(Reports()[0].find("sm_addLevelPushCircles"), std::string::npos);
    EXPECT_EQ(objects[1]->sCircleCount, 1);
    EXPECT_EQ(objects[1]->aCircles[0][2], 3);
}

TEST_F(PushCircleTest, CirclesThatWouldWrapOrHaveNoGroupAreNotStored)
{
    const std::vector<km::PushCircle> entries = {
        {10, 10, 32},      // before the first group: no object to go to
        {0, 0, -1},
        {100, 100, 32},    // the object's place
        {100 + 128 * 32, 100, 32}, // offset 128 does not fit a signed byte
        {100, 100 - 129 * 32, 32},
        {100, 100, 32000}, // radius / 32 = 1000
        {100 - 32 * 128, 100, 32}, // -128 still fits
    };
    AddPushCircleObjects(entries.data(), static_cast<int32_t>(entries.size()));
    const std::vector<const km::_OBJECT*> objects = Circles();
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0]->sCircleCount, 2);
    EXPECT_EQ(objects[0]->aCircles[1][0], -128);
    // Four circles are dropped above, yet three reports are expected.
    EXPECT_EQ(Reports().size(), 3u);
}

} // namespace
