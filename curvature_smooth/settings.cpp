// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/settings.h"

#include "curvature_smooth/controls.h"

namespace curvature_smooth {

namespace {

// The stencil that a mode track value selects: 0 and 1 their own, anything
// else the last one.
int stencil_of_mode(int32_t mode) {
    if (mode == 0 || mode == 1) {
        return mode;
    }
    return stencil_count - 1;
}

}  // namespace

// The coefficient is divided by 100.0 rather than multiplied by 0.01: the
// two differ in the last bit for some track values, and the division is the
// rule every result was made with.
Settings derive_settings(const FilterTable& filter) {
    const int32_t* track = filter.track_values;
    return Settings{
        .passes = track[tracks::passes],
        .coefficient = static_cast<double>(track[tracks::coefficient]) / 100.0,
        .stencil = stencil_of_mode(track[tracks::mode]),
        .luma_only = filter.check_values[checks::luma_only] != 0,
    };
}

// Below one pass nothing runs, and the result is the input where it stands.
filter_skeleton::ResultBuffer result_buffer(const Settings& settings) {
    return settings.passes >= 1 && settings.passes % 2 != 0
               ? filter_skeleton::ResultBuffer::work_frame
               : filter_skeleton::ResultBuffer::edit_frame;
}

}  // namespace curvature_smooth
