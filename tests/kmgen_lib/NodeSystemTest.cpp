// Node graph: linking, the breadth-first flood with its marks and stop answers, bad start nodes.
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_nodesystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using km::_node;
using km::_nodesystem;

namespace {

// Records the order of visits; answers false at the node whose value is stopAt.
struct RecordingNode : _node
{
    RecordingNode(int32_t v, std::vector<int32_t>& log, int32_t& stopAt) : _node(v), log(log), stopAt(stopAt)
    {
    }
    bool visit() override
    {
        log.push_back(value);
        return value != stopAt;
    }
    std::vector<int32_t>& log;
    int32_t& stopAt;
};

class NodeSystem : public ::testing::Test
{
protected:
    // Nodes 0..n-1 with the given undirected edges.
    void build(int n, const std::vector<std::pair<int, int>>& edges)
    {
        for (int i = 0; i < n; ++i)
            graph.add(new RecordingNode(i, log, stopAt));
        for (auto [a, b] : edges) {
            node(a)->neighbours.push_back(node(b));
            node(b)->neighbours.push_back(node(a));
        }
    }
    _node* node(int i) { return graph.getNode(static_cast<int16_t>(i)); }

    _nodesystem graph;
    std::vector<int32_t> log;
    int32_t stopAt = -1;
};

} // namespace

TEST_F(NodeSystem, FloodVisitsBreadthFirstAndAnswersTheLastQueuedNode)
{
    // 0 - 1 - 3
    //  \- 2 - 4
    build(5, {{0, 1}, {0, 2}, {1, 3}, {2, 4}});
    EXPECT_EQ(graph.flood(node(0), true), node(4));
    EXPECT_EQ(log, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(node(i)->flags, _node::kProcessed) << i;
}

TEST_F(NodeSystem, FloodStopsAtTheFirstNodeWhoseVisitAnswersFalse)
{
    // Chain 0 - 1 - 2 and a leaf 3 on node 0.
    build(4, {{0, 1}, {1, 2}, {0, 3}});
    stopAt = 2;
    EXPECT_EQ(graph.flood(node(0), true), node(2));

    // Stopped at 1: node 3 was queued but never processed, node 2 never reached.
    log.clear();
    stopAt = 1;
    EXPECT_EQ(graph.flood(node(0), true), node(1));
    EXPECT_EQ(log, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(node(3)->flags, _node::kQueued);
    EXPECT_EQ(node(2)->flags, 0);

    // A lone node whose visit goes on answers itself.
    graph.add(new RecordingNode(7, log, stopAt));
    EXPECT_EQ(graph.flood(node(4), true), node(4));
}

TEST_F(NodeSystem, MarksOfAnEarlierFloodKeepNodesOutUntilReset)
{
    build(4, {{0, 1}, {1, 2}, {2, 3}});
    node(2)->flags = 0x05; // user bits survive the flood's marking
    graph.flood(node(0), true);
    EXPECT_EQ(node(2)->flags, 0x85);

    log.clear();
    EXPECT_EQ(graph.flood(node(1), false), node(1));
    EXPECT_EQ(log, (std::vector<int32_t>{1}));

    log.clear();
    graph.flood(node(1), true);
    EXPECT_EQ(log, (std::vector<int32_t>{1, 0, 2, 3}));
}

TEST_F(NodeSystem, FloodFromANodeOutsideTheGraphFails)
{
    build(2, {{0, 1}});
    _node stranger;
    static std::string reported;
    km::_exception::setErrorHook([](const km::_string& text, bool) { reported = text.c_str(); });
    EXPECT_EQ(graph.flood(&stranger, true), nullptr);
    km::_exception::setErrorHook(nullptr);
    EXPECT_EQ(reported, "_node to be flooded is not in _nodesystem");

    km::_exception::TryScope scope;
    EXPECT_THROW(graph.flood(&stranger, true), km::_exception);
    EXPECT_TRUE(log.empty());
}

TEST_F(NodeSystem, LargeGraphsFloodCompletely)
{
    // A flood's queue grows with the graph: twenty thousand nodes, all reached from the first.
    const int n = 20000;
    for (int i = 0; i < n; ++i)
        graph.add(new RecordingNode(i, log, stopAt));
    for (int i = 1; i < n; ++i)
        node(0)->neighbours.push_back(graph.getNode(static_cast<int16_t>(i)));
    EXPECT_EQ(graph.flood(node(0), true)->value, n - 1);
    EXPECT_EQ(static_cast<int>(log.size()), n);
}

TEST(NodeSystemBasics, IndexingLinkingAndClearing)
{
    static std::vector<std::pair<int32_t, int32_t>> links;
    static int destroyed;
    struct CountedNode : _node
    {
        using _node::_node;
        ~CountedNode() override { ++destroyed; }
    };
    _nodesystem graph;
    for (int i = 0; i < 3; ++i)
        graph.add(new CountedNode(10 + i));
    EXPECT_EQ(graph.nodeCount(), 3);
    EXPECT_EQ(graph.getNode(-1), nullptr);
    EXPECT_EQ(graph.getNode(3), nullptr);
    EXPECT_EQ(graph.indexOf(graph.getNode(2)), 2);
    EXPECT_EQ(graph.indexOf(nullptr), -1);

    _node::setLinkHook([](_node* a, _node* b) { links.emplace_back(a->value, b->value); });
    graph.linkAll();
    _node::setLinkHook(nullptr);
    EXPECT_EQ(links, (std::vector<std::pair<int32_t, int32_t>>{
                         {10, 11}, {10, 12}, {11, 10}, {11, 12}, {12, 10}, {12, 11}}));

    // Default visit without a hook stops at once; with a hook the hook decides.
    EXPECT_FALSE(graph.getNode(0)->visit());
    _node::setVisitHook([](_node* n) { return n->value == 10; });
    EXPECT_TRUE(graph.getNode(0)->visit());
    EXPECT_FALSE(graph.getNode(1)->visit());
    _node::setVisitHook(nullptr);

    graph.clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(graph.nodeCount(), 0);
}
