// The frames on a fake clock with recording hooks: inactive frames, the skip flag, the order of the
// steps, deduplicated engine commands, the quit fade, the voice queue and the info-panel fade.
#include "FrameFixture.h"

#include "services/ColorFade.h"
#include "kmgen_lib/ProjectRand.h"
#include "platform/Window.h"
#include "platform/WindowMessages.h"
#include "services/MouseInput.h"

namespace {

using MainLoop = FrameFixture;

// Records every kind of drawing and event work a frame could do.
void RecordEverything(FrameHooks& h, std::vector<std::string>& steps)
{
    // The returned closure keeps a reference to the list and the bare pointer to the name. The
    // list must outlive the hooks, and the names have to be literals.
    auto note = [&steps](const char* name) { return [&steps, name] { steps.push_back(name); }; };
    h.gfx.beginMenuFrame = note("begin frame");
    h.gfx.endMenuFrame = note("end frame");
    // The mode goes into the entry, so a test can tell one kind of fill from another, such as the
    // "fill 110" drawn when the menu update fails.
    h.gfx.fillScreen = [&steps](uint32_t, int32_t mode) { steps.push_back("fill " + std::to_string(mode)); };
    h.view.runCommandFile = note("command file");
    h.view.renderGameView = note("game view");
    h.gfx.beginGameFrame = note("begin game frame");
    h.gfx.endGameFrame = note("finish frame");
    h.view.applyCameraToView = note("camera");
    h.level.runGameScript = note("game script");
    h.units.runRouteServer = [&steps](int32_t) { steps.push_back("route server"); };
    h.gui.runMainMenu = [&steps](int32_t) { steps.push_back("main menu"); };
    h.hud.drawGameScreen = note("game screen");
    // The world tick has no frame hook among these; a service that it calls is recorded in its
    // place, so this entry means that the tick ran.
    GetWorldTickServices().trimWaitingList = [&steps](km::CObjectList*) { steps.push_back("world tick"); };
}

// Both states have to behave alike while the application is inactive. The pause command is a
// probe: had the frame processed events, the queue would be empty and the game paused.
TEST_F(MainLoop, AnInactiveFrameOnlySleepsAndAdvancesTheClock)
{
    for (int16_t state : {GAMESTATE_MENU, GAMESTATE_GAME}) {
        SCOPED_TRACE(state);
        steps.clear();
        sleeps.clear();
        RecordEverything(GetFrameHooks(), steps);
        g_sGameState = state;
        bAppActive = 0;
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_PAUSE, 1, 0);
        const int32_t tickBefore = g_lGameTick;
        FrameTick();
        EXPECT_EQ(sleeps, std::vector<int32_t>{100});
        // The clock counts the slept time times the game speed, 100 ms * 2.0 = 200 ticks, so time
        // goes on although nothing is drawn.
        EXPECT_EQ(g_lGameTick - tickBefore, 200) << "100 ms slept at speed 2.0";
        EXPECT_EQ(steps, std::vector<std::string>{"command file"}) << "nothing drawn, nothing ticked";
        EXPECT_EQ(GetEventDispatcher().queuedCount(EVENT_GAME_CONTROL), 1u) << "no event processed";
        EXPECT_FALSE(g_bPaused);
        // Drains the probe by hand and takes back its effect. Otherwise the second state would
        // start paused and with two commands queued, and its count of 1 would fail.
        GetEventDispatcher().processQueue(EVENT_GAME_CONTROL);
        g_bPaused = false;
    }
}

// Loading a game from the event step replaces the state that the rest of the frame would work on,
// so the frame stops right after it. The test checks that nothing is recorded behind "load", and
// that the flag does not reach into the next frame.
TEST_F(MainLoop, TheSkipFlagEndsTheFrameAfterTheEventStepOnce)
{
    // The first menu frame does extra work, starting the scripts and loading the sounds and type
    // graphics. It is spent here so that the frames below are ordinary ones.
    skipFirstMenuFrame();
    for (int16_t state : {GAMESTATE_MENU, GAMESTATE_GAME}) {
        SCOPED_TRACE(state);
        steps.clear();
        RecordEverything(GetFrameHooks(), steps);
        g_sGameState = state;
        GetFrameHooks().level.loadSavedGame = [this](const std::string&) {
            steps.push_back("load");
            return true;
        };
        km::_datastream load = Command(GCC_LOADGAME);
        load.writeString("savegames\\save001.sg").writeUChar(0);
        GetEventDispatcher().post(EVENT_GAME_CONTROL, load);
        passMs(10);
        FrameTick();
        EXPECT_EQ(steps, (std::vector<std::string>{"command file", "load"}));
        EXPECT_EQ(g_bSkipRestOfFrame, 0) << "the flag is cleared by the frame it ended";
        steps.clear();
        passMs(10);
        FrameTick();
        // A menu frame closes with "end frame" and a game frame with "finish frame"; either one
        // shows that the frame got to its end.
        EXPECT_TRUE(took("end frame") || took("finish frame")) << "the next frame runs whole";
    }
}

