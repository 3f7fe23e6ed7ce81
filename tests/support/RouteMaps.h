// Generated cell flag maps for the route tests and benchmarks: rectangles, mazes and open ground
// from a fixed seed, with reachable point pairs.
#pragma once
#include "kmgen_lib/ProjectRand.h"

#include <algorithm>
#include <cstdlib>

#include <cstdint>
#include <utility>
#include <vector>

namespace routemaps {

constexpr uint32_t kBlocked = 0x80000000u;

struct FlagMap
{
    int32_t w = 0;
    int32_t h = 0;
    std::vector<uint32_t> cells;

    FlagMap(int32_t width, int32_t height) : w(width), h(height), cells(static_cast<size_t>(width * height), 0) {}
    uint32_t& at(int32_t x, int32_t y) { return cells[static_cast<size_t>(y * w + x)]; }
    bool blocked(int32_t x, int32_t y) const { return (cells[static_cast<size_t>(y * w + x)] & kBlocked) != 0; }
    void fill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t bits)
    {
        for (int32_t y = std::max(y1, 0); y <= std::min(y2, h - 1); ++y)
            for (int32_t x = std::max(x1, 0); x <= std::min(x2, w - 1); ++x)
                at(x, y) |= bits;
    }
};

inline int32_t Draw(int32_t n)
{
    // Two 15-bit draws give room for maps wider than 32768 cells x 1.
    const int32_t r = (km::ProjectRand() << 15) | km::ProjectRand();
    return n > 0 ? r % n : 0;
}

// Rectangles of 2 to 12 cells a side until about the share of cells is blocked.
inline FlagMap Rectangles(int32_t w, int32_t h, uint32_t seed, int32_t percent = 25)
{
    km::ProjectSeedRand(seed);
    FlagMap m(w, h);
    int64_t blocked = 0;
    const int64_t want = static_cast<int64_t>(w) * h * percent / 100;
    while (blocked < want) {
        const int32_t x = Draw(w), y = Draw(h), rw = 2 + Draw(11), rh = 2 + Draw(11);
        for (int32_t yy = y; yy < std::min(y + rh, h); ++yy)
            for (int32_t xx = x; xx < std::min(x + rw, w); ++xx)
                if (!m.blocked(xx, yy)) {
                    m.at(xx, yy) |= kBlocked;
                    ++blocked;
                }
    }
    return m;
}

// A maze of passages three cells wide between walls one cell thick (a depth-first maze on a grid
// of 4-cell rooms), with a few extra openings so that it has loops.
inline FlagMap Maze(int32_t w, int32_t h, uint32_t seed)
{
    km::ProjectSeedRand(seed);
    FlagMap m(w, h);
    m.fill(0, 0, w - 1, h - 1, kBlocked);
    const int32_t rw = (w - 1) / 4, rh = (h - 1) / 4;
    auto open = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                m.at(x, y) &= ~kBlocked;
    };
    std::vector<uint8_t> seen(static_cast<size_t>(rw * rh), 0);
    std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
    seen[0] = 1;
    open(1, 1, 3, 3);
    const int32_t dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    while (!stack.empty()) {
        const auto [cx, cy] = stack.back();
        int32_t options[4], count = 0;
        for (int32_t d = 0; d < 4; ++d) {
            const int32_t nx = cx + dirs[d][0], ny = cy + dirs[d][1];
            if (nx >= 0 && ny >= 0 && nx < rw && ny < rh && !seen[static_cast<size_t>(ny * rw + nx)])
                options[count++] = d;
        }
        if (count == 0) {
            stack.pop_back();
            continue;
        }
        const int32_t d = options[Draw(count)];
        const int32_t nx = cx + dirs[d][0], ny = cy + dirs[d][1];
        seen[static_cast<size_t>(ny * rw + nx)] = 1;
        open(1 + 4 * std::min(cx, nx), 1 + 4 * std::min(cy, ny), 3 + 4 * std::max(cx, nx), 3 + 4 * std::max(cy, ny));
        stack.push_back({nx, ny});
    }
    for (int32_t i = 0; i < rw * rh / 20; ++i) {
        const int32_t cx = Draw(rw - 1), cy = Draw(rh);
        open(1 + 4 * cx, 1 + 4 * cy, 7 + 4 * cx, 3 + 4 * cy);
    }
    return m;
}

// Components of free cells (4-connected) inside the two-cell frame; -1 for blocked cells.
inline std::vector<int32_t> Components(const FlagMap& m)
{
    std::vector<int32_t> comp(m.cells.size(), -1);
    std::vector<int32_t> stack;
    int32_t next = 0;
    for (int32_t y = 2; y < m.h - 2; ++y)
        for (int32_t x = 2; x < m.w - 2; ++x) {
            const int32_t i = y * m.w + x;
            if (m.blocked(x, y) || comp[static_cast<size_t>(i)] != -1)
                continue;
            comp[static_cast<size_t>(i)] = next;
            stack.push_back(i);
            while (!stack.empty()) {
                const int32_t c = stack.back();
                stack.pop_back();
                const int32_t cx = c % m.w, cy = c / m.w;
                const int32_t around[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
                for (const auto& n : around) {
                    if (n[0] < 2 || n[1] < 2 || n[0] >= m.w - 2 || n[1] >= m.h - 2 || m.blocked(n[0], n[1]))
                        continue;
                    const int32_t j = n[1] * m.w + n[0];
                    if (comp[static_cast<size_t>(j)] == -1) {
                        comp[static_cast<size_t>(j)] = next;
                        stack.push_back(j);
                    }
                }
            }
            ++next;
        }
    return comp;
}

struct Pair
{
    int32_t x1, y1, x2, y2; // cells
};

// Pairs of free cells of one component, at least minDistance cells apart (Chebyshev), both clear
// of blocked cells by the margin (the search keeps three cost rings away from walls).
inline std::vector<Pair> ReachablePairs(const FlagMap& m, int32_t count, uint32_t seed, int32_t minDistance = 16,
                                        int32_t margin = 1)
{
    km::ProjectSeedRand(seed);
    const std::vector<int32_t> comp = Components(m);
    auto clear = [&](int32_t x, int32_t y) {
        for (int32_t yy = y - margin; yy <= y + margin; ++yy)
            for (int32_t xx = x - margin; xx <= x + margin; ++xx)
                if (xx < 3 || yy < 3 || xx >= m.w - 3 || yy >= m.h - 3 || m.blocked(xx, yy))
                    return false;
        return true;
    };
    std::vector<Pair> pairs;
    for (int32_t tries = 0; static_cast<int32_t>(pairs.size()) < count && tries < count * 1000; ++tries) {
        const int32_t x1 = Draw(m.w), y1 = Draw(m.h), x2 = Draw(m.w), y2 = Draw(m.h);
        if (!clear(x1, y1) || !clear(x2, y2))
            continue;
        if (comp[static_cast<size_t>(y1 * m.w + x1)] != comp[static_cast<size_t>(y2 * m.w + x2)])
            continue;
        if (std::max(std::abs(x1 - x2), std::abs(y1 - y2)) < minDistance)
            continue;
        pairs.push_back({x1, y1, x2, y2});
    }
    return pairs;
}

} // namespace routemaps
