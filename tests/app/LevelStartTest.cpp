// The level start sequences: their steps in order for every role, the same-level path, the load
// of an unreadable save and the level restart.
#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/LevelStart.h"
#include "gamescript/ScriptVarSaveable.h"
#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/ProjectRand.h"
#include "zaririvo_lib/ScriptContext.h"
#include "services/Log.h"
#include "services/ShellServices.h"

#include "support/TempDir.h"
#include "support/ConsoleLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using testsupport::CaptureConsoleLog;
using testsupport::ConsoleLog;

// be() turns a role into what a start can ask for. Host and Dedicated both answer isHost with true
// and differ in the lDedicated flag; Single is neither host nor client.
enum class Role
{
    Single,
    Host,
    Client,
    Dedicated, // a dedicated host
};

// Runs the start, load and restart sequences without a real level: SetUp replaces their steps by
// recorders that append to steps, and a test compares that list with the expected order. A test
// that needs a step to do something replaces its recorder after SetUp.
class LevelStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLevelStartForTests();
        ResetShellServices();
        GetCommandLine().lDedicated = 0;
        g_sGameState = GAMESTATE_MENU;
        LevelStartSteps& s = GetLevelStartSteps();
// The step list applies this macro to each of its names, so a recorder pushes the name of its own
// field. The strings in the expected lists therefore have to match the field names exactly.
#define KM_RECORD_STEP(name) s.name = [this] { steps.push_back(#name); };
        KM_LEVEL_START_STEPS(KM_RECORD_STEP)
#undef KM_RECORD_STEP
        s.enterGameState = [this] {
            steps.push_back("enterGameState");
            g_sGameState = GAMESTATE_GAME;
        };
        // The value becomes part of the entry, so a start that reports 5 where "progress 6" is
        // expected fails the comparison as a missing step would.
        s.setLoadProgress = [this](int32_t value) { steps.push_back("progress " + std::to_string(value)); };
        s.show = [this](const char* text) { steps.push_back(std::string("show ") + text); };
        g_sLogMode = LOG_MODE_CONSOLE;
        log_open();
        log_setConsoleWriter(CaptureConsoleLog);
        ConsoleLog().clear();
    }
    void TearDown() override
    {
        // The writer, the command line and the game state are globals that outlive the fixture, so
        // they are put back for the test that runs next.
        log_setConsoleWriter(nullptr);
        ResetLevelStartForTests();
        ResetShellServices();
        GetCommandLine().lDedicated = 0;
        g_sGameState = GAMESTATE_MENU;
    }
    // Call this after SetUp, which resets the net services, and before StartMap. The closures hold
    // their values by copy, so they stay valid once this call has returned.
    void be(Role role)
    {
        ShellNetServices& net = GetShellNet();
        const bool host = role == Role::Host || role == Role::Dedicated;
        net.isHost = [host] { return host; };
        net.isClient = [role] { return role == Role::Client; };
        GetCommandLine().lDedicated = role == Role::Dedicated ? 1 : 0;
    }

    std::vector<std::string> steps;
};

using Steps = std::vector<std::string>;

// The steps that open each expected start of "demo". They are eight entries, so steps[8] is the
// first step where a newly read level and a repeated one part ways.
const Steps kHead = {"show Starting map 'demo'...\n", "progress 1", "releasePartyObjects", "resetLevelState",
                     "loadLevelIni", "clearTriggers", "loadLevelPlacements", "runLoadAtGameStart"};

