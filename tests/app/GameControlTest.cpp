// Game control commands with fake owners: each code's payload and effect, malformed payloads,
// save names confined to "savegames", the level end and the menu state.
#include "FrameFixture.h"

#include "gfx/DisplayModeList.h"
#include "kmgen_lib/DedicatedLog.h"
#include "services/GameSpeed.h"
#include "services/MouseInput.h"
#include "support/NetMsgCallbacks.h"

#include <cmath>
#include <limits>

namespace {

// Runs single game control commands against fake owners. Each fake hook appends a line to steps,
// and a small menu script prints when it is called, so a test compares the exact order of the
// effects and what the menu was told. The network fakes note each value written to a message
// together with its type and route, queued or immediate. Commands go straight to
// ProcessGameControlCommand through Run, without a frame around them.
class GameControl : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        write("scripts/console.script", "function consoleInit()\n{\n}\n");
        // main loops on a sleep so that the menu script stays running; the other functions print a
        // line each, which shows in printed which of them a command called.
        write("scripts/menu.script",
              "function main()\n{\n    while (1)\n    {\n        thread::sleep(1000);\n    }\n}\n"
              "function menu_switchToInGameMenu()\n{\n    print(\"in game menu\\n\");\n}\n"
              "function menu_switchToMainMenu()\n{\n    print(\"main menu\\n\");\n}\n"
              "function menu_gotoMenuEntry(int n)\n{\n    print(\"entry \", n, \"\\n\");\n}\n"
              "function menu_onGameSaved()\n{\n    print(\"saved\\n\");\n}\n");
        // Without a running menu script the expectations on printed mean nothing, so a failure
        // stops the test here and shows the script's error. Output of the start itself is then
        // cleared.
        ASSERT_TRUE(InitMenuScript(true)) << g_menuScript->get();
        printed.clear();
        FrameHooks& h = GetFrameHooks();
        h.level.startMap = [this](const std::string& level, const std::string& display, int16_t party) {
            steps.push_back("start " + level + " " + display + " party " + std::to_string(party));
            return true;
        };
        h.level.loadSavedGame = [this](const std::string& name) {
            steps.push_back("load " + name);
            return true;
        };
        // The result follows saveSucceeds at the time of the call, so a test can switch from
        // success to failure between two saves.
        h.level.saveGame = [this](const std::string& file, const std::string& description) {
            steps.push_back("save " + file + " " + description);
            return saveSucceeds;
        };
        h.level.releaseLevel = note("release level");
        h.level.clearLevelState = note("clear level state");
        h.net.leaveSession = note("leave session");
        h.net.sendQueuedPackageToAll = note("send queued");
        h.net.clearLocalSessionFlag = note("clear session flag");
        h.net.resetPackages = note("reset packages");
        // The local player is 3 and the local party 4, different on purpose: an expected 3 or 4
        // shows which of the two a command used.
        h.net.localPlayer = [] { return int16_t(3); };
        ShellNetServices& net = GetShellNet();
        // The type is part of the noted text, so a value sent in the wrong width fails the
        // comparison. std::to_string gives floats six decimals, hence "queued float 2.000000".
        queuedSink.onI16 = [this](int16_t v) { steps.push_back("queued short " + std::to_string(v)); };
        queuedSink.onF32 = [this](float v) { steps.push_back("queued float " + std::to_string(v)); };
        queuedSink.onI32 = [this](int32_t v) { steps.push_back("queued long " + std::to_string(v)); };
        immediateSink.onI16 = [this](int16_t v) { steps.push_back("immediate short " + std::to_string(v)); };
        testsupport::RouteShellNet(net, queuedSink, immediateSink);
        net.sendImmediatePackage = note("send immediate");
        net.localParty = [] { return int16_t(4); };
        GetStartupHooks().installMenuMouseCallbacks = note("menu mouse callbacks");
        GetStartupHooks().hostDedicatedSession = [this] {
            steps.push_back("host dedicated session");
            return true;
        };
    }
    void TearDown() override
    {
        // The base fixture does not reset the startup hooks, and these point to this object, so
        // they are dropped before the base tears down.
        GetStartupHooks() = StartupHooks();
        km::DedicatedLogFree();
        FrameFixture::TearDown();
    }
    bool saveSucceeds = true;
    testsupport::NetMsgCallbacks queuedSink, immediateSink;
};

