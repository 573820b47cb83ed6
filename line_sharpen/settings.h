// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "filter_skeleton/frame_call.h"
#include "host_interface/filter_plugin.h"

namespace line_sharpen {

// What the detection pass compares a pixel against, in the units of Y and of
// Cb/Cr. The limits (luma 0..4096, chroma and difference 0..2048) keep each
// one in 16 bits, and for a dark pixel (y < 4096) y + difference stays below
// 6144, so the tests of a pixel have exact 16-bit forms. A non-dark pixel's
// sum may wrap, but its verdict is decided by the darkness test alone.
struct DetectionThresholds {
    int16_t luma;        // dark: y < luma
    int16_t chroma;      // colourless: -chroma <= cb or cr <= chroma
    int16_t difference;  // brighter: y(n) > y + difference
};

// A gain of 1 in the units of SharpenGains, and the largest gain.
inline constexpr int32_t gain_unit = 128;
inline constexpr int32_t most_gain = 2 * gain_unit;

// What the sharpening adds to a marked pixel.
struct SharpenGains {
    int32_t offset_levels;  // the offset in Y units: -2048..2048, steps of 16
    int32_t dark_gain;      // 0..256, in 1/128 steps
    int32_t bright_gain;    // 0..256, in 1/128 steps
};

// The settings of one call, scaled and limited to the ranges the kernels
// expect.
struct Settings {
    DetectionThresholds thresholds;
    SharpenGains gains;
    bool adjust_mode;
};

// Reads the tracks and the check of the host's filter record. Every scaling
// and limit of a setting is applied here.
Settings derive_settings(const FilterTable& filter);

// Where the result ends: in work_frame on every call, in both modes.
filter_skeleton::ResultBuffer result_buffer(const Settings& settings);

}  // namespace line_sharpen
