// The demo level "demo" (Three Fronts) of the demo installation, run by the real programs:
// levelinfo loads it as the level start does and prints what stands on it.
#include "support/ChildRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::string kDemo = KM_DEMO_DIR;

bool LevelBuilt()
{
    return fs::exists(kDemo + "/tkdb.idb") && fs::exists(kDemo + "/Levels/demo.ini") &&
           fs::exists(kDemo + "/Levels/demo.OBD");
}

#define SKIP_WITHOUT_LEVEL()                                                                               \
    if (!LevelBuilt())                                                                                     \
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

} // namespace

// The level loads as the level start loads it: its map, the terrain set and the three building
// sets in their slots, and the start placements of the three races and the resource fields.
TEST(DemoLevel, LoadsWithThePlacementsOfThreeParties)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner info(LEVELINFO_PROGRAM, {kDemo, "demo"});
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
    const std::map<std::string, int> humans = {{"GROUP_HU_BUILDBOT", 2}, {"GROUP_HU_EXTRACTOR", 1},
                                               {"GROUP_HU_TROOPER", 3}, {"GROUP_HU_BARRACK", 1},
                                               {"GROUP_HU_EXTRACTORSTATION", 1}};
    const std::map<std::string, int> ai = {{"GROUP_AI_WORKER", 2}, {"GROUP_AI_TROOPER", 3}, {"GROUP_AI_STATION", 1}};
    const std::map<std::string, int> cult = {{"GROUP_CU_HUB", 1}, {"GROUP_CU_SLAVE", 2}, {"GROUP_CU_CYBORG", 3}};
    const std::map<std::string, int> fields = {
        {"GROUP_RES_EB_GREEN", 3}, {"GROUP_RES_YB_YELLOW", 3}, {"GROUP_RES_CB_BLUE", 3}};
    ASSERT_EQ(parties.size(), 4u) << out;
    EXPECT_EQ(parties.at(1), humans) << out;
    EXPECT_EQ(parties.at(2), ai) << out;
    EXPECT_EQ(parties.at(3), cult) << out;
    EXPECT_EQ(parties.at(0), fields) << out;
    // The cliffs and the lake split the ground units' regions from the open map.
    EXPECT_NE(out.find("region map 1: sectors "), std::string::npos) << out;
}