// Each case must leave steps, pause, speed and the frame flag untouched and add a warning that
// names the command's code.
TEST_F(GameControl, MalformedPayloadsAreDroppedWithOneWarning)
{
    struct Case
    {
        const char* what;
        std::function<void(km::_datastream&)> args;
        int32_t code;
    };
    const auto longs = [](std::vector<int32_t> values) {
        return [values](km::_datastream& d) {
            for (int32_t v : values)
                d.writeLong(v);
        };
    };
    // Most cases stop short of what their command reads. In the long string case the short
    // announces 200 bytes and only 4 follow. The speed case has its full length but carries a
    // value that is not a number, so a length check alone would not refuse it.
    const Case cases[] = {
        {"start map posted as three numbers", longs({5, 6}), GCC_STARTMAP},
        {"start map with one string", [](km::_datastream& d) { d.writeString("Levels\\a.ini"); },
         GCC_STARTMAP},
        {"string longer than the payload",
         [](km::_datastream& d) { d.writeShort(200).writeLong(0x41414141); }, GCC_STARTMAP_SESSION},
        {"load without its pause byte", [](km::_datastream& d) { d.writeString("save001.sg"); },
         GCC_LOADGAME},
        {"engine init with seven values", longs({0, 0, 800, 600, 16, 0, 0}), GCC_GFXENGINE_INIT},
        {"display switch cut short", [](km::_datastream& d) { d.writeUChar(1).writeLong(0); },
         GCC_GFXENGINE_SWITCHFS},
        {"pause without value", [](km::_datastream&) {}, GCC_PAUSE},
        {"speed not a number",
         [](km::_datastream& d) { d.writeFloat(std::numeric_limits<float>::quiet_NaN()); }, GCC_SETSPEED},
        {"restart without value", [](km::_datastream&) {}, GCC_RESTARTMAP},
        {"save without description", [](km::_datastream& d) { d.writeString("save001.sg"); }, GCC_STOREGAME},
        {"script time cut short", [](km::_datastream& d) { d.writeShort(1); }, GCC_SETSCRIPTTIME},
    };
    bool paused = false;
    // Pausing goes through a hook that the fixture leaves unset, so it is watched here separately
    // from steps.
    GetFrameHooks().units.setPause = [&](bool p) { paused = p; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        steps.clear();
        // A payload exactly as long as what was written: nothing may be read beyond it.
        km::_datastream written(64);
        written.writeLong(c.code);
        c.args(written);
        // The copy ends at the write position: the pause case is just its code, with none of the
        // 64 byte buffer's spare room behind it to hide a read past the end.
        km::_datastream exact(written.getPos());
        exact.writeBlock(written.getBuffer(), written.getPos());
        // The log grows over all cases, so only the text added after this length is searched;
        // otherwise an earlier case's warning could satisfy a later one.
        const std::string logBefore = logText();
        const float speedBefore = speedFactor;
        Run(exact);
        // The message is evaluated only when the check fails, and then steps has a first element.
        EXPECT_TRUE(steps.empty()) << steps.front();
        EXPECT_FALSE(g_bSkipRestOfFrame);
        EXPECT_FALSE(paused);
        // This also catches a stored not-a-number speed, since such a value compares unequal to
        // everything.
        EXPECT_EQ(speedFactor, speedBefore);
        const std::string added = logText().substr(logBefore.size());
        EXPECT_NE(added.find("[W] game control command " + std::to_string(c.code)), std::string::npos)
            << added;
    }
    // Without even a code there is no number to report, so this path has its own warning text.
    km::_datastream empty(0);
    ProcessGameControlCommand(EVENT_GAME_CONTROL, empty);
    EXPECT_NE(logText().find("[W] game control command without a code"), std::string::npos);
}

