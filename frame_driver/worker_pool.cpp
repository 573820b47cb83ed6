// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame_driver/worker_pool.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include "frame_driver/worker_count.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <condition_variable>
#include <mutex>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace frame_driver {
namespace {

// How long an idle worker looks for the next job before it sleeps, when
// jobs come far apart: long enough to catch a job that follows straight
// after (a conversion after a filter), far shorter than a frame.
constexpr int64_t short_idle_spin_ns = 30'000;
// When jobs follow each other with short gaps (a host sending frames back
// to back), the idle workers spin through the gap: a sleep and its wake-up
// cost tens to hundreds of microseconds on a virtual machine, and a context
// switch each. Only gaps shorter than twice the job before them and than
// this bound count as short, so that the spin costs at most about twice the
// CPU time of the work itself (less beside a busy neighbour, to which a
// spinning worker keeps offering its CPU), and a pool called a few times a
// second sleeps between calls. The next gap is taken to be like the last,
// give or take half.
constexpr int64_t longest_idle_spin_ns = 2'000'000;
// A spinning thread lets other threads of its CPU run once in this long: the
// system may have preempted a worker in favour of the spinning one, and a
// neighbour's thread may be waiting for the CPU.
constexpr int64_t polite_ns = 50'000;
// A spinning thread that finds this long gone between two looks at the
// clock (a few microseconds apart when it runs) has been off its CPU. Not
// shorter: on a virtual machine a spinning thread misses tens of
// microseconds now and then with no other work in sight, and at 20 µs
// every worker of a pool sent frames back to back slept once a frame.
constexpr int64_t taken_ns = 250'000;
// A wait inside a running job (for the phase before, or for the last band)
// spins, since the job holds the CPUs and a sleep and its wake-up cost more
// than a band; but when the system has given a worker's CPU to another
// process, the band it holds may take milliseconds, and spinning on through
// them would only take more CPU time from that process. So a wait spins
// for a quarter of the last job's time, within these bounds, then sleeps
// until the phase ends.
constexpr int64_t least_wait_spin_ns = 200'000;
constexpr int64_t longest_wait_spin_ns = 2'000'000;
// The most bands of a job whose phases wait for neighbouring bands only:
// the frame's bands come from band_count, at most a few per worker (four for
// the host's conversions) and at most most_workers workers. A job of more
// bands waits for whole phases, which is stricter, so never wrong.
constexpr int most_neighbour_bands = 4 * most_workers;

// YC_POOL_SPIN builds a pool whose workers never sleep, idle or inside a
// job, for benchmarks only: the cost of sleeping workers is measured
// against it.
#if defined(YC_POOL_SPIN) && YC_POOL_SPIN
constexpr bool idle_workers_spin = true;
#else
constexpr bool idle_workers_spin = false;
#endif

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Calls `done()` until it is true, for at most `spin_ns` (forever when
// negative); true if it became so. Every polite_ns of spinning it offers
// the CPU once to other threads that wait for it: a thread this one waits
// for, or another process's. A bounded spin also ends early when it finds
// the CPUs taken: when the offer was accepted, or the system took the CPU
// away between two looks. The caller then sleeps, and leaves its CPU to the
// threads that want it rather than take back its share to spin.
template <typename Done>
bool spin_until(const Done& done, int64_t spin_ns) {
    int64_t start = 0;
    int64_t last = 0;
    int64_t next_yield = 0;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                return true;
            }
            relax();
        }
        int64_t now = now_ns();
        if (start == 0) {
            start = last = now;
            next_yield = now + polite_ns;
            continue;
        }
        const bool bounded = spin_ns >= 0;
        if (bounded && (now - start >= spin_ns || now - last >= taken_ns)) {
            return done();
        }
        if (now >= next_yield) {
            std::this_thread::yield();
            const int64_t after = now_ns();
            if (bounded && after - now >= taken_ns) {
                return done();
            }
            now = after;
            next_yield = now + polite_ns;
        }
        last = now;
    }
}

