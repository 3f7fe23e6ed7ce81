// Mouse gestures fed through mouse_handleMessage, recorded with their arguments.
#include "services/MouseInput.h"

#include "platform/EventSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform;

// Feeds single window messages to mouse_handleMessage, with no window and no event queue, and
// checks which callbacks run, in what order and with which arguments. The callbacks are generated
// recorders that append their name and two numbers to g_calls; take() returns that list and
// empties it. Time passes only when a test calls mouse_tick, so hold and double-click times are
// exact. The module's state lives in the global MouseState and sDragDistance, which the fixture
// rebuilds around each test.
std::vector<std::string> g_calls;

// #name turns the function's name into the recorded text, so each callback slot can have its own
// function and a record tells which slot fired.
#define RECORDER(name)                                                                                       \
    void name(int16_t a, int16_t b)                                                                          \
    {                                                                                                        \
        g_calls.push_back(std::string(#name) + " " + std::to_string(a) + "," + std::to_string(b));           \
    }
RECORDER(LPress)
RECORDER(LDouble)
RECORDER(LRelease)
RECORDER(LClick)
RECORDER(LDragStart)
RECORDER(LDragEnd)
RECORDER(LDragMove)
RECORDER(RPress)
RECORDER(RClick)
RECORDER(RRelease)
RECORDER(MPress)
RECORDER(MRelease)
RECORDER(MClick)
RECORDER(AnyPress)
RECORDER(AnyRelease)
RECORDER(Move)
RECORDER(Wheel)
#undef RECORDER

class MouseInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replacing the whole record also puts the timers and the travel back to their start
        // values, which mouse_resetState does not do for the double-click timer. Callbacks must be
        // installed after this line, as it clears them too.
        MouseState = MouseStateRecord{};
        sDragDistance = 3;
        MouseButtonState& l = MouseState.buttons[MOUSE_LEFT];
        l.onPress = LPress;
        l.onDoubleClick = LDouble;
        l.onRelease = LRelease;
        l.onClick = LClick;
        l.onDragStart = LDragStart;
        l.onDragEnd = LDragEnd;
        l.onDragMove = LDragMove;
        MouseButtonState& r = MouseState.buttons[MOUSE_RIGHT];
        r.onPress = RPress;
        r.onClick = RClick;
        r.onRelease = RRelease;
        MouseButtonState& m = MouseState.buttons[MOUSE_MIDDLE];
        m.onPress = MPress;
        m.onRelease = MRelease;
        m.onClick = MClick;
        MouseState.onAnyPress = AnyPress;
        MouseState.onAnyRelease = AnyRelease;
        MouseState.onMove = Move;
        MouseState.onWheel = Wheel;
        g_calls.clear();
    }
    void TearDown() override
    {
        MouseState = MouseStateRecord{};
        sDragDistance = 3;
        ClearWindowMessages();
    }
    static void send(uint32_t msg, int x, int y, uintptr_t wParam = 0)
    {
        // A return of 1 means that the message was consumed, so messages the module ignores cannot
        // be sent through this helper.
        EXPECT_EQ(mouse_handleMessage(msg, wParam, nullptr, MakeLParam(x, y)), 1);
    }
    static void moveTo(int x, int y) { send(kMessageMouseMove, x, y); }
    // Tests also call this just to throw away the records of their preparation steps.
    std::vector<std::string> take()
    {
        auto out = g_calls;
        g_calls.clear();
        return out;
    }
};

TEST_F(MouseInputTest, DoubleClickThenThirdPressIsSingle)
{
    moveTo(10, 10);
    take();
    send(kMessageLButtonDown, 10, 10); // first: a single press (the timer started at 0 but travel was 10+10)
    send(kMessageLButtonUp, 10, 10);
    // 100 ms without motion is inside the double-click time, so the next press becomes LDouble.
    // Its release still reports LClick.
    mouse_tick(100);
    send(kMessageLButtonDown, 10, 10);
    send(kMessageLButtonUp, 10, 10);
    send(kMessageLButtonDblClk, 10, 10); // a double-click message is just a down
    EXPECT_EQ(take(), (std::vector<std::string>{"LPress 10,10", "AnyPress 10,10", "LRelease 10,10",
                                                "AnyRelease 10,10", "LClick 10,10", "LDouble 10,10",
                                                "AnyPress 10,10", "LRelease 10,10", "AnyRelease 10,10",
                                                "LClick 10,10", "LPress 10,10", "AnyPress 10,10"}));
}

