// Spans of the textured-mesh path: the plain form pixel by pixel, and a staged form that samples,
// combines and blends runs of pixels with vector instructions; both give the same pixels.
#include "platform/render/MeshSpans.h"

#include <algorithm>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KM_MESH_AVX2 1
#define KM_MESH_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace platform::render {
namespace {

inline int WrapIndex(const MeshTexture& t, int64_t i, int n, uint32_t mask)
{
    if (t.pow2)
        return static_cast<int>(i & mask);
    const int64_t r = i % n;
    return static_cast<int>(r < 0 ? r + n : r);
}

// Texture coordinates are 32.32 fixed-point texel units.
inline uint32_t SamplePoint(const MeshTexture& t, int64_t U, int64_t V)
{
    const int x = WrapIndex(t, U >> 32, t.width, t.maskU);
    const int y = WrapIndex(t, V >> 32, t.height, t.maskV);
    return t.tex[static_cast<size_t>(y) * t.width + x];
}

inline uint32_t SampleLinear(const MeshTexture& t, int64_t U, int64_t V)
{
    U -= int64_t(1) << 31;
    V -= int64_t(1) << 31;
    const uint32_t fx = static_cast<uint32_t>(U >> 24) & 255, fy = static_cast<uint32_t>(V >> 24) & 255;
    const int x0 = WrapIndex(t, U >> 32, t.width, t.maskU),
              x1 = WrapIndex(t, (U >> 32) + 1, t.width, t.maskU);
    const int y0 = WrapIndex(t, V >> 32, t.height, t.maskV),
              y1 = WrapIndex(t, (V >> 32) + 1, t.height, t.maskV);
    const uint32_t* r0 = t.tex + static_cast<size_t>(y0) * t.width;
    const uint32_t* r1 = t.tex + static_cast<size_t>(y1) * t.width;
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

// The 16.16 channels a, r, g, b as one colour, each rounded and held to 0..255.
inline uint32_t GouraudColour(const int64_t C[4])
{
    uint32_t dif = 0;
    for (int k = 0; k < 4; ++k) {
        const int64_t ch = std::clamp<int64_t>((C[k] + 0x8000) >> 16, 0, 255);
        dif |= static_cast<uint32_t>(ch) << (24 - 8 * k);
    }
    return dif;
}

void ShadePlain(const MeshShade& s, const MeshSpan& sp, uint32_t* dst, int n)
{
    int64_t U = sp.U, V = sp.V;
    int64_t C[4] = {sp.C[0], sp.C[1], sp.C[2], sp.C[3]};
    for (int i = 0; i < n; ++i) {
        uint32_t dif = sp.flat;
        if (sp.gouraud) {
            dif = GouraudColour(C);
            for (int k = 0; k < 4; ++k)
                C[k] += sp.dC[k];
        }
        OutputMesh(s, CombineMesh(s, SampleMesh(s, U, V), dif), dst[i]);
        U += sp.dU;
        V += sp.dV;
    }
}

bool ReadsTexture(const StageOp& op)
{
    auto isTex = [](StageArg a) { return a == StageArg::Texture || a == StageArg::InvTexture; };
    return (op.argCount >= 1 && isTex(op.arg1)) || (op.argCount >= 2 && isTex(op.arg2));
}

// Whether the operation's result is 0 wherever the texel is 0.
bool ZeroWithTexture(const StageOp& op)
{
    return (op.argCount == 1 && op.arg1 == StageArg::Texture) ||
           (op.argCount == 2 && (op.arg1 == StageArg::Texture || op.arg2 == StageArg::Texture));
}

// ---- the staged form ----

constexpr int kRun = 64; // pixels per stage; the runs are a power of two to read as a texture row

void SamplePointRun(const MeshTexture& t, int64_t U, int64_t V, int64_t dU, int64_t dV, int n, uint32_t* out)
{
    if (t.pow2) {
        for (int i = 0; i < n; ++i, U += dU, V += dV)
            out[i] = t.tex[((uint32_t(V >> 32) & t.maskV) << t.shiftW) | (uint32_t(U >> 32) & t.maskU)];
        return;
    }
    for (int i = 0; i < n; ++i, U += dU, V += dV)
        out[i] = SamplePoint(t, U, V);
}

#if defined(__SSE2__)
// Weights of one texel column pair as 16-bit lanes: kColumnWeights[f] holds f four times.
struct ColumnWeights
{
    alignas(16) uint16_t w[257][4];
    ColumnWeights()
    {
        for (int f = 0; f <= 256; ++f)
            for (int c = 0; c < 4; ++c)
                w[f][c] = static_cast<uint16_t>(f);
    }
};
const ColumnWeights kColumnWeights;

inline __m128i Weights2(uint32_t fp, uint32_t fq)
{
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kColumnWeights.w[fp])),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kColumnWeights.w[fq])));
}

