// SPDX-License-Identifier: GPL-2.0-or-later
// Loads a plug-in the way the 32-bit Windows host does: open the library, call
// GetFilterTable and keep the table, read as a person reads it. Finding the
// file is plugin_search.h's job, calling it filter_session.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host_interface/filter_plugin.h"

namespace filter_host {

struct TrackDescription {
    std::string name;  // UTF-8
    int32_t default_value;
    int32_t minimum;
    int32_t maximum;
    std::string english_name = {};  // empty unless the host knows one
};

struct CheckDescription {
    std::string name;  // UTF-8
    int32_t default_value;
    std::string english_name = {};  // empty unless the host knows one
};

// The table as a person reads it, texts converted to UTF-8.
struct PluginDescription {
    std::string path;
    uint32_t flags = 0;
    std::string display_name;
    std::string info_text;
    std::vector<TrackDescription> tracks;
    std::vector<CheckDescription> checks;
};

// The UTF-8 text of a table's CP932 string; empty for none.
std::string text_or_empty(const char* cp932);
// True when the file starts as a Windows executable or DLL does.
bool is_windows_binary(const std::string& path);

class Plugin {
public:
    // Throws HostError saying what the file is instead: a Windows plug-in,
    // a library that does not load, a frei0r effect (naming the plug-in of
    // its filter) or a corrupt table.
    explicit Plugin(const std::string& path);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const PluginDescription& description() const {
        return description_;
    }
    const FilterTable& table() const {
        return *table_;
    }

private:
    void* handle_ = nullptr;
    const FilterTable* table_ = nullptr;
    PluginDescription description_;
};

// Track and check defaults from the table, as the host's first use sets them.
std::vector<int32_t> default_track_values(const PluginDescription& description);
std::vector<int32_t> default_check_values(const PluginDescription& description);

}  // namespace filter_host
