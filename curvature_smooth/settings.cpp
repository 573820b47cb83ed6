// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/settings.h"

namespace curvature_smooth {

// The coefficient is divided by 100.0 rather than multiplied by 0.01: the
// two differ in the last bit for some track values, and the division is the
// rule every result was made with.
Settings derive_settings(const FilterTable& filter) {
    return Settings{
        filter.track_values[0],
        static_cast<double>(filter.track_values[1]) / 100.0,
        filter.track_values[2],
        filter.check_values[0] != 0,
    };
}

int stencil_mode(int32_t mode) {
    if (mode == 0 || mode == 1) {
        return mode;
    }
    return 2;
}

}  // namespace curvature_smooth
