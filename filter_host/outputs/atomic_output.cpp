// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/outputs/atomic_output.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "filter_host/host_error.h"
#include "filter_host/outputs/interruption.h"
#include "filter_host/outputs/output_staging.h"
#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

// The file a path leads to through symbolic links, which need not exist yet
// (a link may point to a file still to be made).
std::string final_target(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return path;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
        if (length < 0 || static_cast<size_t>(length) >= buffer.size()) {
            return path;
        }
        std::string next(buffer.data(), static_cast<size_t>(length));
        path = next.starts_with('/') ? next : directory_of(path) + "/" + next;
    }
    fail(path, "too many levels of symbolic links");
}

// Gives the unnamed file open on `fd` the name `path`; false with errno set.
bool link_unnamed(int fd, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// File systems without hard links (FAT) cannot keep an old file aside: it
// is replaced without a copy, as a single file always is.
bool no_hard_links(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// A frame is megabytes; a pipe holds 64 KiB unless asked for more, and its
// reader (an encoder) and the host then take turns every 64 KiB. A larger
// pipe lets both run. Where the system refuses, the pipe stays as it was.
void widen_pipe(std::FILE* file) {
    struct stat info {};
    const int fd = fileno(file);
    if (fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    }
}

template <typename Step>
auto settled(InterruptionGuard* interruption, Step step) {
    return interruption ? interruption->settle(step) : step();
}

std::string joined(const std::vector<std::string>& names) {
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return list;
}

}  // namespace

AtomicOutput::AtomicOutput(std::string target, InterruptionGuard* interruption, Stagings* stagings)
    : target_(std::move(target)),
      name_(target_),
      interruption_(interruption),
      stagings_(stagings),
      reported_alone_(stagings == nullptr) {
    if (names_standard_output(target_)) {
        name_ = "standard output";
        file_ = stdout;
        direct_ = true;
        widen_pipe(file_);
        return;
    }
    path_ = final_target(target_);
    struct stat info {};
    const bool exists = stat(path_.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        fail(target_, "is a directory");
    }
    if (exists && !S_ISREG(info.st_mode)) {
        open_direct();
        return;
    }
    if (!stagings_) {
        own_stagings_ = std::make_unique<Stagings>(interruption_);
        stagings_ = own_stagings_.get();
    }
    remove_abandoned_staging(directory_of(path_));
    if (interruption_ && reported_alone_) {
        interruption_->add_pending(this, target_);
    }
    if (!open_unnamed()) {
        open_named();
    }
    if (interruption_) {
        interruption_->hold_descriptor(this, fileno(file_));
    }
    if (exists) {
        // The replacement keeps the file's owner (where allowed) and mode.
        if (fchown(fileno(file_), info.st_uid, info.st_gid) != 0) {
        }
        fchmod(fileno(file_), info.st_mode & 07777);
    }
}

void AtomicOutput::open_direct() {
    // A pipe's reader, a terminal or a device takes the bytes as they come.
    direct_ = true;
    const int fd = open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        fail_io(target_, "cannot open for writing");
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int why = errno;
        close(fd);
        fail_io(target_, "cannot open for writing", why);
    }
    widen_pipe(file_);
}

