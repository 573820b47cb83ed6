// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "filter_skeleton/frame_call.h"
#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// The stencils of the curvature update (curvature_step.h): modes 0, 1, 2.
inline constexpr int stencil_count = 3;

// The settings of one call, read afresh from the host's filter record.
struct Settings {
    int32_t passes;      // none below 1
    double coefficient;  // track value / 100.0
    int stencil;         // 0, 1 or 2
    bool luma_only;      // Y only, or Y, Cb and Cr
};

// Reads the tracks and the check of the host's filter record. The values
// are taken as they are: a count below 1 runs no pass, any coefficient is
// used unchanged, and a mode track other than 0 and 1 selects stencil 2.
Settings derive_settings(const FilterTable& filter);

// Where the result of `settings.passes` passes ends: each pass writes the
// buffer that the one before read, starting from work_frame.
filter_skeleton::ResultBuffer result_buffer(const Settings& settings);

}  // namespace curvature_smooth
