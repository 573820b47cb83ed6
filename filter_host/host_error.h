// SPDX-License-Identifier: GPL-2.0-or-later
// The one kind of failure the host reports: a single line that names the file
// (or plug-in, or option) and what is wrong with it.
#pragma once

#include <stdexcept>
#include <string>

namespace filter_host {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "<subject>: <problem>"
[[noreturn]] inline void fail(const std::string& subject, const std::string& problem) {
    throw HostError(subject + ": " + problem);
}

}  // namespace filter_host
