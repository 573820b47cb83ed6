// SPDX-License-Identifier: GPL-2.0-or-later
// What one effect tells frei0r hosts beyond its filter table: its name and
// the English name and explanation of each track and check, in table order.
#pragma once

#include <cstdint>

namespace frei0r_effects {

struct ParameterText {
    const char* name;
    const char* explanation;
};

struct EffectDescription {
    const char* name;
    const char* explanation;
    const ParameterText* tracks;  // one per track of the table
    int32_t track_count;
    const ParameterText* checks;  // one per check of the table
    int32_t check_count;
};

// Defined once by each effect's own source file.
const EffectDescription& effect_description();

}  // namespace frei0r_effects
