// SPDX-License-Identifier: GPL-2.0-or-later
// What Dravik tells its users: its texts and one row per control, in the
// order of the host's table. Texts for the host are Shift-JIS byte strings,
// the readable text beside each.
#pragma once

#include <cstdint>

#include "filter_skeleton/filter_description.h"

namespace line_sharpen {

inline constexpr filter_skeleton::Track track_controls[] = {
    {"\x96\xbe\x93\x78\xe8\x87\x92\x6c",  // 明度閾値
     "brightness threshold", "Only pixels darker than this count as possible line pixels", 0, 255,
     160},
    {"\x90\x46\x8d\xb7\xe8\x87\x92\x6c",  // 色差閾値
     "colour-difference threshold",
     "How grey a pixel must be; higher values also accept more colourful pixels", 0, 128, 60},
    {"\x8d\xb7\x95\xaa\xe8\x87\x92\x6c",  // 差分閾値
     "difference threshold",
     "How much brighter the pixels on both sides must be for a pixel to count as part of a line", 0,
     64, 10},
    {"\x96\xbe"
     "Gain",  // 明Gain
     "bright gain",
     "How strongly line pixels brighter than their surroundings are pushed brighter, 128 being a "
     "gain of 1",
     0, 256, 64},
    {"\x88\xc3"
     "Gain",  // 暗Gain
     "dark gain",
     "How strongly line pixels darker than their surroundings are pushed darker, 128 being a gain "
     "of 1",
     0, 256, 128},
    {"Offset", "offset", "Makes all line pixels lighter (positive) or darker (negative)", -128, 127,
     0},
};

inline constexpr filter_skeleton::Check check_controls[] = {
    {"\x92\xb2\x90\xae\x83\x82\x81\x5b\x83\x68",  // 調整モード
     "adjustment mode",
     "Paints the detected line pixels in a bright highlight instead of sharpening them, for tuning "
     "the thresholds",
     false},
};

inline constexpr filter_skeleton::FilterDescription description{
    .display_name = "Dravik",
    .info_text =
        "Dravik"
        "\x83\x74\x83\x42\x83\x8b\x83\x5e"
        " version 0.01",  // Dravikフィルタ version 0.01
    .explanation = "Sharpens thin dark lines (line art, outlines) and leaves everything else alone",
    .tracks = track_controls,
    .checks = check_controls,
};

// The controls by their index in the record's value arrays, found by name.
namespace tracks {
using filter_skeleton::control_index;
inline constexpr int32_t luma_threshold = control_index(track_controls, "brightness threshold");
inline constexpr int32_t chroma_threshold =
    control_index(track_controls, "colour-difference threshold");
inline constexpr int32_t difference_threshold =
    control_index(track_controls, "difference threshold");
inline constexpr int32_t bright_gain = control_index(track_controls, "bright gain");
inline constexpr int32_t dark_gain = control_index(track_controls, "dark gain");
inline constexpr int32_t offset = control_index(track_controls, "offset");
}  // namespace tracks
namespace checks {
inline constexpr int32_t adjust_mode =
    filter_skeleton::control_index(check_controls, "adjustment mode");
}  // namespace checks

}  // namespace line_sharpen
