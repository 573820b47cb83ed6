// SPDX-License-Identifier: GPL-2.0-or-later
// The static definition that the host reads once after loading the plug-in.
// Texts are Shift-JIS byte strings; the readable text stands beside each.
#include <cstdint>

#include "filter_skeleton/filter_table.h"
#include "host_interface/filter_plugin.h"
#include "line_sharpen/process_frame.h"
#include "line_sharpen/settings.h"

namespace {

const char* const track_names[] = {
    "\x96\xbe\x93\x78\xe8\x87\x92\x6c",  // 明度閾値 (brightness threshold)
    "\x90\x46\x8d\xb7\xe8\x87\x92\x6c",  // 色差閾値 (colour-difference threshold)
    "\x8d\xb7\x95\xaa\xe8\x87\x92\x6c",  // 差分閾値 (difference threshold)
    "\x96\xbe"
    "Gain",  // 明Gain (bright gain)
    "\x88\xc3"
    "Gain",    // 暗Gain (dark gain)
    "Offset",  // Offset
};
const int32_t track_defaults[] = {160, 60, 10, 64, 128, 0};
const int32_t track_minimums[] = {0, 0, 0, 0, 0, -128};
const int32_t track_maximums[] = {255, 128, 64, 256, 256, 127};

const char* const check_names[] = {
    "\x92\xb2\x90\xae\x83\x82\x81\x5b\x83\x68",  // 調整モード (adjustment mode)
};
const int32_t check_defaults[] = {0};

// The host takes a pointer to a writable table; the plug-in never writes it.
// The arrays are in the order of the indices in settings.h.
constinit FilterTable filter_table = filter_skeleton::filter_table({
    .display_name = "Dravik",
    .info_text = "Dravik"
                 "\x83\x74\x83\x42\x83\x8b\x83\x5e"
                 " version 0.01",  // Dravikフィルタ version 0.01
    .tracks = filter_skeleton::track_list<line_sharpen::tracks::count>(
        track_names, track_defaults, track_minimums, track_maximums),
    .checks = filter_skeleton::check_list<line_sharpen::checks::count>(check_names, check_defaults),
    .process = line_sharpen::process_frame,
});

}  // namespace

extern "C" FILTER_PLUGIN_EXPORT FILTER_PLUGIN_ENTRY FilterTable* GetFilterTable(void) {
    return &filter_table;
}
