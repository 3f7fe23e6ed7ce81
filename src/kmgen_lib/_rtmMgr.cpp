// Measurement nodes in a tree by path, closed measurements folded into totals and sample rings.
#include "kmgen_lib/_rtmMgr.h"

#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/_exception.h"

#include <algorithm>
#include <cstring>

namespace km {
namespace {
// Visits a node before its descendants. The visitor is passed on by reference, so a single object
// serves the whole walk.
template <typename Visit> void VisitTree(std::vector<std::unique_ptr<_rtmNode>>& nodes, Visit& visit)
{
    for (auto& node : nodes) {
        visit(*node);
        VisitTree(node->children, visit);
    }
}

// Compares full paths, since each node stores its whole name and not just the last part. The
// search does not use the slashes to narrow its way, so a miss costs a walk through the entire
// tree.
_rtmNode* FindIn(const std::vector<std::unique_ptr<_rtmNode>>& nodes, const char* name)
{
    for (const auto& node : nodes) {
        if (node->name.isEqual(name, false))
            return node.get();
        if (_rtmNode* found = FindIn(node->children, name))
            return found;
    }
    return nullptr;
}

// Reads the ring from samplePos onwards, the oldest slot once endFrame has advanced it: with a
// history of 4 and samplePos 1 the order is 1, 2, 3, 0. The ring must hold history samples, and
// out, when given, needs room for as many points.
template <typename Sample>
float Graph(const _rtmNode* node, int32_t history, const std::vector<Sample>& ring, float scale,
            _rtmGraphPoint* out)
{
    if (!node)
        return 0;
    float largest = 0;
    float x = 0;
    const float step = 1.0f / static_cast<float>(history);
    for (int32_t i = 0; i < history; ++i) {
        const float s = static_cast<float>(ring[static_cast<size_t>((i + node->samplePos) % history)]);
        // Taken before clamping, so the result can exceed scale and a caller may use it to choose
        // one.
        largest = std::max(largest, s);
        if (out) {
            out[i].x = x;
            // With scale 10 a sample of 2.5 gives 0.75, and 12 is clamped and gives 0. A scale of
            // zero or less puts each point at 1 and avoids the division.
            out[i].y = scale > 0 ? 1.0f - std::min(s, scale) / scale : 1.0f;
        }
        x += step;
    }
    return largest;
}
} // namespace

_rtmNode::_rtmNode(_rtmMgr* mgr, const char* nodeName, int32_t historyLength)
    : name(nodeName), timeRing(static_cast<size_t>(historyLength), 0.0f),
      countRing(static_cast<size_t>(historyLength), 0), manager(mgr)
{
}

void _rtmNode::begin()
{
    if (!manager->enabled)
        return;
    // Inner begins just raise the count, so the outermost start time is kept.
    if (++nesting == 1) {
        start = GetHighResTicks();
        open = true;
    }
}

void _rtmNode::reset()
{
    // Nesting, start time and ring position are left alone, so an open measurement goes on and
    // lands in the new totals. Zero calls makes the next end() set minimum and maximum afresh.
    maximum = minimum = total = 0;
    calls = 0;
    std::fill(timeRing.begin(), timeRing.end(), 0.0f);
    std::fill(countRing.begin(), countRing.end(), 0);
    for (auto& child : children)
        child->reset();
}

int32_t _rtmNode::lastCount() const
{
    const int32_t history = static_cast<int32_t>(countRing.size());
    // Adding history before the modulo keeps the index from going negative: position 0 in a ring
    // of 200 gives slot 199.
    return history ? countRing[static_cast<size_t>((samplePos + history - 1) % history)] : 0;
}

_rtmMgr& _rtmMgr::getInstance()
{
    static _rtmMgr instance;
    return instance;
}

template <typename Visit> void _rtmMgr::forEachNode(Visit visit)
{
    VisitTree(roots, visit);
}

_rtmNode* _rtmMgr::add(const char* name)
{
    if (!name)
        return nullptr;
    if (find(name)) {
        _string text;
        text.format("_rtmMgr::add => %s already present...", name);
        _exception::raise(text);
        return nullptr;
    }
    std::vector<std::unique_ptr<_rtmNode>>* siblings = &roots;
    // Cutting at the last slash and recursing builds missing ancestors from the top. In an empty
    // tree "a/b/c" first adds "a", then "a/b", then itself, each stored under its full path.
    if (const char* slash = std::strrchr(name, '/')) {
        _string parentName;
        parentName.assignN(static_cast<int32_t>(slash - name), name);
        _rtmNode* parent = find(parentName.c_str());
        if (!parent)
            parent = add(parentName.c_str());
        if (!parent)
            return nullptr;
        siblings = &parent->children;
    }
    // The vectors hold pointers to the nodes, so the returned address stays valid when more
    // siblings are added.
    siblings->push_back(std::make_unique<_rtmNode>(this, name, historyLength));
    return siblings->back().get();
}

_rtmNode* _rtmMgr::find(const char* name) const
{
    return name ? FindIn(roots, name) : nullptr;
}

void _rtmMgr::end(_rtmNode* node)
{
    // Read first, so that the checks below are not measured.
    const uint64_t now = GetHighResTicks();
    if (!node || !enabled)
        return;
    if (--node->nesting > 0)
        return;
    // Brings a count driven below zero by an unmatched end back to 0; otherwise the next begin
    // would not reach 1 and would not start the clock.
    node->nesting = 0;
    if (!node->open) {
        _string text;
        text.format("_rtmMgr::end => %s already closed...", node->getName());
        _exception::raise(text);
        return;
    }
    const float elapsed = static_cast<float>(static_cast<double>(now - node->start) / GetTicksPerMs());
    node->start = 0;
    node->open = false;
    // The first measurement sets both bounds, as the initial minimum of 0 would otherwise never be
    // replaced.
    if (node->calls == 0) {
        node->maximum = node->minimum = elapsed;
    } else {
        node->maximum = std::max(node->maximum, elapsed);
        node->minimum = std::min(node->minimum, elapsed);
    }
    node->total += elapsed;
    ++node->calls;
    // Totals grow at any time, the rings only inside a frame. Several measurements in one frame
    // add up in the same slot.
    if (frameNesting > 0) {
        node->timeRing[static_cast<size_t>(node->samplePos)] += elapsed;
        ++node->countRing[static_cast<size_t>(node->samplePos)];
    }
}

void _rtmMgr::beginFrame()
{
    // Only the outermost frame clears the current slot, so nested frames add to the same sample.
    if (++frameNesting == 1 && enabled)
        forEachNode([](_rtmNode& n) {
            n.timeRing[static_cast<size_t>(n.samplePos)] = 0;
            n.countRing[static_cast<size_t>(n.samplePos)] = 0;
        });
}

void _rtmMgr::endFrame()
{
    if (frameNesting > 0)
        --frameNesting;
    // Leaving the outermost frame moves each node to its next slot. That slot keeps its old sample
    // until beginFrame clears it.
    if (frameNesting == 0 && enabled) {
        const int32_t history = historyLength;
        forEachNode([history](_rtmNode& n) { n.samplePos = (n.samplePos + 1) % history; });
    }
}

void _rtmMgr::setHistoryLength(int32_t n)
{
    if (n < 1)
        return;
    // New nodes get rings of this length too. Samples are dropped while totals stay, and the
    // modulo keeps the position inside the shorter ring: 120 becomes 20 when n is 50.
    historyLength = n;
    forEachNode([n](_rtmNode& node) {
        node.timeRing.assign(static_cast<size_t>(n), 0.0f);
        node.countRing.assign(static_cast<size_t>(n), 0);
        node.samplePos %= n;
    });
}

void _rtmMgr::reset()
{
    for (auto& root : roots)
        root->reset();
}

float _rtmMgr::getTimeGraph(const char* name, float scale, _rtmGraphPoint* out) const
{
    const _rtmNode* node = find(name);
    return node ? Graph(node, historyLength, node->timeRing, scale, out) : 0.0f;
}

float _rtmMgr::getCountGraph(const char* name, float scale, _rtmGraphPoint* out) const
{
    const _rtmNode* node = find(name);
    return node ? Graph(node, historyLength, node->countRing, scale, out) : 0.0f;
}

} // namespace km
