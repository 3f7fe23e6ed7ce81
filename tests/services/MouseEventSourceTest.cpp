// The whole mouse path under the dummy video driver: SDL events become window messages in the
// event source, the window procedure hands them to mouse_handleMessage, and the gestures reach
// the callbacks a game state installs.
#include "services/MouseInput.h"

#include "platform/EventSource.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace platform;

std::vector<std::string> g_gestures;

void OnClick(int16_t x, int16_t y)
{
    g_gestures.push_back("click " + std::to_string(x) + "," + std::to_string(y));
}
void OnDragStart(int16_t x, int16_t y)
{
    g_gestures.push_back("dragStart " + std::to_string(x) + "," + std::to_string(y));
}
void OnRightClick(int16_t x, int16_t y)
{
    g_gestures.push_back("rightClick " + std::to_string(x) + "," + std::to_string(y));
}

intptr_t MouseProc(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    if (mouse_handleMessage(msg, wp, w, lp))
        return 0;
    return DefaultWindowMessage(w, msg, wp, lp);
}

class MouseEventSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!VideoAvailable())
            GTEST_SKIP() << "SDL video cannot start, even with the dummy driver";
        RegisterWindowClass(MouseProc, nullptr, "kmGameClass");
        window = CreateAppWindow("Tarvok v1.06", "kmGameClass", 0, 0, 320, 240, 0, 0);
        ASSERT_NE(window, nullptr);
        SetMainWindow(window);
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        ClearWindowMessages();
        mouse_resetState();
        mouse_resetCallbacks();
        sDragDistance = 3;
        MouseState.buttons[MOUSE_LEFT].onClick = OnClick;
        MouseState.buttons[MOUSE_LEFT].onDragStart = OnDragStart;
        MouseState.buttons[MOUSE_RIGHT].onClick = OnRightClick;
        g_gestures.clear();
    }
    void TearDown() override
    {
        mouse_resetCallbacks();
        mouse_resetState();
        if (window)
            DestroyAppWindow(window);
        ClearWindowMessages();
    }
    static void pushButton(uint8_t button, bool down, int x, int y)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void pushMotion(int x, int y, int dx, int dy)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        SDL_PushEvent(&e);
    }
    // What the main loop does: pump, then hand every queued message to the procedure.
    static void runMessages()
    {
        PumpWindowEvents();
        WindowMessage m;
        while (PeekWindowMessage(m))
            DispatchWindowMessage(m);
    }
    WindowHandle window = nullptr;
};

TEST_F(MouseEventSourceTest, PushedSdlEventsFireClickAndDragStart)
{
    // A press and release on the spot is a click at the release point.
    pushMotion(40, 30, 40, 30);
    pushButton(SDL_BUTTON_LEFT, true, 40, 30);
    pushButton(SDL_BUTTON_LEFT, false, 40, 30);
    runMessages();
    EXPECT_EQ(g_gestures, (std::vector<std::string>{"click 40,30"}));

    // A press followed by motion beyond the drag distance starts a drag, and no click follows.
    g_gestures.clear();
    pushMotion(100, 100, 60, 70);
    pushButton(SDL_BUTTON_LEFT, true, 100, 100);
    pushMotion(102, 100, 2, 0);
    pushMotion(110, 100, 8, 0);
    runMessages();
    // The drag starts at the position before the move that reached the distance.
    EXPECT_EQ(g_gestures, (std::vector<std::string>{"dragStart 102,100"}));
    pushButton(SDL_BUTTON_LEFT, false, 110, 100);
    runMessages();

    // The right button arrives as its own message pair.
    g_gestures.clear();
    pushButton(SDL_BUTTON_RIGHT, true, 7, 8);
    pushButton(SDL_BUTTON_RIGHT, false, 7, 8);
    runMessages();
    EXPECT_EQ(g_gestures, (std::vector<std::string>{"rightClick 7,8"}));
}

} // namespace
