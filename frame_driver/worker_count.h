// SPDX-License-Identifier: GPL-2.0-or-later
// How many workers a frame may use: the CPUs this process may run on, unless
// a knob says otherwise.
#pragma once

namespace frame_driver {

// The most workers any call may ask for; beyond this a count is a typing
// mistake, not a machine.
inline constexpr int most_workers = 256;

// The process's worker count, decided once: OMP_NUM_THREADS when it names a
// positive count (its first entry), otherwise the CPUs of the process's
// affinity mask, lowered to the CPU quota of its control group. At least 1,
// at most most_workers.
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