// One pixel's two texel columns blended between the rows: 16-bit lanes [column x0, column x0 + 1],
// each channel t0 (256 - fy) + t1 fy, exact (at most 255 x 256).
inline __m128i VerticalPair(const uint32_t* r0, const uint32_t* r1, uint32_t x, uint32_t maskU, __m128i wy0,
                            __m128i wy1)
{
    __m128i p, q;
    if (x != maskU) {
        p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + x));
        q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1 + x));
    } else {
        p = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r0[x])), _mm_cvtsi32_si128(int(r0[0])));
        q = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(r1[x])), _mm_cvtsi32_si128(int(r1[0])));
    }
    const __m128i zero = _mm_setzero_si128();
    return _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wy0),
                         _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wy1));
}

// Two pixels from their vertical pairs: each channel (v0 (256 - fx) + v1 fx + 2^15) >> 16, worked in
// 16-bit lanes by splitting v into its high and low bytes: with S = 256 H + L,
// (S + 2^15) >> 16 = (H + (L >> 8) + 128) >> 8 and no sum leaves 16 bits.
inline __m128i Horizontal2(__m128i vp, __m128i vq, uint32_t fxp, uint32_t fxq)
{
    const __m128i a = _mm_unpacklo_epi64(vp, vq), b = _mm_unpackhi_epi64(vp, vq);
    const __m128i wa = Weights2(256 - fxp, 256 - fxq), wb = Weights2(fxp, fxq);
    const __m128i low = _mm_set1_epi16(255);
    const __m128i sh =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a, 8), wa), _mm_mullo_epi16(_mm_srli_epi16(b, 8), wb));
    const __m128i sl =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, low), wa), _mm_mullo_epi16(_mm_and_si128(b, low), wb));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(sh, _mm_srli_epi16(sl, 8)), _mm_set1_epi16(128)), 8);
}

// Linear sampling of a power-of-two texture, four pixels at a time. A group whose sixteen texels
// are all clear comes out as four clear zeros when the plan lets clear texels vanish.
template <bool FixedRow>
void SampleLinearRunSse2(const MeshTexture& t, bool clearVanishes, int64_t U, int64_t V, int64_t dU,
                         int64_t dV, int n, uint32_t* out)
{
    U -= int64_t(1) << 31;
    V -= int64_t(1) << 31;
    uint32_t fy = uint32_t(V >> 24) & 255;
    const uint32_t* r0 = t.tex + ((uint32_t(V >> 32) & t.maskV) << t.shiftW);
    const uint32_t* r1 = t.tex + (((uint32_t(V >> 32) + 1) & t.maskV) << t.shiftW);
    __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
    if constexpr (FixedRow) {
        // The next span reads the row below these two from about the same column on (a prefetch
        // never faults, also past the texture's end).
        const uintptr_t below =
            reinterpret_cast<uintptr_t>(r1 + (uint32_t(U >> 32) & t.maskU)) + (uintptr_t(4) << t.shiftW);
        for (uintptr_t line = 0; line < 256; line += 64)
            _mm_prefetch(reinterpret_cast<const char*>(below + line), _MM_HINT_T0);
    }
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v[4];
        uint32_t fx[4];
        __m128i any = _mm_setzero_si128();
        for (int j = 0; j < 4; ++j, U += dU) {
            if constexpr (!FixedRow) {
                fy = uint32_t(V >> 24) & 255;
                r0 = t.tex + ((uint32_t(V >> 32) & t.maskV) << t.shiftW);
                r1 = t.tex + (((uint32_t(V >> 32) + 1) & t.maskV) << t.shiftW);
                wy0 = _mm_set1_epi16(short(256 - fy));
                wy1 = _mm_set1_epi16(short(fy));
                V += dV;
            }
            const uint32_t x = uint32_t(U >> 32) & t.maskU;
            fx[j] = uint32_t(U >> 24) & 255;
            if (clearVanishes) {
                const uint32_t x1 = (x + 1) & t.maskU;
                any = _mm_or_si128(any, _mm_set_epi32(int(r0[x]), int(r0[x1]), int(r1[x]), int(r1[x1])));
            }
            v[j] = VerticalPair(r0, r1, x, t.maskU, wy0, wy1);
        }
        __m128i* to = reinterpret_cast<__m128i*>(out + i);
        if (clearVanishes &&
            _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha), _mm_setzero_si128())) == 0xFFFF) {
            _mm_storeu_si128(to, _mm_setzero_si128());
            continue;
        }
        _mm_storeu_si128(to, _mm_packus_epi16(Horizontal2(v[0], v[1], fx[0], fx[1]),
                                              Horizontal2(v[2], v[3], fx[2], fx[3])));
    }
    for (; i < n; ++i, U += dU, V += dV)
        out[i] = SampleLinear(t, U + (int64_t(1) << 31), V + (int64_t(1) << 31));
}