// A worker's stack: the kernels keep a few rows on it (the smoother 48 KiB),
// far below this. The platform default (often 8 MiB) would count against a
// process's address-space limit for every worker.
constexpr size_t worker_stack_bytes = size_t{1} << 20;

// Starts a thread that runs `main(argument)` and is never joined; false
// when the system refuses one (no memory for its stack, a process limit).
bool start_detached(void* (*main)(void*), void* argument) {
#if defined(_WIN32)
    try {
        std::thread(main, argument).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
#else
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        return false;
    }
    pthread_attr_setstacksize(&attributes, worker_stack_bytes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attributes, main, argument) == 0;
    pthread_attr_destroy(&attributes);
    return started;
#endif
}

// Where one worker sleeps, and is woken on its own: a wake-up touches only
// the sleeper's own lock, if any, never one that all workers share.
class Bed {
public:
    // Sleeps unless `posted()` is already true (checked after the sleeper
    // has made itself known, so that a job posted meanwhile is seen) until
    // wake() is called.
    template <typename Posted>
    void sleep_unless(const Posted& posted) {
#if defined(__linux__)
        asleep_.store(1, std::memory_order_seq_cst);
        if (posted()) {
            asleep_.store(0, std::memory_order_relaxed);
            return;
        }
        while (asleep_.load(std::memory_order_acquire) == 1) {
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&asleep_), FUTEX_WAIT_PRIVATE, 1,
                    nullptr, nullptr, 0);
        }
#else
        std::unique_lock lock(mutex_);
        asleep_.store(1, std::memory_order_seq_cst);
        if (posted()) {
            asleep_.store(0, std::memory_order_relaxed);
            return;
        }
        wake_.wait(lock, [&] { return asleep_.load(std::memory_order_acquire) == 0; });
#endif
    }

    // Wakes the sleeper, if it sleeps; called after the job was posted.
    void wake() {
        if (asleep_.load(std::memory_order_seq_cst) == 0 ||
            asleep_.exchange(0, std::memory_order_seq_cst) == 0) {
            return;
        }
#if defined(__linux__)
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&asleep_), FUTEX_WAKE_PRIVATE, 1, nullptr,
                nullptr, 0);
#else
        { const std::lock_guard lock(mutex_); }
        wake_.notify_one();
#endif
    }

private:
    std::atomic<uint32_t> asleep_{0};
#if !defined(__linux__)
    std::mutex mutex_;
    std::condition_variable wake_;
#endif
};

// The pool's state word: the job's number (its epoch) in the high half, the
// next item to take in the low half. A job's items are taken by swapping in
// the next number, so a thread that still holds an earlier job's number can
// never take an item of a later job: it leaves a finished job without the
// caller waiting for it, and the job's record is the pool's, not the
// caller's.
constexpr uint32_t epoch_of(uint64_t state) {
    return static_cast<uint32_t>(state >> 32);
}
constexpr uint32_t item_of(uint64_t state) {
    return static_cast<uint32_t>(state);
}
constexpr uint64_t state_of(uint32_t epoch, uint32_t item) {
    return uint64_t{epoch} << 32 | item;
}
// The item number while a job is being posted: none can be taken.
constexpr uint32_t posting = UINT32_MAX;

