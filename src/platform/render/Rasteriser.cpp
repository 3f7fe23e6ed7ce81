// Software rasteriser: exact fixed-point edge walking, affine attributes, the stage combiner and blending.
#include "platform/render/Rasteriser.h"
#include "platform/render/MeshSpans.h"
#include "platform/render/RenderDevice.h"
#include "platform/render/SpanKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::render {
namespace {

constexpr double kGuardPx = double(1 << 20); // larger coordinates are clipped before edge walking

struct ScreenVertex
{
    double x, y;  // pixels, snapped to 1/256
    int64_t X, Y; // the same in 1/256 pixel
    double u, v;  // texel units
    double c[4];  // a, r, g, b
    uint32_t diffuse;
};

int64_t FloorDiv(int64_t n, int64_t d)
{
    int64_t q = n / d;
    if ((n % d != 0) && ((n < 0) != (d < 0)))
        --q;
    return q;
}

int64_t CeilDiv(int64_t n, int64_t d)
{
    return -FloorDiv(-n, d);
}

// ---- the per-draw shading set-up ----

enum class FastKind : uint8_t {
    None,
    Texture,         // texel as it is
    TextureXFactor,  // texel x texture factor
    TextureXDiffuse, // texel x the (flat) vertex colour
};

struct Shader
{
    MeshPlan plan; // the general path
    FastKind fast = FastKind::None;
    SpanTexture span; // the sprite path's view of the same texture
};

FastKind FastKindOf(const StageOp& c, const StageOp& a, uint32_t factor)
{
    if (!(c == a) || c.arg1 != StageArg::Texture)
        return FastKind::None;
    if (c.argCount == 1)
        return FastKind::Texture;
    if (c.argCount != 2)
        return FastKind::None;
    if (c.arg2 == StageArg::Factor)
        return factor == 0xFFFFFFFFu ? FastKind::Texture : FastKind::TextureXFactor;
    if (c.arg2 == StageArg::Diffuse || c.arg2 == StageArg::Current)
        return FastKind::TextureXDiffuse;
    return FastKind::None;
}

// ---- triangles ----

struct Context
{
    Shader shader;
    Surface* target;
    int clipX0, clipY0, clipX1, clipY1; // exclusive right and bottom
};

// Exact ceil((x(Yc) - 128) / 256) of an edge for consecutive rows, without divisions per row.
struct EdgeWalk
{
    int64_t q = 0, r = 0, den = 1, qs = 0, rs = 0;

