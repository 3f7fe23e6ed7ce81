// What the two type popups at the bottom of the game view are asked to show: the first selected
// object, and the unselected object the pointer has rested on for the hover time.
#include "app/ServiceConnections.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/FakeSectorGrids.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/MouseInput.h"
#include "units/HandlerTable.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

using namespace km;

namespace {

class TypePopupTargets : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        grids.install();
        net.local = 1;
        km::CameraPositionX = km::CameraPositionY = 0;
        ConnectHudPanels();
        g_lFrameTicks = 100;
    }
    void TearDown() override
    {
        GetFrameHooks().units.selectedTriple = nullptr;
        GetFrameHooks().units.hoveredTriple = nullptr;
        ForgetHandlerRoutines();
        MouseState.sX = MouseState.sY = 0;
        g_lFrameTicks = 0;
        ObjectWorld::TearDown();
    }

    _OBJECT* Shown(int16_t row, float x, float y)
    {
        _OBJECT* obj = NewMain(1, row, x, y);
        obj->sSize = obj->sSize2 = 40;
        obj->bSelectable = 1;
        obj->bVisibleTo[1] = 1;
        return obj;
    }
    // The hovered popup's target after the pointer rested `frames` frames of 100 ms at (x, y).
    InfoTriple HoveredAfter(int frames, int16_t x, int16_t y)
    {
        MouseState.sX = x;
        MouseState.sY = y;
        InfoTriple t;
        for (int i = 0; i < frames; ++i)
            t = GetFrameHooks().units.hoveredTriple();
        return t;
    }

    objtest::FakeSectorGrids grids{8, 8};
};

} // namespace

TEST_F(TypePopupTargets, TheHoveredObjectShowsAfterTheHoverTimeUnlessSelectedOrItsTypeSaysNo)
{
    _OBJECT* unit = Shown(objtest::ROW_UNIT, 300.0f, 300.0f);
    unit->sOperatingMode = 1;
    // Another row whose column 115 asks for no popup.
    Shown(objtest::ROW_BUILDING, 600.0f, 300.0f);
    const InfoTriple none{};
    const InfoTriple shown{objtest::ROW_UNIT, 1, 1};
    EXPECT_EQ(HoveredAfter(1, 300, 300), none) << "just arrived";
    EXPECT_EQ(HoveredAfter(2, 300, 300), none) << "200 ms";
    EXPECT_EQ(HoveredAfter(1, 300, 300), shown) << "300 ms";
    EXPECT_EQ(HoveredAfter(1, 100, 100), none) << "on open ground";
    EXPECT_EQ(HoveredAfter(3, 300, 300), none) << "back on it: the time starts again";
    EXPECT_EQ(HoveredAfter(1, 300, 300), shown);
    unit->bSelected = 1;
    EXPECT_EQ(HoveredAfter(1, 300, 300), none) << "the first popup shows a selected object";
    EXPECT_EQ(HoveredAfter(5, 600, 300), none) << "the type asks for no popup";
}
