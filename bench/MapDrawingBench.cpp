// The map drawing's costs: the terrain block cache filling its 18 x 14 ring of a 1024 x 768 view and
// scrolling by one block on the software back-end, and a 32 x 32 3D shape grid finding its covered
// cells and waving.
#include "gfx/GfxEngine.h"
#include "map/3DShapeGrid.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TerrainBlockCache.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using TBC = km::CTerrainBlockCache;

// A 4096 x 4096 map (128 x 128 cells) on the software device: 16 opaque ground min-tiles in a
// pattern, every third cell with a second, partly covered layer above, so blocks draw two layers.
struct GroundRig
{
    GroundRig()
    {
        platform::render::SetDriverFactory([] { return platform::render::MakeSoftwareDriver(); });
        ok = engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        if (!ok)
            return;
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        map.setMinTileSlotTable(slots.get());
        ok = map.create(4096, 4096, 0);
        for (uint16_t n = 0; n < 16; ++n)
            minTile(static_cast<uint16_t>(0x8000 | (n * 0x0843 + 0x1234)), km::MTF_OPAQUE);
        const uint16_t overlay = minTile(0x801F, 0);
        for (int32_t row = 0; row < map.cellsY; ++row)
            for (int32_t column = 0; column < map.cellsX; ++column) {
                map.placeMinTile(static_cast<uint16_t>((column * 5 + row * 3) % 16), column, row);
                if ((column + row) % 3 == 0)
                    map.placeMinTile(overlay, column, row);
            }
        TBC::setMap(&map);
        TBC::setMinTileTable(slots.get());
        TBC::create(1024, 768);
    }
    ~GroundRig()
    {
        TBC::destroy();
        TBC::setMap(nullptr);
        TBC::setMinTileTable(nullptr);
        map.clear();
        engine.free();
        platform::render::SetDriverFactory({});
    }
    uint16_t minTile(uint16_t pixel, uint16_t flags)
    {
        auto record = std::make_unique<km::_MINTILE>();
        record->uFlags = flags;
        record->pPixels = std::make_unique<uint16_t[]>(km::kMinTilePixels);
        for (int32_t i = 0; i < km::kMinTilePixels; ++i)
            record->pPixels[i] =
                flags & km::MTF_OPAQUE || i % 3 == 0 ? static_cast<uint16_t>(pixel ^ (i & 7)) : 0;
        slots[0].entries.push_back(std::move(record));
        return static_cast<uint16_t>(slots[0].count++);
    }
    // The frame's map steps before its pipe: scroll, min-tiles into the cache, blocks rendered.
    void prepare(int32_t x, int32_t y)
    {
        TBC::scrollTo(x, y);
        TBC::markChangedCells();
        TBC::precacheDirty();
        engine.gfxCachesUnlock();
        TBC::renderDirtyBlocks();
    }

    std::unique_ptr<km::CMinTiles[]> slots = std::make_unique<km::CMinTiles[]>(km::kTileSetSlots);
    km::CMapLayers map;
    CGfxEngine engine;
    bool ok = false;
};

// Every block of the ring rendered again, as after a display reset or a level start.
void BM_TerrainRefreshAll(benchmark::State& state)
{
    GroundRig rig;
    if (!rig.ok) {
        state.SkipWithError("no software device");
        return;
    }
    rig.prepare(0, 0);
    const int64_t before = TBC::renderedBlocks();
    for (auto _ : state) {
        TBC::refreshAll(0, 0);
        rig.prepare(0, 0);
    }
    state.counters["blocks"] = static_cast<double>(TBC::renderedBlocks() - before) / state.iterations();
    state.SetItemsProcessed(TBC::renderedBlocks() - before);
}
BENCHMARK(BM_TerrainRefreshAll)->Unit(benchmark::kMillisecond);

// A scroll of one block to the right: one new column of 14 blocks, the rest only shifts.
void BM_TerrainScrollOneBlock(benchmark::State& state)
{
    GroundRig rig;
    if (!rig.ok) {
        state.SkipWithError("no software device");
        return;
    }
    int32_t x = 0;
    rig.prepare(x, 0);
    int64_t scrolls = 0, blocks = 0;
    for (auto _ : state) {
        x += TBC::kBlockSize;
        if (x + 1024 + TBC::kBlockSize > rig.map.width) {
            state.PauseTiming();
            x = TBC::kBlockSize;
            rig.prepare(0, 0);
            state.ResumeTiming();
        }
        const int64_t mark = TBC::renderedBlocks();
        rig.prepare(x, 0);
        blocks += TBC::renderedBlocks() - mark;
        ++scrolls;
    }
    state.counters["blocks"] = static_cast<double>(blocks) / std::max<int64_t>(scrolls, 1);
}
BENCHMARK(BM_TerrainScrollOneBlock)->Unit(benchmark::kMicrosecond);

// A 32 x 32 grid shape of 1024 x 1024 pixels.
std::unique_ptr<km::C3DShapeGrid> GridShape()
{
    auto shape = std::make_unique<km::C3DShapeGrid>();
    shape->sX = 512;
    shape->sY = 512;
    shape->createGrid(1024, 1024, 32, 32);
    shape->build();
    return shape;
}

// The cells under the mesh found again, as after every vertex move.
void BM_ShapeCoveredCells(benchmark::State& state)
{
    auto shape = GridShape();
    for (auto _ : state) {
        shape->ucDirty |= km::C3DShape::kDirtyCells;
        shape->updateCoveredCells();
        benchmark::DoNotOptimize(shape->coveredCells);
    }
}
BENCHMARK(BM_ShapeCoveredCells)->Unit(benchmark::kMicrosecond);

// One 16 ms step of a visible shape with the sine wave along x: scrollers and the waved mesh.
void BM_ShapeProcessWithModifier(benchmark::State& state)
{
    auto shape = GridShape();
    shape->sModifier = km::SMMF_SINUS_X;
    for (auto _ : state) {
        shape->process(16, true);
        benchmark::DoNotOptimize(shape->pAnimMesh);
    }
}
BENCHMARK(BM_ShapeProcessWithModifier)->Unit(benchmark::kMicrosecond);

} // namespace
