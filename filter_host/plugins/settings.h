// SPDX-License-Identifier: GPL-2.0-or-later
// Turns --track and --check arguments into the value arrays of the host's
// filter record. Controls are named by index or by name, the table's own or the
// English one the host knows for the project's filters: an exact name wins,
// then an exact name ignoring ASCII case, then a unique part of a name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filter_host/plugins/plugin_loader.h"

namespace filter_host {

// Each assignment is "NAME_OR_INDEX=VALUE"; unset controls keep the table's
// defaults. Throws HostError listing what is allowed.
std::vector<int32_t> resolve_track_values(const PluginDescription& description,
                                          const std::vector<std::string>& assignments);
std::vector<int32_t> resolve_check_values(const PluginDescription& description,
                                          const std::vector<std::string>& assignments);

// Index of the control called key, as resolve_* finds it; each control has
// one or more names, its table's name first.
size_t find_control(const std::vector<std::vector<std::string>>& names, const std::string& key,
                    const std::string& option);
size_t find_control(const std::vector<std::string>& names, const std::string& key,
                    const std::string& option);

}  // namespace filter_host
