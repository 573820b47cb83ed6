// SPDX-License-Identifier: GPL-2.0-or-later
// The curvature smoother: whole frames through the host callback, and each segment
// kernel path over a whole frame's plane on one core (the scalar path is
// the plain reference).
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "curvature_smooth/declaration.h"
#include "curvature_smooth/segment_kernels.h"
#include "frame_driver/worker_count.h"

namespace bench {
namespace {

using curvature_smooth::SegmentKernel;
using curvature_smooth::SegmentKernels;

// The fields map to the plug-in's three track values {passes, coefficient_track, mode} in that
// order, and to its single check value, luma_only as 1 or 0.
struct Preset {
    const char* name;
    int32_t passes;
    int32_t coefficient_track;
    int32_t mode;
    bool luma_only;
};

// Track 20 matches default_coefficient: the equivalence run maps a track value t to t / 100.0, so
// 20 gives 0.20.
constexpr Preset default_preset{"default", 4, 20, 1, true};
constexpr Preset heavy_preset{"heavy", 32, 20, 2, false};
constexpr double default_coefficient = 0.20;

// The worker limit object lives for the whole benchmark. record is a copy of the declared table
// whose value pointers aim at tracks and checks on this stack frame, so record is only used inside
// this function.
void whole_frame(benchmark::State& state, FrameCase c, Preset preset, int threads) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    HostBuffers buffers(c);
    int32_t tracks[3] = {preset.passes, preset.coefficient_track, preset.mode};
    int32_t checks[1] = {preset.luma_only ? 1 : 0};
    FilterTable record = filter_skeleton::declared_table<curvature_smooth::declaration>;
    record.track_values = tracks;
    record.check_values = checks;
    // The probe is built after the host buffers are allocated, so peak_growth_MiB counts what the
    // filter itself allocates, not the edit and work copies.
    const PeakMemoryProbe memory;
    for (auto _ : state) {
        // restore() runs with the timer paused, so each timed call filters the original picture,
        // not the previous call's output, and only process() is measured.
        state.PauseTiming();
        buffers.restore();
        state.ResumeTiming();
        record.process(&record, &buffers.info);
        benchmark::ClobberMemory();
    }
    memory.report(state);
    set_frame_rate_counters(state, buffers.input->pixel_count());
    // The label names the kernel set that the process path actually selected on this CPU.
    state.SetLabel(curvature_smooth::process_segment_kernels().name);
}

// One pass of one plane (Y, or Cb for the chroma kernels) over every
// interior row on the calling thread, planar rows in and out.
void kernel_path(benchmark::State& state, FrameCase c, const SegmentKernels* kernels, bool luma,
                 int mode) {
    // One plane is pulled out as planar int16 so the kernel sees the rows it sees inside the
    // filter. Rows 1..h-2 and columns 1..w-2 are written, so the row above, the row below and one
    // column on each side always exist. For 1920x1080 that is 1078 rows of 1918 samples; the
    // border of result is never written.
    HostBuffers buffers(c);
    const int32_t w = c.width;
    const int32_t h = c.height;
    std::vector<int16_t> source(static_cast<size_t>(w) * h);
    std::vector<int16_t> result(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = luma ? buffers.edit[i].y : buffers.edit[i].cb;
    }
    const SegmentKernel kernel = luma ? kernels->luma[mode] : kernels->chroma[mode];
    for (auto _ : state) {
        for (int32_t row = 1; row + 1 < h; ++row) {
            const int16_t* here = source.data() + static_cast<size_t>(row) * w + 1;
            kernel(result.data() + static_cast<size_t>(row) * w + 1, here - w, here, here + w,
                   w - 2, default_coefficient);
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
    // h - 2 matches the interior rows the loop above visits per iteration.
    set_row_cost_counter(state, h - 2);
}

// A long randomized equivalence run: rows of random samples (nominal, full
// int16, and neighbourhoods whose change lands next to a step of the
// conversion), random coefficients from the slider, every mode and plane,
// through `path` and the plain reference. Any difference ends the run with
// an error naming it.
void equivalence(benchmark::State& state, const SegmentKernels* path) {
    constexpr int32_t count = 1024;
    std::mt19937 rng(20261214u);
    std::vector<int16_t> rows[3];
    for (std::vector<int16_t>& row : rows) {
        // Each row holds count + 2 samples. The kernel is handed pointers one sample in, so it can
        // read one neighbour to the left and one to the right of each of the count outputs.
        row.resize(count + 2);
    }
    std::vector<int16_t> expected(count);
    std::vector<int16_t> actual(count);
    std::uniform_int_distribution<int> track(1, 100);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<int> full(INT16_MIN, INT16_MAX);
    std::uniform_int_distribution<int> luma(0, 4096);
    std::uniform_int_distribution<int> small(-60, 60);
    int64_t checked = 0;
    for (auto _ : state) {
        const int k = kind(rng);
        for (int32_t x = 0; x < count + 2; ++x) {
            for (int r = 0; r < 3; ++r) {
                // kind 2: a flat surround with a second difference d across
                // and a gradient g down the middle column of each triple.
                const bool middle = x % 3 == 1;
                // Kind 0 draws samples in 0..4096, kind 1 the whole int16 range. In kind 2 the
                // middle row's middle columns are exactly 2048 and its other columns 2048±60; the
                // outer rows stay within 2048±15, since small / 4 truncates, so -60 becomes -15.
                const int v = k == 0   ? luma(rng)
                              : k == 1 ? full(rng)
                                       : (r == 1 ? (middle ? 2048 : 2048 + small(rng))
                                                 : 2048 + small(rng) / 4);
                rows[r][static_cast<size_t>(x)] = static_cast<int16_t>(v);
            }
        }
        // The coefficient is 0.01..1.00 in steps of 0.01, as track values 1..100 give.
        const double coefficient = track(rng) / 100.0;
        // Each iteration makes 3 modes × 2 planes = 6 comparisons of 1024 samples, so
        // samples_checked grows by 6144 per iteration.
        for (int mode = 0; mode < 3; ++mode) {
            for (bool is_luma : {true, false}) {
                const SegmentKernel reference =
                    is_luma ? curvature_smooth::scalar_segment_kernels.luma[mode]
                            : curvature_smooth::scalar_segment_kernels.chroma[mode];
                const SegmentKernel kernel = is_luma ? path->luma[mode] : path->chroma[mode];
                reference(expected.data(), rows[0].data() + 1, rows[1].data() + 1,
                          rows[2].data() + 1, count, coefficient);
                kernel(actual.data(), rows[0].data() + 1, rows[1].data() + 1, rows[2].data() + 1,
                       count, coefficient);
                // The first mismatch skips the benchmark and returns, so samples_checked is
                // reported only for a run with no difference.
                if (expected != actual) {
                    state.SkipWithError(("differs from the reference in mode " +
                                         std::to_string(mode) + (is_luma ? ", luma" : ", chroma") +
                                         ", coefficient " + std::to_string(coefficient))
                                            .c_str());
                    return;
                }
                checked += count;
            }
        }
    }
    state.counters["samples_checked"] = static_cast<double>(checked);
}

// The kernels available under YC_SIMD_CAP=cap, or null when this CPU has no
// such path.
const SegmentKernels* path_if_available(const char* cap) {
    const SegmentKernels& kernels = curvature_smooth::segment_kernels_under_cap(cap);
    // A name other than cap means the request gave back another set, and that path is left out of
    // the run.
    return std::string(kernels.name) == cap ? &kernels : nullptr;
}

std::vector<FrameCase> curvature_smooth_frame_cases() {
    std::vector<FrameCase> cases = frame_cases();
    bool has_anime_2160 = false;
    for (const FrameCase& c : cases) {
        has_anime_2160 = has_anime_2160 || (c.content == Content::anime && c.height == 2160);
    }
    // The 4K anime case is added only when frame_cases does not already list it, so no case is
    // registered twice.
    if (!has_anime_2160) {
        cases.push_back({Content::anime, 3840, 2160});
    }
    return cases;
}

void register_cases() {
    std::vector<const SegmentKernels*> paths;
    for (const char* cap : {"scalar", "sse2", "avx2", "avx512"}) {
        if (const SegmentKernels* k = path_if_available(cap)) {
            paths.push_back(k);
        }
    }
    for (const SegmentKernels* path : paths) {
        // The scalar set is the reference, so comparing it with itself would prove nothing.
        // MinTime(5.0) makes each equivalence run last at least five seconds.
        if (path != &curvature_smooth::scalar_segment_kernels) {
            benchmark::RegisterBenchmark(
                ("curvature_smooth/equivalence/" + std::string(path->name)).c_str(), equivalence,
                path)
                ->MinTime(5.0)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const FrameCase& c : curvature_smooth_frame_cases()) {
        const std::string name = case_name(c);
        for (const Preset& preset : {default_preset, heavy_preset}) {
            for (int threads : thread_settings()) {
                // Example names: "curvature_smooth/frame/default/anime/1920x1080/threads:1", and
                // for kernels "curvature_smooth/kernel/scalar/luma_mode1/photo/3840x2160".
                register_frame_benchmark("curvature_smooth/frame/" + std::string(preset.name) +
                                             "/" + name + threads_suffix(threads),
                                         whole_frame, c, preset, threads);
            }
        }
        for (const SegmentKernels* path : paths) {
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    const std::string variant =
                        std::string(luma ? "luma" : "chroma") + "_mode" + std::to_string(mode);
                    register_frame_benchmark("curvature_smooth/kernel/" + std::string(path->name) +
                                                 "/" + variant + "/" + name,
                                             kernel_path, c, path, luma, mode);
                }
            }
        }
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, bench::register_cases);
}
