// Benchmarks of the level-start image work: TGA decoding, compression and pixel-format conversion.
#include "gfx/GfxUtility.h"
#include "gfx/PureGfx.h"
#include "gfx/TGAUtility.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times TGA decoding to 16 bits, image compression and two in-place pixel-format conversions on
// 1024 x 1024 pictures. Each benchmark builds its input before the timed loop; the decoders first
// turn a picture into TGA bytes in memory, so no disk access is measured. Results are reported as
// pixels per second, which keeps the benchmarks comparable.
constexpr int16_t kSize = 1024;

// A sprite sheet: transparent background with filled discs of changing colour.
PureGfx* makeSheet()
{
    PureGfx* image = pureGfx_create(2, kSize, kSize, nullptr);
    uint16_t* p = image->pixels16();
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Offsets from the centre of a 64-pixel cell. At x = 70, dx is -26, whose square 676
            // is not below 26 * 26, so that column stays background. The | 1 below keeps every
            // filled pixel nonzero.
            const int dx = x % 64 - 32, dy = y % 64 - 32;
            if (dx * dx + dy * dy < 26 * 26)
                p[y * kSize + x] = static_cast<uint16_t>(((x / 64) << 10 | (y / 64) << 5 | (x + y) % 32) | 1);
        }
    return image;
}

std::vector<uint8_t> tgaOf(const PureGfx* image)
{
    // Sized to the header first, so it can be written in place before the pixel data is appended.
    std::vector<uint8_t> data(TGA_HEADER_SIZE);
    pureGfx_makeTGAHeader(image, data.data());
    std::vector<uint8_t> pixels;
    pureGfx_createTGAData(image, pixels);
    data.insert(data.end(), pixels.begin(), pixels.end());
    return data;
}

void BM_DecodeTGARunLength16(benchmark::State& state)
{
    PureGfx* sheet = makeSheet();
    const std::vector<uint8_t> data = tgaOf(sheet);
    // Starts empty and is reused, so later passes decode into an image that already holds a
    // picture.
    PureGfx* image = pureGfx_create(0, 0, 0, nullptr);
    for (auto _ : state) {
        pureGfx_decodeTGA(image, data.data(), data.size(), 0);
        benchmark::DoNotOptimize(image->pData);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    pureGfx_free(image);
    pureGfx_free(sheet);
}
BENCHMARK(BM_DecodeTGARunLength16);

// 24-bit pictures dithered to 0555, as the sprite loaders read them.
void BM_DecodeTGARunLength24Dithered(benchmark::State& state)
{
    // A checkerboard of 64-pixel squares, the filled ones in a gradient.
    PureGfx* sheet = pureGfx_create(3, kSize, kSize, nullptr);
    // The largest grey value is (1023 + 1023) / 8 = 255, so it still fits the byte memset writes.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if ((x / 64 + y / 64) % 2)
                std::memset(sheet->pData + (y * kSize + x) * 3, (x + y) / 8, 3);
    const std::vector<uint8_t> data = tgaOf(sheet);
    PureGfx* image = pureGfx_create(0, 0, 0, nullptr);
    for (auto _ : state) {
        pureGfx_decodeTGA(image, data.data(), data.size(), TGA_24TO16);
        benchmark::DoNotOptimize(image->pData);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    pureGfx_free(image);
    pureGfx_free(sheet);
}
BENCHMARK(BM_DecodeTGARunLength24Dithered);

void BM_Compress(benchmark::State& state)
{
    PureGfx* sheet = makeSheet();
    for (auto _ : state) {
        // A fresh copy per pass, since compression changes the image itself; copying and freeing
        // are therefore part of the measured time.
        PureGfx* copy = pureGfx_copy(nullptr, sheet, false);
        pureGfx_compress(copy);
        benchmark::DoNotOptimize(copy->pData);
        pureGfx_free(copy);
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    pureGfx_free(sheet);
}
BENCHMARK(BM_Compress);

// Arg 0: uncompressed, 1: compressed. The layout is set back to 0555 so every pass converts.
template <void (*Convert)(PureGfx*)> void BM_Convert(benchmark::State& state)
{
    PureGfx* sheet = makeSheet();
    if (state.range(0))
        pureGfx_compress(sheet);
    const uint16_t format = sheet->uFormat;
    for (auto _ : state) {
        // Only the format word is restored, not the pixels.
        sheet->uFormat = format;
        Convert(sheet);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
    pureGfx_free(sheet);
}
BENCHMARK_TEMPLATE(BM_Convert, pureGfx_convert555to565)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Convert, pureGfx_convert555to1555)->Arg(0)->Arg(1);

} // namespace
