// A building's life, run by the real programs: on the demo level the site an order lays shows its
// construction stages in their shades until the builders finish it, a raid brings the Humans'
// buildings down with their collapse and the level is lost with their station; on a fixture level
// with the demo's rows and building sets troopers destroy a barrack, whose picture leaves the map,
// and the station it shielded; each building that dies explodes where it stood.
#include "e2e/OwnDemo.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/DemoGroundLevel.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"
#include "tools/DemoEffectArt.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"
#include "units/NameTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!testsupport::DemoLevelBuilt(kDemo))                                                                 \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

// The shades of the picture's middle cell while the building is under construction, and once it
// stands; -2 when never seen.
struct SiteLook
{
    int siteShadeMin = 1000;
    int siteShadeMax = -2;
    int standingShade = -2;
    int siteLines = 0;
    bool shadesRise = true;
    // The middle of the footprint the placement preview marks, and where the building stands.
    int footprintCells = 0, footprintX = -1, footprintY = -1;
    int memberX = -2, memberY = -2;
};

SiteLook ReadSiteLook(const std::string& out)
{
    SiteLook look;
    for (const std::string& line : testsupport::TextLines(out)) {
        std::sscanf(line.c_str(), "preview: footprint %d cells around %d,%d", &look.footprintCells, &look.footprintX,
                    &look.footprintY);
        int number = 0, type = 0;
        if (std::sscanf(line.c_str(), "  member %d type %d at %d,%d", &number, &type, &look.memberX, &look.memberY) == 4)
            continue;
        int ms = 0, progress = 0, state = 0, shade = 0;
        unsigned energy = 0, maxEnergy = 0;
        if (std::sscanf(line.c_str(), "construction: %d ms progress %d ms energy %u/%u state %d picture shade %d", &ms,
                        &progress, &energy, &maxEnergy, &state, &shade) != 6)
            continue;
        // State 40 is the order's line before the construction starts and lays the site.
        if (state == 40)
            continue;
        if (state == 41) {
            ++look.siteLines;
            look.shadesRise = look.shadesRise && shade >= look.siteShadeMax;
            look.siteShadeMin = std::min(look.siteShadeMin, shade);
            look.siteShadeMax = std::max(look.siteShadeMax, shade);
        } else {
            look.standingShade = shade;
        }
    }
    return look;
}

} // namespace

