// The demo level's map props in levelinfo's world tick: the Cult's pods west of its hub, one killed,
// weaken their neighbours, which bleed and burst one after the other without hurting their own
// party; the snare south of the Humans' base catches a barrack their builders raise beside it.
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
    return std::filesystem::exists(kDemo + "/Levels/demo.OBD") &&
           std::filesystem::exists(kDemo + "/tkdb.idb");
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!LevelBuilt())                                                                                       \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

constexpr int kPods = 5, kPodThreshold = 60, kPodMaxEnergy = 200, kPodRow = 976;
constexpr int kBarrackRow = 16, kSnareCycleMs = 5000, kTickMs = 16;
constexpr int kTicks = 3000; // 48 s: the barrack stands after about 33 s

struct PropsReport
{
    int killed = -1, killedAt = -1;
    int foe = -1, foeParty = -1;
    std::vector<std::pair<int, int>> foeEnergy; // energy, ms
    std::map<int, int> bleedsFrom, burstAt;     // by pod
    int podsLeft = -1;
    // Energies printed around each burst: by object, the row, party and energy.
    struct Seen
    {
        int row, party, energy, max;
    };
    std::vector<Seen> around;
    int finishedAt = -1;
    int snaredBuilding = -1, snaredRow = -1, snaredParty = -1, snaredAt = -1, freedAt = -1;
    int holdsAt = -1;
    int caught = -1, marked = -1;
};

PropsReport ReadProps(const std::string& out)
{
    PropsReport r;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        float dist = 0;
        if (std::sscanf(line.c_str(), "props: trooper %d of party %d set down", &a, &b) == 2) {
            r.foe = a;
            r.foeParty = b;
        } else if (std::sscanf(line.c_str(), "props: trooper %d energy %d at %d ms", &a, &b, &c) == 3) {
            r.foeEnergy.emplace_back(b, c);
        } else if (std::sscanf(line.c_str(), "props: pod %d of party %*d killed at %d ms", &a, &b) == 2) {
            r.killed = a;
            r.killedAt = b;
        } else if (std::sscanf(line.c_str(), "props: pod %d bleeds from %d energy at %d ms", &a, &b, &c) ==
                   3) {
            r.bleedsFrom[a] = b;
        } else if (std::sscanf(line.c_str(), "props: pod %d burst at %d ms", &a, &b) == 2) {
            r.burstAt[a] = b;
        } else if (std::sscanf(line.c_str(), "props:   object %d row %d of party %d at %f: energy %d of %d",
                               &a, &b, &c, &dist, &d, &e) == 6) {
            r.around.push_back({b, c, d, e});
        } else if (std::sscanf(line.c_str(), "props: pods left %d", &a) == 1) {
            r.podsLeft = a;
        } else if (std::sscanf(line.c_str(), "event 307 at %d ms", &a) == 1) {
            r.finishedAt = a;
        } else if (std::sscanf(line.c_str(), "props: snare %d holds at %d ms", &a, &b) == 2) {
            r.holdsAt = b;
        } else if (std::sscanf(line.c_str(), "props: building %d row %d of party %d snared at %d ms", &a, &b,
                               &c, &d) == 4) {
            r.snaredBuilding = a;
            r.snaredRow = b;
            r.snaredParty = c;
            r.snaredAt = d;
        } else if (std::sscanf(line.c_str(), "props: building %d row %*d of party %*d free again at %d ms",
                               &a, &b) == 2) {
            r.freedAt = b;
        } else if (std::sscanf(line.c_str(), "props: building %d caught %d times, marked %d times", &a, &b,
                               &c) == 3) {
            r.caught = b;
            r.marked = c;
        }
    }
    return r;
}

} // namespace

