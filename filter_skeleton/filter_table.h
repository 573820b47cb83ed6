// SPDX-License-Identifier: GPL-2.0-or-later
// The static definition a filter hands the host, filled the same way for
// every filter: a filter names its texts, its controls and its callback;
// every word it does not name is 0.
#pragma once

#include <cstdint>

#include "host_interface/filter_plugin.h"

namespace filter_skeleton {

// The sliders: names, and the initial value and range of each.
struct TrackList {
    int32_t count;
    const char* const* names;
    const int32_t* defaults;
    const int32_t* minimums;
    const int32_t* maximums;
};

// The check boxes: names and initial values.
struct CheckList {
    int32_t count;
    const char* const* names;
    const int32_t* defaults;
};

// The lists of a filter's N tracks and M checks: an array of another length
// does not compile.
template <int32_t N>
constexpr TrackList track_list(const char* const (&names)[N], const int32_t (&defaults)[N],
                               const int32_t (&minimums)[N], const int32_t (&maximums)[N]) {
    return {N, names, defaults, minimums, maximums};
}

template <int32_t M>
constexpr CheckList check_list(const char* const (&names)[M], const int32_t (&defaults)[M]) {
    return {M, names, defaults};
}

// Texts are zero-terminated Shift-JIS byte strings in static storage.
struct FilterDefinition {
    const char* display_name;
    const char* info_text;
    TrackList tracks;
    CheckList checks;
    FilterProcessFunc process;
};

constexpr FilterTable filter_table(const FilterDefinition& d) {
    return FilterTable{
        .flags = FILTER_FLAG_HAS_INFO_TEXT,
        .unused_1 = 0,
        .unused_2 = 0,
        .display_name = d.display_name,
        .track_count = d.tracks.count,
        .track_names = d.tracks.names,
        .track_defaults = d.tracks.defaults,
        .track_minimums = d.tracks.minimums,
        .track_maximums = d.tracks.maximums,
        .check_count = d.checks.count,
        .check_names = d.checks.names,
        .check_defaults = d.checks.defaults,
        .process = d.process,
        .unused_13 = 0,
        .unused_14 = 0,
        .unused_15 = 0,
        .unused_16 = 0,
        // Filled by the host in its own copy of the record.
        .track_values = nullptr,
        .check_values = nullptr,
        .unused_19 = 0,
        .unused_20 = 0,
        .info_text = d.info_text,
        .unused_22_34 = {},
    };
}

}  // namespace filter_skeleton