Steps Join(std::initializer_list<Steps> parts)
{
    Steps all;
    for (const Steps& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The roles differ in who makes the objects. Single, host and dedicated server create them and add
// the push circles; host and dedicated server then resend them behind a barrier. A client runs no
// prepathing and creates none itself: it waits at its barrier, and loads the shapes and makes the
// map object a second time after the level start. The dedicated server leaves out the mini map,
// the tile colours, the object graphics, the map object and the tile precaching.
TEST_F(LevelStartTest, StartMapRunsItsStepsInOrderForEveryRole)
{
    const Steps tail = {"resetGroupSlots", "releaseUserInteraction", "clearSelectionGroups"};
    struct Case
    {
        Role role;
        Steps expected;
    } cases[] = {
        {Role::Single,
         Join({kHead,
               {"readLevelData", "runPrepathing", "prepareMinTileColours", "createSectorGridsAndParties",
                "createLevelMiniMap", "createLevelGrids", "loadLevelShapes", "prepareObjectGfx", "createLevelObjects",
                "addLevelPushCircles", "createMapObject", "compileLevelScript", "enterGameState"},
               tail,
               {"resetTerrainCache", "clearCacheTextures", "precacheMinTiles", "progress 0"}})},
        {Role::Host,
         Join({kHead,
               {"readLevelData", "runPrepathing", "prepareMinTileColours", "createSectorGridsAndParties",
                "createLevelMiniMap", "createLevelGrids", "loadLevelShapes", "prepareObjectGfx", "createLevelObjects",
                "addLevelPushCircles", "hostSyncBarrier", "hostResendObjects", "createMapObject",
                "compileLevelScript", "enterGameState"},
               tail,
               {"progress 6", "hostSyncBarrier", "hostWaitForPlayers", "hostStartLevel", "resetTerrainCache",
                "hostSyncBarrier", "clearCacheTextures", "precacheMinTiles", "progress 0"}})},
        {Role::Client,
         Join({kHead,
               {"readLevelData", "prepareMinTileColours", "createSectorGridsAndParties", "createLevelMiniMap",
                "createLevelGrids", "loadLevelShapes", "prepareObjectGfx", "clientSyncBarrier", "createMapObject",
                "compileLevelScript", "enterGameState"},
               tail,
               {"progress 6", "clientSyncBarrier", "clientWaitForLevelStart", "loadLevelShapes", "createMapObject",
                "resetTerrainCache", "clientSyncBarrier", "clearCacheTextures", "precacheMinTiles", "progress 0"}})},
        {Role::Dedicated,
         Join({kHead,
               {"readLevelData", "runPrepathing", "createSectorGridsAndParties", "createLevelGrids",
                "loadLevelShapes", "createLevelObjects", "addLevelPushCircles", "hostSyncBarrier",
                "hostResendObjects", "compileLevelScript", "enterGameState"},
               tail,
               {"progress 6", "hostSyncBarrier", "hostWaitForPlayers", "hostStartLevel", "resetTerrainCache",
                "hostSyncBarrier", "clearCacheTextures", "progress 0"}})},
    };
    for (const Case& c : cases) {
        // The framework calls SetUp once per test, not per case. Without this reset the second
        // case would find "demo" already loaded and take the same-level path, with
        // applyTileActions in place of readLevelData. The reset also drops the net services, so
        // be() has to follow it.
        SetUp();
        steps.clear();
        be(c.role);
        StartMap("demo", 2);
        EXPECT_EQ(steps, c.expected) << "role " << static_cast<int>(c.role);
        EXPECT_EQ(g_sGameState, GAMESTATE_GAME);
        EXPECT_EQ(g_sLocalStartParty, 2);
    }
}

// The start-up seeds the game's numbers from the clock; a single-player level draws them from the
// same seed at every start, whatever came before, so its objects and the game that follows agree
// from run to run. Host and clients keep drawing from their start synchronisation's seed.
TEST_F(LevelStartTest, ASinglePlayerStartDrawsTheSameGameNumbersWhateverCameBefore)
{
    for (Role role : {Role::Single, Role::Host, Role::Client}) {
        SCOPED_TRACE(static_cast<int>(role));
        be(role);
        std::vector<int32_t> drawn[2];
        for (int run = 0; run < 2; ++run) {
            // Two far apart seeds play the part of whatever ran before. If a start left the
            // generator alone, the two runs would draw different numbers.
            km::ProjectSeedRand(run == 0 ? 1u : 987654321u);
            // The placements step belongs to the head that new and repeated starts share, so it
            // runs in both runs although the second one starts the same level again. Four draws
            // make an accidental match of two sequences unlikely.
            GetLevelStartSteps().loadLevelPlacements = [&drawn, run] {
                for (int i = 0; i < 4; ++i)
                    drawn[run].push_back(km::ProjectRand());
            };
            StartMap("demo", 1);
        }
        if (role == Role::Single)
            EXPECT_EQ(drawn[0], drawn[1]);
        else
            EXPECT_NE(drawn[0], drawn[1]) << "seeded by the start synchronisation, not before";
    }
}

// Starts "demo" twice with its script kept, once more with the script cleared, and then another
// level. The level name decides whether the data is read again; the state of the script decides
// separately between restarting and compiling it.
TEST_F(LevelStartTest, TheSameLevelAgainReplaysTileActionsAndRestartsTheScriptItKept)
{
    CreateGameScriptContexts();
    struct Contexts
    {
        // Doing this in a destructor frees the contexts on each way out of the test, also when an
        // assertion returns early.
        ~Contexts() { DestroyGameScriptContexts(); }
    } contexts;
    // The compile step leaves the level script compiled, as the real one does.
    GetLevelStartSteps().compileLevelScript = [this] {
        steps.push_back("compileLevelScript");
        // Cleared first, so that a second compile does not add another main to the code already
        // there.
        g_gameScript->clearScript();
        EXPECT_TRUE(g_gameScript->addDirectCode("function main() { }") && g_gameScript->compile())
            << g_gameScript->get();
    };
    StartMap("demo", 1);
    steps.clear();
    g_sGameState = GAMESTATE_MENU;
    StartMap("demo", 1);
    // Compared with a first single-player start, applyTileActions stands for readLevelData,
    // prepareObjectGfx is left out, and restartGameScript takes the place of compileLevelScript.
    // The rest keeps its order.
    const Steps expected =
        Join({kHead,
              {"applyTileActions", "runPrepathing", "prepareMinTileColours", "createSectorGridsAndParties",
               "createLevelMiniMap", "createLevelGrids", "loadLevelShapes", "createLevelObjects",
               "addLevelPushCircles", "createMapObject", "restartGameScript", "enterGameState", "resetGroupSlots",
               "releaseUserInteraction", "clearSelectionGroups", "resetTerrainCache", "clearCacheTextures",
               "precacheMinTiles", "progress 0"}});
    EXPECT_EQ(steps, expected);
    EXPECT_TRUE(g_bSameLevel);

    // The end of a level (leaving it, a win, a loss) cleared its script: the same level started
    // after that compiles it again, or its start would fail and leave the player at the menu.
    g_gameScript->clearScript();
    steps.clear();
    g_sGameState = GAMESTATE_MENU;
    StartMap("demo", 1);
    EXPECT_TRUE(g_bSameLevel);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "compileLevelScript"), steps.end());
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "restartGameScript"), steps.end());

    // Another level reads its data again.
    steps.clear();
    StartMap("other", 1);
    EXPECT_FALSE(g_bSameLevel);
    // Index 8 is the first entry behind the eight of the head. The head itself cannot be compared
    // here, because its first entry names 'demo'.
    EXPECT_EQ(steps[8], "readLevelData");
}

