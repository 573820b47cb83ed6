// SPDX-License-Identifier: GPL-2.0-or-later
// What a filter tells its users, written once in its declaration: its names
// and texts and one row per control. The host's table, the frei0r effect's
// parameters and filter-host's English names are all made from it. Plain
// data with no code behind it, so that a host may list every filter's
// description without linking any filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace filter_skeleton {

// A slider. A frei0r host gets it as a fraction: value / 1000, or 0.5 +
// value / 1000 when the range reaches below zero, so the range must fit
// 0..1000 or -500..500 (frei0r_effects/parameter_mapping.h).
struct Track {
    const char* table_name;    // Shift-JIS, as the host's window shows it
    const char* english_name;  // UTF-8: the frei0r parameter and filter-host's --track name
    const char* explanation;   // English, for frei0r hosts
    int32_t minimum;
    int32_t maximum;
    int32_t default_value;
};

// A check box; frei0r hosts get it as a boolean.
struct Check {
    const char* table_name;    // Shift-JIS
    const char* english_name;  // UTF-8
    const char* explanation;   // English
    bool default_on;
};

struct FilterDescription {
    const char* display_name;  // ASCII: the same bytes in Shift-JIS and UTF-8
    const char* info_text;     // Shift-JIS
    const char* explanation;   // English, for frei0r hosts
    std::span<const Track> tracks;
    std::span<const Check> checks;
};

// The index of the control called `english_name` among `rows`: a settings
// reader names the control it reads, so its index follows the rows. A name
// that no row has does not compile.
template <class Row>
consteval int32_t control_index(std::span<const Row> rows, std::string_view english_name) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (english_name == rows[i].english_name) {
            return static_cast<int32_t>(i);
        }
    }
    throw "no control of that name";
}

template <class Row, std::size_t N>
consteval int32_t control_index(const Row (&rows)[N], std::string_view english_name) {
    return control_index(std::span<const Row>(rows), english_name);
}

// Whether every default lies in its range and every name is set: checked
// at compile time by each declaration.
constexpr bool well_formed(const FilterDescription& d) {
    for (const Track& t : d.tracks) {
        if (t.table_name == nullptr || t.english_name == nullptr || t.explanation == nullptr ||
            t.minimum > t.maximum || t.default_value < t.minimum || t.default_value > t.maximum) {
            return false;
        }
    }
    for (const Check& c : d.checks) {
        if (c.table_name == nullptr || c.english_name == nullptr || c.explanation == nullptr) {
            return false;
        }
    }
    return d.display_name != nullptr && d.info_text != nullptr && d.explanation != nullptr;
}

}  // namespace filter_skeleton
