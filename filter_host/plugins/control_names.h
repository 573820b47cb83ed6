// SPDX-License-Identifier: GPL-2.0-or-later
// The English names of the project's own filters' controls, from their
// declarations: the names their frei0r effects give their parameters, so
// that one name works in every tool.
#pragma once

#include <string>

namespace filter_host {

enum class ControlKind { track, check };

// The English name of the control that the table of filter display_name calls
// table_name (UTF-8), or an empty string for a control this host knows no other
// name for.
std::string english_control_name(const std::string& display_name, ControlKind kind,
                                 const std::string& table_name);

}  // namespace filter_host
