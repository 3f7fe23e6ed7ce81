// The run-time measurement manager: named nodes that accumulate time, with per-frame sample rings.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace km {

class _rtmMgr;

struct _rtmGraphPoint
{
    float x;
    float y;
};

class _rtmNode
{
public:
    _rtmNode(_rtmMgr* manager, const char* name, int32_t historyLength);
    virtual ~_rtmNode() = default;
    _rtmNode(const _rtmNode&) = delete;
    _rtmNode& operator=(const _rtmNode&) = delete;

    // Opens a measurement; nested begins count once (the outermost pair measures).
    void begin();
    // Clears the totals and the rings of this node and its descendants.
    void reset();
    // The count of the sample before the current one.
    int32_t lastCount() const;
    const char* getName() const { return name.c_str(); }

    _string name; // the full path, "script/labelGet"
    float maximum = 0;
    float minimum = 0;
    float total = 0; // milliseconds
    int32_t calls = 0;
    uint64_t start = 0;
    bool open = false; // a measurement is open (start may legitimately be 0)
    std::vector<float> timeRing;
    std::vector<int32_t> countRing;
    int32_t samplePos = 0;
    int16_t nesting = 0;
    std::vector<std::unique_ptr<_rtmNode>> children;

private:
    friend class _rtmMgr;
    _rtmMgr* manager;
};

class _rtmMgr
{
public:
    static constexpr int32_t kDefaultHistory = 200;

    // The program's manager, created on first use and destroyed at exit.
    static _rtmMgr& getInstance();

    _rtmMgr() = default;
    virtual ~_rtmMgr() = default;
    _rtmMgr(const _rtmMgr&) = delete;
    _rtmMgr& operator=(const _rtmMgr&) = delete;

    // Creates the node, and its missing parents for a path with "/". A name already in the tree
    // raises "_rtmMgr::add => %s already present..." and gives null.
    _rtmNode* add(const char* name);
    // Depth first, a node before its children; the name compared without regard to case.
    _rtmNode* find(const char* name) const;
    // Closes the node's measurement; without an open one raises "_rtmMgr::end => %s already
    // closed...".
    void end(_rtmNode* node);
    void beginFrame();
    void endFrame();
    // Gives every node two new zeroed rings of n samples (n >= 1).
    void setHistoryLength(int32_t n);
    void reset();
    // The samples of the named node, oldest first, as points x = i / history and
    // y = 1 - min(sample, scale) / scale; returns the largest sample (0, nothing written, when
    // there is no such node).
    float getTimeGraph(const char* name, float scale, _rtmGraphPoint* out) const;
    float getCountGraph(const char* name, float scale, _rtmGraphPoint* out) const;

    std::vector<std::unique_ptr<_rtmNode>> roots;
    int16_t frameNesting = 0;
    bool enabled = true;
    int32_t historyLength = kDefaultHistory;

private:
    template <typename Visit> void forEachNode(Visit visit);
};

} // namespace km
