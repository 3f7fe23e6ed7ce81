// The Human base of the demo level in levelinfo's world tick: the placed artillery ordered into its
// alternate mode plays its deployment and stands deployed, the silo sells and loads a rocket, and
// the deployed group given a ground target fires the silo, whose rocket lands on the aim point.
#include "e2e/OwnDemo.h"
#include "support/CheckoutPaths.h"
#include "support/ChildRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();

bool LevelBuilt()
{
    return std::filesystem::exists(kDemo + "/Levels/demo.OBD") && std::filesystem::exists(kDemo + "/tkdb.idb");
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!LevelBuilt())                                                                                       \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

std::string RunLevelInfo(const std::vector<std::string>& args)
{
    testsupport::ChildRunner info(LEVELINFO_PROGRAM, args);
    EXPECT_EQ(info.waitForExit(), 0) << info.output();
    return info.output();
}

} // namespace

TEST(DemoHumanBase, TheArtilleryDeploysWhenOrderedAndFiresTheSiloAtAGroundTarget)
{
    SKIP_WITHOUT_LEVEL();
    const std::string out = RunLevelInfo({e2e::OwnDemo(false), "demo", "--ticks", "625", "--base"});
    std::map<int, std::vector<int>> states, drawSets;
    std::map<int, int> modes, lastFrames;
    std::vector<int> siloStates;
    int ordered = -1, deployed = -1, fired = -1, launched = 0, blockers = -1;
    int groundX = -1, groundY = -1, firedX = -1, firedY = -1, fireOrder = -1, landedX = -1, landedY = -1;
    std::string bought;
    std::set<int> locked;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0, d = 0;
        if (std::sscanf(line.c_str(), "base: %d artillery ordered", &a) == 1)
            ordered = a;
        else if (line.rfind("base: rocket ", 0) == 0)
            bought = line.substr(13, line.find(',') - 13);
        else if (std::sscanf(line.c_str(), "switch: object %d state %d mode %d at %d ms", &a, &b, &c, &d) == 4) {
            std::vector<int>& seen = states[a];
            if (seen.empty() || seen.back() != b)
                seen.push_back(b);
            modes[a] = c;
        } else if (std::sscanf(line.c_str(), "look: object %d draw set %d", &a, &b) == 2)
            drawSets[a].push_back(b);
        else if (std::sscanf(line.c_str(), "base look: object %d draw set %d frame %d", &a, &b, &c) == 3)
            lastFrames[a] = c;
        else if (std::sscanf(line.c_str(), "silo: object %d state %d", &a, &b) == 2)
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
        else if (std::sscanf(line.c_str(), "base summary: %d of %d artillery deployed, rockets fired %d", &a, &b,
                             &c) == 3)
            deployed = a, fired = c;
        else if (std::sscanf(line.c_str(), "filed: psectors %d ssectors %d", &a, &b) == 2)
            blockers = b;
        else
            continue;
        std::printf("%s\n", line.c_str());
    }
    // The level's two artillery, ordered as one group.
    ASSERT_EQ(ordered, 2) << out;
    ASSERT_EQ(states.size(), 2u) << out;
    for (const auto& [object, seen] : states) {
        SCOPED_TRACE(object);
        // Idle, start, stand still, the animation, the group's finish, done, idle: no turning stage.
        EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 4, 5, 6, 0})) << out;
        EXPECT_EQ(modes[object], 1) << out;
        // Drawn rolling, then from the deployment's sets, which it keeps at their last frame.
        EXPECT_EQ(drawSets[object], (std::vector<int>{0, 1})) << out;
        EXPECT_EQ(lastFrames[object], 9) << out;
    }
    EXPECT_EQ(deployed, 2) << out;
    EXPECT_EQ(bought, "bought") << out;
    EXPECT_EQ(locked.size(), 2u) << out;
    EXPECT_EQ(siloStates, (std::vector<int>{1, 1020, 1021, 1})) << out;
    EXPECT_EQ(fired, 1) << out;
    EXPECT_EQ(fireOrder, 1) << out;
    const int dx = firedX - groundX, dy = firedY - groundY;
    EXPECT_LE(dx * dx + dy * dy, 65 * 65) << "the silo fires into the ground order's circle\n" << out;
    EXPECT_EQ(launched, 1) << out;
    EXPECT_EQ(landedX, firedX) << out;
    EXPECT_EQ(landedY, firedY) << out;
    // The wall waits for shots in the blocker grid.
    EXPECT_EQ(blockers, 1) << out;
}

