// "Velloran": whole frames through the host callback, and each segment
// kernel path over a whole frame's plane on one core (the scalar path is
// the plain reference).
#include <cstdlib>
#include <string>
#include <vector>

#include <omp.h>

#include "bench/bench_support.h"
#include "curvature_smooth/segment_kernels.h"

namespace bench {
namespace {

using curvature_smooth::SegmentKernel;
using curvature_smooth::SegmentKernels;

// Fed to the filter as its three tracks (iterations, coefficient, mode) and its one check, in that
// order.
struct Preset {
    const char* name;
    int32_t iterations;
    int32_t coefficient_track;
    int32_t mode;
    bool luma_only;
};

constexpr Preset default_preset{"default", 4, 20, 1, true};
// The heavy preset runs 32 iterations in mode 2 over all planes, against the default's 4
// iterations in mode 1 on luma only.
constexpr Preset heavy_preset{"heavy", 32, 20, 2, false};
// Passed straight to the kernels in kernel_path, outside any track.
constexpr double default_coefficient = 0.20;

void whole_frame(benchmark::State& state, FrameCase c, Preset preset, int threads) {
    // Sets the OpenMP thread count for later parallel regions. It is not reset when the case ends.
    omp_set_num_threads(threads);
    HostBuffers buffers(c);
    int32_t tracks[3] = {preset.iterations, preset.coefficient_track, preset.mode};
    int32_t checks[1] = {preset.luma_only ? 1 : 0};
    // A copy of the table, pointed at this function's local tracks and checks, which live until
    // the case returns.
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
    // The label names the segment kernel path the process itself chose.
    state.SetLabel(curvature_smooth::process_segment_kernels().name);
}

// One pass of one plane (Y, or Cb for the chroma kernels) over every
// interior row on the calling thread, planar rows in and out.
void kernel_path(benchmark::State& state, FrameCase c, const SegmentKernels* kernels, bool luma, int mode) {
    HostBuffers buffers(c);
    const int32_t w = c.width;
    const int32_t h = c.height;
    // The plane is copied once into contiguous int16 rows before timing, so only the kernel is
    // measured.
    std::vector<int16_t> source(static_cast<size_t>(w) * h);
    std::vector<int16_t> result(source.size());
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = luma ? buffers.edit[i].y : buffers.edit[i].cb;
    }
    // The mode indexes the luma or chroma kernel array; modes 0 to 2 are registered.
    const SegmentKernel kernel = luma ? kernels->luma[mode] : kernels->chroma[mode];
    for (auto _ : state) {
        // Interior pixels only: here points at column 1, and the rows above and below lie w apart.
        // The count is w-2. For 1920x1080 that is 1918 pixels on each of 1078 rows.
        for (int32_t row = 1; row + 1 < h; ++row) {
            const int16_t* here = source.data() + static_cast<size_t>(row) * w + 1;
            kernel(result.data() + static_cast<size_t>(row) * w + 1, here - w, here, here + w, w - 2,
                   default_coefficient);
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
    set_row_cost_counter(state, h - 2);
}

// The kernels available under YC_SIMD_CAP=cap, or null when this CPU has no
// such path.
const SegmentKernels* path_if_available(const char* cap) {
    const SegmentKernels& kernels = curvature_smooth::segment_kernels_under_cap(cap);
    // The name check tells a real path from a substitute the CPU fell back to.
    return std::string(kernels.name) == cap ? &kernels : nullptr;
}

std::vector<FrameCase> velloran_frame_cases() {
    std::vector<FrameCase> cases = frame_cases();
    // The 2160p anime case is added only when the shared cases lack it, so no benchmark name is
    // registered twice.
    bool has_anime_2160 = false;
    for (const FrameCase& c : cases) {
        has_anime_2160 = has_anime_2160 || (c.content == Content::anime && c.height == 2160);
    }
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
    for (const FrameCase& c : velloran_frame_cases()) {
        const std::string name = case_name(c);
        for (const Preset& preset : {default_preset, heavy_preset}) {
            for (int threads : thread_settings()) {
                register_frame_benchmark("velloran/frame/" + std::string(preset.name) + "/" + name + threads_suffix(threads),
                                         whole_frame, c, preset, threads);
            }
        }
        for (const SegmentKernels* path : paths) {
            // Every available path, in three modes, on luma and chroma.
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    const std::string variant = std::string(luma ? "luma" : "chroma") + "_mode" + std::to_string(mode);
                    register_frame_benchmark("velloran/kernel/" + std::string(path->name) + "/" + variant + "/" + name,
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
