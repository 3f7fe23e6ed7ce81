// A level script under freshly linked contexts in a scratch game folder, with a recording
// dispatcher for the game control commands and the game log captured.
#pragma once
#include "support/ByteBuilder.h"
#include "support/TempDir.h"

#include "app/GameControl.h"
#include "app/MainLoop.h"
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptFunctions.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/csb.h"
#include "platform/Clock.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptThread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace gameflowtest {

using Bytes = std::vector<uint8_t>;

// Payloads written byte by byte, independent of the writers under test.
using Msg = testsupport::RawBytes;

inline std::vector<Bytes>& Recorded()
{
    static std::vector<Bytes> recorded;
    return recorded;
}

inline int32_t RecordCommand(int32_t, km::_datastream& data)
{
    Recorded().emplace_back(data.getBuffer(), data.getBuffer() + data.getCapacity());
    return 0;
}

inline std::string& CapturedLog()
{
    static std::string text;
    return text;
}

inline void CaptureLog(const char* text)
{
    CapturedLog() += text;
}

class GameFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        before = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        // Script slices end on the clock: a real one would cut a script short on a loaded machine.
        platform::SetClockOverride([this] { return us; });
        g_sLogMode = LOG_MODE_CONSOLE;
        log_open();
        log_setConsoleWriter(CaptureLog);
        CapturedLog().clear();
        g_strLevelName.clear();
        g_strMapDisplayName.clear();
        ResetGameFlowForTests();
        SetUpContexts();
    }
    void TearDown() override
    {
        ResetGameFlowForTests();
        DestroyGameScriptContexts();
        ResetEventDispatcherForTests();
        Recorded().clear();
        GetShellNet() = ShellNetServices{};
        g_lLevelStartWait = 0;
        g_strLevelName.clear();
        g_strMapDisplayName.clear();
        log_setConsoleWriter(nullptr);
        log_close();
        platform::SetClockOverride({});
        std::filesystem::current_path(before);
    }

    // Fresh, linked contexts and an empty recording dispatcher.
    void SetUpContexts()
    {
        ResetGameFlowForTests();
        DestroyGameScriptContexts();
        CreateGameScriptContexts();
        ASSERT_TRUE(g_consoleScript->addDirectCode("int consoleIdle;") && g_consoleScript->compile() &&
                    g_consoleScript->start(nullptr, CScriptContext::RUNSTATE_RUN));
        ASSERT_TRUE(LinkGameScriptContexts(false));
        ResetEventDispatcherForTests();
        GetEventDispatcher().registerHandler(EVENT_GAME_CONTROL, RecordCommand);
        Recorded().clear();
    }

    bool Compile(const std::string& source)
    {
        g_gameScript->clearScript();
        g_gameScript->addCodepart("level.script", source.c_str());
        return g_gameScript->compile();
    }

    // What the level script printed, then "[compile] ..." or "[run] ..." when it failed.
    std::string Run(const std::string& source)
    {
        std::string output;
        SetScriptOutputSink([&output](const char* text) { output += text; });
        if (!Compile(source))
            output += std::string("[compile] ") + g_gameScript->get();
        else if (g_gameScript->execute(nullptr) != 0)
            output += std::string("[run] ") + g_gameScript->get();
        SetScriptOutputSink({});
        return output;
    }

    // The commands posted so far, executed by the recording handler.
    std::vector<Bytes> Commands()
    {
        GetEventDispatcher().processQueue(EVENT_GAME_CONTROL);
        std::vector<Bytes> commands;
        commands.swap(Recorded());
        return commands;
    }

    const std::string& LogText() const { return CapturedLog(); }

    void passMs(uint64_t ms) { us += ms * 1000; }

    testsupport::TempDir dir;
    std::filesystem::path before;
    uint64_t us = 1'000'000'000'000;
};

} // namespace gameflowtest
