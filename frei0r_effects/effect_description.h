// SPDX-License-Identifier: GPL-2.0-or-later
// The filter one effect runs, and the static table made from its
// declaration: the effect's name, explanation and parameters come from the
// declaration's description, the ranges and defaults hosts show from the
// table.
#pragma once

#include "filter_skeleton/filter_declaration.h"
#include "host_interface/filter_plugin.h"

namespace frei0r_effects {

// Defined once for each effect, by the source its registration writes
// (cmake/FilterPlugin.cmake).
const filter_skeleton::FilterDeclaration& effect_filter();
const FilterTable& effect_table();

}  // namespace frei0r_effects
