// Map position markers: new markers, their steps and points, the grid snap, the opsid text, the
// list, and what a shown marker draws.
#include "gfx/EngineTestSupport.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/StrDupMem.h"
#include "map/LevelObjects.h"
#include "map/PickObjectPos.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

// Fixture for the marker tests. The marker list, its hooks and the camera are globals shared by
// the whole test program, so each test starts from the state that TearDown leaves behind.
class PickMarkers : public gfxtest::EngineFixture
{
protected:
    // Puts the shared state back to neutral: no hooks, an empty list, a grid of 1 that changes no
    // point, the grid hidden and the camera at the origin.
    void TearDown() override
    {
        GetPickMarkerHooks() = {};
        gPickMarkers.clear();
        gPickMarkers.sGridSize = 1;
        gPickMarkers.bGridShown = 0;
        CameraPositionX = CameraPositionY = 0;
    }
    // The draw commands (opcodes 200 and above) the drawing records.
    template <class Fn> std::vector<int16_t> recorded(Fn draw)
    {
        // The pipe is opened before drawing, and its commands are read before it ends. The opcode
        // filter keeps other commands out of the counts that the tests compare.
        engine.beginPipe();
        draw();
        std::vector<int16_t> out;
        for (const GfxCommand* c : engine.commands())
            if (c->sOpcode >= 200 && c->sOpcode < 300)
                out.push_back(c->sOpcode);
        // Ending and resetting the pipe lets one test call this several times, with each count
        // starting from nothing.
        engine.endPipe();
        engine.resetPipe();
        return out;
    }
};

} // namespace

TEST_F(PickMarkers, NewMarkersAreUnfinishedWithAnEmptyText)
{
    gPickMarkerColor = 0xFF123456;
    for (int32_t kind = 1; kind <= 5; ++kind) {
        auto marker = MakePickMarker(kind);
        ASSERT_NE(marker, nullptr) << kind;
        EXPECT_FALSE(marker->isComplete()) << kind;
        EXPECT_EQ(marker->getString(), "") << kind;
        EXPECT_EQ(marker->step, 0);
        EXPECT_EQ(marker->color, 0xFF123456u);
    }
    // TearDown leaves the colour alone, so the test sets it here for the tests that follow.
    gPickMarkerColor = 0xFF002000;
    // Kinds run from 1 to 5; the neighbours on both sides give null instead of a default marker.
    EXPECT_EQ(MakePickMarker(0), nullptr);
    EXPECT_EQ(MakePickMarker(6), nullptr);
}

TEST_F(PickMarkers, ClicksTakePointsUntilTheKindIsComplete)
{
    auto circle = MakePickMarker(2);
    circle->click(10, 20);
    EXPECT_EQ(circle->x, 10);
    EXPECT_FALSE(circle->isComplete());
    // Moving the point updates the radius without completing the marker: from (10, 20) to (13, 24)
    // is 3 and 4, so the radius is 5. The second click at (16, 28) gives 6 and 8, so 10.
    circle->setPoint(13, 24);
    EXPECT_EQ(circle->radius, 5);
    circle->click(16, 28);
    EXPECT_TRUE(circle->isComplete());
    EXPECT_EQ(circle->radius, 10);
    circle->click(100, 100);
    EXPECT_EQ(circle->step, 2) << "a complete marker stays as it is";
    EXPECT_EQ(circle->x, 10);

    auto rect = MakePickMarker(3);
    rect->click(1, 2);
    rect->click(30, 40);
    EXPECT_TRUE(rect->isComplete());
    EXPECT_EQ(rect->x2, 30);
    EXPECT_EQ(rect->y2, 40);

    auto point = MakePickMarker(1);
    point->click(5, 6);
    EXPECT_TRUE(point->isComplete());

    // Without a goidAt hook the marker still completes, but its opsid stays -1.
    auto unseen = MakePickMarker(5);
    unseen->click(5, 6);
    EXPECT_TRUE(unseen->isComplete());
    EXPECT_EQ(static_cast<CPickOpsId*>(unseen.get())->opsid, -1) << "nothing under the point";
    GetPickMarkerHooks().goidAt = [](int32_t x, int32_t) { return x == 7 ? 12 : -1; };
    auto ops = MakePickMarker(5);
    ops->click(7, 0);
    EXPECT_EQ(static_cast<CPickOpsId*>(ops.get())->opsid, 12);
}