// The Humans' builders raise a barrack beside the snare while, after a second, one of their troopers
// is set down beside the Cult's pods and the first pod is killed. The pods: the four others drop to
// the bleeding threshold at once, bleed to death in later ticks and burst one per tick (never inside
// the first blast); the blasts hurt the trooper, first in the killed pod's burst, and kill it in a
// later one, while the Cult's own units around them keep their energy. The snare: the finished barrack is
// caught at the snare's next 5-second round, once marked (event 448) and caught again every round after
// (event 450), and stays snared while it stands within reach (each catch renews the 6-second effect).
TEST(DemoProps, PodsBurstInTurnAndTheSnareCatchesABarrackRaisedBesideIt)
{
    SKIP_WITHOUT_LEVEL();
    testsupport::ChildRunner info(LEVELINFO_PROGRAM, {e2e::OwnDemo(false), "demo", "--ticks", std::to_string(kTicks),
                                                      "--build", "GROUP_HU_BARRACK,512,896", "--props"});
    ASSERT_EQ(info.waitForExit(), 0) << info.output();
    const std::string out = info.output();
    const PropsReport r = ReadProps(out);

    ASSERT_GE(r.killed, 0) << out;
    EXPECT_EQ(r.killedAt, 1008) << out;
    EXPECT_EQ(r.bleedsFrom.size(), static_cast<size_t>(kPods - 1)) << out;
    for (const auto& [pod, energy] : r.bleedsFrom)
        EXPECT_EQ(energy, kPodThreshold) << "pod " << pod << "\n" << out;
    ASSERT_EQ(r.burstAt.size(), static_cast<size_t>(kPods)) << out;
    EXPECT_EQ(r.burstAt.at(r.killed), r.killedAt) << out;
    std::set<int> times;
    for (const auto& [pod, at] : r.burstAt) {
        times.insert(at);
        if (pod != r.killed) {
            EXPECT_GT(at, r.killedAt) << "pod " << pod << " burst inside the first blast\n" << out;
            EXPECT_LT(at, r.killedAt + 3000) << "pod " << pod << " bled too slowly\n" << out;
        }
    }
    EXPECT_EQ(times.size(), static_cast<size_t>(kPods)) << "two pods burst in one tick\n" << out;
    EXPECT_EQ(r.podsLeft, 0) << out;
    ASSERT_GE(r.foe, 0) << out;
    EXPECT_EQ(r.foeParty, 1) << out;
    ASSERT_GE(r.foeEnergy.size(), 2u) << out;
    EXPECT_GT(r.foeEnergy.front().first, 0) << out;
    EXPECT_EQ(r.foeEnergy.front().second, r.killedAt) << "the first burst missed the trooper\n" << out;
    EXPECT_EQ(r.foeEnergy.back().first, 0) << "the chain left the trooper alive\n" << out;
    EXPECT_GT(r.foeEnergy.back().second, r.killedAt) << out;
    int ownUnits = 0;
    for (const PropsReport::Seen& s : r.around)
        if (s.row != kPodRow && s.party == 3) {
            ++ownUnits;
            EXPECT_EQ(s.energy, s.max) << "a blast hurt its own party's unit of row " << s.row << "\n" << out;
        } else if (s.row == kPodRow) {
            EXPECT_LE(s.energy, kPodThreshold) << out;
            EXPECT_LT(s.energy, kPodMaxEnergy) << out;
        }

    ASSERT_GT(r.finishedAt, 0) << out;
    EXPECT_EQ(r.snaredRow, kBarrackRow) << out;
    EXPECT_EQ(r.snaredParty, 1) << out;
    EXPECT_GT(r.snaredAt, r.finishedAt) << "a site was caught before it stood\n" << out;
    EXPECT_LE(r.snaredAt, r.finishedAt + kSnareCycleMs + kTickMs) << out;
    EXPECT_EQ(r.holdsAt, r.snaredAt) << out;
    EXPECT_EQ(r.freedAt, -1) << out;
    EXPECT_EQ(r.marked, 1) << out;
    const int rounds = (kTicks * kTickMs - r.snaredAt) / kSnareCycleMs + 1;
    EXPECT_GE(r.caught, rounds - 1) << out;
    EXPECT_LE(r.caught, rounds) << out;
    std::printf("pods: %d killed at %d ms, the others burst at", r.killed, r.killedAt);
    for (const auto& [pod, at] : r.burstAt)
        std::printf(" %d", at);
    std::printf(" ms; the trooper beside them at %d energy after the first, dead at %d ms; own units around "
                "unhurt: %d; barrack %d finished at %d ms, snared at %d ms, caught %d "
                "times, marked %d\n",
                r.foeEnergy.front().first, r.foeEnergy.back().second, ownUnits, r.snaredBuilding,
                r.finishedAt, r.snaredAt, r.caught, r.marked);
}