TEST_F(MouseInputTest, DoubleClickRules)
{
    // Before any motion at start a press counts as a double click.
    send(kMessageRButtonDown, 0, 0);
    EXPECT_EQ(take()[0], "AnyPress 0,0"); // no right double-click callback installed
    send(kMessageRButtonUp, 0, 0);
    take();
    // Any motion between two presses makes the second a single press.
    send(kMessageRButtonDown, 0, 0);
    // Nothing moved before this press. It is single because the press before it counted as a
    // double click, and a double click cannot be the first half of another one.
    EXPECT_EQ(take()[0], "RPress 0,0");
    send(kMessageRButtonUp, 0, 0);
    moveTo(1, 0);
    take();
    send(kMessageRButtonDown, 1, 0);
    EXPECT_EQ(take()[0], "RPress 1,0");
    send(kMessageRButtonUp, 1, 0);
    // In the menu state timers stand still: far apart in time is still a double click.
    take();
    send(kMessageLButtonDown, 1, 0); // the left timer is still at its start: a double click
    send(kMessageLButtonUp, 1, 0);
    send(kMessageLButtonDown, 1, 0); // a third press is single again
    send(kMessageLButtonUp, 1, 0);
    take();
    send(kMessageLButtonDown, 1, 0);
    // Without motion or ticks the left presses alternate: double, single, double.
    EXPECT_EQ(take()[0], "LDouble 1,0");
    send(kMessageLButtonUp, 1, 0);
    // In a game the timer runs on; after 500 ms it is a single press.
    send(kMessageLButtonDown, 1, 0);
    send(kMessageLButtonUp, 1, 0);
    // The press before this was a single one, so only the 600 ms keep the next from being a double
    // click.
    mouse_tick(600);
    take();
    send(kMessageLButtonDown, 1, 0);
    EXPECT_EQ(take()[0], "LPress 1,0");
}

TEST_F(MouseInputTest, DragStartsAtTheDistanceWithThePositionBeforeTheMove)
{
    struct Case
    {
        int16_t distance;
        std::vector<std::string> expected;
    };
    // The move that starts a drag reports no LDragMove, and later ones report the step, not the
    // position. With distance 3 the travel runs 1, 2, 4, so the drag starts on the move to 104 and
    // only the step from 104 to 106 follows. Distance 32 is not reached by a travel of 6, and the
    // empty list shows that onMove is silent while a button is held.
    const Case cases[] = {
        {3, {"LDragStart 102,100", "LDragMove 2,0"}},
        {0, {"LDragStart 100,100", "LDragMove 1,0", "LDragMove 2,0", "LDragMove 2,0"}},
        {32, {}},
    };
    for (const Case& c : cases) {
        // The case before this one left the button pressed and perhaps dragging, so the state is
        // built anew.
        SetUp();
        sDragDistance = c.distance;
        moveTo(100, 100);
        send(kMessageLButtonDown, 100, 100);
        take();
        moveTo(101, 100); // travel 1
        moveTo(102, 100); // travel 2
        moveTo(104, 100); // travel 4: reaches 3
        moveTo(106, 100);
        auto calls = take();
        EXPECT_EQ(calls, c.expected) << c.distance;
    }
}

TEST_F(MouseInputTest, ReleaseAfterDragAndTheClickRules)
{
    moveTo(0, 0);
    send(kMessageLButtonDown, 0, 0);
    take();
    moveTo(5, 0);
    // No time passed between press and move, so both clocks start together and the drag does not
    // stop the click.
    mouse_tick(100);
    send(kMessageLButtonUp, 5, 0);
    auto calls = take();
    // The left click needs lSinceMoveMs >= lHeldMs: here both are 100.
    EXPECT_EQ(calls, (std::vector<std::string>{"LDragStart 0,0", "LDragEnd 5,0", "LRelease 5,0",
                                               "AnyRelease 5,0", "LClick 5,0"}));
}

TEST_F(MouseInputTest, LeftClickNeedsNoMoveWhileHeldButRightDoesNot)
{
    moveTo(10, 10);
    send(kMessageLButtonDown, 10, 10);
    mouse_tick(100);
    // Even a move to the same point restarts lSinceMoveMs, so at the release it is 50 against 150
    // held.
    moveTo(10, 10); // no motion, but a move message
    mouse_tick(50);
    send(kMessageLButtonUp, 10, 10);
    auto calls = take();
    EXPECT_EQ(calls.back(), "AnyRelease 10,10"); // held 150, since move 50: no click

    send(kMessageRButtonDown, 10, 10);
    mouse_tick(100);
    moveTo(10, 10);
    mouse_tick(50);
    send(kMessageRButtonUp, 10, 10);
    EXPECT_EQ(take().back(), "RClick 10,10");

    // The right button looks only at the time held: 150 ms above was still a click, 251 ms is not.
    send(kMessageRButtonDown, 10, 10);
    mouse_tick(251);
    send(kMessageRButtonUp, 10, 10);
    EXPECT_EQ(take().back(), "AnyRelease 10,10"); // held too long
}