    void init(const ScreenVertex& a, const ScreenVertex& b, int64_t row)
    {
        const int64_t dY = b.Y - a.Y, dX = b.X - a.X;
        den = 256 * dY;
        const int64_t n = (a.X - 128) * dY + (row * 256 + 128 - a.Y) * dX;
        q = CeilDiv(n, den);
        r = q * den - n;
        const int64_t s = 256 * dX;
        qs = FloorDiv(s, den);
        rs = s - qs * den;
    }
    void step()
    {
        q += qs;
        if (rs > r) {
            q += 1;
            r = den - (rs - r);
        } else {
            r -= rs;
        }
    }
};

// An attribute over the target in fixed point: its value at pixel (x, y) is base + dx x + dy y.
struct FixedPlane
{
    int64_t base = 0, dx = 0, dy = 0;
    int64_t at(int64_t x, int64_t y) const { return base + dx * x + dy * y; }
};

// A triangle's attribute planes and how its spans are filled.
struct Setup
{
    FixedPlane u, v; // 32.32 texel units, reduced modulo the texture size
    FixedPlane c[4]; // 16.16 colour channels a, r, g, b
    bool gouraud = false;
    uint32_t flat = 0;
    SpanFn fast = nullptr;
    uint32_t k = 0xFFFFFFFFu;
    mutable MeshSpan span; // the steps and flat colour every span shares; the start moves
};

constexpr double kOne32 = 4294967296.0;

// The planes through three vertices; false when they are degenerate.
bool MakeSetup(const Context& ctx, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
               Setup& out)
{
    const double dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
    const double det = dx1 * dy2 - dx2 * dy1;
    if (det == 0)
        return false;
    const Shader& s = ctx.shader;
    const MeshShade& sh = s.plan.shade;
    // The gradients, and the value at the centre of pixel (0, 0).
    auto plane = [&](double va, double vb, double vc, double* gx, double* gy) {
        *gx = ((vb - va) * dy2 - (vc - va) * dy1) / det;
        *gy = ((vc - va) * dx1 - (vb - va) * dx2) / det;
        return va + *gx * (0.5 - a.x) + *gy * (0.5 - a.y);
    };
    // Whole-pixel steps may drop whole texture sizes: sampling wraps anyway.
    auto texturePlane = [&](double va, double vb, double vc, int size, FixedPlane& p) {
        double gx, gy;
        double base = plane(va, vb, vc, &gx, &gy);
        if (!std::isfinite(base) || !std::isfinite(gx) || !std::isfinite(gy))
            return false;
        gx = std::fmod(gx, size);
        gy = std::fmod(gy, size);
        base -= std::floor(base / size) * size;
        p = {std::llround(base * kOne32), std::llround(gx * kOne32), std::llround(gy * kOne32)};
        return true;
    };
    if (!texturePlane(a.u, b.u, c.u, sh.texture.width, out.u) ||
        !texturePlane(a.v, b.v, c.v, sh.texture.height, out.v))
        return false;
    out.gouraud = !(a.diffuse == b.diffuse && b.diffuse == c.diffuse);
    out.flat = a.diffuse;
    if (out.gouraud) {
        for (int k = 0; k < 4; ++k) {
            double gx, gy;
            const double base = plane(a.c[k], b.c[k], c.c[k], &gx, &gy);
            // Inside a triangle colours stay within 0..255; a huge slope only means a thin sliver.
            gx = std::clamp(gx, -65536.0, 65536.0);
            gy = std::clamp(gy, -65536.0, 65536.0);
            const double b0 = std::clamp(base, -1e12, 1e12);
            out.c[k] = {std::llround(b0 * 65536.0), std::llround(gx * 65536.0), std::llround(gy * 65536.0)};
        }
    }
    out.span.dU = out.u.dx;
    out.span.dV = out.v.dx;
    out.span.gouraud = out.gouraud;
    out.span.flat = out.flat;
    for (int k = 0; k < 4; ++k)
        out.span.dC[k] = out.gouraud ? out.c[k].dx : 0;
    out.fast = nullptr;
    out.k = 0xFFFFFFFFu;
    if (s.fast != FastKind::None && sh.texture.pow2 && sh.texture.tex) {
        if (s.fast == FastKind::TextureXFactor)
            out.k = sh.factor;
        else if (s.fast == FastKind::TextureXDiffuse && !out.gouraud)
            out.k = out.flat;
        if (s.fast != FastKind::TextureXDiffuse || !out.gouraud)
            out.fast = PickSpan(out.k != 0xFFFFFFFFu, sh.blend, sh.alphaTest, s.plan.simd);
    }
    return true;
}

// The general path: the mesh span kernels from pixel (x, y) on.
void SpanGeneral(const Shader& s, const Setup& st, uint32_t* dst, int n, int64_t x, int64_t y)
{
    // The triangle's one span moves to the row: a new one, zeroed or copied, cost as much as a
    // short span.
    MeshSpan& span = st.span;
    span.U = st.u.at(x, y);
    span.V = st.v.at(x, y);
    if (st.gouraud)
        for (int k = 0; k < 4; ++k)
            span.C[k] = st.c[k].at(x, y);
    ShadeMeshSpan(s.plan, span, dst, n);
}

// The general path over pixels [xl, xr) of row y with texels the caller sampled.
void SpanSampled(const Context& ctx, const Setup& st, int64_t y, int64_t xl, int64_t xr,
                 const uint32_t* texels)
{
    MeshSpan& span = st.span;
    span.U = st.u.at(xl, y);
    span.V = st.v.at(xl, y);
    if (st.gouraud)
        for (int k = 0; k < 4; ++k)
            span.C[k] = st.c[k].at(xl, y);
    ShadeMeshSampled(ctx.shader.plan, span, texels, ctx.target->row(static_cast<int>(y)) + xl,
                     static_cast<int>(xr - xl));
}

// Fills pixels [xl, xr) of row y (already clipped).
inline void FillSpan(const Context& ctx, const Setup& st, int64_t y, int64_t xl, int64_t xr)
{
    const Shader& s = ctx.shader;
    uint32_t* dst = ctx.target->row(static_cast<int>(y)) + xl;
    const int n = static_cast<int>(xr - xl);
    if (st.fast) {
        const uint64_t U = uint64_t(st.u.at(xl, y)), V = uint64_t(st.v.at(xl, y));
        const uint64_t dU = uint64_t(st.u.dx), dV = uint64_t(st.v.dx);
        if (!s.plan.shade.linear) {
            st.fast(s.span, dst, n, U, V, dU, dV, st.k);
            return;
        }
        // Linear sampling that lands on texel centres with whole-texel steps is point sampling.
        const uint64_t half = uint64_t(1) << 31;
        const uint64_t Ul = U - half, Vl = V - half;
        if ((dU & 0xFFFFFFFFu) == 0 && (dV & 0xFFFFFFFFu) == 0 && ((Ul >> 24) & 255) == 0 &&
            ((Vl >> 24) & 255) == 0) {
            st.fast(s.span, dst, n, Ul, Vl, dU, dV, st.k);
            return;
        }
    }
    SpanGeneral(s, st, dst, n, xl, y);
}

// Asks for the target's cache lines under pixels [xl, xr) of row y before they are blended.
inline void PrefetchSpan(const Context& ctx, int64_t y, int64_t xl, int64_t xr)
{
    const uint32_t* row = ctx.target->row(static_cast<int>(y));
    for (int64_t x = xl; x < xr; x += 16)
        __builtin_prefetch(row + x, 1);
    __builtin_prefetch(row + xr - 1, 1);
}

void RasteriseTriangle(const Context& ctx, const ScreenVertex* p0, const ScreenVertex* p1,
                       const ScreenVertex* p2)
{
    if (p1->Y < p0->Y)
        std::swap(p0, p1);
    if (p2->Y < p1->Y)
        std::swap(p1, p2);
    if (p1->Y < p0->Y)
        std::swap(p0, p1);
    const ScreenVertex &a = *p0, &b = *p1, &c = *p2;
    const int64_t area = (b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y);
    if (area == 0)
        return;
    const int64_t yTop = std::max<int64_t>(CeilDiv(a.Y - 128, 256), ctx.clipY0);
    const int64_t yBottom = std::min<int64_t>(CeilDiv(c.Y - 128, 256), ctx.clipY1);
    if (yTop >= yBottom)
        return;
    const int64_t yMid = std::clamp<int64_t>(CeilDiv(b.Y - 128, 256), yTop, yBottom);
    Setup st;
    if (!MakeSetup(ctx, a, b, c, st))
        return;

    const bool longIsLeft = area > 0;
    EdgeWalk longEdge, shortEdge;
    longEdge.init(a, c, yTop);
    for (int half = 0; half < 2; ++half) {
        const int64_t y0 = half == 0 ? yTop : yMid;
        const int64_t y1 = half == 0 ? yMid : yBottom;
        if (y0 >= y1)
            continue;
        if (half == 0)
            shortEdge.init(a, b, y0);
        else
            shortEdge.init(b, c, y0);
        for (int64_t y = y0; y < y1; ++y, longEdge.step(), shortEdge.step()) {
            const int64_t xl = std::max<int64_t>(longIsLeft ? longEdge.q : shortEdge.q, ctx.clipX0);
            const int64_t xr = std::min<int64_t>(longIsLeft ? shortEdge.q : longEdge.q, ctx.clipX1);
            if (xl < xr)
                FillSpan(ctx, st, y, xl, xr);
        }
    }
}

// The first texel column (row) a pixel at coordinate T samples; linear sampling also reads the next.
inline int64_t FirstTexel(int64_t T, bool linear)
{
    return (linear ? T - (int64_t(1) << 31) : T) >> 32;
}

// Narrows pixels [lo, hi) along one axis of the plane to those whose samples reach a texel in
// [t0, t1]. The plane is monotonic along the axis, so they are one run.
void NarrowToTexels(const FixedPlane& p, bool alongX, bool linear, int64_t t0, int64_t t1, int64_t& lo,
                    int64_t& hi)
{
    auto reaches = [&](int64_t i) {
        const int64_t c = FirstTexel(alongX ? p.at(i, 0) : p.at(0, i), linear);
        return c + (linear ? 1 : 0) >= t0 && c <= t1;
    };
    while (lo < hi && !reaches(lo))
        ++lo;
    while (hi > lo && !reaches(hi - 1))
        --hi;
}

// The pixels of a rectangle whose samples reach a texel that is not 0 (with u along x and v along
// y): [*x0, *x1) x [*y0, *y1), empty when every texel under it is 0. Worth it only where a texel
// covers several pixels, as with a magnified shadow: false when the texels outnumber half the pixels.
bool TexelsThatShow(const Setup& st, const MeshTexture& t, bool linear, int64_t* x0, int64_t* x1, int64_t* y0,
                    int64_t* y1)
{
    const int64_t u0 = FirstTexel(st.u.at(*x0, 0), linear), u1 = FirstTexel(st.u.at(*x1 - 1, 0), linear);
    const int64_t v0 = FirstTexel(st.v.at(0, *y0), linear), v1 = FirstTexel(st.v.at(0, *y1 - 1), linear);
    const int64_t cu0 = std::min(u0, u1), cu1 = std::max(u0, u1) + (linear ? 1 : 0);
    const int64_t cv0 = std::min(v0, v1), cv1 = std::max(v0, v1) + (linear ? 1 : 0);
    if ((cu1 - cu0 + 1) * (cv1 - cv0 + 1) * 2 > (*x1 - *x0) * (*y1 - *y0))
        return false;
    int64_t bu0 = cu1 + 1, bu1 = cu0 - 1, bv0 = cv1 + 1, bv1 = cv0 - 1;
    for (int64_t v = cv0; v <= cv1; ++v) {
        const uint32_t* row = t.tex + ((uint32_t(v) & t.maskV) << t.shiftW);
        int64_t first = cu0;
        while (first <= cu1 && row[uint32_t(first) & t.maskU] == 0)
            ++first;
        if (first > cu1)
            continue;
        int64_t last = cu1;
        while (row[uint32_t(last) & t.maskU] == 0)
            --last;
        bu0 = std::min(bu0, first);
        bu1 = std::max(bu1, last);
        bv0 = std::min(bv0, v);
        bv1 = v;
    }
    NarrowToTexels(st.u, true, linear, bu0, bu1, *x0, *x1);
    NarrowToTexels(st.v, false, linear, bv0, bv1, *y0, *y1);
    if (*x0 >= *x1 || *y0 >= *y1)
        *x0 = *x1 = *y0 = *y1 = 0;
    return true;
}

// What a sample of 0 leaves on pixels [xl, xr) of row y: the target, with its alpha bits set when
// it has none (unless the alpha test rejects 0).
inline void KeepUnderClear(const Context& ctx, int64_t y, int64_t xl, int64_t xr)
{
    const MeshShade& s = ctx.shader.plan.shade;
    if (!s.alphaOr || (s.alphaTest && s.alphaRef > 0))
        return;
    uint32_t* row = ctx.target->row(static_cast<int>(y));
    for (int64_t x = xl; x < xr; ++x)
        row[x] |= s.alphaOr;
}

thread_local MagnifiedRows t_magnified;
thread_local std::vector<uint32_t> t_sampled;

// Rectangle [xl, xr) x [yt, yb) of a sprite drawn larger than its texels, where sampling them once
// pays: where a sample of 0 keeps the target, only the pixels over texels that are not 0 are
// shaded; magnified at least twice down the rows, linear samples blend each texel row across the
// columns once for the pixel rows that share it. False (nothing drawn) for any other sprite. The
// plain level stays the pixel-by-pixel reference.
__attribute__((noinline)) bool DrawSampledOnce(const Context& ctx, const Setup& st, int64_t xl, int64_t xr,
                                               int64_t yt, int64_t yb)
{
    const MeshPlan& plan = ctx.shader.plan;
    if (plan.simd == SpanSimd::Plain || !plan.sampled || !plan.shade.texture.pow2 || st.u.dy != 0 ||
        st.v.dx != 0)
        return false;
    int64_t sx0 = xl, sx1 = xr, sy0 = yt, sy1 = yb;
    const bool trimmed =
        plan.clearKeeps && TexelsThatShow(st, plan.shade.texture, plan.shade.linear, &sx0, &sx1, &sy0, &sy1);
    if (!trimmed) {
        sx0 = xl;
        sx1 = xr;
        sy0 = yt;
        sy1 = yb;
    }
    constexpr int64_t kOne = int64_t(1) << 32;
    const bool magnified = plan.shade.linear && st.u.dx >= -kOne && st.u.dx <= kOne && st.v.dy >= -kOne / 2 &&
                           st.v.dy <= kOne / 2 && sx1 - sx0 >= 8 && sy1 - sy0 >= 2;
    if (!trimmed && !magnified)
        return false;
    if (magnified) {
        t_magnified.begin(plan.shade.texture, plan.simd, st.u.at(sx0, 0), st.u.dx,
                          static_cast<int>(sx1 - sx0));
        t_sampled.resize(static_cast<size_t>((sx1 - sx0 + 7) & ~int64_t(7)));
    }
    constexpr int64_t kAhead = 3;
    for (int64_t y = yt; y < yb; ++y) {
        if (y < sy0 || y >= sy1) {
            KeepUnderClear(ctx, y, xl, xr);
            continue;
        }
        if (y + kAhead < sy1)
            PrefetchSpan(ctx, y + kAhead, sx0, sx1);
        KeepUnderClear(ctx, y, xl, sx0);
        if (magnified) {
            t_magnified.sample(st.v.at(0, y), t_sampled.data());
            SpanSampled(ctx, st, y, sx0, sx1, t_sampled.data());
        } else {
            FillSpan(ctx, st, y, sx0, sx1);
        }
        KeepUnderClear(ctx, y, sx1, xr);
    }
    return true;
}

// A strip of two triangles forming an axis-aligned rectangle with one attribute plane (a sprite)
// is filled as one rectangle, which covers exactly the pixels its two triangles would.
bool RasteriseRectangle(const Context& ctx, const ScreenVertex* v)
{
    const bool rows = v[0].Y == v[1].Y && v[2].Y == v[3].Y && v[0].X == v[2].X && v[1].X == v[3].X;
    const bool cols = v[0].X == v[1].X && v[2].X == v[3].X && v[0].Y == v[2].Y && v[1].Y == v[3].Y;
    if (!rows && !cols)
        return false;
    auto coplanar = [](double a0, double a1, double a2, double a3) { return a3 == a1 + a2 - a0; };
    if (!coplanar(v[0].u, v[1].u, v[2].u, v[3].u) || !coplanar(v[0].v, v[1].v, v[2].v, v[3].v))
        return false;
    const bool flat =
        v[0].diffuse == v[1].diffuse && v[1].diffuse == v[2].diffuse && v[2].diffuse == v[3].diffuse;
    if (!flat)
        for (int k = 0; k < 4; ++k)
            if (!coplanar(v[0].c[k], v[1].c[k], v[2].c[k], v[3].c[k]))
                return false;
    const int64_t xl = std::max<int64_t>(CeilDiv(std::min(v[0].X, v[3].X) - 128, 256), ctx.clipX0);
    const int64_t xr = std::min<int64_t>(CeilDiv(std::max(v[0].X, v[3].X) - 128, 256), ctx.clipX1);
    const int64_t yt = std::max<int64_t>(CeilDiv(std::min(v[0].Y, v[3].Y) - 128, 256), ctx.clipY0);
    const int64_t yb = std::min<int64_t>(CeilDiv(std::max(v[0].Y, v[3].Y) - 128, 256), ctx.clipY1);
    if (xl >= xr || yt >= yb)
        return true;
    Setup st;
    if (!MakeSetup(ctx, v[0], v[1], v[2], st))
        return true;
    if (DrawSampledOnce(ctx, st, xl, xr, yt, yb))
        return true;
    // Each row of the target lies on another page, beyond what the processor prefetches by itself.
    constexpr int64_t kAhead = 3;
    for (int64_t y = yt; y < yb; ++y) {
        if (y + kAhead < yb)
            PrefetchSpan(ctx, y + kAhead, xl, xr);
        FillSpan(ctx, st, y, xl, xr);
    }
    return true;
}

ScreenVertex Lerp(const ScreenVertex& a, const ScreenVertex& b, double t)
{
    ScreenVertex r;
    r.x = a.x + (b.x - a.x) * t;
    r.y = a.y + (b.y - a.y) * t;
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
    for (int k = 0; k < 4; ++k)
        r.c[k] = a.c[k] + (b.c[k] - a.c[k]) * t;
    r.diffuse = 0;
    for (int k = 0; k < 4; ++k)
        r.diffuse |= static_cast<uint32_t>(std::clamp(std::round(r.c[k]), 0.0, 255.0)) << (24 - 8 * k);
    r.X = r.Y = 0;
    return r;
}

void Snap(ScreenVertex& v)
{
    v.X = std::llround(v.x * 256.0);
    v.Y = std::llround(v.y * 256.0);
    v.x = double(v.X) / 256.0;
    v.y = double(v.Y) / 256.0;
}

bool InsideGuard(const ScreenVertex& v)
{
    return std::fabs(v.x) <= kGuardPx && std::fabs(v.y) <= kGuardPx;
}

// Rare: a vertex far outside the target. Clip the triangle to the guard square, then fan it.
void ClipAndRasterise(const Context& ctx, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    std::vector<ScreenVertex> poly{a, b, c}, next;
    for (int plane = 0; plane < 4; ++plane) {
        auto dist = [plane](const ScreenVertex& v) {
            switch (plane) {
            case 0:
                return v.x + kGuardPx;
            case 1:
                return kGuardPx - v.x;
            case 2:
                return v.y + kGuardPx;
            default:
                return kGuardPx - v.y;
            }
        };
        next.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const ScreenVertex& p = poly[i];
            const ScreenVertex& q = poly[(i + 1) % poly.size()];
            const double dp = dist(p), dq = dist(q);
            if (dp >= 0)
                next.push_back(p);
            if ((dp >= 0) != (dq >= 0))
                next.push_back(Lerp(p, q, dp / (dp - dq)));
        }
        poly.swap(next);
        if (poly.size() < 3)
            return;
    }
    for (auto& v : poly)
        Snap(v);
    for (size_t i = 1; i + 1 < poly.size(); ++i)
        RasteriseTriangle(ctx, &poly[0], &poly[i], &poly[i + 1]);
}

