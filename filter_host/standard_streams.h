// SPDX-License-Identifier: GPL-2.0-or-later
// The names that stand for the standard streams on the command line.
#pragma once

#include <string>

namespace filter_host {

// True for "-" and the names of standard input or output in /dev and /proc.
bool names_standard_input(const std::string& path);
bool names_standard_output(const std::string& path);

}  // namespace filter_host