TEST_F(MouseInputTest, RelativeModePinsTheCursor)
{
    moveTo(50, 50);
    send(kMessageMButtonDown, 50, 50);
    MouseState.buttons[MOUSE_MIDDLE].onDragMove = LDragMove;
    mouse_setRelativeMode();
    take();
    moveTo(54, 50);
    // The first move travels 4 and only starts the drag. The position then goes back to 50, so
    // this one counts as 57 - 50 = 7 and not as 3.
    moveTo(57, 50);
    EXPECT_EQ(MouseState.sX, 50);
    EXPECT_EQ(MouseState.sRawX, 50);
    EXPECT_EQ(take(), (std::vector<std::string>{"LDragMove 7,0"}));
    mouse_clearRelativeMode();
}

TEST_F(MouseInputTest, BlockedButtonsStillUpdateDown)
{
    mouse_resetButtons(true);
    send(kMessageLButtonDown, 1, 1);
    // bDown follows the messages even while blocked; bPressed, which belongs to the gestures,
    // stays false.
    EXPECT_TRUE(MouseState.bDown[MOUSE_LEFT]);
    EXPECT_FALSE(MouseState.buttons[MOUSE_LEFT].bPressed);
    send(kMessageLButtonUp, 1, 1);
    EXPECT_FALSE(MouseState.bDown[MOUSE_LEFT]);
    send(kMessageMouseWheel, 0, 0, static_cast<uintptr_t>(120u << 16));
    moveTo(9, 9);
    EXPECT_TRUE(take().empty());
}

TEST_F(MouseInputTest, ResetButtonsEndsHeldButtonsInOrder)
{
    moveTo(0, 0);
    send(kMessageLButtonDown, 0, 0);
    send(kMessageRButtonDown, 0, 0);
    send(kMessageMButtonDown, 0, 0);
    moveTo(10, 0); // left, right and middle drag
    take();
    mouse_resetButtons(false);
    // The order is left, middle, right, although right was pressed before middle. AnyRelease is
    // not called, and only the left button has an onDragEnd to record.
    EXPECT_EQ(take(),
              (std::vector<std::string>{"LDragEnd 10,0", "LRelease 10,0", "LClick 10,0", "MRelease 10,0",
                                        "MClick 10,0", "RRelease 10,0", "RClick 10,0"}));
    // No up message has come, so the button still counts as down.
    EXPECT_TRUE(MouseState.bDown[MOUSE_LEFT]);
}

TEST_F(MouseInputTest, WheelStepsTruncate)
{
    for (int delta : {60, -240, 120}) {
        // The cast through uint16_t keeps the sign bits of -240 inside the high word.
        const uintptr_t wParam = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta)))
                                 << 16;
        send(kMessageMouseWheel, 0, 0, wParam);
    }
    // 60 / 120 gives 0 steps but still a call. The rest is not carried over: 60 - 240 = -180 would
    // have given -1 instead of -2.
    EXPECT_EQ(take(), (std::vector<std::string>{"Wheel 0,0", "Wheel 0,-2", "Wheel 0,1"}));
    EXPECT_EQ(mouse_handleMessage(kMessageKeyDown, 0, nullptr, 0), 0);
}

TEST_F(MouseInputTest, TravelSaturatesInsteadOfWrapping)
{
    send(kMessageLButtonDown, 0, 0);
    // Each move travels 30000, so the second would already bring the sum to 60000, which wraps to
    // -5536 in 16 bits.
    for (int i = 0; i < 12; ++i)
        moveTo((i % 2) ? 0 : 30000, 0);
    EXPECT_EQ(MouseState.sTravel, 32767);
    EXPECT_TRUE(MouseState.buttons[MOUSE_LEFT].bDragging);
}

TEST_F(MouseInputTest, ResetStateAndCallbacks)
{
    send(kMessageLButtonDown, 0, 0);
    mouse_tick(300);
    mouse_resetCallbacks();
    EXPECT_EQ(MouseState.buttons[MOUSE_LEFT].onPress, nullptr);
    EXPECT_NE(MouseState.buttons[MOUSE_LEFT].onDoubleClick, nullptr);
    EXPECT_NE(MouseState.onWheel, nullptr);
    EXPECT_EQ(MouseState.onAnyPress, nullptr);
    mouse_resetState();
    EXPECT_FALSE(MouseState.buttons[MOUSE_LEFT].bPressed);
    EXPECT_EQ(MouseState.buttons[MOUSE_LEFT].lHeldMs, 0);
    // The press at the start counted as a double click, which left the timer at 501, just past the
    // 500 ms limit, so that the next press is single. The 300 ms tick makes 801.
    EXPECT_EQ(MouseState.buttons[MOUSE_LEFT].lSincePressMs, 801); // the double-click timer stays
}

} // namespace
