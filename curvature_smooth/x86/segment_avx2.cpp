// SPDX-License-Identifier: GPL-2.0-or-later
// AVX2 segment kernels: eight samples per vector, four doubles per division.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "curvature_smooth/x86/segment_simd.h"
#include "curvature_smooth/x86/simd_kernels.h"

namespace curvature_smooth {
namespace {

struct Avx2 {
    static constexpr int32_t lanes = 8;
    using I32 = __m256i;
    using F64 = __m256d;

    static I32 load(const int16_t* p) {
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    static I32 add(I32 a, I32 b) {
        return _mm256_add_epi32(a, b);
    }
    static I32 sub(I32 a, I32 b) {
        return _mm256_sub_epi32(a, b);
    }
    static I32 bit_or(I32 a, I32 b) {
        return _mm256_or_si256(a, b);
    }
    static bool all_zero(I32 a) {
        return _mm256_testz_si256(a, a) != 0;
    }

    static F64 set(double v) {
        return _mm256_set1_pd(v);
    }
    static F64 add(F64 a, F64 b) {
        return _mm256_add_pd(a, b);
    }
    static F64 sub(F64 a, F64 b) {
        return _mm256_sub_pd(a, b);
    }
    static F64 mul(F64 a, F64 b) {
        return _mm256_mul_pd(a, b);
    }
    static F64 div(F64 a, F64 b) {
        return _mm256_div_pd(a, b);
    }
    static F64 min(F64 a, F64 b) {
        return _mm256_min_pd(a, b);
    }
    static F64 low_f64(I32 a) {
        return _mm256_cvtepi32_pd(_mm256_castsi256_si128(a));
    }
    static F64 high_f64(I32 a) {
        return _mm256_cvtepi32_pd(_mm256_extracti128_si256(a, 1));
    }
    static I32 truncate(F64 lo, F64 hi) {
        return _mm256_set_m128i(_mm256_cvttpd_epi32(hi), _mm256_cvttpd_epi32(lo));
    }

    // Y of eight pixels (48 bytes: 16-byte blocks A, B, C). Loads of [A|B]
    // and [B|C] give each 128-bit half the two blocks its four Y lie in:
    // Y0..Y2 in A and Y3 in B for the low half, Y4, Y5 in B and Y6, Y7 in C
    // for the high one. Each Y lands in the high half of its 32-bit lane;
    // the arithmetic shift then sign-extends it.
    static constexpr int32_t gathered_pixels = 8;
    static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        const char* bytes = reinterpret_cast<const char*>(pixels);
        const __m256i ab = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
        const __m256i bc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 16));
        const __m256i from_ab = _mm256_setr_epi8(
            -1, -1, 0, 1, -1, -1, 6, 7, -1, -1, 12, 13, -1, -1, -1, -1,     // A: Y0 Y1 Y2
            -1, -1, 8, 9, -1, -1, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1);  // B: Y4 Y5
        const __m256i from_bc = _mm256_setr_epi8(
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 3,   // B: Y3
            -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, -1, -1, 10, 11);  // C: Y6 Y7
        const __m256i y = _mm256_srai_epi32(
            _mm256_or_si256(_mm256_shuffle_epi8(ab, from_ab), _mm256_shuffle_epi8(bc, from_bc)),
            16);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out),
            _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)));
    }

    // Low 16 bits of each lane (sign-extended so that packing cannot
    // saturate), clamped lane by lane.
    static void store_clamped(int16_t* out, I32 r, const int16_t* lower, const int16_t* upper) {
        const __m256i low16 = _mm256_srai_epi32(_mm256_slli_epi32(r, 16), 16);
        __m128i v =
            _mm_packs_epi32(_mm256_castsi256_si128(low16), _mm256_extracti128_si256(low16, 1));
        v = _mm_max_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower)));
        v = _mm_min_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    }
};

}  // namespace

constinit const SegmentKernels avx2_segment_kernels = make_segment_kernels<Avx2>("avx2");

}  // namespace curvature_smooth

#endif
