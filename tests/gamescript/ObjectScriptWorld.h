// The object world with a game script context for the tests of the object script functions: the
// script services and debug switches reset around each test, the game log captured, and a script
// fault that stops the run instead of asking.
#pragma once
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptServices.h"
#include "services/DebugSwitches.h"
#include "services/Log.h"
#include "support/BoxAnswers.h"
#include "support/ObjectWorld.h"

#include <string>

namespace objtest {

class ObjectScriptWorld : public ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetGameScriptServices();
        ResetDebugSwitches();
        log().clear();
        m_mode = g_sLogMode;
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { log() += text; });
    }
    void TearDown() override
    {
        log_setConsoleWriter(nullptr);
        g_sLogMode = m_mode;
        ResetDebugSwitches();
        ResetGameScriptServices();
        ObjectWorld::TearDown();
    }

    // What the game log received during the test.
    static std::string& log()
    {
        static std::string text;
        return text;
    }

    testsupport::BoxAnswers boxes{platform::BoxAnswer::No};
    CGameScriptContext context;

private:
    int16_t m_mode = 0;
};

} // namespace objtest
