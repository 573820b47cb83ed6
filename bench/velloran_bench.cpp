// "Velloran": whole frames through the host callback, single passes through
// the driver's per-row regions, and each kernel path over a whole frame on
// one core (the scalar path is the plain baseline).
#include <cstdlib>
#include <string>

#include <omp.h>

#include "bench/bench_support.h"
#include "curvature_smooth/segment_kernels.h"
#include "curvature_smooth/row_workers.h"
#include "curvature_smooth/smooth_row.h"

namespace bench {
namespace {

using curvature_smooth::SegmentKernel;
using curvature_smooth::SegmentKernels;

struct Preset {
    const char* name;
    int32_t iterations;
    int32_t coefficient_track;
    int32_t mode;
    bool luma_only;
};

constexpr Preset default_preset{"default", 4, 20, 1, true};
constexpr Preset heavy_preset{"heavy", 32, 20, 2, false};
constexpr double default_coefficient = 0.20;

void whole_frame(benchmark::State& state, FrameCase c, Preset preset, int threads) {
    omp_set_num_threads(threads);
    HostBuffers buffers(c);
    int32_t tracks[3] = {preset.iterations, preset.coefficient_track, preset.mode};
    int32_t checks[1] = {preset.luma_only ? 1 : 0};
    FilterTable record = *GetFilterTable();
    record.track_values = tracks;
    record.check_values = checks;
    const PeakMemoryProbe memory;
    for (auto _ : state) {
        state.PauseTiming();
        buffers.restore();
        state.ResumeTiming();
        record.process(&record, &buffers.info);
        benchmark::ClobberMemory();
    }
    memory.report(state);
    set_frame_rate_counters(state, buffers.input->pixel_count());
    state.SetLabel(curvature_smooth::select_segment_kernels().name);
}

// One pass as the driver runs it: a parallel region per row.
void one_pass(benchmark::State& state, FrameCase c, bool luma_only, int mode, int threads) {
    omp_set_num_threads(threads);
    HostBuffers buffers(c);
    const SegmentKernels& kernels = curvature_smooth::select_segment_kernels();
    const SegmentKernel kernel = luma_only ? kernels.luma[mode] : kernels.full[mode];
    const int32_t w = c.width;
    const int workers = curvature_smooth::row_worker_count(w - 2, luma_only);
    for (auto _ : state) {
        for (int32_t row = 1; row + 1 < c.height; ++row) {
            curvature_smooth::smooth_row(kernel, workers, row * w, buffers.work.data(), buffers.edit.data(), w - 1,
                                         w, default_coefficient);
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
    set_row_cost_counter(state, c.height - 2);
    state.counters["row_workers"] = workers;
    state.SetLabel(kernels.name);
}

// One kernel path over every interior row on the calling thread, without
// any parallel region: the straight loop, and for "scalar" the plain code.
void kernel_path(benchmark::State& state, FrameCase c, const SegmentKernels* kernels, bool luma_only, int mode) {
    HostBuffers buffers(c);
    const SegmentKernel kernel = luma_only ? kernels->luma[mode] : kernels->full[mode];
    const int32_t w = c.width;
    for (auto _ : state) {
        for (int32_t row = 1; row + 1 < c.height; ++row) {
            kernel(buffers.work.data(), buffers.edit.data(), row * w, 1, w - 1, w, default_coefficient);
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
    set_row_cost_counter(state, c.height - 2);
}

// The kernels select_segment_kernels picks under YC_SIMD_CAP=cap, or null
// when this CPU has no such path.
const SegmentKernels* path_if_available(const char* cap) {
    setenv("YC_SIMD_CAP", cap, 1);
    const SegmentKernels& kernels = curvature_smooth::select_segment_kernels();
    unsetenv("YC_SIMD_CAP");
    return std::string(kernels.name) == cap ? &kernels : nullptr;
}

std::string variant_name(bool luma_only, int mode) {
    return std::string(luma_only ? "luma" : "full") + "_mode" + std::to_string(mode);
}

void register_cases() {
    std::vector<const SegmentKernels*> paths;
    for (const char* cap : {"scalar", "sse2", "avx2", "avx512"}) {
        if (const SegmentKernels* k = path_if_available(cap)) {
            paths.push_back(k);
        }
    }
    for (const FrameCase& c : frame_cases()) {
        const std::string name = case_name(c);
        for (const Preset& preset : {default_preset, heavy_preset}) {
            for (int threads : thread_settings()) {
                register_frame_benchmark("velloran/frame/" + std::string(preset.name) + "/" + name + threads_suffix(threads),
                                         whole_frame, c, preset, threads);
            }
        }
        for (const Preset& preset : {default_preset, heavy_preset}) {
            const std::string variant = variant_name(preset.luma_only, preset.mode);
            for (int threads : thread_settings()) {
                register_frame_benchmark("velloran/pass/" + variant + "/" + name + threads_suffix(threads),
                                         one_pass, c, preset.luma_only, preset.mode, threads);
            }
            for (const SegmentKernels* path : paths) {
                register_frame_benchmark("velloran/kernel/" + std::string(path->name) + "/" + variant + "/" + name,
                                         kernel_path, c, path, preset.luma_only, preset.mode);
            }
        }
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, bench::register_cases);
}