class WorkerPool {
public:
    // Runs `task` with up to `helpers` workers besides the caller; false, with
    // nothing run, when another caller's job holds the pool or no worker
    // could be started.
    // With `neighbours`, band k of phase p waits only for bands k - 1 .. k + 1
    // of phase p - 1 (bands at most most_neighbour_bands).
    bool try_run(const BandTask& task, int bands, int items, int helpers, bool neighbours) {
        if (busy_.exchange(true, std::memory_order_acquire)) {
            return false;
        }
        helpers = std::min(helpers, start_threads(helpers));
        if (helpers <= 0) {
            busy_.store(false, std::memory_order_release);
            return false;
        }
        const int64_t start = now_ns();
        const uint32_t epoch = ++epoch_;
        // A thread still in the last job cannot take anything from here on,
        // and one that reads the record below sees this number first.
        state_.store(state_of(epoch, posting), std::memory_order_relaxed);
        task_.store(&task, std::memory_order_release);
        bands_.store(bands, std::memory_order_release);
        items_.store(items, std::memory_order_release);
        helpers_.store(helpers, std::memory_order_release);
        neighbours_.store(neighbours, std::memory_order_release);
        if (neighbours) {
            // No thread touches these outside an item of a running job.
            for (int band = 0; band < bands; ++band) {
                phases_done_[static_cast<size_t>(band)].store(0, std::memory_order_relaxed);
            }
        }
        idle_spin_ns_.store(idle_spin_after(start), std::memory_order_relaxed);
        wait_for_end_.store(idle_workers_spin || back_to_back(start), std::memory_order_relaxed);
        wait_spin_ns_.store(idle_workers_spin ? -1
                                              : std::clamp(last_job_ns_ / 4, least_wait_spin_ns,
                                                           longest_wait_spin_ns),
                            std::memory_order_relaxed);
        finished_.store(0, std::memory_order_relaxed);
        state_.store(state_of(epoch, 0), std::memory_order_seq_cst);
        wake_helpers(helpers);
        work_on(epoch, &task, bands, items, neighbours, 0);
        wait_for_finished(items);
        const int64_t end = now_ns();
        last_job_ns_ = end - start;
        last_end_ns_ = end;
        busy_.store(false, std::memory_order_release);
        return true;
    }

private:
    // How long the workers spin once the job about to start is done: through
    // the next gap if the gap before this job was short (see above).
    int64_t idle_spin_after(int64_t start) const {
        if (idle_workers_spin) {
            return -1;
        }
        if (!back_to_back(start)) {
            return short_idle_spin_ns;
        }
        return std::clamp((start - last_end_ns_) * 3 / 2, short_idle_spin_ns, longest_idle_spin_ns);
    }

    // Whether the job starting at `start` came soon after the last one (see
    // longest_idle_spin_ns): the next is then due soon after this one ends.
    bool back_to_back(int64_t start) const {
        const int64_t gap = start - last_end_ns_;
        return last_end_ns_ != 0 && gap <= 2 * last_job_ns_ && gap <= longest_idle_spin_ns;
    }

    // Waits, within a job, until `done()` holds, which only an item's end
    // can bring about: spins, then sleeps until woken by the end of an item
    // that may have made it hold (see least_wait_spin_ns). What done() reads
    // is written before finished_ is counted up, and done() reads it with
    // sequentially consistent loads after finished_.
    template <typename Done>
    void wait_in_job(const Done& done) {
        if (spin_until(done, wait_spin_ns_.load(std::memory_order_relaxed))) {
            return;
        }
#if defined(__linux__)
        for (;;) {
            waiting_.fetch_add(1, std::memory_order_seq_cst);
            const int finished = finished_.load(std::memory_order_seq_cst);
            if (!done()) {
                syscall(SYS_futex, reinterpret_cast<int*>(&finished_), FUTEX_WAIT_PRIVATE, finished,
                        nullptr, nullptr, 0);
            }
            waiting_.fetch_sub(1, std::memory_order_relaxed);
            if (done()) {
                return;
            }
        }
#else
        std::unique_lock lock(waiting_mutex_);
        waiting_.fetch_add(1, std::memory_order_seq_cst);
        phase_end_.wait(lock, done);
        waiting_.fetch_sub(1, std::memory_order_relaxed);
#endif
    }

    // Waits until `count` items of the job have finished.
    void wait_for_finished(int count) {
        wait_in_job([&] { return finished_.load(std::memory_order_seq_cst) >= count; });
    }

    // Waits until bands band - 1 .. band + 1 of `bands` have finished phase
    // `phase` - 1. A band's phases finish in order (each waits for its own
    // band's phase before), so a count of phases done says which.
    void wait_for_neighbours(int phase, int band, int bands) {
        const int first = std::max(band - 1, 0);
        const int last = std::min(band + 1, bands - 1);
        wait_in_job([&] {
            for (int b = first; b <= last; ++b) {
                if (phases_done_[static_cast<size_t>(b)].load(std::memory_order_seq_cst) < phase) {
                    return false;
                }
            }
            return true;
        });
    }

