// The two effects under test, each with the plug-in file of the same filter.
#pragma once

#include <ostream>
#include <string>

namespace frei0r_effects_test {

struct EffectFiles {
    const char* name;
    const char* effect;  // the frei0r effect
    const char* plugin;  // the filter plug-in that filter-host loads
};

inline const EffectFiles dravik{"dravik", DRAVIK_EFFECT_PATH, KERBASTEL_PLUGIN_PATH};
inline const EffectFiles velloran{"velloran", VELLORAN_EFFECT_PATH, VELLORAN_PLUGIN_PATH};

inline void PrintTo(const EffectFiles& files, std::ostream* os) { *os << files.name; }

inline std::string effect_test_name(const EffectFiles& files) { return files.name; }

}  // namespace frei0r_effects_test
