// SPDX-License-Identifier: GPL-2.0-or-later
// Drives one plug-in's process callback the way a careless or hostile host
// could: any frame size up to 64 x 64, any stride from the width up, any
// track and check value, any sample. Every way the call can break the
// host's trust is turned into an abort so that libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host_interface/filter_plugin.h"

namespace fuzz {

// One decoded input: the geometry, the settings, and the thread count and
// code path (a plug-in's choice among equivalent implementations, 0..3) of
// each of the two runs. The samples stay in the raw input.
struct PluginCase {
    int32_t width = 0;
    int32_t height = 0;
    int32_t buffer_width = 0;
    int first_run_threads = 1;
    int second_run_threads = 1;
    int first_run_variant = 0;
    int second_run_variant = 0;
    int32_t tracks[8] = {};
    int32_t checks[8] = {};
    std::span<const uint8_t> sample_bytes;
};

// What a plug-in promises beyond the common contract of the interface.
struct PluginRules {
    // True when the call must leave the result in the other buffer and
    // exchange the pointers; false when the pointers must stay as they were.
    bool (*expects_exchange)(const PluginCase& input);
    // Selects code path 0..3 for the next call; all paths must give the
    // same result.
    void (*select_variant)(int variant);
    // Rewrites settings whose legal values would make one call run for
    // hours, keeping what the plug-in can observe about them.
    void (*bound_run_time)(PluginCase& input);
    // Checks what the plug-in promises about the result, given the input
    // frame. All three are dense frames of the case's width and height;
    // `other_frame` is the buffer that work_frame names after the call.
    // Returns a description of the first broken promise, or nullptr.
    const char* (*check_result)(const PluginCase& input, const PixelYC* input_frame,
                                const PixelYC* result_frame, const PixelYC* other_frame);
};

inline bool same_pixel(const PixelYC& a, const PixelYC& b) {
    return a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

// Layout of the raw input: width % 65, height % 65, stride padding, thread
// counts and code paths of the two runs (four 2-bit fields), then little-endian 32-bit track values
// and check values (as many as the table declares), then 16-bit samples. Missing bytes read as 0;
// the samples repeat to fill the frame.
PluginCase decode_plugin_case(const FilterTable& table, const uint8_t* data, size_t size);

// Runs the case twice (different scratch contents and thread counts) and
// aborts with a message on the first broken promise.
void run_plugin_case(const FilterTable& table, const PluginRules& rules, PluginCase input);

}  // namespace fuzz
