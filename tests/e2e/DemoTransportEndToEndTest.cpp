// The demo level's transporter and Cult hub in levelinfo's world tick: the Humans' troopers board the
// placed transporter, it drives off and sets them down one by one; the Cult's slaves walk into their
// hub, which pays by them, and the "release all" button of the hub's order menu sets them down one
// every half second.
#include "e2e/OwnDemo.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();
constexpr int kTrooperRow = 13, kSlaveRow = 687;
// The hub's menu: a special action (kind code 3) a button, releasing a level's slaves, then all.
constexpr int kSpecialActionCode = 3, kReleaseSquad = 1168, kReleaseAll = 1169;

bool LevelBuilt()
{
    return std::filesystem::exists(kDemo + "/Levels/demo.OBD") &&
           std::filesystem::exists(kDemo + "/tkdb.idb");
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!LevelBuilt())                                                                                       \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

struct SetDown
{
    int row, x, y, ms;
};

} // namespace

TEST(DemoTransport, TroopersRideTheTransporterAndTheHubsReleaseButtonSetsItsSlavesDown)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner info(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--ticks", "1875", "--transport"});
    ASSERT_EQ(info.waitForExit(), 0) << info.output();
    const std::string out = info.output();
    int troopers = -1, slaves = -1, maxCarried = 0, maxInside = 0, releaseAt = -1, unloadAt = -1;
    int unloadX = -1, unloadY = -1, hubX = -1, hubY = -1, payouts = 0;
    std::set<std::pair<int, int>> menu;
    std::vector<SetDown> setDowns;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        char what[16] = {};
        if (std::sscanf(line.c_str(), "transport: %d %15s ordered into %*s %*d at %d,%d", &a, what, &b, &c) ==
            4) {
            if (std::string(what) == "slaves")
                slaves = a, hubX = b, hubY = c;
            else
                troopers = a;
        } else if (std::sscanf(line.c_str(), "transporter: %d carried", &a) == 1)
            maxCarried = std::max(maxCarried, a);
        else if (std::sscanf(line.c_str(), "transporter: unloads at %d,%d heading %*d at %d ms", &a, &b,
                             &c) == 3)
            unloadX = a, unloadY = b, unloadAt = c;
        else if (std::sscanf(line.c_str(), "hub: %d inside", &a) == 1)
            maxInside = std::max(maxInside, a);
        else if (std::sscanf(line.c_str(), "hub pays: level %d", &a) == 1)
            ++payouts;
        else if (std::sscanf(line.c_str(), "menu: position %d code %d value %d", &a, &b, &c) == 3) {
            if (b == kSpecialActionCode)
                menu.insert({a, c});
        } else if (std::sscanf(line.c_str(), "hub: release all at %d ms", &a) == 1)
            releaseAt = a;
        else if (std::sscanf(line.c_str(), "set down: object %d row %d at %d,%d at %d ms", &a, &b, &c, &d,
                             &e) == 5)
            setDowns.push_back({b, c, d, e});
        else
            continue;
        std::printf("%s\n", line.c_str());
    }
    // The level's three troopers board, ride and come out at the point the transporter drove to.
    ASSERT_EQ(troopers, 3) << out;
    EXPECT_EQ(maxCarried, 3) << out;
    ASSERT_GE(unloadAt, 0) << out;
    // The Cult's two slaves work in the hub, which pays by them, until its menu's button lets them out.
    ASSERT_EQ(slaves, 2) << out;
    EXPECT_EQ(maxInside, 2) << out;
    EXPECT_GE(payouts, 2) << out;
    EXPECT_EQ(menu, (std::set<std::pair<int, int>>{{0, kReleaseSquad}, {1, kReleaseAll}})) << out;
    ASSERT_GE(releaseAt, 0) << out;

    // One unit every half second (a period ends on a 16 ms tick; the transporter's timer runs in its
    // processing slice, so two of its units may come out in one tick, never more than one a period
    // on the whole), each where its container stands.
    for (const auto& [row, from] : {std::pair{kTrooperRow, unloadAt}, std::pair{kSlaveRow, releaseAt}}) {
        SCOPED_TRACE(row);
        std::vector<SetDown> after;
        for (const SetDown& s : setDowns)
            if (s.row == row && s.ms >= from)
                after.push_back(s);
        ASSERT_EQ(after.size(), row == kTrooperRow ? 3u : 2u) << out;
        for (size_t i = 1; i < after.size(); ++i) {
            EXPECT_LE(after[i].ms - after[i - 1].ms, 512) << out;
            if (row == kSlaveRow) {
                EXPECT_GE(after[i].ms - after[i - 1].ms, 496) << out;
            }
        }
        EXPECT_GE(after.back().ms - from, static_cast<int>(after.size()) * 496) << out;
        const int x = row == kTrooperRow ? unloadX : hubX, y = row == kTrooperRow ? unloadY : hubY;
        for (const SetDown& s : after) {
            EXPECT_LE(std::abs(s.x - x), 32) << out;
            EXPECT_LE(std::abs(s.y - y), 32) << out;
        }
    }
}
