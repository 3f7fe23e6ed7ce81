// The view over the map: clamping, centring and scrolling, the scripted camera's glide and group
// follow, following the selection, and the cut-scene bars' slide.
#include "app/GameView.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "map/MapLayers.h"
#include "services/GameClock.h"
#include "services/ScreenState.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

namespace {

// The tests call the view functions directly and read the view origin from the camera globals,
// without drawing anything. Two object lists feed them: the sight list is searched for the group
// that the scripted camera follows, and the selection list is what FollowSelection centres on. The
// fixture owns both lists, and it resets the camera, the follow flag and the bars before and after
// each test.
class GameView : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        savedWidth = CGfxEngine::s_lScreenWidth;
        savedHeight = CGfxEngine::s_lScreenHeight;
        CGfxEngine::s_lScreenWidth = 640;
        CGfxEngine::s_lScreenHeight = 480;
        // With the 640 x 480 screen the largest view origin is (3456, 1568), which is 4096 - 640
        // and 2048 - 480.
        km::gMapLayers.width = 4096;
        km::gMapLayers.height = 2048;
        km::CameraPositionX = km::CameraPositionY = 0;
        g_camera = CCamera{};
        g_lFollowSelection = 0;
        g_cinescope.reset();
        sight = km::CObjectList::create();
        selection = km::CObjectList::create();
        g_WorldLists.sightList = sight;
        km::GetObjectHooks().later.selectionList = [this] { return selection; };
    }
    void TearDown() override
    {
        sight->destroy();
        selection->destroy();
        CGfxEngine::s_lScreenWidth = savedWidth;
        CGfxEngine::s_lScreenHeight = savedHeight;
        km::gMapLayers.width = km::gMapLayers.height = 0;
        km::CameraPositionX = km::CameraPositionY = 0;
        g_camera = CCamera{};
        g_lFollowSelection = 0;
        g_cinescope.reset();
        ObjectWorld::TearDown();
    }
    // The goid ties objects into a group: the camera follows all objects in the sight list that
    // carry the same one.
    km::_OBJECT* inSight(int32_t goid, float x, float y)
    {
        km::_OBJECT* obj = unitAt(x, y);
        obj->goid = goid;
        sight->insert(obj);
        return obj;
    }
    // Offsets and height are zeroed so that the object counts exactly at the given point; a test
    // that needs a height sets it afterwards.
    static km::_OBJECT* unitAt(float x, float y)
    {
        km::_OBJECT* obj = NewMain(1, objtest::ROW_UNIT, x, y);
        obj->sOffsetX = obj->sOffsetY = 0;
        obj->fHeight = 0;
        return obj;
    }

    int32_t savedWidth = 0, savedHeight = 0;
    km::CObjectList* sight = nullptr;
    km::CObjectList* selection = nullptr;
};

TEST_F(GameView, TheViewStaysInsideTheMap)
{
    struct Case
    {
        int32_t mapW, mapH, x, y, wantX, wantY;
    };
    // For the narrow map the far limit is 320 - 640 = -320, below 0. That limit wins over the one
    // at 0, so the origin goes negative. The last row stands exactly on the limit and must not
    // move.
    const Case cases[] = {
        {4096, 2048, -40, 100, 0, 100},     // left of the map edge
        {4096, 2048, 100, -1, 100, 0},      // above it
        {4096, 2048, 4000, 1900, 3456, 1568}, // past the right and bottom edges
        {320, 2048, 100, 0, -320, 0},       // a map narrower than the screen
        {4096, 2048, 3456, 1568, 3456, 1568},
    };
    for (const Case& c : cases) {
        km::CameraPositionX = c.x;
        km::CameraPositionY = c.y;
        ClampView(c.mapW, c.mapH);
        EXPECT_EQ(km::CameraPositionX, c.wantX) << c.x;
        EXPECT_EQ(km::CameraPositionY, c.wantY) << c.y;
    }
}

