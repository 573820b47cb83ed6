// SPDX-License-Identifier: GPL-2.0-or-later
// The line sharpener: whole frames through the host callback, on one thread and on
// every core, and each row pass on its own on the calling thread (the driver
// runs the three passes in one sweep per band of rows; these show what each
// costs). The frames report the share of pixels marked after cleanup.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/line_sharpen_plain_bench.h"
#include "frame_driver/worker_count.h"
#include "line_sharpen/declaration.h"
#include "line_sharpen/process_frame.h"
#include "line_sharpen/row_kernels.h"
#include "tests/line_sharpen/model/line_mask.h"
#include "tests/line_sharpen/model/passes.h"

namespace bench {
namespace {

using line_sharpen::LineMask;
using line_sharpen::Settings;

// The host's record with the table's default tracks and the given check.
struct HostRecord {
    // Six track values and one check, handed to the filter through pointers in record.
    int32_t tracks[6];
    int32_t checks[1];
    FilterTable record;

    explicit HostRecord(bool adjust_mode)
        : record(filter_skeleton::declared_table<line_sharpen::declaration>) {
        for (int i = 0; i < 6; ++i) {
            tracks[i] = record.track_defaults[i];
        }
        checks[0] = adjust_mode ? 1 : 0;
        // The record points at this object's own arrays, so a copy of HostRecord would still point
        // at the original's.
        record.track_values = tracks;
        record.check_values = checks;
    }
};

// Detection skips the first and last rows. For height 1080 it runs rows 1..1078, which is 1078
// rows, as rows_visited counts.
LineMask detected_mask(const Settings& s, const FrameInfo& frame) {
    LineMask mask = *line_sharpen::make_line_mask(frame.height, frame.width);
    for (int32_t row = 1; row <= frame.height - 2; ++row) {
        line_sharpen::detect_row(row, mask, frame.width, s.thresholds, frame);
    }
    return mask;
}

// Detection then cleanup: the mask that sharpening and painting read.
LineMask cleaned_mask(const Settings& s, const FrameInfo& frame) {
    LineMask mask = detected_mask(s, frame);
    line_sharpen::cleanup_mask(mask);
    return mask;
}

// Sums the flag values and divides by rows*columns. An empty mask gives 0 rather than a division
// by zero.
double marked_share(const LineMask& mask) {
    int64_t marked = 0;
    const int64_t count = int64_t{mask.rows} * mask.columns;
    for (int64_t i = 0; i < count; ++i) {
        marked += mask.flags[static_cast<size_t>(i)];
    }
    return count > 0 ? static_cast<double>(marked) / static_cast<double>(count) : 0.0;
}

// The buffers are restored off the clock before each call, so every timed call starts from the
// same input. ClobberMemory keeps the frame's writes from being dropped by the optimiser.
void whole_frame(benchmark::State& state, FrameCase c, bool adjust_mode, int threads) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    HostBuffers buffers(c);
    HostRecord host(adjust_mode);
    const PeakMemoryProbe memory;
    for (auto _ : state) {
        state.PauseTiming();
        buffers.restore();
        state.ResumeTiming();
        host.record.process(&host.record, &buffers.info);
        benchmark::ClobberMemory();
    }
    memory.report(state);
    set_frame_rate_counters(state, buffers.input->pixel_count());
    // Restored once more so that the reported marked share is measured on the input frame, not on
    // the processed one.
    buffers.restore();
    state.counters["marked_share"] =
        marked_share(cleaned_mask(line_sharpen::derive_settings(host.record), buffers.info));
}

// The frame driver over one given set of row kernels, so that the paths can
// be compared in one run whatever the process's choice.
void frame_on_path(benchmark::State& state, FrameCase c, bool adjust_mode, int threads,
                   const line_sharpen::RowKernels* kernels) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    HostBuffers buffers(c);
    // Settings are derived once, from a temporary record that lives only for this statement.
    const Settings settings = line_sharpen::derive_settings(HostRecord(adjust_mode).record);
    for (auto _ : state) {
        state.PauseTiming();
        buffers.restore();
        state.ResumeTiming();
        line_sharpen::filter_frame(settings, buffers.info, *kernels);
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
}

enum class Pass { detect, cleanup, sharpen, paint };

const char* pass_name(Pass pass) {
    switch (pass) {
        case Pass::detect:
            return "detect";
        case Pass::cleanup:
            return "cleanup";
        case Pass::sharpen:
            return "sharpen";
        case Pass::paint:
            // Painting is the adjust-mode path, hence its name.
            return "paint_adjust";
    }
    return "?";
}

// Rows each pass touches, feeding the row cost counter. For height 1080: detect 1078, cleanup
// 1079, sharpen and paint 1080.
int64_t rows_visited(Pass pass, int32_t height) {
    switch (pass) {
        case Pass::detect:
            return height - 2;
        case Pass::cleanup:
            return height - 1;
        case Pass::sharpen:
        case Pass::paint:
            return height;
    }
    // Reached only for a value outside the enumerators.
    return height;
}

void one_pass(benchmark::State& state, FrameCase c, Pass pass, int threads) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    HostBuffers buffers(c);
    const FrameInfo& frame = buffers.info;
    // Only the paint pass uses adjust-mode settings; the others use the defaults.
    const Settings s = line_sharpen::derive_settings(HostRecord(pass == Pass::paint).record);
    // Both starting masks are built before timing. Cleanup restarts from detected, while sharpen
    // and paint read cleaned and never change it.
    const LineMask detected = detected_mask(s, frame);
    const LineMask cleaned = cleaned_mask(s, frame);
    LineMask mask = *line_sharpen::make_line_mask(frame.height, frame.width);
    const size_t flags = static_cast<size_t>(frame.height) * static_cast<size_t>(frame.width);
    for (auto _ : state) {
        switch (pass) {
            case Pass::detect:
                // The driver starts from a zeroed mask.
                std::memset(mask.flags.get(), 0, flags);
                for (int32_t row = 1; row <= frame.height - 2; ++row) {
                    line_sharpen::detect_row(row, mask, frame.width, s.thresholds, frame);
                }
                break;
            case Pass::cleanup:
                // Cleanup rewrites the mask in place, so it is refilled from the detection result
                // off the clock each iteration.
                state.PauseTiming();
                std::memcpy(mask.flags.get(), detected.flags.get(), flags);
                state.ResumeTiming();
                line_sharpen::cleanup_mask(mask);
                break;
            case Pass::sharpen:
                for (int32_t row = 0; row < frame.height; ++row) {
                    line_sharpen::sharpen_row(row, cleaned, frame.height, frame.width, s.gains,
                                              frame);
                }
                break;
            case Pass::paint:
                line_sharpen::paint_adjust(cleaned, frame.height, frame.width, frame);
                break;
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
    set_row_cost_counter(state, rows_visited(pass, frame.height));
    // Detection is the only pass that produces a new mask, so only it reports a share.
    if (pass == Pass::detect) {
        state.counters["marked_share"] = marked_share(detected);
    }
}

// The shared cases, and the anime frame at 2160p as well.
std::vector<FrameCase> line_sharpen_frame_cases() {
    // Adds the 2160p anime frame to the shared cases.
    std::vector<FrameCase> cases = frame_cases();
    cases.push_back({Content::anime, 3840, 2160});
    return cases;
}

void register_cases() {
    for (const FrameCase& c : line_sharpen_frame_cases()) {
        const std::string name = case_name(c);
        // Each case in both modes and at every thread setting, then each pass alone at one thread.
        for (bool adjust_mode : {false, true}) {
            for (int threads : thread_settings()) {
                register_frame_benchmark("line_sharpen/frame/" +
                                             std::string(adjust_mode ? "adjust" : "default") + "/" +
                                             name + threads_suffix(threads),
                                         whole_frame, c, adjust_mode, threads);
            }
        }
        for (Pass pass : {Pass::detect, Pass::cleanup, Pass::sharpen, Pass::paint}) {
            register_frame_benchmark("line_sharpen/pass/" + std::string(pass_name(pass)) + "/" +
                                         name + threads_suffix(1),
                                     one_pass, c, pass, 1);
        }
    }
    // Each path of the row kernels the CPU offers, on the real frame.
    for (const char* path : {"sse2", "avx2"}) {
        // If the CPU lacks the path asked for, the returned kernels carry another name and the
        // path is not registered.
        const line_sharpen::RowKernels& kernels = line_sharpen::row_kernels_under_cap(path);
        if (std::string(kernels.name) != path) {
            continue;
        }
        // The path cases use only the 1080p anime frame.
        const FrameCase c{Content::anime, 1920, 1080};
        for (bool adjust_mode : {false, true}) {
            for (int threads : thread_settings()) {
                register_frame_benchmark("line_sharpen/path/" + std::string(path) + "/" +
                                             (adjust_mode ? "adjust" : "default") + "/" +
                                             case_name(c) + threads_suffix(threads),
                                         frame_on_path, c, adjust_mode, threads, &kernels);
            }
        }
    }
    // The plain-pass and driver comparisons are registered into this same run.
    register_plain_comparison_cases();
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, bench::register_cases);
}
