// SPDX-License-Identifier: GPL-2.0-or-later
// AVX-512 (F, BW, VL) plane kernels: sixteen pixels per step, by word
// permutes. Byte-exact masked stores write the Y of interleaved pixels
// without touching Cb or Cr.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/planes_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_avx512.h"

namespace yc48_kernels {
namespace {

struct PlanesAvx512 : Avx512 {
    // The 48 samples of sixteen pixels: the first 32 in one vector, the
    // rest in the lower half of a second.
    SIMD_INLINE static void load_samples(const PixelYC* pixels, Int& first, Int& rest) {
        const auto* samples = reinterpret_cast<const int16_t*>(pixels);
        first = _mm512_loadu_si512(samples);
        rest = _mm512_castsi256_si512(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32)));
    }

    // Y of sixteen pixels: samples 0, 3, ..., 45 of the 48 they hold.
    static constexpr int32_t gathered_pixels = 16;
    SIMD_INLINE static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        Int first, rest;
        load_samples(pixels, first, rest);
        alignas(64) static constexpr int16_t every_third[32] = {0,  3,  6,  9,  12, 15, 18, 21,
                                                                24, 27, 30, 33, 36, 39, 42, 45};
        const __m512i y = _mm512_permutex2var_epi16(first, _mm512_load_si512(every_third), rest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_castsi512_si256(y));
    }

    // Spreads sixteen Y values to every third sample and stores only those
    // samples (and only those of the first `count` pixels).
    SIMD_INLINE static void scatter_luma(PixelYC* dst, const int16_t* in, int32_t count) {
        alignas(64) static constexpr int16_t first_words[32] = {0, 0, 0, 1, 0, 0, 2, 0, 0,  3, 0,
                                                                0, 4, 0, 0, 5, 0, 0, 6, 0,  0, 7,
                                                                0, 0, 8, 0, 0, 9, 0, 0, 10, 0};
        alignas(64) static constexpr int16_t rest_words[32] = {0, 11, 0,  0, 12, 0,  0, 13,
                                                               0, 0,  14, 0, 0,  15, 0, 0};
        const __m512i spread_first = _mm512_load_si512(first_words);
        const __m512i spread_rest = _mm512_load_si512(rest_words);
        constexpr uint32_t y_first = 0x49249249u;  // samples 0, 3, ..., 30
        constexpr uint32_t y_rest = 0x2492u;       // samples 33, 36, ..., 45
        constexpr int32_t step = 16;
        for (int32_t x = 0; x < count; x += step) {
            const int32_t pixels = count - x < step ? count - x : step;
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
    SIMD_INLINE static void split_vector(const PixelYC* pixels, int16_t* y, int16_t* cb,
                                         int16_t* cr) {
        Int first, rest;
        load_samples(pixels, first, rest);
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
    SIMD_INLINE static void merge_vector(PixelYC* pixels, const int16_t* y, const int16_t* cb,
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
};

}  // namespace

constinit const PlaneKernels avx512_plane_kernels = make_plane_kernels<PlanesAvx512>("avx512");

}  // namespace yc48_kernels

#endif
