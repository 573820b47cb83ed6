// SPDX-License-Identifier: GPL-2.0-or-later
// Velloran as the skeleton takes it (filter_skeleton/filter_declaration.h).
#pragma once

#include "curvature_smooth/controls.h"
#include "curvature_smooth/process_frame.h"
#include "curvature_smooth/settings.h"
#include "filter_skeleton/filter_declaration.h"

namespace curvature_smooth {

inline constexpr filter_skeleton::FilterPasses<Settings> passes{
    .settings = derive_settings,
    .result = result_buffer,
    .plan = plan_frame,
};

// The curvature of a sample comes from its 3x3 neighbourhood; the border
// keeps its samples.
inline constexpr filter_skeleton::FilterDeclaration declaration{
    .description = description,
    .passes = filter_skeleton::pass_calls<passes>,
    .smallest = {3, 3},
};

}  // namespace curvature_smooth
