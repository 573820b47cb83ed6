// SPDX-License-Identifier: GPL-2.0-or-later
// SSE2 segment kernels: four samples per vector. SSE2 is the one extension
// every CPU that runs the 32-bit host has, so this is the floor of the SIMD
// paths. SSE2 has no byte shuffle and no 32-bit min/max, hence the shift
// tricks below.
#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "curvature_smooth/x86/segment_simd.h"
#include "curvature_smooth/x86/simd_kernels.h"

namespace curvature_smooth {
namespace {

struct Sse2 {
    static constexpr int32_t lanes = 4;
    using I32 = __m128i;
    using F64 = __m128d;

    static I32 load(const int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    }
    static I32 add(I32 a, I32 b) {
        return _mm_add_epi32(a, b);
    }
    static I32 sub(I32 a, I32 b) {
        return _mm_sub_epi32(a, b);
    }
    static I32 bit_or(I32 a, I32 b) {
        return _mm_or_si128(a, b);
    }
    static bool all_zero(I32 a) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF;
    }

    static F64 set(double v) {
        return _mm_set1_pd(v);
    }
    static F64 add(F64 a, F64 b) {
        return _mm_add_pd(a, b);
    }
    static F64 sub(F64 a, F64 b) {
        return _mm_sub_pd(a, b);
    }
    static F64 mul(F64 a, F64 b) {
        return _mm_mul_pd(a, b);
    }
    static F64 div(F64 a, F64 b) {
        return _mm_div_pd(a, b);
    }
    static F64 min(F64 a, F64 b) {
        return _mm_min_pd(a, b);
    }
    static F64 low_f64(I32 a) {
        return _mm_cvtepi32_pd(a);
    }
    static F64 high_f64(I32 a) {
        return _mm_cvtepi32_pd(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    static I32 truncate(F64 lo, F64 hi) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
    }

    // Y of eight pixels. Seen as 32-bit words, the Y of pixels 0 and 2 of
    // four are the low halves of words 0 and 3, those of pixels 1 and 3 the
    // high halves of the words at byte offsets 4 and 16; each read stays
    // within the four pixels.
    static constexpr int32_t gathered_pixels = 8;
    static __m128i luma_of_four(const PixelYC* pixels) {
        const char* bytes = reinterpret_cast<const char*>(pixels);
        const __m128i even =
            _mm_slli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), 16);
        const __m128i odd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 4));
        const __m128 picked =
            _mm_shuffle_ps(_mm_castsi128_ps(even), _mm_castsi128_ps(odd), _MM_SHUFFLE(3, 0, 3, 0));
        return _mm_srai_epi32(_mm_shuffle_epi32(_mm_castps_si128(picked), _MM_SHUFFLE(3, 1, 2, 0)),
                              16);
    }
    static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_packs_epi32(luma_of_four(pixels), luma_of_four(pixels + 4)));
    }

    // Low 16 bits of each lane (sign-extended so that packing cannot
    // saturate), clamped lane by lane.
    static void store_clamped(int16_t* out, I32 r, const int16_t* lower, const int16_t* upper) {
        const __m128i low16 = _mm_srai_epi32(_mm_slli_epi32(r, 16), 16);
        __m128i v = _mm_packs_epi32(low16, low16);
        v = _mm_max_epi16(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)));
        v = _mm_min_epi16(v, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    }
};

}  // namespace

constinit const SegmentKernels sse2_segment_kernels = make_segment_kernels<Sse2>("sse2");

}  // namespace curvature_smooth

#endif
