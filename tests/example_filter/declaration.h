// SPDX-License-Identifier: GPL-2.0-or-later
// The example filter as the skeleton takes it (filter_skeleton/filter_declaration.h).
#pragma once

#include "filter_skeleton/filter_declaration.h"
#include "tests/example_filter/controls.h"
#include "tests/example_filter/invert.h"

namespace example_filter {

inline constexpr filter_skeleton::FilterPasses<Settings> passes{
    .settings = derive_settings,
    .result = result_buffer,
    .plan = plan_frame,
};

// Each pixel on its own: every frame with a pixel is filtered.
inline constexpr filter_skeleton::FilterDeclaration declaration{
    .description = description,
    .passes = filter_skeleton::pass_calls<passes>,
    .smallest = {1, 1},
};

}  // namespace example_filter
