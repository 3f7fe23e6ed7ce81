// A fixture level laid out on the demo's terrain tile set: every tile is open ground unless the
// caller's choice names another terrain for it (a cliff wall, say).
#pragma once
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "support/LevelFixture.h"
#include "tools/DemoTileSets.h"

#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// tileAt gets the tile's column and row and answers its terrain (demo::TERRAIN_...).
inline FixtureLevel DemoGroundLevel(const std::string& id, const std::string& displayName, int32_t width,
                                    int32_t height, const std::function<int32_t(int, int)>& tileAt = {})
{
    FixtureLevel level;
    level.id = id;
    level.displayName = displayName;
    level.width = width;
    level.height = height;
    level.tileSets = {std::string("C:\\editor\\") + demo::kTerrainTileSet};
    km::TileAction begin;
    begin.sType = km::TILEACTION_BEGIN;
    begin.lValue = 1;
    level.actions.push_back(begin);
    const int side = demo::kTerrainTileSide;
    for (int y = 0; y < height / side; ++y)
        for (int x = 0; x < width / side; ++x) {
            km::TileAction tile;
            tile.sType = km::TILEACTION_PLACE;
            tile.lValue = tileAt ? tileAt(x, y) : demo::TERRAIN_GROUND;
            tile.sX = static_cast<int16_t>(x * side / km::kMinTileSize);
            tile.sY = static_cast<int16_t>(y * side / km::kMinTileSize);
            level.actions.push_back(tile);
        }
    return level;
}

} // namespace testsupport
