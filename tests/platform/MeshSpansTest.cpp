// The staged vector form of the textured-mesh spans gives exactly the plain form's pixels, span by
// span and through the rasteriser, for every blend, filter, alpha test and stage combiner.
#include "platform/render/MeshSpans.h"
#include "platform/render/Rasteriser.h"
#include "platform/NextRandom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace platform::render;

namespace {

using platformtest::NextRandom;

// Random colours under alpha that is clear in the left quarter, solid in the next, and any value
// in the right half, so that whole sample groups come out clear or solid.
std::vector<uint32_t> Texels(int width, int height, uint32_t seed)
{
    // The seed is a copy, so equal arguments give equal texels and the caller's value does not
    // move.
    std::vector<uint32_t> texels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t colour = NextRandom(seed) >> 8;
            // For a width of 64, columns 0-15 get alpha 0, columns 16-31 get 255 and columns 32-63
            // a random byte. The second random number is drawn in the right half alone.
            const uint32_t alpha = x < width / 4 ? 0 : x < width / 2 ? 255 : NextRandom(seed) >> 24;
            texels[size_t(y) * size_t(width) + size_t(x)] = alpha << 24 | colour;
        }
    return texels;
}

// The same with texels that are 0 in blocks, as shadow textures are: runs over them sample 0.
std::vector<uint32_t> Shadows(int width, int height, uint32_t seed)
{
    // Blocks are 8 texels wide and 4 high, and one in three keeps its texels. Block (0, 0) is kept
    // while (1, 0) and (2, 0) are cleared; (3, 0) is kept again, and each block row shifts the
    // pattern by one.
    std::vector<uint32_t> texels = Texels(width, height, seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((x / 8 + y / 4) % 3 != 0)
                texels[size_t(y) * size_t(width) + size_t(x)] = 0;
    return texels;
}

// Describes a texel array for the span kernels without copying it. The view holds a pointer into
// the vector, so the vector must outlive it and must not be resized meanwhile.
MeshTexture View(const std::vector<uint32_t>& texels, int width, int height, bool pow2)
{
    MeshTexture t;
    t.tex = texels.data();
    t.width = width;
    t.height = height;
    t.pow2 = pow2;
    // Stops at the first shift whose power of two reaches the width: 1 << 6 for 64, 1 << 5 for 24.
    while ((1 << t.shiftW) < width)
        ++t.shiftW;
    // A mask of size minus one wraps coordinates only for powers of two. For 64 it is 63, all low
    // bits set; for 24 it is 23, which has a gap in its bits, so the caller has to pass pow2 as
    // false there.
    t.maskU = uint32_t(width - 1);
    t.maskV = uint32_t(height - 1);
    return t;
}

// One colour operation and one alpha operation tested together, with the name that a failed
// comparison prints.
struct Combiner
{
    const char* name;
    StageOp color, alpha;
};

// Going by the labels in the table below, an operation with 2 multiplies its two arguments and one
// with 1 gives its first argument alone, so the second argument of kTex, kDif and kFac is just a
// filler.
constexpr StageOp kOff{0, StageArg::Diffuse, StageArg::Diffuse};
constexpr StageOp kTex{1, StageArg::Texture, StageArg::Diffuse};
constexpr StageOp kTexDif{2, StageArg::Texture, StageArg::Diffuse};
constexpr StageOp kTexCur{2, StageArg::Texture, StageArg::Current};
constexpr StageOp kTexFac{2, StageArg::Texture, StageArg::Factor};
constexpr StageOp kInvFac{2, StageArg::InvTexture, StageArg::Factor};
constexpr StageOp kInvCur{2, StageArg::InvTexture, StageArg::Current};
constexpr StageOp kDif{1, StageArg::Diffuse, StageArg::Diffuse};
constexpr StageOp kFac{1, StageArg::Factor, StageArg::Diffuse};
constexpr StageOp kDifFac{2, StageArg::Diffuse, StageArg::Factor};

// The order matters. The two frame tests pick entries by index, and the span test derives the
// target's alpha from the index: even entries run with 0, odd ones with 0xFF000000. Add new
// entries at the end, or adjust those indices too.
const Combiner kCombiners[] = {
    {"texel", kTex, kTex},
    {"texel x colour", kTexDif, kTexDif},
    {"texel x factor, complement x factor", kTexFac, kInvFac},
    {"complement x current, texel", kInvCur, kTex},
    {"off, texel x current", kOff, kTexCur},
    {"colour", kDif, kDif},
    {"factor", kFac, kFac},
    {"colour x factor", kDifFac, kDifFac},
};

// A path through the texture: the start position and the step for each pixel. A step shorter than
// one texel magnifies, so neighbouring pixels share texels; a longer one skips some.
struct Walk
{
    const char* name;
    double u, v, du, dv; // texels
};

// Several walks leave the texture early, so even short spans meet the wrap. From 0.6 with step
// -1.1, the second pixel is already at -0.5; from 60.3 with step 0.45, pixel 9 is at 64.35, past a
// width of 64.
const Walk kWalks[] = {
    {"texel centres", 3.5, 2.5, 1.0, 0.0},
    {"shrinking along a row", 1.3, 5.7, 1.25, 0.0},
    {"growing along a row", 7.9, 1.2, 0.3, 0.0},
    {"turned", 40.2, 3.3, 0.7, 0.45},
    {"backwards over the edges", 0.6, 0.4, -1.1, -0.2},
    {"growing backwards over the edge", 2.2, 6.6, -0.4, 0.0},
    {"growing over the right edge", 60.3, 3.5, 0.45, 0.0},
    {"one texel a pixel, between centres", 5.2, 9.9, 1.0, 0.0},
};

// Converts to fixed point with 32 fraction bits, so 1.5 becomes 0x180000000. The cast cuts towards
// zero, for negative steps as well.
int64_t Fixed(double texels)
{
    return static_cast<int64_t>(texels * 4294967296.0);
}

// Gives the blend's name for failure messages. Alpha leaves the switch and shares the final
// return, so each path returns a string; without a default label, compilers can warn when an
// enumerator is added.
const char* BlendName(Blend b)
{
    switch (b) {
    case Blend::None:
        return "none";
    case Blend::Additive:
        return "additive";
    case Blend::Darken:
        return "darken";
    case Blend::Alpha:
        break;
    }
    return "alpha";
}

// Lists the vector levels this processor can run, since executing unsupported instructions would
// end the whole test program. The comparison relies on SpanSimd's values rising with the level. An
// empty list makes the callers skip.
std::vector<SpanSimd> VectorLevels()
{
    std::vector<SpanSimd> levels;
    for (SpanSimd level : {SpanSimd::Sse2, SpanSimd::Avx2})
        if (static_cast<int>(level) <= static_cast<int>(BestSpanSimd()))
            levels.push_back(level);
    return levels;
}

} // namespace

