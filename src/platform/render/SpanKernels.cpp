// Span kernels of the sprite path: plain, SSE2 and (when the processor has it) AVX2, pixel for pixel the same.
#include "platform/render/SpanKernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
// Fills horizontal runs of pixels from a point-sampled texture, with optional modulation, alpha
// test and one of four blends. PickSpan turns those run-time choices into one template instance
// and returns it as a function pointer, so the pixel loops carry no state checks. Each wide kernel
// handles the bulk in groups and passes the rest down: eight pixels, then four, then one. U and V
// must move on with every group, because the next stage continues from them. All levels have to
// round alike, so a change to the arithmetic belongs in each of them.
#define KM_SPAN_AVX2 1
// Enables AVX2 for the marked functions alone, so the rest of the file still runs on processors
// without it.
#define KM_TARGET_AVX2 __attribute__((target("avx2")))
#endif

namespace platform::render {
namespace {

#if defined(__SSE2__)
// Texture rows of a sprite drawn 1:1 start a new page at every span, where the processor's own
// prefetcher starts over: the kernels ask for the texels a few lines ahead, and for the start of
// the row below, which the next span reads. A prefetch never faults, also past the texture's end.
constexpr uintptr_t kPrefetchAhead = 256; // bytes

// The address is computed as an integer because it may lie past the end of the texture, where
// pointer arithmetic would be undefined.
inline void PrefetchAhead(const uint32_t* row, int i)
{
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(row + i) + kPrefetchAhead),
                 _MM_HINT_T0);
}

inline void PrefetchNextRow(const SpanTexture& s, const uint32_t* row)
{
    // A row is 4 << shiftW bytes: with shiftW 8, the next one starts 1024 bytes on.
    const uintptr_t next = reinterpret_cast<uintptr_t>(row) + (uintptr_t(4) << s.shiftW);
    for (uintptr_t line = 0; line < kPrefetchAhead; line += 64)
        _mm_prefetch(reinterpret_cast<const char*>(next + line), _MM_HINT_T0);
}
#endif

// One pixel; the vector forms below give identical results several at a time.
template <bool Modulate, Blend B, bool AlphaTest>
inline void PlainPixel(uint32_t t, uint32_t& dst, uint32_t k, uint32_t ref, uint32_t alphaOr)
{
    // Modulation comes first, so the alpha test and the blend both see the modulated alpha.
    if constexpr (Modulate)
        t = Mul4(t, k);
    if constexpr (AlphaTest) {
        // A failing pixel is not written at all, so it does not get alphaOr either.
        if ((t >> 24) < ref)
            return;
    }
    dst = BlendPixel<B>(t, dst) | alphaOr;
}

inline uint32_t Texel(const SpanTexture& s, uint64_t U, uint64_t V)
{
    // The masks wrap the whole-texel part. A U of minus one texel has 0xFFFFFFFF in its upper
    // half, which a 64-wide texture masks to column 63.
    return s.tex[(((V >> 32) & s.maskV) << s.shiftW) | ((U >> 32) & s.maskU)];
}

template <bool Modulate, Blend B, bool AlphaTest>
void SpanPlain(const SpanTexture& s, uint32_t* dst, int n, uint64_t U, uint64_t V, uint64_t dU, uint64_t dV,
               uint32_t k)
{
    for (int i = 0; i < n; ++i, U += dU, V += dV)
        PlainPixel<Modulate, B, AlphaTest>(Texel(s, U, V), dst[i], k, s.alphaRef, s.alphaOr);
}

// Whether pixels [0, n) step along one texture row, one texel each, without wrapping.
inline bool AlongRow(const SpanTexture& s, int n, uint64_t U, uint64_t dU, uint64_t dV)
{
    // With maskU 63 and a start at column 60, n = 4 gives 64 <= 64 and passes; n = 5 would wrap
    // and takes the texel-by-texel route.
    return dV == 0 && dU == (uint64_t(1) << 32) && ((U >> 32) & s.maskU) + uint64_t(n) <= uint64_t(s.maskU) + 1;
}

