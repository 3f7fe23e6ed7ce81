// The demo level "demo" (Three Fronts) of the demo installation, run by the real programs:
// levelinfo loads it as the level start does and prints what stands on it; the game starts it
// headless as the menu's "Play" does and runs it in the game state; the dedicated server starts it
// for a client on loopback.
#include "e2e/OwnDemo.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/DemoStock.h"
#include "support/LoopbackPort.h"
#include "support/StateTrace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();

bool LevelBuilt()
{
    return testsupport::DemoLevelBuilt(kDemo);
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!LevelBuilt())                                                                                       \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

// levelinfo's "  party P group G (NAME): N" lines: count by party and type name.
std::map<int, std::map<std::string, int>> Placements(const std::string& out)
{
    std::map<int, std::map<std::string, int>> parties;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int party = 0, group = 0, count = 0;
        char name[64] = {};
        if (std::sscanf(line.c_str(), "  party %d group %d (%63[^)]): %d", &party, &group, name, &count) == 4)
            parties[party][name] = count;
    }
    return parties;
}

const std::map<std::string, std::string> kHeadless{
    {"KM_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

std::vector<std::string> Lines(const std::string& text)
{
    return testsupport::TextLines(text);
}

// The level start call of the menu's "Play" (menu_play in scripts\menu.script), so the test starts
// the level exactly as the button does.
std::string PlayCall(const std::string& demo)
{
    const std::string script = testsupport::ReadFile(demo + "/scripts/menu.script");
    const size_t function = script.find("function menu_play()");
    const size_t call = script.find("game::startMap(", function);
    if (function == std::string::npos || call == std::string::npos)
        return {};
    return script.substr(call, script.find('\n', call) - call);
}

// A copy of the demo installation whose "scripts/play.script" starts the level as the menu's
// "Play" does; empty when the menu script has no such call.
std::string PlayableCopy(testsupport::TempDir& dir)
{
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    const std::string play = PlayCall(demo);
    if (play.empty())
        return "";
    dir.write("demo/scripts/play.script", play + "\n");
    return demo;
}

// The type rows of each race's objects.
const std::map<int, std::set<int>> kRaceRows = {
    {1, {1, 3, 4, 7, 13, 16, 19, 32, 489, 852}}, // Humans
    {2, {324, 328, 334, 343}}, // AI race
    {3, {684, 687, 707, 709, 712, 976}}, // Cult, with its pods
};

// The trace's "pos <uid> <x> <y> party <p> type <row>" lines of its first traced tick: the type
// rows by party.
std::map<int, std::set<int>> StartObjects(const std::vector<std::string>& trace)
{
    std::map<int, std::set<int>> parties;
    for (size_t i = 1; i < trace.size() && trace[i].rfind("pos ", 0) == 0; ++i) {
        unsigned uid = 0;
        int x = 0, y = 0, party = 0, row = 0;
        if (std::sscanf(trace[i].c_str(), "pos %u %d %d party %d type %d", &uid, &x, &y, &party, &row) == 5)
            parties[party].insert(row);
    }
    return parties;
}

} // namespace

// The level loads as the level start loads it: its map, the terrain set and the three building
// sets in their slots, and the start placements of the three races and the resource fields.
TEST(DemoLevel, LoadsWithThePlacementsOfThreeParties)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner info(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo"});
    ASSERT_EQ(info.waitForExit(), 0) << info.output();
    const std::string out = info.output();
    EXPECT_NE(out.find("level: demo \"Three Fronts\""), std::string::npos) << out;
    EXPECT_NE(out.find("map: 2048 x 2048 pixels, 64 x 64 tiles"), std::string::npos) << out;
    for (const char* slot : {"slot 0: GFX\\DemoTerrain.tsn tiles 6", "slot 1: GFX\\HumanBuildings.tsn",
                             "slot 2: GFX\\AIBuildings.tsn", "slot 3: GFX\\CultBuildings.tsn"})
        EXPECT_NE(out.find(slot), std::string::npos) << slot << "\n" << out;
    EXPECT_EQ(out.find("[W]"), std::string::npos) << out;
    EXPECT_EQ(out.find("[E]"), std::string::npos) << out;

    const auto parties = Placements(out);
    const std::map<std::string, int> humans = {{"GROUP_HU_BUILDBOT", 2},
                                               {"GROUP_HU_EXTRACTOR", 1},
                                               {"GROUP_HU_TROOPER", 3},
                                               {"GROUP_HU_TRANSPORTER", 1},
                                               {"GROUP_HU_ARTILLERY", 2},
                                               {"GROUP_HU_BARRACK", 1},
                                               {"GROUP_HU_EXTRACTORSTATION", 1},
                                               {"GROUP_HU_SILO", 1},
                                               {"GROUP_HU_SUPPLY", 1},
                                               {"GROUP_HU_WALL", 1}};
    const std::map<std::string, int> ai = {
        {"GROUP_AI_WORKER", 2}, {"GROUP_AI_TROOPER", 3}, {"GROUP_AI_STATION", 1}, {"GROUP_AI_PLATE", 1}};
    const std::map<std::string, int> cult = {
        {"GROUP_CU_HUB", 1}, {"GROUP_CU_FORGE", 1}, {"GROUP_CU_SLAVE", 2}, {"GROUP_CU_CULTIST", 2},
        {"GROUP_CU_CYBORG", 3}, {"GROUP_PROP_POD", 5}};
    // The resource fields and the snare belong to no party.
    const std::map<std::string, int> fields = {
        {"GROUP_RES_EB_GREEN", 3}, {"GROUP_RES_YB_YELLOW", 3}, {"GROUP_RES_CB_BLUE", 3}, {"GROUP_PROP_SNARE", 1}};
    ASSERT_EQ(parties.size(), 4u) << out;
    EXPECT_EQ(parties.at(1), humans) << out;
    EXPECT_EQ(parties.at(2), ai) << out;
    EXPECT_EQ(parties.at(3), cult) << out;
    EXPECT_EQ(parties.at(0), fields) << out;
    // The cliffs and the lake split the ground units' regions from the open map.
    EXPECT_NE(out.find("region map 1: sectors "), std::string::npos) << out;
}

// "Play" starts the level headless: the level start reads its files, its script's "main" runs and
// the world ticks in the game state, where the state trace writes every tick. Objects of parties
// 1 to 3 belong to their party's race; once the level start creates the placed objects, every
// race stands on the map. Ctrl+C ends the game in order.
TEST(DemoLevel, PlayStartsTheLevelHeadlessAndItsScriptRuns)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    const std::string play = PlayCall(demo);
    ASSERT_NE(play, "") << "no game::startMap in menu_play of scripts\\menu.script";
    EXPECT_EQ(play.rfind("game::startMap(\"demo\"", 0), 0u) << play;
    dir.write("demo/scripts/play.script", play + "\n");
    const std::string tracePath = dir / "trace.txt";
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_STATE_TRACE"] = tracePath;
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs")) << game.output();

    // Thirty ticks of the game state.
    std::vector<std::string> trace;
    long long firstTickMs = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int ticks = 0;
    while (ticks < 30 && std::chrono::steady_clock::now() < until && game.running()) {
        trace = Lines(testsupport::ReadFile(tracePath));
        ticks = 0;
        for (const std::string& line : trace)
            ticks += line.rfind("tick ", 0) == 0 ? 1 : 0;
        if (ticks > 0 && firstTickMs < 0)
            firstTickMs = game.msSinceStart();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(ticks, 30) << game.output();
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    std::printf("start of the program to the level's first tick in the game state: %lld ms\n", firstTickMs);

    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    for (const char* step : {"Starting map 'demo'...", "reading level-data...", "init & compiling AI..."})
        EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
    // Every step of the level start is there (a missing one is skipped with a warning).
    EXPECT_EQ(log.find("is not part of this build yet"), std::string::npos) << log;
    int objects = 0;
    unsigned crc = 0;
    ASSERT_EQ(std::sscanf(trace[0].c_str(), "tick %*d objects %d crc %x", &objects, &crc), 2) << trace[0];
    EXPECT_GT(objects, 0);
    const auto parties = StartObjects(trace);
    for (const auto& [party, rows] : parties) {
        if (!kRaceRows.count(party))
            continue;
        for (int row : rows) {
            EXPECT_TRUE(kRaceRows.at(party).count(row))
                << "party " << party << " has an object of row " << row;
        }
    }
    for (const auto& [party, rows] : kRaceRows)
        EXPECT_TRUE(parties.count(party)) << "no object of party " << party << " at the start";
}

// The dedicated server starts the level a client asks for: both sides pass the start barrier.
TEST(DemoLevel, TheDedicatedServerStartsItForAClient)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    const int tcpPort = testsupport::FreeLoopbackPort(SOCK_STREAM),
              udpPort = testsupport::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(tcpPort, 0);
    ASSERT_GT(udpPort, 0);
    ASSERT_TRUE(testsupport::SetInstallationPorts(demo, tcpPort, udpPort));

    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner server(demo + "/Tarvok", {"-ds:demo", "-lfi"}, options);
    ASSERT_TRUE(server.waitForOutput("  vfps: ")) << server.output();
    testsupport::ChildRunner bob(NETPEER_PROGRAM, {"join", "127.0.0.1:" + std::to_string(tcpPort), "--name",
                                                   "Bob", "--ready", "--start", "demo", "--players", "1"});
    EXPECT_TRUE(server.waitForOutput("Starting map 'demo'...")) << server.output();
    EXPECT_TRUE(server.waitForOutput("   ok. All players found...")) << server.output();
    EXPECT_TRUE(bob.waitForOutput("NETMSG_STARTLEVEL: the level starts\n")) << bob.output();
    EXPECT_EQ(server.stop(SIGINT), 0) << server.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_NE(log.find("reading level-data..."), std::string::npos) << log;
    EXPECT_EQ((server.output() + log).find("[E]"), std::string::npos) << server.output() << log;
}

