// SPDX-License-Identifier: GPL-2.0-or-later
// Loads a plug-in the way the 32-bit Windows host does: open the library, call
// GetFilterTable, keep the table, and call its process callback with the host's
// own filter record (a copy of the table with the value arrays filled) and a
// FrameInfo naming two buffers that the plug-in may exchange.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter_host/yc_frame.h"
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

// Must run before the first frame: the host's workers and every plug-in's
// read OMP_NUM_THREADS once, when they first run.
void set_worker_threads(int threads);

// Environment variable naming extra plug-in folders, separated by colons.
inline constexpr char plugin_path_variable[] = "FILTER_HOST_PLUGIN_PATH";

// The folder of installed plug-ins, relative to the folder of the host's
// executable; the build sets it from its install folders.
#ifndef FILTER_HOST_PLUGIN_DIR_FROM_HOST
#define FILTER_HOST_PLUGIN_DIR_FROM_HOST "../lib/filter-host"
#endif

// Folders searched for a plug-in given by name, in order: those of
// $FILTER_HOST_PLUGIN_PATH, the installed plug-in folder beside the host's own
// folder, and the build's plugins folder. Never the current folder.
std::vector<std::string> plugin_directories();

// The file a plug-in argument names. One with a slash is a file, taken as it
// is. A bare name is looked for only in plugin_directories(), folder by folder:
// a plug-in of this host whose file name (with or without ".so") or filter
// display name is the name, ignoring ASCII case. Files that are not plug-ins of
// this host are skipped and the search goes on. Throws HostError listing where
// it looked and what it skipped.
std::string find_plugin(const std::string& given);

class Plugin {
public:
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

// The host's filter record and second frame buffer for a run of frames.
class FilterSession {
public:
    FilterSession(const Plugin& plugin, std::vector<int32_t> track_values,
                  std::vector<int32_t> check_values);

    // Filters frame in place; frame_number only labels errors.
    void filter(YcFrame& frame, long frame_number);

private:
    const Plugin& plugin_;
    std::vector<int32_t> track_values_;
    std::vector<int32_t> check_values_;
    FilterTable record_;
    FrameBuffer<PixelYC> work_;
};

// Track and check defaults from the table, as the host's first use sets them.
std::vector<int32_t> default_track_values(const PluginDescription& description);
std::vector<int32_t> default_check_values(const PluginDescription& description);

}  // namespace filter_host
