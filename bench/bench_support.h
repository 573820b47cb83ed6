// SPDX-License-Identifier: GPL-2.0-or-later
// What the filter benchmarks share: frame sizes and contents, host-style
// frame buffers, counters, the baselines (one frame copy, the fork/join of a
// per-row parallel region) and main().
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/frames.h"
#include "host_interface/filter_plugin.h"

namespace bench {

struct FrameCase {
    Content content;
    int32_t width;
    int32_t height;
};

// Line art and photo at 1080p and 2160p; the real anime frame at 1080p.
std::vector<FrameCase> frame_cases();

// "line_art/1920x1080"
std::string case_name(const FrameCase& c);

// The two buffers the host hands a filter, filled from a cached frame.
struct HostBuffers {
    const Frame* input;
    std::vector<PixelYC> edit;
    std::vector<PixelYC> work;
    FrameInfo info{};

    explicit HostBuffers(const FrameCase& c);
    // Puts the input back into the buffer edit_frame names on entry.
    void restore();
};

// 1 and every core.
std::vector<int> thread_settings();

// Megapixels and frames per second for `frames_per_iteration` frames of
// `pixels` pixels each.
void set_frame_rate_counters(benchmark::State& state, int64_t pixels,
                             double frames_per_iteration = 1.0);

// Seconds per row of a pass that visits `rows` rows per iteration.
void set_row_cost_counter(benchmark::State& state, int64_t rows);

// The growth of the process's peak resident memory while a benchmark runs,
// for what a filter allocates itself. Linux only (it resets the peak through
// /proc/self/clear_refs); elsewhere it reports nothing.
class PeakMemoryProbe {
public:
    PeakMemoryProbe();
    // Adds the counter "peak_growth_MiB" to `state` when the figure is known.
    void report(benchmark::State& state) const;

private:
    long start_kib_;
};

// Copy of one frame per size, and an empty per-row parallel region of
// 1..cores workers.
void register_baselines();

// Registers `fn(state, args...)` as `name`, timed on the wall clock (the
// filters' work runs on worker threads) and reported in milliseconds.
template <class Fn, class... Args>
void register_frame_benchmark(const std::string& name, Fn fn, Args... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

// "/threads:N" for a benchmark name.
inline std::string threads_suffix(int threads) {
    return "/threads:" + std::to_string(threads);
}

// Runs the registered benchmarks after `register_cases`, then reports the
// process's peak resident memory on stderr.
int run_benchmarks(int argc, char** argv, const std::function<void()>& register_cases);

}  // namespace bench
