// SPDX-License-Identifier: GPL-2.0-or-later
#include "line_sharpen/settings.h"

#include <algorithm>

#include "line_sharpen/controls.h"

namespace line_sharpen {

namespace {

// Slider values that stand for levels move in steps of 16 Y units.
constexpr int64_t level_step = 16;

// The difference threshold and the offset reach half the luminance range
// either way.
constexpr int32_t half_luma_range = luma_maximum / 2;

// The product is formed in 64 bits so that no 32-bit track value can
// overflow before the limit.
int32_t scaled_level(int32_t track_value, int32_t lower_limit, int32_t upper_limit) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(track_value * level_step, lower_limit, upper_limit));
}

int16_t threshold(int32_t track_value, int32_t upper_limit) {
    return static_cast<int16_t>(scaled_level(track_value, 0, upper_limit));
}

}  // namespace

Settings derive_settings(const FilterTable& filter) {
    const int32_t* track = filter.track_values;
    Settings settings{};
    settings.thresholds.luma = threshold(track[tracks::luma_threshold], luma_maximum);
    settings.thresholds.chroma = threshold(track[tracks::chroma_threshold], chroma_maximum);
    settings.thresholds.difference =
        threshold(track[tracks::difference_threshold], half_luma_range);
    settings.gains.bright_gain = std::clamp(track[tracks::bright_gain], 0, most_gain);
    settings.gains.dark_gain = std::clamp(track[tracks::dark_gain], 0, most_gain);
    // -128..128 steps of 16.
    settings.gains.offset_levels =
        scaled_level(track[tracks::offset], -half_luma_range, half_luma_range);
    settings.adjust_mode = filter.check_values[checks::adjust_mode] != 0;
    return settings;
}

filter_skeleton::ResultBuffer result_buffer(const Settings&) {
    return filter_skeleton::ResultBuffer::work_frame;
}

}  // namespace line_sharpen
