// Level decorations and animated tiles: a shape object following its object and told whether it is
// in view, a standard emitter's ground tint, and tile animations playing straight, ping-pong and as
// a door.
#include "units/LevelDecorations.h"
#include "units/TileAnimation.h"

#include "map/3DShapeGrid.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "objects/store/ObjectHooks.h"
#include "services/GameClock.h"
#include "support/BuildingTileSets.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

// A shape that remembers what it was told.
class TellingShape : public C3DShapeGrid
{
public:
    // Notes the flag before handing the call on, so the base class still does its real work and
    // the test sees the shape behave as it would in a level.
    void process(int32_t elapsedMs, bool visible) override
    {
        told.push_back(visible);
        C3DShapeGrid::process(elapsedMs, visible);
    }
    // One entry per process call, in call order. The test compares the whole vector, so a skipped
    // or doubled call fails as surely as a wrong flag.
    std::vector<bool> told;
};

class SelectableObjects : public MapHooks
{
public:
    bool isObjectSelectable(int32_t) override { return true; }
};

class LevelDecorations : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // The view starts at (1000, 1000) and is 640 x 480 at scale 1, so it spans x 1000 to 1640
        // and y 1000 to 1480. The positions in the shape test are chosen against these edges.
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{1000, 1000, 640, 480, 1.0f}; };
        // The map keeps a pointer to a member of this fixture, so TearDown has to take it out
        // again before the fixture is destroyed.
        SetMapHooks(&hooks);
        gMapLayers.clear();
        gMapLayers.create(2048, 2048, 0);
        gChangedCells.clear();
    }
    void TearDown() override
    {
        GetObjectHooks().shell.getView = nullptr;
        GetObjectHooks().later.do_obj_getGroundTint = nullptr;
        SetMapHooks(nullptr);
        gMapLayers.clear();
        gChangedCells.clear();
        g_lFrameTicks = 0;
        ObjectWorld::TearDown();
    }
    // A shape object in state 2 with a 64 x 64 grid whose top-left lies at the object's point.
    _OBJECT* shapeObject(float x, float y, TellingShape*& shape)
    {
        _OBJECT* obj = NewMain(0, objtest::ROW_NEUTRAL, x, y);
        // With both offsets at zero the shape's corner and the object's point coincide, which lets
        // the test compare shape->sX with fX directly.
        obj->sOffsetX = obj->sOffsetY = 0;
        auto* s = new TellingShape();
        s->sX = static_cast<int16_t>(x);
        s->sY = static_cast<int16_t>(y);
        s->createGrid(64, 64, 1, 1);
        s->build();
        obj->pShape = s;
        obj->sState = 2;
        shape = s;
        return obj;
    }
    // Elapsed time reaches the routine through the global g_lFrameTicks, not as an argument. The
    // object's pfnProcess must be set before the first call.
    void tick(_OBJECT* obj, int32_t ms)
    {
        g_lFrameTicks = ms;
        obj->pfnProcess(obj);
    }

    SelectableObjects hooks;
    testsupport::BuildingTileSets sets;
};

TEST_F(LevelDecorations, AShapeObjectKeepsItsShapeAtItsPointAndSaysWhetherItIsWellInView)
{
    _OBJECT* none = NewMain(0, objtest::ROW_NEUTRAL, 1200.0f, 1200.0f);
    none->sState = 2;
    Process3DShape(none);
    Draw3DShape(none);
    EXPECT_EQ(none->sHeightDrawOffset, 0) << "no shape, nothing done";

    TellingShape* shape = nullptr;
    // Well inside the view, then reaching only 50 pixels into it.
    _OBJECT* obj = shapeObject(1200.0f, 1200.0f, shape);
    obj->pfnProcess = Process3DShape;
    // Building the shape may leave dirty bits behind. They are cleared so that the next check sees
    // only what the tick itself marks.
    shape->ucDirty = 0;
    tick(obj, 20);
    EXPECT_EQ(shape->ucDirty & C3DShape::kDirtyCells, 0) << "unmoved: not marked as moved";
    EXPECT_EQ(obj->sHeightDrawOffset, shape->sOrder);
    EXPECT_EQ(obj->sCnt[7], 1) << "prepared once";
    // This gives x = 986. The 64 wide shape then ends at 1050, 50 pixels past the view's left edge
    // at 1000.
    obj->fX = 1000.0f - 64.0f + 50.0f;
    tick(obj, 20);
    EXPECT_EQ(shape->sX, 986);
    EXPECT_NE(shape->ucDirty & C3DShape::kDirtyCells, 0) << "moved";
    // The second tick reports false although 50 pixels still overlap the view: the flag means well
    // in view, not merely touching it.
    const std::vector<bool> expected = {true, false};
    EXPECT_EQ(shape->told, expected);
}

