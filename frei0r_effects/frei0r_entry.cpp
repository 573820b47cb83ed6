// SPDX-License-Identifier: GPL-2.0-or-later
// The frei0r entry points of one effect: the filter's declaration and
// table (effect_description.h), served through EffectInstance. Nothing thrown may
// reach the host, which is plain C.
// The interface header declares its functions without C linkage for C++.
extern "C" {
#include <frei0r.h>
}

#include "frei0r_effects/effect_description.h"
#include "frei0r_effects/effect_instance.h"
#include "frei0r_effects/parameter_mapping.h"
#include "host_interface/filter_plugin.h"

#include <string>
#include <vector>

namespace {

using frei0r_effects::EffectInstance;

const FilterTable& filter_table() {
    return frei0r_effects::effect_table();
}

const filter_skeleton::FilterDescription& effect_description() {
    return frei0r_effects::effect_filter().description;
}

int32_t track_count() {
    return static_cast<int32_t>(effect_description().tracks.size());
}

int32_t check_count() {
    return static_cast<int32_t>(effect_description().checks.size());
}

// The parameters' explanations, made once from the effect's texts and the
// filter table's ranges and defaults; hosts keep the pointers.
const std::vector<std::string>& parameter_explanations() {
    static const std::vector<std::string> explanations = [] {
        const auto& effect = effect_description();
        std::vector<std::string> all;
        for (int32_t track = 0; track < track_count(); ++track) {
            all.push_back(frei0r_effects::track_explanation(effect.tracks[track].explanation,
                                                            filter_table(), track));
        }
        for (int32_t check = 0; check < check_count(); ++check) {
            all.push_back(frei0r_effects::check_explanation(effect.checks[check].explanation,
                                                            filter_table(), check));
        }
        return all;
    }();
    return explanations;
}

EffectInstance* instance_of(f0r_instance_t instance) {
    return static_cast<EffectInstance*>(instance);
}

}  // namespace

// Built with hidden visibility by default; these are the module's exports.
#pragma GCC visibility push(default)
extern "C" {

// A table whose ranges do not fit the fractions would set other values than
// a host asks for; such an effect refuses to start.
int f0r_init(void) {
    const FilterTable& table = filter_table();
    for (int32_t track = 0; track < table.track_count; ++track) {
        if (!frei0r_effects::has_fractions(
                {table.track_minimums[track], table.track_maximums[track]})) {
            return 0;
        }
    }
    return 1;
}

void f0r_deinit(void) {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    const auto& effect = effect_description();
    info->name = effect.display_name;
    info->author = "yc_filters developers";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    // The project's version, set once by the build.
    info->major_version = YC_VERSION_MAJOR;
    info->minor_version = YC_VERSION_MINOR;
    info->num_params = track_count() + check_count();
    info->explanation = effect.explanation;
}

// Without memory for the explanations, a parameter is explained by its
// name alone.
void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
    const auto& effect = effect_description();
    const char* explanation = nullptr;
    try {
        const std::vector<std::string>& explanations = parameter_explanations();
        if (param_index >= 0 && static_cast<std::size_t>(param_index) < explanations.size()) {
            explanation = explanations[static_cast<std::size_t>(param_index)].c_str();
        }
    } catch (...) {
    }
    if (param_index >= 0 && param_index < track_count()) {
        info->name = effect.tracks[param_index].english_name;
        info->type = F0R_PARAM_DOUBLE;
        info->explanation = explanation ? explanation : info->name;
    } else if (param_index >= track_count() && param_index < track_count() + check_count()) {
        info->name = effect.checks[param_index - track_count()].english_name;
        info->type = F0R_PARAM_BOOL;
        info->explanation = explanation ? explanation : info->name;
    }
}

// Sizes that the instance cannot hold, and a failed allocation, are refused
// the interface's way: no instance.
f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    if (!frei0r_effects::frame_size_accepted(width, height)) {
        return nullptr;
    }
    try {
        return new EffectInstance(frei0r_effects::effect_filter(), filter_table(),
                                  static_cast<int32_t>(width), static_cast<int32_t>(height),
                                  frei0r_effects::workers_from_environment());
    } catch (...) {
        return nullptr;
    }
}

void f0r_destruct(f0r_instance_t instance) {
    delete instance_of(instance);
}

void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    if (instance == nullptr || param == nullptr) {
        return;
    }
    instance_of(instance)->set_parameter(param_index, *static_cast<const double*>(param));
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
    if (instance == nullptr || param == nullptr) {
        return;
    }
    *static_cast<double*>(param) = instance_of(instance)->parameter(param_index);
}

void f0r_update(f0r_instance_t instance, double /*time*/, const uint32_t* inframe,
                uint32_t* outframe) {
    if (instance == nullptr || inframe == nullptr || outframe == nullptr) {
        return;
    }
    try {
        instance_of(instance)->filter(reinterpret_cast<const uint8_t*>(inframe),
                                      reinterpret_cast<uint8_t*>(outframe));
    } catch (...) {
    }
}

void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1,
                 const uint32_t* /*inframe2*/, const uint32_t* /*inframe3*/, uint32_t* outframe) {
    f0r_update(instance, time, inframe1, outframe);
}

}  // extern "C"
#pragma GCC visibility pop