// The order matters beyond the drawing: the camera, the script, the routes and the world tick all
// run before the scene is opened, so the frame draws the state they have left.
TEST_F(MainLoop, TheGameFrameRunsItsStepsInOrder)
{
    skipFirstMenuFrame();
    RecordEverything(GetFrameHooks(), steps);
    g_screenFade = CColorFade(0); // faded in
    g_sGameState = GAMESTATE_GAME;
    passMs(16);
    FrameTick();
    const std::vector<std::string> expected{"command file", "camera",           "game script",
                                            "route server", "world tick",       "begin game frame",
                                            "game view",    "game screen",      "finish frame"};
    EXPECT_EQ(steps, expected);

    // While the level start waits the game view is left out, but the frame still opens its scene
    // for what a paused game draws over it (the menu GUI).
    steps.clear();
    g_lLevelStartWait = 1;
    g_bPaused = true;
    passMs(16);
    FrameTick();
    // Against the list above, the game script, the world tick, the game view and the game screen
    // are gone. The route server still runs, and the main menu appears because the game is paused.
    EXPECT_EQ(steps, (std::vector<std::string>{"command file", "camera", "route server", "begin game frame",
                                               "main menu", "finish frame"}));
    g_bPaused = false;
}

// Separates two causes of a frame time of 0. When the clock has not moved, the script step still
// runs; when the game is paused, it does not. The world tick is left out in both cases.
TEST_F(MainLoop, FrameTimeZeroRunsTheScriptStepButNotTheWorldTick)
{
    RecordEverything(GetFrameHooks(), steps);
    g_sGameState = GAMESTATE_GAME;
    FrameTick(); // the clock stands still: frame time 0, not paused
    EXPECT_EQ(g_lFrameTicks, 0);
    EXPECT_TRUE(took("game script"));
    EXPECT_FALSE(took("world tick"));

    steps.clear();
    g_bPaused = true;
    // Real time passes here, so it is the pause that keeps the frame time at 0, not a clock
    // standing still.
    passMs(16);
    FrameTick();
    EXPECT_FALSE(took("game script")) << "paused with frame time 0";
    EXPECT_FALSE(took("world tick"));
    EXPECT_FALSE(took("game screen")) << "a paused game shows the menu GUI instead";
    EXPECT_TRUE(took("main menu"));
}

// Posts two commands of each of three kinds before a single frame. For the engine restart and the
// display mode the newer one replaces the older, so 800 is dropped for 1024 and full screen for
// windowed. Level starts are not merged: both run, in the order they were posted.
TEST_F(MainLoop, OnlyTheLastOfTwoQueuedEngineCommandsRuns)
{
    skipFirstMenuFrame();
    std::vector<int32_t> widths;
    std::vector<bool> switches;
    GetFrameHooks().window.restartGraphicsEngine = [&](const GfxEngineInitRequest& r) {
        widths.push_back(r.width);
        return true;
    };
    GetFrameHooks().window.switchDisplayMode = [&](bool fullScreen, bool) { switches.push_back(fullScreen); };
    std::vector<std::string> levels;
    GetFrameHooks().level.startMap = [&](const std::string& level, const std::string&, int16_t) {
        levels.push_back(level);
        return true;
    };
    CEventDispatcher& events = GetEventDispatcher();
    for (int32_t width : {800, 1024}) {
        km::_datastream init = Command(GCC_GFXENGINE_INIT);
        // The command carries eight longs, and the width is the third of them. The hook reports it
        // back, which tells the two commands apart.
        for (int32_t v : {0, 0, width, 768, 16, 0, 0, 0})
            init.writeLong(v);
        events.post(EVENT_GAME_CONTROL, init);
    }
    for (uint8_t fs : {1, 0}) {
        km::_datastream sw = Command(GCC_GFXENGINE_SWITCHFS);
        sw.writeUChar(fs).writeLong(0).writeLong(0).writeUChar(0);
        events.post(EVENT_GAME_CONTROL, sw);
    }
    for (const char* level : {"Levels\\a\\a.ini", "Levels\\b\\b.ini"}) {
        km::_datastream start = Command(GCC_STARTMAP);
        start.writeString(level).writeString("A");
        events.post(EVENT_GAME_CONTROL, start);
    }
    passMs(10);
    MenuFrame(true);
    EXPECT_EQ(widths, std::vector<int32_t>{1024});
    EXPECT_EQ(switches, std::vector<bool>{false});
    EXPECT_EQ(levels, (std::vector<std::string>{"Levels\\a\\a.ini", "Levels\\b\\b.ini"}));
}

