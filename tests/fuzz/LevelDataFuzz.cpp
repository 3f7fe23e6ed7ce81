// Fuzz target: the level data reader (".lvd" map size and layer chunks). A refused file leaves the map
// empty; a size that is read is one the map can be made with.
#include "FuzzScratch.h"
#include "kmgen_lib/ChunkFile.h"
#include "map/MapLayers.h"

using namespace km;

namespace {

std::string Baseline()
{
    const std::string level = kmfuzz::ScratchFolder() + "/seed";
    CMapLayers map;
    map.create(96, 64, 1);
    const char* names[] = {"ground.tsn", nullptr, "HumanBuildings.tsn"};
    if (!WriteLevelData(3, map, level.c_str(), names))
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
    seeds.push_back(Baseline());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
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
    return 0;
}
