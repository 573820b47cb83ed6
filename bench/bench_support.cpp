// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/bench_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "frame_driver/row_bands.h"
#include "frame_driver/worker_count.h"

namespace bench {

// Five cases, with the anime frame only at 1920x1080; every 2160p case here is synthetic.
std::vector<FrameCase> frame_cases() {
    return {
        {Content::line_art, 1920, 1080}, {Content::photo, 1920, 1080}, {Content::anime, 1920, 1080},
        {Content::line_art, 3840, 2160}, {Content::photo, 3840, 2160},
    };
}

// For example, {Content::photo, 3840, 2160} becomes "photo/3840x2160".
std::string case_name(const FrameCase& c) {
    return std::string(content_name(c.content)) + "/" + std::to_string(c.width) + "x" +
           std::to_string(c.height);
}

// Both buffers start as copies of the cached frame's pixels. input keeps pointing into the cache,
// whose frames stay in a function-static map for the rest of the process. buffer_width equals
// width because cached frames are stored without padding.
HostBuffers::HostBuffers(const FrameCase& c)
    : input(&cached_frame(c.content, c.width, c.height)), edit(input->pixels), work(input->pixels) {
    info.edit_frame = edit.data();
    info.work_frame = work.data();
    info.width = c.width;
    info.height = c.height;
    info.buffer_width = c.width;
}

// Both pointers are set back to the owned vectors before the copy, so the input lands in the
// buffer edit_frame names on entry to the next call, wherever the last call left the pointers.
// work is not refilled.
void HostBuffers::restore() {
    info.edit_frame = edit.data();
    info.work_frame = work.data();
    std::memcpy(edit.data(), input->pixels.data(), input->bytes());
}

// With a worker limit of 8 this gives {1, 8}. With a limit of 1 or less it gives {1} alone, so no
// setting runs twice.
std::vector<int> thread_settings() {
    const int cores = frame_driver::process_worker_limit();
    return cores > 1 ? std::vector<int>{1, cores} : std::vector<int>{1};
}

// kIsIterationInvariantRate multiplies the value by the iteration count and divides by elapsed
// time. For example, 1920x1080 at one frame per iteration, 100 iterations in 2 s: Mpx_per_s =
// 2.0736 * 100 / 2 = 103.68, and fps = 50.
void set_frame_rate_counters(benchmark::State& state, int64_t pixels, double frames_per_iteration) {
    state.counters["Mpx_per_s"] =
        benchmark::Counter(static_cast<double>(pixels) * frames_per_iteration / 1e6,
                           benchmark::Counter::kIsIterationInvariantRate);
    state.counters["fps"] =
        benchmark::Counter(frames_per_iteration, benchmark::Counter::kIsIterationInvariantRate);
}

// kInvert turns rows per second into seconds per row. For example, 1078 rows times 100 iterations
// in 1 s is 107800 rows/s, so s_per_row is about 9.28e-6.
void set_row_cost_counter(benchmark::State& state, int64_t rows) {
    state.counters["s_per_row"] = benchmark::Counter(
        static_cast<double>(rows),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

namespace {

// A "Vm...:   123 kB" line of /proc/self/status, or -1.
long status_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        // A colon must come right after the field name, so a longer field that merely starts with
        // the same letters is not taken. stol skips the spaces and stops at " kB".
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':') {
            return std::stol(line.substr(length + 1));
        }
    }
    return -1;
}

}  // namespace

PeakMemoryProbe::PeakMemoryProbe() {
    // Writing 5 resets the peak (VmHWM) to the current resident size.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    // If the write failed, start_kib_ stays -1 and report() adds no counter.
    start_kib_ = clear ? status_kib("VmRSS") : -1;
}

void PeakMemoryProbe::report(benchmark::State& state) const {
    const long peak = status_kib("VmHWM");
    // Both figures are in KiB. For example, a start of 102400 and a peak of 153600 give 50 MiB.
    if (start_kib_ >= 0 && peak >= 0) {
        state.counters["peak_growth_MiB"] = static_cast<double>(peak - start_kib_) / 1024.0;
    }
}

namespace {

void copy_frame(benchmark::State& state, int32_t width, int32_t height) {
    const size_t bytes = static_cast<size_t>(width) * height * sizeof(PixelYC);
    // Filling both vectors at construction touches their pages before the timed loop, so page
    // faults are not part of the measured copy.
    std::vector<unsigned char> from(bytes, 1), to(bytes, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Nothing ever reads the copied bytes; these two calls keep the compiler from removing the
        // copy.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

// The cost a job pays before any work: handing `workers` bands to the
// process's workers and waiting for the last.
void fork_join(benchmark::State& state, int workers) {
    // Each band's counter sits 16 ints from the next, so no two bands write neighbouring ints.
    std::vector<int> touched(static_cast<size_t>(workers) * 16);
    for (auto _ : state) {
        frame_driver::for_each_band(0, workers, workers, [&](const frame_driver::BandCall& call) {
            touched[static_cast<size_t>(call.band) * 16] += 1;
        });
        benchmark::DoNotOptimize(touched.data());
    }
}

}  // namespace

void register_baselines() {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        benchmark::RegisterBenchmark(
            ("baseline/memcpy/" + std::to_string(w) + "x" + std::to_string(h)).c_str(), copy_frame,
            w, h)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    for (int workers = 1; workers <= frame_driver::process_worker_limit(); ++workers) {
        benchmark::RegisterBenchmark(
            ("baseline/fork_join/workers:" + std::to_string(workers)).c_str(), fork_join, workers)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

// Initialize removes the library's own flags first; any argument left after that is unknown and
// ends the run with 1 before anything is registered. Baselines are registered before the cases, so
// they run first. On Linux, ru_maxrss is reported in kilobytes.
int run_benchmarks(int argc, char** argv, const std::function<void()>& register_cases) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    register_baselines();
    register_cases();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(stderr, "peak_rss_kib %ld\n", usage.ru_maxrss);
    return 0;
}

}  // namespace bench