TEST_F(LevelDecorations, AStandardEmitterRefreshesItsGroundTintFirstAndEveryTwoSeconds)
{
    int refreshes = 0;
    GetObjectHooks().later.do_obj_getGroundTint = [&refreshes](const _OBJECT*, uint32_t&) {
        ++refreshes;
        return false;
    };
    _OBJECT* emitter = NewMain(0, objtest::ROW_NEUTRAL, 500.0f, 500.0f);
    emitter->pfnProcess = ProcessStandardEmitter;
    emitter->sState = 1;
    // Creating the object may already have asked for a tint, so counting starts afresh just before
    // the first tick.
    refreshes = 0;
    tick(emitter, 500);
    EXPECT_EQ(emitter->sState, 2);
    EXPECT_EQ(refreshes, 1);
    // The first tick's 500 ms count towards the period: with these seven the total is 8 x 500 =
    // 4000 ms, which reaches both 2 s and 4 s. Counted from the second tick it would be 3500 ms
    // and one refresh fewer.
    for (int i = 0; i < 7; ++i)
        tick(emitter, 500);
    EXPECT_EQ(refreshes, 1 + 2) << "at 2 s and 4 s";
}

class TileAnimations : public LevelDecorations
{
protected:
    // An animation of n 32 x 32 tiles at the centre of tile cell (10, 6).
    _OBJECT* animation(int n, int16_t mode, uint16_t speed)
    {
        std::vector<_TILE*> tiles;
        for (int i = 0; i < n; ++i)
            tiles.push_back(sets.tile(static_cast<int16_t>(32 * i), 0));
        gMapLayers.setTileSetSlot(sets.slot());
        // The point is (336, 208). Divided by 32 and rounded down this gives cell (10, 6), the
        // cell the ping-pong test expects in ptDestination.
        _OBJECT* obj = NewMain(0, objtest::ROW_NEUTRAL, 10 * 32 + 16, 6 * 32 + 16);
        obj->pfnProcess = ProcessTileAnimation;
        obj->pModelNode = sets.group("anim", nullptr, tiles);
        obj->sPlayMode = mode;
        obj->sPlaySpeed = speed;
        obj->sState = 1;
        return obj;
    }
};

TEST_F(TileAnimations, PingPongPlaysForthAndBack)
{
    _OBJECT* obj = animation(3, 1, 100);
    std::vector<int16_t> frames;
    for (int i = 0; i < 8; ++i) {
        tick(obj, 100);
        frames.push_back(obj->sCnt[0]);
    }
    EXPECT_EQ(obj->ptDestination[0], 10);
    EXPECT_EQ(obj->ptDestination[1], 6);
    // The map takes a frame's tile at the processing after the frame came: one tick behind.
    const std::vector<int16_t> expected = {0, 0, 1, 2, 1, 0, 1, 2};
    // The frames run 0, 1, 2, 1, 0, 1, 2, and the doubled 0 at the front is the one tick of lag.
    // The end frames 2 and 0 are shown once at each turn, not twice.
    EXPECT_EQ(frames, expected);
    EXPECT_NE(gMapLayers.getMinTileAt(0, 10, 6), kNoMinTile);
}

TEST_F(TileAnimations, ADoorOpensWhenSomethingStandsInItAndClosesWhenFree)
{
    _OBJECT* door = animation(4, 2, 100);
    // A tick of 0 ms runs the start-up from state 1 without letting any animation time pass, so
    // the door must still be on frame 0.
    tick(door, 0);
    EXPECT_EQ(door->anims[0].frame, 0);
    // Something stands on the door's first 16-unit cell.
    gMapLayers.fineGrid.cell_set(20, 12, 5);
    int32_t elapsed = 0;
    // The 5000 ms limit turns a door that never moves into a failed check instead of an endless
    // loop.
    while (door->anims[0].frame != 3 && elapsed < 5000) {
        tick(door, 100);
        elapsed += 100;
    }
    EXPECT_EQ(door->anims[0].frame, 3);
    EXPECT_LE(elapsed, 2000 + 4 * 100) << "open within its check period and four frames";
    // Fine cells are 16 units wide, so tile cell (10, 6) begins at fine cell (20, 12). Writing 0
    // there empties the doorway again.
    gMapLayers.fineGrid.cell_set(20, 12, 0);
    elapsed = 0;
    while (door->anims[0].frame != 0 && elapsed < 5000) {
        tick(door, 100);
        elapsed += 100;
    }
    EXPECT_EQ(door->anims[0].frame, 0);
    EXPECT_LE(elapsed, 2000 + 4 * 100);
}

} // namespace
