// SPDX-License-Identifier: GPL-2.0-or-later
// The frames and settings the test host sends through a plug-in, and one
// host-side call with guarded records and buffers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host_interface/filter_plugin.h"
#include "tests/support/expected_tables.h"

namespace win32_host {

struct BatteryCase {
    std::string name;
    int32_t width;
    int32_t height;
    int32_t buffer_width;
    std::vector<int32_t> track_values;
    std::vector<int32_t> check_values;
    uint32_t seed;  // picks the frame content
};

// What the host got back: the frame that edit_frame named after the call
// (width × height pixels, rows packed) and whether the pointers traded places.
struct CaseResult {
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    bool exchanged = false;
    std::vector<PixelYC> pixels;
};

// How a pass makes the call: directly, from a shifted stack, ...
using ProcessCaller = std::function<int32_t(FilterProcessFunc, FilterTable*, FrameInfo*)>;

// The cases for a plug-in: its own battery for a filter with an expected
// table, otherwise the table's defaults, minima and maxima over frames of
// every shape.
std::vector<BatteryCase> battery_for(const FilterTable& table, const ExpectedTable* expected);

// Runs one case as the host would: its own filter record (a copy of the
// static table with the value arrays filled), its own FrameInfo and two
// buffers, all fenced by guard values. Adds a line to `problems` for every
// broken promise of the interface (result not 1, a guard or a record word
// changed, pointers other than kept or exchanged). `stale_seed` picks what
// the scratch buffer holds before the call; passes vary it, so a plug-in
// that read its scratch buffer would not give the same result twice.
CaseResult run_case(const BatteryCase& battery_case, const FilterTable& static_table,
                    uint32_t stale_seed, const ProcessCaller& call,
                    std::vector<std::string>& problems);

}  // namespace win32_host