    // Wakes the threads that sleep in wait_in_job(), if any.
    void wake_waiters() {
        if (waiting_.load(std::memory_order_seq_cst) == 0) {
            return;
        }
#if defined(__linux__)
        syscall(SYS_futex, reinterpret_cast<int*>(&finished_), FUTEX_WAKE_PRIVATE, INT32_MAX,
                nullptr, nullptr, 0);
#else
        { const std::lock_guard lock(waiting_mutex_); }
        phase_end_.notify_all();
#endif
    }

    // Wakes the job's workers that sleep; those that spin find the job
    // themselves. Each is woken on its own, with one system call and no
    // lock that the others take.
    void wake_helpers(int helpers) {
        for (int i = 1; i <= helpers; ++i) {
            seats_[static_cast<size_t>(i)].bed.wake();
        }
    }

    // Takes items of job `epoch` until none is left, each after the phase
    // before it has finished (with `neighbours`, the neighbouring bands of
    // it); `worker` is this thread's number in the job. Items are taken in
    // order, phase after phase, so every item one waits for has been taken
    // by a thread that is running it or waiting for items taken before it:
    // the earliest unfinished item always runs.
    void work_on(uint32_t epoch, const BandTask* task, int bands, int items, bool neighbours,
                 int worker) {
        uint64_t state = state_.load(std::memory_order_relaxed);
        for (;;) {
            if (epoch_of(state) != epoch || item_of(state) >= static_cast<uint32_t>(items)) {
                return;
            }
            if (!state_.compare_exchange_weak(state, state + 1, std::memory_order_relaxed)) {
                continue;
            }
            const int item = static_cast<int>(item_of(state));
            const int phase = item / bands;
            const int phase_start = phase * bands;
            const int band = item - phase_start;
            if (phase > 0) {
                if (neighbours) {
                    wait_for_neighbours(phase, band, bands);
                } else {
                    wait_for_finished(phase_start);
                }
            }
            task->run(phase, band, worker);
            if (neighbours) {
                // Before finished_: once the job's last item is counted, the
                // caller may post the next job, which resets these.
                phases_done_[static_cast<size_t>(band)].fetch_add(1, std::memory_order_seq_cst);
            }
            const int finished = finished_.fetch_add(1, std::memory_order_seq_cst) + 1;
            if (neighbours || finished % bands == 0) {
                wake_waiters();
            }
            state = state_.load(std::memory_order_relaxed);
        }
    }

    // Waits, as a wait inside a job does, until job `epoch` of `items` items
    // has ended: a worker that has run out of bands may still be a band's
    // time before the end, and its idle spin counts from the end, so that
    // a host that sends the next frame straight after finds it awake.
    void wait_for_job_end(uint32_t epoch, int items) {
        const auto ended = [&] {
            return finished_.load(std::memory_order_acquire) >= items ||
                   epoch_of(state_.load(std::memory_order_relaxed)) != epoch;
        };
        spin_until(ended, wait_spin_ns_.load(std::memory_order_relaxed));
    }

    // Starts threads until there are `wanted` (at most most_workers - 1);
    // returns how many there are. A thread that cannot be started ends the
    // growth for good: the pool works with those it has.
    int start_threads(int wanted) {
        wanted = std::min(wanted, most_workers - 1);
        while (!growth_failed_ && threads_ < wanted) {
            Seat& seat = seats_[static_cast<size_t>(threads_ + 1)];
            seat.pool = this;
            seat.worker = threads_ + 1;
            seat.first_seen = epoch_;
            if (start_detached(&WorkerPool::worker_main, &seat)) {
                ++threads_;
            } else {
                growth_failed_ = true;
            }
        }
        return threads_;
    }

    struct Seat;

    static void* worker_main(void* seat) {
        const Seat& s = *static_cast<Seat*>(seat);
        s.pool->worker_loop(s.worker, s.first_seen);
        return nullptr;
    }

