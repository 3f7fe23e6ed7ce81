// The main menu on the test installation: the loading look of the first calls, panels from the
// manager's sixth draw, the pulsing cursor, a click through the shell's mouse input that runs the
// menu script, the rebuild, and guielem scripts against the loaded menu.
#include "MenuTestSupport.h"

#include "gamescript/GameScriptRunner.h"
#include "gamescript/ScriptVarGuiElem.h"
#include "gfx/GfxSet.h"
#include "gui/ButtonWidget.h"
#include "kmgen_lib/color.h"
#include "platform/WindowMessages.h"
#include "services/EventDispatcher.h"
#include "zaririvo_lib/ScriptServices.h"

#include <algorithm>
#include <filesystem>
#include <memory>

using guitest::MenuTest;
using km::CGuiElement;

namespace {

std::vector<int32_t>& GuiSounds()
{
    static std::vector<int32_t> sounds;
    return sounds;
}

int32_t RecordGuiSound(int32_t, km::_datastream& data)
{
    int32_t code = 0;
    data.readLong(code);
    GuiSounds().push_back(code);
    return 1;
}

class MainMenuTest : public MenuTest
{
protected:
    // The colours of the cursor's three passes: the last three colours of the frame.
    std::vector<std::string> CursorColours() const
    {
        std::vector<std::string> all = Lines("color ");
        return all.size() < 3 ? all : std::vector<std::string>(all.end() - 3, all.end());
    }

    void SetUp() override
    {
        MenuTest::SetUp();
        cursors.set(20, pureGfx_create(0, 0, 0, nullptr));
        canvas.names[cursors.get(20)] = "cursor";
        km::GetMainMenuServices().findGfxSet = [this](const char* name) -> CPureGfxList* {
            return std::string(name) == "GUI_BigCursors" ? &cursors : nullptr;
        };
        km::GetMainMenuServices().drawLoadingScreen = [this] { ++loadingScreens; };
        platform::SetClockOverride([this] { return nowMs * 1000; });
        GuiSounds().clear();
        GetEventDispatcher().registerHandler(EVENT_GUI_SOUND, RecordGuiSound);
    }

    // The contexts as the shell makes them, the console's main thread running.
    void CreateContexts()
    {
        CreateGameScriptContexts();
        ASSERT_TRUE(g_consoleScript->addDirectCode("int consoleIdle;"));
        ASSERT_TRUE(g_consoleScript->compile());
        ASSERT_TRUE(g_consoleScript->start(nullptr, CScriptContext::RUNSTATE_RUN));
        ASSERT_TRUE(LinkGameScriptContexts(false));
    }

    // What starting the menu script does: load, compile, start "main" and run it.
    void StartMenuScript()
    {
        g_menuScript->clearScript();
        ASSERT_TRUE(g_menuScript->loadScriptFile("scripts\\menu.script")) << g_menuScript->get();
        ASSERT_TRUE(g_menuScript->compile()) << g_menuScript->get();
        ASSERT_TRUE(g_menuScript->start("main", CScriptContext::RUNSTATE_RUN)) << g_menuScript->get();
        g_menuScript->tick(20000);
        ASSERT_NE(g_menuScript->pRunningThread, nullptr);
    }

    void Frame()
    {
        canvas.lines.clear();
        km::RunMainMenu(16);
    }

    static void Send(uint32_t message, int32_t x, int32_t y)
    {
        EXPECT_EQ(mouse_handleMessage(message, 0, nullptr, platform::MakeLParam(x, y)), 1);
    }

    CPureGfxList cursors;
    int loadingScreens = 0;
    uint64_t nowMs = 1500;
};

} // namespace

TEST_F(MainMenuTest, LoadingLookFirstThenThePanelsFromTheManagersSixthDraw)
{
    for (int frame = 1; frame <= 11; ++frame) {
        SCOPED_TRACE(frame);
        Frame();
        const bool loadingLook = !Lines("rect 0,0,1023,767").empty();
        EXPECT_EQ(loadingLook, frame <= 5);
        EXPECT_EQ(loadingScreens, std::min(frame, 5));
        // The background is a huge image: drawn only once the manager draws.
        EXPECT_EQ(!Lines("huge").empty(), frame >= 11);
        // The cursor in every call: shadow, party colour (factor 1 at 1500 ms), grey.
        EXPECT_EQ(Lines("image cursor"),
                  std::vector<std::string>(3, "image cursor at -38,-38"));
        EXPECT_EQ(CursorColours(), (std::vector<std::string>{"color FF808080", "color FF000A14", "color FF808080"}))
            << ::testing::PrintToString(canvas.lines);
    }
    EXPECT_EQ(km::MainMenuCallCount(), 11);
    km::GuiManager* m = km::g_gui.pMainMenuManager;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(km::g_gui.pCurrentManager, m);
    // The three screens are shown.
    for (const char* name : {"screen.mainMenu", "screen.gameLogo", "screen.background"})
        EXPECT_TRUE(m->findPanel(name)->bVisible) << name;

    // Mouse moves reach the GUI only when the mouse moved.
    MouseState.sX = 30;
    MouseState.sY = 40;
    Frame();
    EXPECT_EQ(m->lMouseX, 30);
    m->lMouseX = -1;
    Frame();
    EXPECT_EQ(m->lMouseX, -1);
    EXPECT_EQ(Lines("image cursor").front(), "image cursor at -8,2");

    // At 500 ms the colour is five times brighter, each channel held at 255.
    km::GetMainMenuServices().partyColor = [] { return 0xFF2080C0u; };
    nowMs = 2500;
    Frame();
    EXPECT_EQ(CursorColours()[1], "color FFA0FFFF");
    // Without the GUI mouse flag no cursor.
    km::GetMainMenuServices().guiMouse = [] { return false; };
    Frame();
    EXPECT_TRUE(Lines("image cursor").empty());
}

