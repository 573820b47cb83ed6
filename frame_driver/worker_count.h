// SPDX-License-Identifier: GPL-2.0-or-later
// How many workers a frame may use: the CPUs this process may run on, unless
// the host program or a knob says otherwise.
#pragma once

namespace frame_driver {

// The most workers any call may ask for; beyond this a count is a typing
// mistake, not a machine.
inline constexpr int most_workers = 256;

// A host program that caps the workers of the plug-ins it loads exports
// this function, `extern "C" int yc_host_worker_limit(void)`, returning the
// cap (0 for none). It is looked up in the process (Linux only) when the
// count is decided; other hosts do not have it.
inline constexpr char host_worker_limit_symbol[] = "yc_host_worker_limit";

// The process's worker count, decided once: the host program's cap when it
// exports one, else OMP_NUM_THREADS when it names a positive count (its
// first entry), otherwise the CPUs of the process's affinity mask, lowered to
// the CPU quota of its control group. At least 1, at most most_workers.
int process_worker_limit();

// The limit for calls from the current thread: the process's, or the one a
// WorkerLimitScope on this thread set.
int worker_limit();

// Sets the calling thread's worker limit (1 to most_workers; 0 leaves the
// limit as it was) until the scope ends.
class WorkerLimitScope {
public:
    explicit WorkerLimitScope(int workers);
    ~WorkerLimitScope();
    WorkerLimitScope(const WorkerLimitScope&) = delete;
    WorkerLimitScope& operator=(const WorkerLimitScope&) = delete;

private:
    int saved_;
};

// The parts of the decision, for tests: the count an OMP_NUM_THREADS text
// names (0 when it names none), and the CPUs a quota of `quota` per `period`
// microseconds pays for (rounded up; 0 when there is no quota).
int worker_count_from_text(const char* text);
int cpus_of_quota(long long quota, long long period);

}  // namespace frame_driver
