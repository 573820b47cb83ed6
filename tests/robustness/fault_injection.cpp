// SPDX-License-Identifier: GPL-2.0-or-later
// Loaded into filter-host with LD_PRELOAD by the tests, it makes faults that
// a machine can have, each when its variable is set:
//   FAULT_NO_TMPFILE=1      open() refuses unnamed files (O_TMPFILE) with
//                           EOPNOTSUPP, as file systems without them do;
//   FAULT_THREADS_AFTER=N   pthread_create() fails with EAGAIN once N
//                           threads were started, as under a process limit.
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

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
}