#if defined(__SSE2__)
// round(x * y / 255) in 16-bit lanes holding 0..255, as Mul8: with t = x y + 128 < 2^16,
// (t + (t >> 8)) >> 8 equals (t * 257) >> 16.
inline __m128i MulDiv255(__m128i x, __m128i y)
{
    // For 128 * 128, t is 16512 and (16512 * 257) >> 16 is 64, the rounded value of 64.25. The
    // largest t is 255 * 255 + 128 = 65153, which still fits an unsigned lane.
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(x, y), _mm_set1_epi16(128));
    return _mm_mulhi_epu16(t, _mm_set1_epi16(257));
}

// Two pixels (16-bit lanes) through the blend.
template <Blend B> inline __m128i BlendHalf(__m128i s, __m128i d)
{
    if constexpr (B == Blend::None) {
        return s;
    } else if constexpr (B == Blend::Darken) {
        // 255 - s matches the ~src of BlendPixel, so a source channel of 0 keeps the target and
        // 255 makes it black.
        return MulDiv255(d, _mm_sub_epi16(_mm_set1_epi16(255), s));
    } else {
        // Copies lane 3 of each pixel, its alpha, over all four of its lanes.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
        const __m128i sa = MulDiv255(s, a);
        if constexpr (B == Blend::Additive)
            return _mm_add_epi16(sa, d); // the pack saturates at 255
        else
            return _mm_add_epi16(sa, MulDiv255(d, _mm_sub_epi16(_mm_set1_epi16(255), a)));
    }
}

template <bool Modulate, Blend B, bool AlphaTest>
inline void Quad(__m128i t, uint32_t* dst, __m128i k, __m128i ref, __m128i alphaOr)
{
    const __m128i zero = _mm_setzero_si128();
    // Left out with the alpha test, since a zero texel may fail it and must then leave the target
    // without alphaOr.
    if constexpr (B == Blend::Darken && !AlphaTest) {
        // Darkening by 0 (also after modulating) keeps the target: shadow textures are mostly 0.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(t, zero)) == 0xFFFF) {
            __m128i* to = reinterpret_cast<__m128i*>(dst);
            _mm_storeu_si128(to, _mm_or_si128(_mm_loadu_si128(to), alphaOr));
            return;
        }
    }
    // Widens the channels to 16 bits, two pixels per register, to make room for the products.
    __m128i slo = _mm_unpacklo_epi8(t, zero), shi = _mm_unpackhi_epi8(t, zero);
    if constexpr (Modulate) {
        slo = MulDiv255(slo, k);
        shi = MulDiv255(shi, k);
        // Packed again because the alpha test, the clear and solid checks and the plain copy below
        // read t, not the widened halves.
        t = _mm_packus_epi16(slo, shi);
    }
    // Texels that fail the test leave the target as it was; a group where all of them fail is
    // not touched, and one where all pass needs the target only when it blends.
    __m128i keep = zero;
    int kept = 0;
    if constexpr (AlphaTest) {
        // A lane becomes all ones where the texel's alpha is below the reference, that is, where
        // the target stays.
        keep = _mm_cmplt_epi32(_mm_srli_epi32(t, 24), ref);
        kept = _mm_movemask_epi8(keep);
        if (kept == 0xFFFF)
            return;
    }
    __m128i* to = reinterpret_cast<__m128i*>(dst);
    if constexpr (B == Blend::None) {
        if (kept == 0) {
            _mm_storeu_si128(to, _mm_or_si128(t, alphaOr));
            return;
        }
    }
    // Sprites are mostly clear or solid: those need no arithmetic.
    const __m128i a = _mm_and_si128(t, _mm_set1_epi32(int(0xFF000000u)));
    if constexpr (B == Blend::Alpha) {
        // Solid texels replace the target, but only if none failed the test: a failed one would be
        // overwritten here.
        if (kept == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_set1_epi32(int(0xFF000000u)))) == 0xFFFF) {
            _mm_storeu_si128(to, _mm_or_si128(t, alphaOr));
            return;
        }
    }
    const __m128i d = _mm_loadu_si128(to);
    __m128i out;
    // A clear group changes nothing but alphaOr. Failed lanes are still put back by the merge
    // below.
    if (B == Blend::Alpha && _mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xFFFF)
        out = _mm_or_si128(d, alphaOr);
    else
        out = _mm_or_si128(_mm_packus_epi16(BlendHalf<B>(slo, _mm_unpacklo_epi8(d, zero)),
                                            BlendHalf<B>(shi, _mm_unpackhi_epi8(d, zero))),
                           alphaOr);
    // Takes the old target in failed lanes and the result elsewhere, so failed pixels are stored
    // back unchanged.
    if constexpr (AlphaTest)
        out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out));
    _mm_storeu_si128(to, out);
}