// Ordered back into the normal mode, the deployed artillery plays its deployment backwards, frame 9
// down to frame 0 of the deployment's sets, before it stands as the rolling gun again.
TEST(DemoHumanBase, TheArtilleryOrderedBackPlaysItsDeploymentBackwards)
{
    SKIP_WITHOUT_LEVEL();
    const std::string out = RunLevelInfo({e2e::OwnDemo(false), "demo", "--ticks", "950", "--base"});
    ASSERT_NE(out.find("base: artillery ordered back into the normal mode at "), std::string::npos) << out;
    std::map<int, std::vector<int>> states, undeployFrames;
    std::map<int, int> lastDrawSet, lastMode;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int object = 0, state = 0, drawSet = 0, frame = 0, mode = 0;
        if (std::sscanf(line.c_str(), "back: object %d anim state %d draw set %d frame %d mode %d", &object, &state,
                        &drawSet, &frame, &mode) != 5)
            continue;
        std::printf("%s\n", line.c_str());
        std::vector<int>& seen = states[object];
        if (seen.empty() || seen.back() != state)
            seen.push_back(state);
        if (state == 594) {
            EXPECT_EQ(drawSet, 1) << line;
            undeployFrames[object].push_back(frame);
        }
        lastDrawSet[object] = drawSet;
        lastMode[object] = mode;
    }
    ASSERT_EQ(states.size(), 2u) << out;
    for (const auto& [object, seen] : states) {
        SCOPED_TRACE(object);
        // Deployed, the way back, then standing.
        EXPECT_EQ(seen, (std::vector<int>{592, 594, 590})) << out;
        EXPECT_EQ(undeployFrames[object], (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0})) << out;
        EXPECT_EQ(lastDrawSet[object], 0) << out;
        EXPECT_EQ(lastMode[object], 0) << out;
    }
}

// The player aims the deployed artillery: its weapon fires at the ground, so an attack click on a
// foe gives the group a ground target of 256 around that foe and no move (the guns cannot drive
// deployed, and a move would end the hold that lets them charge); the group charges and fires the
// loaded silo into that circle.
TEST(DemoHumanBase, AnAttackClickAimsTheDeployedArtilleryWhichFiresTheSiloThere)
{
    SKIP_WITHOUT_LEVEL();
    const std::string out = RunLevelInfo({e2e::OwnDemo(false), "demo", "--ticks", "700", "--base", "--aim"});
    int clickX = -1, clickY = -1, targetX = -1, targetY = -1, radius = -1, firedX = -1, firedY = -1, fired = -1;
    int landedX = -1, landedY = -1;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0;
        if (std::sscanf(line.c_str(), "aim: attack click on object %*d row %*d at %d,%d", &a, &b) == 2)
            clickX = a, clickY = b;
        else if (std::sscanf(line.c_str(), "base: ground target %d,%d radius %d", &a, &b, &c) == 3)
            targetX = a, targetY = b, radius = c;
        else if (std::sscanf(line.c_str(), "fire: silo object %*d at %d,%d", &a, &b) == 2)
            firedX = a, firedY = b;
        else if (std::sscanf(line.c_str(), "shot: rocket lands at %d,%d", &a, &b) == 2)
            landedX = a, landedY = b;
        else if (std::sscanf(line.c_str(), "base summary: %*d of %*d artillery deployed, rockets fired %d", &a) == 1)
            fired = a;
        else
            continue;
        std::printf("%s\n", line.c_str());
    }
    ASSERT_NE(clickX, -1) << out;
    EXPECT_EQ(targetX, clickX) << out;
    EXPECT_EQ(targetY, clickY) << out;
    EXPECT_EQ(radius, 256) << out;
    EXPECT_EQ(fired, 1) << out;
    const int dx = firedX - targetX, dy = firedY - targetY;
    EXPECT_LE(dx * dx + dy * dy, 257 * 257) << "the silo fires into the clicked circle\n" << out;
    EXPECT_EQ(landedX, firedX) << out;
    EXPECT_EQ(landedY, firedY) << out;
}

