// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/standard_streams.h"

namespace filter_host {

// Exact comparisons only, so "./-" or "/dev//stdin" are ordinary files, and "-" stands for either
// stream.
bool names_standard_input(const std::string& path) {
    return path == "-" || path == "/dev/stdin" || path == "/dev/fd/0" || path == "/proc/self/fd/0";
}

bool names_standard_output(const std::string& path) {
    return path == "-" || path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
}

}  // namespace filter_host
