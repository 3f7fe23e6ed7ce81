// Game flow functions from the level script: the commands they post (recorded byte for byte), the
// pause of a script that ends its own work, extra scripts, freezing threads and the clocks.
#include "GameFlowTestSupport.h"

#include "app/GameControl.h"
#include "app/MainLoop.h"
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptFunctions.h"
#include "kmgen_lib/ByteCodec.h"
#include "platform/MessageBox.h"
#include "services/EventDispatcher.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "support/NetMsgCallbacks.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptServices.h"
#include "support/BoxAnswers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace {

using namespace gameflowtest;

// Runs each call between two prints and checks both sides of it: the bytes it posted and what
// became of the script. Calls that end the level return 1 and pause the level and console scripts,
// so nothing more runs in a level about to go away. The others return 0 and let the script carry
// on to the second print.
TEST_F(GameFlowTest, CommandsArePostedByteForByteAndEndingOnesPauseTheCaller)
{
    struct Case
    {
        const char* call;
        Bytes expected;
        bool pausesCaller;
    };
    // Every command starts with its code as a 32-bit integer, followed by integers, a float or
    // texts. The optional third argument of startMap leaves the bytes unchanged, and the integer 3
    // given to setSpeed is sent as the float 3.0.
    const Case cases[] = {
        {"game::exit()", Msg().i32(20).i32(0).i32(0).bytes, true},
        {"game::stopMap()", Msg().i32(3).i32(0).i32(0).bytes, true},
        {"game::startMap(\"maps\\\\m1.map\", \"First\")", Msg().i32(1).str("maps\\m1.map").str("First").bytes, true},
        {"game::startMap(\"a\", \"\", 1)", Msg().i32(1).str("a").str("").bytes, true},
        {"game::pause(7)", Msg().i32(32).i32(7).bytes, false},
        {"game::setSpeed(1.5)", Msg().i32(33).f32(1.5f).bytes, false},
        {"game::setSpeed(3)", Msg().i32(33).f32(3.0f).bytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // An ending call leaves the contexts paused, so each case needs fresh ones or the next
        // script would not run.
        SetUpContexts();
        const std::string out = Run(std::string("print(\"a\");\nprint(") + c.call + ");\nprint(\"b\");\n");
        // The statement with the call still finishes and prints its 1; the pause shows only in the
        // missing "b".
        EXPECT_EQ(out, c.pausesCaller ? "a1 " : "a0 b");
        EXPECT_EQ(Commands(), std::vector<Bytes>{c.expected});
        if (c.pausesCaller) {
            EXPECT_EQ(g_gameScript->sRunState, CScriptContext::RUNSTATE_PAUSED);
            // The state it ran in is remembered for the resume.
            EXPECT_EQ(g_gameScript->sPrevRunState, CScriptContext::RUNSTATE_RESUME);
            // The console script is paused too, although the call came from the level script.
            EXPECT_EQ(g_consoleScript->sRunState, CScriptContext::RUNSTATE_PAUSED);
        } else {
            EXPECT_NE(g_gameScript->sRunState, CScriptContext::RUNSTATE_PAUSED);
        }
    }
}

// The command has to outlive the script that posted it, so it carries a number to look up and not
// an address. Once the context is deleted the lookup gives null, where a stored pointer would be
// left dangling.
TEST_F(GameFlowTest, RestartCarriesAHandleThatGoesStaleWithItsContext)
{
    EXPECT_EQ(Run("print(game::restartMap());"), "1 ");
    const std::vector<Bytes> commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    // Three 32-bit integers: the code 36, the handle and a 0.
    ASSERT_EQ(commands[0].size(), 12u);
    EXPECT_EQ(km::bytes::getI32(commands[0].data()), 36);
    const int32_t handle = km::bytes::getI32(commands[0].data() + 4);
    EXPECT_EQ(km::bytes::getI32(commands[0].data() + 8), 0);
    EXPECT_EQ(FindPostedScriptContext(handle), g_gameScript);
    EXPECT_EQ(g_gameScript->sRunState, CScriptContext::RUNSTATE_PAUSED);

    // An extra script restarting the level, deleted before the command runs.
    dir.write("scripts/restart.script", "game::restartMap();\n");
    // The restart above paused the level script, so new contexts are needed before it can start
    // the extra one.
    SetUpContexts();
    EXPECT_EQ(Run("print(game::execScript(\"restart.script\") > 0);"), "1 ");
    StepExtraScripts(10);
    const std::vector<Bytes> fromExtra = Commands();
    ASSERT_EQ(fromExtra.size(), 1u);
    const int32_t extraHandle = km::bytes::getI32(fromExtra[0].data() + 4);
    EXPECT_NE(FindPostedScriptContext(extraHandle), nullptr);
    // The two contexts must have different handles, or the command of the extra script could
    // restart on behalf of the level script.
    EXPECT_NE(extraHandle, handle);
    DeleteExtraScripts();
    EXPECT_EQ(FindPostedScriptContext(extraHandle), nullptr);
}

TEST_F(GameFlowTest, ATextTooLongForACommandIsRefusedNotCut)
{
    // Texts grow by at most 16383 characters per append.
    const std::string out = Run("string t;\nstring s;\nt = \"x\";\nint i;\nfor (i = 0, i < 13, i++)\n{\n    t.append(\"%s\", t);\n}\n"
                                "for (i = 0, i < 4, i++)\n{\n    s.append(\"%s\", t);\n}\n"
                                "print(s.length(), game::startMap(s, \"n\"), game::startMap(\"m\", s), \"end\");\n");
    // Thirteen doublings take t from 1 to 8192 characters, within the limit for one append, and
    // four appends make s 32768 long, one more than a signed 16-bit length can hold. It is refused
    // as file name and as display name alike. The refused call returns 0 and does not pause the
    // script, so "end" is printed.
    EXPECT_EQ(out, "32768 0 0 end");
    EXPECT_TRUE(Commands().empty());
    EXPECT_NE(g_gameScript->sRunState, CScriptContext::RUNSTATE_PAUSED);
    EXPECT_NE(LogText().find("longer than a command can carry"), std::string::npos);
}

TEST_F(GameFlowTest, ExtraScriptsRunBesideTheLevelScriptAndConfineTheirNames)
{
    // This script sleeps three times for 10 ms, so it is still running when isScriptRunning is
    // asked in the same snippet.
    dir.write("scripts/helper.script", "int n;\nfor (n = 0, n < 3, n++)\n{\n    thread::sleep(10);\n}\n");
    dir.write("scripts/broken.script", "this is no script(;\n");
    // The file does exist, one level above the scripts directory, so the refusal comes from the
    // path and not from a missing file.
    dir.write("outside.script", "int x;\n");
    const std::string out = Run("int id;\nid = game::execScript(\"helper.script\");\n"
                                "print(id > 0, game::isScriptRunning(id), game::isScriptRunning(id + 1000));\n"
                                "print(game::execScript(\"..\\\\outside.script\"));\n"
                                "print(game::execScript(\"/etc/passwd\"));\n"
                                "print(game::execScript(\"missing.script\"));\n"
                                "print(game::execScript(\"broken.script\"), id);\n");
    std::istringstream printed(out);
    std::vector<int32_t> v;
    for (int32_t n = 0; printed >> n;)
        v.push_back(n);
    ASSERT_EQ(v.size(), 8u) << out;
    // The first seven numbers are fixed: the script started, it runs, an unknown id does not, and
    // four bad names each give -1. The eighth is the id itself, which is not predictable and is
    // only carried on to the later query.
    EXPECT_EQ(std::vector<int32_t>(v.begin(), v.begin() + 7), (std::vector<int32_t>{1, 1, 0, -1, -1, -1, -1}));
    const int32_t id = v[7];
    EXPECT_EQ(ExtraScriptCount(), 1u);
    size_t lines = 0;
    // Counts how often the message occurs by searching again one character past each hit. All four
    // refusals, for path or content, have to be logged this way.
    for (size_t at = LogText().find("execscript: compile error:\n"); at != std::string::npos;
         at = LogText().find("execscript: compile error:\n", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u);

    // Ten steps of 20 ms are far more than the 30 ms the helper sleeps in total.
    for (int i = 0; i < 10; ++i)
        StepExtraScripts(20);
    EXPECT_EQ(Run(std::string("print(game::isScriptRunning(") + std::to_string(id) + "));"), "0 ");
    DeleteExtraScripts();
    EXPECT_EQ(ExtraScriptCount(), 0u);
}

TEST_F(GameFlowTest, ExtraScriptsThatEndTogetherLeaveTogetherWithoutABox)
{
    // Answers message boxes in place of a user and records the requests, so a box raised when a
    // script ends would be noticed.
    testsupport::BoxAnswers boxes(platform::BoxAnswer::Ok);
    dir.write("scripts/short.script", "int n;\nn = 1;\n");
    dir.write("scripts/long.script", "int n;\nfor (n = 0, n < 100, n++)\n{\n    thread::sleep(10);\n}\n");
    // The short scripts are started before and after the long one, so a single pass has to remove
    // entries on both sides of one that stays. A loop that skips an entry after removing one is
    // what this would catch.
    EXPECT_EQ(Run("print(game::execScript(\"short.script\") > 0, game::execScript(\"long.script\") > 0, "
                  "game::execScript(\"short.script\") > 0);"),
              "1 1 1 ");
    ASSERT_EQ(ExtraScriptCount(), 3u);
    StepExtraScripts(10);
    EXPECT_EQ(ExtraScriptCount(), 1u) << "both short scripts went in one step";
    EXPECT_TRUE(boxes.requests.empty());
}

TEST_F(GameFlowTest, OnAFixedFrameStepAnExtraScriptsSliceRunsUntilItsThreadWaitsOrEnds)
{
    // A clock that moves a millisecond at every reading: a slice's deadline of two ends it after
    // a few dozen lines.
    platform::SetClockOverride([this] { return us += 1000; });
    // The destructor switches the fixed step off even when an ASSERT leaves the test early;
    // otherwise later tests would inherit it.
    struct PlainFrames
    {
        ~PlainFrames() { SetFixedFrameStep(0); }
    } plain;
    dir.write("scripts/busy.script", "int n;\nfor (n = 0, n < 300, n++)\n{\n}\n");
    // 0 means real time, where the moving clock cuts the 300-round loop into several slices. With
    // a step of 40 the clock must not matter.
    for (const int32_t step : {0, 40}) {
        SCOPED_TRACE(step);
        SetFixedFrameStep(step);
        SetUpContexts();
        ASSERT_EQ(Run("print(game::execScript(\"busy.script\") > 0);"), "1 ");
        int steps = 0;
        // The limit of 1000 turns a script that never ends into a failed check instead of a test
        // that hangs.
        while (ExtraScriptCount() > 0 && steps < 1000) {
            StepExtraScripts(20);
            ++steps;
        }
        if (step > 0)
            EXPECT_EQ(steps, 1) << "the whole loop in one step";
        else
            EXPECT_GT(steps, 1) << "real time cuts the loop";
        DeleteExtraScripts();
    }
}

TEST_F(GameFlowTest, FreezeStopsExactlyTheOtherActiveThreadsAndThawRestoresThem)
{
    // The caller sets the timetable: it sleeps 15 ms, freezes, waits 100 ms, freezes again, waits
    // another 100 ms and thaws. The other threads just sleep in endless loops, so they change
    // state only through freezing or, for one of them, through being ended by the test.
    ASSERT_TRUE(Compile("pfc p;\n"
                        "function sleeper(int n)\n{\n    while (1)\n    {\n        thread::sleep(10);\n    }\n}\n"
                        "function caller(int n)\n{\n    thread::sleep(15);\n    game::freeze(1);\n    thread::sleep(100);\n"
                        "    game::freeze(1);\n    thread::sleep(100);\n    game::freeze(0);\n"
                        "    while (1)\n    {\n        thread::sleep(10);\n    }\n}\n"
                        "function main()\n{\n    p = pfunc(@sleeper(1));\n    thread::create(p, \"worker\");\n"
                        "    thread::create(p, \"exempt\");\n    thread::create(p, \"ending\");\n"
                        "    p = pfunc(@caller(1));\n    thread::create(p, \"caller\");\n"
                        "    while (1)\n    {\n        thread::sleep(10);\n    }\n}\n"))
        << g_gameScript->get();
    // The fixture's clock stands still: no slice runs out of time, so every step is the same each run.
    CScriptContext& level = *g_gameScript;
    ASSERT_TRUE(level.start("main", CScriptContext::RUNSTATE_RUN)) << level.get();
    auto find = [&level](const char* name) -> CScriptThread* {
        for (int32_t i = 0; i < level.threadList.getCount(); ++i)
            if (std::strcmp(level.threadList.get(i)->strName.getText(), name) == 0)
                return level.threadList.get(i);
        return nullptr;
    };
    auto active = [](CScriptThread* t) { return t && (t->lFlags & CScriptThread::FLAG_ACTIVE) != 0; };
    auto tick = [&level](int32_t ms) { ASSERT_NE(level.tick(ms), SLR_ERROR) << level.get(); };
    // One short tick lets main create its four threads before the first freeze is due.
    tick(1);
    CScriptThread* main = level.threadList.get(0);
    CScriptThread* exempt = find("exempt");
    std::string names;
    for (int32_t i = 0; i < level.threadList.getCount(); ++i)
        names += std::string(level.threadList.get(i)->strName.getText()) + ",";
    ASSERT_TRUE(find("worker") && exempt && find("ending") && find("caller")) << names;
    // Both special cases must be in place before the freeze. The flag keeps "exempt" running, and
    // "idle" is already inactive, so freezing must not count it and thawing must not wake it.
    exempt->lFlags |= CScriptThread::FLAG_UNFREEZABLE;
    CScriptThread* idle = level.threadList.create("idle");
    idle->lFlags &= ~CScriptThread::FLAG_ACTIVE;
    // The id is kept because the thread will be gone from the list by the time it is looked up
    // again.
    const int32_t endingId = find("ending")->lId;

    // Three ticks of 10 ms carry the caller past its first sleep of 15 ms.
    for (int i = 0; i < 3; ++i)
        tick(10);
    // The three are main, "worker" and "ending"; the caller does not freeze itself.
    ASSERT_EQ(FrozenThreadCount(), 3u);
    EXPECT_FALSE(active(main));
    EXPECT_FALSE(active(find("worker")));
    EXPECT_FALSE(active(find("ending")));
    EXPECT_TRUE(active(find("caller")));
    EXPECT_TRUE(active(exempt));
    EXPECT_FALSE(active(idle));

    // A thread made after the freeze runs; the second freeze adds it and nothing twice.
    CScriptThread* late = level.threadList.create("late");
    // This thread has no function to run, so the very long sleep keeps it waiting for the whole
    // test.
    late->lSleep = 1'000'000'000;
    EXPECT_TRUE(active(late));
    // Up to 110 ms cover the caller's 100 ms sleep, and the loop stops as soon as the count
    // changes.
    for (int i = 0; i < 11 && FrozenThreadCount() == 3u; ++i)
        tick(10);
    // Three from before plus "late". Had the second freeze recorded the frozen threads again, the
    // count would be higher.
    EXPECT_EQ(FrozenThreadCount(), 4u);
    EXPECT_FALSE(active(late));

    // A frozen thread that ended (and went) meanwhile is skipped on thawing.
    find("ending")->end();
    for (int i = 0; i < 11 && FrozenThreadCount() != 0u; ++i)
        tick(10);
    EXPECT_EQ(FrozenThreadCount(), 0u);
    // Thawing must neither trip over the ended thread nor bring it back.
    EXPECT_EQ(level.threadList.findById(endingId), nullptr);
    EXPECT_TRUE(active(main));
    EXPECT_TRUE(active(find("worker")));
    EXPECT_TRUE(active(late));
    EXPECT_TRUE(active(find("caller")));
    EXPECT_FALSE(active(idle));
}

// Reads the clocks from a script before and after a paused second. getTick without an argument has
// to agree with getTick(0), the game tick, while getTick(1) is the one that goes on during the
// pause.
TEST_F(GameFlowTest, TheGameTickStandsStillWhilePausedTheRealOneRuns)
{
    ResetGameClockForTests();
    UpdateGameClock(0);
    passMs(50);
    UpdateGameClock(0);
    auto ticks = [this] {
        std::istringstream printed(Run("print(game::getTick(), game::getTick(0), game::getTick(1));"));
        std::vector<int64_t> v;
        for (int64_t n = 0; printed >> n;)
            v.push_back(n);
        return v;
    };
    const std::vector<int64_t> b = ticks();
    g_bPaused = true;
    passMs(1000);
    UpdateGameClock(0);
    const std::vector<int64_t> a = ticks();
    // Done before the checks, because a failing ASSERT returns at once and would leave the altered
    // clock to later tests.
    ResetGameClockForTests();
    ASSERT_EQ(b.size(), 3u);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(b[0], 100);
    EXPECT_EQ(b[1], 100);
    EXPECT_EQ(a[0], 100);
    // The starting value of the real tick is not fixed, so only the difference across the pause is
    // compared.
    EXPECT_EQ(a[2] - b[2], 1000);
}

TEST_F(GameFlowTest, CurrentMapNamesOnlyWhileALevelRuns)
{
    // With no level running the functions still write to their argument: "old" is replaced by an
    // empty text, so a stale name cannot remain.
    EXPECT_EQ(Run("string f;\nstring n;\nf = \"old\";\nn = \"old\";\ngame::getCurrentMap(f);\ngame::getCurrentMapName(n);\n"
                  "print(\"[\", f, \"][\", n, \"]\");"),
              "[][]");
    g_strLevelName = "maps\\m1.map";
    g_strMapDisplayName = "First";
    EXPECT_EQ(Run("string f;\nstring n;\nprint(game::getCurrentMap(f), game::getCurrentMapName(n));\n"
                  "print(\"[\", f, \"][\", n, \"]\");"),
              "0 0 [maps\\m1.map][First]");
    // The argument is required, and leaving it out is caught when the script is compiled, before
    // anything runs.
    EXPECT_NE(Run("game::getCurrentMap();").find("[compile]"), std::string::npos);
}

TEST_F(GameFlowTest, InitEndAndReload)
{
    std::vector<int16_t> written;
    // The callback below captures nothing and reaches the local vector through this static
    // pointer, which is cleared at the end of the test because the vector goes away.
    static std::vector<int16_t>* sink = nullptr;
    sink = &written;
    bool host = false;
    GetShellNet().isHost = [&host] { return host; };
    testsupport::NetMsgCallbacks queued, immediate;
    queued.onI16 = [](int16_t v) { sink->push_back(v); };
    testsupport::RouteShellNet(GetShellNet(), queued, immediate);
    int partyLoads = 0;
    GetGameFlowHooks().loadLevelPartyResources = [&partyLoads] { ++partyLoads; };

    // Ending the initialisation clears the level start wait and loads the party resources whether
    // or not this machine is the host. Only the host also queues NETMSG_INITEND, so the first run
    // has to leave the vector empty.
    g_lLevelStartWait = 1;
    EXPECT_EQ(Run("print(game::initend());"), "1 ");
    EXPECT_EQ(g_lLevelStartWait, 0);
    EXPECT_TRUE(written.empty());
    host = true;
    g_lLevelStartWait = 1;
    EXPECT_EQ(Run("print(game::initend());"), "1 ");
    EXPECT_EQ(written, std::vector<int16_t>{NETMSG_INITEND});
    // One load for each of the two runs, as client and as host.
    EXPECT_EQ(partyLoads, 2);
    EXPECT_NE(Run("game::initend(1);").find("parameters expected"), std::string::npos);

    EXPECT_FALSE(IsGameScriptReloadRequested());
    // The script function only leaves a request behind, so the running script is not replaced
    // under its own feet. Taking the request also clears it, so the second take answers false and
    // one call causes one reload.
    EXPECT_EQ(Run("print(game::loadscript());"), "1 ");
    EXPECT_TRUE(TakeGameScriptReloadRequest());
    EXPECT_FALSE(TakeGameScriptReloadRequest());
    EXPECT_TRUE(Commands().empty());
    sink = nullptr;
}

} // namespace
