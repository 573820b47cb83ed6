// SPDX-License-Identifier: GPL-2.0-or-later
// AVX-512 (F, BW, VL) segment kernels: sixteen samples per vector. Byte-exact
// masked stores write the Y of interleaved pixels without touching Cb or Cr.
#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 headers build their "undefined" vectors from themselves,
// which trips these warnings inside the headers on every cast and extract.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include "curvature_smooth/x86/segment_simd.h"
#include "curvature_smooth/x86/simd_kernels.h"

namespace curvature_smooth {
namespace {

// Bits 0 .. n-1 of a 32-bit mask, n in 0..32.
inline uint32_t low_bits(int32_t n) {
    return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
}

struct Avx512 {
    static constexpr int32_t lanes = 16;
    using I32 = __m512i;
    using F64 = __m512d;

    static I32 load(const int16_t* p) {
        return _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    static I32 add(I32 a, I32 b) {
        return _mm512_add_epi32(a, b);
    }
    static I32 sub(I32 a, I32 b) {
        return _mm512_sub_epi32(a, b);
    }
    static I32 bit_or(I32 a, I32 b) {
        return _mm512_or_si512(a, b);
    }
    static bool all_zero(I32 a) {
        return _mm512_test_epi32_mask(a, a) == 0;
    }

    static F64 set(double v) {
        return _mm512_set1_pd(v);
    }
    static F64 add(F64 a, F64 b) {
        return _mm512_add_pd(a, b);
    }
    static F64 sub(F64 a, F64 b) {
        return _mm512_sub_pd(a, b);
    }
    static F64 mul(F64 a, F64 b) {
        return _mm512_mul_pd(a, b);
    }
    static F64 div(F64 a, F64 b) {
        return _mm512_div_pd(a, b);
    }
    static F64 min(F64 a, F64 b) {
        return _mm512_min_pd(a, b);
    }
    static F64 low_f64(I32 a) {
        return _mm512_cvtepi32_pd(_mm512_castsi512_si256(a));
    }
    static F64 high_f64(I32 a) {
        return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(a, 1));
    }
    static I32 truncate(F64 lo, F64 hi) {
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(lo)),
                                  _mm512_cvttpd_epi32(hi), 1);
    }

    // Y of sixteen pixels: samples 0, 3, ..., 45 of the 48 they hold.
    static constexpr int32_t gathered_pixels = 16;
    static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        const auto* samples = reinterpret_cast<const int16_t*>(pixels);
        const __m512i first = _mm512_loadu_si512(samples);
        const __m512i rest = _mm512_castsi256_si512(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32)));
        alignas(64) static constexpr int16_t every_third[32] = {0,  3,  6,  9,  12, 15, 18, 21,
                                                                24, 27, 30, 33, 36, 39, 42, 45};
        const __m512i y = _mm512_permutex2var_epi16(first, _mm512_load_si512(every_third), rest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(y));
    }

    // Spreads sixteen Y values to every third sample and stores only those
    // samples (and only those of the first `count` pixels): byte-exact
    // masked stores leave Cb and Cr alone.
    static void scatter_luma(PixelYC* dst, const int16_t* in, int32_t count) {
        alignas(64) static constexpr int16_t first_words[32] = {0, 0, 0, 1, 0, 0, 2, 0, 0,  3, 0,
                                                                0, 4, 0, 0, 5, 0, 0, 6, 0,  0, 7,
                                                                0, 0, 8, 0, 0, 9, 0, 0, 10, 0};
        alignas(64) static constexpr int16_t rest_words[32] = {0, 11, 0,  0, 12, 0,  0, 13,
                                                               0, 0,  14, 0, 0,  15, 0, 0};
        const __m512i spread_first = _mm512_load_si512(first_words);
        const __m512i spread_rest = _mm512_load_si512(rest_words);
        constexpr uint32_t y_first = 0x49249249u;  // samples 0, 3, ..., 30
        constexpr uint32_t y_rest = 0x2492u;       // samples 33, 36, ..., 45
        for (int32_t x = 0; x < count; x += lanes) {
            const int32_t pixels = count - x < lanes ? count - x : lanes;
            const int32_t samples = 3 * pixels;
            const __m512i values = _mm512_castsi256_si512(
                _mm256_maskz_loadu_epi16(static_cast<__mmask16>(low_bits(pixels)), in + x));
            auto* out = reinterpret_cast<int16_t*>(dst + x);
            _mm512_mask_storeu_epi16(out, y_first & low_bits(samples),
                                     _mm512_permutexvar_epi16(spread_first, values));
            _mm256_mask_storeu_epi16(
                out + 32,
                static_cast<__mmask16>(y_rest & low_bits(samples > 32 ? samples - 32 : 0)),
                _mm512_castsi512_si256(_mm512_permutexvar_epi16(spread_rest, values)));
        }
    }

    // Sixteen pixels (48 samples) into three planes and back: sample i of the
    // pixels is plane i % 3 of pixel i / 3.
    static constexpr int32_t split_pixels = 16;
    static void split_vector(const PixelYC* pixels, int16_t* y, int16_t* cb, int16_t* cr) {
        const auto* samples = reinterpret_cast<const int16_t*>(pixels);
        const __m512i first = _mm512_loadu_si512(samples);
        const __m512i rest = _mm512_castsi256_si512(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32)));
        alignas(64) static constexpr int16_t of_plane[3][32] = {
            {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45},
            {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46},
            {2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47}};
        int16_t* const out[3] = {y, cb, cr};
        for (int p = 0; p < 3; ++p) {
            const __m512i v =
                _mm512_permutex2var_epi16(first, _mm512_load_si512(of_plane[p]), rest);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[p]), _mm512_castsi512_si256(v));
        }
    }
    // Y and Cb share one source vector (indices 0..15 and 16..31), Cr is the
    // second (32..47).
    static void merge_vector(PixelYC* pixels, const int16_t* y, const int16_t* cb,
                             const int16_t* cr) {
        alignas(64) static constexpr int16_t first_words[32] = {
            0,  16, 32, 1,  17, 33, 2,  18, 34, 3,  19, 35, 4,  20, 36, 5,
            21, 37, 6,  22, 38, 7,  23, 39, 8,  24, 40, 9,  25, 41, 10, 26};
        alignas(64) static constexpr int16_t rest_words[32] = {42, 11, 27, 43, 12, 28, 44, 13,
                                                               29, 45, 14, 30, 46, 15, 31, 47};
        const __m512i luma_blue = _mm512_inserti64x4(
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y))),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb)), 1);
        const __m512i red =
            _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr)));
        auto* samples = reinterpret_cast<int16_t*>(pixels);
        _mm512_storeu_si512(
            samples, _mm512_permutex2var_epi16(luma_blue, _mm512_load_si512(first_words), red));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 32),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi16(
                                luma_blue, _mm512_load_si512(rest_words), red)));
    }

    // vpmovdw keeps the low 16 bits: exactly the reduction to a sample.
    static void store_clamped(int16_t* out, I32 r, const int16_t* lower, const int16_t* upper) {
        __m256i v = _mm512_cvtepi32_epi16(r);
        v = _mm256_max_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower)));
        v = _mm256_min_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(upper)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), v);
    }
};

}  // namespace

constinit const SegmentKernels avx512_segment_kernels = make_segment_kernels<Avx512>("avx512");

}  // namespace curvature_smooth

#endif