TEST_F(PickMarkers, TheListSnapsPointsToItsGrid)
{
    // Values match adding half a grid and dividing with truncation towards zero: 15 + 5 gives 20,
    // while -14 + 5 = -9 gives 0 and not -10. Grids of 1, 0 and below leave the value unchanged.
    const struct
    {
        int16_t grid;
        int32_t in, want;
    } rows[] = {{10, 14, 10}, {10, 15, 20}, {10, -14, 0}, {10, -16, -10}, {1, 7, 7}, {0, 7, 7}, {-3, 7, 7}};
    for (const auto& r : rows) {
        gPickMarkers.sGridSize = r.grid;
        EXPECT_EQ(gPickMarkers.snap(r.in), r.want) << "grid " << r.grid << " value " << r.in;
    }
    gPickMarkers.sGridSize = 10;
    gPickMarkers.add(MakePickMarker(4));
    gPickMarkers.add(MakePickMarker(1));
    // One click reaches both unfinished markers, snapped from (14, 26) to (10, 30). Kind 4 needs a
    // second point, which setPoint then moves to 40.
    gPickMarkers.click(14, 26);
    EXPECT_EQ(gPickMarkers.markers()[0]->x, 10);
    EXPECT_EQ(gPickMarkers.markers()[1]->y, 30);
    gPickMarkers.setPoint(44, 44);
    EXPECT_EQ(gPickMarkers.markers()[0]->x2, 40);
}

TEST_F(PickMarkers, RemovingFromAnEmptyListLeavesItEmpty)
{
    gPickMarkers.removeLast();
    EXPECT_TRUE(gPickMarkers.markers().empty());
    EXPECT_EQ(gPickMarkers.last(), nullptr);
    gPickMarkers.add(MakePickMarker(1));
    gPickMarkers.add(MakePickMarker(2));
    // A null marker is dropped, so the list holds no empty entries.
    gPickMarkers.add(nullptr);
    EXPECT_EQ(gPickMarkers.markers().size(), 2u);
    gPickMarkers.removeLast();
    ASSERT_NE(gPickMarkers.last(), nullptr);
    EXPECT_NE(dynamic_cast<CPickPoint*>(gPickMarkers.last()), nullptr);
}

TEST_F(PickMarkers, OpsidTextNamesThePlacement)
{
    auto table = std::make_unique<OpsTable>();
    // The real table is parked in the local one and swapped back at the end, so the test's records
    // do not leak into other tests.
    std::swap(*table, gOpsTable);
    gOpsTable.sCount = 2;
    gOpsTable.records[0].sOpsId = 12;
    StrDupMemReplace("bridge", gOpsTable.records[0].pName);
    gOpsTable.records[1].sOpsId = 13;
    CPickOpsId marker;
    marker.opsid = 12;
    EXPECT_EQ(marker.getString(), "/*bridge*/12");
    marker.opsid = 13;
    EXPECT_EQ(marker.getString(), "13");
    StrDupMemReplace(nullptr, gOpsTable.records[0].pName);
    std::swap(*table, gOpsTable);
}

TEST_F(PickMarkers, ShownMarkersDrawTheirShapes)
{
    const int32_t circle[] = {100, 100, 20};
    const auto drawn = recorded([&] { PickObjectDisplay(engine, 2, circle, 3); });
    EXPECT_EQ(drawn.size(), 3u) << "circle, disc, circle";

    const int32_t opsid[] = {99};
    EXPECT_TRUE(recorded([&] { PickObjectDisplay(engine, 5, opsid, 1); }).empty()) << "no object carries it";
    // The hook fills the box for any number, but its return value decides whether a box is drawn.
    GetPickMarkerHooks().unitedBoxOfGoid = [](int32_t goid, int32_t box[4]) {
        box[0] = 10, box[1] = 10, box[2] = 50, box[3] = 40;
        return goid == 99;
    };
    EXPECT_EQ(recorded([&] { PickObjectDisplay(engine, 5, opsid, 1); }).size(), 2u) << "filled box and frame";
    EXPECT_TRUE(recorded([&] { PickObjectDisplay(engine, 9, opsid, 1); }).empty());

    const int32_t line[] = {0, 0, 50, 50};
    EXPECT_EQ(recorded([&] { PickObjectDisplay(engine, 4, line, 4); }).size(), 6u) << "end, four lines, end";

    gPickMarkers.bGridShown = 1;
    gPickMarkers.sGridSize = 4;
    EXPECT_TRUE(recorded([&] { gPickMarkers.draw(engine); }).empty()) << "grids below 5 are not drawn";
    gPickMarkers.sGridSize = 100;
    // The list is empty, so the commands come from the grid alone: 800 / 100 = 8 lines one way and
    // 600 / 100 = 6 the other.
    EXPECT_EQ(recorded([&] { gPickMarkers.draw(engine); }).size(), 8u + 6u) << "800 x 600 screen";
}
