// A small graph of nodes with neighbour lists, an all-pairs linking pass and a breadth-first flood.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

class _node
{
public:
    // Serve nodes whose class does not override visit or link.
    using VisitHook = bool (*)(_node* node);
    using LinkHook = void (*)(_node* node, _node* other);

    static constexpr uint8_t kQueued = 0x40;
    static constexpr uint8_t kProcessed = 0x80;
    static constexpr uint8_t kFloodMarks = kQueued | kProcessed;

    explicit _node(int32_t value = 0) : value(value) {}
    virtual ~_node() = default;
    _node(const _node&) = delete;
    _node& operator=(const _node&) = delete;

    // Whether the flood goes on past this node; the visit hook's answer, false without one.
    virtual bool visit();
    // Decides whether other is a neighbour (as a rule by adding it); the link hook, if any.
    virtual void link(_node* other);

    static void setVisitHook(VisitHook hook);
    static void setLinkHook(LinkHook hook);

    uint8_t flags = 0; // bits 0-5 are the user's, 6 and 7 the flood's marks
    int32_t value;
    std::vector<_node*> neighbours; // not owned
};

class _nodesystem
{
public:
    _nodesystem() = default;
    virtual ~_nodesystem();
    _nodesystem(const _nodesystem&) = delete;
    _nodesystem& operator=(const _nodesystem&) = delete;

    // The graph takes ownership.
    void add(_node* node);
    int32_t nodeCount() const { return static_cast<int32_t>(m_nodes.size()); }
    _node* getNode(int16_t index) const;
    int32_t indexOf(const _node* node) const;
    // Offers every node every other node, both in index order.
    void linkAll();
    // Breadth-first from start: answers the node whose visit stopped the flood, else the last
    // node that entered the queue. Nodes marked by an earlier flood are left out unless reset.
    // A start node outside the graph raises km::_exception and answers null.
    _node* flood(_node* start, bool reset);
    // Deletes the nodes, the last first.
    void clear();

private:
    std::vector<_node*> m_nodes;
    std::vector<_node*> m_queue; // kept between floods so that flooding allocates only to grow
};

} // namespace km
