// SPDX-License-Identifier: GPL-2.0-or-later
// The row kernels written once over a vector class V, instantiated by
// row_sse2.cpp and row_avx2.cpp, each compiled with its own instruction-set
// flags. V is the kernel layer's vocabulary of its instruction set
// (yc48_kernels/x86/vectors_*.h) with the steps below, which each
// instruction set does its own way. The columns a vector step leaves over go
// to the plain kernels through their table, compiled for the base
// instruction set.
//
// V adds to the vocabulary:
//  - or_marks: the low bytes of V::lanes1616 16-bit masks, as 0 or 1, ORed
//    into as many flags;
//  - unmarked_samples: for V::lanes1616 pixels, three vectors of 16-bit
//    masks, all ones in the samples of the pixels whose flag is 0;
//  - pack_eight: eight 32-bit values saturated to 16 bits in one vector of
//    V::Eight.
#pragma once

#include <cstdint>
#include <cstring>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/row_kernels.h"
#include "yc48_kernels/simd.h"

namespace line_sharpen {
namespace {

// The tests of the plain kernel on V::lanes16 columns at once, with 16-bit
// compares (the thresholds' limits keep them exact). A band test
// -t <= v <= t is v > -t - 1 and not v > t.
template <class V>
SIMD_KERNEL_ENTRY void mark_line_pixels(const DetectionRows& rows, int32_t count,
                                        const DetectionThresholds& t, uint8_t* flags) {
    const auto difference = V::set16(t.difference);
    const auto luma = V::set16(t.luma);
    const auto band_low = V::set16(static_cast<int16_t>(-t.chroma - 1));
    const auto band_high = V::set16(t.chroma);
    int32_t i = 0;
    for (; i + V::lanes16 <= count; i += V::lanes16) {
        const auto y = V::load(rows.centre + i + 1);
        const auto limit = V::add16(y, difference);
        auto brighter = [&](const int16_t* p) { return V::cmpgt16(V::load(p), limit); };
        const auto line = V::bit_or(
            V::bit_or(V::bit_and(brighter(rows.above + i), brighter(rows.below + i + 2)),
                      V::bit_and(brighter(rows.above + i + 1), brighter(rows.below + i + 1))),
            V::bit_or(V::bit_and(brighter(rows.above + i + 2), brighter(rows.below + i)),
                      V::bit_and(brighter(rows.centre + i), brighter(rows.centre + i + 2))));
        auto in_band = [&](const int16_t* p) {
            const auto v = V::load(p);
            return V::and_not(V::cmpgt16(v, band_high), V::cmpgt16(v, band_low));
        };
        const auto colourless = V::bit_or(in_band(rows.cb + i + 1), in_band(rows.cr + i + 1));
        const auto dark = V::cmpgt16(luma, y);
        V::or_marks(flags + i, V::bit_and(V::bit_and(line, colourless), dark));
    }
    const DetectionRows rest{rows.above + i, rows.centre + i, rows.below + i, rows.cb + i,
                             rows.cr + i};
    scalar_row_kernels.mark_line_pixels(rest, count - i, t, flags + i);
}

// The verdicts of V::lanes8 blocks at a time: the byte count wraps and
// is compared unsigned, as the plain kernel's is.
template <class V>
SIMD_KERNEL_ENTRY void block_verdicts(const uint8_t* d0, const uint8_t* d1, const uint8_t* d2,
                                      int32_t width, uint8_t* out) {
    constexpr int32_t blocks = V::lanes8;
    const int32_t last_block = width - 3;
    const auto two = V::set8(2);
    const auto ones = V::set8(1);
    int32_t c = 0;
    for (; c + blocks <= last_block + 1; c += blocks) {
        auto count = V::add8(V::add8(V::load(d0 + c), V::load(d0 + c + 1)), V::load(d0 + c + 2));
        for (const uint8_t* d : {d1, d2}) {
            count = V::add8(count, V::load(d + c));
            count = V::add8(count, V::load(d + c + 1));
            count = V::add8(count, V::load(d + c + 2));
        }
        V::store(out + c, V::bit_and(V::cmpeq8(V::max_u8(count, two), count), ones));
    }
    if (c <= last_block) {
        scalar_row_kernels.block_verdicts(d0 + c, d1 + c, d2 + c, width - c, out + c);
    } else {
        out[width - 2] = out[last_block];
        out[width - 1] = out[last_block];
    }
}

// The new luminance of eight pixels, saturated to 16 bits: the plain rule's
// y + offset - ((mean - y) × gain) / 128 with both divisions truncating
// toward zero, done in single precision, exactly. A window sum is below
// 2^20 in magnitude, so it converts exactly and its correctly rounded
// quotient by 25 lies within 2^-9 of the true one, which unless it is an
// integer is at least 1/25 from the next one, so truncation gives the
// integer quotient; the product of a deviation (below 2^16) and a gain (at
// most 256) stays below 2^24 and is exact, and so is its division by 128.
template <class V>
SIMD_INLINE typename V::Eight::Int new_luma_of_eight(const int16_t* luma,
                                                     const int32_t* window_columns,
                                                     const SharpenGains& gains) {
    const auto area = V::set_f32(static_cast<float>(window_size * window_size));
    const auto scale = V::set_f32(1.0f / gain_unit);
    const auto zero = V::set32(0);
    const auto dark_gain = V::set32(gains.dark_gain);
    const auto bright_gain = V::set32(gains.bright_gain);
    const auto offset = V::set32(gains.offset_levels);
    typename V::Int parts[8 / V::lanes32];
    for (int32_t part = 0; part < 8 / V::lanes32; ++part) {
        const int32_t first = part * V::lanes32;
        auto sum = V::load(window_columns + first);
        for (int32_t j = 1; j < window_size; ++j) {
            sum = V::add32(sum, V::load(window_columns + first + j));
        }
        const auto y = V::widen16(luma + first);
        const auto mean = V::truncate_f32(V::div_f32(V::to_f32(sum), area));
        const auto deviation = V::sub32(mean, y);
        const auto above_mean = V::cmpgt32(zero, deviation);
        const auto gain =
            V::bit_or(V::bit_and(above_mean, bright_gain), V::and_not(above_mean, dark_gain));
        const auto product = V::mul_f32(V::to_f32(deviation), V::to_f32(gain));
        parts[part] = V::sub32(V::add32(y, offset), V::truncate_f32(V::mul_f32(product, scale)));
    }
    return V::pack_eight(parts);
}

// Eight pixels from `luma` on, at least one of them marked: the new
// luminance is computed for all eight and stored where the flag is set;
// chroma is cleared where it overflows. Saturation to 16 bits keeps every
// test, which all lie inside the 16-bit range, exact.
template <class V>
SIMD_INLINE void sharpen_eight(const int16_t* luma, PixelYC* target, const uint8_t* flags,
                               const int32_t* window_columns, const SharpenGains& gains) {
    using E = typename V::Eight;
    const auto y = E::load(luma);
    const auto packed = new_luma_of_eight<V>(luma, window_columns, gains);
    const auto top = E::set16(luma_maximum);
    const auto limited = E::min16(E::max16(packed, E::set16(luma_minimum)), top);
    const auto marked = E::cmpgt16(E::widen_low8(E::load_low(flags)), E::zero());
    const auto result = E::bit_or(E::bit_and(marked, limited), E::and_not(marked, y));
    alignas(16) int16_t new_y[8];
    E::store(new_y, result);
    for (int32_t k = 0; k < 8; ++k) {
        target[k].y = new_y[k];
    }
    const int overflowing = E::byte_signs(E::bit_and(marked, E::cmpgt16(packed, top)));
    if (overflowing != 0) {
        for (int32_t k = 0; k < 8; ++k) {
            if ((overflowing >> (2 * k)) & 1) {
                target[k].cb = 0;
                target[k].cr = 0;
            }
        }
    }
}

// The row is copied whole first; then only groups of eight with a marked
// pixel pay for their windows.
template <class V>
SIMD_KERNEL_ENTRY void sharpen_pixels(const PixelYC* source, const int16_t* luma, PixelYC* target,
                                      const uint8_t* flags, const int32_t* window_columns,
                                      int32_t count, const SharpenGains& gains) {
    const int32_t whole = count / 8 * 8;
    std::memcpy(target, source, static_cast<std::size_t>(whole) * sizeof(PixelYC));
    for (int32_t i = 0; i < whole; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, flags + i, sizeof eight);
        if (eight != 0) {
            sharpen_eight<V>(luma + i, target + i, flags + i, window_columns + i, gains);
        }
    }
    scalar_row_kernels.sharpen_pixels(source + whole, luma + whole, target + whole, flags + whole,
                                      window_columns + whole, count - whole, gains);
}

// V::lanes16 pixels, 3 * V::lanes16 samples in three vectors, each sample
// blended with the highlight under the mask of its pixel's flag.
template <class V>
SIMD_KERNEL_ENTRY void paint_pixels(const PixelYC* source, PixelYC* target, const uint8_t* flags,
                                    int32_t count) {
    const auto highlight = V::set16(highlight_value);
    int32_t i = 0;
    for (; i + V::lanes16 <= count; i += V::lanes16) {
        typename V::Int unmarked[3];
        V::unmarked_samples(flags + i, unmarked);
        const auto* from = reinterpret_cast<const int16_t*>(source + i);
        auto* to = reinterpret_cast<int16_t*>(target + i);
        for (int32_t v = 0; v < 3; ++v) {
            const auto samples = V::load(from + v * V::lanes16);
            V::store(to + v * V::lanes16, V::bit_or(V::bit_and(unmarked[v], samples),
                                                    V::and_not(unmarked[v], highlight)));
        }
    }
    scalar_row_kernels.paint_pixels(source + i, target + i, flags + i, count - i);
}

template <class V>
constexpr RowKernels make_row_kernels(const char* name) {
    return RowKernels{
        .name = name,
        .planes = nullptr,
        .mark_line_pixels = mark_line_pixels<V>,
        .block_verdicts = block_verdicts<V>,
        .sharpen_pixels = sharpen_pixels<V>,
        .paint_pixels = paint_pixels<V>,
    };
}

}  // namespace
}  // namespace line_sharpen
