// The load script's start-up work: a 256-glyph font and a 1,000-image sprite section read into the
// list of graphics (each file read once per load, images converted and compressed).
#include "gamescript/ResourceFunctions.h"
#include "gfx/GfxUtility.h"
#include "gfx/ResPtrList.h"
#include "support/ResourceFileFixture.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times the loading of graphics files that each benchmark first generates in a temporary
// directory. Solid-colour images are made and written as a font or an image section, then the
// timed loop calls the matching load function again and again. Both load into the shared list
// km::gResGfx, which is cleared with the clock stopped, so each pass starts from an empty list and
// the clearing is not counted.
void BM_LoadFont256(benchmark::State& state)
{
    testsupport::TempWorkDir dir;
    dir.mkdir("gfx");
    SetGfxPixelFormat(1);
    std::vector<testsupport::OwnedGfx> images;
    std::vector<testsupport::FontGlyph> glyphs;
    for (int code = 0; code < 256; ++code) {
        images.push_back(testsupport::MakeSolidImage(static_cast<int16_t>(6 + code % 7), 14,
                                                     static_cast<uint16_t>(0x0421 * (code % 31 + 1))));
        glyphs.push_back({static_cast<uint16_t>(code), images.back().get()});
    }
    if (!testsupport::WriteFontFile(dir / "gfx/font.fnt", glyphs)) {
        state.SkipWithError("font file not written");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadFontFile("gfx\\font.fnt", "fnt_bench"));
        state.PauseTiming();
        km::gResGfx.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_LoadFont256)->Unit(benchmark::kMillisecond);

void BM_LoadGfxSection1000(benchmark::State& state)
{
    testsupport::TempWorkDir dir;
    dir.mkdir("gfx");
    SetGfxPixelFormat(1);
    // Owns the images; the section holds plain pointers to them, so this vector must live until
    // the file is written.
    std::vector<testsupport::OwnedGfx> images;
    testsupport::ImageSection section{"units", {}};
    for (int i = 0; i < 1000; ++i) {
        // 0x0421 has a one in each of three 5-bit fields. Multiplied by 1 to 31 it gives greys
        // from 0x0421 to 0x7FFF without a carry between fields, and never 0.
        images.push_back(testsupport::MakeSolidImage(32, 32, static_cast<uint16_t>(0x0421 * (i % 31 + 1))));
        section.images.push_back(images.back().get());
    }
    if (!testsupport::WriteImageSections(dir / "gfx/units.chk", {section})) {
        state.SkipWithError("sprite file not written");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(LoadGfxSection("gfx\\units.chk", "units", "unitSprites", false));
        state.PauseTiming();
        km::gResGfx.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_LoadGfxSection1000)->Unit(benchmark::kMillisecond);

} // namespace
