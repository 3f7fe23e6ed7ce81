// The Human base on a level written by the level fixture with the demo's item rows plus the Human
// base's: in levelinfo's world tick the artillery group ordered into its alternate mode passes the
// switch states 1 to 6 and stands deployed, the bought rocket loads its silo, the deployed group
// given a ground target locks its aim on it, charges and fires the loaded silo, whose rocket lands
// inside the order's circle, the troopers beside the supply building carry its effect while the
// one far away does not, and the wall is filed for the shot blocker search. The test prints the
// lines it reads.
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "units/NameTables.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/DemoItemRows.h"
#include "support/HumanBaseRows.h"
#include "support/DemoGroundLevel.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int16_t ROW_ARTILLERY = testsupport::ROW_HU_ARTILLERY;
constexpr int16_t ROW_TROOPER = 13;
constexpr int16_t ROW_STATION = 19;
constexpr int16_t ROW_TRANSMITTER = testsupport::ROW_HU_TRANSMITTER;
constexpr int16_t ROW_SUPPLY = testsupport::ROW_HU_SUPPLY;
constexpr int16_t ROW_PYLON = testsupport::ROW_HU_PYLON;
constexpr int16_t ROW_SILO = testsupport::ROW_HU_SILO;
constexpr int16_t ROW_WALL = testsupport::ROW_HU_WALL;
constexpr int16_t ROW_ROCKET = testsupport::ROW_HU_SILOROCKET;
constexpr int kTicks = 625; // 10 s of 16 ms

class HumanBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::LevelFixture fixture(dir / "install");
        const std::string text = testsupport::ReadFile(std::string(testsupport::CheckoutPath("data/items/tkdb.txt")));
        dir.write("tkdb.txt", testsupport::WithRows(text, testsupport::HumanBaseRows()));
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(dir / "tkdb.txt", dir / "install/tkdb.idb", &error)) << error;
        ASSERT_TRUE(demo::WriteDemoTileSets(dir / "install", &error)) << error;
        for (int16_t row = 0; row <= ROW_ROCKET; ++row) {
            const char* name = km::ObjectTypeNames().getName(row);
            fixture.typeNames.push_back(name ? name : "");
        }
        testsupport::FixtureLevel level = testsupport::DemoGroundLevel("base", "Base", 1024, 768);
        level.iniKeys = {{"ResourcesParty1", "G500 R500 B500 Y500"}};
        using P = testsupport::FixturePlacement;
        level.placements = {P(ROW_STATION, 1, 256, 192, 1),      P(ROW_SILO, 1, 384, 192, 2),
                            P(ROW_SUPPLY, 1, 256, 448, 3),       P(ROW_TROOPER, 1, 192, 512, 4),
                            P(ROW_TROOPER, 1, 320, 512, 5),      P(ROW_TROOPER, 1, 896, 640, 6),
                            P(ROW_ARTILLERY, 1, 640, 384, 7),    P(ROW_ARTILLERY, 1, 704, 384, 8),
                            P(ROW_ARTILLERY, 1, 768, 384, 9),    P(ROW_WALL, 1, 512, 640, 10),
                            P(ROW_TRANSMITTER, 1, 640, 192, 11), P(ROW_PYLON, 1, 768, 192, 12)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }

    std::string run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "base", "--ticks",
                                             std::to_string(kTicks), "--base"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(HumanBase, ArtillerySwitchesASiloLoadsAndTroopersAreSupplied)
{
    const std::string out = run();
    std::map<int, std::vector<int>> states; // per artillery, the switch states in order
    std::map<int, int> modes;
    std::vector<int> siloStates;
    int ordered = -1, supplied = -1, troopers = -1, deployed = -1, of = -1, fired = -1;
    int groundX = -1, groundY = -1, firedX = -1, firedY = -1, fireOrder = -1, launched = 0;
    int landedX = -1, landedY = -1;
    std::string bought;
    std::set<int> locked;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(line.c_str(), "base: %d artillery ordered", &a) == 1)
            ordered = a;
        else if (line.rfind("base: rocket ", 0) == 0)
            bought = line.substr(13, line.find(',') - 13);
        else if (std::sscanf(line.c_str(), "switch: object %d state %d mode %d at %d ms", &a, &b, &c, &d) ==
                 4) {
            std::vector<int>& seen = states[a];
            if (seen.empty() || seen.back() != b)
                seen.push_back(b);
            modes[a] = c;
        } else if (std::sscanf(line.c_str(), "silo: object %d state %d", &a, &b) == 2)
            siloStates.push_back(b);
        else if (std::sscanf(line.c_str(), "base: ground target %d,%d", &a, &b) == 2)
            groundX = a, groundY = b;
        else if (std::sscanf(line.c_str(), "fire: silo object %d at %d,%d, ordered %d", &a, &b, &c, &d) == 4)
            firedX = b, firedY = c, fireOrder = d;
        else if (std::sscanf(line.c_str(), "shot: rocket object %d leaves silo", &a) == 1)
            ++launched;
        else if (std::sscanf(line.c_str(), "shot: rocket lands at %d,%d", &a, &b) == 2)
            landedX = a, landedY = b;
        else if (std::sscanf(line.c_str(), "aim: object %d locked", &a) == 1)
            locked.insert(a);
        else if (std::sscanf(line.c_str(), "supplied: %d of %d troopers", &a, &b) == 2)
            supplied = a, troopers = b;
        else if (std::sscanf(line.c_str(), "base summary: %d of %d artillery deployed, rockets fired %d", &a,
                             &b, &c) == 3)
            deployed = a, of = b, fired = c;
        else if (line.rfind("aim: ", 0) != 0 && line.rfind("base: ", 0) != 0 &&
                 line.rfind("fire: ", 0) != 0 && line.rfind("shot: ", 0) != 0)
            continue;
        std::printf("%s\n", line.c_str());
    }
    ASSERT_EQ(ordered, 3) << out;
    ASSERT_EQ(states.size(), 3u) << out;
    for (const auto& [object, seen] : states) {
        // From idle through the start, the wait (stand still), the animation, the group's finish
        // and done back to idle; the stage of turning is left out for this type.
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 4, 5, 6, 0})) << "object " << object << "\n" << out;
        EXPECT_EQ(modes[object], 1) << out;
    }
    EXPECT_EQ(deployed, 3) << out;
    EXPECT_EQ(of, 3) << out;
    EXPECT_EQ(bought, "bought") << out;
    EXPECT_EQ(locked.size(), 3u) << "each turns its aim onto the ground point and locks it\n" << out;
    // The locked group, standing deployed, charges and fires the loaded silo: back to idle.
    EXPECT_EQ(siloStates, (std::vector<int>{1, 1020, 1021, 1})) << out;
    EXPECT_EQ(fired, 1) << out;
    EXPECT_EQ(fireOrder, 1) << "the silo is ordered to fire at once\n" << out;
    const int dx = firedX - groundX, dy = firedY - groundY;
    EXPECT_LE(dx * dx + dy * dy, 65 * 65) << "the silo fires into the ground order's circle\n" << out;
    // The silo opens and launches one rocket, which comes down on the aim point.
    EXPECT_EQ(launched, 1) << out;
    EXPECT_EQ(landedX, firedX) << out;
    EXPECT_EQ(landedY, firedY) << out;
    EXPECT_NE(out.find(" ssectors 1 "), std::string::npos) << "the wall waits for shots\n" << out;
    EXPECT_EQ(troopers, 3) << out;
    EXPECT_EQ(supplied, 2) << "the two beside the supply building\n" << out;
}