    // Worker `worker` takes part in every job that wants that many helpers.
    // `seen` is the last job posted before the thread started.
    [[noreturn]] void worker_loop(int worker, uint32_t seen) {
        Bed& bed = seats_[static_cast<size_t>(worker)].bed;
        for (;;) {
            uint64_t state = 0;
            const auto posted = [&] {
                state = state_.load(std::memory_order_acquire);
                return epoch_of(state) != seen && item_of(state) != posting;
            };
            if (!spin_until(posted, idle_spin_ns_.load(std::memory_order_relaxed))) {
                bed.sleep_unless(posted);
                continue;
            }
            seen = epoch_of(state);
            // The record may already be a later job's if this one is over;
            // then no item can be taken under `seen`, and nothing is run.
            const BandTask* task = task_.load(std::memory_order_acquire);
            const int bands = bands_.load(std::memory_order_acquire);
            const int items = items_.load(std::memory_order_acquire);
            const int helpers = helpers_.load(std::memory_order_acquire);
            const bool neighbours = neighbours_.load(std::memory_order_acquire);
            if (worker <= helpers) {
                work_on(seen, task, bands, items, neighbours, worker);
                // When jobs come far apart, the next is not due at this
                // one's end: the worker's short look for it counts from its
                // last band, and its CPU goes back to the work beside us.
                if (wait_for_end_.load(std::memory_order_relaxed)) {
                    wait_for_job_end(seen, items);
                }
            }
        }
    }

    struct alignas(64) Seat {
        Bed bed;
        WorkerPool* pool = nullptr;
        int worker = 0;
        uint32_t first_seen = 0;
    };

    // Written by one caller at a time, the one that holds busy_.
    std::atomic<bool> busy_{false};
    uint32_t epoch_ = 0;
    int threads_ = 0;
    bool growth_failed_ = false;
    int64_t last_end_ns_ = 0;  // when the last job ended
    int64_t last_job_ns_ = 0;  // how long it took

    // The job on offer, read by the workers.
    alignas(64) std::atomic<uint64_t> state_{0};
    alignas(64) std::atomic<const BandTask*> task_{nullptr};
    std::atomic<int> bands_{1};
    std::atomic<int> items_{0};
    std::atomic<int> helpers_{0};
    std::atomic<bool> neighbours_{false};
    std::atomic<int64_t> idle_spin_ns_{short_idle_spin_ns};
    std::atomic<bool> wait_for_end_{false};  // whether idle workers look from the job's end
    std::atomic<int64_t> wait_spin_ns_{least_wait_spin_ns};
    alignas(64) std::atomic<int> finished_{0};  // items of the job finished
    std::atomic<int> waiting_{0};               // threads asleep in wait_in_job()
#if !defined(__linux__)
    std::mutex waiting_mutex_;
    std::condition_variable phase_end_;
#endif
    // For a job whose phases wait for neighbouring bands: the phases each
    // band has finished.
    alignas(64) std::array<std::atomic<int>, most_neighbour_bands> phases_done_{};

    std::array<Seat, most_workers> seats_{};  // seat 0, the caller's, is unused
};

// Made on first use and never destroyed: the workers sleep inside it until
// the process ends, and a plug-in stays loaded once loaded.
WorkerPool& process_pool() {
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

}  // namespace

void run_band_task(int bands, int phases, int workers, const BandTask& task, PhaseWaits waits) {
    if (bands <= 0 || phases <= 0) {
        return;
    }
    const int64_t items = int64_t{bands} * phases;
    const int helpers = std::min(workers, bands) - 1;
    const bool neighbours =
        waits == PhaseWaits::neighbour_bands && phases > 1 && bands <= most_neighbour_bands;
    if (helpers <= 0 || items > std::numeric_limits<int>::max() ||
        !process_pool().try_run(task, bands, static_cast<int>(items), helpers, neighbours)) {
        for (int64_t item = 0; item < items; ++item) {
            task.run(static_cast<int>(item / bands), static_cast<int>(item % bands), 0);
        }
    }
}

}  // namespace frame_driver