// A level name is set, so the old level must be released and its state cleared before the new one
// starts. Outside a session the start is for party 1.
TEST_F(GameControl, StartMapEndsTheRunningLevelStartsForThePartyAndSkips)
{
    g_strLevelName = "Levels\\old\\old.ini";
    km::_datastream start = Command(GCC_STARTMAP);
    start.writeString("Levels\\l1\\l1.ini").writeString("First map");
    Run(start);
    EXPECT_EQ(steps, (std::vector<std::string>{"release level", "clear level state",
                                               "start Levels\\l1\\l1.ini First map party 1"}));
    EXPECT_EQ(printed, "in game menu\n");
    EXPECT_EQ(g_bSkipRestOfFrame, 1);

    steps.clear();
    // As a client the party comes from localParty, which is 4. The fake startMap sets no level
    // name and the first run cleared the old one, so this time no release comes before the start.
    GetShellNet().isClient = [] { return true; };
    Run(start);
    EXPECT_EQ(steps, std::vector<std::string>{"start Levels\\l1\\l1.ini First map party 4"})
        << "in a session the local player's party; no level ran, so nothing to end";
}

// No level name is set and the state is already the menu, so the steps hold only the session's own
// work: leave, host again, then reset the packages.
TEST_F(GameControl, StopSessionOnADedicatedServerHostsTheNextSession)
{
    // The dedicated log must exist for the server's message to be kept; the fixture's TearDown
    // frees it.
    km::DedicatedLogCreate(5000);
    km::DedicatedLogSetVisibleLines(100);
    GetCommandLine().lDedicated = 1;
    g_sGameState = GAMESTATE_MENU;
    km::_datastream stop = Command(GCC_STOPSESSION);
    Run(stop);
    EXPECT_EQ(steps, (std::vector<std::string>{"leave session", "host dedicated session", "reset packages"}));
    EXPECT_EQ(g_sGameState, GAMESTATE_MENU);
    EXPECT_EQ(g_bSkipRestOfFrame, 1);
    // The menu script is switched to its main menu and then sent to entry 0. The blank after the 0
    // comes from how print writes a number, not from the script's strings.
    EXPECT_EQ(printed, "main menu\nentry 0 \n");
    // The text may be null, and building a std::string from null is undefined, so an empty one
    // stands in.
    EXPECT_NE(std::string(km::DedicatedLogGetText() ? km::DedicatedLogGetText() : "")
                  .find("Starting next session..."),
              std::string::npos);
    EXPECT_NE(logText().find("processing GCC_STOPSESSION...\n"), std::string::npos);
}

// From a running game the session is left first and the level ended after it; only then does the
// menu get its mouse callbacks and its drag distance of 32. Nothing is hosted, because this is no
// dedicated server.
TEST_F(GameControl, StopSessionInTheGameReturnsToTheMenu)
{
    g_sGameState = GAMESTATE_GAME;
    g_strLevelName = "Levels\\l1\\l1.ini";
    km::_datastream stop = Command(GCC_STOPSESSION);
    Run(stop);
    EXPECT_EQ(steps, (std::vector<std::string>{"leave session", "release level", "clear level state",
                                               "menu mouse callbacks"}));
    EXPECT_EQ(g_sGameState, GAMESTATE_MENU);
    EXPECT_EQ(sDragDistance, 32);
    EXPECT_TRUE(g_strLevelName.empty());
}

