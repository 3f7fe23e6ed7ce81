// The software rasteriser: affine triangles and one-pixel lines into an ARGB surface.
#pragma once
#include "platform/render/RenderTypes.h"
#include "platform/render/SpanKernels.h"
#include "platform/render/Surface.h"

namespace platform::render {

// One draw call's fixed inputs.
struct RasterJob
{
    Surface* target = nullptr;
    Viewport viewport;                // the scissor as well; must lie inside the target
    const Surface* texture = nullptr; // null samples as opaque white
    const PipelineState* state = nullptr;
    double transform[16] = {};      // object space to clip space (row vectors)
    double textureMatrix[16] = {};  // used when the state asks for the texture transform
    SpanSimd simd = SpanSimd::Avx2; // the widest instruction set the kernels may use (tests compare levels)
};

// Rules (the golden tests pin them down):
// - Vertices map to pixels with (x, y) = viewport origin + ((cx + 1) / 2 x width, (1 - cy) / 2 x height)
//   and snap to 1/256 pixel; w is taken as 1 (every transform is affine).
// - Pixel (i, j) has its centre at (i + 0.5, j + 0.5). A triangle covers the centres inside it;
//   centres on a left or top edge are covered, on a right or bottom edge not.
// - Attributes are interpolated linearly at pixel centres. Point sampling reads texel
//   floor(u x W), floor(v x H); linear sampling blends the four texels around (u x W - 0.5, v x H - 0.5)
//   with 8-bit weights. Both wrap.
// - Lines step along their major axis over the pixel columns (rows) whose centre lies in
//   [start, end) and light the pixel that contains the line's point there: the end point is not drawn.
void Rasterise(const RasterJob& job, const Vertex* vertices, Primitive kind, int primitiveCount);

} // namespace platform::render
