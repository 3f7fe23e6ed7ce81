// The point cluster tree: circles merged bottom-up into clusters, two closest ones per step.
#pragma once
#include "kmgen_lib/_treeNode.h"

#include <cstdint>

namespace km {

class csb;

// A circle: an input point (a leaf) or a cluster of the leaves below it. The children of a
// cluster node are cluster nodes too.
class _clusterNode : public _treeNode
{
public:
    _clusterNode() = default;
    _clusterNode(float x, float y, float radius) : x(x), y(y), radius(radius) {}

    // Centroid of the leaves below and the radius that covers them; a leaf keeps its values.
    void update();
    // Serial form: float x, y, radius, int32 child count, then the children.
    bool write(csb& buffer) const;
    // Replaces the children with the ones read. False when the data is short or damaged.
    bool read(csb& buffer);

    void onHook() override { update(); }
    bool onHookA(intptr_t buffer) override { return write(*reinterpret_cast<csb*>(buffer)); }
    bool onHookB(intptr_t buffer) override { return read(*reinterpret_cast<csb*>(buffer)); }

    _clusterNode* child(int32_t index) const { return static_cast<_clusterNode*>(getChild(index)); }

    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
};

// The top-level clusters are the root's children. The user adds the leaves, sets the merge
// limit and merges until done.
class _clusterRoot : public _treeNode
{
public:
    // Runs up to steps merges of the two closest top-level clusters; returns the done flag.
    bool mergeClosestChildren(int32_t steps);
    bool isDone() const { return m_done; }
    void clear();
    // The merged circle would stay within the limit.
    bool canMerge(const _clusterNode& a, const _clusterNode& b) const;
    // Serial form: byte done flag, float limit, int32 child count, then the children.
    bool write(csb& buffer) const;
    bool read(csb& buffer);

    void notifyChildren(intptr_t steps) override { mergeClosestChildren(static_cast<int32_t>(steps)); }
    bool onHookA(intptr_t buffer) override { return write(*reinterpret_cast<csb*>(buffer)); }
    bool onHookB(intptr_t buffer) override { return read(*reinterpret_cast<csb*>(buffer)); }

    _clusterNode* child(int32_t index) const { return static_cast<_clusterNode*>(getChild(index)); }

    float mergeLimit = 0.0f; // no default: the user sets it before merging

private:
    bool m_done = false;
};

} // namespace km