// Linear sampling along one texture row at a step of at most one texel (the texture drawn at its
// size or larger): neighbouring pixels share texel columns, so each column pair of the run is
// blended between the two rows once (the VerticalPair of its first column), and each pixel only
// blends its pair horizontally. Pixels over pairs that are all 0 sample exactly 0, which is most
// of a shadow texture. Gives exactly what SampleLinearRunSse2 gives.
// Whether any of n texel columns from x on (wrapping at mask) is not 0 in either row.
inline bool AnyTexel(const uint32_t* r0, const uint32_t* r1, uint32_t x, int n, uint32_t mask)
{
    int i = 0;
    if (x + uint32_t(n) <= mask + 1) {
        __m128i any = _mm_setzero_si128();
        for (; i + 4 <= n; i += 4)
            any = _mm_or_si128(any,
                               _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + x + i)),
                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + x + i))));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF)
            return true;
    }
    uint32_t any = 0;
    for (; i < n; ++i)
        any |= r0[(x + uint32_t(i)) & mask] | r1[(x + uint32_t(i)) & mask];
    return any != 0;
}

struct RowPairs
{
    alignas(32) __m128i pair[kRun + 1];
    uint8_t nonzero[kRun + 2]; // nonzero[c]: how many of pair[0 .. c - 1] are not all 0
    int64_t c0 = 0;            // the texel column of pair[0], before wrapping

    // Returns false when every pair is 0.
    bool build(const MeshTexture& t, int64_t U, int64_t V, int64_t dU, int n)
    {
        const uint32_t fy = uint32_t(V >> 24) & 255;
        const uint32_t* r0 = t.tex + ((uint32_t(V >> 32) & t.maskV) << t.shiftW);
        const uint32_t* r1 = t.tex + (((uint32_t(V >> 32) + 1) & t.maskV) << t.shiftW);
        const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
        const int64_t last = U + dU * (n - 1);
        c0 = std::min(U, last) >> 32;
        const int count = int((std::max(U, last) >> 32) - c0) + 1;
        // Pairs over texels that are all 0 are 0 whatever the weights.
        if (!AnyTexel(r0, r1, uint32_t(c0) & t.maskU, count + 1, t.maskU))
            return false;
        const __m128i zero = _mm_setzero_si128();
        nonzero[0] = 0;
        for (int c = 0; c < count; ++c) {
            pair[c] = VerticalPair(r0, r1, uint32_t(c0 + c) & t.maskU, t.maskU, wy0, wy1);
            nonzero[c + 1] =
                uint8_t(nonzero[c] + (_mm_movemask_epi8(_mm_cmpeq_epi8(pair[c], zero)) != 0xFFFF));
        }
        return nonzero[count] != 0;
    }
    int index(int64_t U) const { return int((U >> 32) - c0); }
    // Whether the pixels from U on to U + span sample only pairs that are all 0.
    bool zeroOver(int64_t U, int64_t span) const
    {
        const int a = index(U), b = index(U + span);
        return nonzero[std::max(a, b) + 1] == nonzero[std::min(a, b)];
    }
};

// Whether a group of pixels, given the OR of their pairs, samples as zeros because every texel
// under them is clear and the plan lets clear texels vanish.
inline bool ClearPairs(__m128i any)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi16(
               _mm_and_si128(any, _mm_set1_epi64x(int64_t(0xFFFF000000000000ull))), _mm_setzero_si128())) ==
           0xFFFF;
}

// Returns false when the run came out all 0. The last group of four is sampled whole: out has room
// for n rounded up to 4 (at most kRun).
bool SampleLinearAlongRowSse2(const MeshTexture& t, bool clearVanishes, int64_t U, int64_t V, int64_t dU,
                              int n, uint32_t* out)
{
    U -= int64_t(1) << 31;
    V -= int64_t(1) << 31;
    RowPairs pairs;
    const int groups = (n + 3) & ~3;
    if (!pairs.build(t, U, V, dU, groups)) {
        std::fill(out, out + n, 0u);
        return false;
    }
    for (int i = 0; i < groups; i += 4) {
        __m128i* to = reinterpret_cast<__m128i*>(out + i);
        if (pairs.zeroOver(U, 3 * dU)) {
            _mm_storeu_si128(to, _mm_setzero_si128());
            U += 4 * dU;
            continue;
        }
        __m128i v[4];
        uint32_t fx[4];
        for (int j = 0; j < 4; ++j, U += dU) {
            fx[j] = uint32_t(U >> 24) & 255;
            v[j] = pairs.pair[pairs.index(U)];
        }
        if (clearVanishes && ClearPairs(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3])))) {
            _mm_storeu_si128(to, _mm_setzero_si128());
            continue;
        }
        _mm_storeu_si128(to, _mm_packus_epi16(Horizontal2(v[0], v[1], fx[0], fx[1]),
                                              Horizontal2(v[2], v[3], fx[2], fx[3])));
    }
    return true;
}

