// Building tile sets made in memory in a tile-set slot: complex models ("Complex_<type>" with a
// "CTYPE_xx" variant holding "c_snap", "c_objects", "c_controls" and "c_display"), the
// "checkTile" group the placement test lays on the ground and a "c_default" with "c_initbuild".
#pragma once
#include "gfx/PureGfx.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// The cell attribute of the check tile and of map cells that a building cannot stand on.
constexpr uint32_t kBuildBlockingCell = 0x20000000u;
constexpr uint32_t kMapBlockedFine = 0x80000000u;

class BuildingTileSets
{
public:
    // Slot 0 by default: the map finds min-tiles only in the slots before the first empty one.
    explicit BuildingTileSets(int32_t slot = 0) : m_slot(slot)
    {
        km::LinkTileSetSlots();
        clear();
    }
    ~BuildingTileSets() { clear(); }

    // Empties the slot; references resolved into it become unresolved.
    void clear()
    {
        km::gTileGroupRefs.resetAll();
        km::ClearTileSetSlot(m_slot);
    }
    BuildingTileSets(const BuildingTileSets&) = delete;
    BuildingTileSets& operator=(const BuildingTileSets&) = delete;

    int32_t slot() const { return m_slot; }

    // The cell attribute of the member tiles models get from now on.
    uint32_t memberCellAttrib = 0;

    // An image tile of the slot at the sheet position with one cell attribute everywhere.
    km::_TILE* tile(int16_t x, int16_t y, int16_t width = 32, int16_t height = 32, uint32_t cellAttrib = 0)
    {
        km::_TILE* t = km::gTiles[m_slot].createTile(km::TILE_IMAGE, width, height, true);
        t->sX = x;
        t->sY = y;
        t->image.reset(pureGfx_create(2, width, height, nullptr));
        for (int i = 0; i < width * height; ++i)
            t->image->pixels16()[i] = static_cast<uint16_t>(0x8000 | (i & 0x7FFF) | 1);
        for (uint32_t& a : t->cellAttribs)
            a = cellAttrib;
        km::gMinTiles[m_slot].buildTileMinTiles(t, false, false);
        return t;
    }

    km::CTileGroup* group(const std::string& name, km::CTileGroup* parent, std::vector<km::_TILE*> tiles = {})
    {
        auto g = std::make_unique<km::CTileGroup>();
        g->name = name;
        g->parent = parent;
        g->members = std::move(tiles);
        km::CTileGroup* raw = km::gTileGroupLists[m_slot].add(std::move(g), true);
        if (parent)
            parent->subGroups.push_back(raw);
        return raw;
    }

    // The footprint markers of a diamond of the size centred at (cx, cy): one tile for size 1,
    // else 4 x (size - 1) tiles along the axes, so the box is centred on the point. Boxes start
    // at multiples of 32 and end at x + width, so the points lie 16 past a multiple of 32.
    std::vector<km::_TILE*> snapTiles(int32_t size, int32_t cx, int32_t cy)
    {
        std::vector<km::_TILE*> tiles;
        auto at = [&](int32_t x, int32_t y) {
            tiles.push_back(tile(static_cast<int16_t>(x - 16), static_cast<int16_t>(y - 16)));
        };
        if (size == 1)
            at(cx, cy);
        for (int32_t k = 1; k < size; ++k) {
            at(cx - 64 * k, cy);
            at(cx + 64 * k, cy);
            at(cx, cy - 32 * k);
            at(cx, cy + 32 * k);
        }
        return tiles;
    }

    struct Model
    {
        km::CTileGroup* complex = nullptr;
        km::CTileGroup* variant = nullptr;
        km::CTileGroup* snap = nullptr;
        km::CTileGroup* objects = nullptr;
        km::CTileGroup* members = nullptr; // the group named by the type in "c_objects"
        km::CTileGroup* controls = nullptr;
        km::CTileGroup* display = nullptr;
        km::CTileGroup* initBuild = nullptr;
    };

    // The centre of a model's footprint in its sheet.
    static constexpr int32_t kCentreX = 272;
    static constexpr int32_t kCentreY = 144;

    // "Complex_<type>" > "CTYPE_<code>" with a footprint of the size around (272, 144) (a snap
    // group of `snapCount` tiles when given instead), `memberCount` member tiles of 32 x 32, 64
    // apart, the first centred at (272 + ox, 144 + oy) (ox, oy multiples of 32), the mouse centre
    // and the member control point on the first member, the display anchor's box at (224, 32).
    // With initBuild its "c_initbuild" holds "ADDOBJECTS CTYPE_*/c_objects" (a command names its
    // group from an ancestor down).
    Model model(const std::string& typeName, const char* code, int32_t size, int32_t memberCount = 1,
                bool initBuild = true, int32_t ox = 0, int32_t oy = 0, int32_t snapCount = -1)
    {
        constexpr int32_t cx = kCentreX, cy = kCentreY;
        Model m;
        m.complex = group("Complex_" + typeName, nullptr);
        m.variant = group(std::string("CTYPE_") + code, m.complex);
        std::vector<km::_TILE*> snap;
        if (snapCount >= 0)
            for (int32_t i = 0; i < snapCount; ++i)
                snap.push_back(tile(static_cast<int16_t>(cx - 16 + 32 * (i % 4)), static_cast<int16_t>(cy - 16)));
        else if (size > 0)
            snap = snapTiles(size, cx, cy);
        if (!snap.empty())
            m.snap = group("c_snap", m.variant, snap);
        const auto mx = static_cast<int16_t>(cx - 16 + ox), my = static_cast<int16_t>(cy - 16 + oy);
        std::vector<km::_TILE*> members;
        for (int32_t i = 0; i < memberCount; ++i)
            members.push_back(tile(static_cast<int16_t>(mx + 64 * i), my, 32, 32, memberCellAttrib));
        m.objects = group("c_objects", m.variant);
        m.members = group(typeName, m.objects, members);
        m.controls = group("c_controls", m.variant);
        group("c_mousecenter", m.controls, {tile(mx, my)});
        km::CTileGroup* controlObjects = group("c_objects", m.controls);
        group(typeName, controlObjects, {tile(mx, my)});
        m.display = group("c_display", m.variant, {tile(cx - 48, cy - 112)});
        if (initBuild) {
            m.initBuild = group("c_initbuild", m.variant);
            group("ADDOBJECTS CTYPE_*/c_objects", m.initBuild);
        }
        return m;
    }

    // The "checkTile" group: one 32 x 32 tile that blocks building.
    km::CTileGroup* checkTile()
    {
        return group("checkTile", nullptr, {tile(0, 480, 32, 32, kBuildBlockingCell)});
    }

    // The slot's "c_default" with a "c_initbuild" whose command adds the objects of the variant
    // whose "c_controls" it runs with.
    km::CTileGroup* defaultGroup()
    {
        km::CTileGroup* d = group("c_default", nullptr);
        km::CTileGroup* init = group("c_initbuild", d);
        group("ADDOBJECTS CTYPE_*/c_objects", init);
        return d;
    }

private:
    int32_t m_slot;
};

// Marks the 32 x 32 tile cell of the map as one a building cannot stand on.
inline void BlockTileCell(km::CMapLayers& map, int32_t column, int32_t row)
{
    for (int q = 0; q < 4; ++q)
        map.fineGrid.cell_set(column * 2 + (q & 1), row * 2 + (q >> 1), kMapBlockedFine);
}

} // namespace testsupport
