// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace curvature_smooth {

// The settings of one call, read afresh from the host's filter record.
struct Settings {
    int32_t passes;      // none below 1
    double coefficient;  // track value / 100.0
    int32_t mode;        // the track value; stencil_mode() says which stencil it selects
    bool luma_only;      // Y only, or Y, Cb and Cr
};

// Reads tracks 0..2 and check 0 of the host's filter record. The values are
// taken as they are: a count below 1 runs no pass, and any coefficient is
// used unchanged.
Settings derive_settings(const FilterTable& filter);

// The stencil that `mode` selects: 0 and 1 their own, anything else mode 2.
int stencil_mode(int32_t mode);

}  // namespace curvature_smooth