// An ordered building stands on the middle of the footprint the placement preview marks (and
// tests) for the order's point; under construction it shows its picture in the shade of the stage
// reached (96 + stage, 32 stages), rising with each progress line up to the last stages, and the
// finished building the plain picture: the site's picture is gone (nothing else lies shaded in the
// middle cell).
TEST(DemoBuildingLife, ASiteStandsOnItsFootprintAndShowsItsConstructionStagesUntilItsBuildingStands)
{
    SKIP_WITHOUT_LEVEL();
    for (const char* order : {"GROUP_HU_BARRACK,700,300", "GROUP_AI_STATION,1500,300"}) {
        SCOPED_TRACE(order);
        testsupport::ChildRunner info(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--ticks", "3750", "--build", order});
        ASSERT_EQ(info.waitForExit(), 0) << info.output();
        const std::string out = info.output();
        const SiteLook look = ReadSiteLook(out);
        EXPECT_EQ(look.footprintCells, 4) << out;
        EXPECT_EQ(look.memberX, look.footprintX) << out;
        EXPECT_EQ(look.memberY, look.footprintY) << out;
        EXPECT_GE(look.siteLines, 10) << out;
        EXPECT_GE(look.siteShadeMin, 96) << out;
        EXPECT_LE(look.siteShadeMin, 100) << out;
        EXPECT_GE(look.siteShadeMax, 124) << out;
        EXPECT_LE(look.siteShadeMax, 127) << out;
        EXPECT_TRUE(look.shadesRise) << out;
        EXPECT_EQ(look.standingShade, 0) << out;
    }
}

namespace {

constexpr int16_t ROW_BARRACK = 16;
constexpr int16_t ROW_STATION = 19;
constexpr int16_t ROW_SILO = 489;
constexpr int16_t ROW_AI_TROOPER = 328;
// The barrack's supply (column 29): a building gives what units take.
constexpr int kBarrackSupply = -8;

// The buildings' death explosion: the effect type row its records name, and how many it casts.
constexpr int ROW_BUILDING_EXPLOSION = 1290;
constexpr int kExplosionRecords = 4;

// A building's line of levelinfo --attack.
struct BuildingLine
{
    int row = 0, party = 0;
    int x = 0, y = 0;
    bool standing = false;
    bool pictureShown = false;
};

// An effect of an effect type row, as levelinfo --attack first saw it.
struct EffectLine
{
    int row = 0, x = 0, y = 0, ms = 0;
};

std::vector<EffectLine> ReadEffects(const std::string& out)
{
    std::vector<EffectLine> effects;
    for (const std::string& line : testsupport::TextLines(out)) {
        EffectLine e;
        if (std::sscanf(line.c_str(), "  effect row %d at %d,%d after %d ms", &e.row, &e.x, &e.y, &e.ms) == 4)
            effects.push_back(e);
    }
    return effects;
}

// The building explosion's effects within a few pixels of the point.
int ExplosionsAt(const std::vector<EffectLine>& effects, int x, int y)
{
    return static_cast<int>(std::count_if(effects.begin(), effects.end(), [x, y](const EffectLine& e) {
        return e.row == ROW_BUILDING_EXPLOSION && std::abs(e.x - x) <= 2 && std::abs(e.y - y) <= 2;
    }));
}

std::map<int, BuildingLine> ReadBuildings(const std::string& out)
{
    std::map<int, BuildingLine> buildings;
    for (const std::string& line : testsupport::TextLines(out)) {
        int number = 0;
        BuildingLine b;
        char rest[96] = {};
        if (std::sscanf(line.c_str(), "  building %d row %d party %d at %d,%d: %95[^\n]", &number, &b.row, &b.party,
                        &b.x, &b.y, rest) != 6)
            continue;
        const std::string text = rest;
        b.standing = text.rfind("standing", 0) == 0;
        b.pictureShown = text.find("picture shown") != std::string::npos;
        buildings[number] = b;
    }
    return buildings;
}

int SupplyUsed(const std::string& out, int party)
{
    const std::string key = "  party " + std::to_string(party) + " supply used ";
    const size_t at = out.find(key);
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + key.size());
}

// The demo's item rows with the barrack made a plain network node (column 96 without 107): it links
// with a station within reach but joins no network, so the station, the main network's building,
// is the one its link shields. Both are targets in the demo's rows already.
bool WriteRowsWithALinkingBarrack(const std::string& path)
{
    std::stringstream text;
    text << std::ifstream(std::string(testsupport::CheckoutPath("data/items/tkdb.txt"))).rdbuf();
    std::string rows = text.str();
    for (const std::string row : {"row;16;GROUP_HU_BARRACK\n", "row;19;GROUP_HU_EXTRACTORSTATION\n"}) {
        const size_t at = rows.find(row);
        if (at == std::string::npos)
            return false;
        const size_t end = rows.find("\nrow;", at + row.size());
        for (const char* target : {"\n106;i;1\n", "\n452;i;1\n", "\n454;i;1\n"})
            if (rows.find(target, at) > end)
                return false;
        if (row.find(";16;") != std::string::npos) {
            if (rows.find("\n96;i;1\n", at) < end || rows.find("\n107;i;1\n", at) < end)
                return false;
            rows.insert(at + row.size(), "96;i;1\n");
        }
    }
    std::ofstream(path) << rows;
    return true;
}

// A siege on a fixture level built with those rows and the demo's building sets: a Human barrack
// at (320, 320), the Humans' station where asked, eight AI troopers beside the barrack; levelinfo's
// buildings and supply after the ticks.
std::string RunSiege(const testsupport::TempDir& dir, int16_t stationX, int16_t stationY, const char* ticks)
{
    testsupport::LevelFixture fixture(dir / "install");
    std::string error;
    if (!WriteRowsWithALinkingBarrack(dir / "tkdb.txt"))
        return "fixture: the demo's barrack or station row changed";
    if (!demo::BuildItemDbFile(dir / "tkdb.txt", dir / "install/tkdb.idb", &error) ||
        !demo::WriteDemoTileSets(dir / "install", &error) || !demo::WriteEffectArt(dir / "install", &error))
        return "fixture: " + error;
    for (int16_t row = 0; row < km::ObjectTypeRowCount(); ++row) {
        const char* name = km::ObjectTypeNames().getName(row);
        fixture.typeNames.push_back(name ? name : "");
    }
    testsupport::FixtureLevel level = testsupport::DemoGroundLevel("siege", "Siege", 1536, 768);
    using P = testsupport::FixturePlacement;
    P barrack(ROW_BARRACK, 1, 320, 320, 1), station(ROW_STATION, 1, stationX, stationY, 2);
    for (P* building : {&barrack, &station}) {
        building->code[0] = '0';
        building->code[1] = '1';
    }
    level.placements = {barrack, station};
    for (int i = 0; i < 8; ++i)
        level.placements.push_back(P(ROW_AI_TROOPER, 2, static_cast<int16_t>(420 + 24 * (i % 2)),
                                     static_cast<int16_t>(250 + 20 * i), static_cast<int16_t>(10 + i)));
    if (!fixture.writeLevel(level))
        return "fixture: the level could not be written";
    dir.write("in.txt", "");
    if (platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "siege", "--ticks", ticks, "--attack"},
                                  dir / "in.txt", dir / "out.txt") != 0)
        return "levelinfo failed: " + testsupport::ReadFile(dir / "out.txt");
    return testsupport::ReadFile(dir / "out.txt");
}

} // namespace

