// A small stand-in for the level's sector grids: cells of 256 map units holding object sets, filed
// through the object model's sector hooks, for the tests of the area queries and the target choice.
#pragma once
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"

#include <cmath>
#include <map>
#include <memory>
#include <tuple>

namespace objtest {

// Emulates sector grids in memory: install() puts lambdas into the global sector hooks, and these
// share one sparse map of object sets keyed by grid, party, column and row. Filing notes the
// position used in the object's sSectorX and sSectorY; removing or moving reads it back to find
// the old cell, so nothing else may change it in between. Area queries walk the cells under a
// rectangle and pass existing sets to the visitor. The lambdas hold this, so the instance must
// outlive their use.
class FakeSectorGrids
{
public:
    static constexpr int32_t kCell = 256;

    FakeSectorGrids(int32_t columns, int32_t rows) : m_columns(columns), m_rows(rows) {}

    // Read at the time of the call: off makes rectangle queries answer false, while adding, moving
    // and removing still file objects.
    bool on = true;
    int32_t cellVisits = 0;

    // Fills the hooks; objects created afterwards are filed by the store.
    void install()
    {
        km::SectorGridHooks& h = km::GetObjectHooks().sectors;
        h.addObject = [this](km::SectorGridId grid, int16_t party, km::_OBJECT* obj) {
            file(grid, party, obj);
        };
        h.removeObject = [this](km::SectorGridId grid, int16_t party, km::_OBJECT* obj) {
            if (km::CSectorObjectSet* set = cellAt(grid, party, obj->sSectorX[grid], obj->sSectorY[grid]))
                set->remove(obj);
        };
        // The old cell comes from the stored position, so the removal has to precede file(), which
        // overwrites it.
        h.moveObject = [this](km::SectorGridId grid, int16_t party, km::_OBJECT* obj) {
            if (km::CSectorObjectSet* set = cellAt(grid, party, obj->sSectorX[grid], obj->sSectorY[grid]))
                set->remove(obj);
            file(grid, party, obj);
        };
        h.gridsOn = [this] { return on; };
        h.forEachCellInRect = [this](km::SectorGridId grid, int16_t party, int32_t left, int32_t top,
                                     int32_t right, int32_t bottom, km::SectorCellVisitor visit,
                                     void* context) {
            if (!on)
                return false;
            // Integer division cuts toward zero, so without this test a right edge of -1 would
            // give column 0.
            if (right < 0 || bottom < 0)
                return true;
            const int32_t c0 = std::max(left, 0) / kCell, c1 = std::min(right / kCell, m_columns - 1);
            const int32_t r0 = std::max(top, 0) / kCell, r1 = std::min(bottom / kCell, m_rows - 1);
            for (int32_t r = r0; r <= r1; ++r)
                for (int32_t c = c0; c <= c1; ++c) {
                    // Counted before the lookup, so cells without a set count too.
                    ++cellVisits;
                    auto it = m_cells.find({grid, party, c, r});
                    if (it != m_cells.end())
                        visit(*it->second, context);
                }
            return true;
        };
    }

    // Files the object at its ground point on the screen, as the real grids do.
    void file(km::SectorGridId grid, int16_t party, km::_OBJECT* obj)
    {
        const int32_t x = static_cast<int32_t>(static_cast<float>(obj->sOffsetX) + obj->fX);
        const int32_t y =
            static_cast<int32_t>(static_cast<float>(obj->sOffsetY) + obj->fY - obj->fHeight / 1.176f);
        if (km::CSectorObjectSet* set = cellAt(grid, party, x, y, true)) {
            set->add(obj);
            // Map units are kept, not cell numbers; a point off the grid leaves these fields as
            // they were.
            obj->sSectorX[grid] = static_cast<int16_t>(x);
            obj->sSectorY[grid] = static_cast<int16_t>(y);
        }
    }

    km::CSectorObjectSet* cellAt(km::SectorGridId grid, int16_t party, int32_t x, int32_t y,
                                 bool make = false)
    {
        // Negative values need their own test, since -1 / 256 is 0. With 3 columns, x 767 is still
        // column 2 and 768 lies outside.
        if (x < 0 || y < 0 || x / kCell >= m_columns || y / kCell >= m_rows)
            return nullptr;
        const auto key =
            std::make_tuple(static_cast<int>(grid), static_cast<int>(party), x / kCell, y / kCell);
        auto it = m_cells.find(key);
        if (it != m_cells.end())
            return it->second.get();
        if (!make)
            return nullptr;
        return m_cells.emplace(key, std::make_unique<km::CSectorObjectSet>(nullptr, 0)).first->second.get();
    }

private:
    int32_t m_columns;
    int32_t m_rows;
    std::map<std::tuple<int, int, int, int>, std::unique_ptr<km::CSectorObjectSet>> m_cells;
};

} // namespace objtest
