// Runs the built filter-host as a child process and reports how it ended,
// including a hang (killed at a deadline) and its peak memory.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace robustness {

struct HostEnd {
    bool timed_out = false;
    int exit_code = -1;     // when it exited
    int signal = 0;         // when a signal ended it
    long peak_rss_kb = 0;   // maximum resident set size
    std::string err;        // everything written to standard error
};

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Names of every entry, sorted.
    std::vector<std::string> entries() const;

private:
    std::string dir_;
};

void write_file(const std::string& path, const std::string& bytes);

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
                                  const std::string& stdin_path, size_t keep,
                                  bool ignore_sigpipe, std::chrono::seconds deadline);

}  // namespace robustness
