// The cluster solver: merging from scripts, edge cases and the saved form mid-way.
#include "GameScriptTestSupport.h"

#include "gamescript/ScriptVarClusterSolver.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// With a radius of 20 only the points 0 and 10 can merge; 100 stays at least 90 away from them.
constexpr const char kThreePoints[] =
    "array.pt2d pts;\nclustersolver cs;\n"
    "pts.add(0);\npts.add(10);\npts.add(100);\n"
    "cs.init(pts, 20);\n";

} // namespace

// process answers 0 when it has merged a pair and 1 when nothing is left to merge. The first call
// joins 0 and 10 into a cluster at 5 with radius 5, which takes the last index, so the untouched
// 100 moves to index 0. Further calls change nothing, as 95 exceeds 20. An index out of range
// gives position -1 and radius 0.
TEST(ClusterSolver, MergesOnePairPerStepWithinTheRadius)
{
    CGameScriptContext context;
    EXPECT_EQ(testsupport::RunGameSnippet(
                  context, std::string(kThreePoints) +
                               "print(cs.getClusterCount(), cs.process(), cs.getClusterCount());\n"
                               "print(cs.getClusterPos(1), cs.getClusterRadius(1));\n"
                               "print(cs.getClusterPos(0), cs.getClusterRadius(0));\n"
                               "print(cs.process(), cs.process(), cs.getClusterCount());\n"
                               "print(cs.getClusterPos(-1), cs.getClusterPos(2), "
                               "cs.getClusterRadius(2));\n"),
              "3 0 2 5 5.000 100 0.000 1 1 2 -1 -1 0.000 ");
}

// With no points or a single one there is no pair, so process reports 1 at once. The packed point
// comes back unchanged: 0x00070003 is 7 * 65536 + 3 = 458755. Reading the solver as an int gives
// 0, and assigning 5 to it raises no error.
TEST(ClusterSolver, EmptyAndSinglePointInits)
{
    CGameScriptContext context;
    EXPECT_EQ(testsupport::RunGameSnippet(context,
                                          "array.pt2d pts;\nclustersolver cs;\nprint(cs.getClusterCount());\n"
                                          "cs.init(pts, 50);\nprint(cs.getClusterCount(), cs.process());\n"
                                          "pts.add(0x00070003);\ncs.init(pts, 50);\n"
                                          "print(cs.process(), cs.getClusterCount(), cs.getClusterPos(0), "
                                          "cs.getClusterRadius(0));\nint i;\ni = cs;\ncs = 5;\nprint(i);\n"),
              "0 0 1 1 1 458755 0.000 0 ");
}

TEST(ClusterSolver, SavedMidwayReloadsTheSameClusters)
{
    CScriptVarClusterSolver solver;
    km::_clusterRoot& root = solver.root();
    // Two pairs lie within the limit of 20: the first two points are 10 apart, the last two 5 (4
    // across, 3 up). One merge before saving therefore leaves another to do after loading.
    const float points[][2] = {{0, 0}, {10, 0}, {100, 0}, {104, 3}};
    for (const auto& p : points)
        root.addChild(new km::_clusterNode(p[0], p[1], 0.0f));
    root.mergeLimit = 20.0f;
    ASSERT_FALSE(root.mergeClosestChildren(1));

    km::_datastream stream(1024);
    ASSERT_TRUE(solver.save(stream));
    const int32_t saved = stream.getPos();
    stream.rewind();
    CScriptVarClusterSolver loaded;
    ASSERT_TRUE(loaded.load(stream));
    // Loading has to consume exactly the bytes that save wrote, or whatever followed the solver in
    // a stream would be read from the wrong place.
    EXPECT_EQ(stream.getPos(), saved);
    ASSERT_EQ(loaded.root().childCount(), root.childCount());
    for (int32_t i = 0; i < root.childCount(); ++i) {
        EXPECT_EQ(loaded.root().child(i)->x, root.child(i)->x);
        EXPECT_EQ(loaded.root().child(i)->radius, root.child(i)->radius);
    }
    // Both go on alike.
    while (!root.mergeClosestChildren(1)) {
        // The loop condition has just merged a pair in the original, so the loaded copy must find
        // one too; the check after the loop then wants both to run out at the same step.
        ASSERT_FALSE(loaded.root().mergeClosestChildren(1));
    }
    EXPECT_TRUE(loaded.root().mergeClosestChildren(1));
    EXPECT_EQ(loaded.root().childCount(), root.childCount());

    // A record cut short fails and leaves the solver as it was.
    km::_datastream cut(saved - 3);
    std::memcpy(cut.getBuffer(), stream.getBuffer(), static_cast<size_t>(saved - 3));
    EXPECT_FALSE(loaded.load(cut));
    EXPECT_EQ(loaded.root().childCount(), root.childCount());
    // The failed load also leaves the stream at its start, not somewhere within the record.
    EXPECT_EQ(cut.getPos(), 0);
}
