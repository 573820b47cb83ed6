// SPDX-License-Identifier: GPL-2.0-or-later
// The vector vocabulary for SSE2: 128-bit vectors. The same names, with the
// same meaning lane by lane, stand in vectors_avx2.h and vectors_avx512.h,
// so that a kernel template reads the same over every instruction set.
//
// Integer vectors (Int) are seen as bytes (…8), 16-bit lanes (…16) or 32-bit
// lanes (…32); widen16 loads lanes32 samples sign-extended into 32-bit
// lanes. F32 and F64 are single- and double-precision vectors; low_f64 and
// high_f64 convert the lower and upper half of the 32-bit lanes.
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "yc48_kernels/simd.h"

namespace yc48_kernels {
namespace {

struct Sse2 {
    static constexpr int32_t lanes8 = 16;
    static constexpr int32_t lanes16 = 8;
    static constexpr int32_t lanes32 = 4;
    using Int = __m128i;
    using F32 = __m128;
    using F64 = __m128d;
    // Steps of eight 16-bit samples take the whole vector.
    using Eight = Sse2;

    SIMD_INLINE static Int load(const void* p) {
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
    }
    SIMD_INLINE static void store(void* p, Int v) {
        _mm_storeu_si128(static_cast<__m128i*>(p), v);
    }
    // The lower eight bytes, and the upper eight bytes zero.
    SIMD_INLINE static Int load_low(const void* p) {
        return _mm_loadl_epi64(static_cast<const __m128i*>(p));
    }
    SIMD_INLINE static void store_low(void* p, Int v) {
        _mm_storel_epi64(static_cast<__m128i*>(p), v);
    }
    SIMD_INLINE static Int zero() {
        return _mm_setzero_si128();
    }
    SIMD_INLINE static Int set8(int8_t v) {
        return _mm_set1_epi8(v);
    }
    SIMD_INLINE static Int set16(int16_t v) {
        return _mm_set1_epi16(v);
    }
    SIMD_INLINE static Int set32(int32_t v) {
        return _mm_set1_epi32(v);
    }
    SIMD_INLINE static Int add8(Int a, Int b) {
        return _mm_add_epi8(a, b);
    }
    SIMD_INLINE static Int add16(Int a, Int b) {
        return _mm_add_epi16(a, b);
    }
    SIMD_INLINE static Int add32(Int a, Int b) {
        return _mm_add_epi32(a, b);
    }
    SIMD_INLINE static Int sub32(Int a, Int b) {
        return _mm_sub_epi32(a, b);
    }
    // Products of the 16-bit lanes, summed in pairs into 32-bit lanes.
    SIMD_INLINE static Int madd16(Int a, Int b) {
        return _mm_madd_epi16(a, b);
    }
    template <int bits>
    SIMD_INLINE static Int shift_left32(Int a) {
        return _mm_slli_epi32(a, bits);
    }
    // Arithmetic (sign-filling) and logical right shifts of 32-bit lanes.
    template <int bits>
    SIMD_INLINE static Int shift_right32(Int a) {
        return _mm_srai_epi32(a, bits);
    }
    template <int bits>
    SIMD_INLINE static Int shift_right_logical32(Int a) {
        return _mm_srli_epi32(a, bits);
    }
    SIMD_INLINE static Int max_u8(Int a, Int b) {
        return _mm_max_epu8(a, b);
    }
    SIMD_INLINE static Int min16(Int a, Int b) {
        return _mm_min_epi16(a, b);
    }
    SIMD_INLINE static Int max16(Int a, Int b) {
        return _mm_max_epi16(a, b);
    }
    SIMD_INLINE static Int cmpeq8(Int a, Int b) {
        return _mm_cmpeq_epi8(a, b);
    }
    SIMD_INLINE static Int cmpgt16(Int a, Int b) {
        return _mm_cmpgt_epi16(a, b);
    }
    SIMD_INLINE static Int cmpgt32(Int a, Int b) {
        return _mm_cmpgt_epi32(a, b);
    }
    SIMD_INLINE static Int bit_and(Int a, Int b) {
        return _mm_and_si128(a, b);
    }
    SIMD_INLINE static Int bit_or(Int a, Int b) {
        return _mm_or_si128(a, b);
    }
    // ~a & b
    SIMD_INLINE static Int and_not(Int a, Int b) {
        return _mm_andnot_si128(a, b);
    }
    SIMD_INLINE static bool all_zero(Int a) {
        return _mm_movemask_epi8(_mm_cmpeq_epi32(a, _mm_setzero_si128())) == 0xFFFF;
    }
    // The top bit of every byte.
    SIMD_INLINE static int byte_signs(Int a) {
        return _mm_movemask_epi8(a);
    }
    // Bytes 0 .. 7 zero-extended to 16-bit lanes.
    SIMD_INLINE static Int widen_low8(Int a) {
        return _mm_unpacklo_epi8(a, _mm_setzero_si128());
    }
    SIMD_INLINE static Int unpack_low16(Int a, Int b) {
        return _mm_unpacklo_epi16(a, b);
    }
    // The upper 64 bits of each 128-bit lane, in both halves.
    SIMD_INLINE static Int high_half(Int v) {
        return _mm_unpackhi_epi64(v, v);
    }
    // 32-bit lanes saturated to 16 bits: a's in the lower half, b's above.
    SIMD_INLINE static Int pack32(Int a, Int b) {
        return _mm_packs_epi32(a, b);
    }
    // The same, lane by lane of 128 bits in the wider sets.
    SIMD_INLINE static Int pack32_in_lanes(Int a, Int b) {
        return _mm_packs_epi32(a, b);
    }
    // 16-bit lanes saturated to unsigned bytes: a's in the lower half, b's above.
    SIMD_INLINE static Int pack_u8(Int a, Int b) {
        return _mm_packus_epi16(a, b);
    }
    SIMD_INLINE static Int unpack_low8(Int a, Int b) {
        return _mm_unpacklo_epi8(a, b);
    }
    // The lanes32 32-bit lanes saturated to 16 bits and stored in order.
    SIMD_INLINE static void store16_of32(int16_t* p, Int a) {
        store_low(p, _mm_packs_epi32(a, a));
    }
    // Four samples; each moved to the top half of a 32-bit lane and shifted
    // down arithmetically.
    SIMD_INLINE static Int widen16(const int16_t* p) {
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
    }
    // The low 16 bits of each 32-bit lane, sign-extended in place.
    SIMD_INLINE static Int low16_of32(Int a) {
        return _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    }

