// SPDX-License-Identifier: GPL-2.0-or-later
// The two effects under test, each with the plug-in file of the same filter.
#pragma once

#include <ostream>
#include <string>

namespace frei0r_effects_test {

struct EffectFiles {
    const char* name;    // the filter, as tests name it
    const char* effect;  // the frei0r effect
    const char* plugin;  // the filter plug-in that filter-host loads
};

inline const EffectFiles line_sharpen{"line_sharpen", LINE_SHARPEN_EFFECT_PATH,
                                      LINE_SHARPEN_PLUGIN_PATH};
inline const EffectFiles curvature_smooth{"curvature_smooth", CURVATURE_SMOOTH_EFFECT_PATH,
                                          CURVATURE_SMOOTH_PLUGIN_PATH};

inline void PrintTo(const EffectFiles& files, std::ostream* os) {
    *os << files.name;
}

inline std::string effect_test_name(const EffectFiles& files) {
    return files.name;
}

}  // namespace frei0r_effects_test
