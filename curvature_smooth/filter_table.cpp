// SPDX-License-Identifier: GPL-2.0-or-later
// The static definition that the host reads once after loading the plug-in.
// Texts are Shift-JIS byte strings; the readable text stands beside each.
#include <cstdint>

#include "curvature_smooth/process_frame.h"
#include "host_interface/filter_plugin.h"

namespace curvature_smooth {
namespace {

constexpr int32_t track_count = 3;
constexpr int32_t check_count = 1;

const char* const track_names[track_count] = {
    "\x89\xf1\x90\x94",  // 回数 (number of passes)
    "\x8c\x57\x90\x94",  // 係数 (coefficient)
    "Mode",
};
const int32_t track_defaults[track_count] = {4, 20, 1};
const int32_t track_minimums[track_count] = {1, 1, 0};
const int32_t track_maximums[track_count] = {32, 100, 2};

const char* const check_names[check_count] = {
    "\x8b\x50\x93\x78\x82\xcc\x82\xdd",  // 輝度のみ (luminance only)
};
const int32_t check_defaults[check_count] = {1};

// The host takes a pointer to a writable table; the plug-in never writes it.
FilterTable filter_table = {
    FILTER_FLAG_HAS_INFO_TEXT,
    0,
    0,
    "Velloran",
    track_count,
    track_names,
    track_defaults,
    track_minimums,
    track_maximums,
    check_count,
    check_names,
    check_defaults,
    process_frame,
    0,
    0,
    0,
    0,
    nullptr,
    nullptr,
    0,
    0,
    "Velloran\x83\x74\x83\x42\x83\x8b\x83\x5e version 0.01",  // Velloranフィルタ version 0.01
    {},
};

}  // namespace
}  // namespace curvature_smooth

extern "C" FILTER_PLUGIN_EXPORT FILTER_PLUGIN_ENTRY FilterTable* GetFilterTable(void) {
    return &curvature_smooth::filter_table;
}
