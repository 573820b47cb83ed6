// SPDX-License-Identifier: GPL-2.0-or-later
// What the host must find in each plug-in's static filter table, written
// down independently of the plug-ins' sources: the one expected table that
// every test of the tables checks against. Texts are the Shift-JIS bytes the
// host displays, each beside its readable UTF-8 form (the display names are
// ASCII, the same in both).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_interface/filter_plugin.h"

namespace win32_host {

struct ExpectedTrack {
    const char* name;  // Shift-JIS
    const char* utf8_name;
    int32_t default_value;
    int32_t minimum;
    int32_t maximum;
};

struct ExpectedCheck {
    const char* name;  // Shift-JIS
    const char* utf8_name;
    int32_t default_value;
};

struct ExpectedTable {
    const char* plugin;  // file name without extension
    const char* display_name;
    const char* info_text;  // Shift-JIS
    const char* utf8_info_text;
    std::vector<ExpectedTrack> tracks;
    std::vector<ExpectedCheck> checks;
};

const ExpectedTable& line_sharpen_table();
const ExpectedTable& curvature_smooth_table();

// One line per difference between `table` and `expected`; empty when the
// table is exactly right, including every word that must be 0.
std::vector<std::string> table_problems(const FilterTable& table, const ExpectedTable& expected);

// Where the layout can be seen as the host sees it (32-bit words), checks
// the raw words too; otherwise returns nothing.
std::vector<std::string> raw_word_problems(const FilterTable& table, const ExpectedTable& expected);

}  // namespace win32_host
