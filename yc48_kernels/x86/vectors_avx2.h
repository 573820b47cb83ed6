// SPDX-License-Identifier: GPL-2.0-or-later
// The vector vocabulary for AVX2: 256-bit vectors, with the names of
// vectors_sse2.h. Eight is the 128-bit vocabulary, for steps of eight 16-bit
// samples, compiled here with the AVX2 encoding.
#pragma once

#include <cstdint>

#include <immintrin.h>

#include "yc48_kernels/simd.h"
#include "yc48_kernels/x86/vectors_sse2.h"

namespace yc48_kernels {
namespace {

// Each member wraps one AVX2 intrinsic over all 256 bits, under the names kernel templates expect
// of V. For example, rgba8_to_yc_in_blocks<Avx2, ...> runs on these members, and steps of eight
// 16-bit samples go to the 128-bit Sse2 set through Eight.
struct Avx2 {
    static constexpr int32_t lanes8 = 32;
    static constexpr int32_t lanes16 = 16;
    // One RGBA pixel fills a 32-bit lane, so a vector holds eight pixels. whole_vectors rounds
    // each block down to a multiple of this: 70 pixels left give 64, and 13 left give 8.
    static constexpr int32_t lanes32 = 8;
    using Int = __m256i;
    using F32 = __m256;
    using F64 = __m256d;
    using Eight = Sse2;

