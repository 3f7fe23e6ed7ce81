// Point cluster tree: the closest-pair merge step, centroid and radius, and the serial form.
#include "kmgen_lib/_clusterNode.h"

#include "kmgen_lib/csb.h"

#include <cmath>
#include <vector>

namespace km {
namespace {

// Each serialised node takes at least 16 bytes; trees deeper than this come from damaged data.
constexpr int32_t kNodeBytes = 16;
constexpr int32_t kMaxDepth = 8192;

float Distance(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    return std::sqrt(dy * dy + dx * dx);
}

bool WriteChildren(const _treeNode& node, csb& buffer)
{
    buffer.writeLong(node.childCount());
    for (int32_t i = 0; i < node.childCount(); ++i)
        static_cast<const _clusterNode*>(node.getChild(i))->write(buffer);
    return true;
}

// Reads a child count and the children into the parent, a cluster node or the root itself.
bool ReadChildren(_treeNode& parent, csb& buffer, int32_t depth)
{
    int32_t count = 0;
    if (!buffer.readLong(count))
        return false;
    const int64_t left = static_cast<int64_t>(buffer.getCapacity()) - buffer.getPos();
    if (count < 0 || static_cast<int64_t>(count) * kNodeBytes > left || depth >= kMaxDepth)
        return false;
    for (int32_t i = 0; i < count; ++i) {
        auto* node = new _clusterNode;
        parent.addChild(node);
        if (!buffer.readFloat(node->x) || !buffer.readFloat(node->y) || !buffer.readFloat(node->radius) ||
            !ReadChildren(*node, buffer, depth + 1))
            return false;
    }
    return true;
}

} // namespace

void _clusterNode::update()
{
    if (childCount() == 0)
        return;
    std::vector<_treeNode*> leaves;
    collectLeaves(leaves);

    float sumX = 0.0f;
    float sumY = 0.0f;
    for (const _treeNode* leaf : leaves) {
        sumX += static_cast<const _clusterNode*>(leaf)->x;
        sumY += static_cast<const _clusterNode*>(leaf)->y;
    }
    const float count = static_cast<float>(leaves.size());
    x = sumX / count;
    y = sumY / count;

    bool first = true;
    for (const _treeNode* leaf : leaves) {
        const auto* point = static_cast<const _clusterNode*>(leaf);
        const float reach = Distance(x, y, point->x, point->y) + point->radius;
        if (first || reach > radius)
            radius = reach;
        first = false;
    }
}

bool _clusterNode::write(csb& buffer) const
{
    buffer.writeFloat(x).writeFloat(y).writeFloat(radius);
    return WriteChildren(*this, buffer);
}

bool _clusterNode::read(csb& buffer)
{
    deleteChildren();
    return buffer.readFloat(x) && buffer.readFloat(y) && buffer.readFloat(radius) &&
           ReadChildren(*this, buffer, 0);
}

bool _clusterRoot::mergeClosestChildren(int32_t steps)
{
    if (childCount() == 0)
        m_done = true;
    if (m_done)
        return m_done;

    for (; steps > 0; --steps) {
        int32_t bestI = -1;
        int32_t bestJ = -1;
        float best = 10000000.0f;
        const int32_t n = childCount();
        for (int32_t i = 0; i < n; ++i) {
            const _clusterNode* a = child(i);
            for (int32_t j = i + 1; j < n; ++j) {
                const _clusterNode* b = child(j);
                const float d = Distance(a->x, a->y, b->x, b->y);
                if (d < best) {
                    best = d;
                    bestI = i;
                    bestJ = j;
                }
            }
        }
        if (bestI < 0 || !canMerge(*child(bestJ), *child(bestI))) {
            m_done = true;
            break;
        }
        auto* cluster = new _clusterNode;
        addChild(cluster);
        moveChildTo(bestJ, cluster); // the later child first, so bestI keeps its index
        moveChildTo(bestI, cluster);
        cluster->update();
    }
    return m_done;
}

void _clusterRoot::clear()
{
    deleteChildren();
    m_done = false;
}

bool _clusterRoot::canMerge(const _clusterNode& a, const _clusterNode& b) const
{
    return Distance(a.x, a.y, b.x, b.y) + a.radius + b.radius <= mergeLimit;
}

bool _clusterRoot::write(csb& buffer) const
{
    buffer.writeUChar(m_done ? 1 : 0).writeFloat(mergeLimit);
    return WriteChildren(*this, buffer);
}

bool _clusterRoot::read(csb& buffer)
{
    deleteChildren();
    uint8_t done = 0;
    if (!buffer.readUChar(done) || !buffer.readFloat(mergeLimit))
        return false;
    m_done = done != 0;
    // Read straight into the root: handing a hundred thousand children over one by one from the
    // front of a holder would take quadratic time. A damaged tree is not kept.
    if (!ReadChildren(*this, buffer, 0)) {
        deleteChildren();
        return false;
    }
    return true;
}

} // namespace km
