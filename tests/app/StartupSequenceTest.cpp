// The dedicated start-up in its order, stopping at the first step that no subsystem provides.
#include "app/AppMain.h"

#include "app/CommandLine.h"
#include "app/SettingsLoading.h"
#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/DedicatedLog.h"
#include "services/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Replaces the start-up steps with stubs that note their names in calls, so a test can read off
// which steps ran, in what order and where the start stopped. The start runs in a scratch folder,
// which also receives its log file.
class StartupSequence : public ::testing::Test
{
protected:
    void SetUp() override
    {
        before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ResetCommandLine();
        SetLoadItemDbHook([] { return true; });
        StartupHooks& h = GetStartupHooks();
        // The copy must be taken before h, a reference to the same global hooks, is emptied below.
        saved = h;
        auto step = [this](const char* name) { return [this, name] { calls.push_back(name); }; };
        // Like step, but for hooks with a result: true lets the start go on.
        auto check = [this](const char* name) {
            return [this, name] {
                calls.push_back(name);
                return true;
            };
        };
        h = StartupHooks();
        h.installFrameElementCreator = step("frame elements");
        h.updatePartyColors = step("party colours");
        h.buildLevelList = step("level list");
        h.resetParties = step("party records");
        h.connectObjRefListener = step("object references");
        h.createMainWindow = check("window");
        h.bindTileSetSlots = step("tile-set slots");
        h.initLoadScript = check("load script");
        h.installShadowRoutine = step("shadow routine");
        h.hostDedicatedSession = check("session");
        h.createConsoleView = step("console view");
    }
    void TearDown() override
    {
        GetStartupHooks() = saved;
        SetLoadItemDbHook(nullptr);
        ResetCommandLine();
        DestroyGameScriptContexts();
        km::DedicatedLogFree();
        log_close();
        // Leaves the scratch folder before dir is destroyed, which happens after TearDown; the log
        // file in it is closed by then.
        std::filesystem::current_path(before);
    }
    testsupport::TempDir dir;
    std::filesystem::path before;
    StartupHooks saved;
    std::vector<std::string> calls;
};

} // namespace

TEST_F(StartupSequence, DedicatedServerRunsItsStepsInOrder)
{
    ASSERT_TRUE(InitApplication({"-ls", "-lfi"}));
    // The stub "frame elements" is installed too but is not in this list: the dedicated start does
    // not call it.
    const std::vector<std::string> expected{"party colours", "level list", "party records", "object references",
                                            "window", "tile-set slots", "load script", "shadow routine",
                                            "session", "console view"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(g_lPixelFormat, 2) << "the dedicated server always uses pixel format 2";
    EXPECT_NE(km::DedicatedLogGetText(), nullptr) << "the dedicated log exists before the session is hosted";
    EXPECT_EQ(g_sGameState, GAMESTATE_MENU);
}

TEST_F(StartupSequence, AMissingStepStopsTheStartAndIsLogged)
{
    GetStartupHooks().initLoadScript = nullptr;
    EXPECT_FALSE(InitApplication({"-ls", "-lfi"}));
    ASSERT_FALSE(calls.empty());
    // Tile-set slots come right before the load script in the order above, so nothing after the
    // gap ran.
    EXPECT_EQ(calls.back(), "tile-set slots");
    EXPECT_NE(testsupport::ReadFile(dir / "TKLog.txt").find("[E] start-up: the load script is not available"),
              std::string::npos);
}

TEST_F(StartupSequence, AFailingStepStopsTheStart)
{
    // Here the step exists but returns false. It notes its name first, so "window" as the last
    // entry shows that no later step was called.
    GetStartupHooks().createMainWindow = [this] {
        calls.push_back("window");
        return false;
    };
    EXPECT_FALSE(InitApplication({"-ls"}));
    EXPECT_EQ(calls.back(), "window");
}
