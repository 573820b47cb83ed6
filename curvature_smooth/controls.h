// SPDX-License-Identifier: GPL-2.0-or-later
// What Velloran tells its users: its texts and one row per control, in the
// order of the host's table. Texts for the host are Shift-JIS byte strings,
// the readable text beside each.
#pragma once

#include <cstdint>

#include "filter_skeleton/filter_description.h"

namespace curvature_smooth {

inline constexpr filter_skeleton::Track track_controls[] = {
    {"\x89\xf1\x90\x94",  // 回数
     "passes", "How many smoothing passes to run; more passes smooth more", 1, 32, 4},
    {"\x8c\x57\x90\x94",  // 係数
     "coefficient", "The strength of each pass, from 0.01 to 1.00", 1, 100, 20},
    {"Mode", "mode",
     "How the local gradient is estimated: 0 central differences, 1 corner/Sobel mix, 2 full "
     "Sobel ",
     0, 2, 1},
};

inline constexpr filter_skeleton::Check check_controls[] = {
    {"\x8b\x50\x93\x78\x82\xcc\x82\xdd",  // 輝度のみ
     "luminance only",
     "Smooth brightness only and leave colour untouched; off smooths Y, Cb and Cr alike", true},
};

inline constexpr filter_skeleton::FilterDescription description{
    .display_name = "Velloran",
    .info_text =
        "Velloran"
        "\x83\x74\x83\x42\x83\x8b\x83\x5e"
        " version 0.01",  // Velloranフィルタ version 0.01
    .explanation =
        "Smooths along edges (curvature-driven diffusion): removes jaggies and noise "
        "without blurring across edges",
    .tracks = track_controls,
    .checks = check_controls,
};

// The controls by their index in the record's value arrays, found by name.
namespace tracks {
inline constexpr int32_t passes = filter_skeleton::control_index(track_controls, "passes");
inline constexpr int32_t coefficient =
    filter_skeleton::control_index(track_controls, "coefficient");
inline constexpr int32_t mode = filter_skeleton::control_index(track_controls, "mode");
}  // namespace tracks
namespace checks {
inline constexpr int32_t luma_only =
    filter_skeleton::control_index(check_controls, "luminance only");
}  // namespace checks

}  // namespace curvature_smooth
