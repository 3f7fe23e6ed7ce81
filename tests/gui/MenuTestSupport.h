// Fixture of the manager and main-menu tests: the test installation of tests/gui/menu copied into a
// scratch game folder, its images written with the project's TGA writer, fonts built in code, a
// recording canvas, captured debugger output and game log, and a 1024 x 768 screen.
#pragma once
#include "gfx/GfxTestSupport.h"

#include "TestSourceDir.h"
#include "gamescript/GameScriptContexts.h"
#include "gfx/GfxEngine.h"
#include "gfx/TGAUtility.h"
#include "gui/GuiManager.h"
#include "gui/MainMenu.h"
#include "kmgen_lib/_file.h"
#include "gfx/Font.h"
#include "kmgen_lib/GrammarFile.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "services/MouseInput.h"
#include "support/GuiCanvasRecorder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

inline std::vector<std::string>& GameLogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Writes a one-colour 16-bit picture with the project's TGA writer.
inline void WriteTga(const std::string& path, int16_t width, int16_t height, uint16_t pixel)
{
    gfxtest::ImagePtr image = gfxtest::image16(width, height, std::vector<uint16_t>(size_t(width) * height, pixel));
    km::_file file;
    ASSERT_TRUE(file.open(path.c_str(), "wb")) << path;
    ASSERT_TRUE(pureGfx_writeTGA(image.get(), file)) << path;
}

// The test installation in the (entered) scratch folder: the files of tests/gui/menu and the
// pictures they name, the background in both aspects.
inline void InstallTestMenu(const testsupport::TempWorkDir& folder)
{
    std::filesystem::copy(std::string(KM_TEST_SOURCE_DIR) + "/menu", folder.path(),
                          std::filesystem::copy_options::recursive);
    WriteTga("GUI/logo.tga", 64, 32, 0x03E0);
    WriteTga("GUI/background_4_3.tga", 64, 64, 0x001F);
    WriteTga("GUI/background_16_10.tga", 96, 64, 0x7C00);
}

class MenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.entered());
        InstallTestMenu(folder);
        savedWidth = CGfxEngine::s_lScreenWidth;
        savedHeight = CGfxEngine::s_lScreenHeight;
        SetScreen(1024, 768);
        km::ResetGuiGlobals();
        km::ResetMainMenu();
        km::GetMainMenuServices() = km::MainMenuServices{};
        km::g_gui.pCanvas = &canvas;
        font.sMaxHeight = 12;
        font.sLineSpacing = 8;
        for (int id : {0, 4, km::kGuiTooltipFont})
            km::g_gui.fonts[static_cast<size_t>(id)] = &font;
        canvas.names[&font] = "f";
        ResetEventDispatcherForTests();
        platform::SetDebugOutputSink([this](const char* text) { debugOutput += text; });
        log_close();
        log_open();
        GameLogLines().clear();
        log_setConsoleWriter([](const char* text) { GameLogLines().emplace_back(text); });
        MouseState = MouseStateRecord{};
    }
    void TearDown() override
    {
        km::ResetMainMenu();
        km::ResetGuiGlobals();
        km::GetMainMenuServices() = km::MainMenuServices{};
        km::GuiTextDb = nullptr;
        DestroyGameScriptContexts();
        ResetEventDispatcherForTests();
        log_setConsoleWriter(nullptr);
        log_close();
        platform::SetDebugOutputSink({});
        platform::SetClockOverride({});
        MouseState = MouseStateRecord{};
        CGfxEngine::s_lScreenWidth = savedWidth;
        CGfxEngine::s_lScreenHeight = savedHeight;
    }

    static void SetScreen(int32_t width, int32_t height)
    {
        CGfxEngine::s_lScreenWidth = width;
        CGfxEngine::s_lScreenHeight = height;
    }

    // A manager made current and main-menu manager, loaded from the file.
    km::GuiManager* LoadMenu(const char* file = km::kMainMenuFile)
    {
        auto* manager = new km::GuiManager(nullptr);
        km::g_gui.pMainMenuManager = manager;
        km::g_gui.pCurrentManager = manager;
        loaded = manager->load(file);
        return manager;
    }

    // The game log as one text.
    static std::string GameLog()
    {
        std::string all;
        for (const std::string& line : GameLogLines())
            all += line;
        return all;
    }

    // Lines of the recorded drawing that start with the prefix.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& l : canvas.lines)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    testsupport::TempWorkDir folder;
    testsupport::GuiCanvasRecorder canvas;
    km::CFont font;
    std::string debugOutput;
    bool loaded = false;
    int32_t savedWidth = 0, savedHeight = 0;
};

} // namespace guitest
