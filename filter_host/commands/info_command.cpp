// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "filter_host/commands/commands.h"
#include "filter_host/plugins/plugin_loader.h"
#include "filter_host/plugins/plugin_search.h"

namespace filter_host {
namespace {

const char* on_off(int32_t value) {
    return value ? "on" : "off";
}

// The flags in words: the one the host knows, and whatever else is set.
std::string flags_in_words(uint32_t flags) {
    // Starts with the known bit and then appends the rest, so both parts can appear, joined by a
    // semicolon.
    std::string words;
    if (flags & FILTER_FLAG_HAS_INFO_TEXT) {
        words = "has an info text";
    }
    if (const uint32_t rest = flags & ~FILTER_FLAG_HAS_INFO_TEXT) {
        // The format produces 44 characters with eight hex digits; 48 bytes hold them plus the
        // terminator.
        char text[48];
        std::snprintf(text, sizeof text, "other bits 0x%08x, not used by this host", rest);
        words += (words.empty() ? "" : "; ") + std::string(text);
    }
    return words.empty() ? "none set" : words;
}

// The table's name, and the English one beside it where the host knows one.
std::string both_names(const std::string& name, const std::string& english_name) {
    // Only ASCII capitals are lowered. With name Radius and English name radius this prints just
    // Radius, while English name width would give Radius (width).
    std::string lower = name;
    for (char& c : lower) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    return english_name.empty() || english_name == lower ? name : name + " (" + english_name + ")";
}

void print_text(const PluginDescription& d) {
    std::cout << d.display_name << "\n";
    if (!d.info_text.empty()) {
        std::cout << "  " << d.info_text << "\n";
    }
    char flags[16];
    // Eight hex digits after 0x make 10 characters. The JSON output carries the flags as a plain
    // number instead.
    std::snprintf(flags, sizeof flags, "0x%08x", d.flags);
    std::cout << "  file: " << d.path << "\n  flags: " << flags << " (" << flags_in_words(d.flags)
              << ")\n";
    std::cout << "tracks:" << (d.tracks.empty() ? " none" : "") << "\n";
    // The number printed is the track's position in the plug-in's table.
    for (size_t i = 0; i < d.tracks.size(); ++i) {
        const auto& t = d.tracks[i];
        std::cout << "  " << i << "  " << both_names(t.name, t.english_name) << "  default "
                  << t.default_value << ", range " << t.minimum << ".." << t.maximum << "\n";
    }
    std::cout << "checks:" << (d.checks.empty() ? " none" : "") << "\n";
    for (size_t i = 0; i < d.checks.size(); ++i) {
        std::cout << "  " << i << "  " << both_names(d.checks[i].name, d.checks[i].english_name)
                  << "  default " << on_off(d.checks[i].default_value) << "\n";
    }
}

nlohmann::json to_json(const PluginDescription& d) {
    nlohmann::json tracks = nlohmann::json::array(), checks = nlohmann::json::array();
    for (size_t i = 0; i < d.tracks.size(); ++i) {
        const auto& t = d.tracks[i];
        tracks.push_back({{"index", i},
                          {"name", t.name},
                          {"default", t.default_value},
                          {"minimum", t.minimum},
                          {"maximum", t.maximum}});
        // english_name is added only when known, so a reader of the JSON finds the key absent
        // rather than empty.
        if (!t.english_name.empty()) {
            tracks.back()["english_name"] = t.english_name;
        }
    }
    for (size_t i = 0; i < d.checks.size(); ++i) {
        checks.push_back({{"index", i},
                          {"name", d.checks[i].name},
                          {"default", d.checks[i].default_value != 0}});
        if (!d.checks[i].english_name.empty()) {
            checks.back()["english_name"] = d.checks[i].english_name;
        }
    }
    return {{"file", d.path},           {"flags", d.flags}, {"display_name", d.display_name},
            {"info_text", d.info_text}, {"tracks", tracks}, {"checks", checks}};
}

// Without a plug-in named: the ones there are, and how to see one.
void list_found_plugins(bool json) {
    const std::vector<FoundPlugin> plugins = list_plugins();
    // JSON output is an array even when no plug-in is found, with no hint text, so a script gets
    // an empty list.
    if (json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& p : plugins) {
            list.push_back({{"name", p.name}, {"display_name", p.display_name}, {"file", p.path}});
        }
        std::cout << list.dump(2) << "\n";
        return;
    }
    if (plugins.empty()) {
        std::cout << "No plug-in found in $" << plugin_path_variable << " or the host's plug-in "
                  << "folders; name a plug-in's file: filter-host info ./PLUGIN.so\n";
        return;
    }
    std::cout << "Plug-ins:\n";
    for (const auto& p : plugins) {
        std::cout << "  " << p.name << "  " << p.display_name << "  " << p.path << "\n";
    }
    // The hint uses the first plug-in found, so the suggested commands name one that exists.
    std::cout << "Run `filter-host info " << plugins.front().name
              << "` for a plug-in's controls, `filter-host run " << plugins.front().name
              << " IN OUT` to filter.\n";
}

}  // namespace

void run_info(const InfoOptions& options) {
    // An empty plug-in name means none was given, so the found plug-ins are listed and nothing is
    // loaded.
    if (options.plugin.empty()) {
        list_found_plugins(options.json);
        return;
    }
    const Plugin plugin(find_plugin(options.plugin));
    if (options.json) {
        // Invalid UTF-8 cannot reach here: texts come from iconv or are replaced.
        std::cout << to_json(plugin.description()).dump(2) << "\n";
    } else {
        print_text(plugin.description());
    }
}

}  // namespace filter_host
