// SPDX-License-Identifier: GPL-2.0-or-later
// The RGBA kernels written once over a vector class V of 32-bit lanes
// (vectors_*.h), one pixel a lane, instantiated by rgba_sse2.cpp,
// rgba_avx2.cpp and rgba_avx512.cpp. A term of rgb8_levels.h is one 16-bit
// multiply-add of the lane (sample below, 1 above) with (factor below,
// rounding above), shifted on its own; the way back multiplies
// sign-extended levels by factors with nothing above, so the sign never
// counts. Tails shorter than a vector go to the plain kernels.
//
// The SSE2 and AVX2 kernels trade YC48 pixels through planar rows of one
// block on the stack, which the plane kernels of their level split and
// merge; V provides pack32_in_lanes, pack_u8, unpack_low8 and
// store16_of32 for them.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "yc48_kernels/plane_kernels.h"
#include "yc48_kernels/rgb8_levels.h"
#include "yc48_kernels/rgba_kernels.h"
#include "yc48_kernels/simd.h"

namespace yc48_kernels {
namespace {

// A 32-bit lane with `low` in its lower and `high` in its upper 16 bits.
template <class V>
SIMD_INLINE typename V::Int pair16(int16_t low, int16_t high) {
    return V::set32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 |
                                         static_cast<uint16_t>(low)));
}

template <class V>
SIMD_INLINE typename V::Int term_of(typename V::Int sample_and_one, Rgb8Term term) {
    return V::template shift_right32<rgb8_term_bits>(
        V::madd16(sample_and_one, pair16<V>(term.factor, term.rounding)));
}

template <class V>
SIMD_INLINE typename V::Int level_of(const Rgb8ToLevel& f, typename V::Int r, typename V::Int g,
                                     typename V::Int b) {
    return V::add32(V::add32(term_of<V>(r, f.r), term_of<V>(g, f.g)), term_of<V>(b, f.b));
}

// Y, Cb and Cr of the pixels of one vector of R, G, B, A bytes.
template <class V>
SIMD_INLINE void levels_of_rgba(typename V::Int pixels, typename V::Int& y, typename V::Int& cb,
                                typename V::Int& cr) {
    using Int = typename V::Int;
    const Int byte = V::set32(0xFF);
    const Int one_above = V::set32(0x10000);
    const Int r = V::bit_or(V::bit_and(pixels, byte), one_above);
    const Int g =
        V::bit_or(V::bit_and(V::template shift_right_logical32<8>(pixels), byte), one_above);
    const Int b =
        V::bit_or(V::bit_and(V::template shift_right_logical32<16>(pixels), byte), one_above);
    y = level_of<V>(luma_of_rgb8, r, g, b);
    cb = level_of<V>(blue_difference_of_rgb8, r, g, b);
    cr = level_of<V>(red_difference_of_rgb8, r, g, b);
}

// One sample of R, G or B before its clamp, from rgb8_luma_factor * y and
// the sign-extended Cb and Cr.
template <class V>
SIMD_INLINE typename V::Int unclamped_rgb8(const LevelToRgb8& f, typename V::Int scaled_y,
                                           typename V::Int cb, typename V::Int cr) {
    using Int = typename V::Int;
    Int chroma = V::set32(rgb8_chroma_rounding);
    if (f.cb_factor != 0) {
        chroma = V::add32(chroma, V::template shift_right32<rgb8_part_bits>(
                                      V::madd16(cb, pair16<V>(f.cb_factor, 0))));
    }
    if (f.cr_factor != 0) {
        chroma = V::add32(chroma, V::template shift_right32<rgb8_part_bits>(
                                      V::madd16(cr, pair16<V>(f.cr_factor, 0))));
    }
    return V::template shift_right32<rgb8_sample_bits>(
        V::add32(scaled_y, V::template shift_left32<rgb8_chroma_shift>(chroma)));
}

template <class V>
SIMD_INLINE typename V::Int scaled_luma(typename V::Int y) {
    return V::madd16(y, pair16<V>(rgb8_luma_factor, 0));
}