TEST_F(MainMenuTest, AClickRunsTheMenuScriptInTheShellsOrder)
{
    CreateContexts();
    km::InstallMenuMouseCallbacks();
    EXPECT_EQ(sDragDistance, 32);
    // The shell's first menu frame builds the GUI before the menu script starts.
    Frame();
    StartMenuScript();
    for (int frame = 2; frame <= 11; ++frame)
        Frame();
    km::GuiManager* m = km::g_gui.pMainMenuManager;
    ASSERT_NE(m, nullptr);
    auto* status = static_cast<km::CLabelWidget*>(m->findPanel("screen.mainMenu.status"));
    CGuiElement* start = m->findPanel("screen.mainMenu.start");
    ASSERT_TRUE(status && start);
    const int32_t x = static_cast<int32_t>(start->fX) + 10, y = static_cast<int32_t>(start->fY) + 10;

    Send(platform::kMessageMouseMove, x, y);
    Frame();
    mouse_tick(1000); // not a double click
    Send(platform::kMessageLButtonDown, x, y);
    Send(platform::kMessageLButtonUp, x, y);
    GetEventDispatcher().processQueue(EVENT_GUI_SOUND);

    EXPECT_EQ(status->strCaption, "Started");
    // Entered, clicked, then the script's own sound.
    EXPECT_EQ(GuiSounds(), (std::vector<int32_t>{2, 1, 10}));
    EXPECT_EQ(debugOutput.find("Error compiling scripted action"), std::string::npos) << debugOutput;
    EXPECT_FALSE(std::filesystem::exists("GUI/script_error.txt"));

    // Every action of the menu compiles against the running menu script.
    for (const char* name : {"screen.mainMenu.start", "screen.mainMenu.quit"}) {
        CGuiElement* e = m->findPanel(name);
        EXPECT_TRUE(e->compileAction(km::kEventMouseClick, e->actionTexts[km::kEventMouseClick].c_str())) << name;
    }
}

TEST_F(MainMenuTest, RebuildReplacesTheManagerAndRetiresOldReferences)
{
    for (int frame = 1; frame <= 11; ++frame)
        Frame();
    km::GuiManager* before = km::g_gui.pMainMenuManager;
    CScriptVarGuiElem status;
    status.setValue(GuiElemHandleOf(before->findPanel("screen.mainMenu.status")));
    ASSERT_NE(status.element(), nullptr);
    EXPECT_EQ(status.getMemberFloatValue(0), 300.0f);
    const int32_t oldHandle = status.getValue();

    km::RebuildMainMenuGui();
    km::GuiManager* after = km::g_gui.pMainMenuManager;
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(km::g_gui.pCurrentManager, after);
    EXPECT_TRUE(after->findPanel("screen.mainMenu")->bVisible);
    // The old value finds nothing: it reads 0 and refuses writes.
    EXPECT_EQ(status.element(), nullptr);
    EXPECT_EQ(status.getMemberFloatValue(0), 0.0f);
    EXPECT_FALSE(status.setMemberFloatValue(0, 5.0f));
    // The new element gets a number of its own.
    EXPECT_NE(GuiElemHandleOf(after->findPanel("screen.mainMenu.status")), oldHandle);
    // The call counter goes on; the new manager suppresses its own first five draws.
    Frame();
    EXPECT_TRUE(Lines("rect 0,0,1023,767").empty());
    EXPECT_TRUE(Lines("huge").empty());

    // A stale reference in a script acts as one without a widget.
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    folder.write("stale.script", "guielem g;\ng = " + std::to_string(oldHandle) +
                                     ";\nprint(g.sizex, \"\\n\");\ng.getElementAsLong(12);\n");
    std::string error;
    EXPECT_EQ(RunGameScriptFile("stale.script", nullptr, error), 1);
    SetScriptOutputSink({});
    EXPECT_EQ(output, "0.000 \n");
    EXPECT_NE(error.find("line 4: guielem.getElementAsLong: the guielem refers to no GUI element"), std::string::npos)
        << error;

    km::DeleteMainMenuGui();
    EXPECT_EQ(km::g_gui.pMainMenuManager, nullptr);
    EXPECT_EQ(km::g_gui.pCurrentManager, nullptr);
    EXPECT_EQ(km::g_gui.pImages, nullptr);
}

TEST_F(MainMenuTest, BrokenMenuShowsNoScreens)
{
    folder.write("GUI/main_menu.txt", "panel screen { size 1 1 position 0 0 bogus }\n");
    Frame();
    km::GuiManager* m = km::g_gui.pMainMenuManager;
    ASSERT_NE(m, nullptr);
    EXPECT_NE(m->findPanel("screen.errorLabel"), nullptr);
    EXPECT_EQ(m->findPanel("screen.mainMenu"), nullptr);
}
