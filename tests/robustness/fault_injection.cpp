// SPDX-License-Identifier: GPL-2.0-or-later
// Loaded into filter-host with LD_PRELOAD by the tests, it makes faults that
// a machine can have, each when its variable is set:
//   FAULT_NO_TMPFILE=1      open() refuses unnamed files (O_TMPFILE) with
//                           EOPNOTSUPP, as file systems without them do;
//   FAULT_THREADS_AFTER=N   pthread_create() fails with EAGAIN once N
//                           threads were started, as under a process limit;
//   FAULT_RENAME=A,B        rename() fails when the last part of either of
//   FAULT_LINK=A,B          its paths begins with A or B, and so does
//                           link() or linkat(), with EIO or the error number
//                           FAULT_ERRNO gives, as a failing disk does;
//   FAULT_KILL_BEFORE_RENAME=A   the process kills itself with SIGKILL just
//                           before such a rename;
//   FAULT_PAUSE_BEFORE_RENAME=A, FAULT_PAUSE_AFTER_RENAME=A   it stops
//                           itself (SIGSTOP) there, and once continued waits
//                           a moment, so that a signal sent while it is
//                           stopped is taken at that point (the first
//                           time only);
//   FAULT_OPEN_FILES_HIDDEN=1   unlink() and unlinkat() of a file that the
//                           process holds open rename it to ".fuse_hidden"
//                           and its inode number in its folder, as file
//                           systems in user space do, which keep it there
//                           until it is closed (here: for good).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<long> threads_started{0};

template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool refused_unnamed(int flags) {
    const char* setting = std::getenv("FAULT_NO_TMPFILE");
    if (setting && *setting == '1' && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return true;
    }
    return false;
}

int open_with(const char* name, const char* path, int flags, mode_t mode) {
    using Open = int (*)(const char*, int, ...);
    static Open real_open = next_definition<Open>("open");
    static Open real_open64 = next_definition<Open>("open64");
    if (refused_unnamed(flags)) {
        return -1;
    }
    return (name[4] == '6' ? real_open64 : real_open)(path, flags, mode);
}

// True when the last part of `path` begins with one of the comma-separated
// words of the variable `setting`.
bool named_in(const char* setting, const char* path) {
    const char* list = std::getenv(setting);
    if (!list || !*list || !path) {
        return false;
    }
    const char* slash = std::strrchr(path, '/');
    const std::string base = slash ? slash + 1 : path;
    const std::string words = list;
    size_t start = 0;
    while (start <= words.size()) {
        size_t end = words.find(',', start);
        end = end == std::string::npos ? words.size() : end;
        const std::string word = words.substr(start, end - start);
        if (!word.empty() && base.compare(0, word.size(), word) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool failing(const char* setting, const char* from, const char* to) {
    if (!named_in(setting, from) && !named_in(setting, to)) {
        return false;
    }
    const char* number = std::getenv("FAULT_ERRNO");
    errno = number ? std::atoi(number) : EIO;
    return true;
}

// Once: the host may rename to the same name again when it puts things back.
void pause_if(const char* setting, const char* from, const char* to) {
    static std::atomic<bool> paused{false};
    if ((named_in(setting, from) || named_in(setting, to)) && !paused.exchange(true)) {
        raise(SIGSTOP);
        usleep(300000);
    }
}

// True when the file at `dir`/`path` is one this process holds open.
bool held_open(int dir, const char* path) {
    const char* setting = std::getenv("FAULT_OPEN_FILES_HIDDEN");
    struct stat target {};
    if (!setting || *setting != '1' || fstatat(dir, path, &target, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(target.st_mode)) {
        return false;
    }
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) {
        return false;
    }
    bool held = false;
    while (const dirent* entry = readdir(fds)) {
        struct stat open_file {};
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != dirfd(fds) && fstat(fd, &open_file) == 0 &&
            open_file.st_dev == target.st_dev && open_file.st_ino == target.st_ino) {
            held = true;
        }
    }
    closedir(fds);
    return held;
}

// The hidden name an open file takes instead of going: in its folder.
std::string hidden_name(int dir, const char* path) {
    struct stat target {};
    fstatat(dir, path, &target, AT_SYMLINK_NOFOLLOW);
    const std::string name = path;
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash + 1);
    return folder + ".fuse_hidden" + std::to_string(target.st_ino);
}

}  // namespace

// The build hides symbols by default; these must replace the C library's.
#define FAULT_EXPORT __attribute__((visibility("default")))

extern "C" {

FAULT_EXPORT int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
                            ? static_cast<mode_t>(va_arg(rest, unsigned))
                            : 0;
    va_end(rest);
    return open_with("open", path, flags, mode);
}

FAULT_EXPORT int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
                            ? static_cast<mode_t>(va_arg(rest, unsigned))
                            : 0;
    va_end(rest);
    return open_with("open64", path, flags, mode);
}

FAULT_EXPORT int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                                void* (*start)(void*), void* argument) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static Create real_create = next_definition<Create>("pthread_create");
    const char* limit = std::getenv("FAULT_THREADS_AFTER");
    if (limit && threads_started.fetch_add(1) >= std::atol(limit)) {
        return EAGAIN;
    }
    return real_create(thread, attributes, start, argument);
}

FAULT_EXPORT int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static Rename real_rename = next_definition<Rename>("rename");
    if (named_in("FAULT_KILL_BEFORE_RENAME", from) || named_in("FAULT_KILL_BEFORE_RENAME", to)) {
        kill(getpid(), SIGKILL);
    }
    pause_if("FAULT_PAUSE_BEFORE_RENAME", from, to);
    if (failing("FAULT_RENAME", from, to)) {
        return -1;
    }
    const int result = real_rename(from, to);
    pause_if("FAULT_PAUSE_AFTER_RENAME", from, to);
    return result;
}

FAULT_EXPORT int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    using Rename = int (*)(const char*, const char*);
    static Unlink real_unlink = next_definition<Unlink>("unlink");
    static Rename real_rename = next_definition<Rename>("rename");
    if (held_open(AT_FDCWD, path)) {
        return real_rename(path, hidden_name(AT_FDCWD, path).c_str());
    }
    return real_unlink(path);
}

FAULT_EXPORT int unlinkat(int dir, const char* path, int flags) {
    using Unlinkat = int (*)(int, const char*, int);
    using Renameat = int (*)(int, const char*, int, const char*);
    static Unlinkat real_unlinkat = next_definition<Unlinkat>("unlinkat");
    static Renameat real_renameat = next_definition<Renameat>("renameat");
    if (flags == 0 && held_open(dir, path)) {
        return real_renameat(dir, path, dir, hidden_name(dir, path).c_str());
    }
    return real_unlinkat(dir, path, flags);
}

FAULT_EXPORT int link(const char* from, const char* to) {
    using Link = int (*)(const char*, const char*);
    static Link real_link = next_definition<Link>("link");
    return failing("FAULT_LINK", from, to) ? -1 : real_link(from, to);
}

FAULT_EXPORT int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    using Link = int (*)(int, const char*, int, const char*, int);
    static Link real_linkat = next_definition<Link>("linkat");
    return failing("FAULT_LINK", from, to) ? -1 : real_linkat(from_dir, from, to_dir, to, flags);
}
}
