// One menu frame and one game frame of the shell's own work: every other area's step empty, the
// menu script running a sleeping thread, 16 ms of fake time per frame.
#include "app/AppMain.h"
#include "app/GameControl.h"
#include "app/MainLoop.h"
#include "app/ShellEvents.h"
#include "app/ShellScripts.h"
#include "gamescript/GameScriptContexts.h"
#include "platform/Clock.h"
#include "services/EventDispatcher.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

// Sets up the shell in a temporary folder and undoes it in the destructor. The state it touches is
// global, so only one instance may exist at a time.
class ShellInScratchFolder
{
public:
    ShellInScratchFolder()
    {
        m_before = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.path());
        std::filesystem::create_directories("scripts");
        std::ofstream("scripts/console.script") << "function consoleInit()\n{\n}\n";
        std::ofstream("scripts/menu.script") << "int frames;\nfunction main()\n{\n    while (1)\n    {\n"
                                                "        frames++;\n        thread::sleep(10);\n    }\n}\n";
        // The resets come before the hooks, handlers and clock are installed, so nothing from an
        // earlier benchmark carries over into this shell.
        ResetMainLoopForTests();
        ResetFrameHooks();
        ResetShellServices();
        ResetGameClockForTests();
        ResetEventDispatcherForTests();
        GetShellEventHooks().gameControl = ProcessGameControlCommand;
        GetShellEventHooks().keyCommand = ProcessKeyCommand;
        RegisterShellEventHandlers();
        // The clock reads m_us through this, so the destructor has to remove the override before
        // the object is gone.
        platform::SetClockOverride([this] { return m_us; });
        // An empty sleep keeps waiting time out of the measured frame.
        SetShellSleep([](uint32_t) {});
        UpdateGameClock(0);
        g_sGameState = GAMESTATE_MENU;
        MenuFrame(true); // the first frame's one-time work
    }
    ~ShellInScratchFolder()
    {
        ResetShellScriptsForTests();
        DestroyGameScriptContexts();
        SetShellSleep({});
        platform::SetClockOverride({});
        ResetEventDispatcherForTests();
        GetShellEventHooks() = ShellEventHooks{};
        ResetMainLoopForTests();
        log_close();
        // Leaves the scratch folder before m_dir, destroyed after this body, cleans up.
        std::filesystem::current_path(m_before);
    }
    // Moves the fake clock on by 16 ms. That is longer than the menu script's sleep of 10 ms, so
    // its thread is due again in each frame.
    void nextFrame() { m_us += 16'000; }

private:
    testsupport::TempDir m_dir;
    std::filesystem::path m_before;
    uint64_t m_us = 1'000'000'000'000;
};

void BM_MenuFrame(benchmark::State& state)
{
    ShellInScratchFolder shell;
    for (auto _ : state) {
        shell.nextFrame();
        MenuFrame(true);
    }
    // A 0 here means the script stopped or never started, and the frame times then lack its work.
    state.counters["menu script running"] = g_menuScript && g_menuScript->isRunning() ? 1 : 0;
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond);

void BM_GameFrame(benchmark::State& state)
{
    ShellInScratchFolder shell;
    // Set only after the shell is built, because the constructor sets the menu state and runs a
    // menu frame.
    g_sGameState = GAMESTATE_GAME;
    for (auto _ : state) {
        shell.nextFrame();
        GameFrame();
    }
    g_sGameState = GAMESTATE_MENU;
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

} // namespace
