// The main window on a real display (scripts/test runs these under xvfb-run): display-mode
// switches re-make the software device on the window, whose frames show on the screen.
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "gfx/GfxEngine.h"
#include "platform/EventSource.h"
#include "platform/Window.h"
#include "services/EventDispatcher.h"
#include "services/Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace pf = platform;

namespace {

class RealMainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!pf::HasWindowDisplay())
            GTEST_SKIP() << "no display: these tests run under xvfb-run -a";
        ResetMainWindowState();
        ResetCommandLine();
        ResetEventDispatcherForTests();
        GetEventDispatcher().registerHandler(EVENT_GAME_CONTROL, [](int32_t, km::_datastream&) { return 0; });
        savedWindow = g_VideoSettingsWindow;
        savedFull = g_VideoSettingsFullScreen;
        g_bFullScreen = false;
        GetMainWindowHooks().gfxEngine = [this] { return &engine; };
        ASSERT_TRUE(CreateMainWindow());
    }
    void TearDown() override
    {
        if (!pf::HasWindowDisplay())
            return;
        engine.free();
        GetMainWindowHooks() = MainWindowHooks{};
        if (hMainWnd)
            pf::DestroyAppWindow(hMainWnd);
        pf::ClearWindowMessages();
        ResetMainWindowState();
        ResetEventDispatcherForTests();
        g_VideoSettingsWindow = savedWindow;
        g_VideoSettingsFullScreen = savedFull;
        g_bFullScreen = false;
    }

    // Draws an empty frame and reads what the window shows.
    std::vector<uint32_t> Screenshot(int& width, int& height)
    {
        engine.sceneBegin();
        engine.sceneEnd();
        engine.sceneFlush();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(pf::ReadAppWindowPixels(hMainWnd, pixels, width, height));
        return pixels;
    }

    CGfxEngine engine;
    VideoSettings savedWindow;
    VideoSettings savedFull;
};

TEST_F(RealMainWindowTest, SwitchesGoThroughTheSoftwareDeviceAndTheWindowShowsTheClearColour)
{
    g_VideoSettingsWindow.lWidth = 320;
    g_VideoSettingsWindow.lHeight = 200;
    ASSERT_TRUE(SwitchDisplayMode(hMainWnd, false, g_VideoSettingsWindow, true));
    EXPECT_FALSE(pf::IsAppWindowFullScreen(hMainWnd));
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = Screenshot(width, height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    for (uint32_t p : pixels)
        ASSERT_EQ(p & 0x00FFFFFFu, 0u);

    // Alt+Enter asks for full screen (the size the adapter lacks falls back to 1024 x 768); the
    // posted command switches.
    MainWndProc(hMainWnd, pf::kMessageSysKeyDown, pf::VK_RETURN, 0);
    ASSERT_TRUE(g_bFullScreen);
    EXPECT_EQ(GetEventDispatcher().queuedCount(EVENT_GAME_CONTROL), 1u);
    ASSERT_TRUE(SwitchDisplayMode(hMainWnd, true, g_VideoSettingsFullScreen, true));
    EXPECT_TRUE(pf::IsAppWindowFullScreen(hMainWnd));
    EXPECT_EQ(engine.subApi().m_lWidth, g_VideoSettingsFullScreen.lWidth);

    // Back to a resized window: framed, of the new size.
    g_bFullScreen = false;
    g_VideoSettingsWindow.lWidth = 400;
    g_VideoSettingsWindow.lHeight = 300;
    ASSERT_TRUE(SwitchDisplayMode(hMainWnd, false, g_VideoSettingsWindow, true));
    EXPECT_FALSE(pf::IsAppWindowFullScreen(hMainWnd));
    EXPECT_EQ(engine.subApi().m_lWidth, 400);
    Screenshot(width, height);
    EXPECT_GT(width, 0);
}

} // namespace
