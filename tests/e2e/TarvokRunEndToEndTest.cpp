// The game program running in a minimal installation without a display: the dedicated server hosts
// its session for clients on loopback and ends in order on a signal; the menu frames run a start
// script that quits the game.
#include "kmgen_lib/itemDbWriter.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/LevelFixture.h"
#include "support/LoopbackPort.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Child = testsupport::ChildRunner;

// Where the lines stand in the text, in order; npos for a missing one.
std::vector<size_t> Positions(const std::string& text, const std::vector<std::string>& lines)
{
    // Each search starts again from the beginning of the text, so an entry is the first place its
    // line stands, whatever the lines before it gave. The order of the lines is left for the
    // caller to compare.
    std::vector<size_t> at;
    for (const std::string& line : lines)
        at.push_back(text.find(line));
    return at;
}

// The copied program with the least it needs to start: settings with the network ports, the item
// data base, the load and console scripts and an empty level folder. The registry stays here.
class TarvokRun : public ::testing::Test
{
protected:
    // An ASSERT that fails in here makes googletest skip the test body, so the tests can rely on
    // the ports, the item data base and the scripts being there.
    void SetUp() override
    {
        install = dir.mkdir("install");
        // The program runs from a copy because the tests read what it leaves beside itself:
        // TKLog.txt, TKNetLog.txt and the savegames folder.
        fs::copy_file(TARVOK_PROGRAM, install + "/Tarvok");
        // TCP and UDP number their ports separately, so each kind is asked for on its own. Clients
        // join on the first and the query goes to the second.
        tcpPort = testsupport::FreeLoopbackPort(SOCK_STREAM);
        udpPort = testsupport::FreeLoopbackPort(SOCK_DGRAM);
        ASSERT_GT(tcpPort, 0);
        ASSERT_GT(udpPort, 0);
        dir.write("install/Tarvok.ini",
                  "[General]\nLanguage=en\n[MultiPlayer]\nportSession=" + std::to_string(tcpPort) +
                      "\nportUdp=" + std::to_string(udpPort) + "\n");
        // The two rows are all the item data these runs get: "none" without values and "HU_Worker"
        // with 3 in column 1.
        km::CItemDbWriter items({"name", "class"});
        items.addRow("none", {});
        items.addRow("HU_Worker", {{1, km::ItemDbValue::Int(3)}});
        ASSERT_TRUE(items.write((install + "/tkdb.idb").c_str())) << items.getErrorText();
        // The doubled backslash leaves \n in the written file, so it is the script's own string
        // that holds the escape, not a line break inside the script source.
        dir.write("install/scripts/loadGfx.script",
                  "function Load_AtAppStart()\n{\n    print(\"load script ran\\n\");\n}\n");
        dir.write("install/scripts/console.script", "function consoleInit()\n{\n}\n");
        dir.mkdir("install/Levels");
        // The dummy drivers are SDL's own and need neither a screen nor a sound device. The
        // registry file lies beside the install folder, in the same temporary directory.
        headless.env = {{"SDL_VIDEODRIVER", "dummy"},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"KM_HEADLESS", "1"},
                        {"KM_REGISTRY_FILE", dir / "registry.ini"}};
    }

    // Reads the file anew at each call. The tests that check the closing lines call it after the
    // child has ended, when those lines have been written.
    std::string log() const { return testsupport::ReadFile(install + "/TKLog.txt"); }

    // A level "demo" of 512 x 384 pixels on one ground tile set, with the level script named.
    void writeDemoLevel(const std::string& script)
    {
        testsupport::LevelFixture fixture(install);
        ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground"));
        ASSERT_TRUE(fixture.addBuildingTileSets());
        testsupport::FixtureLevel level;
        level.id = "demo";
        level.displayName = "Demo";
        level.width = 512;
        level.height = 384;
        level.tileSets = {"ground.tsn"};
        // With an empty name the key is left out of the level altogether instead of being written
        // with no value.
        if (!script.empty())
            level.iniKeys["script"] = script;
        ASSERT_TRUE(fixture.writeLevel(level));
    }

    // Declared first, so it is destroyed after the other members. The child processes are locals
    // of the test bodies and are gone before it.
    testsupport::TempDir dir;
    std::string install;
    // The environment shared by the game and server runs. A test that needs one more variable
    // copies this and adds to the copy.
    testsupport::ChildOptions headless;
    int tcpPort = 0;
    int udpPort = 0;
};