// Inside the running level a client's world requests against the rules drop that client alone,
// with the host's "[E]" line, while the other plays on; a message only clients take is skipped and
// its sender kept. Once the last client has left, the server ends the level and hosts its next
// session, where the next round begins: one round per case, all in one server.
TEST(DemoLevel, AClientBreakingTheRulesInsideTheLevelIsDroppedAloneAndTheServerHostsItsNextSession)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    const int tcpPort = testsupport::FreeLoopbackPort(SOCK_STREAM),
              udpPort = testsupport::FreeLoopbackPort(SOCK_DGRAM);
    ASSERT_GT(tcpPort, 0);
    ASSERT_GT(udpPort, 0);
    ASSERT_TRUE(testsupport::SetInstallationPorts(demo, tcpPort, udpPort));

    struct Case
    {
        const char* verdict;
        const char* hostLine; // nullptr: the host keeps the sender and says nothing
    };
    const std::vector<Case> cases = {
        {"a move in another player's name: dropped",
         "NETMSG_ITIF_NEWDESTINATION names player 1, sent by player 2"},
        {"an upgrade of object 9000: dropped", "NETMSG_UPGRADEUPGRADESLOT: object 9000 of player 2"},
        {"a selection of negative length: dropped", "message 220 has a negative length"},
        {"a selection past the package end: dropped", "message 220 reaches past the package end"},
        {"a client's order to delete every object: ignored", nullptr},
    };
    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner server(demo + "/Tarvok", {"-ds:demo", "-lfi"}, options);
    ASSERT_TRUE(server.waitForOutput("  vfps: ")) << server.output();
    const std::string address = "127.0.0.1:" + std::to_string(tcpPort);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].verdict);
        // Bob joins first and gets player 1, so Eve is player 2 in every round. The table holds the
        // server's own record as well: the level starts when both are in.
        testsupport::ChildRunner bob(NETPEER_PROGRAM,
                                     {"join", address, "--name", "Bob", "--start", "demo", "--players", "3",
                                      "--level-say", "still here", "--wait", "20000"});
        ASSERT_TRUE(bob.waitForOutput("sThisPlayer(clientNo) = 1")) << bob.output() << server.output();
        testsupport::ChildRunner eve(NETPEER_PROGRAM,
                                     {"join", address, "--name", "Eve", "--players", "3", "--world-hostile",
                                      std::to_string(k), "--wait", "3000"});
        ASSERT_TRUE(eve.waitForOutput(std::string("hostile: ") + cases[k].verdict + "\n", 90000))
            << eve.output() << server.output();
        EXPECT_TRUE(bob.waitForOutput("chat: <Bob> still here")) << bob.output();
        EXPECT_TRUE(bob.running()) << bob.output();
        if (cases[k].hostLine)
            EXPECT_EQ(eve.waitForExit(), 0) << eve.output();
        else
            EXPECT_TRUE(eve.running()) << eve.output();
        eve.stop(SIGTERM);
        EXPECT_EQ(bob.stop(SIGTERM), 0) << bob.output();
        ASSERT_TRUE(server.waitForLine("Starting next session...")) << server.output();
        if (cases[k].hostLine) {
            const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
            EXPECT_NE(log.find(std::string(" dropped: ") + cases[k].hostLine + "\n"), std::string::npos)
                << log;
        }
    }
    EXPECT_EQ(server.stop(SIGINT), 0) << server.output();
    // Nobody else was dropped: one line for each request that drops its sender.
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    size_t drops = 0;
    for (size_t at = log.find("[E] connection "); at != std::string::npos;
         at = log.find("[E] connection ", at + 1))
        ++drops;
    EXPECT_EQ(drops, 4u) << log;
}

