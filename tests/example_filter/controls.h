// SPDX-License-Identifier: GPL-2.0-or-later
// What the example filter tells its users: its texts and one row per
// control, in the order of the host's table.
#pragma once

#include <cstdint>

#include "filter_skeleton/filter_description.h"

namespace example_filter {

inline constexpr filter_skeleton::Track track_controls[] = {
    {"Strength", "strength", "How far luminance moves toward its inverse, in percent", 0, 100, 100},
};

inline constexpr filter_skeleton::Check check_controls[] = {
    {"Colour too", "invert colour", "Also inverts the colour differences", false},
};

inline constexpr filter_skeleton::FilterDescription description{
    .display_name = "Invert",
    .info_text = "Invert example version 0.01",
    .explanation = "Inverts luminance: the example filter of the tests, never shipped",
    .tracks = track_controls,
    .checks = check_controls,
};

namespace tracks {
inline constexpr int32_t strength = filter_skeleton::control_index(track_controls, "strength");
}  // namespace tracks
namespace checks {
inline constexpr int32_t colour = filter_skeleton::control_index(check_controls, "invert colour");
}  // namespace checks

}  // namespace example_filter
