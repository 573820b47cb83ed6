// SPDX-License-Identifier: GPL-2.0-or-later
// A luma invert: each pixel on its own, in place in edit_frame.
#pragma once

#include <cstdint>
#include <optional>

#include "filter_skeleton/frame_call.h"
#include "filter_skeleton/frame_plan.h"
#include "host_interface/filter_plugin.h"

namespace example_filter {

struct Settings {
    int32_t strength;  // percent, 0..100
    bool colour;       // the colour differences are inverted too
};

// The strength limited to 0..100; a check is on when it is not 0.
Settings derive_settings(const FilterTable& record);

// The result stays in edit_frame: the pass works in place.
filter_skeleton::ResultBuffer result_buffer(const Settings& settings);

// One phase over bands of rows of edit_frame.
std::optional<filter_skeleton::FramePlan> plan_frame(const Settings& settings,
                                                     const FrameInfo& frame);

// y moves by (4096 - 2y) * strength / 100 (truncated toward zero), and with
// `colour` cb and cr change sign; every result is clamped to its range.
void invert_row(PixelYC* row, int32_t width, const Settings& settings);

}  // namespace example_filter
