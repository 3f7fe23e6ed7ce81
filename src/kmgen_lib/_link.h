// Two-sided links between notifying nodes and notified peers; neither side owns the other.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

class _linkPeer;

// The side that sends notifications to every linked peer.
class _linkNode
{
public:
    _linkNode() = default;
    // Unlinks the node from every peer, on both sides.
    virtual ~_linkNode();
    _linkNode(const _linkNode&) = delete;
    _linkNode& operator=(const _linkNode&) = delete;

    // Links both sides: the peer joins the node's array and the node the peer's.
    static void connect(_linkNode* node, _linkPeer* peer);
    // Removes the peer from this node's array; with both, also this node from the peer's.
    void disconnect(_linkPeer* peer, bool both);
    // Calls every linked peer's notification in array order (callers pass an event code and a
    // pointer-sized value).
    void notifyAll(int32_t code, intptr_t value);

    const std::vector<_linkPeer*>& peers() const { return m_peers; }

private:
    friend class _linkPeer;
    std::vector<_linkPeer*> m_peers;
};

// The side that receives notifications; derived classes implement notify.
class _linkPeer
{
public:
    _linkPeer() = default;
    // Unlinks the peer from every node, on both sides.
    virtual ~_linkPeer();
    _linkPeer(const _linkPeer&) = delete;
    _linkPeer& operator=(const _linkPeer&) = delete;

    virtual void notify(int32_t code, intptr_t value) = 0;

    void disconnect(_linkNode* node, bool both);
    // Appends the node to this peer's array only (one half of connect).
    void addPartner(_linkNode* node);

    const std::vector<_linkNode*>& nodes() const { return m_nodes; }

private:
    friend class _linkNode;
    std::vector<_linkNode*> m_nodes;
};

} // namespace km
