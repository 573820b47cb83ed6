// SPDX-License-Identifier: GPL-2.0-or-later
// Ctrl-C, SIGTERM and SIGHUP during a run. They are held back from every
// thread of the host and taken by one watcher thread, which removes the
// temporary files of outputs not yet in place, says so on standard error and
// then ends the process by the same signal with its default action, so that
// the shell sees 128 + n and a loop around the host stops. A blocked read or
// a long frame does not delay it. Signals that the host was started with
// ignored (nohup) stay ignored. A library that ends the process with exit()
// (a runtime that cannot start its threads) has the temporary files removed
// as well.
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

    // An output of `owner` not yet in place, which a signal reports as not
    // written under `target` (unless empty: a part of an output reported
    // on its own); its temporary file, if named, is removed by the signal
    // or an exit from anywhere. Called again, replaces the entry.
    void add_pending(const void* owner, const std::string& target,
                     const std::string& temporary = "");
    // Once the output is in place or its temporary file removed.
    void forget_pending(const void* owner);
    // Runs `step` (renames, removals, and the bookkeeping above) so that a
    // signal sees it either not begun or done.
    template <typename Step>
    auto settle(Step step) {
        const std::lock_guard lock(mutex_);
        return step();
    }

private:
    void watch();
    [[noreturn]] void end_by(int signal_number);
    static void remove_at_exit();

    sigset_t held_;
    sigset_t previous_;
    int signal_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::recursive_mutex mutex_;
    struct Pending {
        std::string target;
        std::string temporary;
    };
    std::map<const void*, Pending> pending_;
    std::thread watcher_;
};

}  // namespace filter_host
