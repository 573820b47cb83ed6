// SPDX-License-Identifier: GPL-2.0-or-later
// Sixteen YC48 pixels (48 samples) and their three planes as vectors of
// sixteen 16-bit samples, by word permutes: sample i of the pixels is plane
// i % 3 of pixel i / 3. Shared by the AVX-512 plane and RGBA kernels.
#pragma once

#include "host_interface/filter_plugin.h"
#include "yc48_kernels/x86/vectors_avx512.h"

namespace yc48_kernels {
namespace {

// The 48 samples of sixteen pixels: the first 32 in one vector, the rest in
// the lower half of a second.
SIMD_INLINE void load_samples(const PixelYC* pixels, __m512i& first, __m512i& rest) {
    const auto* samples = reinterpret_cast<const int16_t*>(pixels);
    first = _mm512_loadu_si512(samples);
    rest =
        _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + 32)));
}

// Plane `plane` (0 Y, 1 Cb, 2 Cr) of sixteen pixels loaded by load_samples.
SIMD_INLINE __m256i plane_of_samples(__m512i first, __m512i rest, int plane) {
    alignas(64) static constexpr int16_t of_plane[3][32] = {
        {0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45},
        {1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 34, 37, 40, 43, 46},
        {2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 32, 35, 38, 41, 44, 47}};
    return _mm512_castsi512_si256(
        _mm512_permutex2var_epi16(first, _mm512_load_si512(of_plane[plane]), rest));
}

// Sixteen whole pixels from their planes. Y and Cb share one source vector
// (indices 0..15 and 16..31), Cr is the second (32..47).
SIMD_INLINE void store_pixels(PixelYC* pixels, __m256i y, __m256i cb, __m256i cr) {
    alignas(64) static constexpr int16_t first_words[32] = {
        0,  16, 32, 1,  17, 33, 2,  18, 34, 3,  19, 35, 4,  20, 36, 5,
        21, 37, 6,  22, 38, 7,  23, 39, 8,  24, 40, 9,  25, 41, 10, 26};
    alignas(64) static constexpr int16_t rest_words[32] = {42, 11, 27, 43, 12, 28, 44, 13,
                                                           29, 45, 14, 30, 46, 15, 31, 47};
    const __m512i luma_blue = _mm512_inserti64x4(_mm512_castsi256_si512(y), cb, 1);
    const __m512i red = _mm512_castsi256_si512(cr);
    auto* samples = reinterpret_cast<int16_t*>(pixels);
    _mm512_storeu_si512(samples,
                        _mm512_permutex2var_epi16(luma_blue, _mm512_load_si512(first_words), red));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(samples + 32),
                        _mm512_castsi512_si256(_mm512_permutex2var_epi16(
                            luma_blue, _mm512_load_si512(rest_words), red)));
}

}  // namespace
}  // namespace yc48_kernels
