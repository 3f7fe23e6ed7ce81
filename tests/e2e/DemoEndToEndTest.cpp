// The demo installation run by the real game, headless: to its main menu and out again, the
// dedicated server until Ctrl+C, music and GUI sounds on the silent output, damaged files that
// stop with a clear error.
#include "e2e/DemoGame.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace demowindow;

// The installation starts to its first menu frame, where the start script ends the game through
// the normal exit sequence; the log's last line is the sequence's last.
TEST(DemoInstallation, StartsHeadlessToTheMenuAndQuits)
{
    SKIP_WITHOUT_DEMO();
    Game game(OwnDemo(), {"-nosound", "-lf", "-rf:scripts/quit.script"}, kHeadless);
    ASSERT_TRUE(game.waitForOutput("quit.script: leaving the game")) << game.output();
    const long long menuMs = game.msSinceStart();
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    const std::string log = LogOf(OwnDemo());
    EXPECT_TRUE(LogEndsWithExitLine(log)) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
    EXPECT_FALSE(Contains(game.output(), "[E] start-up")) << game.output();
    // Every frame step a running game goes through is filled before the first frame.
    EXPECT_FALSE(Contains(log, "[E] seams")) << log.substr(0, 4000);
    std::printf("start to the first menu frame, intro videos included: %lld ms\n", menuMs);
}

// Without a display nothing is drawn that nobody could see: the intro videos and the menu frames
// of a headless start to the menu and out again reach the null device, which rasterises none of
// them. The device trace, asked for here, closes the run with both counts.
TEST(DemoInstallation, AHeadlessRunRasterisesNothing)
{
    SKIP_WITHOUT_DEMO();
    std::map<std::string, std::string> env = kHeadless;
    env["KM_GFX_TRACE"] = "1";
    Game game(OwnDemo(), {"-nosound", "-lf", "-rf:scripts/quit.script"}, env);
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    const size_t at = game.output().rfind("(i) render: ");
    ASSERT_NE(at, std::string::npos) << game.output();
    unsigned long long draws = 0, rasterised = 0;
    ASSERT_EQ(std::sscanf(game.output().c_str() + at,
                          "(i) render: %llu draws reached the devices, %llu rasterised", &draws, &rasterised),
              2)
        << game.output().substr(at);
    EXPECT_GT(draws, 0u) << "the frames ran";
    EXPECT_EQ(rasterised, 0u);
}

// "-ds:<name>" hosts the dedicated session on the ports of "Tarvok.ini", answers a LAN query and
// ends cleanly on SIGINT. The copy's ports are free ones, so other servers may run meanwhile.
TEST(DemoInstallation, DedicatedServerHostsUntilInterrupted)
{
    SKIP_WITHOUT_DEMO();
    const int tcpPort = testsupport::FreeLoopbackPort(SOCK_STREAM), udpPort = testsupport::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_TRUE(tcpPort > 0 && udpPort > 0);
    ASSERT_TRUE(testsupport::SetInstallationPorts(OwnDemo(), tcpPort, udpPort));
    Game server(OwnDemo(), {"-lf", "-ds:demo"}, kHeadless);
    ASSERT_TRUE(server.waitForOutput("started dedicated server")) << server.output();

    testsupport::TempDir dir;
    const std::string queryOut = dir / "query.txt";
    const std::string command = std::string(NETPEER_PROGRAM) + " query 127.0.0.1:" + std::to_string(udpPort) +
                                " --wait 3000 > " + queryOut + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string found = testsupport::ReadFile(queryOut);
    EXPECT_TRUE(Contains(found, "dedicated session ") && Contains(found, " port " + std::to_string(tcpPort)))
        << found;

    server.signal(SIGINT);
    EXPECT_EQ(server.waitForExit(20000), 0) << server.output();
    EXPECT_TRUE(LogEndsWithExitLine(LogOf(OwnDemo()))) << LogOf(OwnDemo());
    // The banner names the way out that exists without a window; the exit unloads no graphics the
    // server never loaded, and so has nothing to warn about.
    EXPECT_TRUE(Contains(server.output(), "Ctrl+C")) << server.output();
    EXPECT_FALSE(Contains(server.output() + LogOf(OwnDemo()), "[W] UnloadGFXList")) << server.output();
}

