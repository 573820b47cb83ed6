// SPDX-License-Identifier: GPL-2.0-or-later
// A helper program run beside the host (ffmpeg decoding or encoding for
// it). It lives in a process group of its own, so that a Ctrl-C reaches
// the host alone, which ends it; it dies with the host, however the host
// ends; its error output is kept to be told when it fails.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace filter_host {

// The file `program` names through $PATH (or itself, when it has a slash),
// or none when it is not there.
std::optional<std::string> find_program(const std::string& program);

class ChildProcess {
public:
    // Descriptors the child gets: standard input and output (-1: /dev/null)
    // and one more as descriptor 3 (-1: none). Its standard error goes to a
    // buffer that errors() reads. Throws HostError when it cannot start.
    // The child is killed when the thread that starts it ends (the kernel's
    // parent-death signal), so start it from the main thread.
    struct Descriptors {
        int input = -1;
        int output = -1;
        int extra = -1;
    };
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 Descriptors descriptors);
    // Ends a child still running and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the child's end; true when it exited with status 0.
    bool wait();
    // Waits up to `milliseconds` for the child's end; true when it ended.
    bool ended_within(int milliseconds);
    // What it wrote to its standard error, its last lines, trimmed.
    std::string errors() const;
    // How it ended, for messages: "exited with status 1", "killed by signal 9".
    std::string ending() const;
    pid_t pid() const {
        return pid_;
    }

private:
    pid_t pid_ = -1;
    int error_fd_ = -1;
    int status_ = 0;
    bool waited_ = false;
};

}  // namespace filter_host
