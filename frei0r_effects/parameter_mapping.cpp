// SPDX-License-Identifier: GPL-2.0-or-later
#include "frei0r_effects/parameter_mapping.h"

#include <cmath>

namespace frei0r_effects {
namespace {

int64_t span(TrackRange range) {
    return int64_t{range.maximum} - range.minimum;
}

}  // namespace

int32_t track_value_from_fraction(double fraction, TrackRange range) {
    if (!(fraction > 0.0)) {
        return range.minimum;  // also NaN
    }
    if (fraction >= 1.0) {
        return range.maximum;
    }
    // Halves round up; the product is exact enough that every fraction
    // written by fraction_from_track_value lands on its own step.
    const int64_t steps =
        static_cast<int64_t>(std::floor(fraction * static_cast<double>(span(range)) + 0.5));
    return static_cast<int32_t>(range.minimum + steps);
}

double fraction_from_track_value(int32_t value, TrackRange range) {
    if (span(range) <= 0) {
        return 0.0;
    }
    return static_cast<double>(int64_t{value} - range.minimum) / static_cast<double>(span(range));
}

int32_t check_value_from_fraction(double fraction) {
    return fraction >= 0.5 ? 1 : 0;
}

double fraction_from_check_value(int32_t value) {
    return value != 0 ? 1.0 : 0.0;
}

std::string track_explanation(const char* text, const FilterTable& table, int32_t track) {
    return std::string(text) + " (0..1 maps onto " + std::to_string(table.track_minimums[track]) +
           ".." + std::to_string(table.track_maximums[track]) + ", default " +
           std::to_string(table.track_defaults[track]) + ")";
}

std::string check_explanation(const char* text, const FilterTable& table, int32_t check) {
    return std::string(text) +
           (table.check_defaults[check] != 0 ? " (default on)" : " (default off)");
}

}  // namespace frei0r_effects