TEST_F(GameControl, LoadAndSaveNamesStayInsideSavegames)
{
    // A bare name gets the folder put in front. A folder already there is matched without regard
    // to case or kind of slash and written back in one form, so "SaveGames/q0.sg" becomes
    // "savegames\q0.sg".
    const std::pair<const char*, const char*> accepted[] = {
        {"save001.sg", "savegames\\save001.sg"},
        {"savegames\\save002.sg", "savegames\\save002.sg"},
        {"SaveGames/q0.sg", "savegames\\q0.sg"},
    };
    for (const auto& [name, confined] : accepted) {
        std::string out;
        EXPECT_TRUE(ConfineSaveGameName(name, out)) << name;
        EXPECT_EQ(out, confined);
    }
    // Refused are empty names, the folder alone, absolute paths, drive letters and every ".."
    // part, even behind a valid folder prefix.
    for (const char* refused : {"", "savegames\\", "..\\TKLog.txt", "savegames\\..\\..\\x.sg", "/etc/passwd",
                                "C:\\x.sg", "savegames/../Tarvok.ini"}) {
        std::string out;
        EXPECT_FALSE(ConfineSaveGameName(refused, out)) << refused;
    }

    km::_datastream load = Command(GCC_LOADGAME);
    // The pause byte is present, so the payload is complete and the name alone is the reason for
    // the refusal.
    load.writeString("..\\..\\home\\x.sg").writeUChar(1);
    Run(load);
    km::_datastream save = Command(GCC_STOREGAME);
    save.writeString("../Tarvok.ini").writeString("x");
    Run(save);
    EXPECT_TRUE(steps.empty());
    EXPECT_FALSE(g_bSkipRestOfFrame) << "a refused load changes nothing";
    EXPECT_NE(logText().find("[E] load game: '..\\..\\home\\x.sg' is no save game name"), std::string::npos);
}

// GCC_LOADGAME_ALT takes the same payload as GCC_LOADGAME, a name and a pause byte, and the hook
// receives the name with the folder added.
TEST_F(GameControl, LoadWithItsPauseByteAndSaveThatReportsOnlySuccess)
{
    km::_datastream load = Command(GCC_LOADGAME_ALT);
    load.writeString("save003.sg").writeUChar(1);
    Run(load);
    EXPECT_EQ(steps, std::vector<std::string>{"load savegames\\save003.sg"});
    EXPECT_TRUE(g_bPaused) << "byte 1 leaves the loaded game paused";
    EXPECT_EQ(g_bSkipRestOfFrame, 1);

    steps.clear();
    km::_datastream save = Command(GCC_STOREGAME);
    save.writeString("save004.sg").writeString("before the bridge");
    Run(save);
    EXPECT_EQ(steps, std::vector<std::string>{"save savegames\\save004.sg before the bridge"});
    EXPECT_EQ(printed, "saved\n");
    printed.clear();
    // The same command runs again with only the hook's result changed, so the missing "saved" line
    // can come only from the failure.
    saveSucceeds = false;
    Run(save);
    EXPECT_EQ(printed, "") << "a failed save never tells the menu it was saved";
}

TEST_F(GameControl, EngineRestartChecksTheSizeAndIgnoresTheWindowHandle)
{
    // The enumeration callback reports success and adds no adapters, so the one record filled in
    // below, with 1920 x 1080 as its only mode, decides which sizes are possible.
    CDisplayModeListD3D9 modes([](std::vector<platform::render::AdapterInfo>&) { return true; });
    DisplayAdapterRecord adapter;
    adapter.formats.resize(2);
    DisplayModeRecord mode;
    mode.width = 1920;
    mode.height = 1080;
    adapter.formats[0].push_back(mode);
    modes.adapters.push_back(adapter);
    CDisplayModeList* savedModes = g_pDisplayModes;
    g_pDisplayModes = &modes;
    std::vector<GfxEngineInitRequest> restarts;
    GetFrameHooks().window.restartGraphicsEngine = [&](const GfxEngineInitRequest& r) {
        restarts.push_back(r);
        return true;
    };
    const auto init = [](const std::vector<int32_t>& values) {
        km::_datastream d = Command(GCC_GFXENGINE_INIT);
        for (int32_t v : values)
            d.writeLong(v);
        return d;
    };
    // One bad side at a time: a width of 0, a negative height, a width above 1920 and a height
    // above 1080. None may reach the restart hook.
    const std::vector<std::vector<int32_t>> refused{{0x1234, 1, 0, 768, 16, 0, 0, 0},
                                                    {0x1234, 1, 1024, -5, 16, 0, 0, 0},
                                                    {0x1234, 1, 4096, 768, 16, 0, 0, 0},
                                                    {0x1234, 1, 1024, 2000, 16, 0, 0, 0}};
    for (const std::vector<int32_t>& values : refused) {
        km::_datastream d = init(values);
        Run(d);
    }
    EXPECT_TRUE(restarts.empty());
    EXPECT_NE(logText().find("[E] GCC_GFXENGINE_INIT: 4096 x 768 is no display size"), std::string::npos);

    // The eight values go by position: the second is the full screen flag, the third and fourth
    // are the size, and the last two become value7 and value8. 7 and 9 show that any nonzero
    // number counts as true for the flags, while value8 keeps its 3 as a number.
    km::_datastream ok = init({0x1234, 7, 1024, 768, 16, 5, 9, 3});
    Run(ok);
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_TRUE(restarts[0].fullScreen);
    EXPECT_EQ(restarts[0].width, 1024);
    EXPECT_EQ(restarts[0].height, 768);
    EXPECT_TRUE(restarts[0].value7);
    EXPECT_EQ(restarts[0].value8, 3);
    EXPECT_NE(logText().find("MC_MASTER: GCC_GFXENGINE_INIT...\n"), std::string::npos);
    g_pDisplayModes = savedModes;
}

