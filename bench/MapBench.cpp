// Benchmarks of level-start map work: loading a tile set with its min-tile table, rebuilding the ground.
#include "gfx/PureGfx.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileActionData.h"
#include "map/Tiles.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// 256 image tiles of 128 x 128 pixels (16 min-tiles each) with varied pixels and some empty
// min-tiles, saved once to a scratch folder.
std::string makeTileSetFile()
{
    km::CTiles tiles;
    km::CMinTiles table;
    tiles.minTiles = &table;
    for (int n = 0; n < 256; ++n) {
        km::_TILE* tile = tiles.createTile(km::TILE_IMAGE, 128, 128, true);
        // Lays the tiles out in 16 columns of 128 pixels: tile 37 is in column 5, row 2, at 640,
        // 256.
        tile->sX = static_cast<int16_t>((n % 16) * 128);
        tile->sY = static_cast<int16_t>((n / 16) * 128);
        PureGfx* image = pureGfx_create(2, 128, 128, nullptr);
        // Every third tile has zeros in its top left 32 x 32 pixels, which is one empty min-tile.
        // The other pixels get their lowest bit set, so none of them can be 0 by chance: x 64, y 0
        // in tile 0 gives 448, stored as 449.
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                image->pixels16()[y * 128 + x] =
                    (x < 32 && y < 32 && n % 3 == 0)
                        ? 0
                        : static_cast<uint16_t>((x * 7 + y * 13 + n) & 0x7FFF) | 1;
        // The tile takes ownership of the image here.
        tile->image.reset(image);
        for (size_t i = 0; i < tile->minTileAttribs.size(); ++i)
            tile->minTileAttribs[i] = static_cast<uint16_t>(i * 3);
        for (size_t i = 0; i < tile->cellAttribs.size(); ++i)
            tile->cellAttribs[i] = i % 5 == 0 ? 0x00200000u : 0u;
    }
    const std::string folder = std::filesystem::temp_directory_path() / "km_map_bench";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/set.tsn";
    km::SaveTileSet(path.c_str(), &tiles, nullptr, nullptr, nullptr);
    return path;
}

// The file is written before the loop, so only loading is timed. Each round loads into the same
// tiles and table.
void BM_TileSetLoadWithMinTiles(benchmark::State& state)
{
    const std::string path = makeTileSetFile();
    km::CTiles tiles;
    km::CMinTiles table;
    tiles.minTiles = &table;
    for (auto _ : state) {
        tiles.load(path.c_str(), false, &table);
        benchmark::DoNotOptimize(table.count);
    }
    state.counters["min-tiles"] = table.count;
    tiles.clear();
    table.clear();
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}
BENCHMARK(BM_TileSetLoadWithMinTiles)->Unit(benchmark::kMillisecond);

// A 256 x 256-tile map rebuilt from about 20,000 placements of four 64 x 64 tiles of different
// heights and cell attributes into slot 0.
void BM_ApplyTileActions(benchmark::State& state)
{
    km::LinkTileSetSlots();
    km::ClearTileSetSlot(0);
    for (int n = 0; n < 4; ++n) {
        km::_TILE* tile = km::gTiles[0].createTile(km::TILE_IMAGE, 64, 64, true);
        PureGfx* image = pureGfx_create(2, 64, 64, nullptr);
        // One flat colour per tile, from 0x0421 to 0x1084, so no pixel is 0.
        for (int i = 0; i < 64 * 64; ++i)
            image->pixels16()[i] = static_cast<uint16_t>(0x0421 * (n + 1));
        tile->image.reset(image);
        // The low byte holds a signed height: -15, -5, 5 and 15 for the four tiles. Going through
        // uint8_t turns -15 into 0xF1 and keeps its sign bits out of the upper byte, where they
        // would set flags.
        for (uint16_t& word : tile->minTileAttribs)
            word = static_cast<uint16_t>(static_cast<uint8_t>(n * 10 - 15) | (n == 0 ? km::MTF_BELOW : 0));
        for (size_t i = 0; i < tile->cellAttribs.size(); ++i)
            tile->cellAttribs[i] = n == 3 ? 0x80200000u : 0x04000000u * (i % 2);
        // Comes last, once the tile has its pixels and attributes.
        km::gMinTiles[0].buildTileMinTiles(tile, false, false);
    }
    km::CTileActionData data;
    data.actions.push_back({km::TILEACTION_BEGIN, 1, 0, 0, {}});
    uint32_t seed = 12345;
    // A fixed seed gives the same placements in each run. Tile numbers are 1 to 4 and coordinates
    // 0 to 254. A 64-pixel tile covers two 32-pixel cells each way, so one placed at 254 ends in
    // cell 255, the map's last.
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto x = static_cast<int16_t>((seed >> 8) % 255);
        const auto y = static_cast<int16_t>((seed >> 16) % 255);
        data.actions.push_back({km::TILEACTION_PLACE, static_cast<int32_t>(1 + (seed >> 4) % 4), x, y, {}});
    }
    km::CMapLayers map;
    map.create(256 * 32, 256 * 32, 0);
    for (auto _ : state) {
        data.applyToMap(map);
        benchmark::DoNotOptimize(map.layerCount);
    }
    state.counters["layers"] = map.layerCount;
    map.clear();
    // The id grid and tile set slot 0 are global and would otherwise outlive this benchmark.
    km::DeleteOpsIdGrid();
    km::ClearTileSetSlot(0);
}
BENCHMARK(BM_ApplyTileActions)->Unit(benchmark::kMillisecond);

} // namespace