#if defined(KM_MESH_AVX2)
// Horizontal2 for four pixels: a and b hold the first and second column of each pixel, wb the
// weight of the second in all four lanes of its pixel.
KM_MESH_TARGET_AVX2 inline __m256i Horizontal4(__m256i a, __m256i b, __m256i wb)
{
    const __m256i wa = _mm256_sub_epi16(_mm256_set1_epi16(256), wb);
    const __m256i low = _mm256_set1_epi16(255);
    const __m256i sh = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a, 8), wa),
                                        _mm256_mullo_epi16(_mm256_srli_epi16(b, 8), wb));
    const __m256i sl = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a, low), wa),
                                        _mm256_mullo_epi16(_mm256_and_si256(b, low), wb));
    return _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(sh, _mm256_srli_epi16(sl, 8)), _mm256_set1_epi16(128)), 8);
}

// The same eight pixels at a time; out has room for n rounded up to 8 (at most kRun).
KM_MESH_TARGET_AVX2 bool SampleLinearAlongRowAvx2(const MeshTexture& t, bool clearVanishes, int64_t U,
                                                  int64_t V, int64_t dU, int n, uint32_t* out)
{
    U -= int64_t(1) << 31;
    V -= int64_t(1) << 31;
    RowPairs pairs;
    const int groups = (n + 7) & ~7;
    if (!pairs.build(t, U, V, dU, groups)) {
        std::fill(out, out + n, 0u);
        return false;
    }
    constexpr uint64_t kLanes = 0x0001000100010001ull;
    for (int i = 0; i < groups; i += 8) {
        __m256i* to = reinterpret_cast<__m256i*>(out + i);
        if (pairs.zeroOver(U, 7 * dU)) {
            _mm256_storeu_si256(to, _mm256_setzero_si256());
            U += 8 * dU;
            continue;
        }
        __m256i h[2];
        for (int g = 0; g < 2; ++g) {
            __m128i v[4];
            uint64_t w[4];
            for (int j = 0; j < 4; ++j, U += dU) {
                w[j] = (uint64_t(U >> 24) & 255) * kLanes;
                v[j] = pairs.pair[pairs.index(U)];
            }
            if (clearVanishes &&
                ClearPairs(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3])))) {
                h[g] = _mm256_setzero_si256();
                continue;
            }
            const __m256i a =
                _mm256_set_m128i(_mm_unpacklo_epi64(v[2], v[3]), _mm_unpacklo_epi64(v[0], v[1]));
            const __m256i b =
                _mm256_set_m128i(_mm_unpackhi_epi64(v[2], v[3]), _mm_unpackhi_epi64(v[0], v[1]));
            h[g] = Horizontal4(a, b,
                               _mm256_set_epi64x(int64_t(w[3]), int64_t(w[2]), int64_t(w[1]), int64_t(w[0])));
        }
        // The pack works inside each half: pixels 0 1 4 5 | 2 3 6 7 come back in order.
        _mm256_storeu_si256(to, _mm256_permute4x64_epi64(_mm256_packus_epi16(h[0], h[1]), 0xD8));
    }
    return true;
}
#endif

inline __m128i Mul4x4(__m128i x, __m128i y)
{
    const __m128i zero = _mm_setzero_si128();
    auto mul = [](__m128i a, __m128i b) {
        const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(128));
        return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
    };
    return _mm_packus_epi16(mul(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero)),
                            mul(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero)));
}

inline __m128i ArgX4(StageArg a, __m128i tex, __m128i dif, __m128i factor)
{
    switch (a) {
    case StageArg::Texture:
        return tex;
    case StageArg::InvTexture:
        return _mm_xor_si128(tex, _mm_set1_epi32(-1));
    case StageArg::Factor:
        return factor;
    case StageArg::Diffuse:
    case StageArg::Current:
        break;
    }
    return dif;
}

inline __m128i ApplyX4(const StageOp& op, __m128i tex, __m128i dif, __m128i factor)
{
    if (op.argCount == 0)
        return dif;
    const __m128i x = ArgX4(op.arg1, tex, dif, factor);
    return op.argCount == 1 ? x : Mul4x4(x, ArgX4(op.arg2, tex, dif, factor));
}
#endif

