// SPDX-License-Identifier: GPL-2.0-or-later
#include "frei0r_effects/parameter_mapping.h"

#include <algorithm>
#include <cmath>

namespace frei0r_effects {

// A range with any negative end is centred on fraction 0.5: for -100..100 the base is -500, so
// value 0 is fraction 0.5.
int32_t fraction_base(TrackRange range) {
    return range.minimum < 0 ? -fraction_steps / 2 : 0;
}

// Example: -600..0 fails, since -600 lies below the base -500; 0..1001 fails past 1000.
bool has_fractions(TrackRange range) {
    const int32_t base = fraction_base(range);
    return range.minimum <= range.maximum && range.minimum >= base &&
           range.maximum <= base + fraction_steps;
}

int32_t track_value_from_fraction(double fraction, TrackRange range) {
    if (std::isnan(fraction)) {
        return range.minimum;
    }
    // Clamped first, so that the product stays small; halves round up.
    const double steps = std::floor(std::clamp(fraction, 0.0, 1.0) * fraction_steps + 0.5);
    // Example: 0.75 with base -500 gives 750 steps, value 250; the final clamp keeps in-range
    // fractions that name out-of-range values at the nearer end.
    const int32_t value = fraction_base(range) + static_cast<int32_t>(steps);
    return std::clamp(value, range.minimum, range.maximum);
}

double fraction_from_track_value(int32_t value, TrackRange range) {
    // Widened to 64 bits so the subtraction cannot overflow.
    return static_cast<double>(int64_t{value} - fraction_base(range)) / fraction_steps;
}

int32_t check_value_from_fraction(double fraction) {
    // NaN compares false, so it reads as off.
    return fraction >= 0.5 ? 1 : 0;
}

double fraction_from_check_value(int32_t value) {
    return value != 0 ? 1.0 : 0.0;
}

std::string track_explanation(const char* text, const FilterTable& table, int32_t track) {
    const TrackRange range{table.track_minimums[track], table.track_maximums[track]};
    // Example: "text (-100..100, default 0, given as 0.5 + value / 1000)".
    return std::string(text) + " (" + std::to_string(range.minimum) + ".." +
           std::to_string(range.maximum) + ", default " +
           std::to_string(table.track_defaults[track]) + ", given as " +
           (fraction_base(range) == 0 ? "value / 1000)" : "0.5 + value / 1000)");
}

std::string check_explanation(const char* text, const FilterTable& table, int32_t check) {
    return std::string(text) +
           (table.check_defaults[check] != 0 ? " (default on)" : " (default off)");
}

}  // namespace frei0r_effects