// Four pixels at a time from i on; returns where it stopped.
template <bool Modulate, Blend B, bool AlphaTest>
inline int QuadsSse2(const SpanTexture& s, uint32_t* dst, int i, int n, uint64_t& U, uint64_t& V, uint64_t dU,
                     uint64_t dV, uint32_t k)
{
    // Two copies of the constant colour in 16-bit lanes, laid out like the pixel pairs that Quad
    // multiplies by it.
    const __m128i kv = _mm_unpacklo_epi8(_mm_set1_epi32(int(k)), _mm_setzero_si128());
    const __m128i refv = _mm_set1_epi32(int(s.alphaRef));
    const __m128i orv = _mm_set1_epi32(int(s.alphaOr));
    // Only the pixels still to draw are checked, since U already stands at pixel i when the AVX2
    // span hands over its rest.
    if (AlongRow(s, n - i, U, dU, dV)) {
        const uint32_t* row = &s.tex[(((V >> 32) & s.maskV) << s.shiftW) | ((U >> 32) & s.maskU)];
        PrefetchNextRow(s, row);
        int j = 0;
        for (; i + 4 <= n; i += 4, j += 4) {
            // Sixteen texels are 64 bytes, so each cache line is asked for once.
            if ((j & 15) == 0)
                PrefetchAhead(row, j);
            Quad<Modulate, B, AlphaTest>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j)), dst + i, kv,
                                         refv, orv);
        }
        // The row loop never touched U, so it catches up here for the caller's single pixels. V
        // needs nothing, as dV is 0 on this path.
        U += uint64_t(j) << 32;
        return i;
    }
    for (; i + 4 <= n; i += 4) {
        // Scaled, turned or wrapping spans have no contiguous texels, so they are gathered one by
        // one and only the blend runs in parallel.
        uint32_t t[4];
        for (int j = 0; j < 4; ++j, U += dU, V += dV)
            t[j] = Texel(s, U, V);
        Quad<Modulate, B, AlphaTest>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)), dst + i, kv, refv, orv);
    }
    return i;
}

template <bool Modulate, Blend B, bool AlphaTest>
void SpanSse2(const SpanTexture& s, uint32_t* dst, int n, uint64_t U, uint64_t V, uint64_t dU, uint64_t dV,
              uint32_t k)
{
    int i = 0;
    if (n >= 4)
        i = QuadsSse2<Modulate, B, AlphaTest>(s, dst, 0, n, U, V, dU, dV, k);
    // Draws the last zero to three pixels, or the whole span when n is below 4.
    for (; i < n; ++i, U += dU, V += dV)
        PlainPixel<Modulate, B, AlphaTest>(Texel(s, U, V), dst[i], k, s.alphaRef, s.alphaOr);
}
#endif

#if defined(KM_SPAN_AVX2)
// The same arithmetic as the SSE2 forms, eight pixels at a time (the AVX2 unpacks and packs work
// inside each 128-bit half, so the pixel order comes out right).
KM_TARGET_AVX2 inline __m256i MulDiv255x8(__m256i x, __m256i y)
{
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(x, y), _mm256_set1_epi16(128));
    return _mm256_mulhi_epu16(t, _mm256_set1_epi16(257));
}

