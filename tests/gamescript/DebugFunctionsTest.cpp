// The level scripts' debug functions: printing to the log, markers with their packed words, the
// debugger stop, the tracer's test points and turning the selection toward the mouse.
#include "GameFlowTestSupport.h"

#include "app/MainWindow.h"
#include "gamescript/DebugFunctions.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/record/Object.h"
#include "services/MouseInput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace gameflowtest;

// One recorded call of the addMarker hook. The defaulted comparison lets a test compare a whole
// vector of calls, order included.
struct Marker
{
    int32_t x, y;
    int16_t kind;
    int32_t packed;
    bool operator==(const Marker&) const = default;
};

// The packing as the markers decode it, in unsigned arithmetic.
int32_t Word(uint32_t high, uint32_t shift, uint32_t low)
{
    // Unsigned overflow wraps modulo 2^32, whereas signed overflow would be undefined. For
    // example, Word(3 + 192000, 8, 5) is 192003 * 256 + 5 = 49152773.
    return static_cast<int32_t>((high << shift) + low);
}

// The hooks installed here stand in for the object model: they note each marker or text in a
// vector and answer true, which the script sees as 1. They capture this, so TearDown has to reset
// them before the fixture goes away. TearDown also puts back the global window flags, mouse state
// and camera position that single tests change.
class DebugFunctions : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        // Clears state left by an earlier test before the recording hooks go in; done afterwards,
        // it would take them out again.
        ResetDebugFunctionsForTests();
        DebugFunctionHooks& h = GetDebugFunctionHooks();
        h.addMarker = [this](int32_t x, int32_t y, int16_t kind, int32_t packed) {
            markers.push_back({x, y, kind, packed});
            return true;
        };
        h.addTextMarker = [this](int32_t x, int32_t y, const std::string& text) {
            texts.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + text);
            return true;
        };
    }
    void TearDown() override
    {
        ResetDebugFunctionsForTests();
        bDebuggerOpen = bConsoleOpen = false;
        MouseState = MouseStateRecord{};
        km::CameraPositionX = km::CameraPositionY = 0;
        GameFlowTest::TearDown();
    }

    std::vector<Marker> markers;
    std::vector<std::string> texts;
};

TEST_F(DebugFunctions, ConPrintWritesEachValueByItsKindAndCountsThem)
{
    // The result is the number of values written, so the empty call returns 0 and still writes a
    // line break. That accounts for the second line end in the log.
    EXPECT_EQ(Run("string s;\ns = \"abc\";\nprint(con_print(1, 2.5, s), con_print());"), "3 0 ");
    EXPECT_EQ(LogText(), "1 2.500 abc \n\n");
}

TEST_F(DebugFunctions, MarkersArePackedInWrappingArithmetic)
{
    // Nine calls make seven markers: the two lines with a -1 are refused with 0 and never reach
    // the hook. Huge values are not refused, their packed word simply wraps.
    EXPECT_EQ(Run("print(dbgAddRectObject(10, 20, 5, 3), dbgAddFrameObject(1, 2, 7, 4),\n"
                  "      dbgAddCircleObject(3, 4, 9, 6), dbgAddCircleObject(3, 4, 9, 6, 0),\n"
                  "      dbgAddLineObject(5, 6, 100, 200, 0x1F), dbgAddLineObject(5, 6, -1, 200, 1),\n"
                  "      dbgAddLineObject(5, 6, 100, -1, 1), dbgAddRectObject(0, 0, 1, 2000000000),\n"
                  "      dbgAddCircleObject(0, 0, 2000000000, 0x7FFF));"),
              "1 1 1 1 1 0 0 1 1 ");
    // Circles and lines pack two values 14 bits apart, then shift by 4 to make room for the low
    // bits. The circle with 9 and 6 gives (9 * 16384 + 6) * 16 + 1 = 2359393. Values too wide for
    // their field are masked: 0x1F becomes 0xF in the line and 0x7FFF becomes 0x3FFF in the last
    // circle.
    const std::vector<Marker> expected = {
        {10, 20, DBG_MARKER_RECT, Word(3 + 192000, 8, 5)},
        {1, 2, DBG_MARKER_FRAME, Word(4 + 64000, 8, 7)},
        {3, 4, DBG_MARKER_CIRCLE, Word((9u << 14) + 6, 4, 1)}, // filled when not given
        {3, 4, DBG_MARKER_CIRCLE, Word((9u << 14) + 6, 4, 0)},
        {5, 6, DBG_MARKER_LINE, Word((100u << 14) + 200, 4, 0xF)},
        {0, 0, DBG_MARKER_RECT, Word(2000000000u + 192000u, 8, 1)},
        {0, 0, DBG_MARKER_CIRCLE, Word((2000000000u << 14) + 0x3FFF, 4, 1)},
    };
    EXPECT_EQ(markers, expected);
}

