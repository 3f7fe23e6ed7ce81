// A shell in a scratch installation on a fake clock, with recorded sleeps, script output and boxes.
#pragma once
#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/GameControl.h"
#include "app/MainLoop.h"
#include "app/ShellEvents.h"
#include "app/ShellScripts.h"
#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/csb.h"
#include "objects/tick/WorldTick.h"
#include "platform/Clock.h"
#include "platform/KeyState.h"
#include "services/ColorFade.h"
#include "services/EventDispatcher.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "support/BoxAnswers.h"
#include "support/TempDir.h"
#include "zaririvo_lib/ScriptServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Base for tests that drive the shell's frame code without real time, real sleeps or the installed
// program's files. SetUp enters a temporary directory, resets the shell's globals and points its
// clock, sleep and script output at the members below; tests then send commands or run frames and
// read back steps, sleeps, printed and the log. TearDown undoes this in turn, so a derived fixture
// calls SetUp here first and TearDown here last.
class FrameFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        ResetCommandLine();
        // The mode is set before log_open, and the log opens after the directory change, so
        // TKLog.txt lands where logText looks for it.
        g_sLogMode = LOG_MODE_FILE_THROUGH;
        log_open();
        ResetMainLoopForTests();
        ResetShellScriptsForTests();
        ResetFrameHooks();
        ResetShellServices();
        ResetGameClockForTests();
        ResetWorldTickForTests();
        ResetEventDispatcherForTests();
        GetShellEventHooks().gameControl = ProcessGameControlCommand;
        GetShellEventHooks().keyCommand = ProcessKeyCommand;
        RegisterShellEventHandlers();
        platform::SetClockOverride([this] { return us; });
        // A sleep returns at once but moves the fake clock by its length: 16 ms adds 16000 to us,
        // so code that waits for a time still gets there.
        SetShellSleep([this](uint32_t ms) {
            sleeps.push_back(static_cast<int32_t>(ms));
            us += static_cast<uint64_t>(ms) * 1000;
        });
        SetScriptOutputSink([this](const char* text) { printed += text; });
        UpdateGameClock(0);
        g_sGameState = GAMESTATE_MENU;
        g_strLevelName.clear();
        g_strMapDisplayName.clear();
        g_lDebugFlags = 0;
        speedFactor = kNormalSpeedFactor;
        g_bPaused = false;
    }
    void TearDown() override
    {
        ResetShellScriptsForTests();
        DestroyGameScriptContexts();
        // These callbacks hold a pointer to the fixture and must be gone before it is destroyed.
        SetScriptOutputSink({});
        SetShellSleep({});
        platform::SetClockOverride({});
        platform::ReleaseAllKeys();
        ResetFrameHooks();
        ResetShellServices();
        GetWorldTickServices() = WorldTickServices{};
        g_screenFade = CColorFade();
        ResetEventDispatcherForTests();
        GetShellEventHooks() = ShellEventHooks{};
        ResetMainLoopForTests();
        ResetGameClockForTests();
        ResetCommandLine();
        g_sGameState = GAMESTATE_MENU;
        g_strLevelName.clear();
        log_close();
        std::filesystem::current_path(before);
    }

    void passMs(uint64_t ms) { us += ms * 1000; }
    void write(const std::string& relative, const std::string& text)
    {
        const std::filesystem::path path = std::filesystem::path(dir.path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        // Binary mode keeps line ends as given. The temporary stream closes at the end of the
        // statement, so the text is in the file before the code under test opens it.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A hook that only notes its name.
    std::function<void()> note(const char* name)
    {
        // Keeps the pointer, not a copy of the text, so name must outlive the hook; string
        // literals do.
        return [this, name] { steps.push_back(name); };
    }
    bool took(const std::string& name) const
    {
        for (const std::string& s : steps)
            if (s == name)
                return true;
        return false;
    }
    // The position of the first step of that name, -1 when it did not run.
    int indexOf(const std::string& name) const
    {
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i] == name)
                return static_cast<int>(i);
        return -1;
    }
    static km::_datastream Command(int32_t code)
    {
        // The write position stays behind the code, so callers append the arguments directly.
        km::_datastream data(256);
        data.writeLong(code);
        return data;
    }
    static void Run(km::_datastream& data)
    {
        // Rewinding first lets a test run the same command twice.
        data.rewind();
        ProcessGameControlCommand(EVENT_GAME_CONTROL, data);
    }
    // The first menu frame's one-time work (intro videos, script start, loads) done and forgotten.
    void skipFirstMenuFrame()
    {
        write("scripts/console.script", "function consoleInit()\n{\n}\n");
        write("scripts/menu.script", "function main()\n{\n}\nfunction mainDummy()\n{\n}\n");
        MenuFrame(true);
        steps.clear();
        sleeps.clear();
        printed.clear();
    }
    std::string logText() const { return testsupport::ReadFile(dir / "TKLog.txt"); }

    testsupport::TempDir dir;
    std::filesystem::path before;
    uint64_t us = 1'000'000'000'000;
    std::vector<int32_t> sleeps;
    std::vector<std::string> steps;
    std::string printed;
};
