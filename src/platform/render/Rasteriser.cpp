// Software rasteriser: exact fixed-point edge walking, affine attributes, the stage combiner and blending.
#include "platform/render/Rasteriser.h"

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

// ---- pixel arithmetic ----

inline uint32_t Mul4(uint32_t x, uint32_t y)
{
    return Mul8(x >> 24, y >> 24) << 24 | Mul8((x >> 16) & 255, (y >> 16) & 255) << 16 |
           Mul8((x >> 8) & 255, (y >> 8) & 255) << 8 | Mul8(x & 255, y & 255);
}

// Every channel times one 8-bit factor / 255, rounded, two channels per multiply.
inline uint32_t ScalePacked(uint32_t c, uint32_t a)
{
    uint32_t rb = (c & 0x00FF00FFu) * a + 0x00800080u;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    uint32_t ag = ((c >> 8) & 0x00FF00FFu) * a + 0x00800080u;
    ag = (ag + ((ag >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
    return rb | ag;
}

inline uint32_t AddSaturate(uint32_t x, uint32_t y)
{
    uint32_t rb = (x & 0x00FF00FFu) + (y & 0x00FF00FFu);
    uint32_t ag = ((x >> 8) & 0x00FF00FFu) + ((y >> 8) & 0x00FF00FFu);
    const uint32_t rbOver = rb & 0x01000100u;
    const uint32_t agOver = ag & 0x01000100u;
    rb = (rb | (rbOver - (rbOver >> 8))) & 0x00FF00FFu;
    ag = (ag | (agOver - (agOver >> 8))) & 0x00FF00FFu;
    return rb | ag << 8;
}

template <Blend B> inline uint32_t BlendPixel(uint32_t src, uint32_t dst)
{
    if constexpr (B == Blend::None) {
        return src;
    } else if constexpr (B == Blend::Additive) {
        const uint32_t a = src >> 24;
        return a == 0 ? dst : AddSaturate(ScalePacked(src, a), dst);
    } else if constexpr (B == Blend::Darken) {
        return Mul4(dst, ~src);
    } else {
        const uint32_t a = src >> 24;
        if (a == 0)
            return dst;
        if (a == 255)
            return src;
        return ScalePacked(src, a) + ScalePacked(dst, 255 - a);
    }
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
    const uint32_t* tex = nullptr;
    int texW = 1, texH = 1;
    bool pow2 = false;
    int shiftW = 0;
    uint32_t maskU = 0, maskV = 0;
    bool linear = false;
    StageOp colorOp, alphaOp;
    uint32_t factor = 0xFFFFFFFF;
    bool alphaTest = false;
    uint32_t alphaRef = 1;
    Blend blend = Blend::None;
    uint32_t alphaOr = 0;
    FastKind fast = FastKind::None;
};

bool UsesTexture(const StageOp& op)
{
    auto isTex = [](StageArg a) { return a == StageArg::Texture || a == StageArg::InvTexture; };
    return (op.argCount >= 1 && isTex(op.arg1)) || (op.argCount >= 2 && isTex(op.arg2));
}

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

inline int WrapIndex(const Shader& s, int64_t i, int n, uint32_t mask)
{
    if (s.pow2)
        return static_cast<int>(i & mask);
    const int64_t r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

inline uint32_t SamplePoint(const Shader& s, int64_t U, int64_t V)
{
    const int x = WrapIndex(s, U >> 16, s.texW, s.maskU);
    const int y = WrapIndex(s, V >> 16, s.texH, s.maskV);
    return s.tex[static_cast<size_t>(y) * s.texW + x];
}

inline uint32_t SampleLinear(const Shader& s, int64_t U, int64_t V)
{
    U -= 0x8000;
    V -= 0x8000;
    const uint32_t fx = static_cast<uint32_t>(U >> 8) & 255, fy = static_cast<uint32_t>(V >> 8) & 255;
    const int x0 = WrapIndex(s, U >> 16, s.texW, s.maskU), x1 = WrapIndex(s, (U >> 16) + 1, s.texW, s.maskU);
    const int y0 = WrapIndex(s, V >> 16, s.texH, s.maskV), y1 = WrapIndex(s, (V >> 16) + 1, s.texH, s.maskV);
    const uint32_t* r0 = s.tex + static_cast<size_t>(y0) * s.texW;
    const uint32_t* r1 = s.tex + static_cast<size_t>(y1) * s.texW;
    const uint32_t t00 = r0[x0], t10 = r0[x1], t01 = r1[x0], t11 = r1[x1];
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t sum = ((t00 >> shift) & 255) * w00 + ((t10 >> shift) & 255) * w10 +
                             ((t01 >> shift) & 255) * w01 + ((t11 >> shift) & 255) * w11;
        out |= ((sum + 0x8000) >> 16) << shift;
    }
    return out;
}

inline uint32_t Sample(const Shader& s, int64_t U, int64_t V)
{
    if (!s.tex)
        return 0xFFFFFFFFu;
    return s.linear ? SampleLinear(s, U, V) : SamplePoint(s, U, V);
}

inline uint32_t Arg(StageArg a, uint32_t tex, uint32_t dif, uint32_t factor)
{
    switch (a) {
    case StageArg::Texture:
        return tex;
    case StageArg::InvTexture:
        return ~tex;
    case StageArg::Factor:
        return factor;
    case StageArg::Diffuse:
    case StageArg::Current:
        break;
    }
    return dif;
}

inline uint32_t Apply(const StageOp& op, uint32_t tex, uint32_t dif, uint32_t factor)
{
    if (op.argCount == 0)
        return dif;
    const uint32_t x = Arg(op.arg1, tex, dif, factor);
    return op.argCount == 1 ? x : Mul4(x, Arg(op.arg2, tex, dif, factor));
}

inline uint32_t Combine(const Shader& s, uint32_t tex, uint32_t dif)
{
    const uint32_t c = Apply(s.colorOp, tex, dif, s.factor);
    const uint32_t a = s.alphaOp == s.colorOp ? c : Apply(s.alphaOp, tex, dif, s.factor);
    return (c & 0x00FFFFFFu) | (a & 0xFF000000u);
}

inline void Output(const Shader& s, uint32_t src, uint32_t& dst)
{
    if (s.alphaTest && (src >> 24) < s.alphaRef)
        return;
    switch (s.blend) {
    case Blend::None:
        dst = BlendPixel<Blend::None>(src, dst) | s.alphaOr;
        break;
    case Blend::Additive:
        dst = BlendPixel<Blend::Additive>(src, dst) | s.alphaOr;
        break;
    case Blend::Darken:
        dst = BlendPixel<Blend::Darken>(src, dst) | s.alphaOr;
        break;
    case Blend::Alpha:
        dst = BlendPixel<Blend::Alpha>(src, dst) | s.alphaOr;
        break;
    }
}

// ---- spans ----

struct Span
{
    uint32_t* dst;
    int count;
    int64_t U, V, dU, dV; // 16.16 texel coordinates at the first pixel centre and per pixel
    int64_t C[4], dC[4];  // 16.16 colour channels a, r, g, b
    bool gouraud;
    uint32_t flat;
};

// Point-sampled power-of-two texture with a constant factor: the sprite path.
template <bool Modulate, Blend B, bool AlphaTest>
void SpanFast(const Shader& s, uint32_t* dst, int n, uint32_t U, uint32_t V, uint32_t dU, uint32_t dV,
              uint32_t k)
{
    const uint32_t* tex = s.tex;
    const int shift = s.shiftW;
    const uint32_t mu = s.maskU, mv = s.maskV, ref = s.alphaRef, alphaOr = s.alphaOr;
    for (int i = 0; i < n; ++i, U += dU, V += dV) {
        uint32_t t = tex[(((V >> 16) & mv) << shift) | ((U >> 16) & mu)];
        if constexpr (Modulate)
            t = Mul4(t, k);
        if constexpr (AlphaTest) {
            if ((t >> 24) < ref)
                continue;
        }
        dst[i] = BlendPixel<B>(t, dst[i]) | alphaOr;
    }
}

using FastSpanFn = void (*)(const Shader&, uint32_t*, int, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

template <bool M, bool T> constexpr FastSpanFn PickBlend(Blend b)
{
    switch (b) {
    case Blend::None:
        return &SpanFast<M, Blend::None, T>;
    case Blend::Additive:
        return &SpanFast<M, Blend::Additive, T>;
    case Blend::Darken:
        return &SpanFast<M, Blend::Darken, T>;
    case Blend::Alpha:
        break;
    }
    return &SpanFast<M, Blend::Alpha, T>;
}

FastSpanFn PickFast(bool modulate, Blend b, bool alphaTest)
{
    if (modulate)
        return alphaTest ? PickBlend<true, true>(b) : PickBlend<true, false>(b);
    return alphaTest ? PickBlend<false, true>(b) : PickBlend<false, false>(b);
}

void SpanGeneric(const Shader& s, const Span& sp)
{
    int64_t U = sp.U, V = sp.V;
    int64_t C[4] = {sp.C[0], sp.C[1], sp.C[2], sp.C[3]};
    for (int i = 0; i < sp.count; ++i) {
        uint32_t dif = sp.flat;
        if (sp.gouraud) {
            dif = 0;
            for (int k = 0; k < 4; ++k) {
                const int64_t ch = std::clamp<int64_t>((C[k] + 0x8000) >> 16, 0, 255);
                dif |= static_cast<uint32_t>(ch) << (24 - 8 * k);
                C[k] += sp.dC[k];
            }
        }
        const uint32_t tex = Sample(s, U, V);
        Output(s, Combine(s, tex, dif), sp.dst[i]);
        U += sp.dU;
        V += sp.dV;
    }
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

int64_t ToFixed(double value)
{
    return static_cast<int64_t>(std::llround(value * 65536.0));
}

double WrapTexel(double t, int size)
{
    return t - std::floor(t / size) * size;
}

struct Plane
{
    double at0, dx, dy; // value at vertex 0 and its gradients
    double eval(double px, double py, double x0, double y0) const
    {
        return at0 + dx * (px - x0) + dy * (py - y0);
    }
};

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

    const double dx1 = b.x - a.x, dy1 = b.y - a.y, dx2 = c.x - a.x, dy2 = c.y - a.y;
    const double det = dx1 * dy2 - dx2 * dy1;
    auto plane = [&](double va, double vb, double vc) {
        return Plane{va, ((vb - va) * dy2 - (vc - va) * dy1) / det,
                     ((vc - va) * dx1 - (vb - va) * dx2) / det};
    };
    const Shader& s = ctx.shader;
    const Plane pu = plane(a.u, b.u, c.u), pv = plane(a.v, b.v, c.v);
    if (!std::isfinite(pu.dx) || !std::isfinite(pu.dy) || !std::isfinite(pv.dx) || !std::isfinite(pv.dy))
        return;
    const bool gouraud = !(a.diffuse == b.diffuse && b.diffuse == c.diffuse);
    Plane pc[4];
    if (gouraud) {
        for (int k = 0; k < 4; ++k) {
            pc[k] = plane(a.c[k], b.c[k], c.c[k]);
            // Inside the triangle the colour stays within 0..255; a huge slope only means a thin sliver.
            pc[k].dx = std::clamp(pc[k].dx, -65536.0, 65536.0);
        }
    }

    FastSpanFn fast = nullptr;
    uint32_t k = 0xFFFFFFFFu;
    if (s.fast != FastKind::None && s.pow2 && s.tex) {
        if (s.fast == FastKind::TextureXDiffuse && !gouraud)
            k = a.diffuse;
        else if (s.fast == FastKind::TextureXFactor)
            k = s.factor;
        if (s.fast == FastKind::Texture || s.fast == FastKind::TextureXFactor ||
            (s.fast == FastKind::TextureXDiffuse && !gouraud))
            fast = PickFast(k != 0xFFFFFFFFu, s.blend, s.alphaTest);
    }
    const double du = std::fmod(pu.dx, s.texW), dv = std::fmod(pv.dx, s.texH);
    const int64_t dU = ToFixed(du), dV = ToFixed(dv);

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
            int64_t xl = longIsLeft ? longEdge.q : shortEdge.q;
            int64_t xr = longIsLeft ? shortEdge.q : longEdge.q;
            xl = std::max<int64_t>(xl, ctx.clipX0);
            xr = std::min<int64_t>(xr, ctx.clipX1);
            if (xl >= xr)
                continue;
            const double px = double(xl) + 0.5, py = double(y) + 0.5;
            const double u = WrapTexel(pu.eval(px, py, a.x, a.y), s.texW);
            const double v = WrapTexel(pv.eval(px, py, a.x, a.y), s.texH);
            uint32_t* dst = ctx.target->row(static_cast<int>(y)) + xl;
            const int n = static_cast<int>(xr - xl);
            const int64_t U = ToFixed(u), V = ToFixed(v);
            if (fast) {
                if (!s.linear) {
                    fast(s, dst, n, uint32_t(U), uint32_t(V), uint32_t(dU), uint32_t(dV), k);
                    continue;
                }
                // Linear sampling that lands on texel centres with whole-texel steps is point sampling.
                const int64_t Ul = U - 0x8000, Vl = V - 0x8000;
                if ((dU & 0xFFFF) == 0 && (dV & 0xFFFF) == 0 && ((Ul >> 8) & 255) == 0 &&
                    ((Vl >> 8) & 255) == 0) {
                    fast(s, dst, n, uint32_t(Ul), uint32_t(Vl), uint32_t(dU), uint32_t(dV), k);
                    continue;
                }
            }
            Span sp{dst, n, U, V, dU, dV, {}, {}, gouraud, a.diffuse};
            if (gouraud) {
                for (int ch = 0; ch < 4; ++ch) {
                    sp.C[ch] = ToFixed(pc[ch].eval(px, py, a.x, a.y));
                    sp.dC[ch] = ToFixed(pc[ch].dx);
                }
            }
            SpanGeneric(s, sp);
        }
    }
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
    const int64_t U = ToFixed(WrapTexel(a.u + (b.u - a.u) * t, s.texW));
    const int64_t V = ToFixed(WrapTexel(a.v + (b.v - a.v) * t, s.texH));
    Output(s, Combine(s, Sample(s, U, V), dif), ctx.target->row(static_cast<int>(y))[x]);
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
    Shader s;
    s.colorOp = st.colorOp;
    s.alphaOp = st.alphaOp;
    s.factor = st.textureFactor;
    s.alphaTest = st.alphaTest;
    s.alphaRef = st.alphaRef;
    s.blend = st.blend;
    s.linear = st.filter == Filter::Linear;
    s.alphaOr = job.target->hasAlpha ? 0u : 0xFF000000u;
    const bool textured = UsesTexture(st.colorOp) || UsesTexture(st.alphaOp);
    if (textured && job.texture && job.texture->width > 0 && job.texture->height > 0 &&
        !job.texture->pixels.empty()) {
        s.tex = job.texture->pixels.data();
        s.texW = job.texture->width;
        s.texH = job.texture->height;
        s.pow2 = IsPowerOfTwo(s.texW) && IsPowerOfTwo(s.texH);
        s.shiftW = Log2(s.texW);
        s.maskU = uint32_t(s.texW - 1);
        s.maskV = uint32_t(s.texH - 1);
        s.fast = FastKindOf(st.colorOp, st.alphaOp, st.textureFactor);
    }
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
    v.u = u * s.texW;
    v.v = w * s.texH;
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