// Eight AI troopers beside a Human barrack shoot it (a building they may choose) until it falls.
// Its picture leaves the map, it explodes where it stood (the death explosion's effects, nothing of
// the kind before) and the party's supply loses what the barrack gave; the Humans' station, out of
// reach and out of the barrack's network, stands with its picture and without an explosion.
TEST(DemoBuildingLife, TroopersDestroyABarrackWhosePictureLeavesTheMap)
{
    testsupport::TempDir dir;
    const std::string out = RunSiege(dir, 1300, 600, "3000");
    const std::map<int, BuildingLine> buildings = ReadBuildings(out);
    ASSERT_EQ(buildings.size(), 2u) << "both buildings stood with their pictures\n" << out;
    for (const auto& [number, b] : buildings) {
        SCOPED_TRACE(b.row);
        EXPECT_EQ(b.party, 1);
        if (b.row == ROW_BARRACK) {
            EXPECT_FALSE(b.standing) << out;
            EXPECT_FALSE(b.pictureShown) << "the destroyed barrack's picture left the map\n" << out;
        } else {
            EXPECT_TRUE(b.standing) << out;
            EXPECT_TRUE(b.pictureShown) << out;
        }
    }
    EXPECT_NE(out.find("deaths 1"), std::string::npos) << out;
    const std::vector<EffectLine> effects = ReadEffects(out);
    for (const auto& [number, b] : buildings)
        EXPECT_EQ(ExplosionsAt(effects, b.x, b.y), b.row == ROW_BARRACK ? kExplosionRecords : 0) << out;
    EXPECT_EQ(std::count_if(effects.begin(), effects.end(),
                            [](const EffectLine& e) { return e.row == ROW_BUILDING_EXPLOSION; }),
              kExplosionRecords)
        << out;
    // The station's supply alone is left to the Humans.
    EXPECT_EQ(SupplyUsed(out, 1), -4) << out;
    EXPECT_NE(SupplyUsed(out, 1), -4 + kBarrackSupply) << out;
}

// A station linked to a barrack beside it, the main building of the Humans' network, takes no
// damage while the barrack stands; once the troopers have brought the barrack down (a node outside
// the network, which must leave the station's links as it dies) they destroy the station too. Both pictures leave the map, and the
// Humans have no supply left.
TEST(DemoBuildingLife, TroopersDestroyTheStationOnceItsLinkedBarrackHasFallen)
{
    testsupport::TempDir dir;
    const std::string out = RunSiege(dir, 560, 420, "8000");

    const std::map<int, BuildingLine> buildings = ReadBuildings(out);
    ASSERT_EQ(buildings.size(), 2u) << "both buildings stood with their pictures\n" << out;
    for (const auto& [number, b] : buildings) {
        SCOPED_TRACE(b.row);
        EXPECT_EQ(b.party, 1);
        EXPECT_FALSE(b.standing) << out;
        EXPECT_FALSE(b.pictureShown) << out;
    }
    EXPECT_NE(out.find("deaths 2"), std::string::npos) << out;
    // Each explodes where it stood, the station after the barrack.
    const std::vector<EffectLine> effects = ReadEffects(out);
    int barrackMs = -1, stationMs = -1;
    for (const auto& [number, b] : buildings) {
        EXPECT_EQ(ExplosionsAt(effects, b.x, b.y), kExplosionRecords) << out;
        for (const EffectLine& e : effects)
            if (e.row == ROW_BUILDING_EXPLOSION && std::abs(e.x - b.x) <= 2 && std::abs(e.y - b.y) <= 2)
                (b.row == ROW_BARRACK ? barrackMs : stationMs) = e.ms;
    }
    EXPECT_LT(barrackMs, stationMs) << out;
    EXPECT_EQ(SupplyUsed(out, 1), 0) << out;
}