    // The load is unaligned, so callers may pass any byte offset into a pixel row.
    SIMD_INLINE static Int load(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    SIMD_INLINE static void store(void* p, Int v) {
        _mm256_storeu_si256(static_cast<__m256i*>(p), v);
    }
    SIMD_INLINE static Int zero() {
        return _mm256_setzero_si256();
    }
    SIMD_INLINE static Int set8(int8_t v) {
        return _mm256_set1_epi8(v);
    }
    SIMD_INLINE static Int set16(int16_t v) {
        return _mm256_set1_epi16(v);
    }
    SIMD_INLINE static Int set32(int32_t v) {
        return _mm256_set1_epi32(v);
    }
    SIMD_INLINE static Int add8(Int a, Int b) {
        return _mm256_add_epi8(a, b);
    }
    SIMD_INLINE static Int add16(Int a, Int b) {
        return _mm256_add_epi16(a, b);
    }
    SIMD_INLINE static Int add32(Int a, Int b) {
        return _mm256_add_epi32(a, b);
    }
    SIMD_INLINE static Int sub32(Int a, Int b) {
        return _mm256_sub_epi32(a, b);
    }
    // Sixteen signed 16-bit products are summed in pairs into eight 32-bit lanes. A lane holding
    // (sample, 1) times (factor, rounding) gives sample * factor + rounding in one instruction.
    SIMD_INLINE static Int madd16(Int a, Int b) {
        return _mm256_madd_epi16(a, b);
    }
    template <int bits>
    SIMD_INLINE static Int shift_left32(Int a) {
        return _mm256_slli_epi32(a, bits);
    }
    template <int bits>
    SIMD_INLINE static Int shift_right32(Int a) {
        // The arithmetic shift fills with the sign bit, so negative chroma terms stay negative
        // after scaling.
        return _mm256_srai_epi32(a, bits);
    }
    template <int bits>
    SIMD_INLINE static Int shift_right_logical32(Int a) {
        return _mm256_srli_epi32(a, bits);
    }
    SIMD_INLINE static Int max_u8(Int a, Int b) {
        return _mm256_max_epu8(a, b);
    }
    SIMD_INLINE static Int cmpeq8(Int a, Int b) {
        return _mm256_cmpeq_epi8(a, b);
    }
    SIMD_INLINE static Int cmpgt16(Int a, Int b) {
        return _mm256_cmpgt_epi16(a, b);
    }
    SIMD_INLINE static Int cmpgt32(Int a, Int b) {
        return _mm256_cmpgt_epi32(a, b);
    }
    SIMD_INLINE static Int bit_and(Int a, Int b) {
        return _mm256_and_si256(a, b);
    }
    SIMD_INLINE static Int bit_or(Int a, Int b) {
        return _mm256_or_si256(a, b);
    }
    // ~a & b
    SIMD_INLINE static Int and_not(Int a, Int b) {
        return _mm256_andnot_si256(a, b);
    }
    SIMD_INLINE static bool all_zero(Int a) {
        return _mm256_testz_si256(a, a) != 0;
    }
    SIMD_INLINE static Int unpack_low16(Int a, Int b) {
        return _mm256_unpacklo_epi16(a, b);
    }
    // The upper 64 bits of each 128-bit lane, in both halves of that lane.
    SIMD_INLINE static Int high_half(Int v) {
        // rgba_of pairs a vector with this to interleave each lane's lower and upper eight bytes.
        return _mm256_unpackhi_epi64(v, v);
    }
    // The lower and the upper 128 bits.
    SIMD_INLINE static Sse2::Int low128(Int v) {
        return _mm256_castsi256_si128(v);
    }
    SIMD_INLINE static Sse2::Int high128(Int v) {
        // Index 1 selects the upper 128 bits.
        return _mm256_extracti128_si256(v, 1);
    }
    SIMD_INLINE static Int join128(Sse2::Int low, Sse2::Int high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }
    // 32-bit lanes saturated to 16 bits, in order.
    SIMD_INLINE static Sse2::Int pack32(Int a) {
        // The pack runs on the two halves as separate 128-bit vectors, so lanes 0..7 come out as
        // 16-bit samples 0..7 in order. The in-lane 256-bit pack would put lanes 4..7 after b's
        // first four.
        return _mm_packs_epi32(low128(a), high128(a));
    }
    // 32-bit lanes saturated to 16 bits within each 128-bit lane: a's four
    // below b's four.
    SIMD_INLINE static Int pack32_in_lanes(Int a, Int b) {
        // Each 128-bit lane comes out as a0..a3 b0..b3 in the lower lane and a4..a7 b4..b7 in the
        // upper one. rgba_of relies on that layout.
        return _mm256_packs_epi32(a, b);
    }
    // 16-bit lanes saturated to unsigned bytes, within each 128-bit lane.
    SIMD_INLINE static Int pack_u8(Int a, Int b) {
        // The saturation to 0..255 is the only clamp the SSE2 and AVX2 way back gets for R, G and
        // B.
        return _mm256_packus_epi16(a, b);
    }
    SIMD_INLINE static Int unpack_low8(Int a, Int b) {
        return _mm256_unpacklo_epi8(a, b);
    }
    SIMD_INLINE static void store16_of32(int16_t* p, Int a) {
        // Writes 16 bytes, which is eight samples, into the planar block.
        Sse2::store(p, pack32(a));
    }
    SIMD_INLINE static Int widen16(const int16_t* p) {
        // Reads 16 bytes, which is eight samples, and sign-extends each one into its own 32-bit
        // lane.
        return _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }
    // The low 16 bits of each 32-bit lane, sign-extended in place.
    SIMD_INLINE static Int low16_of32(Int a) {
        // The shift left drops the upper half, and the arithmetic shift back copies bit 15 upward:
        // 0x0001FFFF becomes -1.
        return _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
    }

    SIMD_INLINE static F32 to_f32(Int a) {
        return _mm256_cvtepi32_ps(a);
    }
    SIMD_INLINE static F32 set_f32(float v) {
        return _mm256_set1_ps(v);
    }
    SIMD_INLINE static F32 mul_f32(F32 a, F32 b) {
        return _mm256_mul_ps(a, b);
    }
    SIMD_INLINE static F32 div_f32(F32 a, F32 b) {
        return _mm256_div_ps(a, b);
    }
    SIMD_INLINE static Int truncate_f32(F32 a) {
        // Conversion truncates toward zero rather than using the rounding mode.
        return _mm256_cvttps_epi32(a);
    }

    SIMD_INLINE static F64 set_f64(double v) {
        return _mm256_set1_pd(v);
    }
    SIMD_INLINE static F64 add_f64(F64 a, F64 b) {
        return _mm256_add_pd(a, b);
    }
    SIMD_INLINE static F64 sub_f64(F64 a, F64 b) {
        return _mm256_sub_pd(a, b);
    }
    SIMD_INLINE static F64 mul_f64(F64 a, F64 b) {
        return _mm256_mul_pd(a, b);
    }
    SIMD_INLINE static F64 div_f64(F64 a, F64 b) {
        return _mm256_div_pd(a, b);
    }
    SIMD_INLINE static F64 min_f64(F64 a, F64 b) {
        return _mm256_min_pd(a, b);
    }
    SIMD_INLINE static F64 low_f64(Int a) {
        // The lower four 32-bit lanes become four doubles. high_f64 does the same for the upper
        // four.
        return _mm256_cvtepi32_pd(low128(a));
    }
    SIMD_INLINE static F64 high_f64(Int a) {
        return _mm256_cvtepi32_pd(high128(a));
    }
    SIMD_INLINE static Int truncate_f64(F64 low, F64 high) {
        // _mm256_set_m128i takes the upper half first, so low's four results land in lanes 0..3.
        return _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
    }
};

}  // namespace
}  // namespace yc48_kernels
