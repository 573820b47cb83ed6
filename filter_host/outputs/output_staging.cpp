// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/outputs/output_staging.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "filter_host/host_error.h"
#include "filter_host/outputs/interruption.h"

namespace filter_host {
namespace {

// The umask can only be read by setting it, so it is set to 0 and restored at once. Under umask
// 022 this gives 0644.
mode_t file_mode_under_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// ".filter-host-" and the six characters mkdtemp() puts in: ours, and only ours.
bool is_staging_name(const char* name) {
    const size_t prefix = std::strlen(staging_prefix);
    // Besides the prefix, the length must be exactly six more characters, so other names that
    // merely share the prefix are left alone.
    return std::strncmp(name, staging_prefix, prefix) == 0 && std::strlen(name) == prefix + 6;
}

// A lock held by a live run, released by the kernel however the run ends.
int lock_folder(const std::string& path) {
    // O_NOFOLLOW stops a symlink named like a staging folder from being followed. LOCK_NB makes
    // the call fail at once while another live run holds the lock.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

template <typename Step>
auto settled(InterruptionGuard* interruption, Step step) {
    // Without a guard the step just runs; with one it runs under the guard's lock, so a signal
    // sees it whole or not at all.
    return interruption ? interruption->settle(step) : step();
}

}  // namespace

// Examples: "a/b.png" gives "a", "/x.png" gives "/", and "x.png" gives ".".
std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Raises the soft limit to the hard one when it can and returns the limit then in force. Unlimited
// maps to the largest unsigned long, and a failed getrlimit returns 0.
unsigned long raise_descriptor_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) {
        return 0;
    }
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            files = raised;
        }
    }
    return files.rlim_cur == RLIM_INFINITY ? static_cast<unsigned long>(-1)
                                           : static_cast<unsigned long>(files.rlim_cur);
}

// Removes a plain file, or a folder one level deep: its entries are unlinked and then the folder
// is removed. A path that cannot be opened as a folder, including a symlink, is unlinked instead.
void remove_hidden_entry(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        unlink(path.c_str());
        return;
    }
    if (DIR* dir = fdopendir(fd)) {
        while (const dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                unlinkat(dirfd(dir), entry->d_name, 0);
            }
        }
        closedir(dir);
    } else {
        close(fd);
    }
    rmdir(path.c_str());
}

// Sweeps each folder at most once per process. Only folders whose lock can be taken are removed,
// because a live run keeps its own folder locked.
void remove_abandoned_staging(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    const std::lock_guard lock(mutex);
    if (!swept.insert(folder).second) {
        return;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        if (!is_staging_name(entry->d_name)) {
            continue;
        }
        const std::string path = folder + "/" + entry->d_name;
        const int held = lock_folder(path);
        if (held >= 0) {
            remove_hidden_entry(path);
            close(held);
        }
    }
    closedir(dir);
}

Staging::Staging(std::string folder, InterruptionGuard* interruption)
    : folder_(std::move(folder)), interruption_(interruption) {}

// A kept folder stays on disk and only its lock is let go. Otherwise the folder and everything in
// it are removed.
Staging::~Staging() {
    if (kept_) {
        if (interruption_) {
            interruption_->forget_pending(this);
        }
        if (lock_fd_ >= 0) {
            close(lock_fd_);
        }
        return;
    }
    remove();
}

void Staging::keep() {
    kept_ = true;
    if (interruption_) {
        interruption_->forget_pending(this);
    }
}

void Staging::remove() {
    settled(interruption_, [&] {
        if (!path_.empty()) {
            remove_hidden_entry(path_);
            path_.clear();
        }
        if (interruption_) {
            interruption_->forget_pending(this);
        }
    });
    // The lock is closed only after the folder is gone, so no sweeping run can take it while it is
    // still being removed.
    if (lock_fd_ >= 0) {
        close(lock_fd_);
        lock_fd_ = -1;
    }
}

void Staging::make(const std::string& subject) {
    // Made and registered in one step, so that a signal finds it either not
    // there or known. A run that removes abandoned folders between the
    // making and the locking takes it away: it is made again.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string pattern = folder_ + "/" + staging_prefix + "XXXXXX";
        if (!mkdtemp(pattern.data())) {
            fail_io(subject, "cannot create output");
        }
        const int fd = lock_folder(pattern);
        struct stat info {};
        // st_nlink of 0 means another run's sweep removed the folder between mkdtemp and the lock.
        // It is then made again, up to ten times.
        if (fd >= 0 && fstat(fd, &info) == 0 && info.st_nlink > 0) {
            path_ = pattern;
            lock_fd_ = fd;
            if (interruption_) {
                interruption_->add_pending(this, "", path_);
            }
            return;
        }
        if (fd >= 0) {
            close(fd);
        }
        rmdir(pattern.c_str());
    }
    fail(subject, "cannot create output: the hidden folder beside it keeps disappearing");
}

std::string Staging::name(const std::string& stem) {
    return settled(interruption_, [&] {
        if (path_.empty()) {
            make(folder_);
        }
        // The counter is shared with create_file(), so every name in one folder is distinct, for
        // example "new-0" and then "frame-1".
        return path_ + "/" + stem + "-" + std::to_string(next_++);
    });
}

int Staging::create_file(const std::string& subject, std::string& path) {
    return settled(interruption_, [&] {
        if (path_.empty()) {
            make(subject);
        }
        path = path_ + "/" + "new-" + std::to_string(next_++);
        // O_EXCL refuses an existing name. The file starts as 0600 and is then widened to what a
        // plain create under the umask would give.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            fail_io(subject, "cannot create output");
        }
        fchmod(fd, file_mode_under_umask());
        return fd;
    });
}

// One Staging per directory, made on first use. Its hidden folder is created only when name() or
// create_file() first needs it.
Staging& Stagings::beside(const std::string& path) {
    const std::string folder = directory_of(path);
    auto& staging = by_folder_[folder];
    if (!staging) {
        staging = std::make_unique<Staging>(folder, interruption_);
    }
    return *staging;
}

void Stagings::keep_all() {
    for (auto& [folder, staging] : by_folder_) {
        staging->keep();
    }
}

std::string Stagings::made_list() const {
    std::string list;
    for (const auto& [folder, staging] : by_folder_) {
        // Lists only the folders actually created; a Staging that never made its folder is left
        // out.
        if (!staging->path().empty()) {
            list += (list.empty() ? "" : ", ") + staging->path();
        }
    }
    return list;
}

}  // namespace filter_host