TEST_F(LevelStartTest, TheLoadedLevelIsKnownToOtherThreadsOnceDataWasLoaded)
{
    EXPECT_FALSE(HasLoadedLevel());
    // Asking also records: the call answers whether the name was the loaded one already and then
    // makes it the loaded one. So "a" gives false and then true, "A" gives false again, and "A" is
    // what remains. The order of these lines matters.
    EXPECT_FALSE(IsLevelDataLoaded("a"));
    EXPECT_TRUE(HasLoadedLevel());
    EXPECT_TRUE(IsLevelDataLoaded("a"));
    EXPECT_FALSE(IsLevelDataLoaded("A")) << "names compare byte for byte";
    EXPECT_EQ(g_strLoadedLevel, "A");
}

// A file that is missing, empty or all zeros is refused with its error line, and nothing ran.
TEST_F(LevelStartTest, AnUnreadableSaveGameChangesNothing)
{
    testsupport::TempDir dir;
    dir.write("empty.sg", "");
    dir.write("zeros.sg", std::string(4096, '\0'));
    // Three ways to be unreadable: no file at all, a file of length 0, and 4096 zero bytes, which
    // has a size but no usable content. Both logs are cleared for each file, so an earlier error
    // line cannot satisfy a later check.
    for (const std::string& file :
         {std::string("savegames\\no such save"), dir / "empty.sg", dir / "zeros.sg"}) {
        SCOPED_TRACE(file);
        steps.clear();
        ConsoleLog().clear();
        EXPECT_FALSE(LoadSavedGame(file));
        EXPECT_EQ(steps, (Steps{"show loading save game '" + file + "'...\n", "progress 1"}));
        EXPECT_EQ(g_sGameState, GAMESTATE_MENU);
        EXPECT_NE(ConsoleLog().find("[E] loading save game '" + file + "': "), std::string::npos)
            << ConsoleLog();
    }
}

TEST_F(LevelStartTest, RestartRebuildsTheObjectsInPlaceAndAsksForTheScriptRestart)
{
    RestartMap(nullptr);
    EXPECT_EQ(steps, (Steps{"clearLevelViewState", "deleteAllObjects", "reloadMapAndTileActions",
                            "createSectorGridsAndParties", "loadLevelAllObjects", "addLevelPushCircles"}));
    // The restart leaves the script itself alone and sets a request, which sm_runGameScript takes
    // later and clears even when the script fails to start.
    EXPECT_TRUE(g_bRestartGameScript);
}

TEST_F(LevelStartTest, StepsOfLaterAreasAreSkippedAndLoggedOnce)
{
    // An empty hook is reported by its name the first time and passed over silently after that.
    // The check below compares the whole log, so a second line, or one for the hook that is set,
    // would fail it.
    CallLevelHook(nullptr, "mini map");
    CallLevelHook(nullptr, "mini map");
    int called = 0;
    CallLevelHook([&] { ++called; }, "placed objects");
    EXPECT_EQ(called, 1);
    EXPECT_EQ(ConsoleLog(), "[W] level start: mini map is not part of this build yet, skipped\n");
}

