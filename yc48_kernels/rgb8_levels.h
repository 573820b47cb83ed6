// SPDX-License-Identifier: GPL-2.0-or-later
// Full-range 8-bit RGB to YC48 levels and back, sample by sample: the host's
// own integer formulas, so that results match what its users see. Every
// form of these conversions (colour/, the RGBA kernels and their vector
// variants) is this arithmetic, from these factors.
#pragma once

#include <algorithm>
#include <cstdint>

namespace yc48_kernels {

// One term of a level: (factor * sample + rounding) >> rgb8_term_bits,
// each term rounded on its own, as the host's conversion does.
struct Rgb8Term {
    int16_t factor;
    int16_t rounding;
};
inline constexpr int rgb8_term_bits = 10;

struct Rgb8ToLevel {
    Rgb8Term r, g, b;
};
inline constexpr Rgb8ToLevel luma_of_rgb8 = {{4918, 354}, {9655, 585}, {1875, 523}};
inline constexpr Rgb8ToLevel blue_difference_of_rgb8 = {{-2775, 240}, {-5449, 515}, {8224, 256}};
inline constexpr Rgb8ToLevel red_difference_of_rgb8 = {{8224, 256}, {-6887, 110}, {-1337, 646}};

inline int32_t rgb8_term(Rgb8Term term, int32_t sample) {
    return (term.factor * sample + term.rounding) >> rgb8_term_bits;
}
inline int16_t level_of_rgb8(const Rgb8ToLevel& f, int32_t r, int32_t g, int32_t b) {
    return static_cast<int16_t>(rgb8_term(f.r, r) + rgb8_term(f.g, g) + rgb8_term(f.b, b));
}

// The way back: a sample is
//   (255 * y + ((cb_part + cr_part + 3) << 10)) >> 12, clamped to 0 .. 255,
// where each part is (factor * level) >> 16.
struct LevelToRgb8 {
    int16_t cb_factor;
    int16_t cr_factor;
};
inline constexpr LevelToRgb8 red8_of = {0, 22881};
inline constexpr LevelToRgb8 green8_of = {-5616, -11655};
inline constexpr LevelToRgb8 blue8_of = {28919, 0};
inline constexpr int16_t rgb8_luma_factor = 255;
inline constexpr int32_t rgb8_chroma_rounding = 3;
inline constexpr int rgb8_part_bits = 16;
inline constexpr int rgb8_chroma_shift = 10;
inline constexpr int rgb8_sample_bits = 12;

inline uint8_t rgb8_of(const LevelToRgb8& f, int32_t y, int32_t cb, int32_t cr) {
    const int32_t chroma =
        ((f.cb_factor * cb) >> rgb8_part_bits) + ((f.cr_factor * cr) >> rgb8_part_bits);
    const int32_t sample =
        (rgb8_luma_factor * y + ((chroma + rgb8_chroma_rounding) << rgb8_chroma_shift)) >>
        rgb8_sample_bits;
    return static_cast<uint8_t>(std::clamp(sample, 0, 255));
}

}  // namespace yc48_kernels