// out = the combiner over texels and colours (a null array reads as white, respectively flat).
void CombineRun(const MeshShade& s, SpanSimd simd, const uint32_t* tex, const uint32_t* dif, uint32_t flat,
                int n, uint32_t* out)
{
    int i = 0;
#if defined(__SSE2__)
    if (simd != SpanSimd::Plain) {
        const __m128i factor = _mm_set1_epi32(int(s.factor));
        const __m128i white = _mm_set1_epi32(-1), flatv = _mm_set1_epi32(int(flat));
        const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
        const bool same = s.alphaOp == s.colorOp;
        for (; i + 4 <= n; i += 4) {
            const __m128i t = tex ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(tex + i)) : white;
            const __m128i d = dif ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(dif + i)) : flatv;
            const __m128i c = ApplyX4(s.colorOp, t, d, factor);
            const __m128i a = same ? c : ApplyX4(s.alphaOp, t, d, factor);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_or_si128(_mm_and_si128(c, rgb), _mm_andnot_si128(rgb, a)));
        }
    }
#endif
    (void)simd;
    for (; i < n; ++i)
        out[i] = CombineMesh(s, tex ? tex[i] : 0xFFFFFFFFu, dif ? dif[i] : flat);
}

// The colours of n pixels of a shaded span from channels C on, which it steps past them. Returns
// how many colours it wrote: in vector form n rounded up to 4 (out has room for them), so that the
// combiner after it needs no pixel-by-pixel tail either.
int GouraudRun(SpanSimd simd, int64_t C[4], const int64_t dC[4], int n, uint32_t* out)
{
#if defined(__SSE2__)
    // While every channel and its rounding stay inside 32 bits, four channels step in one
    // register and the two saturating packs hold them to 0..255.
    const int rounded = (n + 3) & ~3;
    bool narrow = simd != SpanSimd::Plain;
    for (int k = 0; k < 4 && narrow; ++k) {
        const int64_t end = C[k] + dC[k] * (rounded - 1);
        narrow = std::min(C[k], end) >= INT32_MIN && std::max(C[k], end) <= INT32_MAX - 0x8000;
    }
    if (narrow) {
        __m128i c = _mm_set_epi32(int(C[0]), int(C[1]), int(C[2]), int(C[3])); // lanes b, g, r, a
        const __m128i d = _mm_set_epi32(int(dC[0]), int(dC[1]), int(dC[2]), int(dC[3]));
        const __m128i half = _mm_set1_epi32(0x8000);
        __m128i p[4];
        for (int i = 0; i < n; i += 4) {
            for (int j = 0; j < 4; ++j, c = _mm_add_epi32(c, d))
                p[j] = _mm_srai_epi32(_mm_add_epi32(c, half), 16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packus_epi16(_mm_packs_epi32(p[0], p[1]), _mm_packs_epi32(p[2], p[3])));
        }
        for (int k = 0; k < 4; ++k)
            C[k] += dC[k] * n;
        return rounded;
    }
#endif
    (void)simd;
    for (int i = 0; i < n; ++i) {
        out[i] = GouraudColour(C);
        for (int k = 0; k < 4; ++k)
            C[k] += dC[k];
    }
    return n;
}

