// Link arrays kept in step on both sides, unlinked on destruction of either side.
#include "kmgen_lib/_link.h"

#include <algorithm>

namespace km {
namespace {
template <typename T> void RemoveFirst(std::vector<T*>& v, T* item)
{
    const auto it = std::find(v.begin(), v.end(), item);
    if (it != v.end())
        v.erase(it);
}
} // namespace

_linkNode::~_linkNode()
{
    for (_linkPeer* peer : m_peers)
        RemoveFirst(peer->m_nodes, this);
    m_peers.clear();
}

void _linkNode::connect(_linkNode* node, _linkPeer* peer)
{
    if (!node || !peer)
        return;
    node->m_peers.push_back(peer);
    peer->addPartner(node);
}

void _linkNode::disconnect(_linkPeer* peer, bool both)
{
    RemoveFirst(m_peers, peer);
    if (both && peer)
        RemoveFirst(peer->m_nodes, static_cast<_linkNode*>(this));
}

void _linkNode::notifyAll(int32_t code, intptr_t value)
{
    // By index: a peer may unlink itself while it is being notified.
    for (size_t i = 0; i < m_peers.size(); ++i)
        m_peers[i]->notify(code, value);
}

_linkPeer::~_linkPeer()
{
    for (_linkNode* node : m_nodes)
        RemoveFirst(node->m_peers, this);
    m_nodes.clear();
}

void _linkPeer::disconnect(_linkNode* node, bool both)
{
    RemoveFirst(m_nodes, node);
    if (both && node)
        RemoveFirst(node->m_peers, static_cast<_linkPeer*>(this));
}

void _linkPeer::addPartner(_linkNode* node)
{
    if (node)
        m_nodes.push_back(node);
}

} // namespace km