// The alpha byte of each 32-bit pixel.
inline constexpr int32_t alpha_bits = static_cast<int32_t>(0xFF000000u);

// Pixels of clamped R, G, B and the alpha of `alpha_source`'s pixels. The
// packs clamp: in each 128-bit lane they give four R, four G, four B and
// four zero bytes, and two interleavings put each pixel's bytes together.
template <class V>
SIMD_INLINE typename V::Int rgba_of(typename V::Int r, typename V::Int g, typename V::Int b,
                                    typename V::Int alpha_source) {
    using Int = typename V::Int;
    const Int planar = V::pack_u8(V::pack32_in_lanes(r, g), V::pack32_in_lanes(b, V::zero()));
    const Int paired = V::unpack_low8(planar, V::high_half(planar));
    const Int pixels = V::unpack_low8(paired, V::high_half(paired));
    return V::bit_or(pixels, V::bit_and(alpha_source, V::set32(alpha_bits)));
}

// Pixels a block of planar rows holds.
constexpr int32_t rgba_block_pixels = 64;

// The pixels of the next block: whole vectors of the `left` pixels.
template <class V>
SIMD_INLINE int32_t whole_vectors(int32_t left) {
    const int32_t whole = left - left % V::lanes32;
    return whole < rgba_block_pixels ? whole : rgba_block_pixels;
}

template <class V, const PlaneKernels& planes>
SIMD_KERNEL_ENTRY void rgba8_to_yc_in_blocks(const uint8_t* rgba, PixelYC* yc, int32_t count) {
    using Int = typename V::Int;
    alignas(64) int16_t y[rgba_block_pixels], cb[rgba_block_pixels], cr[rgba_block_pixels];
    int32_t i = 0;
    while (count - i >= V::lanes32) {
        const int32_t block = whole_vectors<V>(count - i);
        for (int32_t j = 0; j < block; j += V::lanes32) {
            Int ly, lcb, lcr;
            levels_of_rgba<V>(V::load(rgba + 4 * (i + j)), ly, lcb, lcr);
            V::store16_of32(y + j, ly);
            V::store16_of32(cb + j, lcb);
            V::store16_of32(cr + j, lcr);
        }
        planes.merge_planes(yc + i, y, cb, cr, block);
        i += block;
    }
    scalar_rgba_kernels.rgba8_to_yc(rgba + 4 * i, yc + i, count - i);
}

template <class V, const PlaneKernels& planes>
SIMD_KERNEL_ENTRY void yc_to_rgba8_in_blocks(const PixelYC* yc, const uint8_t* alpha_source,
                                             uint8_t* rgba, int32_t count) {
    using Int = typename V::Int;
    alignas(64) int16_t y[rgba_block_pixels], cb[rgba_block_pixels], cr[rgba_block_pixels];
    int32_t i = 0;
    while (count - i >= V::lanes32) {
        const int32_t block = whole_vectors<V>(count - i);
        planes.split_planes(yc + i, block, y, cb, cr);
        for (int32_t j = 0; j < block; j += V::lanes32) {
            const Int scaled_y = scaled_luma<V>(V::widen16(y + j));
            const Int lcb = V::widen16(cb + j);
            const Int lcr = V::widen16(cr + j);
            const int32_t at = 4 * (i + j);
            const Int alpha = V::load(alpha_source + at);
            V::store(rgba + at, rgba_of<V>(unclamped_rgb8<V>(red8_of, scaled_y, lcb, lcr),
                                           unclamped_rgb8<V>(green8_of, scaled_y, lcb, lcr),
                                           unclamped_rgb8<V>(blue8_of, scaled_y, lcb, lcr), alpha));
        }
        i += block;
    }
    scalar_rgba_kernels.yc_to_rgba8(yc + i, alpha_source + 4 * i, rgba + 4 * i, count - i);
}

}  // namespace
}  // namespace yc48_kernels
