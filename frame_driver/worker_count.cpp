// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame_driver/worker_count.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sched.h>

#include <fstream>
#include <sstream>
#include <string>
#endif

namespace frame_driver {
namespace {

// Each thread's own cap, set by WorkerLimitScope. A value of 0 means the thread has no cap, and
// worker_limit then falls back to the process-wide limit.
thread_local int thread_limit = 0;

#if defined(_WIN32)

int affinity_cpus() {
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    // A nonzero return is success. Each set bit of the process mask is one CPU the process may
    // use, so the bit count is the CPU count.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) != 0) {
        return __builtin_popcountll(static_cast<unsigned long long>(process_mask));
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

int quota_cpus() {
    return 0;
}

#else

int affinity_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // A return of 0 is success, and pid 0 means the calling thread. If it fails,
    // hardware_concurrency may give 0, which decide_process_limit raises to 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return CPU_COUNT(&set);
    }
    return static_cast<int>(std::thread::hardware_concurrency());
}

// The first two words of a file (v2's "quota period"), or its one word.
bool read_words(const std::string& path, std::string& first, std::string* second) {
    std::ifstream file(path);
    // A missing file, or one with too few words, gives false, so that level counts as having no
    // quota.
    return static_cast<bool>(file >> first) && (second == nullptr || (file >> *second));
}

long long number_or_zero(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Text that is not one whole decimal number, such as v2's "max", or that overflows gives 0.
    // cpus_of_quota then reads 0 as no quota.
    return errno == 0 && end != text.c_str() && *end == '\0' ? value : 0;
}

// The smallest quota on the way from the control group `path` (as
// /proc/self/cgroup names it) up to the root of the hierarchy mounted at
// `mount`. A quota may sit on any ancestor; a container sees its own group
// as the root.
int smallest_quota(const std::string& mount, std::string path, bool unified) {
    int smallest = 0;
    for (;;) {
        std::string quota, period;
        // The root path "/" maps to the mount point itself.
        const std::string dir = mount + (path == "/" ? "" : path);
        const bool found = unified ? read_words(dir + "/cpu.max", quota, &period)
                                   : read_words(dir + "/cpu.cfs_quota_us", quota, nullptr) &&
                                         read_words(dir + "/cpu.cfs_period_us", period, nullptr);
        if (found) {
            const int cpus = cpus_of_quota(number_or_zero(quota), number_or_zero(period));
            // A level with no usable quota leaves the result as it was. For example, a group quota
            // of 4 CPUs under a parent of 2 gives 2.
            if (cpus > 0 && (smallest == 0 || cpus < smallest)) {
                smallest = cpus;
            }
        }
        if (path.empty() || path == "/") {
            return smallest;
        }
        const size_t slash = path.rfind('/');
        // Climbs one level: "/a/b" becomes "/a", and "/a" becomes "/". The root is read once more,
        // and then the loop returns.
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

// The CPU quota of the process's control group (v2, or v1's cpu controller),
// in CPUs; 0 when there is none.
int quota_cpus() {
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // Each line has the form "id:controllers:path". Lines without two colons are skipped.
        const size_t first = line.find(':');
        const size_t second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        // An empty controller list marks the v2 unified hierarchy. When it has no quota, the
        // search goes on through the remaining lines.
        if (controllers.empty()) {
            if (const int cpus = smallest_quota("/sys/fs/cgroup", path, true)) {
                return cpus;
            }
            continue;
        }
        std::stringstream list(controllers);
        std::string name;
        while (std::getline(list, name, ',')) {
            if (name == "cpu") {
                // v1 may mount the cpu controller at either place. The first mount that yields a
                // quota wins.
                for (const char* mount : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"}) {
                    if (const int cpus = smallest_quota(mount, path, false)) {
                        return cpus;
                    }
                }
            }
        }
    }
    return 0;
}

#endif

#if defined(__linux__)
// The cap of the program that loaded this code, if it exports one.
int host_program_limit() {
    using Limit = int (*)();
    const auto limit = reinterpret_cast<Limit>(dlsym(RTLD_DEFAULT, host_worker_limit_symbol));
    // A symbol that no loaded object exports gives a null pointer, and so no cap.
    return limit ? limit() : 0;
}
#else
int host_program_limit() {
    return 0;
}
#endif

int decide_process_limit() {
    // Precedence runs from the host program's cap, to OMP_NUM_THREADS, to the affinity CPUs
    // lowered to the cgroup quota. Each result is at most most_workers.
    if (const int host = host_program_limit(); host > 0) {
        return std::min(host, most_workers);
    }
    if (const int named = worker_count_from_text(std::getenv("OMP_NUM_THREADS"))) {
        return std::min(named, most_workers);
    }
    int cpus = std::max(affinity_cpus(), 1);
    if (const int quota = quota_cpus()) {
        cpus = std::min(cpus, quota);
    }
    return std::clamp(cpus, 1, most_workers);
}

}  // namespace

int worker_count_from_text(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    // The number may end the text or be followed by a comma or a space. So " 8,4" gives 8, while
    // "8x", "0", "-3" or an empty text give 0.
    const bool whole_entry = end != text && (*end == '\0' || *end == ',' || *end == ' ');
    if (errno != 0 || !whole_entry || count <= 0) {
        return 0;
    }
    return static_cast<int>(std::min<long>(count, INT_MAX));
}

int cpus_of_quota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    // Rounds up: a quota of 150000 over a period of 100000 gives 1 + 1 = 2 CPUs.
    const long long cpus = quota / period + (quota % period != 0 ? 1 : 0);
    return static_cast<int>(std::min<long long>(cpus, INT_MAX));
}

int process_worker_limit() {
    // Decided once, on the first call. Later changes to the environment or the cgroup are not
    // seen.
    static const int limit = decide_process_limit();
    return limit;
}

int worker_limit() {
    return thread_limit > 0 ? thread_limit : process_worker_limit();
}

WorkerLimitScope::WorkerLimitScope(int workers) : saved_(thread_limit) {
    // Only a positive count replaces the cap, held to most_workers. Otherwise the cap already in
    // force stays. The destructor restores the saved value, so scopes nest.
    if (workers > 0) {
        thread_limit = std::min(workers, most_workers);
    }
}

WorkerLimitScope::~WorkerLimitScope() {
    thread_limit = saved_;
}

}  // namespace frame_driver
