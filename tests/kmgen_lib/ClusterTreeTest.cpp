// Point cluster tree: merge steps and their limit, child order of new clusters, serial round trip.
#include "kmgen_lib/_clusterNode.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using km::_clusterNode;
using km::_clusterRoot;

TEST(ClusterTree, EmptyRootIsDoneAtOnce)
{
    _clusterRoot root;
    EXPECT_TRUE(root.mergeClosestChildren(5));
    EXPECT_TRUE(root.isDone());
}

TEST(ClusterTree, TwoPointsMergeWithinTheLimitOnly)
{
    const struct
    {
        float limit;
        bool merged;
    } cases[] = {{7.0f, true}, {6.9f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        _clusterRoot root;
        root.mergeLimit = c.limit;
        _clusterNode* a = new _clusterNode(0.0f, 0.0f, 1.0f);
        _clusterNode* b = new _clusterNode(3.0f, 4.0f, 1.0f);
        root.addChild(a);
        root.addChild(b);
        if (!c.merged) {
            EXPECT_TRUE(root.mergeClosestChildren(1));
            EXPECT_EQ(root.childCount(), 2);
            continue;
        }
        EXPECT_FALSE(root.mergeClosestChildren(1));
        ASSERT_EQ(root.childCount(), 1);
        const _clusterNode* cluster = root.child(0);
        EXPECT_FLOAT_EQ(cluster->x, 1.5f);
        EXPECT_FLOAT_EQ(cluster->y, 2.0f);
        EXPECT_FLOAT_EQ(cluster->radius, 3.5f);
        EXPECT_EQ(cluster->getParent(), &root);
        EXPECT_EQ(a->getParent(), cluster);
        EXPECT_TRUE(root.mergeClosestChildren(1));

        root.clear();
        EXPECT_FALSE(root.isDone());
        EXPECT_EQ(root.childCount(), 0);
    }
}

TEST(ClusterTree, NewClusterTakesTheLaterChildFirstAndGoesLast)
{
    _clusterRoot root;
    root.mergeLimit = 100.0f;
    auto* far = new _clusterNode(-50.0f, 0.0f, 0.5f);
    auto* p = new _clusterNode(10.0f, 0.0f, 0.5f);
    auto* q = new _clusterNode(12.0f, 0.0f, 0.5f);
    root.addChild(far);
    root.addChild(p);
    root.addChild(q);
    EXPECT_FALSE(root.mergeClosestChildren(1));
    ASSERT_EQ(root.childCount(), 2);
    EXPECT_EQ(root.child(0), far);
    const _clusterNode* cluster = root.child(1);
    ASSERT_EQ(cluster->childCount(), 2);
    EXPECT_EQ(cluster->child(0), q);
    EXPECT_EQ(cluster->child(1), p);

    // Steps stop as soon as the limit is reached; 61.5 + 1.5 + 0.5 does not fit 60.
    root.mergeLimit = 60.0f;
    EXPECT_TRUE(root.mergeClosestChildren(10));
    EXPECT_EQ(root.childCount(), 2);
    // Once done, further calls change nothing even with a larger limit.
    root.mergeLimit = 1000.0f;
    EXPECT_TRUE(root.mergeClosestChildren(10));
    EXPECT_EQ(root.childCount(), 2);
}

TEST(ClusterTree, SerialFormRoundTripsAndIsByteExact)
{
    _clusterRoot root;
    root.mergeLimit = 7.0f;
    root.addChild(new _clusterNode(0.0f, 0.0f, 1.0f));
    root.addChild(new _clusterNode(3.0f, 4.0f, 1.0f));
    root.mergeClosestChildren(2);

    km::csb out(64);
    ASSERT_TRUE(root.write(out));
    // done 1, limit, one cluster (16 bytes) holding two leaves (16 bytes each).
    ASSERT_EQ(out.getPos(), 1 + 4 + 4 + 16 * 3);
    const uint8_t head[] = {1, 0x00, 0x00, 0xE0, 0x40, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out.getBuffer(), head, sizeof head), 0);

    km::csb in(out.getBuffer(), out.getPos());
    _clusterRoot copy;
    copy.addChild(new _clusterNode(9.0f, 9.0f, 9.0f)); // replaced by the read
    ASSERT_TRUE(copy.read(in));
    EXPECT_TRUE(copy.isDone());
    EXPECT_FLOAT_EQ(copy.mergeLimit, 7.0f);
    ASSERT_EQ(copy.childCount(), 1);
    const _clusterNode* cluster = copy.child(0);
    EXPECT_FLOAT_EQ(cluster->radius, 3.5f);
    ASSERT_EQ(cluster->childCount(), 2);
    EXPECT_FLOAT_EQ(cluster->child(0)->x, 3.0f);
    EXPECT_FLOAT_EQ(cluster->child(1)->y, 0.0f);
    EXPECT_EQ(cluster->child(1)->getParent(), cluster);

    km::csb again(64);
    copy.write(again);
    ASSERT_EQ(again.getPos(), out.getPos());
    EXPECT_EQ(std::memcmp(again.getBuffer(), out.getBuffer(), out.getPos()), 0);
}

TEST(ClusterTree, DamagedSerialFormIsRefused)
{
    // A child count far beyond the data, and a form cut inside a child.
    const uint8_t huge[] = {0, 0, 0, 0x80, 0x3F, 0xFF, 0xFF, 0xFF, 0x7F};
    const uint8_t cut[] = {0, 0, 0, 0x80, 0x3F, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (const auto& [data, size] : {std::pair{huge, sizeof huge}, std::pair{cut, sizeof cut}}) {
        km::csb in(data, static_cast<int32_t>(size));
        _clusterRoot root;
        EXPECT_FALSE(root.read(in));
    }
}

TEST(ClusterTree, RootTakesManyChildrenInOnePass)
{
    // A hundred thousand leaves: handing them over one by one from the front took minutes.
    constexpr int32_t kLeaves = 100000;
    km::csb out(1 + 4 + 4 + 16 * kLeaves + 16);
    out.writeUChar(0).writeFloat(1.0f).writeLong(kLeaves);
    for (int32_t i = 0; i < kLeaves; ++i)
        out.writeFloat(static_cast<float>(i)).writeFloat(0.0f).writeFloat(1.0f).writeLong(0);
    km::csb in(out.getBuffer(), out.getPos());
    _clusterRoot root;
    ASSERT_TRUE(root.read(in));
    ASSERT_EQ(root.childCount(), kLeaves);
    EXPECT_FLOAT_EQ(root.child(kLeaves - 1)->x, static_cast<float>(kLeaves - 1));
    EXPECT_EQ(root.child(kLeaves - 1)->getParent(), &root);

    // The same form cut inside its last leaf: nothing of it is kept.
    km::csb cut(out.getBuffer(), out.getPos() - 2);
    EXPECT_FALSE(root.read(cut));
    EXPECT_EQ(root.childCount(), 0);
}