// Killing a session queues message 13 for all and sends it before the session is left; in the
// other order there would be no session to send it in. Leaving uses the immediate route instead,
// with message 12 followed by the local player's number, 3.
TEST_F(GameControl, SessionCommandsWriteTheirMessages)
{
    km::_datastream kill = Command(GCC_KILLSESSION);
    Run(kill);
    EXPECT_EQ(steps, (std::vector<std::string>{"queued short 13", "send queued", "clear session flag",
                                               "leave session"}));
    EXPECT_NE(logText().find("processing GCC_KILLSESSION...\n"), std::string::npos);
    steps.clear();
    km::_datastream leave = Command(GCC_LEAVESESSION);
    Run(leave);
    EXPECT_EQ(steps, (std::vector<std::string>{"immediate short 12", "immediate short 3", "send immediate",
                                               "leave session"}));
}

TEST_F(GameControl, SmallCommandsChangeWhatTheySay)
{
    std::vector<bool> pauses;
    GetFrameHooks().units.setPause = [&](bool p) { pauses.push_back(p); };
    std::vector<int32_t> restarts;
    GetFrameHooks().level.restartMap = [&](int32_t v) { restarts.push_back(v); };
    std::vector<bool> shown;
    GetFrameHooks().window.showMainWindow = [&](bool show) { shown.push_back(show); };
    std::vector<bool> switches;
    // Both flags go into one list, so one switch adds two entries, full screen first.
    GetFrameHooks().window.switchDisplayMode = [&](bool fs, bool sw) {
        switches.push_back(fs);
        switches.push_back(sw);
    };
    GetFrameHooks().view.refreshTerrainCache = note("terrain cache");

    for (int32_t v : {1, 0}) {
        km::_datastream pause = Command(GCC_PAUSE);
        pause.writeLong(v);
        Run(pause);
    }
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    km::_datastream speed = Command(GCC_SETSPEED);
    speed.writeFloat(3.0f);
    Run(speed);
    EXPECT_FLOAT_EQ(speedFactor, 3.0f);
    km::_datastream restart = Command(GCC_RESTARTMAP);
    restart.writeLong(7);
    Run(restart);
    EXPECT_EQ(restarts, std::vector<int32_t>{7});
    for (int32_t code : {GCC_SHOWWINDOW, GCC_HIDEWINDOW}) {
        km::_datastream d = Command(code);
        Run(d);
    }
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    km::_datastream sw = Command(GCC_GFXENGINE_SWITCHFS);
    // The complete payload is byte, long, long, byte. The size appears in the log line, but the
    // hook gets only the two flags; the terrain cache is refreshed as part of the same command.
    sw.writeUChar(1).writeLong(640).writeLong(480).writeUChar(1);
    Run(sw);
    EXPECT_EQ(switches, (std::vector<bool>{true, true}));
    EXPECT_EQ(steps, std::vector<std::string>{"terrain cache"});
    EXPECT_NE(logText().find("MC_MASTER: GCC_GFXENGINE_SWITCHFS fs:1 x:640 y:480 swfs:1...\n"),
              std::string::npos);
    km::_datastream time = Command(GCC_SETSCRIPTTIME);
    time.writeFloat(4.5f);
    Run(time);
    EXPECT_FLOAT_EQ(g_gameScript->fSliceFactor, 4.5f);
    // Codes without a handler still carry two numbers here, to show that their arguments cause
    // nothing either. steps keeps the one entry from the display switch above.
    for (int32_t unknown : {4, 12, 39, 52, -1}) {
        km::_datastream d = Command(unknown);
        d.writeLong(1).writeLong(2);
        Run(d);
    }
    km::_datastream dump = Command(GCC_DUMPSCRIPT);
    dump.writeLong(0);
    Run(dump);
    EXPECT_EQ(steps, std::vector<std::string>{"terrain cache"})
        << "unknown codes and the dump change nothing";
}