// Units find their way on the level's ground: the route server leads from the Human base to the
// AI base around the ridge of cliffs between them without crossing an impassable cell, and an
// order through command groups brings the Human party's units to a point near their base.
TEST(DemoLevel, RoutesLeadAroundTheCliffsAndUnitsFollowAnOrder)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner route(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--route", "500,460,1540,440"});
    ASSERT_EQ(route.waitForExit(), 0) << route.output();
    EXPECT_NE(route.output().find("route walk: 0 impassable cells met"), std::string::npos) << route.output();
    // The ridge stands from x 960 to 1087 down to y 639: the way passes below it.
    bool belowTheRidge = false;
    int points = 0;
    for (const std::string& line : Lines(route.output())) {
        int x = 0, y = 0;
        if (std::sscanf(line.c_str(), "  point %d, %d", &x, &y) == 2) {
            ++points;
            belowTheRidge = belowTheRidge || (x >= 900 && x <= 1150 && y >= 640);
        }
    }
    EXPECT_GE(points, 3) << route.output();
    EXPECT_TRUE(belowTheRidge) << route.output();

    // The artillery comes from the south of the base at its own pace, the transporter from the north.
    testsupport::ChildRunner order(LEVELINFO_PROGRAM,
                                   {e2e::OwnDemo(false), "demo", "--ticks", "900", "--order", "go", "420,620"});
    ASSERT_EQ(order.waitForExit(), 0) << order.output();
    EXPECT_NE(order.output().find("group of party 1 goid"), std::string::npos) << order.output();
    for (const std::string& line : Lines(order.output()))
        if (line.rfind("  group of party 1 ", 0) == 0) {
            EXPECT_NE(line.find("members 9 "), std::string::npos) << line;
            EXPECT_NE(line.find(" arrived 9"), std::string::npos) << line;
        }
}

// Every placed building of the demo joins a resource network of its own party when it is placed;
// levelinfo lists them as the network log records them. The level's buildings stand on their grid
// as placed: the start realigns none of them.
TEST(DemoLevel, PlacedBuildingsJoinTheirPartysResourceNetworks)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner info(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--ticks", "20"});
    ASSERT_EQ(info.waitForExit(), 0) << info.output();
    int networks = -1;
    std::set<int> parties;
    for (const std::string& line : Lines(info.output())) {
        std::sscanf(line.c_str(), "resource networks: %d", &networks);
        int index = 0, number = 0, party = 0;
        if (std::sscanf(line.c_str(), " -> i:%d: no:%d (%*f,%*f,%*f,%*f) sP:%d,", &index, &number, &party) ==
            3) {
            EXPECT_EQ(index, number) << line;
            EXPECT_NE(line.find(" objs(objnr): "), std::string::npos) << line;
            parties.insert(party);
        }
    }
    EXPECT_GT(networks, 0) << info.output();
    for (int party : {1, 2, 3})
        EXPECT_TRUE(parties.count(party)) << "party " << party << "\n" << info.output();
    EXPECT_EQ(info.output().find("misaligned object found"), std::string::npos) << info.output();
}

// What levelinfo --build reports of an order given to a party's builders.
struct BuildReport
{
    int members = 0;
    int paid[4] = {-1, -1, -1, -1}; // green, red, blue, yellow
    int finished = -1;              // ms of event 307
    int lastState = 0;
    unsigned energy = 0, maxEnergy = 0;
    std::set<int> working; // builders seen with their work clock running
};

BuildReport ReadBuildReport(const std::string& out)
{
    BuildReport r;
    for (const std::string& line : Lines(out)) {
        std::sscanf(line.c_str(), "members: %d", &r.members);
        std::sscanf(line.c_str(), "build order: paid %d,%d,%d,%d", &r.paid[0], &r.paid[1], &r.paid[2],
                    &r.paid[3]);
        std::sscanf(line.c_str(), "event 307 at %d ms", &r.finished);
        int ms = 0, progress = 0, state = 0, number = 0;
        if (std::sscanf(line.c_str(), "construction: %d ms progress %d ms energy %u/%u state %d", &ms,
                        &progress, &r.energy, &r.maxEnergy, &state) == 5)
            r.lastState = state;
        if (std::sscanf(line.c_str(), "builder %d at %d ms: state CMD_BUILD_UNIT", &number, &ms) == 2 &&
            line.find("work timer on") != std::string::npos)
            r.working.insert(number);
    }
    return r;
}

// A barrack ordered on open ground fits and is paid; the Human build bots walk to it, work on it
// and their points finish it (two builders: 1.5 s of progress a second, so the 32-second build
// ends well within the minute); the AI race's workers raise their station the same way. On the
// lake the order is refused.
TEST(DemoLevel, BuildersRaiseAnOrderedBuilding)
{
    SKIP_WITHOUT_LEVEL();
    struct Case
    {
        const char* order;
        int party;
        int cost;
        int kind; // the price slot the race pays with: green 0, yellow 3
    };
    for (const Case& c :
         {Case{"GROUP_HU_BARRACK,700,300", 1, 150, 0}, Case{"GROUP_AI_STATION,1500,300", 2, 200, 3}}) {
        testsupport::ChildRunner info(LEVELINFO_PROGRAM,
                                      {e2e::OwnDemo(false), "demo", "--ticks", "3750", "--build", c.order});
        ASSERT_EQ(info.waitForExit(), 0) << info.output();
        const std::string out = info.output();
        EXPECT_NE(out.find("placement: fits\n"), std::string::npos) << out;
        EXPECT_NE(out.find("units of party " + std::to_string(c.party)), std::string::npos) << out;
        const BuildReport r = ReadBuildReport(out);
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_EQ(r.paid[kind], kind == c.kind ? c.cost : 0) << kind << "\n" << out;
        EXPECT_GE(r.members, 1) << out;
        EXPECT_EQ(r.working.size(), 2u) << "both builders work on it\n" << out;
        EXPECT_GT(r.finished, 0) << out;
        EXPECT_LT(r.finished, 60000) << out;
        EXPECT_EQ(r.lastState, 2) << out;
        EXPECT_GT(r.energy, r.maxEnergy * 3 / 4) << out;
        EXPECT_LE(r.energy, r.maxEnergy) << out;
        std::printf("%s: finished at %d ms, energy %u/%u\n", c.order, r.finished, r.energy, r.maxEnergy);
    }

    testsupport::ChildRunner lake(LEVELINFO_PROGRAM,
                                  {e2e::OwnDemo(false), "demo", "--ticks", "1", "--build", "GROUP_HU_BARRACK,1000,1000"});
    ASSERT_EQ(lake.waitForExit(), 0) << lake.output();
    EXPECT_NE(lake.output().find("placement: refused\n"), std::string::npos) << lake.output();
    EXPECT_EQ(lake.output().find("members:"), std::string::npos) << lake.output();
}