bool Finite(const ScreenVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) && std::isfinite(v.v);
}

// Finite and inside the guard square, so its snapped coordinates are valid.
bool Drawable(const ScreenVertex& v)
{
    return Finite(v) && InsideGuard(v);
}

void DrawTriangle(const Context& ctx, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    if (!Finite(a) || !Finite(b) || !Finite(c))
        return;
    if (InsideGuard(a) && InsideGuard(b) && InsideGuard(c))
        RasteriseTriangle(ctx, &a, &b, &c);
    else
        ClipAndRasterise(ctx, a, b, c);
}

// ---- lines ----

void ShadeLinePixel(const Context& ctx, const ScreenVertex& a, const ScreenVertex& b, double t, int64_t x,
                    int64_t y)
{
    const Shader& s = ctx.shader;
    uint32_t dif = a.diffuse;
    if (a.diffuse != b.diffuse) {
        dif = 0;
        for (int k = 0; k < 4; ++k) {
            const double ch = std::clamp(std::round(a.c[k] + (b.c[k] - a.c[k]) * t), 0.0, 255.0);
            dif |= static_cast<uint32_t>(ch) << (24 - 8 * k);
        }
    }
    auto wrapped = [](double value, int size) {
        return std::llround((value - std::floor(value / size) * size) * kOne32);
    };
    const MeshShade& sh = s.plan.shade;
    const int64_t U = wrapped(a.u + (b.u - a.u) * t, sh.texture.width);
    const int64_t V = wrapped(a.v + (b.v - a.v) * t, sh.texture.height);
    OutputMesh(sh, CombineMesh(sh, SampleMesh(sh, U, V), dif), ctx.target->row(static_cast<int>(y))[x]);
}