// Quitting sets its flag and starts both fades: the music goes to volume 0 over 16000 ms, and the
// screen colour is still 0 right after the command.
TEST_F(GameControl, QuitStartsTheMusicAndScreenFade)
{
    std::vector<std::pair<float, int32_t>> fades;
    GetShellSound().musicFadeTo = [&](float target, int32_t ms) { fades.emplace_back(target, ms); };
    km::_datastream quit = Command(GCC_QUIT);
    Run(quit);
    EXPECT_EQ(g_bQuitting, 1);
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_EQ(fades[0].first, 0.0f);
    EXPECT_EQ(fades[0].second, 16000);
    EXPECT_EQ(g_screenFade.getColor(), 0u) << "the screen fade starts transparent";
}

TEST_F(GameControl, TheMainMenuGuiCommandRestartsTheMenuScript)
{
    bool exists = false;
    // The hook reads exists at each call, so the same command can run first without and then with
    // a GUI.
    GetFrameHooks().gui.mainMenuGuiExists = [&] { return exists; };
    GetFrameHooks().gui.rebuildMainMenuGui = note("rebuild gui");
    km::_datastream gui = Command(GCC_MAINMENUGUI);
    Run(gui);
    EXPECT_TRUE(steps.empty()) << "without a GUI manager only the menu script restarts";
    EXPECT_TRUE(g_menuScript->isRunning());
    exists = true;
    Run(gui);
    EXPECT_EQ(steps, std::vector<std::string>{"rebuild gui"});
}

// The level name decides whether there is anything to end. While it is empty EndLevel returns
// false and leaves even the speed of 4 alone, though this program is the host.
TEST_F(GameControl, EndLevelWithoutALevelDoesNothing)
{
    GetShellNet().isHost = [] { return true; };
    speedFactor = 4.0f;
    EXPECT_FALSE(EndLevel());
    EXPECT_TRUE(steps.empty());
    EXPECT_FLOAT_EQ(speedFactor, 4.0f);

    g_strLevelName = "Levels\\l1\\l1.ini";
    g_strMapDisplayName = "First";
    g_lGameTick = 5000;
    // Starting from colour 0 makes the change to opaque black at the end visible.
    g_screenFade = CColorFade(0);
    EXPECT_TRUE(EndLevel());
    EXPECT_TRUE(g_strLevelName.empty());
    EXPECT_TRUE(g_strMapDisplayName.empty());
    EXPECT_FLOAT_EQ(speedFactor, 2.0f);
    // The host queues message 71 with the speed and the tick before the level is released. The
    // speed in it is already the restored 2, not the 4 that was set above.
    EXPECT_EQ(steps, (std::vector<std::string>{"queued short 71", "queued float 2.000000", "queued long 5000",
                                               "release level", "clear level state"}));
    EXPECT_EQ(g_screenFade.getColor(), CColorFade::kOpaqueBlack);
}

} // namespace