template <Blend B> KM_TARGET_AVX2 inline __m256i BlendHalfx8(__m256i s, __m256i d)
{
    if constexpr (B == Blend::None) {
        return s;
    } else if constexpr (B == Blend::Darken) {
        return MulDiv255x8(d, _mm256_sub_epi16(_mm256_set1_epi16(255), s));
    } else {
        const __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
        const __m256i sa = MulDiv255x8(s, a);
        if constexpr (B == Blend::Additive)
            return _mm256_add_epi16(sa, d);
        else
            return _mm256_add_epi16(sa, MulDiv255x8(d, _mm256_sub_epi16(_mm256_set1_epi16(255), a)));
    }
}

template <bool Modulate, Blend B, bool AlphaTest>
KM_TARGET_AVX2 inline void Octet(__m256i t, uint32_t* dst, __m256i k, __m256i ref, __m256i alphaOr)
{
    const __m256i zero = _mm256_setzero_si256();
    if constexpr (B == Blend::Darken && !AlphaTest) {
        // testz gives 1 only when every bit of t is zero, the whole-group check of Quad.
        if (_mm256_testz_si256(t, t)) {
            __m256i* to = reinterpret_cast<__m256i*>(dst);
            _mm256_storeu_si256(to, _mm256_or_si256(_mm256_loadu_si256(to), alphaOr));
            return;
        }
    }
    __m256i slo = _mm256_unpacklo_epi8(t, zero), shi = _mm256_unpackhi_epi8(t, zero);
    if constexpr (Modulate) {
        slo = MulDiv255x8(slo, k);
        shi = MulDiv255x8(shi, k);
        // As in Quad, the later checks need the modulated texels in packed form.
        t = _mm256_packus_epi16(slo, shi);
    }
    __m256i keep = zero;
    uint32_t kept = 0;
    if constexpr (AlphaTest) {
        // Alpha and the reference are below 2^31, so the signed compare is the unsigned one.
        keep = _mm256_cmpgt_epi32(ref, _mm256_srli_epi32(t, 24));
        // One bit per byte, 32 in all, so a group that fails completely reads 0xFFFFFFFF.
        kept = uint32_t(_mm256_movemask_epi8(keep));
        if (kept == 0xFFFFFFFFu)
            return;
    }
    __m256i* to = reinterpret_cast<__m256i*>(dst);
    if constexpr (B == Blend::None) {
        if (kept == 0) {
            _mm256_storeu_si256(to, _mm256_or_si256(t, alphaOr));
            return;
        }
    }
    const __m256i a = _mm256_and_si256(t, _mm256_set1_epi32(int(0xFF000000u)));
    if constexpr (B == Blend::Alpha) {
        if (kept == 0 && uint32_t(_mm256_movemask_epi8(
                             _mm256_cmpeq_epi32(a, _mm256_set1_epi32(int(0xFF000000u))))) == 0xFFFFFFFFu) {
            _mm256_storeu_si256(to, _mm256_or_si256(t, alphaOr));
            return;
        }
    }
    const __m256i d = _mm256_loadu_si256(to);
    __m256i out;
    if (B == Blend::Alpha && uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, zero))) == 0xFFFFFFFFu)
        out = _mm256_or_si256(d, alphaOr);
    else
        out = _mm256_or_si256(_mm256_packus_epi16(BlendHalfx8<B>(slo, _mm256_unpacklo_epi8(d, zero)),
                                                  BlendHalfx8<B>(shi, _mm256_unpackhi_epi8(d, zero))),
                              alphaOr);
    // Picks d wherever a byte of keep has its top bit set, so failed pixels keep their old value.
    if constexpr (AlphaTest)
        out = _mm256_blendv_epi8(out, d, keep);
    _mm256_storeu_si256(to, out);
}