// The player trains a unit at each race's training building: the building, selected as a click
// selects it, shows one button, the race's fighter, clickable once the start resources have
// arrived; its click through the HUD click step queues the fighter and pays the building's network
// in the race's resource, and the fighter stands beside the building after its training.
TEST(DemoLevel, EachRacesTrainingMenuTrainsItsFighter)
{
    SKIP_WITHOUT_LEVEL();
    struct Case
    {
        const char* building;
        int party;
        int fighter;
        const char* paid;
        int trainingMs;
    };
    for (const Case& c : {Case{"GROUP_HU_BARRACK", 1, 13, "50,0,0,0", 6000},
                          Case{"GROUP_AI_STATION", 2, 328, "0,0,0,55", 6000},
                          Case{"GROUP_CU_FORGE", 3, 709, "0,0,60,0", 7000}}) {
        SCOPED_TRACE(c.building);
        testsupport::ChildRunner info(LEVELINFO_PROGRAM,
                                      {e2e::OwnDemo(false), "demo", "--ticks", "1000", "--train", c.building});
        ASSERT_EQ(info.waitForExit(), 0) << info.output();
        const std::string out = info.output();
        EXPECT_NE(out.find("menu: position 0 code 0 value " + std::to_string(c.fighter) + " selectable 1\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(", pressed 1, queued 1, paid " + std::string(c.paid) + "\n"), std::string::npos)
            << out;
        const size_t trained = out.find("trained: object ");
        ASSERT_NE(trained, std::string::npos) << out;
        int number = 0, party = 0, x = 0, y = 0, distance = 0, ms = 0;
        ASSERT_EQ(std::sscanf(out.c_str() + trained,
                              "trained: object %d of party %d at %d,%d, %d from the building, at %d ms",
                              &number, &party, &x, &y, &distance, &ms),
                  6)
            << out;
        EXPECT_EQ(party, c.party) << out;
        EXPECT_LT(distance, 200) << "beside the building\n" << out;
        // The unit emerges in 255 steps of the training time divided by 255 in whole ms: a time
        // that is no multiple of 255 ends a little before the click plus the training time.
        const size_t clicked = out.find("train: clicked at ");
        ASSERT_NE(clicked, std::string::npos) << out;
        const int clickMs = std::atoi(out.c_str() + clicked + std::strlen("train: clicked at "));
        EXPECT_GE(ms, clickMs + 255 * (c.trainingMs / 255)) << out;
        EXPECT_LT(ms, 1000 + 2 * c.trainingMs) << out;
    }
}

// Each race's worker, selected as a click selects it, shows a placing button for each building of
// its race's build list, in the list's order.
TEST(DemoLevel, EachRacesWorkerOffersItsRacesBuildings)
{
    SKIP_WITHOUT_LEVEL();
    struct Case
    {
        const char* worker;
        std::vector<int> buildings;
    };
    for (const Case& c : {Case{"GROUP_HU_BUILDBOT", {16, 19, 489, 32, 852}}, Case{"GROUP_AI_WORKER", {334}},
                          Case{"GROUP_CU_SLAVE", {684, 712}}}) {
        SCOPED_TRACE(c.worker);
        testsupport::ChildRunner info(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--ticks", "1000", "--train", c.worker});
        ASSERT_EQ(info.waitForExit(), 0) << info.output();
        std::vector<std::string> menu;
        for (const std::string& line : Lines(info.output()))
            if (line.rfind("menu: ", 0) == 0)
                menu.push_back(line.substr(0, line.find(" selectable")));
        std::vector<std::string> expected;
        for (size_t k = 0; k < c.buildings.size(); ++k)
            expected.push_back("menu: position " + std::to_string(k) + " code 0 value " +
                               std::to_string(c.buildings[k]));
        EXPECT_EQ(menu, expected) << info.output();
    }
}

// A group ordered across the demo map arrives in formation: its type's row width and slot
// spacing lay the members side by side, none on top of another, all near the point.
TEST(DemoLevel, AGroupOrderEndsInFormation)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner order(LEVELINFO_PROGRAM,
                                   {e2e::OwnDemo(false), "demo", "--ticks", "1500", "--order", "640,900"});
    ASSERT_EQ(order.waitForExit(), 0) << order.output();
    std::map<int, std::vector<std::pair<float, float>>> units;
    std::map<int, int> widths;
    int row = 0;
    bool after = false;
    for (const std::string& line : Lines(order.output())) {
        int members = 0, width = 0, direction = 0;
        char current[64] = {};
        if (std::sscanf(line.c_str(), "  group type %d members %d width %d direction %d current %63s", &row,
                        &members, &width, &direction, current) == 5) {
            after = true;
            widths[row] = width;
        }
        int number = 0, type = 0;
        float x = 0.0f, y = 0.0f;
        if (after && std::sscanf(line.c_str(), "    unit %d type %d at %f, %f", &number, &type, &x, &y) == 4)
            units[type].push_back({x, y});
    }
    ASSERT_FALSE(units.empty()) << order.output();
    bool someGroup = false;
    for (const auto& [type, points] : units) {
        if (points.size() < 2)
            continue;
        someGroup = true;
        EXPECT_GE(widths[type], 2) << "type " << type << "\n" << order.output();
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_LT(std::hypot(points[i].first - 640.0f, points[i].second - 900.0f), 200.0f)
                << "type " << type << "\n"
                << order.output();
            for (size_t j = i + 1; j < points.size(); ++j)
                EXPECT_GT(std::hypot(points[i].first - points[j].first, points[i].second - points[j].second),
                          12.0f)
                    << "type " << type << "\n"
                    << order.output();
        }
    }
    EXPECT_TRUE(someGroup) << order.output();
}

// The harvesters of the Humans and of the AI race go to work on their own from the start: they
// fill up at their fields, unload at their stations and their parties' stock rises. levelinfo
// reports every 10 s of game time; the test prints the stock.
TEST(DemoLevel, HarvestersWorkFromTheStartAndTheirPartiesStockRises)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner work(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--ticks", "9375", "--work"});
    ASSERT_EQ(work.waitForExit(), 0) << work.output();
    std::vector<std::array<float, 8>> stock; // parties 1 and 2: four amounts each
    std::map<int, std::set<int>> modes;      // by party: the harvesters' action modes seen
    for (const std::string& line : Lines(work.output())) {
        int seconds = 0;
        std::array<float, 8> s{};
        if (std::sscanf(line.c_str(), "work at %d s: party 1 (%f,%f,%f,%f) party 2 (%f,%f,%f,%f)", &seconds,
                        &s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]) == 9) {
            stock.push_back(s);
            std::printf("%s\n", line.c_str());
        }
        int number = 0, party = 0, mode = 0;
        if (std::sscanf(line.c_str(), "  harvester %d party %d mode %d", &number, &party, &mode) == 3)
            modes[party].insert(mode);
    }
    ASSERT_GE(stock.size(), 10u) << work.output();
    // Green for the Humans (the first amount), yellow for the AI race (the fourth).
    EXPECT_GT(stock.back()[0], stock.front()[0]) << work.output();
    EXPECT_GT(stock.back()[7], stock.front()[7]) << work.output();
    // The first load comes straight from the field: a route that begins anywhere but at the
    // harvester (a detour across the map) puts it past a minute.
    for (size_t amount : {size_t{0}, size_t{7}}) {
        size_t first = 0;
        while (first < stock.size() && stock[first][amount] <= stock.front()[amount])
            ++first;
        EXPECT_LE(first * 10, 60u) << "first delivery of amount " << amount << " at " << first * 10 << " s\n"
                                   << work.output();
    }
    for (int party : {1, 2})
        EXPECT_TRUE(modes[party].count(10)) << "party " << party << " never extracted\n" << work.output();
}