// The menu script's music streams from the start, and the sound a button click posts (GUI sound
// code 1) plays the item data base's click sound. Without intro videos, with the music silenced
// at once, the silent output hears the click's frames on top of what the music left before.
TEST(DemoSound, MusicStreamsAndTheClickSoundPlays)
{
    SKIP_WITHOUT_DEMO();
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    dir.write("demo/scripts/music.script", "print(\"music stream playing: \", snd::isPlaying(" + std::to_string(kMusicSlot) +
                                               "), \"\\n\");\ngame::exit();\n");
    // The null output mixes in real time: the scripts wait until the 60 ms click has played.
    dir.write("demo/scripts/click.script",
              "sound::setVolMusic(0.0);\nguielem::playSfx(1);\nthread::sleep(300);\ngame::exit();\n");
    dir.write("demo/scripts/silent.script", "sound::setVolMusic(0.0);\nthread::sleep(300);\ngame::exit();\n");

    Game music(demo, {"-lf", "-rf:scripts/music.script"}, kHeadless);
    EXPECT_TRUE(music.waitForOutput("music stream playing")) << music.output();
    std::printf("start to the first menu frame without intro videos: %lld ms\n", music.msSinceStart());
    EXPECT_EQ(music.waitForExit(), 0) << music.output();
    EXPECT_TRUE(Contains(music.output(), "music stream playing: 1")) << music.output();
    const long long musicFrames = NonSilentFrames(music.output());
    EXPECT_GT(musicFrames, 0) << music.output();

    Game silent(demo, {"-lf", "-rf:scripts/silent.script"}, kHeadless);
    EXPECT_EQ(silent.waitForExit(), 0) << silent.output();
    const long long silentFrames = NonSilentFrames(silent.output());

    Game click(demo, {"-lf", "-rf:scripts/click.script"}, kHeadless);
    EXPECT_EQ(click.waitForExit(), 0) << click.output();
    const long long clickFrames = NonSilentFrames(click.output());
    // How much music is heard before the script mutes it depends on the machine's load, so the
    // click shows in its loudness: far above anything the music reaches.
    EXPECT_GT(clickFrames, 0) << click.output();
    EXPECT_GT(OutputPeak(click.output()), 2 * OutputPeak(music.output())) << click.output();
    std::printf("non-silent frames: music %lld, silenced music %lld, silenced music and a click %lld; peaks: music "
                "%d, click %d\n",
                musicFrames, silentFrames, clickFrames, OutputPeak(music.output()), OutputPeak(click.output()));
}

// The first menu frame loads the units' and the announcer's voices: all of them in the demo, and a
// copy that lost one file says which and starts all the same.
TEST(DemoSound, VoicesLoadAtTheFirstMenuFrame)
{
    SKIP_WITHOUT_DEMO();
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    Game whole(demo, {"-lf", "-rf:scripts/quit.script"}, kHeadless);
    EXPECT_EQ(whole.waitForExit(), 0) << whole.output();
    EXPECT_FALSE(Contains(whole.output() + LogOf(demo), "[E]")) << whole.output() << LogOf(demo);

    fs::remove(demo + "/SFX/lng/en/cyborg/die1.wav");
    Game missing(demo, {"-lf", "-rf:scripts/quit.script"}, kHeadless);
    EXPECT_EQ(missing.waitForExit(), 0) << missing.output();
    const std::string line = "[E] could not load unit voice: 'sfx\\lng\\en\\cyborg\\die1.wav'";
    EXPECT_TRUE(Contains(missing.output() + LogOf(demo), line)) << missing.output() << LogOf(demo);
}


