// The main menu end to end on the software back-end: the test installation, a fake clock, the menu
// script started in the shell's order, frames drawn through the engine's pipe; the loading look
// first, the panels from frame 11, a click on "Start" through the shell's mouse messages that the
// menu script answers by changing a label, and the last frame against golden/main_menu.txt
// (rows of run-length coded pixels; KM_UPDATE_GOLDEN=1 rewrites it).
#include "gfx/EngineTestSupport.h"

#include "MenuTestSupport.h"
#include "gui/ButtonWidget.h"
#include "gui/GfxGuiCanvas.h"
#include "platform/WindowMessages.h"
#include "support/GoldenImage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using km::CGuiElement;

namespace {

constexpr int kMenuWidth = 320, kMenuHeight = 240;

std::vector<int32_t>& Sounds()
{
    static std::vector<int32_t> sounds;
    return sounds;
}

int32_t RecordSound(int32_t, km::_datastream& data)
{
    int32_t code = 0;
    data.readLong(code);
    Sounds().push_back(code);
    return 1;
}

class MainMenuGolden : public gfxtest::EngineFixture
{
protected:
    MainMenuGolden() : EngineFixture(kMenuWidth, kMenuHeight, true) {}

    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(folder.entered());
        guitest::InstallTestMenu(folder);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        // Every letter a white 4 x 8 block; lines 20 apart.
        glyph = gfxtest::solidImage(4, 8, 0xFFFF);
        for (int c = 33; c < 127; ++c)
            table[c] = glyph.get();
        font.computeMetrics(table);
        font.sLineSpacing = 12;
        km::ResetGuiGlobals();
        km::ResetMainMenu();
        km::g_gui.pCanvas = &canvas;
        for (int id : {0, 4, km::kGuiTooltipFont})
            km::g_gui.fonts[static_cast<size_t>(id)] = &font;
        cursor = gfxtest::solidImage(8, 8, 0x7FFF);
        cursors.set(20, cursor.release());
        km::MainMenuServices& services = km::GetMainMenuServices();
        services = km::MainMenuServices{};
        services.drawLoadingScreen = [] {};
        services.findGfxSet = [this](const char*) -> CPureGfxList* { return &cursors; };
        platform::SetClockOverride([] { return uint64_t(1500) * 1000; });
        platform::SetDebugOutputSink([this](const char* text) { debugOutput += text; });
        ResetEventDispatcherForTests();
        GetEventDispatcher().registerHandler(EVENT_GUI_SOUND, RecordSound);
        Sounds().clear();
        MouseState = MouseStateRecord{};
    }
    void TearDown() override
    {
        km::ResetMainMenu();
        km::ResetGuiGlobals();
        km::GetMainMenuServices() = km::MainMenuServices{};
        DestroyGameScriptContexts();
        ResetEventDispatcherForTests();
        platform::SetClockOverride({});
        platform::SetDebugOutputSink({});
        MouseState = MouseStateRecord{};
    }

    // The contexts exist from the start-up on; the menu script starts after the first frame.
    void CreateContexts()
    {
        CreateGameScriptContexts();
        ASSERT_TRUE(g_consoleScript->addDirectCode("int consoleIdle;"));
        ASSERT_TRUE(g_consoleScript->compile());
        ASSERT_TRUE(g_consoleScript->start(nullptr, CScriptContext::RUNSTATE_RUN));
        ASSERT_TRUE(LinkGameScriptContexts(false));
    }
    void StartMenuScript()
    {
        g_menuScript->clearScript();
        ASSERT_TRUE(g_menuScript->loadScriptFile("scripts\\menu.script")) << g_menuScript->get();
        ASSERT_TRUE(g_menuScript->compile()) << g_menuScript->get();
        ASSERT_TRUE(g_menuScript->start("main", CScriptContext::RUNSTATE_RUN));
        g_menuScript->tick(20000);
    }

    void Frame()
    {
        engine.sceneBegin();
        engine.setDrawMode(km::kDrawModeAutoColor);
        engine.setColor(0xFF204020); // what a frame without the menu would leave
        engine.drawRect(nullptr, 0, 0, kMenuWidth - 1, kMenuHeight - 1);
        engine.beginPipe();
        km::RunMainMenu(16);
        engine.endPipe();
        engine.finishFrame();
        engine.sceneEnd();
    }
    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0xFFFFFF; }

    static void Send(uint32_t message, int32_t x, int32_t y)
    {
        EXPECT_EQ(mouse_handleMessage(message, 0, nullptr, platform::MakeLParam(x, y)), 1);
    }

    testsupport::TempWorkDir folder;
    km::GfxGuiCanvas canvas{engine};
    gfxtest::ImagePtr glyph, cursor;
    PureGfx* table[256] = {};
    km::CFont font;
    CPureGfxList cursors;
    std::string debugOutput;
};

} // namespace

TEST_F(MainMenuGolden, LoadsShowsAndAnswersAClick)
{
    km::InstallMenuMouseCallbacks();
    CreateContexts();
    // The shell's first menu frame comes before the menu script starts.
    Frame();
    EXPECT_EQ(px(200, 200), 0x000000u); // the loading look
    StartMenuScript();
    for (int frame = 2; frame <= 5; ++frame)
        Frame();
    EXPECT_EQ(px(200, 200), 0x000000u);
    for (int frame = 6; frame <= 10; ++frame)
        Frame();
    // The manager's first five draws draw nothing: the frame keeps what was there.
    EXPECT_EQ(px(200, 200), 0x204020u);
    Frame();
    // Frame 11: the background's 64 x 64 blue picture in the corner, the logo centred at the top.
    EXPECT_EQ(px(10, 60), 0x0000FFu) << std::hex << px(10, 60);
    EXPECT_EQ(px(63, 63), 0x0000FFu) << std::hex << px(63, 63);
    EXPECT_EQ(px(160, 20), 0x00FF00u) << std::hex << px(160, 20);
    EXPECT_EQ(px(128, 8), 0x00FF00u) << std::hex << px(128, 8);

    km::GuiManager* m = km::g_gui.pMainMenuManager;
    ASSERT_NE(m, nullptr);
    CGuiElement* start = m->findPanel("screen.mainMenu.start");
    ASSERT_NE(start, nullptr);
    const int32_t x = static_cast<int32_t>(start->fX) + 20, y = static_cast<int32_t>(start->fY) + 10;
    Send(platform::kMessageMouseMove, x, y);
    Frame();
    mouse_tick(1000);
    Send(platform::kMessageLButtonDown, x, y);
    Send(platform::kMessageLButtonUp, x, y);
    GetEventDispatcher().processQueue(EVENT_GUI_SOUND);
    Frame();

    EXPECT_EQ(static_cast<km::CLabelWidget*>(m->findPanel("screen.mainMenu.status"))->strCaption, "Started");
    EXPECT_EQ(Sounds(), (std::vector<int32_t>{2, 1, 10}));
    EXPECT_EQ(debugOutput.find("Error compiling"), std::string::npos) << debugOutput;

    const std::string image = testsupport::EncodeRuns(kMenuWidth, kMenuHeight, [this](int x, int y) { return px(x, y); });
    EXPECT_TRUE(testsupport::MatchesGolden(image, std::string(KM_TEST_SOURCE_DIR) + "/golden/main_menu.txt"));
}