// given: the texels of the span's pixels, sampled by the caller (null: sampled here).
void ShadeStaged(const MeshPlan& p, const MeshSpan& sp, uint32_t* dst, int n, const uint32_t* given = nullptr)
{
    const MeshShade& s = p.shade;
    alignas(32) uint32_t texels[kRun];
    alignas(16) uint32_t colours[kRun + 4];
    alignas(16) uint32_t finished[kRun + 4];
    // The finished colours are read back as one texture row of kRun texels.
    const SpanTexture row{finished, 6, kRun - 1, 0, s.alphaRef, s.alphaOr};
    SpanTexture texelRow{texels, 6, kRun - 1, 0, s.alphaRef, s.alphaOr};
    constexpr uint64_t kStep = uint64_t(1) << 32;
    int64_t U = sp.U, V = sp.V;
    int64_t C[4] = {sp.C[0], sp.C[1], sp.C[2], sp.C[3]};

    // Without texels a flat span is one colour throughout.
    if (!p.sampled && !sp.gouraud) {
        const uint32_t src = CombineMesh(s, 0xFFFFFFFFu, sp.flat);
        if (s.alphaTest && (src >> 24) < s.alphaRef)
            return;
        if (s.blend == Blend::None || (s.blend == Blend::Alpha && (src >> 24) == 255)) {
            std::fill(dst, dst + n, src | s.alphaOr);
            return;
        }
        std::fill(finished, finished + kRun, src);
        for (int i = 0; i < n; i += kRun)
            p.blendRun(row, dst + i, std::min(kRun, n - i), 0, 0, kStep, 0, 0xFFFFFFFFu);
        return;
    }
    for (int i = 0; i < n; i += kRun) {
        const int m = std::min(kRun, n - i);
        bool zeros = false; // every texel of the run sampled as 0
        const uint32_t* run = texels;
        if (p.sampled && given) {
            run = given + i;
        } else if (p.sampled) {
            const MeshTexture& t = s.texture;
#if defined(__SSE2__)
            if (s.linear && t.pow2 && p.simd != SpanSimd::Plain) {
                if (sp.dV == 0 && sp.dU >= -(int64_t(1) << 32) && sp.dU <= int64_t(1) << 32) {
#if defined(KM_MESH_AVX2)
                    if (p.simd == SpanSimd::Avx2)
                        zeros = !SampleLinearAlongRowAvx2(t, p.clearVanishes, U, V, sp.dU, m, texels);
                    else
#endif
                        zeros = !SampleLinearAlongRowSse2(t, p.clearVanishes, U, V, sp.dU, m, texels);
                } else if (sp.dV == 0)
                    SampleLinearRunSse2<true>(t, p.clearVanishes, U, V, sp.dU, 0, m, texels);
                else
                    SampleLinearRunSse2<false>(t, p.clearVanishes, U, V, sp.dU, sp.dV, m, texels);
            } else
#endif
                if (s.linear) {
                for (int j = 0; j < m; ++j)
                    texels[j] = SampleLinear(t, U + sp.dU * j, V + sp.dV * j);
            } else {
                SamplePointRun(t, U, V, sp.dU, sp.dV, m, texels);
            }
            U += sp.dU * m;
            V += sp.dV * m;
        }
        if (p.direct && !sp.gouraud) {
            // A texel of 0 stays 0 when modulated, and every blend but replacing keeps the
            // target under it (an alpha test with a reference above 0 even its alpha).
            if (zeros && s.blend != Blend::None) {
                if (!(s.alphaTest && s.alphaRef > 0) && s.alphaOr)
                    for (int j = 0; j < m; ++j)
                        dst[i + j] |= s.alphaOr;
                continue;
            }
            // The texel alone, or times the one colour of the span: the blend kernel modulates.
            const StageOp& op = s.colorOp;
            const uint32_t k = op.argCount == 1              ? 0xFFFFFFFFu
                               : op.arg2 == StageArg::Factor ? s.factor
                                                             : sp.flat;
            texelRow.tex = run;
            p.modulatedRun(texelRow, dst + i, m, 0, 0, kStep, 0, k);
            continue;
        }
        // Without texels the combiner may run over every colour written (its extra ones are not
        // blended).
        int combined = m;
        if (sp.gouraud) {
            const int made = GouraudRun(p.simd, C, sp.dC, m, colours);
            if (!p.sampled)
                combined = made;
        }
        CombineRun(s, p.simd, p.sampled ? run : nullptr, sp.gouraud ? colours : nullptr, sp.flat, combined,
                   finished);
        p.blendRun(row, dst + i, m, 0, 0, kStep, 0, 0xFFFFFFFFu);
    }
}

} // namespace

namespace {
// out[x] for x in [0, groups): each channel (h0 (256 - fy) + h1 fy + 2^15) >> 16, worked in 16-bit
// lanes by splitting h into its high and low bytes as Horizontal2 does. Columns over rows of 0
// come out 0 without arithmetic.
void BlendRowsPlain(const uint64_t* h0, const uint64_t* h1, uint32_t fy, int groups, uint32_t* out)
{
    for (int x = 0; x < groups; ++x) {
        uint32_t texel = 0;
        for (int c = 0; c < 4; ++c) {
            const uint32_t a = uint32_t(h0[x] >> (16 * c)) & 0xFFFF, b = uint32_t(h1[x] >> (16 * c)) & 0xFFFF;
            texel |= ((a * (256 - fy) + b * fy + 0x8000) >> 16) << (8 * c);
        }
        out[x] = texel;
    }
}

#if defined(__SSE2__)
void BlendRowsSse2(const uint64_t* h0, const uint64_t* h1, uint32_t fy, int groups, uint32_t* out)
{
    const __m128i wy0 = _mm_set1_epi16(short(256 - fy)), wy1 = _mm_set1_epi16(short(fy));
    const __m128i low = _mm_set1_epi16(255), half = _mm_set1_epi16(128), zero = _mm_setzero_si128();
    for (int x = 0; x < groups; x += 4) {
        __m128i a[2], b[2], r[2];
        for (int g = 0; g < 2; ++g) {
            a[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h0 + x + 2 * g));
            b[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h1 + x + 2 * g));
        }
        __m128i* to = reinterpret_cast<__m128i*>(out + x);
        const __m128i any = _mm_or_si128(_mm_or_si128(a[0], a[1]), _mm_or_si128(b[0], b[1]));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xFFFF) {
            _mm_storeu_si128(to, zero);
            continue;
        }
        for (int g = 0; g < 2; ++g) {
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(a[g], 8), wy0),
                                             _mm_mullo_epi16(_mm_srli_epi16(b[g], 8), wy1));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a[g], low), wy0),
                                             _mm_mullo_epi16(_mm_and_si128(b[g], low), wy1));
            r[g] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, _mm_srli_epi16(lo, 8)), half), 8);
        }
        _mm_storeu_si128(to, _mm_packus_epi16(r[0], r[1]));
    }
}
#endif