// The order of the entries is the expected order in the log: the signal test compares each
// position with the one before it, so a new line has to go in at its place.
const std::vector<std::string> kExitLines{
    "** Entering GameExit()...", "Freeing dedicated log...",  "Releasing gfx caches...",
    "Unloading dynamic gfx...",  "Unloading standard gfx...", "Unloading standard 3d gfx...",
    "Deleting route map...",     "Deleting add map...",       "ReleaseCDSound()...",
    "ClipCursor()...",           "Updating logs()..."};

} // namespace

// Runs the server twice, once per signal. Each round waits for the hosted session, queries it,
// joins it with one client, stops the server while that client is still connected, and then reads
// the log for the order of the exit steps.
TEST_F(TarvokRun, DedicatedServerHostsHeadlessAndEndsInOrderOnASignal)
{
    // The network log is off unless asked for: the second run writes it too.
    for (const bool withNetLog : {false, true}) {
        // The signal is tied to the log setting, so two rounds cover both signals: SIGINT without
        // the network log, SIGTERM with it.
        const int signal = withNetLog ? SIGTERM : SIGINT;
        SCOPED_TRACE(withNetLog ? "SIGTERM, network log" : "SIGINT");
        // Both rounds share one install folder, so the old logs go first; otherwise lines of the
        // first round could satisfy the second. In the first round there is nothing to remove,
        // which fs::remove does not treat as an error.
        fs::remove(install + "/TKLog.txt");
        fs::remove(install + "/TKNetLog.txt");
        std::vector<std::string> args{"-ds:test", "-lfi"};
        if (withNetLog)
            args.push_back("-lnfi");
        Child server(install + "/Tarvok", args, headless);
        // The dedicated log and its statistics reach standard output; the statistics follow the
        // first frame, which runs once the session is hosted.
        ASSERT_TRUE(server.waitForOutput("Tarvok: started dedicated server...\n")) << server.output();
        // This is an ASSERT because the query and the join below need a session that is already
        // hosted.
        ASSERT_TRUE(server.waitForOutput("  vfps: ")) << server.output();

        // The query goes to the UDP port and its answer names the TCP port, so this one line
        // checks that the server took both numbers from the settings file.
        Child query(NETPEER_PROGRAM, {"query", "127.0.0.1:" + std::to_string(udpPort)});
        // The answer counts the host among the players: nobody joined yet of 4 (+1).
        EXPECT_TRUE(query.waitForOutput("dedicated session 1/5 v0 port " + std::to_string(tcpPort)))
            << query.output();
        Child client(NETPEER_PROGRAM, {"join", "127.0.0.1:" + std::to_string(tcpPort), "--name", "Bob"});
        EXPECT_TRUE(client.waitForOutput("sThisPlayer(clientNo) = 1")) << client.output();
        EXPECT_TRUE(server.waitForOutput("new player accepted...\n")) << server.output();

        // Both rounds use the same two ports, so the server has to have ended before the next one
        // starts. The client was not told to leave, so its "session ended" below comes from the
        // server's end.
        EXPECT_EQ(server.stop(signal), 0) << server.output();
        EXPECT_TRUE(client.waitForOutput("session ended")) << client.output();
        const std::string text = log();
        const std::vector<size_t> at = Positions(text, kExitLines);
        for (size_t i = 0; i < at.size(); ++i) {
            // The missing case must stop the test before the comparison: npos is the largest
            // size_t, so a missing line would count as coming after anything and pass the
            // EXPECT_LT.
            ASSERT_NE(at[i], std::string::npos) << kExitLines[i] << "\n" << text;
            if (i > 0) {
                EXPECT_LT(at[i - 1], at[i]) << kExitLines[i] << " comes after " << kExitLines[i - 1];
            }
        }
        EXPECT_EQ(text.find("Fade out and stop sounds..."), std::string::npos)
            << "no sound on a dedicated server";
        if (!withNetLog) {
            EXPECT_FALSE(fs::exists(install + "/TKNetLog.txt"));
            continue;
        }
        const std::string netLog = testsupport::ReadFile(install + "/TKNetLog.txt");
        // rfind with position 0 can only match at the very start, so this asks whether the network
        // log begins with the header, without searching the rest of the text.
        EXPECT_EQ(netLog.rfind("\n\n\n************************************************\n*** Start:\n", 0), 0u)
            << netLog;
    }
}

