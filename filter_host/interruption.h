// Ctrl-C, SIGTERM and SIGHUP during a run. They are held back from every
// thread of the host and taken by one watcher thread, which removes the
// temporary files of outputs not yet in place, says so on standard error and
// then ends the process by the same signal with its default action, so that
// the shell sees 128 + n and a loop around the host stops. A blocked read or
// a long frame does not delay it. Signals that the host was started with
// ignored (nohup) stay ignored.
#pragma once

#include <signal.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace filter_host {

class InterruptionGuard {
public:
    // Must be made before any other thread exists, so that all inherit the mask.
    InterruptionGuard();
    ~InterruptionGuard();
    InterruptionGuard(const InterruptionGuard&) = delete;
    InterruptionGuard& operator=(const InterruptionGuard&) = delete;

    // A temporary file that a signal removes, standing for `target`.
    void add_temporary(const std::string& temporary, const std::string& target);
    // Runs `step` (a rename or removal of the temporary file) so that a
    // signal sees it either not begun or done, then forgets the file.
    template <typename Step>
    auto settle_temporary(const std::string& temporary, Step step) {
        const std::lock_guard lock(mutex_);
        temporaries_.erase(temporary);
        return step();
    }

private:
    void watch();
    [[noreturn]] void end_by(int signal_number);

    sigset_t held_;
    sigset_t previous_;
    int signal_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::map<std::string, std::string> temporaries_;  // temporary file -> target
    std::thread watcher_;
};

}  // namespace filter_host