// The quit fades out and exits from the menu, from a running level (the quit ends the level but
// leaves the game state) and on a dedicated server, whose frames are always game frames.
TEST_F(MainLoop, TheQuitCommandFadesOutAndThenExits)
{
    skipFirstMenuFrame();
    const struct
    {
        const char* name;
        int16_t state;
        bool dedicated;
    } cases[] = {{"menu", GAMESTATE_MENU, false}, {"level", GAMESTATE_GAME, false}, {"dedicated", GAMESTATE_GAME, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share their globals, and a quit leaves its marks in them: the quitting flag,
        // the finished fade and the emptied level name. Each case sets them again before it posts
        // its own quit.
        g_bQuitting = 0;
        g_screenFade = CColorFade();
        g_sGameState = c.state;
        g_strLevelName = c.state == GAMESTATE_GAME ? "demo" : "";
        g_lLevelStartWait = 0;
        GetCommandLine().lDedicated = c.dedicated ? 1 : 0;
        int exits = 0;
        std::vector<uint32_t> fills;
        GetFrameHooks().window.gameExit = [&] { ++exits; };
        GetFrameHooks().gfx.fillScreen = [&](uint32_t colour, int32_t mode) {
            // Frames fill the screen for other purposes too; mode 113 is the fade's, and the rest
            // would spoil the checks of the first and last colour.
            if (mode == 113)
                fills.push_back(colour);
        };
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_QUIT, 0, 0);
        int frames = 0;
        // The limit of 100 frames turns a quit that never exits into a failed check instead of a
        // hanging test.
        while (exits == 0 && frames < 100) {
            passMs(500);
            FrameTick();
            ++frames;
        }
        EXPECT_EQ(exits, 1);
        EXPECT_TRUE(g_strLevelName.empty()) << "the quit ends the level first";
        EXPECT_EQ(g_sGameState, c.state);
        if (c.dedicated) {
            // The sleep in a dedicated server's frame moves the fake clock as well, so the fade
            // may be over in fewer frames than the 11 of the other cases.
            EXPECT_LE(frames, 11) << "the server's frames sleep besides";
            EXPECT_TRUE(fills.empty()) << "a dedicated server draws nothing";
            continue;
        }
        // Each frame advances the fade by 500 + 1000 = 1500 ms. Ten frames reach 15000, short of
        // the 16000 it needs, and the eleventh reaches 16500.
        EXPECT_EQ(frames, 11)
            << "16000 ms: each frame advances the fade by its real (500) and its game (1000) time";
        ASSERT_FALSE(fills.empty());
        // The top byte of the colour is its opacity. One frame covers less than a tenth of the
        // fade, so the first fill has to stay below 0x20, an eighth of full opacity.
        EXPECT_LT(fills.front() >> 24, 0x20u) << "the fade starts near transparent";
        EXPECT_EQ(fills.back(), CColorFade::kOpaqueBlack);
    }
    GetCommandLine().lDedicated = 0;
}

