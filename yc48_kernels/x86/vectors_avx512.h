// SPDX-License-Identifier: GPL-2.0-or-later
// The vector vocabulary for AVX-512 (F, BW and VL): 512-bit vectors, with the
// names of vectors_sse2.h, as far as the kernels use them.
#pragma once

// GCC 12's AVX-512 headers build their "undefined" vectors from themselves,
// which trips these warnings inside the headers on every cast and extract.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <cstdint>

#include <immintrin.h>

#include "yc48_kernels/simd.h"

namespace yc48_kernels {
namespace {

// Bits 0 .. n-1 of a 32-bit mask, n in 0..32.
SIMD_INLINE uint32_t low_bits(int32_t n) {
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

struct Avx512 {
    static constexpr int32_t lanes16 = 32;
    static constexpr int32_t lanes32 = 16;
    using Int = __m512i;
    using F64 = __m512d;

    SIMD_INLINE static Int add32(Int a, Int b) {
        return _mm512_add_epi32(a, b);
    }
    SIMD_INLINE static Int set32(int32_t v) {
        return _mm512_set1_epi32(v);
    }
    SIMD_INLINE static Int madd16(Int a, Int b) {
        return _mm512_madd_epi16(a, b);
    }
    template <int bits>
    SIMD_INLINE static Int shift_left32(Int a) {
        return _mm512_slli_epi32(a, bits);
    }
    template <int bits>
    SIMD_INLINE static Int shift_right32(Int a) {
        return _mm512_srai_epi32(a, bits);
    }
    template <int bits>
    SIMD_INLINE static Int shift_right_logical32(Int a) {
        return _mm512_srli_epi32(a, bits);
    }
    SIMD_INLINE static Int bit_and(Int a, Int b) {
        return _mm512_and_si512(a, b);
    }
    SIMD_INLINE static Int sub32(Int a, Int b) {
        return _mm512_sub_epi32(a, b);
    }
    SIMD_INLINE static Int bit_or(Int a, Int b) {
        return _mm512_or_si512(a, b);
    }
    SIMD_INLINE static bool all_zero(Int a) {
        return _mm512_test_epi32_mask(a, a) == 0;
    }
    SIMD_INLINE static Int widen16(const int16_t* p) {
        return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }

    SIMD_INLINE static F64 set_f64(double v) {
        return _mm512_set1_pd(v);
    }
    SIMD_INLINE static F64 add_f64(F64 a, F64 b) {
        return _mm512_add_pd(a, b);
    }
    SIMD_INLINE static F64 sub_f64(F64 a, F64 b) {
        return _mm512_sub_pd(a, b);
    }
    SIMD_INLINE static F64 mul_f64(F64 a, F64 b) {
        return _mm512_mul_pd(a, b);
    }
    SIMD_INLINE static F64 div_f64(F64 a, F64 b) {
        return _mm512_div_pd(a, b);
    }
    SIMD_INLINE static F64 min_f64(F64 a, F64 b) {
        return _mm512_min_pd(a, b);
    }
    SIMD_INLINE static F64 low_f64(Int a) {
        return _mm512_cvtepi32_pd(_mm512_castsi512_si256(a));
    }
    SIMD_INLINE static F64 high_f64(Int a) {
        return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1));
    }
    SIMD_INLINE static Int truncate_f64(F64 low, F64 high) {
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low)),
                                  _mm512_cvttpd_epi32(high), 1);
    }
};

}  // namespace
}  // namespace yc48_kernels
