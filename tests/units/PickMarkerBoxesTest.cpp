// The map markers' answers from the object model: the placement under a clicked point and the box
// of a placement's objects.
#include "units/PickMarkerBoxes.h"

#include "map/PickObjectPos.h"
#include "objects/FakeSectorGrids.h"
#include "objects/record/Object.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

class PickMarkerAnswers : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        grids.install();
        InstallPickMarkerServices();
    }
    void TearDown() override
    {
        GetPickMarkerHooks() = PickMarkerHooks{};
        ObjectWorld::TearDown();
    }
    static _OBJECT* Placed(int32_t goid, float x, float y)
    {
        _OBJECT* obj = NewMain(1, objtest::ROW_PLAIN3, x, y);
        obj->goid = goid;
        obj->sSize = 40;
        obj->sSize2 = 40;
        return obj;
    }

    objtest::FakeSectorGrids grids{8, 8};
};

} // namespace

// An opsid marker clicked on a placed object takes its placement; on open ground it stays without
// one. The object need not be selectable nor seen by the player.
TEST_F(PickMarkerAnswers, AnOpsIdMarkerTakesThePlacementUnderTheClick)
{
    Placed(412, 300.0f, 300.0f);
    struct Case
    {
        int32_t x, y;
        int32_t opsid;
        const char* text;
    } cases[] = {{300, 300, 412, "412"}, {310, 290, 412, "412"}, {700, 700, -1, ""}};
    for (const Case& c : cases) {
        CPickOpsId marker;
        marker.click(c.x, c.y);
        EXPECT_TRUE(marker.isComplete()) << c.x << ", " << c.y;
        EXPECT_EQ(marker.opsid, c.opsid) << c.x << ", " << c.y;
        EXPECT_EQ(marker.getString(), c.text) << c.x << ", " << c.y;
    }
}

// The box of a placement covers every object that carries its goid, and there is none for a goid
// that nothing carries.
TEST_F(PickMarkerAnswers, APlacementsBoxUnitesItsObjects)
{
    Placed(7, 200.0f, 200.0f);
    Placed(7, 400.0f, 260.0f);
    Placed(8, 900.0f, 900.0f);
    int32_t box[4] = {};
    ASSERT_TRUE(GetPickMarkerHooks().unitedBoxOfGoid(7, box));
    EXPECT_LE(box[0], 200);
    EXPECT_LE(box[1], 200);
    EXPECT_GE(box[2], 400);
    EXPECT_GE(box[3], 260);
    EXPECT_LT(box[2], 900) << "the other placement stays out";
    EXPECT_FALSE(GetPickMarkerHooks().unitedBoxOfGoid(99, box));
}