// No gameExit hook is set here, so the loop itself has to notice the finished fade, log it and
// return. If it did not, RunMainLoop would not come back and the test would hang.
TEST_F(MainLoop, WithoutAnExitSequenceTheLoopEndsAfterTheFade)
{
    skipFirstMenuFrame();
    GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_QUIT, 0, 0);
    // Each pass takes 500 ms of the fake clock through the slow-loop sleep.
    g_lDebugFlags = DEBUG_SLOW_LOOP;
    // Each slept millisecond counts as two on the fake clock. The loop has no other caller to move
    // the time, so without this sleep the fade would make no progress.
    SetShellSleep([this](uint32_t ms) { us += static_cast<uint64_t>(ms) * 2000; });
    RunMainLoop();
    EXPECT_NE(logText().find("no exit sequence in this build"), std::string::npos);
}

// A window without a display has no presentation to wait for: a pass sleeps what a 60 Hz screen
// would have left of its frame, and not at all after a frame that took longer.
TEST_F(MainLoop, HeadlessPassesKeepTheScreenPace)
{
    if (platform::HasWindowDisplay())
        GTEST_SKIP() << "runs headless (KM_HEADLESS=1)";
    skipFirstMenuFrame();
    RecordEverything(GetFrameHooks(), steps);
    const struct
    {
        uint64_t frameUs;
        // A 60 Hz frame lasts about 16.67 ms and the sleep is in whole milliseconds. No work
        // leaves 16, 5 ms leave 11, 16 ms leave less than one and so no sleep at all, and 20 ms
        // are past the frame already.
        std::vector<int32_t> sleeps;
    } cases[] = {{0, {16}}, {5000, {11}}, {16000, {}}, {20000, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameUs);
        // Moves the fake clock inside the frame, which stands for the time its work takes. The
        // pass sees it when it works out what is left to sleep.
        GetFrameHooks().gfx.endMenuFrame = [this, &c] { us += c.frameUs; };
        sleeps.clear();
        RunMainLoopPass();
        EXPECT_EQ(sleeps, c.sleeps);
    }
}

// Under a fixed frame step the game clock paces the frames: a headless pass lasts the step (or its
// own work, when that takes longer), not a 60 Hz screen's frame, and counts the step times the
// speed, so a short step runs the game faster than the screen would. A dedicated server's frames
// keep the same step: its frame's sleep is the step's, so that its clock keeps pace with its
// clients' whenever its work fits into the step.
TEST_F(MainLoop, AFixedFrameStepPacesHeadlessGameFramesByItself)
{
    if (platform::HasWindowDisplay())
        GTEST_SKIP() << "runs headless (KM_HEADLESS=1)";
    skipFirstMenuFrame();
    RecordEverything(GetFrameHooks(), steps);
    g_sGameState = GAMESTATE_GAME;
    const struct
    {
        int32_t stepMs;
        uint64_t workUs;
        // The longer of step and work: a 4 ms step with 1000 us of work lasts 4000 us, with 6000
        // us of work it lasts 6000.
        uint64_t passUs;
        bool dedicated;
    } cases[] = {{1, 300, 1000, false},  {4, 1000, 4000, false},  {4, 6000, 6000, false},
                 {20, 1000, 20000, false}, {16, 1000, 16000, true}, {16, 13000, 16000, true},
                 {16, 20000, 20000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stepMs << " ms step, " << c.workUs << " us of work"
                                        << (c.dedicated ? ", dedicated" : ""));
        SetFixedFrameStep(c.stepMs);
        GetCommandLine().lDedicated = c.dedicated ? 1 : 0;
        // The same work is hung on two hooks, one for a frame that draws and one for a dedicated
        // server's frame. A pass must run just one of them: if both ran, the work would count
        // twice and the duration would not match.
        GetFrameHooks().gfx.endGameFrame = [this, &c] { us += c.workUs; };
        GetFrameHooks().units.drawServerObjects = [this, &c] { us += c.workUs; };
        // One pass under the new step and role goes by before measuring, so that nothing left over
        // from the case before enters the ten passes.
        RunMainLoopPass();
        const uint64_t start = us;
        const int32_t tick = g_lGameTick;
        for (int i = 0; i < 10; ++i)
            RunMainLoopPass();
        EXPECT_EQ(us - start, 10 * c.passUs);
        // The game time follows the step, not the duration of the pass. In the case of a 4 ms step
        // with 6 ms of work, ten passes take 60 ms but count 40 ms times the speed factor.
        EXPECT_EQ(g_lGameTick - tick, static_cast<int32_t>(10 * c.stepMs * kNormalSpeedFactor));
    }
    GetCommandLine().lDedicated = 0;
}

