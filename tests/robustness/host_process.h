// SPDX-License-Identifier: GPL-2.0-or-later
// Runs the built filter-host as a child process and reports how it ended,
// including a hang (killed at a deadline) and its peak memory.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tests/filter_host/host_runner.h"

namespace robustness {

using filter_host_test::ScratchDir;
using filter_host_test::write_file;

struct HostEnd {
    bool timed_out = false;
    int exit_code = -1;    // when it exited
    int signal = 0;        // when a signal ended it
    long peak_rss_kb = 0;  // maximum resident set size
    std::string err;       // everything written to standard error
};

// Runs filter-host with args, standard input from stdin_path, standard output
// into stdout_path.
HostEnd run_host(const std::vector<std::string>& args, const std::string& stdin_path,
                 const std::string& stdout_path, std::chrono::seconds deadline);

// Runs filter-host with args and standard input from stdin_path, reads
// `keep` bytes of its standard output and
// then closes the pipe, as `filter-host ... | head -c keep` does. With
// ignore_sigpipe the child starts with SIGPIPE ignored, as under some shells
// and language runtimes, and sees EPIPE instead of the signal.
HostEnd run_host_into_closed_pipe(const std::vector<std::string>& args,
                                  const std::string& stdin_path, size_t keep, bool ignore_sigpipe,
                                  std::chrono::seconds deadline);

}  // namespace robustness
