// SPDX-License-Identifier: GPL-2.0-or-later
// Ctrl-C, SIGTERM, SIGHUP and SIGQUIT during a run. They are held back from
// every thread of the host and taken by one watcher thread, which removes
// the hidden files of outputs not yet in place, says so on standard error
// and then ends the process by the same signal with its default action, so
// that the shell sees 128 + n and a loop around the host stops. A blocked
// read or a long frame does not delay it. While outputs are being put in
// place the signal waits for that step, which takes every output back if
// it can; one that comes after the last is in place is too late to undo
// it: the watcher says so and the run ends as done, with status 0. So a
// status of 0 means the outputs are written, any other that they are as
// they were. Signals that the host was started with ignored (nohup) stay
// ignored. SIGXFSZ is ignored, so that a file-size limit (ulimit -f) is an
// ordinary write failure. A library that ends the process with exit() (a
// runtime that cannot start its threads) has the hidden files removed as
// well.
#pragma once

#include <signal.h>

#include <atomic>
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
    // The descriptor an output of `owner` writes through: a signal makes it
    // write to /dev/null before removing any temporary file, so that no file
    // being removed is still open (file systems that keep an open file's data
    // under a hidden name would otherwise keep the hidden folder too).
    // Released before the descriptor is closed.
    void hold_descriptor(const void* owner, int descriptor);
    void release_descriptor(const void* owner);
    // Runs `step` (renames, removals, and the bookkeeping above) so that a
    // signal sees it either not begun or done.
    template <typename Step>
    auto settle(Step step) {
        const std::lock_guard lock(mutex_);
        return step();
    }
    // True once a signal has come; a step that places outputs checks it
    // before each rename it could still take back.
    bool signalled() const {
        return arrived_.load() != 0;
    }
    // Within settle(): the outputs named `label` are in place.
    void note_placed(const std::string& label);
    // Within settle(): outputs left half placed, as `state` describes.
    void note_unplaced(const std::string& state);
    // After a step that took its outputs back for a signal: waits for the
    // watcher to end the run.
    [[noreturn]] void wait_for_the_end();

private:
    void watch();
    // Ends the run by the signal, or returns false when the outputs were
    // in place before it came.
    bool end_by(int signal_number);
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
    std::map<const void*, int> descriptors_;
    std::string placed_;
    std::string unplaced_;
    std::atomic<int> arrived_{0};
    std::thread watcher_;
};

}  // namespace filter_host