namespace {

// levelinfo's lines of the sounds the buildings' event lines start: the building's object number
// for each line that plays the death sound list (column 596) starting with the collapse (row 1275).
std::set<int> CollapsesHeard(const std::string& out)
{
    std::set<int> heard;
    for (const std::string& line : testsupport::TextLines(out)) {
        int number = 0, row = 0, column = 0, sound = 0;
        if (std::sscanf(line.c_str(), "  sound: building %d row %d plays its column %d (first sound row %d)", &number,
                        &row, &column, &sound) == 4 &&
            column == 596 && sound == 1275)
            heard.insert(number);
    }
    return heard;
}

} // namespace

// The demo's buildings can be destroyed: eight AI troopers put down south of the Humans' base in
// the demo level itself shoot its buildings until they fall, the station among them (nothing links
// it to a network node, so nothing shields the main network's building), and the barrack and the
// silo that joined its network by standing beside it. Each fallen building's picture leaves the
// map and its death line plays the collapse; the buildings far south of the base stand.
TEST(DemoBuildingLife, ARaidBringsTheHumansBaseDownAndEachBuildingFallsInWithItsCollapse)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner info(LEVELINFO_PROGRAM,
                                  {e2e::OwnDemo(false), "demo", "--ticks", "9000", "--raid", "GROUP_AI_TROOPER,2,8,192,400"});
    ASSERT_EQ(info.waitForExit(), 0) << info.output();
    const std::string out = info.output();
    ASSERT_NE(out.find("raid: 8 of row 328 for party 2 at 192,400\n"), std::string::npos) << out;
    const std::map<int, BuildingLine> buildings = ReadBuildings(out);
    const std::set<int> collapses = CollapsesHeard(out);
    std::set<int> fallen;
    for (const auto& [number, b] : buildings) {
        SCOPED_TRACE(testing::Message() << "building " << number << " row " << b.row);
        if (b.row == ROW_STATION || b.row == ROW_BARRACK || b.row == ROW_SILO) {
            EXPECT_FALSE(b.standing) << out;
            EXPECT_FALSE(b.pictureShown) << "a fallen building's picture leaves the map\n" << out;
            EXPECT_TRUE(collapses.contains(number)) << "its death line plays the collapse\n" << out;
            fallen.insert(b.row);
        } else if (b.party == 1) {
            EXPECT_TRUE(b.standing) << out;
            EXPECT_TRUE(b.pictureShown) << out;
            EXPECT_FALSE(collapses.contains(number)) << out;
        }
    }
    EXPECT_EQ(fallen, (std::set<int>{ROW_STATION, ROW_BARRACK, ROW_SILO})) << out;
}

// The level can be lost: started as the menu's "Play" starts it, headless at eight times speed, in
// a copy of the demo whose level script puts eight AI troopers down south of the Humans' base as
// the computer parties start, the extractor station falls and the level ends with its defeat,
// before the front has been held for its three minutes.
TEST(DemoBuildingLife, TheLevelIsLostWhenTheHumansStationFalls)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    std::string script = testsupport::ReadFile(demo + "/Levels/demo.script");
    const std::string start = "    ai_start();\n";
    const size_t at = script.find(start);
    ASSERT_NE(at, std::string::npos) << "the level script no longer starts its computer parties";
    script.insert(at + start.size(), "    game::addObject(328, 2, 192, 400, 1, 8, 1, 40);\n");
    dir.write("demo/Levels/demo.script", script);
    // The level start call of the menu's "Play", after the speed.
    const std::string menu = testsupport::ReadFile(demo + "/scripts/menu.script");
    const size_t call = menu.find("game::startMap(", menu.find("function menu_play()"));
    ASSERT_NE(call, std::string::npos) << "no game::startMap in menu_play of scripts\\menu.script";
    dir.write("demo/scripts/play.script", "game::setSpeed(8.0);\n" + menu.substr(call, menu.find('\n', call) - call) + "\n");
    testsupport::ChildOptions options;
    options.env = {{"KM_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"},
                   {"KM_FIXED_FRAME_MS", "16"}};
    testsupport::ChildRunner game(demo + "/Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"}, options);
    EXPECT_TRUE(game.waitForOutput("Three Fronts: defeat - the extractor station has fallen\n", 90000))
        << game.output();
    EXPECT_EQ(game.stop(SIGINT), 0) << game.output();
    EXPECT_EQ(game.output().find("victory"), std::string::npos) << game.output();
}
