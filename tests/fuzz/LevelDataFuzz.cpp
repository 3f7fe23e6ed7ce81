// Fuzz target: the level data reader (".lvd" map size, layer chunks and tile set names). A refused
// file leaves the map empty; a size that is read is one the map can be made with; the level start
// fills its tile set slots from whatever names the file holds.
#include "FuzzScratch.h"
#include "kmgen_lib/ChunkFile.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileActionData.h"
#include "map/Tiles.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "support/TileSetFixture.h"

using namespace km;

namespace {

struct QuietHooks : MapHooks
{
    void logLine(const char*) override {}
};

// The scratch folder is the installation: one tile set with a one-letter name in "GFX".
void Install()
{
    static const bool done = [] {
        static QuietHooks hooks;
        SetMapHooks(&hooks);
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::Ok; });
        const std::string root = kmfuzz::ScratchFolder();
        platform::MakeFolder(root + "/GFX");
        testsupport::TileSetFixture set;
        set.addImageTile(0, 0, 32, 32, testsupport::TileSetFixture::k0555,
                         [](int x, int y) { return uint16_t(1 + x + y); });
        if (!set.save(root + "/GFX/a"))
            KmFuzzFail(__FILE__, __LINE__, "tile set");
        platform::SetCurrentFolder(root);
        return true;
    }();
    (void)done;
}

std::string Baseline(const char* const* names, int32_t count)
{
    const std::string level = kmfuzz::ScratchFolder() + "/seed";
    CMapLayers map;
    map.create(96, 64, 1);
    if (!WriteLevelData(count, map, level.c_str(), names))
        KmFuzzFail(__FILE__, __LINE__, "WriteLevelData");
    CChunkFile file;
    if (!file.open((level + ".lvd").c_str(), CChunkFile::kUpdate) || !file.gotoLastChunk() ||
        !file.addChunk("[layer]"))
        KmFuzzFail(__FILE__, __LINE__, "layer chunk");
    CMinTileLayer layer;
    layer.create(3, 2);
    layer.setCell(1, 1, 12, 0x40);
    if (!layer.writeChunk(file))
        KmFuzzFail(__FILE__, __LINE__, "writeChunk");
    file.close();
    return kmfuzz::ReadAll(level + ".lvd");
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    const char* usual[] = {"ground.tsn", nullptr, "HumanBuildings.tsn"};
    seeds.push_back(Baseline(usual, 3));
    // Names no writer of ours makes: empty, one byte, a bare folder.
    const char* short_[] = {"", "a", "x\\", "A"};
    seeds.push_back(Baseline(short_, 4));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Install();
    kmfuzz::Write("level.lvd", data, size);
    const std::string level = kmfuzz::ScratchFolder() + "/level";
    const auto [w, h] = ReadLevelMapSize(level.c_str());
    KM_FUZZ_CHECK((w == 0 && h == 0) || (w > 0 && h > 0 && w <= kMaxMapSide && h <= kMaxMapSide));
    CMapLayers map;
    if (map.readMapSize(level.c_str())) {
        KM_FUZZ_CHECK(map.width == w && map.height == h && map.layerCount == 0);
    } else {
        KM_FUZZ_CHECK(map.width == 0 && map.fineGrid.getData() == nullptr);
    }
    CChunkFile file;
    if (file.open((level + ".lvd").c_str(), CChunkFile::kMemoryImage) && file.findChunk("[layer]")) {
        CMinTileLayer layer;
        if (layer.readChunk(file)) {
            KM_FUZZ_CHECK(layer.checkConsistency());
            KM_FUZZ_CHECK(layer.columns == w / 32 && layer.rows == h / 32);
            int32_t count = 0;
            for (int32_t r = 0; r < layer.rows; ++r)
                for (int32_t c = 0; c < layer.columns; ++c)
                    count += layer.getCell(c, r) != 0xFFFF;
            KM_FUZZ_CHECK(count == layer.count);
        } else {
            KM_FUZZ_CHECK(layer.isEmpty());
        }
    }

    LoadLevelData("level");
    KM_FUZZ_CHECK(gTileSetCount >= 3 && gTileSetCount <= kTileSetSlots);
    for (int32_t k = 0; k < gTileSetCount; ++k)
        KM_FUZZ_CHECK(gTileSetNames[k].compare(0, 4, "GFX\\") == 0 && gMinTiles[k].first == gTileSetFirstNumbers[k]);
    ReleaseTileSets();
    gMapLayers.clear();
    gTileActionData.actions.clear();
    gFogOfWarView.reset();
    return 0;
}
