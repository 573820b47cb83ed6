// SPDX-License-Identifier: GPL-2.0-or-later
// frei0r hands every parameter over as a double in 0..1. A track's fraction
// is its value in thousandths: value / 1000, and 0.5 + value / 1000 for a
// range that reaches below zero. Every value thus has a fraction of at most
// three decimals, which hosts that print six significant digits (MLT, and
// Kdenlive through it) store exactly and which, scaled by 1000, gives the
// value back exactly: an editor that truncates the product to show it (as
// Kdenlive's integer fields do) still shows the value that was typed. A
// fraction takes the nearest value, and one outside the range the nearer
// end. A check is on from 0.5 up, as the interface defines booleans.
#pragma once

#include <cstdint>
#include <string>

#include "host_interface/filter_plugin.h"

namespace frei0r_effects {

struct TrackRange {
    int32_t minimum;
    int32_t maximum;
};

// The number of steps of a whole fraction 0..1.
inline constexpr int32_t fraction_steps = 1000;

// The value that fraction 0 names: 0, or -500 for a range below zero.
int32_t fraction_base(TrackRange range);

// Whether every value of the range has a fraction in 0..1.
bool has_fractions(TrackRange range);

// NaN counts as the minimum.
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
