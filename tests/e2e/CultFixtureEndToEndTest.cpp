// The Cult's conversion, wall mine and spawn freak on a level written by the level fixture with the
// demo's item rows plus the Cult types, in levelinfo's world tick: two cultists convert a group of
// two Human troopers (each changes party once), an armed wall mine blows up on the third tick of
// its fuse and hurts the hostile trooper beside it but not its own party's, and a spawn freak breeds
// to its maximum and its spawns die within 10 s of it. The test prints the lines it reads.
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "units/NameTables.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/DemoItemRows.h"
#include "support/DemoGroundLevel.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int16_t ROW_TROOPER = 13;
constexpr int16_t ROW_CULTIST = 707;
constexpr int16_t ROW_SPAWNFREAK = 853;
constexpr int16_t ROW_SPAWN = 854;
constexpr int16_t ROW_WALLMINE = 978;
constexpr int kTicks = 1875; // 30 s of 16 ms

// Cells every walking unit here has: energy, speeds and turns, size, supply, class, damageable.
const std::string kUnitCells = "2;i;60\n4;i;6\n5;i;1200\n6;i;600\n11;i;10\n17;i;14\n18;i;18\n29;i;1\n98;i;3\n"
                               "108;i;1\n35;i;8\n106;i;1\n452;i;1\n454;i;1\n26;i;36\n373;i;8\n441;i;18;40\n";

class CultFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::LevelFixture fixture(dir / "install");
        std::string text = testsupport::ReadFile(std::string(testsupport::CheckoutPath("data/items/tkdb.txt")));
        // The troopers here carry no gun, so nothing but the Cult's own means acts on them.
        const std::string gun = "3;i;1280\n";
        ASSERT_NE(text.find(gun), std::string::npos);
        text.replace(text.find(gun), gun.size(), "3;i;0\n");
        const std::map<int, std::string> extra = {
            // 150 a tick from 10 for each of the squad; the looks of a group under conversion and of
            // a converted one.
            {ROW_CULTIST, "row;707;GROUP_CU_CULTIST\n1;i;300\n31;i;1;3;6\n346;i;150\n348;i;10\n341;i;1;0\n"
                          "342;i;2;0\n326;s;fn:(bool)evtCuCultist(_o*,_l)\n"
                          "362;s;fn:(_v*)reqCuCultist(_o*,_o*,_l,_l)\n" +
                              kUnitCells},
            // At most 3 spawns, a breeding tick a second, 2 a tick, the escort ring 100-200; the
            // trooper's gun gives the guard radius.
            {ROW_SPAWNFREAK, "row;853;GROUP_CU_SPAWNFREAK\n1;i;400\n3;i;1280\n346;i;3;1000;2;100;200\n"
                             "326;s;fn:(bool)evtCuSpawnfreak(_o*,_l)\n"
                             "362;s;fn:(_v*)reqCuSpawnfreak(_o*,_o*,_l,_l)\n" +
                                 kUnitCells},
            {ROW_SPAWN, "row;854;GROUP_CU_SPAWN\n1;i;50\n9;i;4;6\n326;s;fn:(bool)evtCuSpawn(_o*,_l)\n"
                        "362;s;fn:(_v*)reqCuSpawn(_o*,_o*,_l,_l)\n" +
                            kUnitCells},
            // A blast of 40 within 200.
            {ROW_WALLMINE, "row;978;GROUP_CU_WALLMINE\n1;i;50\n346;i;200;40\n"
                           "326;s;fn:(bool)evtCuWallmine(_o*,_l)\n"
                           "362;s;fn:(_v*)reqCuWallmine(_o*,_o*,_l,_l)\n" +
                               kUnitCells},
        };
        dir.write("tkdb.txt", testsupport::WithRows(text, extra));
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(dir / "tkdb.txt", dir / "install/tkdb.idb", &error)) << error;
        ASSERT_TRUE(demo::WriteDemoTileSets(dir / "install", &error)) << error;
        for (int16_t row = 0; row <= ROW_WALLMINE; ++row) {
            const char* name = km::ObjectTypeNames().getName(row);
            fixture.typeNames.push_back(name ? name : "");
        }
        testsupport::FixtureLevel level = testsupport::DemoGroundLevel("cult", "Cult", 1536, 1024);
        using P = testsupport::FixturePlacement;
        level.placements = {P(ROW_CULTIST, 1, 200, 200, 1),  P(ROW_CULTIST, 1, 240, 200, 2),
                            P(ROW_TROOPER, 2, 500, 200, 3),  P(ROW_TROOPER, 2, 540, 200, 4),
                            P(ROW_WALLMINE, 1, 300, 700, 5), P(ROW_TROOPER, 2, 380, 700, 6),
                            P(ROW_TROOPER, 1, 220, 700, 7),  P(ROW_SPAWNFREAK, 3, 1200, 700, 8)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }

    std::string run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "cult", "--ticks",
                                             std::to_string(kTicks), "--cult"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(CultFixture, CultistsConvertAMineBlowsUpAndSpawnsDieWithTheirFreak)
{
    const std::string out = run();
    int cultists = 0, target = -1, groupSize = 0, mine = -1, armedWith = 0, blownAt = -1, fuseTicks = 0;
    int maxSpawns = 0, killedWith = -1, orphans = -1, lastDeath = -1;
    std::map<int, int> partyChanges;           // by object
    std::map<int, std::pair<int, int>> around; // object -> party, energy lost
    bool inBlast = false;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0, d = 0;
        float f = 0.0f;
        if (std::sscanf(line.c_str(), "cult: %d cultists of party 1 aim at object %d, a group of %d", &a, &b,
                        &c) == 3)
            cultists = a, target = b, groupSize = c;
        else if (std::sscanf(line.c_str(), "cult: object %d goes from party %d to party %d", &a, &b, &c) == 3)
            ++partyChanges[a];
        else if (std::sscanf(line.c_str(), "cult: wall mine %d armed with fuse %d", &a, &b) == 2)
            mine = a, armedWith = b;
        else if (std::sscanf(line.c_str(), "cult: wall mine %d blew up at %d ms after %d fuse ticks", &a, &b,
                             &c) == 3) {
            blownAt = b, fuseTicks = c;
            inBlast = true;
        } else if (inBlast &&
                   std::sscanf(line.c_str(), "cult:   object %d of party %d at %f: energy %d of %d", &a, &b,
                               &f, &c, &d) == 5)
            around[a] = {b, d - c};
        else if (std::sscanf(line.c_str(), "cult: freak %d has %d spawns", &a, &b) == 2)
            maxSpawns = std::max(maxSpawns, b);
        else if (std::sscanf(line.c_str(), "cult: freak %d killed with %d spawns", &a, &b) == 2)
            killedWith = b;
        else if (std::sscanf(line.c_str(), "cult: all %d spawns dead %d ms after the freak", &a, &b) == 2)
            orphans = a, lastDeath = b;
        else if (line.rfind("cult: live units", 0) != 0)
            continue;
        if (line.rfind("cult:   ", 0) != 0 && line.rfind("cult: wall mine", 0) != 0)
            inBlast = false;
        std::printf("%s\n", line.c_str());
    }
    ASSERT_EQ(cultists, 2) << out;
    EXPECT_EQ(groupSize, 2) << out;
    ASSERT_EQ(partyChanges.size(), 2u) << "both troopers of the group\n" << out;
    for (const auto& [object, changes] : partyChanges)
        EXPECT_EQ(changes, 1) << "object " << object << "\n" << out;
    EXPECT_EQ(partyChanges.count(target), 1u) << out;

    ASSERT_GE(mine, 0) << out;
    EXPECT_EQ(armedWith, 4) << out;
    ASSERT_GE(blownAt, 0) << out;
    EXPECT_EQ(fuseTicks, 3) << out;
    // Armed after the first second, timer 1 within 2 s, then three ticks of 2 s.
    EXPECT_GE(blownAt, 1000 + 6000) << out;
    EXPECT_LE(blownAt, 1000 + 2000 + 6000 + 32) << out;
    int hostileHurt = 0;
    for (const auto& [object, partyAndLoss] : around) {
        if (partyAndLoss.first == 2)
            hostileHurt += partyAndLoss.second > 0;
        else
            EXPECT_EQ(partyAndLoss.second, 0) << "object " << object << " of the mine's own side\n" << out;
    }
    EXPECT_EQ(hostileHurt, 1) << out;

    EXPECT_EQ(maxSpawns, 3) << out;
    EXPECT_EQ(killedWith, 3) << out;
    EXPECT_EQ(orphans, 3) << out;
    ASSERT_GE(lastDeath, 0) << out;
    EXPECT_LE(lastDeath, 10000 + 32) << out;
}
