// The option table: values, case, tokens that end the parse, and the dispatch to the tool modes.
#include "app/CommandLine.h"

#include "services/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every tool and side effect is recorded instead of run.
class CommandLineTest : public ::testing::Test
{
protected:
    // Runs before each test and is also called by hand for each row of the switch table, so it
    // must restore everything a parse can change: the settings, both log modes and the recorded
    // calls.
    void SetUp() override
    {
        ResetCommandLine();
        g_sLogMode = LOG_MODE_CONSOLE;
        g_sNetLogMode = LOG_MODE_OFF;
        calls.clear();
        CommandLineActions actions;
        // The recorded text carries the option name, so a row can tell "sc" (with console) from
        // "sn" (without). The 1 returned by this and the other tool actions is what the table
        // expects back from ParseCommandLine().
        actions.compileCheck = [this](const char* file, bool withConsole) {
            calls.push_back(std::string(withConsole ? "sc:" : "sn:") + file);
            return 1;
        };
        actions.nameSearch = [this](const char* text) {
            calls.push_back(std::string("ss:") + text);
            return 1;
        };
        actions.writeWordFile = [this](const char* file) {
            calls.push_back(std::string("ue:") + file);
            return 1;
        };
        actions.scrambler = [this](bool deleteSources) {
            calls.push_back(deleteSources ? "cyd" : "cy");
            return 1;
        };
        actions.cleanup = [this] {
            calls.push_back("cleanup");
            return 1;
        };
        // This action and the sound one return nothing, and the parse goes on behind them: "-ds:My
        // Server" followed by "-sc:x" records both calls.
        actions.startDedicatedConsole = [this] { calls.push_back("console script"); };
        actions.disableSound = [this] { calls.push_back("no sound"); };
        SetCommandLineActions(actions);
    }
    void TearDown() override
    {
        // The recording actions capture this fixture, so they are replaced before it is destroyed.
        SetCommandLineActions(DefaultCommandLineActions());
        ResetCommandLine();
        g_sLogMode = LOG_MODE_CONSOLE;
        g_sNetLogMode = LOG_MODE_OFF;
    }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(CommandLineTest, SwitchesAndToolDispatch)
{
    using V = std::vector<std::string>;
    struct Case
    {
        // One row: the arguments, the expected parse result (0 to go on, 1 when a tool mode ran),
        // the two log modes afterwards and the actions in the order they were called.
        V arguments;
        int result;
        int16_t gameLog;
        int16_t netLog;
        V calls;
    } cases[] = {
        {{"-lf", "-nosound"}, 0, LOG_MODE_FILE, LOG_MODE_OFF, {"no sound"}},
        {{"-nosound", "-lf"}, 0, LOG_MODE_FILE, LOG_MODE_OFF, {"no sound"}},
        {{"-lfi", "-lnc"}, 0, LOG_MODE_FILE_THROUGH, LOG_MODE_CONSOLE, {}},
        {{"-lnf", "-lnfi", "-lc"}, 0, LOG_MODE_CONSOLE, LOG_MODE_FILE_THROUGH, {}},
        // "rf" and "rs" end the parse: nothing behind them counts.
        {{"-rf:start.script", "-lf", "-cy"}, 0, LOG_MODE_CONSOLE, LOG_MODE_OFF, {}},
        {{"-lnf", "-rs:game.rpl", "-lf"}, 0, LOG_MODE_CONSOLE, LOG_MODE_FILE, {}},
        // Names are case-sensitive; values need the colon right behind the name.
        {{"-LF", "-Nosound", "-SC:x.script", "-sc", "-sc=x", "-lf:1"}, 0, LOG_MODE_CONSOLE, LOG_MODE_OFF, {}},
        // Tokens without a dash and unknown options are passed over.
        {{"lf", "--lf", "-lb", "-", "", "-cleanupx"}, 0, LOG_MODE_CONSOLE, LOG_MODE_OFF, {}},
        // A tool mode ends the parse and the program.
        {{"-sc:a\\b.script", "-lf"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"sc:a\\b.script"}},
        {{"-lf", "-sn:b.script"}, 1, LOG_MODE_FILE, LOG_MODE_OFF, {"sn:b.script"}},
        {{"-ss:Thread"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"ss:Thread"}},
        {{"-ue:words.txt"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"ue:words.txt"}},
        {{"-cy", "-cyd"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"cy"}},
        {{"-cyd"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"cyd"}},
        {{"-cleanup", "-cy"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"cleanup"}},
        {{"-ds:My Server", "-sc:x"}, 1, LOG_MODE_CONSOLE, LOG_MODE_OFF, {"console script", "sc:x"}},
    };
    for (const Case& c : cases) {
        // Names the arguments of the failing row, since all rows share the same expectations
        // below.
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        // Clears what the previous row left; without it the recorded calls would pile up and a log
        // mode set by one row would show in the next.
        SetUp();
        EXPECT_EQ(ParseCommandLine(c.arguments), c.result);
        EXPECT_EQ(g_sLogMode, c.gameLog);
        EXPECT_EQ(g_sNetLogMode, c.netLog);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(CommandLineTest, ValuesAreStored)
{
    // "-rf" ends the parse, so the second "-xfjs" must not replace the host and port stored by the
    // first. ASSERT stops the test here if the parse fails, as the checks below would then mean
    // nothing.
    ASSERT_EQ(ParseCommandLine({"-xfjs:host.example:2300", "-fmsn:f.script", "-nph", "-oc", "-rf:run.script",
                                "-xfjs:other:1"}),
              0);
    const CommandLineSettings& s = GetCommandLine();
    EXPECT_EQ(s.strSessionHost, "host.example");
    EXPECT_EQ(s.strSessionPort, "2300");
    EXPECT_EQ(s.strForcedGameScript, "f.script");
    // "-fmsn" and "-cmd" fill the same script setting; this flag tells them apart, and the "-cmd"
    // case further down expects it to be false.
    EXPECT_TRUE(s.bForcedGameScriptVariant);
    EXPECT_TRUE(s.bReferenceDevice);
    EXPECT_TRUE(s.bConsoleOutput);
    EXPECT_EQ(s.strStartScript, "run.script");

    // A value without a colon stores nothing; the last port wins only with both parts.
    ResetCommandLine();
    // The value is split at its first colon only: "a:1:2" gives host "a" and port "1:2". The two
    // incomplete options behind it must leave that pair alone.
    ParseCommandLine({"-xfjs:a:1:2", "-xfjs:justahost", "-xfjs"});
    EXPECT_EQ(GetCommandLine().strSessionHost, "a");
    EXPECT_EQ(GetCommandLine().strSessionPort, "1:2");

    ResetCommandLine();
    ParseCommandLine({"-cmd:c.script", "-ls"});
    EXPECT_EQ(GetCommandLine().strForcedGameScript, "c.script");
    EXPECT_FALSE(GetCommandLine().bForcedGameScriptVariant);
    // "-ls" turns on dedicated mode without a session name, while "-ds:" in the next test sets
    // both.
    EXPECT_EQ(GetCommandLine().lDedicated, 1);
    EXPECT_TRUE(GetCommandLine().strDedicatedSession.empty());
}

TEST_F(CommandLineTest, DedicatedNameIsCutAndListOptionCountsAnywhere)
{
    // 300 characters go in and 255 are expected back. "-li" stands behind "-rf", where other
    // options are no longer read.
    ParseCommandLine({"-ds:" + std::string(300, 'n'), "-rf:x", "-li"});
    EXPECT_EQ(GetCommandLine().lDedicated, 1);
    EXPECT_EQ(GetCommandLine().strDedicatedSession, std::string(255, 'n'));
    EXPECT_TRUE(GetCommandLine().bListIncludes) << "\"-li\" counts even behind \"rf\"";
    ResetCommandLine();
    // "-li" counts only as the exact token: neither a longer name nor an added value may set the
    // flag.
    ParseCommandLine({"-lix", "-li:1"});
    EXPECT_FALSE(GetCommandLine().bListIncludes);
}

// Plain TEST with a suite name of its own, because GoogleTest does not allow TEST and TEST_F to
// share one; joining text needs none of the fixture's state.
TEST(CommandLineText, QuotesTheProgramAndJoinsTheArguments)
{
    // Only the program is quoted. An argument containing a space is joined as it is, so the result
    // cannot always be split back into the same arguments.
    EXPECT_EQ(JoinCommandLine("/opt/my game/Tarvok", {"-lf", "-ds:a b"}), "\"/opt/my game/Tarvok\" -lf -ds:a b");
    // Without arguments no space follows the closing quote.
    EXPECT_EQ(JoinCommandLine("Tarvok", {}), "\"Tarvok\"");
}