// The same in the game itself, started as "Play" starts the level with the computer parties
// playing: the harvesters of the Humans and of the AI race fill up at their fields and unload at
// their stations, so both parties' stock rises over game time. A copy of the level script prints
// both stocks every second of game time (the first look already holds the start resources), at four
// times the normal speed and with the front held for ten minutes. The AI race also spends on its
// squads and its second base, so its deliveries show as rises from one look to the next.
TEST(DemoLevel, InTheGameTheHarvestersOfBothRacesRaiseTheirPartiesStock)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    ASSERT_TRUE(testsupport::PrintDemoStockEverySecond(demo)) << "the level script's front check moved";
    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    const auto looks = testsupport::WatchDemoStock(game, 90);
    game.stop(SIGINT);
    ASSERT_GE(looks.size(), 2u) << game.output();
    EXPECT_GE(looks.front().green, 500.0f) << "the Humans' start resources";
    EXPECT_GT(looks.back().green, looks.front().green) << "the Humans' stock did not rise\n" << game.output();
    EXPECT_GT(testsupport::Rises(looks, &testsupport::DemoStockLook::yellow), 0)
        << "no delivery reached the AI race's stock\n"
        << game.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
}

// The level's script sets up its parties and keeps its objective in two triggers. Run headless on
// the level by gsrun (which ticks the world before every script frame, with no fights and no GUI),
// in a copy without the computer parties that ends the level where the result would show: the
// Humans' front holds for its three minutes (360 s of game time), the relief squad is spawned and
// the level ends with its victory.
TEST(DemoLevel, TheHeldFrontEndsTheLevelWithItsVictory)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    const auto replace = [&](const std::string& line, const std::string& with) {
        const size_t at = script.find(line, script.find("function main()"));
        if (at != std::string::npos)
            script.replace(at, line.size(), with);
        return at != std::string::npos;
    };
    ASSERT_TRUE(replace("    ai_start();\n", "") &&
                replace("        showResult(1);\n", "        game::stopMap();\n"))
        << "the level script no longer starts its computer parties or shows its result where the copy "
           "expects";
    dir.write("demo/Levels/demo.script", script);
    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner run(GSRUN_PROGRAM, {"--level", demo, "demo", demo + "/Levels/demo.script"},
                                 options);
    EXPECT_EQ(run.waitForExit(120000), 0) << run.output();
    const std::string out = run.output();
    EXPECT_NE(out.find("Three Fronts: the level runs\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Three Fronts: the relief of 3 troopers has arrived\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Three Fronts: victory - the front held\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("defeat"), std::string::npos) << out;
    EXPECT_EQ(out.find("[E]"), std::string::npos) << out;
}

// A player who trains and fights wins the level: started as "Play" starts it, headless at sixteen
// times the normal speed, in a copy whose level script plays the Humans: their barrack trains a
// trooper whenever the stock pays, and every six seconds of game time each trooper, on its own
// (a group would be converted by the Cult's cultists as one), is ordered against the cultists and
// the fighters of the other parties near the base. The computer parties weigh their squads
// against that front and keep them at home; the station stands for the three minutes and the
// level is won, its result shown.
TEST(DemoLevel, AScriptedPlayerThatTrainsAndFightsWinsTheLevel)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    dir.write("demo/scripts/play.script",
              "game::setSpeed(32.0);\n" + testsupport::ReadFile(demo + "/scripts/play.script"));
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    const std::string start = "    ai_start();\n";
    const size_t main = script.find("function main()");
    const size_t at = script.find(start, main);
    ASSERT_TRUE(main != std::string::npos && at != std::string::npos)
        << "the level script no longer starts its computer parties in main";
    script.insert(at + start.size(), "    pfc playing;\n    playing = pfunc(@player());\n"
                                     "    thread::create(playing, \"player\");\n");
    script.insert(main, R"(function player()
{
    array.object barracks;
    object barrack;
    olss mine;
    object o;
    array.object one;
    price stock;
    price cost;
    int needId;
    int round;
    int i;
    int troopers;
    findPlaced(barracks, 16, 1);
    barrack = barracks[0];
    barrack.factorySetDeliveryPoint(420, 440);
    needId = 0;
    round = 0;
    while (1)
    {
        parties::getResources(1, stock);
        unitType::getPrice(cost, 13);
        if (stock.isGE(cost) == 1)
        {
            needId++;
            barrack.factoryBuildUnit(13, 1, needId, 0);
        }
        round++;
        if (round % 3 == 0)
        {
            troopers = 0;
            mine.create(0x80000002);
            for (i = 0, i < mine.size(), i++)
            {
                o = mine.getObject(i);
                if (o.sGroup == 13)
                {
                    one.clear();
                    one.size = 1;
                    one[0] = o;
                    one.cmdListClear();
                    one.cmdListAddNewTargets(707, 3, 420, 420, 600, 0);
                    one.cmdListAddNewTargets(328, 2, 420, 420, 500, 0);
                    one.cmdListAddNewTargets(709, 3, 420, 420, 500, 0);
                    troopers++;
                }
            }
            print("player: ", troopers, "troopers\n");
        }
        thread::sleep(2000);
    }
}

)");
    dir.write("demo/Levels/demo.script", script);
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_FIXED_FRAME_MS"] = "16";
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs", 60000)) << game.output();
    const long long runs = game.msSinceStart();
    const auto ended = [&] {
        return game.output().find("Three Fronts: victory") != std::string::npos ||
               game.output().find("Three Fronts: defeat") != std::string::npos;
    };
    while (!ended() && game.waitForLine("player: ", nullptr, 300000)) {
    }
    std::printf("the scripted player's level ended after %lld ms of the program\n",
                game.msSinceStart() - runs);
    EXPECT_NE(game.output().find("Three Fronts: victory - the front held\n"), std::string::npos)
        << game.output();
    EXPECT_EQ(game.output().find("defeat"), std::string::npos) << game.output();
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
}