// The player's menus of the new base: the barrack trains the artillery after the trooper, and the
// silo's own menu sells its rocket.
TEST(DemoHumanBase, TheBarrackTrainsArtilleryAndTheSiloSellsItsRocket)
{
    SKIP_WITHOUT_LEVEL();
    const std::string barrack = RunLevelInfo({e2e::OwnDemo(false), "demo", "--ticks", "100", "--train", "GROUP_HU_BARRACK"});
    EXPECT_NE(barrack.find("menu: position 1 code 0 value 7 selectable 1\n"), std::string::npos) << barrack;
    const std::string silo = RunLevelInfo({e2e::OwnDemo(false), "demo", "--ticks", "100", "--train", "GROUP_HU_SILO"});
    EXPECT_NE(silo.find("menu: position 0 code 4 value 875 selectable 1\n"), std::string::npos) << silo;
}

// The Humans' wall between two fronts: the AI race's troopers south of it and the Humans' own north
// of it fire at each other across it. The AI race's shots are stopped by the wall, which takes their
// hits; the Humans' shots pass their own wall and reach the AI troopers.
TEST(DemoHumanBase, TheWallStopsTheAiRacesShotsAndLetsTheHumansOwnPass)
{
    SKIP_WITHOUT_LEVEL();
    const std::string out = RunLevelInfo({e2e::OwnDemo(false), "demo", "--ticks", "2000", "--wall"});
    struct Ends
    {
        int fired = 0, onWall = 0, onTarget = 0, elsewhere = 0;
    };
    std::map<std::pair<int, int>, Ends> shots;
    int wallHits = -1, staged = 0;
    std::string filed;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int party = 0, row = 0;
        Ends e;
        if (std::sscanf(line.c_str(), "wall shots: party %d at row %d fired %d, on the wall %d, on their target %d, "
                                      "elsewhere %d",
                        &party, &row, &e.fired, &e.onWall, &e.onTarget, &e.elsewhere) == 6)
            shots[{party, row}] = e;
        else if (std::sscanf(line.c_str(), "wall summary: hits taken %d", &wallHits) == 1)
            ;
        else if (line.rfind("wall: object ", 0) == 0)
            filed = line.substr(line.rfind(", ") + 2);
        else if (line.find(" stands at ") != std::string::npos && line.rfind("wall: party ", 0) == 0)
            ++staged;
        else
            continue;
        std::printf("%s\n", line.c_str());
    }
    ASSERT_EQ(filed, "in the shot-blocker grid") << out;
    ASSERT_EQ(staged, 6) << "three troopers a side\n" << out;
    const Ends ai = shots[{2, 13}];
    const Ends humans = shots[{1, 328}];
    // The AI race fires at the Humans' troopers; every shot that ends, ends on the wall.
    EXPECT_GE(ai.fired, 5) << out;
    EXPECT_GE(ai.onWall, 5) << out;
    EXPECT_EQ(ai.onTarget, 0) << out;
    EXPECT_EQ(ai.elsewhere, 0) << out;
    EXPECT_GE(wallHits, ai.onWall) << out;
    // The Humans' shots fly through their own wall to the AI troopers.
    EXPECT_GE(humans.onTarget, 3) << out;
    EXPECT_EQ(humans.onWall, 0) << out;
}