// Damaged files never crash the game: each stops with its error where the player sees it. A
// damaged level is left for the menu, where Ctrl+C ends the game in order.
TEST(DemoInstallation, DamagedFilesGiveAClearErrorNeverACrash)
{
    SKIP_WITHOUT_DEMO();
    struct Damage
    {
        const char* what;
        std::function<void(const std::string& demo)> damage;
        int exitCode;
        const char* expected; // in the output or the log
        const char* report = nullptr; // a file the error screen writes
        bool playsLevel = false;      // the run starts the demo level as "Play" does
    };
    const std::vector<Damage> table = {
        {"a cut item data base",
         [](const std::string& demo) { fs::resize_file(demo + "/tkdb.idb", fs::file_size(demo + "/tkdb.idb") / 2); },
         1, "[E] start-up: LoadSettings (the item data base) failed"},
        {"a broken main menu mark-up",
         [](const std::string& demo) {
             std::string text = testsupport::ReadFile(demo + "/GUI/main_menu.txt");
             text.replace(text.find("color panelFill"), 5, "colour");
             std::ofstream(demo + "/GUI/main_menu.txt", std::ios::binary | std::ios::trunc) << text;
         },
         0, "'colour' : unknown symbol found when looking for resources", "GUI/parse_error.txt"},
        {"a missing menu script", [](const std::string& demo) { fs::remove(demo + "/scripts/menu.script"); }, 0,
         "Error in InitMenuScript:"},
        {"a missing main menu mark-up", [](const std::string& demo) { fs::remove(demo + "/GUI/main_menu.txt"); },
         1, "[E] start-up: the main menu's mark-up \"GUI\\main_menu.txt\" cannot be read"},
        {"a missing start-up script", [](const std::string& demo) { fs::remove(demo + "/scripts/loadGfx.script"); },
         1, "[E] start-up: the load script \"scripts\\loadGfx.script\" failed"},
        {"a cut object file of the level",
         [](const std::string& demo) { fs::resize_file(demo + "/Levels/demo.OBD", 1000); }, 0,
         "[E] level start: the object file 'Levels\\demo.OBD' cannot be read; the level is left", nullptr, true},
        {"a missing tile set of the level", [](const std::string& demo) { fs::remove(demo + "/GFX/DemoTerrain.tsn"); },
         0, "[E] level start: the tile set 'GFX\\DemoTerrain.tsn' cannot be loaded; the level is left", nullptr, true},
        {"a level script that does not compile",
         [](const std::string& demo) {
             std::ofstream(demo + "/Levels/demo.script", std::ios::binary | std::ios::trunc)
                 << "function main()\n{\n    game::initend(;\n}\n";
         },
         0, "[E] level start: the level script cannot run: Levels\\demo.script(3): Error in parameter", nullptr, true},
    };
    for (const Damage& row : table) {
        SCOPED_TRACE(row.what);
        testsupport::TempDir dir;
        const std::string demo = CopyDemo(dir, false);
        row.damage(demo);
        if (row.playsLevel) {
            dir.write("demo/scripts/play.script", "game::startMap(\"demo\", \"Three Fronts\");\n");
            Game game(demo, {"-nosound", "-lf", "-rf:scripts/play.script"}, kHeadless);
            EXPECT_TRUE(WaitForLog(demo, row.expected, game)) << game.output() << LogOf(demo);
            EXPECT_TRUE(WaitForLog(demo, "processing GCC_STOPSESSION...", game)) << "the level was not left";
            EXPECT_EQ(game.stop(SIGINT), row.exitCode) << game.output();
            EXPECT_FALSE(Contains(game.output() + LogOf(demo), "AddressSanitizer")) << game.output();
            continue;
        }
        Game game(demo, {"-nosound", "-lf", "-rf:scripts/quit.script"}, kHeadless);
        EXPECT_EQ(game.waitForExit(), row.exitCode) << game.output();
        EXPECT_EQ(game.signalled(), 0);
        const std::string seen = game.output() + LogOf(demo);
        EXPECT_TRUE(Contains(seen, row.expected)) << seen;
        EXPECT_FALSE(Contains(seen, "AddressSanitizer")) << seen;
        if (row.report) {
            EXPECT_TRUE(Contains(testsupport::ReadFile(demo + "/" + row.report), row.expected));
        }
    }
}