// Steps along the major axis; 'major' picks x (0) or y (1).
void DrawSegment(const Context& ctx, const ScreenVertex& a, const ScreenVertex& b)
{
    if (!Finite(a) || !Finite(b))
        return;
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (dx == 0 && dy == 0)
        return;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double aM = xMajor ? a.x : a.y, bM = xMajor ? b.x : b.y;
    const double aN = xMajor ? a.y : a.x;
    const double dM = bM - aM, dN = xMajor ? dy : dx;
    const double clipM0 = xMajor ? ctx.clipX0 : ctx.clipY0, clipM1 = xMajor ? ctx.clipX1 : ctx.clipY1;
    const double clipN0 = xMajor ? ctx.clipY0 : ctx.clipX0, clipN1 = xMajor ? ctx.clipY1 : ctx.clipX1;
    // Pixels whose centre lies in [start, end) along the major axis.
    double first, last;
    if (dM > 0) {
        first = std::ceil(aM - 0.5);
        last = std::ceil(bM - 0.5) - 1;
    } else {
        first = std::floor(bM - 0.5) + 1;
        last = std::floor(aM - 0.5);
    }
    first = std::max(first, clipM0);
    last = std::min(last, clipM1 - 1);
    for (double i = first; i <= last; ++i) {
        const double centre = i + 0.5;
        const double n = std::floor(aN + (centre - aM) * dN / dM);
        if (n < clipN0 || n >= clipN1)
            continue;
        const double t = (centre - aM) / dM;
        const int64_t px = static_cast<int64_t>(xMajor ? i : n), py = static_cast<int64_t>(xMajor ? n : i);
        ShadeLinePixel(ctx, a, b, t, px, py);
    }
}

