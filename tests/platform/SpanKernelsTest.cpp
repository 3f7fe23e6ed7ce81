// The vector span kernels give exactly the plain kernel's pixels.
#include "platform/render/SpanKernels.h"
#include "platform/NextRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace platform::render;

namespace {

using platformtest::NextRandom;

// 256 x 4 texels; along each row the alpha runs through every value, under random colours; a
// stretch of row 1 is 0 in every channel, as shadow textures mostly are.
std::vector<uint32_t> AllAlphaTexture()
{
    std::vector<uint32_t> tex(256 * 4);
    uint32_t seed = 7;
    // Alpha is (x + 64 * y) & 255, so row 1 starts at 64 and wraps to 0 at column 192; a column
    // thus has a different alpha in each row. Shifting the random word down by 8 frees the top
    // byte for it.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 256; ++x)
            tex[size_t(y) * 256 + size_t(x)] = uint32_t((x + 64 * y) & 255) << 24 | (NextRandom(seed) >> 8);
    // Row 1 starts at index 256, so this clears its columns 16 to 79.
    std::fill(tex.begin() + 256 + 16, tex.begin() + 256 + 80, 0u);
    return tex;
}

// A start position and a step per pixel, in texels with 32 fraction bits: 1 << 32 is a whole
// texel, 1 << 31 half of one.
struct Step
{
    const char* name;
    uint64_t u, v, du, dv;
};

} // namespace

TEST(SpanKernels, VectorFormsMatchThePlainForm)
{
    const std::vector<uint32_t> tex = AllAlphaTexture();
    // The diagonal goes 1.25 texels across and 0.375 down per pixel. The backwards step is zero
    // minus one texel, which wraps in unsigned arithmetic and so acts as -1.
    const Step steps[] = {
        {"along a row", uint64_t(3) << 32, uint64_t(1) << 32, uint64_t(1) << 32, 0},
        {"row reaching the wrap", uint64_t(230) << 32, uint64_t(2) << 32, uint64_t(1) << 32, 0},
        {"half-texel steps", 0x12345678u, uint64_t(3) << 32, uint64_t(1) << 31, 0},
        {"diagonal, wrapping", uint64_t(250) << 32, 0x80000000u, 0x1'4000'0000u, 0x0'6000'0000u},
        {"backwards", uint64_t(100) << 32, 0, uint64_t(0) - (uint64_t(1) << 32), 0},
    };
    const Blend blends[] = {Blend::None, Blend::Additive, Blend::Darken, Blend::Alpha};
    // All ones is the neutral factor, which selects the kernels without modulation; the others
    // scale the channels unequally or have an alpha of 0.
    const uint32_t factors[] = {0xFFFFFFFFu, 0x80C0FF40u, 0x00FFFFFFu};
    const uint32_t refs[] = {0, 1, 128, 255};
    const uint32_t ors[] = {0, 0xFF000000u};
    const SpanSimd levels[] = {SpanSimd::Sse2, SpanSimd::Avx2};

    uint32_t seed = 99;
    std::vector<uint32_t> target(300);
    for (auto& p : target)
        p = NextRandom(seed);
    // Solid and clear stretches, which the vector forms may take a short way through.
    for (size_t i = 200; i < 240; ++i)
        target[i] |= 0xFF000000u;

    int compared = 0;
    for (const SpanSimd level : levels) {
        // Levels are ordered, and one above what the processor supports must not be called, as its
        // instructions would fault.
        if (static_cast<int>(level) > static_cast<int>(BestSpanSimd()))
            continue;
        // 4 blends, 3 factors, 5 alpha-test cases, 2 or-masks and 5 steps make 600 combinations;
        // with 4 offsets and 11 lengths that is 26400 comparisons a level.
        for (const Blend blend : blends)
            for (const uint32_t k : factors)
                for (const bool test : {false, true})
                    for (const uint32_t ref : test ? std::vector<uint32_t>(std::begin(refs), std::end(refs))
                                                   : std::vector<uint32_t>{1})
                        for (const uint32_t alphaOr : ors)
                            for (const Step& step : steps) {
                                // The numbers 8, 255 and 3 fit the 256 x 4 texture: 1 << 8 texels
                                // a row, then the highest column and row.
                                const SpanTexture st{tex.data(), 8, 255, 3, ref, alphaOr};
                                const bool modulate = k != 0xFFFFFFFFu;
                                const SpanFn plain = PickSpan(modulate, blend, test, SpanSimd::Plain);
                                const SpanFn wide = PickSpan(modulate, blend, test, level);
                                // Start alignments and odd and even lengths up past a texture row.
                                for (int offset : {0, 1, 3, 6})
                                    for (int n : {0, 1, 3, 4, 5, 7, 8, 9, 17, 33, 263}) {
                                        // Whole copies of the 300 pixels are compared, so a write
                                        // before the offset or past n fails as well. The longest
                                        // span ends at 6 + 263 = 269.
                                        std::vector<uint32_t> a = target, b = target;
                                        plain(st, a.data() + offset, n, step.u, step.v, step.du, step.dv, k);
                                        wide(st, b.data() + offset, n, step.u, step.v, step.du, step.dv, k);
                                        ASSERT_EQ(a, b) << "level " << int(level) << " blend " << int(blend)
                                                        << " factor " << std::hex << k << std::dec << " test "
                                                        << test << " ref " << ref << " or " << alphaOr << ' '
                                                        << step.name << " offset " << offset << " n " << n;
                                        ++compared;
                                    }
                            }
    }
    // Without a single comparison the test would pass while proving nothing, so it is reported as
    // skipped.
    if (compared == 0)
        GTEST_SKIP() << "this processor runs no vector span kernel";
}