// Without a display and without KM_HEADLESS the game says so in one line and ends with exit code 1
// instead of running unseen; unknown options are named, and "--help" lists the options.
TEST(DemoInstallation, NoDisplayUnknownOptionsAndHelpAreAnswered)
{
    SKIP_WITHOUT_DEMO();
    Game blind(OwnDemo(), {"-nosound", "-Bogus", "-SC:x"}, {}, {"KM_HEADLESS", "SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"});
    EXPECT_EQ(blind.waitForExit(), 1) << blind.output();
    EXPECT_TRUE(Contains(blind.output(), "[W] unknown option '-Bogus'")) << blind.output();
    EXPECT_TRUE(Contains(blind.output(), "[W] unknown option '-SC:x'")) << blind.output();
    EXPECT_TRUE(Contains(blind.output(), "[E] start-up: no display for the game's window;")) << blind.output();
    EXPECT_TRUE(Contains(blind.output(), "-ds:<session name>")) << blind.output();

    Game help(OwnDemo(), {"--help"}, kHeadless);
    EXPECT_EQ(help.waitForExit(), 0) << help.output();
    EXPECT_TRUE(Contains(help.output(), "usage: Tarvok [options]")) << help.output();
    EXPECT_TRUE(Contains(help.output(), "-sc:<file>")) << help.output();
}

// The checks README.md and docs/DEMO-DATA.md give for the installation work as written from the
// folders they name: guicheck in the built installation's folder, the compile check from anywhere.
// Both only read the installation.
TEST(DemoInstallation, TheDocumentedChecksPass)
{
    SKIP_WITHOUT_DEMO();
    testsupport::TempDir dir;
    const std::string out = dir / "out.txt";
    const std::string guicheck = "cd '" + BuiltDemo() + "' && ../src/programs/guicheck \"GUI\\\\main_menu.txt\" > '" + out + "' 2>&1";
    EXPECT_EQ(std::system(guicheck.c_str()), 0) << testsupport::ReadFile(out);
    EXPECT_TRUE(Contains(testsupport::ReadFile(out), "panel \"screen\"")) << testsupport::ReadFile(out);

    Game check(BuiltDemo(), {"-sc:scripts/menu.script"}, kHeadless);
    EXPECT_EQ(check.waitForExit(), 1) << check.output();
    EXPECT_TRUE(Contains(check.output(), "Success: 0 errors found.")) << check.output();
}

// "-lf" writes the log as the game goes: it holds the start-up while the menu runs, so a killed
// game leaves what happened.
TEST(DemoInstallation, TheLogGrowsWhileTheGameRuns)
{
    SKIP_WITHOUT_DEMO();
    testsupport::TempDir dir;
    const std::string demo = CopyDemo(dir, false);
    Game game(demo, {"-nosound", "-lf"}, kHeadless);
    ASSERT_TRUE(game.waitForOutput("Console ready.")) << game.output();
    std::string log;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until && !Contains(log, "Loading standard gfx...")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = LogOf(demo);
    }
    EXPECT_TRUE(game.running());
    EXPECT_TRUE(Contains(log, "Loading standard gfx...")) << log;
    EXPECT_EQ(game.stop(SIGKILL), -1);
    EXPECT_TRUE(Contains(LogOf(demo), "Loading standard gfx...")) << "the log outlives a killed game";
}
