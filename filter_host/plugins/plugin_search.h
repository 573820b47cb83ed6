// SPDX-License-Identifier: GPL-2.0-or-later
// Where the host looks for a plug-in given by name, and what it finds there.
#pragma once

#include <string>
#include <vector>

namespace filter_host {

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
// it looked and what it skipped, the plug-ins there and the closest name.
std::string find_plugin(const std::string& given);

// A plug-in of this host found in plugin_directories(): the file's name
// without ".so", the filter's display name (UTF-8) and the file. The first of
// a name shadows later ones, as find_plugin() takes it.
struct FoundPlugin {
    std::string name;
    std::string display_name;
    std::string path;
};
std::vector<FoundPlugin> list_plugins();

}  // namespace filter_host