bool IsPowerOfTwo(int n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

int Log2(int n)
{
    int s = 0;
    while ((1 << s) < n)
        ++s;
    return s;
}

Shader MakeShader(const RasterJob& job)
{
    const PipelineState& st = *job.state;
    MeshShade m;
    m.colorOp = st.colorOp;
    m.alphaOp = st.alphaOp;
    m.factor = st.textureFactor;
    m.alphaTest = st.alphaTest;
    m.alphaRef = st.alphaRef;
    m.blend = st.blend;
    m.linear = st.filter == Filter::Linear;
    m.alphaOr = job.target->hasAlpha ? 0u : 0xFF000000u;
    if (job.texture && job.texture->width > 0 && job.texture->height > 0 && !job.texture->pixels.empty()) {
        MeshTexture& t = m.texture;
        t.tex = job.texture->pixels.data();
        t.width = job.texture->width;
        t.height = job.texture->height;
        t.pow2 = IsPowerOfTwo(t.width) && IsPowerOfTwo(t.height);
        t.shiftW = Log2(t.width);
        t.maskU = uint32_t(t.width - 1);
        t.maskV = uint32_t(t.height - 1);
    }
    Shader s;
    s.plan = PlanMesh(m, job.simd);
    const MeshTexture& t = s.plan.shade.texture; // none unless the combiner reads it
    if (t.tex)
        s.fast = FastKindOf(st.colorOp, st.alphaOp, st.textureFactor);
    s.span = {t.tex, t.shiftW, t.maskU, t.maskV, m.alphaRef, m.alphaOr};
    return s;
}

ScreenVertex ToScreen(const RasterJob& job, const Shader& s, const Vertex& in)
{
    const double* m = job.transform;
    const double x = in.x, y = in.y, z = in.z;
    const double cx = x * m[0] + y * m[4] + z * m[8] + m[12];
    const double cy = x * m[1] + y * m[5] + z * m[9] + m[13];
    const Viewport& vp = job.viewport;
    ScreenVertex v;
    v.x = vp.x + (cx + 1.0) * vp.width * 0.5;
    v.y = vp.y + (1.0 - cy) * vp.height * 0.5;
    if (std::isfinite(v.x) && std::isfinite(v.y) && InsideGuard(v))
        Snap(v);
    else
        v.X = v.Y = 0;
    double u = in.u, w = in.v;
    if (job.state->textureTransform) {
        const double* t = job.textureMatrix;
        u = in.u * t[0] + in.v * t[4] + t[8];
        w = in.u * t[1] + in.v * t[5] + t[9];
    }
    v.u = u * s.plan.shade.texture.width;
    v.v = w * s.plan.shade.texture.height;
    v.diffuse = in.diffuse;
    for (int k = 0; k < 4; ++k)
        v.c[k] = double((in.diffuse >> (24 - 8 * k)) & 255);
    return v;
}

thread_local std::vector<ScreenVertex> t_screen;

} // namespace