// No signal is sent here: the game has to reach the menu, run the script given with -rf and end by
// itself with code 0.
TEST_F(TarvokRun, AStartScriptQuitsFromTheMenuFrames)
{
    dir.write("install/GUI/main_menu.txt", "panel screen { size 640 480 position 0 0\n"
                                           "  panel background { size 100% 100% position 0 0 }\n"
                                           "  panel gameLogo { size 64 32 position 8 8 }\n"
                                           "  panel mainMenu { size 320 240 position 8 48 }\n"
                                           "}\n");
    // The menu script supplies both main and menu_update; the second is empty because this test
    // needs nothing from the menu itself.
    dir.write("install/scripts/menu.script", "function main()\n{\n    print(\"menu script runs\\n\");\n}\n\n"
                                             "function menu_update()\n{\n}\n");
    dir.write("install/scripts/quit.script", "game::exit ();\n");
    Child game(install + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/quit.script"}, headless);
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    const std::string text = log();
    // The first menu frame loads the sounds; the quit fades out over later frames, then the exit runs.
    const size_t menu = text.find("[i] Loading sounds...");
    const size_t exit = text.find("** Entering GameExit()...");
    ASSERT_NE(menu, std::string::npos) << text;
    ASSERT_NE(exit, std::string::npos) << text;
    EXPECT_LT(menu, exit);
    EXPECT_EQ(text.find("[E] start script"), std::string::npos) << text;
    const std::string last = "Updating logs()...\n";
    // Guards the subtraction below: the sizes are unsigned, so a log shorter than the 19
    // characters of the last line would wrap to a huge offset and substr would throw.
    ASSERT_GE(text.size(), last.size()) << text;
    // Compares the tail of the log rather than searching it, so nothing may be written after the
    // last exit step.
    EXPECT_EQ(text.substr(text.size() - last.size()), last) << text;
}

TEST_F(TarvokRun, DedicatedServerHostsALobby)
{
    Child server(install + "/Tarvok", {"-ds:test", "-lfi"}, headless);
    ASSERT_TRUE(server.waitForOutput("  vfps: ")) << server.output();
    const std::string address = "127.0.0.1:" + std::to_string(tcpPort);
    Child bob(NETPEER_PROGRAM,
              {"join", address, "--name", "Bob", "--ready", "--say", "hi", "--players", "3"});
    // Cleo is started only after Bob has his number, because numbers follow the order of joining;
    // started together, either could become 1.
    ASSERT_TRUE(bob.waitForOutput("sThisPlayer(clientNo) = 1")) << bob.output();
    Child cleo(NETPEER_PROGRAM, {"join", address, "--name", "Cleo", "--players", "3"});
    ASSERT_TRUE(cleo.waitForOutput("sThisPlayer(clientNo) = 2")) << cleo.output();
    // Both lists have to show both names, so Bob must also learn of Cleo, who joined after him.
    for (Child* client : {&bob, &cleo}) {
        EXPECT_TRUE(client->waitForOutput("1:'Bob'")) << client->output();
        EXPECT_TRUE(client->waitForOutput("2:'Cleo'")) << client->output();
    }
    // The dedicated log shows the lobby's status lines.
    EXPECT_TRUE(server.waitForOutput("Player 'Bob' is ready...\n")) << server.output();
    // Looked for in Cleo's output, not in Bob's, so the line has to have travelled through the
    // session to another client.
    EXPECT_TRUE(cleo.waitForOutput("chat: <Bob> hi\n")) << cleo.output();
    EXPECT_EQ(server.stop(SIGINT), 0) << server.output();
}

TEST_F(TarvokRun, DedicatedServerStartsTheLevelAClientAsksFor)
{
    // Without a level script, the start depends only on the client's request and the level files.
    // The id "demo" written here is the one the client passes with --start.
    writeDemoLevel("");
    Child server(install + "/Tarvok", {"-ds:test", "-lfi"}, headless);
    ASSERT_TRUE(server.waitForOutput("  vfps: ")) << server.output();
    Child bob(NETPEER_PROGRAM, {"join", "127.0.0.1:" + std::to_string(tcpPort), "--name", "Bob", "--ready",
                                "--start", "demo", "--players", "1"});
    ASSERT_TRUE(bob.waitForOutput("sThisPlayer(clientNo) = 1")) << bob.output();
    EXPECT_TRUE(server.waitForOutput("Starting map 'demo'...")) << server.output();
    EXPECT_TRUE(server.waitForOutput("Waiting for other players...")) << server.output();
    EXPECT_TRUE(server.waitForOutput("   ok. All players found...")) << server.output();
    EXPECT_TRUE(bob.waitForOutput("NETMSG_STARTLEVEL: the level starts\n")) << bob.output();
    EXPECT_EQ(server.stop(SIGINT), 0) << server.output();
    const std::string text = log();
    // The search minds upper and lower case, so the lowercase "waiting for other players..." is
    // not met by the capitalised line waited for above.
    const std::vector<size_t> at =
        Positions(text, {"Starting map 'demo'...", "reading level-data...", "init & compiling AI...",
                         "waiting for other players...", "synchronizing...", "o]"});
    for (size_t i = 0; i < at.size(); ++i) {
        ASSERT_NE(at[i], std::string::npos) << i << "\n" << text;
        if (i > 0) {
            EXPECT_LT(at[i - 1], at[i]) << i;
        }
    }
    // The single player test expects this same line in its log; here its absence is the point.
    EXPECT_EQ(text.find("precaching..."), std::string::npos) << "no min tiles on a dedicated server";
}

// Effects are what a machine draws, so a dedicated server makes none: the level script's markers
// (a frame and a text, each an effect of the spawner) are made in single player and refused on the
// server that runs the same level for a client.
TEST_F(TarvokRun, ADedicatedServerMakesNoEffects)
{
    dir.write("install/GUI/main_menu.txt", "panel screen { size 640 480 position 0 0\n"
                                           "  panel mainMenu { size 320 240 position 8 48 }\n"
                                           "}\n");
    dir.write("install/scripts/menu.script", "function main()\n{\n}\n\nfunction menu_update()\n{\n}\n");
    dir.write("install/scripts/start.script", "game::startMap(\"demo\", \"Demo\");\n");
    // The level names its script with a backslash while the file is written under Levels/ with a
    // slash, so these runs also need the game to find the file through the backslash form.
    writeDemoLevel("Levels\\demo.script");
    // The script prints what the two calls return, so one line tells both cases apart: "1 1" when
    // the effects are made and "0 0" when they are refused.
    dir.write("install/Levels/demo.script",
              "function main()\n{\n    string made;\n    game::initend();\n"
              "    made.create(\"effects made: %d %d\\n\", dbgAddFrameObject(100, 100, 10, 3), "
              "dbgAddStringObject(120, 100, \"hit\"));\n    print(made);\n}\n");
    {
        // The block ends the single player game before the server starts in the same install
        // folder. This level script does not quit, so the game has to be stopped with a signal.
        Child game(install + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/start.script"}, headless);
        EXPECT_TRUE(game.waitForOutput("effects made: 1 1\n")) << game.output();
        EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    }
    Child server(install + "/Tarvok", {"-ds:test", "-lfi"}, headless);
    ASSERT_TRUE(server.waitForOutput("  vfps: ")) << server.output();
    Child bob(NETPEER_PROGRAM, {"join", "127.0.0.1:" + std::to_string(tcpPort), "--name", "Bob", "--ready",
                                "--start", "demo", "--players", "1"});
    EXPECT_TRUE(server.waitForOutput("effects made: 0 0\n")) << server.output();
    EXPECT_EQ(server.stop(SIGINT), 0) << server.output();
}

TEST_F(TarvokRun, AStartScriptStartsTheLevelInSinglePlayer)
{
    dir.write("install/GUI/main_menu.txt", "panel screen { size 640 480 position 0 0\n"
                                           "  panel mainMenu { size 320 240 position 8 48 }\n"
                                           "}\n");
    dir.write("install/scripts/menu.script", "function main()\n{\n}\n\nfunction menu_update()\n{\n}\n");
    dir.write("install/scripts/start.script", "game::startMap(\"demo\", \"Demo\");\n");
    writeDemoLevel("Levels\\demo.script");
    // The level runs a second of game time, then quits from the game state.
    dir.write("install/Levels/demo.script", "function main()\n{\n    game::initend();\n    print(\"level main runs\\n\");\n"
                                             "    thread::sleep(1000);\n    print(\"level quits\\n\");\n"
                                             "    game::exit();\n}\n");
    const std::string trace = dir / "trace.txt";
    // A copy, so the trace variable is added without changing the shared options.
    testsupport::ChildOptions options = headless;
    options.env["KM_STATE_TRACE"] = trace;
    Child game(install + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/start.script"}, options);
    ASSERT_TRUE(game.waitForOutput("level main runs")) << game.output();
    EXPECT_TRUE(game.waitForOutput("level quits")) << game.output();
    // The quit fades out over the game frames and ends the program as from the menu.
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    const std::string text = log();
    const std::vector<size_t> at =
        Positions(text, {"Starting map 'demo'...", "reading level-data...", "precaching...", " mts cached - (",
                         "init & compiling AI...", "** Entering GameExit()...", "Updating logs()..."});
    // Only the presence of the lines is checked here, not their order.
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << i << "\n" << text;
    EXPECT_NE(game.output().find("level main runs"), std::string::npos) << game.output();
    EXPECT_EQ(game.output().find("[E] kmgapi"), std::string::npos) << "every draw inside a scene\n" << game.output();
    const std::string traced = testsupport::ReadFile(trace);
    EXPECT_EQ(traced.rfind("tick ", 0), 0u) << traced;
    // The level is written without any placed objects, hence the count of 0.
    EXPECT_NE(traced.find(" objects 0 crc "), std::string::npos) << traced;
}

// The console script switches every developer view on; the level script runs 200 frames with the
// sector grid, the cache viewer's list and the frame counter going through their values.
TEST_F(TarvokRun, EveryDeveloperViewDrawsInARunningLevel)
{
    dir.write("install/GUI/main_menu.txt", "panel screen { size 640 480 position 0 0\n"
                                           "  panel mainMenu { size 320 240 position 8 48 }\n"
                                           "}\n");
    dir.write("install/scripts/menu.script", "function main()\n{\n}\n\nfunction menu_update()\n{\n}\n");
    dir.write("install/scripts/start.script", "game::startMap(\"demo\", \"Demo\");\n");
    std::string views = "function consoleInit()\n{\n";
    // Each entry holds both arguments of one call: "545, 2" becomes the script line dbgsetvar(545,
    // 2);.
    for (const char* on : {"5, 1", "258, 1", "261, 1", "513, 1", "520, 1", "521, 1", "528, 1", "530, 1", "531, 1",
                           "533, 1", "545, 2", "768, 1"})
        views += std::string("    dbgsetvar(") + on + ");\n";
    // Takes the place of the empty console script from SetUp, so it has to be written before the
    // game starts.
    dir.write("install/scripts/console.script", views + "}\n");
    writeDemoLevel("Levels\\demo.script");
    // The values repeat every 18 frames. Variables 768, 530 and 545 are 1, 1, 1 at i = 0, then 9,
    // 3, 1 at i = 8 and 1, 1, 2 at i = 9; 200 frames go through the cycle eleven times.
    dir.write("install/Levels/demo.script", "function main()\n{\n    int i;\n    game::initend();\n    print(\"views on \", dbggetvar(521), dbggetvar(531), dbggetvar(533), \"\\n\");\n"
                                             "    for (i = 0, i < 200, i++)\n    {\n"
                                             "        dbgsetvar(768, 1 + i % 9);\n"
                                             "        dbgsetvar(530, 1 + i % 3);\n"
                                             "        dbgsetvar(545, 1 + i % 2);\n"
                                             "        thread::sleep(1);\n    }\n"
                                             "    print(\"level quits\\n\");\n    game::exit();\n}\n");
    Child game(install + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/start.script"}, headless);
    // The loop does not touch these three variables, so the ones printed come from the console
    // script, which must have run before the level script.
    ASSERT_TRUE(game.waitForOutput("views on 1 1 1")) << game.output();
    EXPECT_TRUE(game.waitForOutput("level quits")) << game.output();
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    EXPECT_EQ(game.output().find("[E]"), std::string::npos) << game.output();
    EXPECT_EQ(game.output().find("Error"), std::string::npos) << game.output();
    EXPECT_EQ(log().find("[E]"), std::string::npos) << log();
}

// A level saved by its script in one run is loaded by the start script of the next: the level
// script goes on after its save with its local value, and the state checksum the trace writes at
// the load is the one it wrote at the save.
TEST_F(TarvokRun, AGameSavedInOneRunLoadsInTheNextWithTheSameState)
{
    dir.write("install/GUI/main_menu.txt", "panel screen { size 640 480 position 0 0\n"
                                           "  panel mainMenu { size 320 240 position 8 48 }\n"
                                           "}\n");
    dir.write("install/scripts/menu.script", "function main()\n{\n}\n\nfunction menu_update()\n{\n}\n");
    dir.write("install/scripts/start.script", "game::startMap(\"demo\", \"Demo\");\n");
    // Two rounds of escaping: the four backslashes here are two in the script file and one in the
    // name the game gets, the same name the level script saves under.
    dir.write("install/scripts/load.script", "print(\"loading the save\\n\");\ngame::load(\"savegames\\\\e2e.sg\");\n");
    writeDemoLevel("Levels\\demo.script");
    // The local goes from 41 to 42 before the save. The second run can print "after the save 42"
    // without "saving 42" only if the value and the place in the script come from the save.
    dir.write("install/Levels/demo.script", "function main()\n{\n    int n;\n    game::initend();\n    n = 41;\n"
                                             "    thread::sleep(500);\n    n = n + 1;\n    print(\"saving \", n, \"\\n\");\n"
                                             "    game::save(\"savegames\\\\e2e.sg\", \"e2e\");\n    thread::sleep(400);\n"
                                             "    print(\"after the save \", n, \"\\n\");\n    game::exit();\n}\n");
    // The state part of the trace's line ("objects N crc C") and the tick it names.
    const auto checksumLine = [](const std::string& trace, const std::string& what) {
        // For "saved tick 30 objects 2 crc 9" this gives " objects 2 crc 9". The tick is left out
        // so that the save and the load can be compared by state alone. A missing line gives an
        // empty string.
        const size_t at = trace.find(what + " tick ");
        const size_t state = at == std::string::npos ? at : trace.find(" objects ", at);
        return state == std::string::npos ? std::string() : trace.substr(state, trace.find('\n', at) - state);
    };
    const auto tickOf = [](const std::string& trace, const std::string& what) {
        const size_t at = trace.find(what + " tick ");
        // The 6 is the length of " tick ", so reading starts at the first digit, and atoi stops at
        // the space after the number.
        return at == std::string::npos ? -1 : std::atoi(trace.c_str() + at + what.size() + 6);
    };
    // The tick of the last world tick before the line: the world state a save holds.
    const auto worldTickBefore = [](const std::string& trace, const std::string& what) {
        const size_t at = trace.find(what + " tick ");
        // Searches backwards from the found line. The line break in the pattern keeps it to lines
        // that begin with "tick", so the "saved tick" line itself does not match.
        const size_t tick = at == std::string::npos ? at : trace.rfind("\ntick ", at);
        return tick == std::string::npos ? -1 : std::atoi(trace.c_str() + tick + 6);
    };

    const std::string firstTrace = dir / "first.txt";
    testsupport::ChildOptions options = headless;
    options.env["KM_STATE_TRACE"] = firstTrace;
    {
        Child game(install + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/start.script"}, options);
        ASSERT_TRUE(game.waitForOutput("after the save 42")) << game.output();
        EXPECT_EQ(game.waitForExit(), 0) << game.output();
        EXPECT_NE(game.output().find("saving 42"), std::string::npos) << game.output();
    }
    ASSERT_TRUE(fs::exists(install + "/savegames/e2e.sg")) << log();
    const std::string saved = checksumLine(testsupport::ReadFile(firstTrace), "saved");
    // Without this stop, a trace with no "saved" line and one with no "loaded" line would both
    // give an empty string and compare equal below.
    ASSERT_FALSE(saved.empty()) << testsupport::ReadFile(firstTrace);
    const int savedWorldTick = worldTickBefore(testsupport::ReadFile(firstTrace), "saved");

    const std::string secondTrace = dir / "second.txt";
    // Each run traces to its own file, so the "loaded" line is looked for only in what the second
    // run wrote.
    options.env["KM_STATE_TRACE"] = secondTrace;
    Child game(install + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/load.script"}, options);
    ASSERT_TRUE(game.waitForOutput("after the save 42")) << game.output() << log();
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
    EXPECT_EQ(game.output().find("saving 42"), std::string::npos) << "the script goes on after its save\n"
                                                                 << game.output();
    const std::string text = log();
    EXPECT_NE(text.find("loading save game 'savegames"), std::string::npos) << text;
    EXPECT_EQ(text.find("[E] loading save game"), std::string::npos) << text;
    // Equal object counts and checksums show that the load rebuilt the state that was saved; the
    // tick is compared on its own below.
    EXPECT_EQ(checksumLine(testsupport::ReadFile(secondTrace), "loaded"), saved) << testsupport::ReadFile(secondTrace);
    EXPECT_EQ(tickOf(testsupport::ReadFile(secondTrace), "loaded"), savedWorldTick)
        << "the load goes on from the saved world's tick\n"
        << testsupport::ReadFile(secondTrace);
}
