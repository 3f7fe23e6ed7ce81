// Loading 2,000 sprite frames from 4 archives through "DynGFX.ini": list, frames, packing, unloading.
#include "gfx/GfxList.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "services/Log.h"
#include "support/SpriteArchiveFixture.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Builds a sprite installation in a scratch folder, then times loading and unloading all of it.
// MakeInstallation writes the archives and an ini section that places them one after another in
// the sprite table. The loop reads that section, loads each listed file, packs the table once all
// are in, and unloads the list so the next pass starts over.
constexpr int kArchives = 4;
constexpr int kFramesPerArchive = 500;

// Four archives of 500 framed 32 x 32 frames, and the section that loads them all.
void MakeInstallation(testsupport::TempWorkDir& dir)
{
    std::string ini = "[BENCH]\n";
    for (int a = 0; a < kArchives; ++a) {
        std::vector<MtuEntrySource> entries;
        for (int n = 0; n < kFramesPerArchive; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "FRAME%04d.tga", n);
            // The factor runs from 1 to 31, so the value peaks at 0x7FFF and fits 16 bits.
            entries.push_back({name, testsupport::MakeTgaFrame(32, 32, static_cast<uint16_t>(0x0421 * (n % 31 + 1)), true)});
        }
        const auto image = testsupport::MtuImage(entries);
        dir.write("GFX/set" + std::to_string(a) + ".mtu", std::string(image.begin(), image.end()));
        // For a = 2 this gives "Load3=set2.mtu FRAME 0 499 ANIM_BGOBJECTS 1000 NO_SHADOW".
        ini += "Load" + std::to_string(a + 1) + "=set" + std::to_string(a) + ".mtu FRAME 0 " +
               std::to_string(kFramesPerArchive - 1) + " ANIM_BGOBJECTS " + std::to_string(a * kFramesPerArchive) +
               (a % 2 ? " GROUNDSHADOW 2 2\n" : " NO_SHADOW\n");
    }
    dir.write("DynGFX.ini", ini);
}

void BM_LoadSpriteArchives(benchmark::State& state)
{
    testsupport::TempWorkDir dir;
    if (!dir.entered()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    MakeInstallation(dir);
    // Keeps log output out of the measured time.
    g_sLogMode = LOG_MODE_OFF;
    SetGfxPixelFormat(1);
    SetImageFolder("GFX\\");
    for (auto _ : state) {
        GfxList list;
        LoadGFXList(list, "BENCH");
        for (const GfxListFile& file : list.files)
            LoadNumberedGfxSet(file);
        CompactAnimTab4GFXList(list);
        benchmark::DoNotOptimize(GfxTab[kArchives * kFramesPerArchive - 1]);
        UnloadGFXList(list);
    }
    state.counters["frames"] = kArchives * kFramesPerArchive;
    GfxTab_clear();
    SetImageFolder("");
}
BENCHMARK(BM_LoadSpriteArchives)->Unit(benchmark::kMillisecond);

} // namespace