    SIMD_INLINE static F32 to_f32(Int a) {
        return _mm_cvtepi32_ps(a);
    }
    SIMD_INLINE static F32 set_f32(float v) {
        return _mm_set1_ps(v);
    }
    SIMD_INLINE static F32 mul_f32(F32 a, F32 b) {
        return _mm_mul_ps(a, b);
    }
    SIMD_INLINE static F32 div_f32(F32 a, F32 b) {
        return _mm_div_ps(a, b);
    }
    SIMD_INLINE static Int truncate_f32(F32 a) {
        return _mm_cvttps_epi32(a);
    }

    SIMD_INLINE static F64 set_f64(double v) {
        return _mm_set1_pd(v);
    }
    SIMD_INLINE static F64 add_f64(F64 a, F64 b) {
        return _mm_add_pd(a, b);
    }
    SIMD_INLINE static F64 sub_f64(F64 a, F64 b) {
        return _mm_sub_pd(a, b);
    }
    SIMD_INLINE static F64 mul_f64(F64 a, F64 b) {
        return _mm_mul_pd(a, b);
    }
    SIMD_INLINE static F64 div_f64(F64 a, F64 b) {
        return _mm_div_pd(a, b);
    }
    SIMD_INLINE static F64 min_f64(F64 a, F64 b) {
        return _mm_min_pd(a, b);
    }
    SIMD_INLINE static F64 low_f64(Int a) {
        return _mm_cvtepi32_pd(a);
    }
    SIMD_INLINE static F64 high_f64(Int a) {
        return _mm_cvtepi32_pd(_mm_shuffle_epi32(a, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    // Both halves truncated back into one vector of 32-bit lanes.
    SIMD_INLINE static Int truncate_f64(F64 low, F64 high) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
    }
};

}  // namespace
}  // namespace yc48_kernels