void Rasterise(const RasterJob& job, const Vertex* vertices, Primitive kind, int primitiveCount)
{
    if (!job.target || !job.state || primitiveCount <= 0)
        return;
    Context ctx;
    ctx.shader = MakeShader(job);
    ctx.target = job.target;
    ctx.clipX0 = std::max(job.viewport.x, 0);
    ctx.clipY0 = std::max(job.viewport.y, 0);
    ctx.clipX1 = std::min(job.viewport.x + job.viewport.width, job.target->width);
    ctx.clipY1 = std::min(job.viewport.y + job.viewport.height, job.target->height);
    if (ctx.clipX0 >= ctx.clipX1 || ctx.clipY0 >= ctx.clipY1)
        return;
    CountRasterisedDraw();

    int count = 0;
    switch (kind) {
    case Primitive::TriangleStrip:
    case Primitive::TriangleFan:
        count = primitiveCount + 2;
        break;
    case Primitive::TriangleList:
        count = primitiveCount * 3;
        break;
    case Primitive::LineStrip:
        count = primitiveCount + 1;
        break;
    }
    std::vector<ScreenVertex>& sv = t_screen;
    sv.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        sv[i] = ToScreen(job, ctx.shader, vertices[i]);

    switch (kind) {
    case Primitive::TriangleStrip:
        if (primitiveCount == 2 && std::all_of(sv.begin(), sv.begin() + 4, Drawable) &&
            RasteriseRectangle(ctx, sv.data()))
            break;
        for (int i = 0; i < primitiveCount; ++i)
            DrawTriangle(ctx, sv[i], sv[i + 1], sv[i + 2]);
        break;
    case Primitive::TriangleList:
        for (int i = 0; i < primitiveCount; ++i)
            DrawTriangle(ctx, sv[3 * i], sv[3 * i + 1], sv[3 * i + 2]);
        break;
    case Primitive::TriangleFan:
        for (int i = 0; i < primitiveCount; ++i)
            DrawTriangle(ctx, sv[0], sv[i + 1], sv[i + 2]);
        break;
    case Primitive::LineStrip:
        for (int i = 0; i < primitiveCount; ++i)
            DrawSegment(ctx, sv[i], sv[i + 1]);
        break;
    }
}

} // namespace platform::render
