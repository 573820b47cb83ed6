// SPDX-License-Identifier: GPL-2.0-or-later
// The host's messages: a failure is a single line that names the file (or
// plug-in, or option) and what is wrong with it; a warning is the same with
// "warning:" before the text, and the run goes on.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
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

// "<what>: <the system's reason>" for a call that failed with `error`
// ("read failed: Input/output error").
inline std::string with_reason(const std::string& what, int error = errno) {
    return what + ": " + std::strerror(error);
}

// fail() for a call that failed with `error`.
[[noreturn]] inline void fail_io(const std::string& subject, const std::string& what,
                                 int error = errno) {
    fail(subject, with_reason(what, error));
}

// "filter-host: <subject>: warning: <text>" on standard error.
inline void warn(const std::string& subject, const std::string& text) {
    const std::string line = "filter-host: " + subject + ": warning: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

// "filter-host: <subject>: note: <text>" on standard error: a choice the
// host made for the user that changes what they get, such as a stream
// encoded because the output's container cannot hold it as it was.
inline void note(const std::string& subject, const std::string& text) {
    const std::string line = "filter-host: " + subject + ": note: " + text + "\n";
    std::fputs(line.c_str(), stderr);
}

}  // namespace filter_host