TEST_F(MainLoop, TheFirstMenuFrameStartsTheScriptsAndLoadsOnce)
{
    FrameHooks& h = GetFrameHooks();
    RecordEverything(h, steps);
    h.data.loadSounds = note("sounds");
    h.data.loadVoices = [this](const char* language) { steps.push_back(std::string("voices ") + language); };
    h.data.loadTypeGraphics = note("type graphics");
    // Each script prints its own word, so the printed text shows the order they ran in. The start
    // script is given as a path and read from the file written here.
    write("scripts/console.script", "function consoleInit()\n{\n    print(\"console\\n\");\n}\n");
    write("scripts/menu.script", "function main()\n{\n    print(\"menu\\n\");\n}\n");
    write("scripts/start.script", "print(\"start script\\n\");\n");
    GetCommandLine().strStartScript = "scripts/start.script";
    passMs(16);
    MenuFrame(true);
    // The three loads come behind "end frame", so the first menu is finished before the sounds,
    // voices and graphics are read.
    EXPECT_EQ(steps, (std::vector<std::string>{"command file", "begin frame", "main menu", "end frame",
                                               "sounds", "voices en", "type graphics"}));
    EXPECT_EQ(printed, "console\nmenu\nstart script\n") << "the start script waits for the console's end";
    // The path is emptied when the script is taken. The second frame below relies on this: it
    // prints nothing and loads nothing again.
    EXPECT_TRUE(GetCommandLine().strStartScript.empty());
    steps.clear();
    printed.clear();
    passMs(16);
    MenuFrame(true);
    EXPECT_EQ(steps, (std::vector<std::string>{"command file", "begin frame", "main menu", "end frame"}));
    EXPECT_EQ(printed, "");
}

TEST_F(MainLoop, TheStartScriptCallsGameFunctions)
{
    FrameHooks& h = GetFrameHooks();
    RecordEverything(h, steps);
    write("scripts/console.script", "function consoleInit()\n{\n}\n");
    write("scripts/menu.script", "function main()\n{\n}\n");
    write("scripts/quit.script", "game::exit();\n");
    GetCommandLine().strStartScript = "scripts/quit.script";
    passMs(16);
    MenuFrame(true);
    EXPECT_EQ(logText().find("[E] start script"), std::string::npos) << logText();
    // The command is still in the queue after the frame, because the script ran behind the frame's
    // event step. It takes effect in the next frame.
    EXPECT_EQ(GetEventDispatcher().queuedCount(EVENT_GAME_CONTROL), 1u) << "game::exit posts the quit command";
}

// Menu frames run the mouse's timers as game frames do: two presses on the spot a second apart are
// two presses, while two within the double-click time are a double click.
TEST_F(MainLoop, MenuFramesRunTheMouseTimersSoSlowPressesOnTheSpotAreNoDoubleClick)
{
    skipFirstMenuFrame();
    // Static, because the two handlers capture nothing and can reach the list only this way. It is
    // cleared since it would keep its entries if the test were repeated in one process.
    static std::vector<std::string> seen;
    seen.clear();
    MouseButtonState& left = MouseState.buttons[MOUSE_LEFT];
    left.onPress = [](int16_t, int16_t) { seen.push_back("press"); };
    left.onDoubleClick = [](int16_t, int16_t) { seen.push_back("double"); };
    const auto pressAndRelease = [] {
        mouse_handleMessage(platform::kMessageLButtonDown, 0, nullptr, platform::MakeLParam(10, 10));
        mouse_handleMessage(platform::kMessageLButtonUp, 0, nullptr, platform::MakeLParam(10, 10));
    };
    mouse_handleMessage(platform::kMessageMouseMove, 0, nullptr, platform::MakeLParam(10, 10));
    pressAndRelease();
    // 40 * 25 = 1000 ms, longer than the double-click time. The time counts only because these
    // frames run the mouse timers; without them the press that follows would look as close as the
    // one 25 ms after it.
    for (int frame = 0; frame < 40; ++frame) { // 40 menu frames of 25 ms
        passMs(25);
        MenuFrame(true);
    }
    pressAndRelease();
    passMs(25);
    MenuFrame(true);
    pressAndRelease();
    // The first press, the one a second later, and then the one 25 ms after that, which comes in
    // as a double click and not as a third press.
    EXPECT_EQ(seen, (std::vector<std::string>{"press", "press", "double"}));
    MouseState = MouseStateRecord{};
}

