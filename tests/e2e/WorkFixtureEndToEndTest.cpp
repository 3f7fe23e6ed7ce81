// The economy on a level written by the level fixture, with the demo's own item rows and building
// tile sets: a Human station, extractor and green field, an AI station, worker and yellow field,
// and a build bot ordered to raise a barrack. Two minutes of world ticks in levelinfo show each
// party's network gaining what its field lost (plus the field's regrowth, less what is still
// being carried), the extractor going from extracting to unloading and back, and the barrack
// going from construction to ready. The test prints the stock every 10 s.
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "units/NameTables.h"
#include "platform/ChildProcess.h"
#include "support/CheckoutPaths.h"
#include "support/DemoCopy.h"
#include "support/DemoGroundLevel.h"
#include "support/LevelFixture.h"
#include "support/TempDir.h"
#include "tools/DemoTileSets.h"
#include "tools/ItemDbText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int16_t ROW_BUILDBOT = 1;
constexpr int16_t ROW_EXTRACTOR = 3;
constexpr int16_t ROW_GREEN_FIELD = 9;
// The level start turns a green field into this row on maps without the earth resource tile set.
constexpr int16_t ROW_GREEN_FIELD_MADE = 699;
constexpr int16_t ROW_STATION = 19;
constexpr int16_t ROW_AI_WORKER = 324;
constexpr int16_t ROW_AI_STATION = 334;
constexpr int16_t ROW_YELLOW_FIELD = 697;
// The price slots of green (kind 1) and yellow (kind 2).
constexpr int kGreenSlot = 0;
constexpr int kYellowSlot = 3;
constexpr int kTicks = 7500; // 120 s of 16 ms
// The demo's fields grow back this much energy a second (settings row, column 377).
constexpr int kRegrowthPerSecond = 1;

std::vector<std::string> Lines(const std::string& text)
{
    return testsupport::TextLines(text);
}

// One 10-second report of levelinfo --work.
struct Sample
{
    int seconds = 0;
    std::array<float, 4> stock[2] = {}; // parties 1 and 2
    std::map<int, int> fieldEnergy;     // by type row
    std::map<int, int> carried;         // by party: the load of its field's kind
};

class WorkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::LevelFixture fixture(dir / "install");
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(std::string(testsupport::CheckoutPath("data/items/tkdb.txt")),
                                          dir / "install/tkdb.idb", &error))
            << error;
        ASSERT_TRUE(demo::WriteDemoTileSets(dir / "install", &error)) << error;
        // The placements name their types as the program's name table does.
        for (int16_t row = 0; row <= ROW_YELLOW_FIELD; ++row) {
            const char* name = km::ObjectTypeNames().getName(row);
            fixture.typeNames.push_back(name ? name : "");
        }
        testsupport::FixtureLevel level = testsupport::DemoGroundLevel("work", "Work", 1024, 768);
        using P = testsupport::FixturePlacement;
        level.placements = {P(ROW_STATION, 1, 256, 304, 1),      P(ROW_EXTRACTOR, 1, 430, 420, 2),
                            P(ROW_BUILDBOT, 1, 320, 440, 3),     P(ROW_GREEN_FIELD, 0, 400, 620, 4),
                            P(ROW_AI_STATION, 2, 768, 304, 5),   P(ROW_AI_WORKER, 2, 744, 440, 6),
                            P(ROW_YELLOW_FIELD, 0, 700, 620, 7)};
        level.iniKeys = {{"ResourcesParty1", "G500 R200"}, {"ResourcesParty2", "G500 R200"}};
        ASSERT_TRUE(fixture.writeLevel(level));
        dir.write("in.txt", "");
    }

    std::string run()
    {
        EXPECT_EQ(platform::RunToCompletion({LEVELINFO_PROGRAM, dir / "install", "work", "--ticks",
                                             std::to_string(kTicks), "--work", "--build",
                                             "GROUP_HU_BARRACK,512,304"},
                                            dir / "in.txt", dir / "out.txt"),
                  0);
        return testsupport::ReadFile(dir / "out.txt");
    }

    testsupport::TempDir dir;
};

} // namespace

