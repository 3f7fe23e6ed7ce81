// A real window under an X server (the test command runs these under xvfb-run): sizing, warping,
// grabbing and hiding the cursor. Without a display they skip.
#include "platform/EventSource.h"
#include "platform/Window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

intptr_t PlainProc(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    return DefaultWindowMessage(w, msg, wp, lp);
}

bool DisplayAvailable(const char*& why)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* headless = std::getenv("KM_HEADLESS");
    if (driver && std::strcmp(driver, "dummy") == 0) {
        why = "the dummy video driver is set; the test command runs these under xvfb-run";
        return false;
    }
    if (headless && *headless && std::strcmp(headless, "0") != 0) {
        why = "KM_HEADLESS is set; the test command runs these under xvfb-run";
        return false;
    }
    if (!std::getenv("DISPLAY")) {
        why = "no X display (install xvfb and run under xvfb-run -a)";
        return false;
    }
    if (!VideoAvailable()) {
        why = "SDL video cannot start on this display";
        return false;
    }
    return true;
}

class RealWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* why = nullptr;
        if (!DisplayAvailable(why))
            GTEST_SKIP() << why;
        RegisterWindowClass(PlainProc, nullptr, "kmGameClass");
        window = CreateAppWindow("Tarvok v1.06", "kmGameClass", 0, 0, 320, 240,
                                 WindowVisible | WindowResizable, 0);
        ASSERT_NE(window, nullptr);
        SetMainWindow(window);
        waitFor([](const WindowMessage&) { return false; }, 20); // let the window map
        ClearWindowMessages();
    }
    void TearDown() override
    {
        if (window)
            DestroyAppWindow(window);
        ClearWindowMessages();
    }
    // Pumps until a message satisfies the test. The X server is a real process with its own
    // time: it answers within a few round trips, and a loaded machine gets ten seconds.
    template <class Pred> bool waitFor(Pred pred, int rounds = 2000)
    {
        for (int i = 0; i < rounds; ++i) {
            PumpWindowEvents();
            WindowMessage m;
            while (PeekWindowMessage(m)) {
                seen.push_back(m);
                if (pred(m))
                    return true;
            }
            SDL_Delay(5);
        }
        return false;
    }
    WindowHandle window = nullptr;
    std::vector<WindowMessage> seen;
};

TEST_F(RealWindowTest, ResizeGivesSize)
{
    ResizeAppWindow(window, 400, 300);
    ASSERT_TRUE(waitFor([](const WindowMessage& m) {
        return m.message == kMessageSize && LowWordSigned(m.lParam) == 400 && HighWordSigned(m.lParam) == 300;
    }));
}

TEST_F(RealWindowTest, WarpGivesMouseMoveAtTheClientPoint)
{
    WarpCursor(window, 50, 60);
    ASSERT_TRUE(waitFor([](const WindowMessage& m) {
        return m.message == kMessageMouseMove && LowWordSigned(m.lParam) == 50 &&
               HighWordSigned(m.lParam) == 60;
    }));
}

TEST_F(RealWindowTest, GrabAndHide)
{
    GrabCursor(window, true);
    EXPECT_TRUE(IsCursorGrabbed(window));
    GrabCursor(window, false);
    EXPECT_FALSE(IsCursorGrabbed(window));
    ShowSystemCursor(false);
    EXPECT_FALSE(IsSystemCursorShown());
    ShowSystemCursor(true);
    EXPECT_TRUE(IsSystemCursorShown());
}

} // namespace