// Runs one frame with a menu script whose update works and one with a script whose update fails.
// The failing one compiles and starts, so the error appears only when menu_update asks an element
// for its value while no GUI is loaded. Then the main menu and the version text are left out, but
// the frame is still ended.
TEST_F(MainLoop, AFailingMenuUpdateShowsTheLoadingScreen)
{
    skipFirstMenuFrame();
    FrameHooks& h = GetFrameHooks();
    RecordEverything(h, steps);
    h.data.drawLoadingScreen = [this](float) { steps.push_back("loading screen"); };
    h.hud.drawVersionText = note("version");
    CConsoleScriptContext good, bad;
    ASSERT_TRUE(good.addDirectCode("function menu_update()\n{\n    print(\"update\\n\");\n}\n") &&
                good.compile() && good.start(nullptr, CScriptContext::RUNSTATE_RUN))
        << good.get();
    ASSERT_TRUE(bad.addDirectCode("function menu_update()\n{\n    guielem g;\n    g.getElementAsLong(0);\n}\n") && bad.compile() &&
                bad.start(nullptr, CScriptContext::RUNSTATE_RUN))
        << bad.get();
    CScriptContext* gui = &good;
    // Holds the pointer by reference, so pointing gui at the other context below is enough to
    // change what the hook returns.
    h.gui.menuGuiContext = [&gui] { return gui; };
    RequestMenuUpdate();
    passMs(16);
    MenuFrame(true);
    EXPECT_EQ(printed, "update\n");
    EXPECT_EQ(steps,
              (std::vector<std::string>{"command file", "begin frame", "main menu", "version", "end frame"}));
    steps.clear();
    gui = &bad;
    RequestMenuUpdate(); // as a restarted menu script does
    passMs(16);
    MenuFrame(true);
    EXPECT_EQ(steps, (std::vector<std::string>{"command file", "begin frame", "fill 110", "loading screen",
                                               "end frame"}))
        << "a script error draws the loading screen instead of the menu";
    EXPECT_NE(logText().find("no GUI is loaded"), std::string::npos) << "the error is logged";
    // The hook refers to a local variable and the contexts are locals too. Both the hook and the
    // main loop's state have to let go of them before the test returns.
    h.gui.menuGuiContext = nullptr;
    ResetMainLoopForTests(); // the compiled line goes before the context it hangs below
}

// ---- the voice queue ----

class VoiceQueue : public FrameFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first: it sets up the hooks and services that the lines below
        // then replace in part.
        FrameFixture::SetUp();
        GetShellSound().isPlaying = [this](int32_t) { return playing; };
        GetShellSound().setDuckFactors = [this](float e, float m) { ducks.emplace_back(e, m); };
        GetShellSound().playVoiceWarning = [this](int16_t, int32_t kind) { played.push_back(kind); };
        GetShellSound().play = [](int32_t) { return true; };
        GetFrameHooks().data.weightedSoundSet = [this](int32_t) { return &set; };
        // One sound with a weight and none besides it, so each draw has the same outcome and the
        // queue tests do not depend on random numbers.
        set.weight[0] = 1;
        set.sound[0] = 77;
        MarkLevelStartedForWarnings();
        passMs(40000); // past the quiet start of a level
        ResetGameClockForTests();
        UpdateGameClock(0);
    }
    void TearDown() override
    {
        // The warning times are kept outside the fixture; left in place, they could hold back a
        // warning in the next test.
        ResetVoiceWarningTimes();
        FrameFixture::TearDown();
    }
    void post(int32_t kind) { GetEventDispatcher().postInts(EVENT_VOICE, kind, 0, 0); }
    // Looks for each kind by the first four bytes of a queued message, where the kind is stored.
    // The result is in ascending order of the kinds, not in queue order, and shows a kind once
    // however often it is queued.
    std::vector<int32_t> queuedKinds()
    {
        std::vector<int32_t> kinds;
        CEventDispatcher& events = GetEventDispatcher();
        for (int32_t k = 0; k <= 7; ++k) {
            km::_datastream prefix(4);
            prefix.writeLong(k);
            if (events.isQueued(EVENT_VOICE, prefix))
                kinds.push_back(k);
        }
        return kinds;
    }
    bool playing = false;
    WeightedSoundSet set;
    std::vector<int32_t> played;
    std::vector<std::pair<float, float>> ducks;
};