template <bool Modulate, Blend B, bool AlphaTest>
KM_TARGET_AVX2 void SpanAvx2(const SpanTexture& s, uint32_t* dst, int n, uint64_t U, uint64_t V, uint64_t dU,
                             uint64_t dV, uint32_t k)
{
    int i = 0;
    // Short spans skip the constant setup and go straight to the narrower steps.
    if (n >= 8) {
        const __m256i kv = _mm256_unpacklo_epi8(_mm256_set1_epi32(int(k)), _mm256_setzero_si256());
        const __m256i refv = _mm256_set1_epi32(int(s.alphaRef));
        const __m256i orv = _mm256_set1_epi32(int(s.alphaOr));
        if (AlongRow(s, n, U, dU, dV)) {
            const uint32_t* row = &s.tex[(((V >> 32) & s.maskV) << s.shiftW) | ((U >> 32) & s.maskU)];
            PrefetchNextRow(s, row);
            for (; i + 8 <= n; i += 8) {
                if ((i & 15) == 0)
                    PrefetchAhead(row, i);
                Octet<Modulate, B, AlphaTest>(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + i)),
                                              dst + i, kv, refv, orv);
            }
            // Here i started at 0, so it is also the number of texels read from the row.
            U += uint64_t(i) << 32;
        } else {
            for (; i + 8 <= n; i += 8) {
                // The aligned load below needs the 32-byte alignment.
                alignas(32) uint32_t t[8];
                for (int j = 0; j < 8; ++j, U += dU, V += dV)
                    t[j] = Texel(s, U, V);
                Octet<Modulate, B, AlphaTest>(_mm256_load_si256(reinterpret_cast<const __m256i*>(t)), dst + i,
                                              kv, refv, orv);
            }
        }
    }
    // A span of 15 draws eight pixels above, four here and three in the last loop.
    if (n - i >= 4)
        i = QuadsSse2<Modulate, B, AlphaTest>(s, dst, i, n, U, V, dU, dV, k);
    for (; i < n; ++i, U += dU, V += dV)
        PlainPixel<Modulate, B, AlphaTest>(Texel(s, U, V), dst[i], k, s.alphaRef, s.alphaOr);
}
#endif

// Falls through to the next narrower kernel when the build lacks the one asked for, so the result
// is never null.
template <bool M, Blend B, bool T> SpanFn PickLevel(SpanSimd simd)
{
#if defined(KM_SPAN_AVX2)
    if (simd == SpanSimd::Avx2)
        return &SpanAvx2<M, B, T>;
#endif
#if defined(__SSE2__)
    if (simd != SpanSimd::Plain)
        return &SpanSse2<M, B, T>;
#endif
    (void)simd;
    return &SpanPlain<M, B, T>;
}

// Turns the run-time blend into a template argument. Alpha leaves the switch, so any value outside
// the other three also ends there.
template <bool M, bool T> SpanFn PickBlend(Blend b, SpanSimd simd)
{
    switch (b) {
    case Blend::None:
        return PickLevel<M, Blend::None, T>(simd);
    case Blend::Additive:
        return PickLevel<M, Blend::Additive, T>(simd);
    case Blend::Darken:
        return PickLevel<M, Blend::Darken, T>(simd);
    case Blend::Alpha:
        break;
    }
    return PickLevel<M, Blend::Alpha, T>(simd);
}

SpanSimd DetectSpanSimd()
{
#if defined(KM_SPAN_AVX2)
    // Needed before the query in case it runs ahead of the program's constructors, say from a
    // static initialiser.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SpanSimd::Avx2;
#endif
#if defined(__SSE2__)
    return SpanSimd::Sse2;
#else
    return SpanSimd::Plain;
#endif
}

} // namespace

SpanSimd BestSpanSimd()
{
    // The processor is queried on the first call only; the language makes this initialisation
    // thread-safe.
    static const SpanSimd best = DetectSpanSimd();
    return best;
}

SpanFn PickSpan(bool modulate, Blend blend, bool alphaTest, SpanSimd simd)
{
    // Relies on SpanSimd being declared from narrowest to widest. Without the clamp, an AVX2
    // kernel could reach a processor that cannot execute it.
    if (static_cast<int>(simd) > static_cast<int>(BestSpanSimd()))
        simd = BestSpanSimd();
    if (modulate)
        return alphaTest ? PickBlend<true, true>(blend, simd) : PickBlend<true, false>(blend, simd);
    return alphaTest ? PickBlend<false, true>(blend, simd) : PickBlend<false, false>(blend, simd);
}

} // namespace platform::render