// The game ticks of the trace's "tick" lines, in order.
std::vector<long long> TracedTicks(const std::string& trace)
{
    std::vector<long long> ticks;
    for (const std::string& line : Lines(trace)) {
        long long tick = 0;
        if (std::sscanf(line.c_str(), "tick %lld ", &tick) == 1)
            ticks.push_back(tick);
    }
    return ticks;
}

// A headless game runs faster than the game clock when its start script raises the speed before
// it starts the level: "game::startMap" pauses the script at once, so a line after it never runs,
// and the speed stays until the level ends. On a fixed frame step every frame then counts the step
// times the speed, and the program plays the level to its end (a player who does nothing loses it
// within its three minutes) in a fraction of that time.
TEST(DemoLevel, ARaisedSpeedPlaysTheLevelToItsEndFasterThanTheClock)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    const std::string play = PlayCall(demo);
    ASSERT_NE(play, "") << "no game::startMap in menu_play of scripts\\menu.script";
    dir.write("demo/scripts/play.script", "game::setSpeed(32.0);\n" + play + "\ngame::setSpeed(2.0);\n");
    const std::string tracePath = dir / "trace.txt";
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_FIXED_FRAME_MS"] = "16";
    options.env["KM_STATE_TRACE"] = tracePath;
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    ASSERT_TRUE(game.waitForOutput("Three Fronts: the level runs")) << game.output();
    const long long runs = game.msSinceStart();
    ASSERT_TRUE(game.waitForOutput("Three Fronts: defeat - the extractor station has fallen", 120000))
        << game.output();
    const long long realMs = game.msSinceStart() - runs;
    const std::vector<long long> ticks = TracedTicks(testsupport::ReadFile(tracePath));
    ASSERT_GE(ticks.size(), 20u);
    for (size_t i = 1; i < 20; ++i)
        ASSERT_EQ(ticks[i] - ticks[i - 1], 16 * 32)
            << "a frame counts the step times the speed set before the start";
    std::printf("the level played to its end in %lld ms at speed 32 (16 times the normal speed)\n", realMs);
    EXPECT_LT(realMs, 60000) << "the raised speed did not make the game run faster than its clock";
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    EXPECT_EQ(game.output().find("victory"), std::string::npos) << game.output();
}

// The computer parties play: started as the menu's "Play" starts the level, the AI race and the
// Cult each gather the fighters at their base into a squad of three or more, weigh it by the battle
// simulation against the groups at the Humans' front, send it only once the simulation says it
// wins there and the level's first minute (120 s of game time) is over, and fight there before the
// level's three minutes are, the AI race's troopers behind their front shields. The game runs at
// eight times speed.
TEST(DemoLevel, ComputerPartiesSendSquadsThatFightAtTheHumansFront)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    dir.write("demo/scripts/play.script",
              "game::setSpeed(8.0);\n" + testsupport::ReadFile(demo + "/scripts/play.script"));
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_FIXED_FRAME_MS"] = "16";
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    for (int party : {2, 3}) {
        const std::string sent = "Three Fronts: party " + std::to_string(party) + "  sends a squad of ";
        EXPECT_TRUE(game.waitForOutput(sent, 180000)) << game.output();
    }
    // Each squad reports the game time at which it first fought.
    for (int party : {2, 3}) {
        const std::string fighting = "Three Fronts: the squad of party " + std::to_string(party) +
                                     "  is fighting at the Humans' front after ";
        ASSERT_TRUE(game.waitForOutput(fighting, 180000)) << game.output();
        const std::string out = game.output();
        const int seconds = std::atoi(out.c_str() + out.find(fighting) + fighting.size());
        EXPECT_GE(seconds, 120) << "a squad came in the level's first minute\n" << out;
        EXPECT_LE(seconds, 360) << out;
    }
    // The AI race's troopers switch to their front shields (operating mode 1) once they fight.
    EXPECT_TRUE(game.waitForOutput("Three Fronts: the squad of party 2  holds the front behind its shields after ",
                                   30000))
        << game.output();
    std::printf("the computer parties' squads fought after %lld ms of the program\n", game.msSinceStart());
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    // The weighing before each squad that left says it wins, or found nobody at the front, for a
    // squad of the size that left; squads it would lose with stayed at home.
    for (int party : {2, 3}) {
        SCOPED_TRACE(testing::Message() << "party " << party);
        const std::string weighs = "Three Fronts: party " + std::to_string(party) + "  weighs a squad of ";
        const std::string sends = "Three Fronts: party " + std::to_string(party) + "  sends a squad of ";
        int lastSize = 0, lastGroups = 0, lastVerdict = 0, squads = 0;
        for (const std::string& line : Lines(game.output())) {
            int size = 0, groups = 0, verdict = 0;
            if (line.rfind(weighs, 0) == 0) {
                ASSERT_EQ(std::sscanf(line.c_str() + weighs.size(), "%d against %d groups at the front: %d",
                                      &size, &groups, &verdict),
                          3)
                    << line;
                lastSize = size, lastGroups = groups, lastVerdict = verdict;
            } else if (line.rfind(sends, 0) == 0) {
                ASSERT_EQ(std::sscanf(line.c_str() + sends.size(), "%d", &size), 1) << line;
                EXPECT_GE(size, 3) << line;
                EXPECT_EQ(size, lastSize) << line;
                EXPECT_TRUE(lastVerdict == 1 || lastGroups == 0) << line;
                ++squads;
            }
        }
        EXPECT_GE(squads, 1) << game.output();
    }
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
}