// Two rules work together: a waiting urgent kind removes the minor ones, and of equal kinds the
// newest stays. From 5, 6, 7, 5, 3, 3 a single 3 is left to play.
TEST_F(VoiceQueue, UrgentMessagesDropMinorOnesAndOnlyTheNewestOfAKindSurvives)
{
    for (int32_t kind : {5, 6, 7, 5, 3, 3})
        post(kind);
    // The time adds up over the calls, so 999 and then 1 make the full second that a message has
    // to wait for.
    VoiceQueueStep(999);
    EXPECT_TRUE(played.empty()) << "nothing before the first second";
    VoiceQueueStep(1);
    EXPECT_EQ(played, std::vector<int32_t>{3}) << "5, 6 and 7 are removed while a 3 waits";
    EXPECT_EQ(GetEventDispatcher().queuedCount(EVENT_VOICE), 0u) << "the older 3 was a duplicate";

    played.clear();
    // With no urgent kind waiting, the minor ones stay and only the duplicate rule applies: 5, 6,
    // 5 becomes 6, 5.
    for (int32_t kind : {5, 6, 5})
        post(kind);
    VoiceQueueStep(1000);
    EXPECT_EQ(played, std::vector<int32_t>{6}) << "the older 5 went, the newer 5 keeps its place behind 6";
    EXPECT_EQ(queuedKinds(), std::vector<int32_t>{5});
}

TEST_F(VoiceQueue, OneMessageASecondNeverWhileAVoicePlaysWithDucking)
{
    post(1);
    post(2);
    // Starts the voice that the queue then asks about through isPlaying. The fake sound does not
    // end by itself; the playing flag decides how long it lasts.
    ASSERT_TRUE(PlayWeightedSound(1, 0));
    playing = true;
    VoiceQueueStep(1000);
    EXPECT_TRUE(played.empty()) << "a voice plays";
    // The factors are set once when the voice is found playing and go back to 1.0 once it has
    // ended, which makes the second entry below.
    ASSERT_EQ(ducks.size(), 1u);
    EXPECT_FLOAT_EQ(ducks[0].first, 0.15f);
    EXPECT_FLOAT_EQ(ducks[0].second, 0.25f);
    playing = false;
    // The second spent under the voice does not count towards the wait. If it did, message 1 would
    // already play here instead of after two steps of 500.
    VoiceQueueStep(500);
    EXPECT_TRUE(played.empty()) << "half a second";
    VoiceQueueStep(500);
    EXPECT_EQ(played, std::vector<int32_t>{1});
    ASSERT_EQ(ducks.size(), 2u);
    EXPECT_FLOAT_EQ(ducks[1].first, 1.0f);
    EXPECT_FLOAT_EQ(ducks[1].second, 1.0f);
    VoiceQueueStep(1000);
    EXPECT_EQ(played, (std::vector<int32_t>{1, 2}));
}