TEST_F(GameView, CentringAndScrollingMoveTheOriginAndClamp)
{
    // Half the screen is taken off the point: 1000 - 320 and 700 - 240.
    CenterView(1000, 700, 4096, 2048);
    EXPECT_EQ(km::CameraPositionX, 680);
    EXPECT_EQ(km::CameraPositionY, 460);
    CenterView(10, 10, 4096, 2048);
    EXPECT_EQ(km::CameraPositionX, 0);
    EXPECT_EQ(km::CameraPositionY, 0);
    ScrollViewOnMap(32, 64);
    EXPECT_EQ(km::CameraPositionX, 32);
    EXPECT_EQ(km::CameraPositionY, 64);
    // Scrolling is relative to the present origin: 32 - 100 would be -68 and is held at 0. The map
    // size is not passed here; the one set in gMapLayers applies.
    ScrollViewOnMap(-100, 0);
    EXPECT_EQ(km::CameraPositionX, 0) << "scrolled left of the map edge";
    ScrollViewOnMap(9999, 9999);
    EXPECT_EQ(km::CameraPositionX, 3456);
    EXPECT_EQ(km::CameraPositionY, 1568);
}

TEST_F(GameView, TheCameraGlidesAcceleratesBrakesAndSnaps)
{
    struct Case
    {
        const char* what;
        float x, y, tx, ty, speed;
        int32_t ms;
        float wantX, wantY, wantSpeed;
    };
    // The speed changes first and then moves the camera. In the third row 400 falls by 1500 * 0.1
    // to 250, which moves it 25. In the fourth, 1400 + 300 is capped at 1500, so 200 ms give 300.
    // In the fifth, 1.6 units leave 1.4 to go, less than 2, so the camera lands on the target with
    // speed 0.
    const Case cases[] = {
        {"50 units away it moves at the minimum speed", 0, 0, 50, 0, 0, 16, 1.6f, 0, 100},
        {"far away it speeds up by 1500 per second", 0, 0, 0, 1000, 0, 100, 0, 15, 150},
        {"inside 100 it slows, never below 100", 0, 0, 90, 0, 400, 100, 25, 0, 250},
        {"the maximum speed caps it", 0, 0, 5000, 0, 1400, 200, 300, 0, 1500},
        {"within 2 of the target it snaps and stops", 0, 0, 3, 0, 100, 16, 3, 0, 0},
        {"a step never overshoots", 0, 0, 10, 0, 1000, 100, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_camera = CCamera{};
        g_camera.fPosX = c.x, g_camera.fPosY = c.y;
        g_camera.fTargetX = c.tx, g_camera.fTargetY = c.ty;
        g_camera.fSpeed = c.speed;
        StepCamera(g_camera, c.ms);
        EXPECT_NEAR(g_camera.fPosX, c.wantX, 1e-3f);
        EXPECT_NEAR(g_camera.fPosY, c.wantY, 1e-3f);
        EXPECT_NEAR(g_camera.fSpeed, c.wantSpeed, 1e-3f);
    }
}

TEST_F(GameView, AFollowedGroupLeadsTheCameraUntilItDies)
{
    km::_OBJECT* a = inSight(7, 1000, 500);
    km::_OBJECT* b = inSight(7, 1400, 701);
    // An object of another group at the map's corner; if it were counted, the centre would be
    // pulled away from (1200, 550).
    inSight(8, 0, 0);
    b->fHeight = 117.6f; // drawn 100 units higher: the centre's y is (500 + 601) / 2
    g_camera.lFollowGoid = 7;
    StepCamera(g_camera, 16);
    EXPECT_EQ(g_camera.fTargetX, 1200.0f);
    EXPECT_EQ(g_camera.fTargetY, 550.0f);
    EXPECT_GT(g_camera.fPosX, 0.0f);
    EXPECT_EQ(g_camera.lFollowGoid, 7);

    // Taking the members off the sight list is enough to end the group. The camera then stops
    // where it is, and its target becomes its own position, so it does not glide on to the group's
    // last centre.
    sight->remove(a);
    sight->remove(b);
    g_camera.fSpeed = 700;
    const float x = g_camera.fPosX, y = g_camera.fPosY;
    StepCamera(g_camera, 16);
    EXPECT_EQ(g_camera.lFollowGoid, -1);
    EXPECT_EQ(g_camera.fSpeed, 0.0f);
    EXPECT_EQ(g_camera.fPosX, x);
    EXPECT_EQ(g_camera.fPosY, y);
    EXPECT_TRUE(g_camera.isAtTarget());
}

TEST_F(GameView, TheViewFollowsTheCameraOnEitherAxisAndOnTheFinalSnap)
{
    g_lFrameTicks = 100;
    // A pan along x alone.
    g_camera.placeAt(1000, 800);
    g_camera.fTargetX = 1500;
    km::CameraPositionX = km::CameraPositionY = 0;
    ApplyCameraToView();
    // The view takes the position as placed, less half the screen, with no movement of this frame
    // in it yet.
    EXPECT_EQ(km::CameraPositionX, 1000 - 320) << "a pan along one axis moves the view";
    EXPECT_EQ(km::CameraPositionY, 800 - 240);
    // The frame that snaps onto the target leaves the view on it.
    g_camera.fPosX = 1499;
    // One unit short of the target, so the next step snaps and ends the glide. The view must still
    // be moved in that frame, because a resting camera no longer moves it.
    g_camera.fSpeed = 100;
    ApplyCameraToView();
    EXPECT_TRUE(g_camera.isAtTarget());
    EXPECT_EQ(km::CameraPositionX, 1500 - 320);
    // A camera at rest leaves the view to the keys and the mouse.
    km::CameraPositionX = 7;
    ApplyCameraToView();
    EXPECT_EQ(km::CameraPositionX, 7);
    // TearDown does not reset the frame time, so the test does it.
    g_lFrameTicks = 0;
}

TEST_F(GameView, FollowingTheSelectionCentresItUntilItEmpties)
{
    km::_OBJECT* a = unitAt(1001, 901);
    km::_OBJECT* b = unitAt(1203, 901);
    selection->insert(a);
    selection->insert(b);
    FollowSelection();
    EXPECT_EQ(km::CameraPositionX, 0) << "following is off";
    g_lFollowSelection = 1;
    FollowSelection();
    // The x centre, (1001 + 1203) / 2 = 1102, is even already; the cleared bit shows in y, where
    // 901 becomes 900.
    EXPECT_EQ(km::CameraPositionX, 1102 - 320) << "the centre's lowest bit is cleared";
    EXPECT_EQ(km::CameraPositionY, 900 - 240);
    selection->clear();
    FollowSelection();
    EXPECT_EQ(g_lFollowSelection, 0);
    EXPECT_EQ(km::CameraPositionX, 1102 - 320) << "the view stays where it was";
}

TEST_F(GameView, TheBarsSlideInAndOutInHalfASecond)
{
    EXPECT_TRUE(Cinescope_isOut());
    g_cinescope.sDirection = 1;
    // 31 frames make 496 ms, just short of the half second; the next one makes 512, and the
    // position is held at 1 instead of going past it.
    for (int i = 0; i < 31; ++i)
        Cinescope_step(16);
    EXPECT_LT(g_cinescope.fPosition, 1.0f);
    EXPECT_EQ(g_cinescope.sDirection, 1);
    Cinescope_step(16);
    EXPECT_EQ(g_cinescope.fPosition, 1.0f) << "32 frames of 16 ms";
    EXPECT_EQ(g_cinescope.sDirection, 0);
    EXPECT_FALSE(Cinescope_isOut());

    g_cinescope.sDirection = -1;
    // The bars still stand at the end position of the slide in. A step without time must not take
    // that for the end of the slide out and clear the direction.
    Cinescope_step(0);
    EXPECT_EQ(g_cinescope.sDirection, -1) << "a paused frame does not end the slide";
    // At 2 per second, 400 ms move the bars by 0.8, from 1 to 0.2. The second such step would go
    // below 0 and is held there, which ends the slide.
    Cinescope_step(400);
    EXPECT_NEAR(g_cinescope.fPosition, 0.2f, 1e-6f);
    Cinescope_step(400);
    EXPECT_EQ(g_cinescope.fPosition, 0.0f);
    EXPECT_EQ(g_cinescope.sDirection, 0);
    EXPECT_TRUE(Cinescope_isOut());

    // The position is still 0 here, so it is the instant flag alone that makes the bars count as
    // in.
    g_cinescope.bInstant = 1;
    g_cinescope.sCinescopeHeight = 60;
    EXPECT_FALSE(Cinescope_isOut()) << "instant bars hide the hover panels";
    Cinescope_reset();
    EXPECT_EQ(g_cinescope.sCinescopeHeight, 100);
    EXPECT_EQ(g_cinescope.bInstant, 0);
    EXPECT_TRUE(Cinescope_isOut());
}

} // namespace
