// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/outputs/interruption.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "filter_host/outputs/output_staging.h"

namespace filter_host {
namespace {

bool ignored(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

std::string signal_name(int signal_number) {
    const char* abbreviation = sigabbrev_np(signal_number);
    return abbreviation ? std::string("SIG") + abbreviation
                        : "signal " + std::to_string(signal_number);
}

// The guard of the run, for the exit handler.
std::atomic<InterruptionGuard*> current_guard{nullptr};

}  // namespace

void InterruptionGuard::remove_at_exit() {
    InterruptionGuard* guard = current_guard.load();
    // A guard whose lock is held is being settled, or is ending the process
    // by a signal and removes the files itself.
    if (guard && guard->mutex_.try_lock()) {
        for (const auto& [owner, pending] : guard->pending_) {
            if (!pending.temporary.empty()) {
                remove_hidden_entry(pending.temporary);
            }
        }
        guard->pending_.clear();
        guard->mutex_.unlock();
    }
}

InterruptionGuard::InterruptionGuard() {
    static const bool exit_handler_set = std::atexit(remove_at_exit) == 0;
    (void)exit_handler_set;
    current_guard = this;
    sigemptyset(&held_);
    // A blocked signal is queued even when ignored, so an ignored one is not
    // held: it must stay ignored.
    // A write beyond the file-size limit fails with EFBIG instead.
    signal(SIGXFSZ, SIG_IGN);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        if (!ignored(s)) {
            sigaddset(&held_, s);
        }
    }
    pthread_sigmask(SIG_BLOCK, &held_, &previous_);
    signal_fd_ = signalfd(-1, &held_, SFD_CLOEXEC);
    bool watching = false;
    if (signal_fd_ >= 0 && pipe2(stop_pipe_, O_CLOEXEC) == 0) {
        try {
            watcher_ = std::thread([this] { watch(); });
            watching = true;
        } catch (const std::system_error&) {
        }
    }
    if (!watching) {
        // Without a watcher the signals keep their default action rather
        // than being held back for nobody.
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
}

InterruptionGuard::~InterruptionGuard() {
    current_guard = nullptr;
    if (watcher_.joinable()) {
        const char stop = 0;
        while (write(stop_pipe_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        watcher_.join();
    }
    for (int fd : {signal_fd_, stop_pipe_[0], stop_pipe_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void InterruptionGuard::add_pending(const void* owner, const std::string& target,
                                    const std::string& temporary) {
    const std::lock_guard lock(mutex_);
    pending_[owner] = Pending{target, temporary};
}

void InterruptionGuard::forget_pending(const void* owner) {
    const std::lock_guard lock(mutex_);
    pending_.erase(owner);
}

void InterruptionGuard::hold_descriptor(const void* owner, int descriptor) {
    const std::lock_guard lock(mutex_);
    descriptors_[owner] = descriptor;
}

void InterruptionGuard::release_descriptor(const void* owner) {
    const std::lock_guard lock(mutex_);
    descriptors_.erase(owner);
}

void InterruptionGuard::watch() {
    pollfd waiting[2] = {{signal_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    for (;;) {
        if (poll(waiting, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waiting[1].revents) {
            return;
        }
        signalfd_siginfo info{};
        if (read(signal_fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info) &&
            !end_by(static_cast<int>(info.ssi_signo))) {
            return;
        }
    }
}

void InterruptionGuard::note_placed(const std::string& label) {
    const std::lock_guard lock(mutex_);
    placed_ = label;
}

void InterruptionGuard::note_unplaced(const std::string& state) {
    const std::lock_guard lock(mutex_);
    unplaced_ = state;
}

void InterruptionGuard::wait_for_the_end() {
    for (;;) {
        pause();
    }
}

bool InterruptionGuard::end_by(int signal_number) {
    arrived_ = signal_number;
    // Unless the outputs are in place, the lock is never given back: the
    // main thread must not rename a file into place after this.
    mutex_.lock();
    // Closed in effect (the number stays taken, so that no other file gets it).
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& [owner, descriptor] : descriptors_) {
        if (nothing >= 0) {
            dup2(nothing, descriptor);
        }
    }
    std::string unwritten;
    for (const auto& [owner, pending] : pending_) {
        if (!pending.temporary.empty()) {
            remove_hidden_entry(pending.temporary);
        }
        if (!pending.target.empty()) {
            unwritten += (unwritten.empty() ? "" : ", ") + pending.target;
        }
    }
    pending_.clear();
    std::string message;
    if (unwritten.empty() && unplaced_.empty() && !placed_.empty()) {
        message = "filter-host: " + signal_name(signal_number) + " came after " + placed_ +
                  " was written in full; the run ends as done\n";
        std::fputs(message.c_str(), stderr);
        std::fflush(stderr);
        mutex_.unlock();
        return false;
    }
    message = "filter-host: interrupted by " + signal_name(signal_number);
    if (!unwritten.empty()) {
        message += "; not written: " + unwritten;
    }
    if (!unplaced_.empty()) {
        message += "; " + unplaced_;
    }
    message += "\n";
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    signal(signal_number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal_number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);  // not reached: the default action ends the process
}

}  // namespace filter_host