bool AtomicOutput::open_unnamed() {
    // The name is given through /proc, which must be there to give it.
    if (access("/proc/self/fd", X_OK) != 0) {
        return false;
    }
    const int fd = open(directory_of(path_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    file_ = fdopen(fd, "wb");
    if (!file_) {
        close(fd);
        return false;
    }
    return true;
}

void AtomicOutput::open_named() {
    const int fd = stagings_->beside(path_).create_file(target_, temporary_);
    file_ = fdopen(fd, "wb");
    if (!file_) {
        const int why = errno;
        close(fd);
        fail_io(target_, "cannot create output", why);
    }
}

AtomicOutput::~AtomicOutput() {
    if (file_ == stdout || committed_) {
        return;
    }
    if (file_) {
        settled(interruption_, [&] {
            if (interruption_) {
                interruption_->release_descriptor(this);
            }
            std::fclose(file_);
        });
    }
    if (direct_) {
        return;
    }
    settled(interruption_, [&] {
        if (!temporary_.empty()) {
            unlink(temporary_.c_str());
        }
        if (interruption_) {
            interruption_->forget_pending(this);
        }
    });
}

void AtomicOutput::close_file() {
    // In one step with the release, so that a signal finds the descriptor
    // either held or closed.
    const bool closed = settled(interruption_, [&] {
        if (interruption_) {
            interruption_->release_descriptor(this);
        }
        return std::fclose(file_) == 0;
    });
    const int why = errno;
    file_ = nullptr;
    if (!closed) {
        fail_io(target_, "write failed", why);
    }
}

void AtomicOutput::complete() {
    if (completed_) {
        return;
    }
    completed_ = true;
    const bool written =
        std::fflush(file_) == 0 && !std::ferror(file_) && (direct_ || fsync(fileno(file_)) == 0);
    if (!written) {
        fail_io(name_, "write failed");
    }
}

void AtomicOutput::release() {
    complete();
    if (!file_ || direct_) {
        return;
    }
    if (temporary_.empty()) {
        Staging& staging = stagings_->beside(path_);
        settled(interruption_, [&] {
            std::string name = staging.name("new");
            if (!link_unnamed(fileno(file_), name)) {
                fail_io(target_, "cannot name the picture in " + staging.path());
            }
            temporary_ = std::move(name);
        });
    }
    close_file();
}

bool AtomicOutput::put_in_place(bool keep_old, int& why) {
    struct stat info {};
    had_old_ = lstat(path_.c_str(), &info) == 0;
    if (had_old_ && keep_old) {
        old_aside_ = stagings_->beside(path_).name("old");
        if (link(path_.c_str(), old_aside_.c_str()) != 0) {
            why = errno;
            old_aside_.clear();
            if (!no_hard_links(why)) {
                return false;
            }
        }
    }
    // An unnamed file takes a free name at once, and an existing one's
    // through a name in the staging folder and a rename, which replaces it
    // atomically.
    if (temporary_.empty() && !had_old_) {
        if (link_unnamed(fileno(file_), path_)) {
            return true;
        }
        if (errno != EEXIST) {
            why = errno;
            return false;
        }
        had_old_ = true;  // made meanwhile by someone else, and replaced
    }
    if (temporary_.empty()) {
        std::string name = stagings_->beside(path_).name("new");
        if (!link_unnamed(fileno(file_), name)) {
            why = errno;
            return false;
        }
        temporary_ = std::move(name);
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        why = errno;
        return false;
    }
    temporary_.clear();
    return true;
}

bool AtomicOutput::take_back() {
    if (!old_aside_.empty()) {
        if (std::rename(old_aside_.c_str(), path_.c_str()) != 0) {
            return false;
        }
        old_aside_.clear();
        return true;
    }
    return !had_old_ && unlink(path_.c_str()) == 0;
}

void place_together(const std::vector<AtomicOutput*>& outputs, const std::string& label,
                    const void* owner, InterruptionGuard* interruption, Stagings& stagings) {
    size_t placed = 0;
    int why = 0;
    bool by_signal = false;
    std::vector<std::string> not_restored, kept;
    // Once an old file is replaced without a copy kept (a file system
    // without hard links), the step cannot be taken back: a signal then
    // waits for its end rather than leave old and new files mixed.
    bool past_return = false;
    settled(interruption, [&] {
        for (; placed < outputs.size(); ++placed) {
            if (interruption && interruption->signalled() && !past_return) {
                by_signal = true;
                break;
            }
            // Only what comes before the last rename can be taken back.
            AtomicOutput& output = *outputs[placed];
            if (!output.put_in_place(placed + 1 < outputs.size(), why)) {
                break;
            }
            past_return = past_return || (output.had_old_ && output.old_aside_.empty());
        }
        if (placed == outputs.size()) {
            for (AtomicOutput* output : outputs) {
                output->committed_ = true;
                if (interruption) {
                    interruption->forget_pending(output);
                }
            }
            if (interruption) {
                interruption->forget_pending(owner);
                interruption->note_placed(label);
            }
            return;
        }
        for (size_t i = placed; i-- > 0;) {
            AtomicOutput& output = *outputs[i];
            if (!output.take_back()) {
                not_restored.insert(not_restored.begin(), output.target_);
                if (!output.old_aside_.empty()) {
                    kept.insert(kept.begin(),
                                "the old " + output.target_ + " is " + output.old_aside_);
                }
            }
        }
        if (!not_restored.empty()) {
            // The staging folder holds the only copies of the old files.
            stagings.keep_all();
            const std::string state = joined(not_restored) +
                                      (not_restored.size() == 1 ? " is" : " are") +
                                      " new and could not be put back, the rest are as they were" +
                                      (kept.empty() ? "" : "; " + joined(kept));
            if (interruption) {
                interruption->note_unplaced(label + ": " + state);
            }
            why = why ? why : EINTR;
            fail(outputs[placed]->target_,
                 with_reason("cannot move output into place", why) + "; " + state);
        }
    });
    for (AtomicOutput* output : outputs) {
        if (output->file_) {
            output->close_file();
        }
    }
    if (by_signal) {
        // Everything is as it was: the signal's watcher says so and ends the run.
        interruption->wait_for_the_end();
    }
    if (placed < outputs.size()) {
        const std::string put_back =
            placed > 0 ? "; the pictures before it were put back, " + label + " is as it was" : "";
        fail(outputs[placed]->target_,
             with_reason("cannot move output into place", why) + put_back);
    }
}

void AtomicOutput::commit() {
    if (file_ == stdout) {
        committed_ = true;
        if (std::fflush(stdout) != 0) {
            fail_io(name_, "write failed");
        }
        if (interruption_) {
            interruption_->note_placed(name_);
        }
        return;
    }
    complete();
    if (direct_) {
        committed_ = true;
        close_file();
        if (interruption_) {
            interruption_->note_placed(name_);
        }
        return;
    }
    place_together({this}, target_, this, interruption_, *stagings_);
}

}  // namespace filter_host