TEST_F(DebugFunctions, TextMarkersTakeATypedCopyWithBreaksAsSemicolons)
{
    // The script literal holds a real line break, which arrives at the hook as a semicolon. Text
    // markers use their own hook, so the plain marker list has to stay empty.
    EXPECT_EQ(Run("print(dbgAddStringObject(7, 8, \"one\\ntwo\"));"), "1 ");
    EXPECT_EQ(texts, std::vector<std::string>{"7,8:one;two"});
    EXPECT_TRUE(markers.empty());
}

TEST_F(DebugFunctions, WithoutTheObjectModelNothingIsMadeAndTheLogSaysSoOnce)
{
    // Takes away the hooks SetUp installed. The rectangle and the text marker then share one log
    // line and the test point has its own, so three refused calls leave two lines.
    ResetDebugFunctionsForTests();
    EXPECT_EQ(Run("print(dbgAddRectObject(1, 2, 3, 4), dbgAddStringObject(1, 2, \"x\"), "
                  "dbgCslSetTestPoint(0, 1, 2));"),
              "0 0 0 ");
    EXPECT_EQ(
        LogText(),
        "(i) debug markers are not made: the object model does not provide them in this build\n"
        "(i) line tracer test points are not made: the object model does not provide them in this build\n");
}

TEST_F(DebugFunctions, TestPointsGoToTheTracer)
{
    std::vector<std::vector<int32_t>> points;
    // The hook returns nothing, so the 1 printed for each call comes from the script function
    // itself once a hook is set.
    GetDebugFunctionHooks().setTraceTestPoint = [&points](int16_t point, int32_t x, int32_t y) {
        points.push_back({point, x, y});
    };
    EXPECT_EQ(Run("print(dbgCslSetTestPoint(0, 10, 20), dbgCslSetTestPoint(1, 30, 40));"), "1 1 ");
    EXPECT_EQ(points, (std::vector<std::vector<int32_t>>{{0, 10, 20}, {1, 30, 40}}));
}

// A quarter turn is 8 steps, so the circle has 32, counted from straight below by way of the
// right. A diagonal offset of (50, 50) lies halfway between 0 and 8 and gives 4. The last case
// lies just short of a full turn and would round to 32, which has to come out as 0.
TEST_F(DebugFunctions, DirectionsTowardThePointInStepsOfTheCircle)
{
    struct Case
    {
        float dx, dy;
        int16_t direction;
    };
    const Case cases[] = {
        {0, 0, 0},     // on the object
        {0, 50, 0},    // below
        {50, 0, 8},    // right
        {0, -50, 16},  // above
        {-50, 0, 24},  // left
        {50, 50, 4},   // between
        {-1, 1000, 0}, // nearly below on the left wraps round to 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugDirectionToward(c.dx, c.dy), c.direction) << c.dx << "," << c.dy;
}

TEST_F(DebugFunctions, SetDirectionsTurnsTheSelectionTowardTheMouse)
{
    auto below = std::make_unique<km::_OBJECT>();
    auto left = std::make_unique<km::_OBJECT>();
    below->fX = 100;
    below->fY = 100;
    left->fX = 20;
    left->fY = 180;
    left->sOffsetX = 10;
    left->sOffsetY = 10;
    // The hook lends raw pointers; the two unique_ptrs keep ownership and must outlive the script
    // call.
    GetDebugFunctionHooks().selection = [&] { return std::vector<km::_OBJECT*>{below.get(), left.get()}; };
    // The mouse at map (100, 190): straight below the first, right of the second's offset spot.
    km::CameraPositionX = 60;
    // Map position is camera plus mouse: 60 + 40 = 100 and 150 + 40 = 190. The first object sees
    // the offset (0, 90), which is direction 0. The second stands at (20 + 10, 180 + 10) with its
    // offsets and sees (70, 0), which is direction 8. Without the offsets the mouse would not be
    // exactly level with it.
    km::CameraPositionY = 150;
    MouseState.sX = 40;
    MouseState.sY = 40;
    EXPECT_EQ(Run("print(dbgSetDirections());"), "0 ");
    // All four direction fields have to agree, the wanted ones included, or the object would still
    // have a turn to make.
    for (km::_OBJECT* obj : {below.get(), left.get()}) {
        const int16_t want = obj == below.get() ? 0 : 8;
        EXPECT_EQ(obj->sDDir, want);
        EXPECT_EQ(obj->sDDWanted, want);
        EXPECT_EQ(obj->sADir, want);
        EXPECT_EQ(obj->sADWanted, want);
    }
}

TEST_F(DebugFunctions, DebugPausesTheScriptAndShowsTheDebugger)
{
    // The pause takes hold right after debug(), so the second print is not reached in this run.
    EXPECT_EQ(Run("print(\"before\");\ndebug();\nprint(\"after\");"), "before");
    EXPECT_EQ(g_gameScript->sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_TRUE(bDebuggerOpen);
    EXPECT_EQ(Run("print(debugCheck());"), "1 ");
}

} // namespace
