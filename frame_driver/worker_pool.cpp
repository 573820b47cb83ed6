// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame_driver/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "frame_driver/worker_count.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace frame_driver {
namespace {

// How long a thread that runs out of work keeps looking before it sleeps.
// Long enough to catch the next phase of a frame, or the job that follows
// straight after (a conversion after a filter); far shorter than the gap
// between frames, so that an idle pool leaves the CPUs to others.
constexpr std::chrono::microseconds spin_time{30};

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Calls `done()` until it is true for at most spin_time; true if it became so.
template <typename Done>
bool spin_until(const Done& done) {
    const auto until = std::chrono::steady_clock::now() + spin_time;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done()) {
                return true;
            }
            relax();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return done();
        }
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

struct Job {
    const BandTask* task;
    int bands;
    int items;                     // bands * phases; item i is band i % bands of phase i / bands
    std::atomic<int> next{0};      // the next item to take
    std::atomic<int> finished{0};  // items finished
    int next_worker =
        1;  // the next joining thread's number (the caller is 0); under the pool's lock
};

class WorkerPool {
public:
    // Runs `job` with up to `helpers` workers besides the caller; false, with
    // nothing run, when another caller's job holds the pool.
    bool try_run(Job& job, int helpers) {
        if (busy_.exchange(true, std::memory_order_acquire)) {
            return false;
        }
        {
            std::unique_lock lock(mutex_);
            helpers = std::min(helpers, start_threads(helpers));
            job_ = &job;
            wanted_ = helpers;
            posted_.fetch_add(1, std::memory_order_release);
        }
        for (int i = 0; i < helpers; ++i) {
            wake_.notify_one();
        }
        work_on(job, 0);
        wait_until([&] { return job.finished.load(std::memory_order_acquire) == job.items; });
        {
            // No worker may touch the job once the caller returns.
            std::unique_lock lock(mutex_);
            job_ = nullptr;
            wanted_ = 0;
            settled_.wait(lock, [&] { return attached_ == 0; });
        }
        busy_.store(false, std::memory_order_release);
        return true;
    }

    // Takes items of `job` until none is left, each after the phase before it
    // has finished; `worker` is this thread's number in the job.
    void work_on(Job& job, int worker) {
        for (;;) {
            const int item = job.next.fetch_add(1, std::memory_order_relaxed);
            if (item >= job.items) {
                return;
            }
            const int phase = item / job.bands;
            const int phase_start = phase * job.bands;
            wait_until([&] { return job.finished.load(std::memory_order_acquire) >= phase_start; });
            job.task->run(phase, item - phase_start, worker);
            const int finished = job.finished.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (finished % job.bands == 0) {
                // A phase (or the job) is complete: wake whoever sleeps on it.
                { const std::lock_guard lock(mutex_); }
                settled_.notify_all();
            }
        }
    }

private:
    // Spins briefly, then sleeps until `done()`.
    template <typename Done>
    void wait_until(const Done& done) {
        if (spin_until(done)) {
            return;
        }
        std::unique_lock lock(mutex_);
        settled_.wait(lock, done);
    }

    // Starts threads until there are `wanted` (at most most_workers - 1);
    // returns how many there are. A thread that cannot be started ends the
    // growth for good: the pool works with those it has.
    int start_threads(int wanted) {
        wanted = std::min(wanted, most_workers - 1);
        while (!growth_failed_ && threads_ < wanted) {
            if (start_detached(&WorkerPool::worker_main, this)) {
                ++threads_;
            } else {
                growth_failed_ = true;
            }
        }
        return threads_;
    }

    static void* worker_main(void* pool) {
        static_cast<WorkerPool*>(pool)->worker_loop();
        return nullptr;
    }

    [[noreturn]] void worker_loop() {
        uint64_t seen = 0;
        for (;;) {
            const auto posted = [&] { return posted_.load(std::memory_order_acquire) != seen; };
            spin_until(posted);
            std::unique_lock lock(mutex_);
            wake_.wait(lock, posted);
            seen = posted_.load(std::memory_order_relaxed);
            if (job_ == nullptr || wanted_ == 0) {
                continue;
            }
            Job& job = *job_;
            --wanted_;
            ++attached_;
            const int worker = job.next_worker++;
            lock.unlock();
            work_on(job, worker);
            lock.lock();
            if (--attached_ == 0) {
                lock.unlock();
                settled_.notify_all();
            }
        }
    }

    std::atomic<bool> busy_{false};
    std::atomic<uint64_t> posted_{0};  // counts the jobs posted

    std::mutex mutex_;
    std::condition_variable wake_;     // idle workers: a job was posted
    std::condition_variable settled_;  // a phase or job finished, or a worker left
    Job* job_ = nullptr;               // the job on offer, while it runs
    int wanted_ = 0;                   // workers the job still takes on
    int attached_ = 0;                 // workers inside the job
    int threads_ = 0;
    bool growth_failed_ = false;
};

// Made on first use and never destroyed: the workers sleep inside it until
// the process ends, and a plug-in stays loaded once loaded.
WorkerPool& process_pool() {
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

void run_alone(Job& job) {
    for (int item = 0; item < job.items; ++item) {
        job.task->run(item / job.bands, item % job.bands, 0);
    }
}

}  // namespace

void run_band_task(int bands, int phases, int workers, const BandTask& task) {
    if (bands <= 0 || phases <= 0) {
        return;
    }
    Job job;
    job.task = &task;
    job.bands = bands;
    job.items = bands * phases;
    const int helpers = std::min(workers, bands) - 1;
    if (helpers <= 0 || !process_pool().try_run(job, helpers)) {
        run_alone(job);
    }
}

}  // namespace frame_driver