TEST(MeshSpans, VectorFormsMatchThePlainForm)
{
    const std::vector<SpanSimd> levels = VectorLevels();
    if (levels.empty())
        GTEST_SKIP() << "this processor runs no vector span kernel";
    // These vectors stay alive for the whole test because the views below point into them. The 24
    // x 20 texture has no power-of-two side, so it takes the path that cannot wrap with a mask.
    const std::vector<uint32_t> square = Texels(64, 32, 5), odd = Texels(24, 20, 6),
                                shadows = Shadows(64, 32, 7);
    struct Source
    {
        const char* name;
        MeshTexture texture;
    } sources[] = {
        {"64 x 32", View(square, 64, 32, true)},
        {"24 x 20", View(odd, 24, 20, false)},
        {"64 x 32 with blocks of 0", View(shadows, 64, 32, true)},
        {"no texture", MeshTexture{}},
    };
    struct AlphaTest
    {
        bool on;
        uint32_t ref;
    } tests[] = {{false, 1}, {true, 1}, {true, 0}, {true, 200}};

    uint32_t seed = 11;
    // Longer than any span drawn: the longest ends at pixel 150. The pixels outside a span act as
    // a guard, since whole vectors are compared and a write before or after the span shows as a
    // difference.
    std::vector<uint32_t> target(200);
    for (auto& p : target)
        p = NextRandom(seed);
    // Makes pixels 120-159 opaque amid random alpha. Only the 150-pixel span reaches them, and it
    // covers 120-149.
    for (size_t i = 120; i < 160; ++i)
        target[i] |= 0xFF000000u;

    // The loops give 4 x 4 x 2 x 4 x 8 = 1024 shades, each run with 8 walks, 4 shadings and 5
    // spans at every level, so work added to the innermost body is multiplied by 163840 for one
    // level.
    for (const Source& source : sources)
        for (const Blend blend : {Blend::None, Blend::Additive, Blend::Darken, Blend::Alpha})
            for (const bool linear : {false, true})
                for (const AlphaTest& test : tests)
                    for (const Combiner& combiner : kCombiners) {
                        // Targets with and without alpha take turns.
                        const uint32_t alphaOr = (&combiner - kCombiners) % 2 ? 0xFF000000u : 0u;
                        {
                            MeshShade shade;
                            shade.texture = source.texture;
                            shade.linear = linear;
                            shade.colorOp = combiner.color;
                            shade.alphaOp = combiner.alpha;
                            // Four different bytes, so a kernel that mixed up channels would give
                            // other pixels.
                            shade.factor = 0xC080FF30u;
                            shade.alphaTest = test.on;
                            shade.alphaRef = test.ref;
                            shade.blend = blend;
                            shade.alphaOr = alphaOr;
                            // The reference plan depends on the shade alone and not on the walk or
                            // span, so one serves all the comparisons below.
                            const MeshPlan plain = PlanMesh(shade, SpanSimd::Plain);
                            for (const Walk& walk : kWalks)
                                // Flat, shaded along the span, shaded from row to row only, and
                                // shaded so steeply that the channels leave 32 bits.
                                for (const int shading : {0, 1, 2, 3}) {
                                    const bool gouraud = shading != 0;
                                    MeshSpan span;
                                    span.U = Fixed(walk.u);
                                    span.V = Fixed(walk.v);
                                    span.dU = Fixed(walk.du);
                                    span.dV = Fixed(walk.dv);
                                    span.flat = 0x9F40C0E0u;
                                    span.gouraud = gouraud;
                                    // Channels that leave 0..255 on the way are held there.
                                    const int64_t start[4] = {250 << 16, 3 << 16, 128 << 16, 77 << 16};
                                    // Values carry 16 fraction bits. Channel 0 falls by 1.5 a
                                    // pixel, from 250 to 26.5 at pixel 149; channel 1 rises by
                                    // about 1.07.
                                    const int64_t step[4] = {-(3 << 16) / 2, 70000, -30000, 12345};
                                    for (int k = 0; k < 4; ++k) {
                                        // For shading from row to row the step is 0 but gouraud
                                        // stays set, so the interpolating path runs on a constant
                                        // colour. 0x7FFF is the largest fraction below one half:
                                        // 250 becomes 250.49998, where a difference in rounding
                                        // would show.
                                        span.C[k] = start[k] + (shading == 2 ? 0x7FFF : 0);
                                        // The steep case multiplies in 64 bits. Channel 0 moves by
                                        // -98304 * 40000 = -3932160000 a pixel, outside a signed
                                        // 32-bit integer after one step, while channel 3 passes
                                        // that limit on its fifth step.
                                        span.dC[k] = shading == 2   ? 0
                                                     : shading == 3 ? step[k] * 40000
                                                                    : step[k];
                                    }
                                    for (const SpanSimd level : levels) {
                                        const MeshPlan wide = PlanMesh(shade, level);
                                        // Lengths 1, 7, 65 and 150 leave a remainder for groups of
                                        // both 4 and 8 pixels: 65 is 8 groups of 8 and one more.
                                        // An offset of 3 pixels shifts the start by 12 bytes, so
                                        // the kernels also meet a different alignment.
                                        for (const auto& [offset, n] :
                                             {std::pair{0, 1}, {3, 4}, {0, 7}, {3, 65}, {0, 150}}) {
                                            // Both forms need a fresh copy, because blending reads
                                            // the target and the pixels of an earlier span would
                                            // change the result.
                                            std::vector<uint32_t> a = target, b = target;
                                            ShadeMeshSpan(plain, span, a.data() + offset, n);
                                            ShadeMeshSpan(wide, span, b.data() + offset, n);
                                            ASSERT_EQ(a, b)
                                                << source.name << ", " << BlendName(blend)
                                                << (linear ? ", linear" : ", point") << ", alpha test "
                                                << test.on << "/" << test.ref << ", " << combiner.name
                                                << ", or " << alphaOr << ", " << walk.name
                                                << (shading == 0   ? ", flat"
                                                    : shading == 1 ? ", gouraud"
                                                    : shading == 2 ? ", gouraud by rows"
                                                                   : ", steep gouraud")
                                                << ", level " << int(level) << ", offset " << offset << ", "
                                                << n << " pixels";
                                        }
                                    }
                                }
                        }
                    }
}

