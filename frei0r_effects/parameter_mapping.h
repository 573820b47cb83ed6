// SPDX-License-Identifier: GPL-2.0-or-later
// frei0r hands every parameter over as a double in 0..1. A track takes the
// value of its range nearest to the same fraction of the way from its minimum
// to its maximum; a check is on from 0.5 up, as the interface defines booleans.
#pragma once

#include <cstdint>
#include <string>

#include "host_interface/filter_plugin.h"

namespace frei0r_effects {

struct TrackRange {
    int32_t minimum;
    int32_t maximum;
};

// Fractions outside 0..1 count as the nearer end; NaN as the minimum.
int32_t track_value_from_fraction(double fraction, TrackRange range);

// The fraction that track_value_from_fraction maps back onto `value`.
double fraction_from_track_value(int32_t value, TrackRange range);

int32_t check_value_from_fraction(double fraction);
double fraction_from_check_value(int32_t value);

// The explanation a host shows for track `track` or check `check` of
// `table`: the effect's own text, then how the fraction maps onto the
// table's range and the table's default, so that no range is written twice.
std::string track_explanation(const char* text, const FilterTable& table, int32_t track);
std::string check_explanation(const char* text, const FilterTable& table, int32_t check);

}  // namespace frei0r_effects