// The computer party weighs an attack by the battle simulation, on the demo level run headless by
// gsrun: the AI race's three placed troopers would win against the Humans' three at the front, the
// Cult's three cyborgs would lose, and a point with nobody at it gives the simulation nothing to
// weigh.
TEST(DemoLevel, AComputerPartyWeighsItsSquadAgainstTheFrontByTheBattleSimulation)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    dir.write("demo/Levels/weigh.script",
              "int g_frontX;\nint g_frontY;\n#include \"demo_ai.script\"\n"
              "function weigh(int party, int fighter, int homeX, int homeY)\n{\n    int verdict;\n    int groups;\n"
              "    int ms;\n    int fighters;\n    int bases;\n    object factory;\n    object worker;\n"
              "    array.object sent;\n    array.object idle;\n    array.object squad;\n"
              "    ai_look(party, fighter, 0, homeX, homeY, sent, idle, fighters, factory, bases, 0, worker);\n"
              "    ai_formSquad(idle, squad);\n    ai_weighAttack(party, squad, verdict, groups, ms);\n"
              "    print(\"party \", party, \"squad of \", squad.getNoOfValidObjects(), \"against \", groups, "
              "\"groups: \", verdict, \"\\n\");\n}\n"
              "function main()\n{\n    setupParties();\n    g_frontX = 560;\n    g_frontY = 480;\n"
              "    weigh(2, 328, 1560, 470);\n    weigh(3, 709, 1024, 1520);\n"
              "    g_frontX = 1300;\n    g_frontY = 900;\n    weigh(2, 328, 1560, 470);\n"
              "    game::stopMap();\n}\n");
    // The level script's parties and relations, before the main that uses them.
    std::string level = testsupport::ReadFile(demo + "/Levels/demo.script");
    const size_t from = level.find("function setupParties()"), to = level.find("function createTriggers()");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << "the level script's set-up moved";
    std::string script = testsupport::ReadFile(demo + "/Levels/weigh.script");
    script.insert(script.find("function main()"), level.substr(from, to - from));
    dir.write("demo/Levels/weigh.script", script);
    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner run(GSRUN_PROGRAM, {"--level", demo, "demo", demo + "/Levels/weigh.script"},
                                 options);
    EXPECT_EQ(run.waitForExit(120000), 0) << run.output();
    const std::string out = run.output();
    for (const char* line : {"party 2 squad of 3 against 3 groups: 1 \n", "party 3 squad of 3 against 3 groups: -1 \n",
                             "party 2 squad of 3 against 0 groups: 0 \n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_EQ(out.find("[E]"), std::string::npos) << out;
}

// A computer party defends its base: Human troopers appearing before the AI race's station while
// its squad marches to the front call the squad home (run headless on the level by gsrun, with a
// level script that starts the demo's computer parties and brings the troopers).
TEST(DemoLevel, AComputerPartyCallsItsSquadHomeWhenItsBaseIsThreatened)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    dir.write("demo/Levels/raid.script", "int g_frontX;\nint g_frontY;\n#include \"demo_ai.script\"\n"
                                         "function main()\n{\n    ai_start();\n"
                                         // Nobody at the front: the squad leaves at once.
                                         "    g_frontX = 1300;\n    g_frontY = 900;\n    thread::sleep(6000);\n"
                                         "    game::addObject(13, 1, 1500, 470, 1, 3, 1, 40);\n"
                                         "    thread::sleep(6000);\n    game::stopMap();\n}\n");
    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner run(GSRUN_PROGRAM, {"--level", demo, "demo", demo + "/Levels/raid.script"},
                                 options);
    EXPECT_EQ(run.waitForExit(120000), 0) << run.output();
    const std::string out = run.output();
    const size_t sent = out.find("Three Fronts: party 2  sends a squad of 3 against the Humans' front\n");
    const size_t called = out.find("Three Fronts: party 2  calls its squad home to defend its base\n");
    EXPECT_NE(sent, std::string::npos) << out;
    EXPECT_NE(called, std::string::npos) << out;
    EXPECT_LT(sent, called) << out;
    EXPECT_EQ(out.find("party 3  calls its squad home"), std::string::npos)
        << "the Cult's base saw no enemy\n"
        << out;
    EXPECT_EQ(out.find("[E]"), std::string::npos) << out;
}

// Each party's start resources of "demo.ini" arrive once its base stands (the level script asks
// for them before any building has joined a network), in the kind its race harvests and pays
// with: the AI race pays for its second station in yellow. A copy of the level script prints
// every party's stock each second.
TEST(DemoLevel, EachPartyGetsItsStartResourcesOnceItsBaseStands)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    // At eight times speed: the second station waits for the first squad that the battle
    // simulation lets leave.
    dir.write("demo/scripts/play.script",
              "game::setSpeed(8.0);\n" + testsupport::ReadFile(demo + "/scripts/play.script"));
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    const std::string step = "        checkFront(station, start);\n";
    const size_t at = script.find(step);
    ASSERT_NE(at, std::string::npos) << "the front check of the level script moved";
    script.insert(at + step.size(),
                  "        parties::getResources(1, g_stock);\n"
                  "        print(\"stock of party 1: \", g_stock.fGreen, \" \", g_stock.fRed, \"\\n\");\n");
    dir.write("demo/Levels/demo.script", "price g_stock;\n" + script);
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_FIXED_FRAME_MS"] = "16";
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    std::string line;
    ASSERT_TRUE(game.waitForLine("stock of party 1: ", &line, 60000)) << game.output();
    float green = 0, red = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "stock of party 1: %f %f", &green, &red), 2) << line;
    EXPECT_GE(green, 500.0f) << line;
    EXPECT_FLOAT_EQ(red, 200.0f) << line;
    EXPECT_TRUE(game.waitForOutput("Three Fronts: party 2  raises a second base building\n", 60000))
        << game.output();
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    for (int party : {1, 2, 3}) {
        const std::string added = "start resources of party " + std::to_string(party) + " added to its main";
        EXPECT_EQ(log.find(added), log.rfind(added)) << "added more than once\n" << log;
        EXPECT_NE(log.find(added), std::string::npos) << log;
    }
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
    EXPECT_EQ(log.find("no main resource network"), std::string::npos) << log;
}

// The Cult's income is its hub: started as "Play" starts the level, its computer party sends both
// slaves into the hub standing on the blue field, and from then on the hub pays the party 10 blue a
// level, one level a slave, every 4 s (its forge trains elsewhere, so nothing empties the hub). A
// copy of the level script prints the Cult's stock each second; the game runs at eight times speed.
TEST(DemoLevel, TheCultsSlavesWorkInItsHubAndItsStockRises)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    dir.write("demo/scripts/play.script",
              "game::setSpeed(8.0);\n" + testsupport::ReadFile(demo + "/scripts/play.script"));
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    const std::string step = "        checkFront(station, start);\n";
    const size_t at = script.find(step);
    ASSERT_NE(at, std::string::npos) << "the front check of the level script moved";
    script.insert(at + step.size(), "        parties::getResources(3, g_stock);\n"
                                    "        print(\"blue stock of party 3: \", g_stock.fBlue, \"\\n\");\n");
    dir.write("demo/Levels/demo.script", "price g_stock;\n" + script);
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_FIXED_FRAME_MS"] = "16";
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    ASSERT_TRUE(game.waitForLine("Three Fronts: party 3  sends 2 slaves into its hub", nullptr, 60000))
        << game.output();
    // Twenty samples after the slaves were sent: every payout that no training order met in the
    // same second shows as a rise of 20.
    std::vector<float> stock;
    std::string line;
    while (stock.size() < 20 && game.waitForLine("blue stock of party 3: ", &line, 30000))
        if (float blue = 0; std::sscanf(line.c_str(), "blue stock of party 3: %f", &blue) == 1)
            stock.push_back(blue);
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    ASSERT_GE(stock.size(), 20u) << game.output();
    int payouts = 0;
    for (size_t i = 1; i < stock.size(); ++i)
        payouts += stock[i] - stock[i - 1] == 20.0f ? 1 : 0;
    EXPECT_GE(payouts, 3) << game.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
}