TEST_F(WorkFixture, NetworksGainWhatTheirFieldsLoseAndTheOrderedBarrackIsFinished)
{
    const std::string out = run();
    std::vector<Sample> samples;
    std::map<int, std::vector<int>> modes; // by party: the harvester's modes in the order they came
    std::vector<int> buildingStates;
    std::array<float, 4> paid = {};
    for (const std::string& line : Lines(out)) {
        Sample s;
        auto& a = s.stock[0];
        auto& b = s.stock[1];
        if (std::sscanf(line.c_str(), "work at %d s: party 1 (%f,%f,%f,%f) party 2 (%f,%f,%f,%f)", &s.seconds, &a[0],
                        &a[1], &a[2], &a[3], &b[0], &b[1], &b[2], &b[3]) == 9) {
            samples.push_back(s);
            std::printf("%s\n", line.c_str());
            continue;
        }
        int number = 0, party = 0, mode = 0, ms = 0, type = 0, energy = 0;
        int load[4] = {};
        if (std::sscanf(line.c_str(), "harvester %d party %d mode %d at %d ms", &number, &party, &mode, &ms) == 4) {
            if (modes[party].empty() || modes[party].back() != mode)
                modes[party].push_back(mode);
            continue;
        }
        if (!samples.empty() &&
            std::sscanf(line.c_str(), "  harvester %d party %d mode %d load %d,%d,%d,%d", &number, &party, &mode,
                        &load[0], &load[1], &load[2], &load[3]) == 7) {
            samples.back().carried[party] += party == 1 ? load[1] : load[2];
            continue;
        }
        if (!samples.empty() && std::sscanf(line.c_str(), "  resource %d type %d energy %d", &number, &type, &energy) == 3) {
            samples.back().fieldEnergy[type] = energy;
            continue;
        }
        int progress = 0, state = 0;
        unsigned e = 0, maxE = 0;
        if (std::sscanf(line.c_str(), "construction: %d ms progress %d ms energy %u/%u state %d", &ms, &progress, &e,
                        &maxE, &state) == 5)
            buildingStates.push_back(state);
        std::sscanf(line.c_str(), "build order: paid %f,%f,%f,%f", &paid[0], &paid[1], &paid[2], &paid[3]);
    }
    ASSERT_GE(samples.size(), 12u) << out;
    EXPECT_GT(paid[kGreenSlot], 0.0f) << "the barrack is paid\n" << out;

    // From the first report after the start resources (and the payment, at 1 s) on.
    const Sample& first = samples[1];
    const Sample& last = samples.back();
    struct Side
    {
        int party;
        int slot;
        int field;
    };
    for (const Side& side : {Side{1, kGreenSlot, ROW_GREEN_FIELD_MADE}, Side{2, kYellowSlot, ROW_YELLOW_FIELD}}) {
        SCOPED_TRACE("party " + std::to_string(side.party));
        const float gained = last.stock[side.party - 1][side.slot] - first.stock[side.party - 1][side.slot];
        auto at = [](const std::map<int, int>& m, int key) {
            const auto it = m.find(key);
            return it == m.end() ? 0 : it->second;
        };
        const int lost = at(first.fieldEnergy, side.field) - at(last.fieldEnergy, side.field);
        const int carriedBefore = at(first.carried, side.party);
        const int carriedAfter = at(last.carried, side.party);
        // The network and the harvester hold what the field gave; the field made part of that up
        // by growing back, at most its rate for every second.
        const int regrown = static_cast<int>(gained) + carriedAfter - carriedBefore - lost;
        std::printf("party %d: network +%.0f, field %+d, carried %d then %d, grown back %d\n", side.party, gained,
                    -lost, carriedBefore, carriedAfter, regrown);
        EXPECT_GT(gained, 0.0f) << out;
        EXPECT_GE(regrown, 0) << out;
        // The reports and the fields' seconds need not line up: one second either way.
        EXPECT_LE(regrown, (last.seconds - first.seconds + 1) * kRegrowthPerSecond) << out;
    }

    // The Human extractor extracts (10), unloads (11) and goes back to its field (1).
    const std::vector<int>& human = modes[1];
    auto after = [&](int mode, size_t from) {
        for (size_t i = from; i < human.size(); ++i)
            if (human[i] == mode)
                return i;
        return human.size();
    };
    const size_t extracting = after(10, 0);
    const size_t unloading = after(11, extracting);
    const size_t back = after(1, unloading);
    EXPECT_LT(back, human.size()) << "modes seen in order: " << ::testing::PrintToString(human) << "\n" << out;

    // Placed (40), under construction (41), ready (2).
    ASSERT_FALSE(buildingStates.empty()) << out;
    EXPECT_NE(std::find(buildingStates.begin(), buildingStates.end(), 41), buildingStates.end()) << out;
    EXPECT_EQ(buildingStates.back(), 2) << out;
}
