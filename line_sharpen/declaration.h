// SPDX-License-Identifier: GPL-2.0-or-later
// Dravik as the skeleton takes it (filter_skeleton/filter_declaration.h).
#pragma once

#include "filter_skeleton/filter_declaration.h"
#include "line_sharpen/controls.h"
#include "line_sharpen/process_frame.h"
#include "line_sharpen/settings.h"

namespace line_sharpen {

inline constexpr filter_skeleton::FilterPasses<Settings> passes{
    .settings = derive_settings,
    .result = result_buffer,
    .plan = plan_frame,
};

// Detection and sharpening read a pixel's eight neighbours.
inline constexpr filter_skeleton::FilterDeclaration declaration{
    .description = description,
    .passes = filter_skeleton::pass_calls<passes>,
    .smallest = {3, 3},
};

}  // namespace line_sharpen