TEST_F(LevelStartTest, AFailingScriptRestartOnlyLogs)
{
    g_bRestartGameScript = true;
    // The contexts may not exist here, as this test does not create them; if they do, a script
    // left compiled would let the restart succeed.
    if (g_gameScript)
        g_gameScript->clearScript();
    sm_runGameScript(); // no level script is compiled: its start fails
    EXPECT_FALSE(g_bRestartGameScript) << "the request is taken once";
    // rfind with start position 0 can match at the very beginning alone, so this asks whether the
    // log starts with the error line.
    EXPECT_EQ(ConsoleLog().rfind("[E] sm_restartGameScript: ", 0), 0u) << ConsoleLog();
}

} // namespace

// The level's clock counts from the end of a start to the beginning of the next: the ticks before
// (a server's lobby, the start barriers) are no level's ticks.
TEST_F(LevelStartTest, TheLevelClockRunsFromTheEndOfAStartToTheNextStart)
{
    EXPECT_FALSE(LevelClockRunning());
    // Starts out true, so the expected false can come only from the step having run while the
    // clock stood.
    bool runningDuringStart = true;
    // This is the third step of a start, and it runs in both starts. The second one overwrites the
    // value, so the check covers a start that began with the clock running.
    GetLevelStartSteps().releasePartyObjects = [&] { runningDuringStart = LevelClockRunning(); };
    StartMap("demo", 1);
    EXPECT_TRUE(LevelClockRunning());
    StartMap("demo", 1);
    EXPECT_FALSE(runningDuringStart);
    EXPECT_TRUE(LevelClockRunning());
}

// A loaded game runs on from its saved tick as a started level does; a refused file leaves the
// clock as it was, running for the level that goes on, stopped in the menu.
TEST_F(LevelStartTest, TheLevelClockRunsAfterALoadAndKeepsItsStateAfterARefusedOne)
{
    testsupport::TempDir dir;
    const std::string file = dir / "q0.sg";
    {
        // One empty [info] chunk is enough for the load to get as far as the reader hook, which
        // the unreadable files never reach. The file is closed before it is loaded.
        km::CChunkFile f;
        ASSERT_TRUE(f.open(file.c_str(), km::CChunkFile::kCreate));
        ASSERT_TRUE(f.addChunk("[info]"));
        ASSERT_TRUE(f.close());
    }
    struct Case
    {
        bool levelRunning;
        bool readerAccepts;
        bool readerLeftLevel; // failed once the running level had ended
        // True after each accepted load. After a refusal it equals levelRunning, also when the
        // reader had already ended the level.
        bool runningAfter;
    };
    for (const Case c :
         {Case{false, true, false, true}, Case{true, true, false, true}, Case{false, false, false, false},
          Case{true, false, false, true}, Case{true, false, true, true}}) {
        SCOPED_TRACE(std::string(c.levelRunning ? "level" : "menu") +
                     (c.readerAccepts ? ", accepted" : ", refused") +
                     (c.readerLeftLevel ? " after the level ended" : ""));
        ResetLevelStartForTests();
        if (c.levelRunning)
            StartMap("demo", 1);
        ASSERT_EQ(LevelClockRunning(), c.levelRunning);
        // One entry of the running level's script, used as a marker: whether it is still there
        // after the load tells if the list was put back.
        g_saveableList.assign(1, SaveableEntry{nullptr, "main/kept", 7, 1});
        // The load sets the running list aside before it calls the reader. A refusal brings it
        // back, unless the reader reported through AbandonLevelStart that the level had ended.
        GetLevelStartHooks().readSaveGame = [&](km::CChunkFile&, const char* path) {
            EXPECT_EQ(path, file);
            EXPECT_TRUE(g_saveableList.empty()) << "the loaded script registers into an empty list";
            if (c.readerLeftLevel)
                AbandonLevelStart("a chunk was refused");
            return c.readerAccepts;
        };
        EXPECT_EQ(LoadSavedGame(file), c.readerAccepts);
        EXPECT_EQ(LevelClockRunning(), c.runningAfter);
        // Reads as (accepted or left) ? 0 : 1. This reader registers nothing, so an accepted load
        // leaves an empty list.
        EXPECT_EQ(g_saveableList.size(), c.readerAccepts || c.readerLeftLevel ? 0u : 1u)
            << "a file refused before the level ended keeps the running list; after, the list named a script "
               "that is gone";
    }
}