// The Cult converts by order: started as "Play" starts the level, its computer party groups its two
// cultists, switches them to conversion mode and orders them against the Humans' troopers at the
// front once the level's first minute is over; the group they aim at turns to the Cult. The game
// runs at eight times speed.
TEST(DemoLevel, TheCultsCultistsConvertTheHumansTroopersTheyAreOrderedAgainst)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    dir.write("demo/scripts/play.script",
              "game::setSpeed(8.0);\n" + testsupport::ReadFile(demo + "/scripts/play.script"));
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_FIXED_FRAME_MS"] = "16";
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    ASSERT_TRUE(game.waitForLine("Three Fronts: party 3  sends 2 cultists to convert the Humans' troopers",
                                 nullptr, 180000))
        << game.output();
    std::string line;
    ASSERT_TRUE(game.waitForLine("Three Fronts: party 3  holds ", &line, 120000)) << game.output();
    int converted = 0, seconds = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Three Fronts: party 3  holds %d converted Human troopers after %d", &converted,
                          &seconds),
              2)
        << line;
    EXPECT_GE(converted, 1) << line;
    EXPECT_GE(seconds, 120) << line;
    EXPECT_LE(seconds, 210) << line;
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
}

// The training buildings turn out what they are ordered: started as "Play" starts the level, the
// computer parties' paid orders at the AI race's station and the Cult's forge come out as fighters
// (6 and 7 s of training, then the building lets them out).
TEST(DemoLevel, ComputerPartiesTrainFightersAtTheirBases)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    testsupport::ChildOptions options;
    options.env = kHeadless;
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    for (int party : {2, 3}) {
        const std::string trained =
            "Three Fronts: party " + std::to_string(party) + "  trained a fighter after ";
        ASSERT_TRUE(game.waitForOutput(trained, 90000)) << game.output();
        const std::string out = game.output();
        const int seconds = std::atoi(out.c_str() + out.find(trained) + trained.size());
        EXPECT_GE(seconds, 6) << out;
        EXPECT_LE(seconds, 40) << out;
    }
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    const std::string log = testsupport::ReadFile(demo + "/TKLog.txt");
    EXPECT_EQ((game.output() + log).find("[E]"), std::string::npos) << game.output() << log;
}

namespace {

struct TracedObject
{
    unsigned uid = 0;
    int x = 0, y = 0, party = 0, type = 0;
};

// The trace's position lists in their order, each with the objects it places.
std::vector<std::vector<TracedObject>> PositionLists(const std::vector<std::string>& trace)
{
    std::vector<std::vector<TracedObject>> lists;
    bool inList = false;
    for (const std::string& line : trace) {
        TracedObject o;
        if (std::sscanf(line.c_str(), "pos %u %d %d party %d type %d", &o.uid, &o.x, &o.y, &o.party,
                        &o.type) != 5) {
            inList = false;
            continue;
        }
        if (!inList)
            lists.emplace_back();
        inList = true;
        lists.back().push_back(o);
    }
    return lists;
}

// The positions of each unit of the party and type that the first list did not place.
std::map<unsigned, std::vector<TracedObject>> Trained(const std::vector<std::vector<TracedObject>>& lists,
                                                      int party, int type)
{
    std::map<unsigned, std::vector<TracedObject>> trained;
    if (lists.empty())
        return trained;
    std::set<unsigned> placed;
    for (const TracedObject& o : lists.front())
        placed.insert(o.uid);
    for (const auto& list : lists)
        for (const TracedObject& o : list)
            if (o.party == party && o.type == type && !placed.count(o.uid))
                trained[o.uid].push_back(o);
    return trained;
}

bool StoodNear(const std::vector<TracedObject>& seen, int x, int y, double within)
{
    return std::any_of(seen.begin(), seen.end(),
                       [&](const TracedObject& o) { return std::hypot(o.x - x, o.y - y) < within; });
}

} // namespace

// A training building turns out its units at its exit beside it, not at its centre, and they go
// to its delivery point: the computer parties set theirs at home, where the next squad gathers.
TEST(DemoLevel, TrainedFightersComeOutAtTheExitAndGatherAtHome)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = PlayableCopy(dir);
    ASSERT_NE(demo, "") << "no game::startMap in menu_play of scripts\\menu.script";
    const std::string tracePath = dir / "trace.txt";
    testsupport::ChildOptions options;
    options.env = kHeadless;
    options.env["KM_STATE_TRACE"] = tracePath;
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    struct Race
    {
        int party, fighter, building, exitDy, homeX, homeY;
    };
    const Race ai{2, 328, 334, 72, 1560, 470}, cult{3, 709, 712, -72, 1024, 1520};
    // Until the Cult has trained a fighter and the AI race's first one stands at home.
    std::vector<std::vector<TracedObject>> lists;
    const auto arrived = [&] {
        const auto aiTrained = Trained(lists, ai.party, ai.fighter);
        return !Trained(lists, cult.party, cult.fighter).empty() && !aiTrained.empty() &&
               StoodNear(aiTrained.begin()->second, ai.homeX, ai.homeY, 60.0);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Whole lists only: a first list cut short would make placed units look trained.
        lists = PositionLists(Lines(testsupport::WholeTrace(tracePath)));
    } while (!arrived() && std::chrono::steady_clock::now() < until && game.running());
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    lists = PositionLists(Lines(testsupport::ReadFile(tracePath)));

    for (const Race& race : {ai, cult}) {
        SCOPED_TRACE(testing::Message() << "party " << race.party);
        std::vector<std::pair<int, int>> exits;
        for (const auto& list : lists)
            for (const TracedObject& o : list)
                if (o.party == race.party && o.type == race.building)
                    exits.push_back({o.x, o.y + race.exitDy});
        const auto trained = Trained(lists, race.party, race.fighter);
        ASSERT_FALSE(trained.empty()) << game.output();
        for (const auto& [uid, seen] : trained) {
            bool atAnExit = false;
            for (const auto& [x, y] : exits)
                atAnExit = atAnExit || StoodNear({seen.front()}, x, y, 10.0);
            EXPECT_TRUE(atAnExit) << "fighter " << uid << " first seen at " << seen.front().x << ", "
                                  << seen.front().y;
            EXPECT_FALSE(StoodNear(seen, 0, 0, 300.0)) << "fighter " << uid << " went to the map's corner";
        }
        if (race.party == ai.party) {
            EXPECT_TRUE(StoodNear(trained.begin()->second, ai.homeX, ai.homeY, 60.0))
                << "the first trained fighter never stood at home";
        }
    }
}
