// Fuzz target: the tile action reader (".act"). Every whole record is read; replaying any list keeps
// the map within its layer cap; what the writer writes reads back the same.
#include "FuzzScratch.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "map/MapLayers.h"
#include "map/TileActionData.h"

#include <cstring>

using namespace km;

namespace {

// Slots 0 and 1 hold a 64 x 32 image tile (number 1) and a reference tile to it (number 2).
void PrepareSlots()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    LinkTileSetSlots();
    for (int32_t slot : {0, 1}) {
        _TILE* t = gTiles[slot].createTile(TILE_IMAGE, 64, 32, true);
        t->image.reset(pureGfx_create(2, 64, 32, nullptr));
        for (int i = 0; i < 64 * 32; ++i)
            t->image->pixels16()[i] = static_cast<uint16_t>(0x0200 + i % 7);
        gMinTiles[slot].buildTileMinTiles(t, false, false);
        _TILE* ref = gTiles[slot].makeReferenceTile(t);
        ref->circles[0] = 0x31;
    }
    gMinTiles[1].first = gMinTiles[0].count;
}

std::string Baseline()
{
    PrepareSlots();
    CTileActionData data;
    data.actions.push_back({TILEACTION_BEGIN, 1, 0, 0, {}});
    for (int i = 0; i < 5; ++i)
        data.actions.push_back(
            {TILEACTION_PLACE, 1 + i % 2, static_cast<int16_t>(i * 2), static_cast<int16_t>(i), {}});
    data.actions.push_back({TILEACTION_BEGIN, 2, 1, 0, {}});
    data.actions.push_back({TILEACTION_PLACE, 2, 3, 3, {}});
    const std::string level = kmfuzz::ScratchFolder() + "/seed";
    if (!data.writeFile(level.c_str()))
        KmFuzzFail(__FILE__, __LINE__, "writeFile");
    return kmfuzz::ReadAll(level + ".act");
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Baseline());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PrepareSlots();
    kmfuzz::Write("level.act", data, size);
    const std::string level = kmfuzz::ScratchFolder() + "/level";
    CTileActionData actions;
    KM_FUZZ_CHECK(actions.readFile(level.c_str()));
    KM_FUZZ_CHECK(actions.actions.size() == size / kTileActionSize);

    CMapLayers map;
    map.create(512, 512, 0);
    actions.applyToMap(map);
    KM_FUZZ_CHECK(map.layerCount <= kMaxMapLayers);
    PushCircle out[128];
    KM_FUZZ_CHECK(actions.getAllPushCircles(out, 128, 18) <= 128);
    DeleteOpsIdGrid();

    // Records of the two loaded slots are written as they were read, and read back the same.
    KM_FUZZ_CHECK(actions.writeFile(level.c_str()));
    CTileActionData back;
    KM_FUZZ_CHECK(back.readFile(level.c_str()));
    KM_FUZZ_CHECK(back.actions.size() <= actions.actions.size());
    CTileActionData again;
    KM_FUZZ_CHECK(back.writeFile(level.c_str()) && again.readFile(level.c_str()));
    KM_FUZZ_CHECK(again.actions.size() == back.actions.size());
    auto a = back.actions.begin();
    for (const TileAction& b : again.actions) {
        KM_FUZZ_CHECK(a->sType == b.sType && a->lValue == b.lValue && a->sX == b.sX && a->sY == b.sY);
        KM_FUZZ_CHECK(std::memcmp(a->unused, b.unused, sizeof b.unused) == 0);
        ++a;
    }
    return 0;
}
