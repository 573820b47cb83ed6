// SPDX-License-Identifier: GPL-2.0-or-later
// The frei0r effects and the filter plug-ins as loadable files, called the
// way their hosts call them, and RGBA frames to feed them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

#include "host_interface/filter_plugin.h"

namespace frei0r_effects_test {

// An open library; the process keeps it loaded until the end.
void* open_library(const std::string& path);
void* symbol(void* library, const char* name);

// One effect file's entry points.
struct EffectModule {
    explicit EffectModule(const std::string& path);

    decltype(&f0r_init) init;
    decltype(&f0r_get_plugin_info) get_plugin_info;
    decltype(&f0r_get_param_info) get_param_info;
    decltype(&f0r_construct) construct;
    decltype(&f0r_destruct) destruct;
    decltype(&f0r_set_param_value) set_param_value;
    decltype(&f0r_get_param_value) get_param_value;
    decltype(&f0r_update) update;
};

// The filter table of a plug-in file, as its host reads it.
const FilterTable& plugin_table(const std::string& path);

struct RgbaFrame {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bytes;  // R, G, B, A per pixel, rows packed
};

RgbaFrame load_rgba_png(const std::string& path);
// Every byte random, alpha included.
RgbaFrame random_rgba(int32_t width, int32_t height, uint32_t seed);

// The controls that a host sets on the plug-in.
struct ControlValues {
    std::vector<int32_t> tracks;
    std::vector<int32_t> checks;
};

ControlValues table_defaults(const FilterTable& table);

// What the host does with an RGB picture: each pixel through the 8-bit
// formulas to YC48, the plug-in's process callback with the record and two
// buffers, and back; alpha is taken from the input.
RgbaFrame filter_like_host(const FilterTable& table, const ControlValues& values,
                           const RgbaFrame& in);

// The first differing byte as "pixel (x, y) channel c: a vs b", or empty.
std::string first_difference(const RgbaFrame& a, const RgbaFrame& b);

}  // namespace frei0r_effects_test