// Whole draws: triangles of any slope, a rectangle, flat and shaded vertices, scaled and turned
// textures; the frame drawn with every kernel at the plain level equals the one drawn with vectors.
TEST(MeshSpans, RasterisedFramesMatchThePlainLevel)
{
    const std::vector<SpanSimd> levels = VectorLevels();
    if (levels.empty())
        GTEST_SKIP() << "this processor runs no vector span kernel";
    constexpr int kW = 96, kH = 64;
    const std::vector<uint32_t> texels = Texels(32, 16, 9);
    Surface texture;
    texture.resize(32, 16, true);
    texture.pixels = texels;
    // Positions lie within -1 to 1 because the transform below leaves them as they are. The first
    // four vertices are the strip and the next six the list; the draw calls rely on that split.
    // Texture coordinates below 0 and above 1 make the draws wrap.
    const Vertex vertices[] = {
        // a strip drawn as one rectangle, the texture shrunk
        {-0.9f, 0.9f, 0, 0xFFFFFFFFu, 0.0f, 0.0f, 0, 0},
        {0.1f, 0.9f, 0, 0xFFFFFFFFu, 2.3f, 0.0f, 0, 0},
        {-0.9f, -0.2f, 0, 0xFFFFFFFFu, 0.0f, 1.7f, 0, 0},
        {0.1f, -0.2f, 0, 0xFFFFFFFFu, 2.3f, 1.7f, 0, 0},
        // a list of two shaded, turned triangles
        {0.0f, 0.95f, 0, 0xFF2080FFu, 0.1f, 0.2f, 0, 0},
        {0.97f, 0.3f, 0, 0x40FF0000u, 0.9f, 0.35f, 0, 0},
        {0.2f, -0.9f, 0, 0xC000FF80u, 0.3f, 0.95f, 0, 0},
        {-0.95f, -0.1f, 0, 0x80808080u, -0.4f, 0.6f, 0, 0},
        {-0.3f, -0.95f, 0, 0xFFFFFFFFu, 0.2f, -0.7f, 0, 0},
        {0.6f, -0.5f, 0, 0x10FFFF00u, 1.4f, 0.1f, 0, 0},
    };
    // Texel times colour, texel times factor, and vertex colour alone, which needs no texel.
    const Combiner combiners[] = {kCombiners[1], kCombiners[2], kCombiners[5]};
    for (const Blend blend : {Blend::None, Blend::Additive, Blend::Darken, Blend::Alpha})
        for (const Filter filter : {Filter::Point, Filter::Linear})
            for (const bool alphaTest : {false, true})
                for (const Combiner& combiner : combiners) {
                    PipelineState state;
                    state.blend = blend;
                    state.filter = filter;
                    state.alphaTest = alphaTest;
                    state.alphaRef = 100;
                    state.colorOp = combiner.color;
                    state.alphaOp = combiner.alpha;
                    state.textureFactor = 0xA0FFC040u;
                    // Draws the complete frame at one level into a new surface. The seed restarts
                    // at 3 in each call, so all levels blend over the same noise; a seed carried
                    // from call to call would make the frames differ by themselves.
                    auto draw = [&](SpanSimd level) {
                        Surface target;
                        target.resize(kW, kH, false);
                        uint32_t seed = 3;
                        for (auto& p : target.pixels)
                            p = NextRandom(seed) | 0xFF000000u;
                        RasterJob job;
                        job.target = &target;
                        job.viewport = {0, 0, kW, kH};
                        job.texture = &texture;
                        job.state = &state;
                        job.simd = level;
                        // Sets the diagonal of the 4 x 4 matrix to 1, the scale that keeps
                        // positions unchanged.
                        for (int i : {0, 5, 10, 15})
                            job.transform[i] = 1.0;
                        Rasterise(job, vertices, Primitive::TriangleStrip, 2);
                        // Drawn over the strip in the same target, so where they overlap the blend
                        // also works on pixels that the first call wrote.
                        Rasterise(job, vertices + 4, Primitive::TriangleList, 2);
                        return target.pixels;
                    };
                    const std::vector<uint32_t> plain = draw(SpanSimd::Plain);
                    for (const SpanSimd level : levels)
                        ASSERT_EQ(plain, draw(level))
                            << BlendName(blend) << (filter == Filter::Linear ? ", linear" : ", point")
                            << (alphaTest ? ", alpha test, " : ", ") << combiner.name << ", level "
                            << int(level);
                }
}

