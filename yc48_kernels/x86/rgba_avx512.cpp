// SPDX-License-Identifier: GPL-2.0-or-later
// AVX-512 (F, BW, VL) RGBA kernels: sixteen pixels a step, with no planar
// block between: the 32-bit lanes of Y, Cb and Cr are narrowed and
// interleaved by word permutes (pixels_avx512.h), and the way back widens
// each plane to a pixel a lane and clamps there.
#if defined(__x86_64__) || defined(__i386__)

#include "yc48_kernels/x86/pixels_avx512.h"
#include "yc48_kernels/x86/rgba_simd.h"
#include "yc48_kernels/x86/simd_tables.h"
#include "yc48_kernels/x86/vectors_avx512.h"

namespace yc48_kernels {
namespace {

constexpr int32_t step_pixels = Avx512::lanes32;

SIMD_KERNEL_ENTRY void rgba8_to_yc(const uint8_t* rgba, PixelYC* yc, int32_t count) {
    int32_t i = 0;
    for (; i + step_pixels <= count; i += step_pixels) {
        __m512i y, cb, cr;
        levels_of_rgba<Avx512>(_mm512_loadu_si512(rgba + 4 * i), y, cb, cr);
        // Every level fits in 16 bits, so the narrowing keeps it whole.
        store_pixels(yc + i, _mm512_cvtepi32_epi16(y), _mm512_cvtepi32_epi16(cb),
                     _mm512_cvtepi32_epi16(cr));
    }
    scalar_rgba_kernels.rgba8_to_yc(rgba + 4 * i, yc + i, count - i);
}

SIMD_INLINE __m512i clamped_rgb8(const LevelToRgb8& f, __m512i scaled_y, __m512i cb, __m512i cr) {
    return _mm512_max_epi32(
        _mm512_min_epi32(unclamped_rgb8<Avx512>(f, scaled_y, cb, cr), _mm512_set1_epi32(255)),
        _mm512_setzero_si512());
}

SIMD_KERNEL_ENTRY void yc_to_rgba8(const PixelYC* yc, const uint8_t* alpha_source, uint8_t* rgba,
                                   int32_t count) {
    int32_t i = 0;
    for (; i + step_pixels <= count; i += step_pixels) {
        __m512i first, rest;
        load_samples(yc + i, first, rest);
        const __m512i scaled_y =
            scaled_luma<Avx512>(_mm512_cvtepi16_epi32(plane_of_samples(first, rest, 0)));
        const __m512i cb = _mm512_cvtepi16_epi32(plane_of_samples(first, rest, 1));
        const __m512i cr = _mm512_cvtepi16_epi32(plane_of_samples(first, rest, 2));
        const __m512i alpha = _mm512_and_si512(_mm512_loadu_si512(alpha_source + 4 * i),
                                               _mm512_set1_epi32(alpha_bits));
        const __m512i red = clamped_rgb8(red8_of, scaled_y, cb, cr);
        const __m512i green = _mm512_slli_epi32(clamped_rgb8(green8_of, scaled_y, cb, cr), 8);
        const __m512i blue = _mm512_slli_epi32(clamped_rgb8(blue8_of, scaled_y, cb, cr), 16);
        _mm512_storeu_si512(rgba + 4 * i, _mm512_or_si512(_mm512_or_si512(red, green),
                                                          _mm512_or_si512(blue, alpha)));
    }
    scalar_rgba_kernels.yc_to_rgba8(yc + i, alpha_source + 4 * i, rgba + 4 * i, count - i);
}

}  // namespace

constinit const RgbaKernels avx512_rgba_kernels = {
    .name = "avx512",
    .rgba8_to_yc = rgba8_to_yc,
    .yc_to_rgba8 = yc_to_rgba8,
};

}  // namespace yc48_kernels

#endif
