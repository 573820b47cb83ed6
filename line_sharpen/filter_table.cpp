// SPDX-License-Identifier: GPL-2.0-or-later
// The static definition that the host reads once after loading the plug-in.
// Texts are Shift-JIS byte strings; the readable text stands beside each.
#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/process_frame.h"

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

constexpr int32_t track_count = sizeof track_defaults / sizeof track_defaults[0];
constexpr int32_t check_count = sizeof check_defaults / sizeof check_defaults[0];

// The host takes a pointer to a writable table; the plug-in never writes it.
FilterTable filter_table = {
    .flags = FILTER_FLAG_HAS_INFO_TEXT,
    .unused_1 = 0,
    .unused_2 = 0,
    .display_name = "Dravik",
    .track_count = track_count,
    .track_names = track_names,
    .track_defaults = track_defaults,
    .track_minimums = track_minimums,
    .track_maximums = track_maximums,
    .check_count = check_count,
    .check_names = check_names,
    .check_defaults = check_defaults,
    .process = line_sharpen::process_frame,
    .unused_13 = 0,
    .unused_14 = 0,
    .unused_15 = 0,
    .unused_16 = 0,
    .track_values = nullptr,
    .check_values = nullptr,
    .unused_19 = 0,
    .unused_20 = 0,
    .info_text =
        "Dravik"
        "\x83\x74\x83\x42\x83\x8b\x83\x5e"
        " version 0.01",  // Dravikフィルタ version 0.01
    .unused_22_34 = {},
};

static_assert(sizeof track_names / sizeof track_names[0] == track_count);
static_assert(sizeof track_minimums / sizeof track_minimums[0] == track_count);
static_assert(sizeof track_maximums / sizeof track_maximums[0] == track_count);
static_assert(sizeof check_names / sizeof check_names[0] == check_count);

}  // namespace

extern "C" FILTER_PLUGIN_EXPORT FILTER_PLUGIN_ENTRY FilterTable* GetFilterTable(void) {
    return &filter_table;
}