#if defined(KM_MESH_AVX2)
KM_MESH_TARGET_AVX2 void BlendRowsAvx2(const uint64_t* h0, const uint64_t* h1, uint32_t fy, int groups,
                                       uint32_t* out)
{
    const __m256i wy0 = _mm256_set1_epi16(short(256 - fy)), wy1 = _mm256_set1_epi16(short(fy));
    const __m256i low = _mm256_set1_epi16(255), half = _mm256_set1_epi16(128);
    for (int x = 0; x < groups; x += 8) {
        __m256i a[2], b[2], r[2];
        for (int g = 0; g < 2; ++g) {
            a[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h0 + x + 4 * g));
            b[g] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h1 + x + 4 * g));
        }
        __m256i* to = reinterpret_cast<__m256i*>(out + x);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(a[0], a[1]), _mm256_or_si256(b[0], b[1]));
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(to, _mm256_setzero_si256());
            continue;
        }
        for (int g = 0; g < 2; ++g) {
            const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(a[g], 8), wy0),
                                                _mm256_mullo_epi16(_mm256_srli_epi16(b[g], 8), wy1));
            const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(a[g], low), wy0),
                                                _mm256_mullo_epi16(_mm256_and_si256(b[g], low), wy1));
            r[g] =
                _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(hi, _mm256_srli_epi16(lo, 8)), half), 8);
        }
        // The pack works inside each half: pixels 0 1 4 5 | 2 3 6 7 come back in order.
        _mm256_storeu_si256(to, _mm256_permute4x64_epi64(_mm256_packus_epi16(r[0], r[1]), 0xD8));
    }
}
#endif
} // namespace

void MagnifiedRows::begin(const MeshTexture& t, SpanSimd simd, int64_t U, int64_t dU, int n)
{
    m_tex = t;
    m_simd = simd;
    m_groups = (n + 7) & ~7;
    // The columns past n blend texel 0 with weights 0: they come out 0.
    m_first.assign(size_t(m_groups), 0u);
    m_second.assign(size_t(m_groups), 0u);
    m_weightFirst.assign(size_t(m_groups), 0u);
    m_weightSecond.assign(size_t(m_groups), 0u);
    constexpr uint64_t kLanes = 0x0001000100010001ull;
    U -= int64_t(1) << 31;
    for (int x = 0; x < n; ++x, U += dU) {
        const uint32_t c = uint32_t(U >> 32) & t.maskU, fx = uint32_t(U >> 24) & 255;
        m_first[size_t(x)] = c;
        m_second[size_t(x)] = (c + 1) & t.maskU;
        m_weightFirst[size_t(x)] = (256 - fx) * kLanes;
        m_weightSecond[size_t(x)] = fx * kLanes;
    }
    for (auto& row : m_rows)
        row.resize(size_t(m_groups));
    m_rowOf[0] = m_rowOf[1] = -1;
    m_older = 0;
}

// Texel row 'row' blended across the columns: each channel t0 (256 - fx) + t1 fx, exact in 16 bits
// (at most 255 x 256). The two rows a pixel row needs stay; the one blended longer ago makes way.
const uint64_t* MagnifiedRows::blended(uint32_t row)
{
    for (int k = 0; k < 2; ++k)
        if (m_rowOf[k] == int64_t(row)) {
            m_older = 1 - k;
            return m_rows[k].data();
        }
    const int k = m_older;
    m_older = 1 - k;
    m_rowOf[k] = row;
    uint64_t* h = m_rows[k].data();
    const uint32_t* texels = m_tex.tex + (size_t(row) << m_tex.shiftW);
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x < m_groups; x += 2) {
        const __m128i p = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(texels[m_first[size_t(x)]])),
                                             _mm_cvtsi32_si128(int(texels[m_first[size_t(x) + 1]])));
        const __m128i q = _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(texels[m_second[size_t(x)]])),
                                             _mm_cvtsi32_si128(int(texels[m_second[size_t(x) + 1]])));
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_weightFirst.data() + x));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_weightSecond.data() + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + x),
                         _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wa),
                                       _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wb)));
    }
#endif
    for (; x < m_groups; ++x) {
        const uint32_t a = texels[m_first[size_t(x)]], b = texels[m_second[size_t(x)]];
        const uint32_t wa = uint32_t(m_weightFirst[size_t(x)] & 0xFFFF),
                       wb = uint32_t(m_weightSecond[size_t(x)] & 0xFFFF);
        uint64_t v = 0;
        for (int c = 0; c < 4; ++c)
            v |= uint64_t(((a >> (8 * c)) & 255) * wa + ((b >> (8 * c)) & 255) * wb) << (16 * c);
        h[x] = v;
    }
    return h;
}

