// SPDX-License-Identifier: GPL-2.0-or-later
#include "colour/colour.h"

#include <algorithm>

#include "yc48_kernels/rgb8_levels.h"
#include "yc48_kernels/rgba_kernels.h"

namespace colour {
namespace {

// Clamps in 64 bits before narrowing, so the int32_t cast is exact for every bound the callers
// pass (the int16_t range, 0..65535 or a sample maximum).
int32_t clamp_int(int64_t v, int64_t lo, int64_t hi) {
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

// Division rounding half up, correct for negative numerators too.
int64_t round_div(int64_t numerator, int64_t denominator) {
    // Computes floor((2n + d) / 2d), which needs a positive denominator. C++ division truncates
    // toward zero, so a negative quotient with a remainder comes out one too high and is lowered.
    // For example, n = -3 and d = 4 give twice = -2 and q = 0, corrected to -1 (-0.75 rounds to
    // -1).
    int64_t twice = 2 * numerator + denominator;
    int64_t d = 2 * denominator;
    int64_t q = twice / d;
    return (twice % d != 0 && twice < 0) ? q - 1 : q;
}

int16_t to_level(int64_t v) {
    return static_cast<int16_t>(clamp_int(v, INT16_MIN, INT16_MAX));
}

// BT.601 luma times 1000, from samples of any range.
int64_t luma_times_1000(int64_t r, int64_t g, int64_t b) {
    return 299 * r + 587 * g + 114 * b;
}

// Each piece fits the int32_t count the RGBA kernels take. A run of 3 * 2^30 pixels goes as three
// calls.
constexpr size_t largest_run = size_t{1} << 30;

struct LimitedRange {
    int64_t black, luma_span, centre, chroma_span, max_sample;
};

// Needs bits >= 8, or the shift is negative. For bits = 10, scale is 4: black 64, luma_span 876,
// centre 512, chroma_span 896 and max_sample 1023.
LimitedRange limited_range(int bits) {
    const int64_t scale = int64_t{1} << (bits - 8);
    return {16 * scale, 219 * scale, 128 * scale, 224 * scale, (int64_t{1} << bits) - 1};
}

}  // namespace

PixelYC rgb8_to_yc(Rgb8 rgb) {
    using namespace yc48_kernels;
    return {level_of_rgb8(luma_of_rgb8, rgb.r, rgb.g, rgb.b),
            level_of_rgb8(blue_difference_of_rgb8, rgb.r, rgb.g, rgb.b),
            level_of_rgb8(red_difference_of_rgb8, rgb.r, rgb.g, rgb.b)};
}

Rgb8 yc_to_rgb8(PixelYC yc) {
    using namespace yc48_kernels;
    return {rgb8_of(red8_of, yc.y, yc.cb, yc.cr), rgb8_of(green8_of, yc.y, yc.cb, yc.cr),
            rgb8_of(blue8_of, yc.y, yc.cb, yc.cr)};
}

// Runs go to the kernel layer's RGBA kernels in pieces they can count.
void rgba8_to_yc(const uint8_t* rgba, PixelYC* yc, size_t pixels) {
    const yc48_kernels::RgbaKernels& kernels = yc48_kernels::process_rgba_kernels();
    for (size_t start = 0; start < pixels; start += largest_run) {
        const auto count = static_cast<int32_t>(std::min(largest_run, pixels - start));
        // Four bytes per pixel, so the byte offset is 4 * start while the PixelYC offset is start.
        kernels.rgba8_to_yc(rgba + 4 * start, yc + start, count);
    }
}

void yc_to_rgba8(const PixelYC* yc, const uint8_t* alpha_source, uint8_t* rgba, size_t pixels) {
    const yc48_kernels::RgbaKernels& kernels = yc48_kernels::process_rgba_kernels();
    for (size_t start = 0; start < pixels; start += largest_run) {
        const auto count = static_cast<int32_t>(std::min(largest_run, pixels - start));
        kernels.yc_to_rgba8(yc + start, alpha_source + 4 * start, rgba + 4 * start, count);
    }
}

// White (65535 in each channel) gives Y = 4096 and Cb = Cr = 0. Pure blue gives Cb = 886 * 4096 /
// 1772 = 2048.
PixelYC rgb16_to_yc(Rgb16 rgb) {
    const int64_t luma = luma_times_1000(rgb.r, rgb.g, rgb.b);
    const int64_t full = 65535;
    return {to_level(round_div(luma * 4096, 1000 * full)),
            to_level(round_div((1000 * int64_t{rgb.b} - luma) * 4096, 1772 * full)),
            to_level(round_div((1000 * int64_t{rgb.r} - luma) * 4096, 1402 * full))};
}

Rgb16 yc_to_rgb16(PixelYC yc) {
    const int64_t y = yc.y, cb = yc.cb, cr = yc.cr;
    // The coefficients are in millionths, so Y = 4096 with no chroma gives 4096e6 millionths,
    // scaled to exactly 65535.
    const int64_t denominator = 4096 * int64_t{1000000};
    auto sample = [&](int64_t millionths) {
        return static_cast<uint16_t>(
            clamp_int(round_div(millionths * 65535, denominator), 0, 65535));
    };
    return {sample(1000000 * y + 1402000 * cr), sample(1000000 * y - 344136 * cb - 714136 * cr),
            sample(1000000 * y + 1772000 * cb)};
}

uint8_t grey8_from_rgb(Rgb8 rgb) {
    // The luma weights sum to 1000, so the result never exceeds the largest input channel and
    // needs no clamp; 255, 255, 255 gives 255.
    return static_cast<uint8_t>(round_div(luma_times_1000(rgb.r, rgb.g, rgb.b), 1000));
}

uint16_t grey16_from_rgb(Rgb16 rgb) {
    return static_cast<uint16_t>(round_div(luma_times_1000(rgb.r, rgb.g, rgb.b), 1000));
}

int16_t limited_luma_to_yc(uint32_t sample, int bits) {
    const int32_t v = static_cast<int32_t>(sample);
    if (bits == 8) {
        // Sample 16 gives (19152 >> 6) - 299 = 0, and 235 gives 4395 - 299 = 4096.
        return static_cast<int16_t>(((v * 1197) >> 6) - 299);
    }
    const LimitedRange range = limited_range(bits);
    return to_level(round_div((v - range.black) * 4096, range.luma_span));
}

int16_t limited_chroma_to_yc(uint32_t sample, int bits) {
    const int32_t v = static_cast<int32_t>(sample);
    if (bits == 8) {
        // Sample 128 gives 164 >> 8 = 0, 240 gives 2048, and 16 gives -2048 because the right
        // shift of a negative value floors.
        return static_cast<int16_t>(((v - 128) * 4681 + 164) >> 8);
    }
    const LimitedRange range = limited_range(bits);
    return to_level(round_div((v - range.centre) * 4096, range.chroma_span));
}

uint32_t yc_to_limited_luma(int32_t level, int bits) {
    if (bits == 8) {
        // Level 4096 gives 897407 >> 12 = 219, plus 16, which is 235. Level 0 gives 16.
        return static_cast<uint32_t>(clamp_int(((level * 219 + 383) >> 12) + 16, 0, 255));
    }
    const LimitedRange range = limited_range(bits);
    return static_cast<uint32_t>(clamp_int(
        round_div(int64_t{level} * range.luma_span, 4096) + range.black, 0, range.max_sample));
}

uint32_t yc_to_limited_chroma(int32_t level, int bits) {
    if (bits == 8) {
        // Level 0 maps to 128; 2048 maps to 240 and -2048 to 16.
        return static_cast<uint32_t>(clamp_int((((level + 2048) * 7 + 66) >> 7) + 16, 0, 255));
    }
    const LimitedRange range = limited_range(bits);
    return static_cast<uint32_t>(clamp_int(
        round_div(int64_t{level} * range.chroma_span, 4096) + range.centre, 0, range.max_sample));
}

void yc_to_limited_luma8_row(const int16_t* levels, uint8_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        // Uses the same arithmetic as the 8-bit branch of yc_to_limited_luma, so each sample
        // matches it.
        const int32_t v = ((levels[i] * 219 + 383) >> 12) + 16;
        samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

void yc_to_limited_chroma8_row(const int16_t* levels, uint8_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        // Uses the same arithmetic as the 8-bit branch of yc_to_limited_chroma.
        const int32_t v = (((levels[i] + 2048) * 7 + 66) >> 7) + 16;
        samples[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

int16_t full_luma_to_yc(uint32_t sample, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    // For 8 bits, 255 gives 4096 and 128 gives 2056.
    return to_level(round_div(int64_t{sample} * 4096, max_sample));
}

int16_t full_chroma_to_yc(uint32_t sample, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    // The centre splits the range unevenly. For 8 bits, 0 gives -2056 and 255 gives 2040.
    return to_level(round_div((int64_t{sample} - (int64_t{1} << (bits - 1))) * 4096, max_sample));
}

uint32_t yc_to_full_luma(int32_t level, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    return static_cast<uint32_t>(
        clamp_int(round_div(int64_t{level} * max_sample, 4096), 0, max_sample));
}

uint32_t yc_to_full_chroma(int32_t level, int bits) {
    const int64_t max_sample = (int64_t{1} << bits) - 1;
    // Level 2048 gives 127.5, which rounds up to 128; adding the centre makes 256, clamped to 255.
    const int64_t centre = int64_t{1} << (bits - 1);
    return static_cast<uint32_t>(
        clamp_int(round_div(int64_t{level} * max_sample, 4096) + centre, 0, max_sample));
}

}  // namespace colour
