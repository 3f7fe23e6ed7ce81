// The textured-mesh path's spans: any texture, sampling, stage combiner, vertex colours and blend.
#pragma once
#include "platform/render/RenderTypes.h"
#include "platform/render/SpanKernels.h"

#include <cstdint>
#include <vector>

namespace platform::render {

// A texture as the mesh path samples it; sizes that are powers of two wrap by masks.
struct MeshTexture
{
    const uint32_t* tex = nullptr; // null samples as opaque white
    int width = 1, height = 1;
    bool pow2 = false;
    int shiftW = 0;
    uint32_t maskU = 0, maskV = 0;
};

// Everything of a draw that decides the pixels of its spans.
struct MeshShade
{
    MeshTexture texture;
    bool linear = false;
    StageOp colorOp, alphaOp;
    uint32_t factor = 0xFFFFFFFF;
    bool alphaTest = false;
    uint32_t alphaRef = 1;
    Blend blend = Blend::None;
    uint32_t alphaOr = 0; // ORed into every written pixel (targets without alpha)
};

// A span's values at its first pixel and their steps from one pixel to the next.
struct MeshSpan
{
    int64_t U = 0, V = 0, dU = 0, dV = 0; // 32.32 texel units
    bool gouraud = false;
    uint32_t flat = 0;             // the vertex colour of a flat span
    int64_t C[4] = {}, dC[4] = {}; // 16.16 channels a, r, g, b of a gouraud span
};

// How one draw's spans are shaded, decided once per draw.
struct MeshPlan
{
    MeshShade shade;
    SpanSimd simd = SpanSimd::Plain;
    bool sampled = false;          // the combiner reads the texture
    bool clearVanishes = false;    // a texel of alpha 0 leaves the target as it was (but alphaOr)
    bool direct = false;           // the combiner is the texel, or the texel times one colour
    bool clearKeeps = false;       // a texel of 0 shades as 0 and leaves the target as it was (but alphaOr)
    SpanFn blendRun = nullptr;     // blends a row of finished colours into the target
    SpanFn modulatedRun = nullptr; // the same for texels times one colour
};

// The plan of a draw; a level above BestSpanSimd() gives the best one. A texture the combiner
// does not read is dropped from the plan's shade.
MeshPlan PlanMesh(const MeshShade& shade, SpanSimd simd);

// Shades n pixels of dst. Every level gives exactly the pixels of SpanSimd::Plain, which runs
// pixel by pixel: sample, combine, test alpha, blend.
void ShadeMeshSpan(const MeshPlan& plan, const MeshSpan& span, uint32_t* dst, int n);

// ShadeMeshSpan with the span's texels sampled by the caller: texels[i] is what the plan's
// texture gives pixel i (at least n of them). The plain level samples for itself.
void ShadeMeshSampled(const MeshPlan& plan, const MeshSpan& span, const uint32_t* texels, uint32_t* dst,
                      int n);

// Linear samples of a power-of-two texture drawn magnified, with u along the pixel columns and v
// along the rows (a sprite at several times its size): each texel row is blended across the
// columns once, and every pixel row between it and the next blends the two. Gives exactly what
// SampleMesh gives.
class MagnifiedRows
{
public:
    // The n columns from texel coordinate U on, dU apart (32.32).
    void begin(const MeshTexture& t, SpanSimd simd, int64_t U, int64_t dU, int n);
    // The texels of the columns on the row at texel coordinate V; out has room for n rounded up to 8.
    void sample(int64_t V, uint32_t* out);

private:
    const uint64_t* blended(uint32_t row);

    MeshTexture m_tex;
    SpanSimd m_simd = SpanSimd::Sse2;
    int m_groups = 0;                                    // the columns rounded up to 8
    std::vector<uint32_t> m_first, m_second;             // each column's two texel columns
    std::vector<uint64_t> m_weightFirst, m_weightSecond; // their weights, in four 16-bit lanes
    std::vector<uint64_t> m_rows[2];                     // blended texel rows: four 16-bit channels a column
    int64_t m_rowOf[2] = {-1, -1};
    int m_older = 0;
};

// The pixel steps the plain form takes; the line drawer shades its pixels with them.
uint32_t SampleMesh(const MeshShade& s, int64_t U, int64_t V);
uint32_t CombineMesh(const MeshShade& s, uint32_t tex, uint32_t dif);
void OutputMesh(const MeshShade& s, uint32_t src, uint32_t& dst);

} // namespace platform::render