void MagnifiedRows::sample(int64_t V, uint32_t* out)
{
    V -= int64_t(1) << 31;
    const uint32_t fy = uint32_t(V >> 24) & 255;
    const uint32_t r0 = uint32_t(V >> 32) & m_tex.maskV;
    const uint64_t* h0 = blended(r0);
    const uint64_t* h1 = blended((r0 + 1) & m_tex.maskV);
#if defined(KM_MESH_AVX2)
    if (m_simd == SpanSimd::Avx2) {
        BlendRowsAvx2(h0, h1, fy, m_groups, out);
        return;
    }
#endif
#if defined(__SSE2__)
    if (m_simd != SpanSimd::Plain) {
        BlendRowsSse2(h0, h1, fy, m_groups, out);
        return;
    }
#endif
    BlendRowsPlain(h0, h1, fy, m_groups, out);
}

uint32_t SampleMesh(const MeshShade& s, int64_t U, int64_t V)
{
    if (!s.texture.tex)
        return 0xFFFFFFFFu;
    return s.linear ? SampleLinear(s.texture, U, V) : SamplePoint(s.texture, U, V);
}

uint32_t CombineMesh(const MeshShade& s, uint32_t tex, uint32_t dif)
{
    const uint32_t c = Apply(s.colorOp, tex, dif, s.factor);
    const uint32_t a = s.alphaOp == s.colorOp ? c : Apply(s.alphaOp, tex, dif, s.factor);
    return (c & 0x00FFFFFFu) | (a & 0xFF000000u);
}

void OutputMesh(const MeshShade& s, uint32_t src, uint32_t& dst)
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

MeshPlan PlanMesh(const MeshShade& shade, SpanSimd simd)
{
    MeshPlan p;
    p.shade = shade;
    p.simd = static_cast<int>(simd) > static_cast<int>(BestSpanSimd()) ? BestSpanSimd() : simd;
    p.sampled = shade.texture.tex && (ReadsTexture(shade.colorOp) || ReadsTexture(shade.alphaOp));
    if (!p.sampled)
        p.shade.texture = MeshTexture{};
    p.clearVanishes = p.sampled && ZeroWithTexture(shade.alphaOp) &&
                      (shade.blend == Blend::Alpha || shade.blend == Blend::Additive ||
                       (shade.alphaTest && shade.alphaRef >= 1));
    // Adding, darkening or alpha-blending 0 keeps the target; an alpha test above 0 rejects it.
    p.clearKeeps = p.sampled && ZeroWithTexture(shade.colorOp) && ZeroWithTexture(shade.alphaOp) &&
                   shade.blend != Blend::None;
    const StageOp& c = shade.colorOp;
    p.direct = p.sampled && c == shade.alphaOp && c.arg1 == StageArg::Texture &&
               (c.argCount == 1 ||
                (c.argCount == 2 && c.arg2 != StageArg::Texture && c.arg2 != StageArg::InvTexture));
    p.blendRun = PickSpan(false, shade.blend, shade.alphaTest, p.simd);
    p.modulatedRun = PickSpan(true, shade.blend, shade.alphaTest, p.simd);
    return p;
}

namespace {
void ShadeVector(const MeshPlan& plan, const MeshSpan& span, uint32_t* dst, int n, const uint32_t* texels)
{
    // A shaded span whose colours change only from row to row is one colour along the row.
    if (span.gouraud && span.dC[0] == 0 && span.dC[1] == 0 && span.dC[2] == 0 && span.dC[3] == 0) {
        MeshSpan flat = span;
        flat.gouraud = false;
        flat.flat = GouraudColour(span.C);
        ShadeStaged(plan, flat, dst, n, texels);
        return;
    }
    ShadeStaged(plan, span, dst, n, texels);
}
} // namespace

void ShadeMeshSpan(const MeshPlan& plan, const MeshSpan& span, uint32_t* dst, int n)
{
    if (n <= 0)
        return;
    if (plan.simd == SpanSimd::Plain) {
        ShadePlain(plan.shade, span, dst, n);
        return;
    }
    ShadeVector(plan, span, dst, n, nullptr);
}

void ShadeMeshSampled(const MeshPlan& plan, const MeshSpan& span, const uint32_t* texels, uint32_t* dst,
                      int n)
{
    if (n <= 0)
        return;
    if (plan.simd == SpanSimd::Plain) {
        ShadePlain(plan.shade, span, dst, n);
        return;
    }
    ShadeVector(plan, span, dst, n, plan.sampled ? texels : nullptr);
}

} // namespace platform::render
