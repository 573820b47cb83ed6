// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/plugins/plugin_loader.h"

#include <dlfcn.h>
#include <frei0r.h>

#include <cstdio>
#include <cstring>

#include "filter_host/host_error.h"
#include "filter_host/plugins/control_names.h"
#include "filter_host/plugins/plugin_search.h"
#include "filter_host/plugins/text_encoding.h"

namespace filter_host {
namespace {

// A table claiming more controls than this is corrupt, not generous.
constexpr int32_t max_controls = 1024;

// Throws through fail, naming the path, whenever ok is false.
void require(bool ok, const std::string& path, const char* problem) {
    if (!ok) {
        fail(path, problem);
    }
}

// The counts are checked before any array is read. Each must lie in 0 to max_controls, and a
// nonzero count needs every array of its kind: a track_count of 3 reads entries 0 to 2 of all four
// track arrays. A count of 0 lets those arrays be null.
PluginDescription describe(const FilterTable& table, const std::string& path) {
    require(table.track_count >= 0 && table.track_count <= max_controls, path,
            "table declares an impossible track count");
    require(table.check_count >= 0 && table.check_count <= max_controls, path,
            "table declares an impossible check count");
    if (table.track_count > 0) {
        require(table.track_names && table.track_defaults && table.track_minimums &&
                    table.track_maximums,
                path, "table declares tracks but lacks one of their arrays");
    }
    if (table.check_count > 0) {
        require(table.check_names && table.check_defaults, path,
                "table declares checks but lacks one of their arrays");
    }
    PluginDescription d;
    d.path = path;
    d.flags = table.flags;
    d.display_name = text_or_empty(table.display_name);
    // info_text is read only when the flag says it is there; otherwise the field stays empty.
    if (table.flags & FILTER_FLAG_HAS_INFO_TEXT) {
        d.info_text = text_or_empty(table.info_text);
    }
    for (int32_t i = 0; i < table.track_count; ++i) {
        const std::string name = text_or_empty(table.track_names[i]);
        // The English name is looked up by the UTF-8 name, the form that control_names compares
        // against.
        d.tracks.push_back({name, table.track_defaults[i], table.track_minimums[i],
                            table.track_maximums[i],
                            english_control_name(d.display_name, ControlKind::track, name)});
    }
    for (int32_t i = 0; i < table.check_count; ++i) {
        const std::string name = text_or_empty(table.check_names[i]);
        d.checks.push_back({name, table.check_defaults[i],
                            english_control_name(d.display_name, ControlKind::check, name)});
    }
    return d;
}

// A library without GetFilterTable: a frei0r effect of this project's
// filters is named after its filter, whose plug-in the message names.
std::string not_a_plugin(void* handle) {
    using GetInfo = void (*)(f0r_plugin_info_t*);
    auto get_info = reinterpret_cast<GetInfo>(dlsym(handle, "f0r_get_plugin_info"));
    // A library that exports neither GetFilterTable nor the frei0r info function gets the plain
    // message.
    if (!get_info) {
        return "not a filter plug-in: it exports no GetFilterTable";
    }
    f0r_plugin_info_t info{};
    get_info(&info);
    const std::string effect = info.name ? info.name : "";
    std::string message =
        "a frei0r effect (for ffmpeg, melt, Kdenlive, Shotcut and GStreamer), not a filter "
        "plug-in; filter-host runs the filter's own plug-in";
    try {
        // find_plugin throws HostError when no plug-in matches the effect's name; the handler
        // below then points to the listing instead. A found path ending in /blur.so gives the hint
        // "filter-host run blur IN OUT".
        const std::string plugin = find_plugin(effect);
        // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
        std::string name = plugin.substr(plugin.rfind('/') + 1);
        name = name.ends_with(".so") ? name.substr(0, name.size() - 3) : name;
        message += ": " + plugin + " (filter-host run " + name + " IN OUT)";
    } catch (const HostError&) {
        message += " (filter-host info lists them)";
    }
    return message;
}

}  // namespace

std::string text_or_empty(const char* cp932) {
    return cp932 ? cp932_to_utf8(cp932) : std::string();
}

bool is_windows_binary(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return false;
    }
    char magic[2] = {};
    // A file that cannot be opened, or is shorter than two bytes, is not taken for a Windows
    // binary.
    const bool pe = std::fread(magic, 1, 2, f) == 2 && magic[0] == 'M' && magic[1] == 'Z';
    std::fclose(f);
    return pe;
}

Plugin::Plugin(const std::string& path) {
    // dlopen searches the library path for a bare name; a plug-in named on the
    // command line is a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // Checked before dlopen so that a Windows plug-in gets its own message rather than a loader
    // error.
    if (is_windows_binary(file)) {
        fail(path, "this is a 32-bit Windows plug-in (.auf); use the .so built for this system");
    }
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        fail(path, std::string("cannot load plug-in: ") + (why ? why : "unknown loader error"));
    }
    using GetTable = FilterTable* (*)();
    auto get_table = reinterpret_cast<GetTable>(dlsym(handle_, "GetFilterTable"));
    if (!get_table) {
        // The message is made before dlclose because not_a_plugin reads the library through the
        // handle. The handle is closed here by hand because a constructor that throws runs no
        // destructor.
        const std::string why = not_a_plugin(handle_);
        dlclose(handle_);
        fail(path, why);
    }
    // The table lives inside the library, so table_ stays valid only until the destructor's
    // dlclose.
    table_ = get_table();
    try {
        require(table_ != nullptr, path, "GetFilterTable returned no table");
        description_ = describe(*table_, path);
    } catch (...) {
        dlclose(handle_);
        throw;
    }
}

Plugin::~Plugin() {
    dlclose(handle_);
}

// One value per control, in table order, matching the indices of the table's own arrays.
std::vector<int32_t> default_track_values(const PluginDescription& description) {
    std::vector<int32_t> values;
    for (const auto& track : description.tracks) {
        values.push_back(track.default_value);
    }
    return values;
}

std::vector<int32_t> default_check_values(const PluginDescription& description) {
    std::vector<int32_t> values;
    for (const auto& check : description.checks) {
        values.push_back(check.default_value);
    }
    return values;
}

}  // namespace filter_host
