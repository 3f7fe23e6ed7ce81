// A real window under an X server (the test command runs these under xvfb-run): sizing, full
// screen, warping, grabbing and hiding the cursor. Without a display they skip.
#include "platform/EventSource.h"
#include "platform/Window.h"
#include "platform/render/Presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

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
        RegisterWindowClass(DefaultWindowMessage, nullptr, "kmGameClass");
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

// Full screen fills the display also without a window manager; the frame is scaled to fit with
// its aspect kept between black bars, and mouse points arrive in the frame's coordinates (a warp
// to a frame point comes back as that point).
TEST_F(RealWindowTest, FullScreenFillsTheDisplayWithTheFrameScaledAndTheMouseInFramePoints)
{
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    ASSERT_TRUE(SetAppWindowFullScreen(window, true));
    ASSERT_TRUE(waitFor([&](const WindowMessage&) {
        int w = 0, h = 0;
        GetAppWindowClientSize(window, w, h);
        return w == display.w && h == display.h;
    })) << "the window does not cover the " << display.w << " x " << display.h << " display";

    // A frame of a wider shape than the display's, in one colour.
    constexpr int kFrameW = 320, kFrameH = 200;
    const std::vector<uint32_t> frame(kFrameW * kFrameH, 0xFF20C040u);
    render::Presenter* presenter = GetAppWindowPresenter(window);
    ASSERT_NE(presenter, nullptr);
    ASSERT_TRUE(presenter->present(frame.data(), kFrameW, kFrameH, 0));
    std::vector<uint32_t> shown;
    int width = 0, height = 0;
    ASSERT_TRUE(ReadAppWindowPixels(window, shown, width, height));
    ASSERT_EQ(width, display.w);
    ASSERT_EQ(height, display.h);
    const double scale = std::min(static_cast<double>(width) / kFrameW, static_cast<double>(height) / kFrameH);
    const int top = static_cast<int>((height - kFrameH * scale) / 2);
    const auto at = [&](int x, int y) { return shown[static_cast<size_t>(y) * width + x] & 0xFFFFFFu; };
    EXPECT_EQ(at(width / 2, height / 2), 0x20C040u);
    EXPECT_EQ(at(2, height / 2), 0x20C040u);
    EXPECT_EQ(at(width - 3, height / 2), 0x20C040u);
    if (top > 2) {
        EXPECT_EQ(at(width / 2, top / 2), 0u) << "a black bar above";
        EXPECT_EQ(at(width / 2, height - 1 - top / 2), 0u) << "a black bar below";
    }

    ClearWindowMessages();
    WarpCursor(window, 100, 50);
    ASSERT_TRUE(waitFor([](const WindowMessage& m) {
        return m.message == kMessageMouseMove && LowWordSigned(m.lParam) == 100 && HighWordSigned(m.lParam) == 50;
    }));
    ASSERT_TRUE(SetAppWindowFullScreen(window, false));
    EXPECT_FALSE(IsAppWindowFullScreen(window));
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
