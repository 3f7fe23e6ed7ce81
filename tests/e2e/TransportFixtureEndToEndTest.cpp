// Slaves through a Cult hub and troopers through a transporter, on a level written by the level
// fixture with the demo's item rows plus a transporter and the hub's numbers: in levelinfo's world tick four
// slaves walk into the hub standing on a Cult blue resource, the hub's level follows them and its payouts
// raise the Cult party's stock while the resource drains, then "release all" sets them down one per half
// second; four troopers board the transporter, it drives off and its unload order sets them down at its
// docking point. The test prints the lines it reads.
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

#include <algorithm>
#include <cstdio>
#include <utility>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int16_t ROW_TRANSPORTER = 4;
constexpr int16_t ROW_TROOPER = 13;
constexpr int16_t ROW_HUB = 684;
constexpr int16_t ROW_SLAVE = 687;
constexpr int16_t ROW_CB_BLUE = 1088;
constexpr int kTicks = 3750; // 60 s of 16 ms

class TransportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::LevelFixture fixture(dir / "install");
        std::string text = testsupport::ReadFile(std::string(testsupport::CheckoutPath("data/items/tkdb.txt")));
        // The demo's resources do not drain under a hub; here each stored unit costs one energy.
        const std::string drain = "376;f;0.0;0.5";
        ASSERT_NE(text.find(drain), std::string::npos);
        text.replace(text.find(drain), drain.size(), "376;f;1.0;0.5");
        // Here the hub pays 10 a level with two slaves a level, every 4 s, in eight places.
        const std::string places = "346;f;8;10;1;4";
        ASSERT_NE(text.find(places), std::string::npos);
        text.replace(text.find(places), places.size(), "346;f;8;10;2;4");
        const std::map<int, std::string> extra = {
            {ROW_TRANSPORTER,
             "row;4;GROUP_HU_TRANSPORTER\n1;i;400\n2;i;80\n4;i;10\n5;i;1500\n11;i;24\n17;i;28\n"
             "18;i;32\n29;i;2\n98;i;3\n108;i;1\n346;i;4;40;300\n"
             "326;s;fn:(bool)evtHuTransporter(_o*,_l)\n"
             "362;s;fn:(_v*)reqHuTransporter(_o*,_o*,_l,_l)\n"},
        };
        dir.write("tkdb.txt", testsupport::WithRows(text, extra));
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(dir / "tkdb.txt", dir / "install/tkdb.idb", &error)) << error;
        ASSERT_TRUE(demo::WriteDemoTileSets(dir / "install", &error)) << error;
        for (int16_t row = 0; row <= ROW_CB_BLUE; ++row) {
            const char* name = km::ObjectTypeNames().getName(row);
            fixture.typeNames.push_back(name ? name : "");
        }
        testsupport::FixtureLevel level = testsupport::DemoGroundLevel("transport", "Transport", 1024, 768);
        using P = testsupport::FixturePlacement;
        level.placements = {P(ROW_CB_BLUE, 0, 256, 256, 1),     P(ROW_HUB, 2, 256, 256, 2),
                            P(ROW_SLAVE, 2, 192, 480, 3),       P(ROW_SLAVE, 2, 232, 480, 4),
                            P(ROW_SLAVE, 2, 272, 480, 5),       P(ROW_SLAVE, 2, 312, 480, 6),
                            P(ROW_TRANSPORTER, 1, 640, 256, 7), P(ROW_TROOPER, 1, 600, 480, 8),
                            P(ROW_TROOPER, 1, 640, 480, 9),     P(ROW_TROOPER, 1, 680, 480, 10),
                            P(ROW_TROOPER, 1, 720, 480, 11)};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }

    std::string run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "transport", "--ticks",
                                             std::to_string(kTicks), "--transport"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(TransportFixture, SlavesWorkInAHubAndTroopersRideATransporter)
{
    const std::string out = run();
    int slaves = 0, troopers = 0, maxInside = 0, maxCarried = 0, releaseAt = -1, unloadAt = -1, unloadX = -1;
    std::vector<float> stock;
    std::vector<int> energy;
    std::vector<int> levels;
    struct SetDown
    {
        int number, row, x, y, ms;
    };
    std::vector<SetDown> setDowns;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        float f = 0.0f;
        char what[16] = {};
        if (std::sscanf(line.c_str(), "transport: %d %15s ordered", &a, what) == 2)
            (std::string(what) == "slaves" ? slaves : troopers) = a;
        else if (std::sscanf(line.c_str(), "hub: %d inside", &a) == 1)
            maxInside = std::max(maxInside, a);
        else if (std::sscanf(line.c_str(), "hub pays: level %d, party %d stock %f, resource energy %d", &a,
                             &b, &f, &c) == 4) {
            levels.push_back(a);
            stock.push_back(f);
            energy.push_back(c);
        } else if (std::sscanf(line.c_str(), "hub: release all at %d ms", &a) == 1)
            releaseAt = a;
        else if (std::sscanf(line.c_str(), "transporter: %d carried", &a) == 1)
            maxCarried = std::max(maxCarried, a);
        else if (std::sscanf(line.c_str(), "transporter: unloads at %d,%d heading %d at %d ms", &a, &b, &d,
                             &c) == 4)
            unloadAt = c, unloadX = a;
        else if (std::sscanf(line.c_str(), "set down: object %d row %d at %d,%d at %d ms", &a, &e, &b, &c,
                             &d) == 5)
            setDowns.push_back({a, e, b, c, d});
        else
            continue;
        std::printf("%s\n", line.c_str());
    }
    ASSERT_EQ(slaves, 4) << out;
    ASSERT_EQ(troopers, 4) << out;
    EXPECT_EQ(maxInside, 4) << out;
    ASSERT_GE(stock.size(), 2u) << out;
    EXPECT_EQ(levels.back(), 2) << "four slaves, two a level\n" << out;
    EXPECT_GT(stock.back(), stock.front()) << out;
    EXPECT_LT(energy.back(), energy.front()) << "the resource drains\n" << out;
    ASSERT_GE(releaseAt, 0) << out;
    EXPECT_EQ(maxCarried, 4) << out;
    ASSERT_GE(unloadAt, 0) << out;
    EXPECT_GT(unloadX, 640 + 128) << "the transporter unloads where it drove to\n" << out;

    // The hub sets its slaves down one per half second (a period ends on a 16 ms tick) after the
    // release. The transporter's timer advances with its processing slice, so two of its units may
    // come out in one tick, but never more than one per period on the whole.
    for (const auto& [row, from] : {std::pair{ROW_SLAVE, releaseAt}, std::pair{ROW_TROOPER, unloadAt}}) {
        SCOPED_TRACE(row);
        std::vector<int> times;
        for (const SetDown& s : setDowns)
            if (s.row == row && s.ms >= from)
                times.push_back(s.ms);
        ASSERT_EQ(times.size(), 4u) << out;
        for (size_t i = 1; i < times.size(); ++i) {
            EXPECT_LE(times[i] - times[i - 1], 512) << out;
            if (row == ROW_SLAVE) {
                EXPECT_GE(times[i] - times[i - 1], 496) << out;
            }
        }
        EXPECT_GE(times.back() - from, 4 * 496) << out;
    }
}
