// SPDX-License-Identifier: GPL-2.0-or-later
// The static definition that the host reads once after loading the plug-in.
// Texts are Shift-JIS byte strings; the readable text stands beside each.
#include <cstdint>

#include "curvature_smooth/process_frame.h"
#include "curvature_smooth/settings.h"
#include "filter_skeleton/filter_table.h"
#include "host_interface/filter_plugin.h"

namespace {

const char* const track_names[] = {
    "\x89\xf1\x90\x94",  // 回数 (number of passes)
    "\x8c\x57\x90\x94",  // 係数 (coefficient)
    "Mode",
};
const int32_t track_defaults[] = {4, 20, 1};
const int32_t track_minimums[] = {1, 1, 0};
const int32_t track_maximums[] = {32, 100, 2};

const char* const check_names[] = {
    "\x8b\x50\x93\x78\x82\xcc\x82\xdd",  // 輝度のみ (luminance only)
};
const int32_t check_defaults[] = {1};

// The host takes a pointer to a writable table; the plug-in never writes it.
// The arrays are in the order of the indices in settings.h.
constinit FilterTable filter_table = filter_skeleton::filter_table({
    .display_name = "Velloran",
    .info_text = "Velloran"
                 "\x83\x74\x83\x42\x83\x8b\x83\x5e"
                 " version 0.01",  // Velloranフィルタ version 0.01
    .tracks = filter_skeleton::track_list<curvature_smooth::tracks::count>(
        track_names, track_defaults, track_minimums, track_maximums),
    .checks =
        filter_skeleton::check_list<curvature_smooth::checks::count>(check_names, check_defaults),
    .process = curvature_smooth::process_frame,
});

}  // namespace

extern "C" FILTER_PLUGIN_EXPORT FILTER_PLUGIN_ENTRY FilterTable* GetFilterTable(void) {
    return &filter_table;
}