TEST_F(VoiceQueue, WeightedSoundsDrawFromTheDrawingSequenceNotTheGames)
{
    WeightedSoundSet weights;
    // The weights add up to 4. A draw modulo 4 of 0, 1 or 2 falls to sound 101 and 3 falls to 103,
    // while the two entries of weight 0 are never chosen.
    const int16_t w[4] = {0, 3, 0, 1};
    for (int i = 0; i < 4; ++i) {
        weights.weight[i] = w[i];
        weights.sound[i] = static_cast<int16_t>(100 + i);
    }
    std::vector<int32_t> sets;
    GetFrameHooks().data.weightedSoundSet = [&](int32_t n) {
        sets.push_back(n);
        return &weights;
    };
    std::vector<int32_t> started;
    GetShellSound().play = [&](int32_t slot) {
        started.push_back(slot);
        return true;
    };
    // The expected sounds are worked out from the same seed first, with one draw for each play.
    // Seeding again afterwards lets the real calls see the same numbers, and a call that drew
    // twice would shift the rest.
    km::DrawSeedRand(1234);
    std::vector<int32_t> expected;
    for (int i = 0; i < 40; ++i)
        expected.push_back(km::DrawRand() % 4 < 3 ? 101 : 103);
    km::DrawSeedRand(1234);
    km::ProjectSeedRand(99);
    // The number the game would draw next after this seed. It is seeded again, 40 sounds are
    // played, and the same number must still come out: a sound heard on one machine must not
    // change the game's course.
    const int32_t gameNext = km::ProjectRand();
    km::ProjectSeedRand(99);
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(PlayWeightedSound(2, 1));
    EXPECT_EQ(started, expected);
    EXPECT_EQ(km::ProjectRand(), gameNext) << "the game's sequence did not move";
    // The set is the start of the kind plus the index: 40 + 1 = 41.
    EXPECT_EQ(sets.front(), 41) << "kind 2 starts at set 40";

    const WeightedSoundSet silent;
    GetFrameHooks().data.weightedSoundSet = [&](int32_t) { return &silent; };
    started.clear();
    EXPECT_FALSE(PlayWeightedSound(1, 0)) << "all weights 0";
    GetFrameHooks().data.weightedSoundSet = [](int32_t) -> const WeightedSoundSet* { return nullptr; };
    EXPECT_FALSE(PlayWeightedSound(1, 0)) << "no set";
    EXPECT_FALSE(PlayWeightedSound(4, 0)) << "no such kind";
    // None of the refused calls above got as far as starting a sound.
    EXPECT_TRUE(started.empty());
}

// ---- the info panels ----

TEST(TripleFade, FadesInOutAndSwitchesThroughIdle)
{
    CTripleFade fade;
    fade.setTarget(5, 1, 0);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_IN);
    EXPECT_EQ(fade.shown, (InfoTriple{5, 1, 0}));
    // A fade in lasts 600 ms in total: 599 leave it unfinished and one more completes it.
    fade.update(599);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_IN);
    fade.update(1);
    EXPECT_EQ(fade.sState, CTripleFade::SHOWN);

    fade.setTarget(5, 1, 0);
    EXPECT_EQ(fade.sState, CTripleFade::SHOWN) << "the current target restarts nothing";

    fade.setTarget(7, 2, 0);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_OUT);
    EXPECT_EQ(fade.shown, (InfoTriple{5, 1, 0})) << "the old triple fades out first";
    fade.setTarget(8, 2, 0);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_OUT)
        << "a new target while fading out only changes the target";
    // The fade out goes on counting when the target changes, so 600 ms after the first change it
    // is over. Then 8 is shown directly, and 7 never appears.
    fade.update(600);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_IN);
    EXPECT_EQ(fade.shown, (InfoTriple{8, 2, 0}));

    // Finishes the fade in first, so that the empty target meets a fully shown triple. The 600 ms
    // that follow are its fade out, and no fade in comes after it.
    fade.update(600);
    fade.setTarget(0, 0, 0);
    fade.update(600);
    EXPECT_EQ(fade.sState, CTripleFade::IDLE) << "an empty target ends idle";
}

TEST(TripleFade, ANewTargetWhileFadingInFadesOutFromTheReachedLevel)
{
    CTripleFade fade;
    fade.setTarget(5, 1, 0);
    fade.update(200);
    fade.setTarget(6, 1, 0);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_OUT);
    // 600 - 200 = 400: the triple was a third visible, so it needs just the 200 ms it had gained
    // to vanish, and the period is the full time less those.
    EXPECT_EQ(fade.counter.period, 400);
    fade.update(399);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_OUT);
    fade.update(1);
    EXPECT_EQ(fade.sState, CTripleFade::FADING_IN) << "out over the 600 ms less what it had faded in";
    // The shortened period held for that one fade out; the new triple fades in over the whole time
    // again.
    EXPECT_EQ(fade.counter.period, 600);
}

// A circle is x, y and radius. The centres of a and b are 10 apart (6, 8, 10) and the radii add up
// to 12, so they overlap by 2. The far circle is 100 away with radii adding up to 6, and the
// result stops at 0 instead of going negative.
TEST(CircleOverlap, DepthOfOverlappingCirclesOnly)
{
    const float a[3] = {0, 0, 5};
    const float b[3] = {6, 8, 7};
    const float far[3] = {100, 0, 1};
    EXPECT_FLOAT_EQ(GetCircleOverlap(a, b), 2.0f);
    EXPECT_FLOAT_EQ(GetCircleOverlap(a, far), 0.0f);
}

} // namespace
