// SPDX-License-Identifier: GPL-2.0-or-later
// AVX-512 (F, BW, VL) plane kernels: sixteen pixels per step, by word
// permutes (pixels_avx512.h). Byte-exact masked stores write the Y of interleaved pixels
// without touching Cb or Cr.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/pixels_avx512.h"
#include "yc48_kernels/x86/planes_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_avx512.h"

namespace yc48_kernels {
namespace {

struct PlanesAvx512 : Avx512 {
    // Y of sixteen pixels: samples 0, 3, ..., 45 of the 48 they hold.
    static constexpr int32_t gathered_pixels = 16;
    SIMD_INLINE static void gather_luma_vector(const PixelYC* pixels, int16_t* out) {
        Int first, rest;
        load_samples(pixels, first, rest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), plane_of_samples(first, rest, 0));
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

    // Sixteen pixels into three planes and back (pixels_avx512.h).
    static constexpr int32_t split_pixels = 16;
    SIMD_INLINE static void split_vector(const PixelYC* pixels, int16_t* y, int16_t* cb,
                                         int16_t* cr) {
        Int first, rest;
        load_samples(pixels, first, rest);
        int16_t* const out[3] = {y, cb, cr};
        for (int p = 0; p < 3; ++p) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[p]),
                                plane_of_samples(first, rest, p));
        }
    }
    SIMD_INLINE static void merge_vector(PixelYC* pixels, const int16_t* y, const int16_t* cb,
                                         const int16_t* cr) {
        const auto plane = [](const int16_t* p) SIMD_LAMBDA_INLINE {
            return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        };
        store_pixels(pixels, plane(y), plane(cb), plane(cr));
    }
};

}  // namespace

constinit const PlaneKernels avx512_plane_kernels = make_plane_kernels<PlanesAvx512>("avx512");

}  // namespace yc48_kernels

#endif