// Sprites drawn magnified over a texture that is 0 but for a patch, as unit shadows are: where a
// sample of 0 keeps the target, the vector levels shade only the pixels over texels that are not 0,
// and every pixel, shaded or not, equals the plain level's, whatever the target held before.
TEST(MeshSpans, MagnifiedSpritesOverClearTexelsMatchThePlainLevel)
{
    const std::vector<SpanSimd> levels = VectorLevels();
    if (levels.empty())
        GTEST_SKIP() << "this processor runs no vector span kernel";
    constexpr int kW = 160, kH = 120, kSize = 32;
    // A patch of texels in columns 10-21, rows 12-19; the second texture also has texels all along
    // its edges, which linear samples reach from across the wrap.
    std::vector<uint32_t> patch(kSize * kSize, 0u);
    uint32_t seed = 21;
    for (int y = 12; y < 20; ++y)
        for (int x = 10; x < 22; ++x)
            patch[size_t(y * kSize + x)] = NextRandom(seed);
    std::vector<uint32_t> edges = patch;
    // Each step writes the left column, right column, top row and bottom row; for i = 1 these are
    // indices 32, 63, 1 and 993. The added alpha bit keeps the texel from being 0, which would
    // count as clear.
    for (int i = 0; i < kSize; ++i)
        for (const int at : {i * kSize, i * kSize + kSize - 1, i, (kSize - 1) * kSize + i})
            edges[size_t(at)] = NextRandom(seed) | 0x01000000u;
    // Target pixels for the corners and texture coordinates where 1 is the full 32 texels. "three
    // times" spreads 32 texels over 96 pixels; a range of 0 to 0.25 covers texels 0-7, short of
    // the patch that begins at column 10.
    struct Rect
    {
        const char* name;
        float x0, y0, x1, y1, u0, v0, u1, v1;
    } const rects[] = {
        {"three times", 4, 3, 100, 99, 0, 0, 1, 1},
        {"two and a half times between pixels", 10.3f, 7.6f, 90.3f, 87.6f, 0, 0, 1, 1},
        {"mirrored", 60, 20, 156, 116, 1, 1, 0, 0},
        {"over the wrap", 20, 10, 116, 106, 0.6f, 0.7f, 1.6f, 1.7f},
        {"over texels of 0 only", 100, 4, 140, 44, 0, 0, 0.25f, 0.25f},
        {"over the target's edges", -41, -37, 55, 59, 0, 0, 1, 1},
        {"six times a strip", 2, 100, 158, 118, 0.1f, 0.5f, 0.9f, 0.6f},
    };
    std::vector<Vertex> vertices;
    // Adds four vertices for each rectangle, in strip order: top left, top right, bottom left,
    // bottom right. Rectangle i therefore starts at vertex 4 * i, which the draw below depends on.
    // Equal colours at all corners keep the shading flat.
    for (const Rect& r : rects)
        for (const auto& [x, y, u, v] :
             {std::tuple{r.x0, r.y0, r.u0, r.v0}, std::tuple{r.x1, r.y0, r.u1, r.v0},
              std::tuple{r.x0, r.y1, r.u0, r.v1}, std::tuple{r.x1, r.y1, r.u1, r.v1}})
            vertices.push_back({x, y, 0, 0xFF9070B0u, u, v, 0, 0});
    const Combiner combiners[] = {kCombiners[0], kCombiners[1], kCombiners[2], kCombiners[4]};
    struct AlphaTest
    {
        bool on;
        uint8_t ref;
    } const tests[] = {{false, 1}, {true, 0}, {true, 100}};
    // Pointers rather than copies, so the failure message can tell the two textures apart by
    // address.
    for (const auto* texels : {&patch, &edges})
        for (const Blend blend : {Blend::None, Blend::Additive, Blend::Darken, Blend::Alpha})
            for (const Filter filter : {Filter::Point, Filter::Linear})
                for (const AlphaTest& test : tests)
                    for (const Combiner& combiner : combiners)
                        for (const bool alpha : {false, true}) {
                            Surface texture;
                            texture.resize(kSize, kSize, true);
                            texture.pixels = *texels;
                            PipelineState state;
                            state.blend = blend;
                            state.filter = filter;
                            state.alphaTest = test.on;
                            state.alphaRef = test.ref;
                            state.colorOp = combiner.color;
                            state.alphaOp = combiner.alpha;
                            state.textureFactor = 0xA0FFC040u;
                            auto draw = [&](SpanSimd level, const Rect& r) {
                                Surface target;
                                target.resize(kW, kH, alpha);
                                // Restarted for each draw so the levels begin from equal targets.
                                // The top byte stays random even for a target without alpha, so a
                                // pixel that is skipped must keep that byte as well.
                                uint32_t noise = 3;
                                for (auto& p : target.pixels)
                                    p = NextRandom(noise);
                                RasterJob job;
                                job.target = &target;
                                job.viewport = {0, 0, kW, kH};
                                job.texture = &texture;
                                job.state = &state;
                                job.simd = level;
                                // Maps target pixels to the range -1 to 1 with y turned over: x =
                                // 80 gives 2 * 80 / 160 - 1 = 0, y = 0 gives 1 and y = 120 gives
                                // -1. Entries 12 and 13 hold the shift.
                                job.transform[0] = 2.0 / kW;
                                job.transform[5] = -2.0 / kH;
                                job.transform[10] = job.transform[15] = 1.0;
                                job.transform[12] = -1.0;
                                job.transform[13] = 1.0;
                                // Subtracting the array's start gives the rectangle's index, so r
                                // must refer to an element of rects itself; with a copy the
                                // difference would be meaningless.
                                Rasterise(job, vertices.data() + 4 * (&r - rects), Primitive::TriangleStrip,
                                          2);
                                return target.pixels;
                            };
                            for (const Rect& r : rects) {
                                // The plain frame is drawn once for each rectangle and state, then
                                // compared with each vector level. Separate targets for the
                                // rectangles let a failure name the one that differs.
                                const std::vector<uint32_t> plain = draw(SpanSimd::Plain, r);
                                for (const SpanSimd level : levels)
                                    ASSERT_EQ(plain, draw(level, r))
                                        << r.name << (texels == &edges ? ", texels on the edges, " : ", ")
                                        << BlendName(blend)
                                        << (filter == Filter::Linear ? ", linear" : ", point")
                                        << ", alpha test " << test.on << "/" << int(test.ref) << ", "
                                        << combiner.name
                                        << (alpha ? ", target with alpha" : ", target without alpha")
                                        << ", level " << int(level);
                            }
                        }
}
