// The node graph: owned nodes, linking through the nodes' link operation and the marked flood.
#include "kmgen_lib/_nodesystem.h"

#include "kmgen_lib/_exception.h"

#include <algorithm>

namespace km {
namespace {

_node::VisitHook g_visitHook = nullptr;
_node::LinkHook g_linkHook = nullptr;

} // namespace

bool _node::visit()
{
    return g_visitHook ? g_visitHook(this) : false;
}

void _node::link(_node* other)
{
    if (g_linkHook)
        g_linkHook(this, other);
}

void _node::setVisitHook(VisitHook hook)
{
    g_visitHook = hook;
}

void _node::setLinkHook(LinkHook hook)
{
    g_linkHook = hook;
}

_nodesystem::~_nodesystem()
{
    clear();
}

void _nodesystem::add(_node* node)
{
    m_nodes.push_back(node);
}

_node* _nodesystem::getNode(int16_t index) const
{
    if (index < 0 || index >= nodeCount())
        return nullptr;
    return m_nodes[static_cast<size_t>(index)];
}

int32_t _nodesystem::indexOf(const _node* node) const
{
    const auto found = std::find(m_nodes.begin(), m_nodes.end(), node);
    return found == m_nodes.end() ? -1 : static_cast<int32_t>(found - m_nodes.begin());
}

void _nodesystem::linkAll()
{
    for (_node* node : m_nodes)
        for (_node* other : m_nodes)
            if (other != node)
                node->link(other);
}

_node* _nodesystem::flood(_node* start, bool reset)
{
    if (indexOf(start) == -1) {
        _exception::raise(_exception("_node to be flooded is not in _nodesystem"));
        return nullptr;
    }
    if (reset)
        for (_node* node : m_nodes)
            node->flags &= static_cast<uint8_t>(~_node::kFloodMarks);

    // Every node enters the queue at most once (the marks keep it out afterwards), so the queue
    // never holds more than the nodes reachable from start.
    m_queue.clear();
    m_queue.push_back(start);
    for (size_t next = 0; next < m_queue.size(); ++next) {
        _node* node = m_queue[next];
        node->flags = static_cast<uint8_t>((node->flags & ~_node::kQueued) | _node::kProcessed);
        if (!node->visit())
            return node;
        for (_node* neighbour : node->neighbours) {
            if (!neighbour || (neighbour->flags & _node::kFloodMarks))
                continue;
            neighbour->flags |= _node::kQueued;
            m_queue.push_back(neighbour);
        }
    }
    return m_queue.back();
}

void _nodesystem::clear()
{
    while (!m_nodes.empty()) {
        delete m_nodes.back();
        m_nodes.pop_back();
    }
}

} // namespace km
