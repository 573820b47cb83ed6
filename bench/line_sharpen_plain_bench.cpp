// SPDX-License-Identifier: GPL-2.0-or-later
// The line sharpener's fast passes against the plain ones and the copy
// floor: each row pass on one thread beside the same pass on the plain row
// kernels, and whole frames for 1..cores threads beside the plain passes. Part of
// line_sharpen_bench; line_sharpen_bench.cpp holds main().
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/line_sharpen_plain_bench.h"
#include "frame_driver/worker_count.h"
#include "line_sharpen/process_frame.h"
#include "tests/line_sharpen/model/line_mask.h"
#include "tests/line_sharpen/model/passes.h"

namespace bench {
namespace {

using line_sharpen::LineMask;
using line_sharpen::Settings;

const line_sharpen::RowKernels& plain_kernels = line_sharpen::scalar_row_kernels;

Settings default_settings(bool adjust_mode) {
    return {{2560, 960, 160}, {0, 128, 64}, adjust_mode};
}

LineMask detected_mask(const Settings& s, const FrameInfo& frame) {
    LineMask mask = *line_sharpen::make_line_mask(frame.height, frame.width);
    for (int32_t row = 1; row <= frame.height - 2; ++row) {
        line_sharpen::detect_row(row, mask, frame.width, s.thresholds, frame, plain_kernels);
    }
    return mask;
}

LineMask cleaned_mask(const Settings& s, const FrameInfo& frame) {
    LineMask mask = detected_mask(s, frame);
    line_sharpen::cleanup_mask(mask, line_sharpen::allocate_scratch, plain_kernels);
    return mask;
}

double marked_share(const LineMask& mask) {
    const size_t count = static_cast<size_t>(mask.rows) * static_cast<size_t>(mask.columns);
    size_t marked = 0;
    for (size_t i = 0; i < count; ++i) {
        marked += mask.flags[i];
    }
    return count > 0 ? static_cast<double>(marked) / static_cast<double>(count) : 0.0;
}

enum class Pass { detect, cleanup, cleanup_full_snapshot, sharpen };

const char* pass_name(Pass pass) {
    static const char* const names[] = {"detect", "cleanup", "cleanup_full_snapshot", "sharpen"};
    return names[static_cast<int>(pass)];
}

// A frame, its default settings, the masks the passes start from and a mask
// for the pass under test to write.
struct PassInputs {
    HostBuffers buffers;
    Settings settings = default_settings(false);
    LineMask detected;
    LineMask cleaned;
    LineMask mask;

    explicit PassInputs(const FrameCase& c)
        : buffers(c),
          detected(detected_mask(settings, buffers.info)),
          cleaned(cleaned_mask(settings, buffers.info)),
          mask(*line_sharpen::make_line_mask(c.height, c.width)) {}

    // Puts the mask back as the pass finds it in the driver, off the clock.
    void reset_mask(benchmark::State& state, Pass pass) {
        state.PauseTiming();
        const size_t flags = static_cast<size_t>(mask.rows) * static_cast<size_t>(mask.columns);
        if (pass == Pass::detect) {
            std::memset(mask.flags.get(), 0, flags);
        } else {
            std::memcpy(mask.flags.get(), detected.flags.get(), flags);
        }
        state.ResumeTiming();
    }
};

// Cleanup rows reading the given snapshot (any rows that still hold the
// detection result).
void cleanup_rows(LineMask& mask, const LineMask& snapshot) {
    for (int32_t row = 1; row <= mask.rows - 2; ++row) {
        const line_sharpen::SnapshotRows around{snapshot.row(row - 1), snapshot.row(row),
                                                snapshot.row(row + 1)};
        line_sharpen::cleanup_row(row, mask.columns - 1, around, mask);
    }
}

// Times run(in) once per iteration, each starting from the mask that the
// pass finds in the driver.
template <typename RunPass>
void time_pass(benchmark::State& state, PassInputs& in, Pass pass, const RunPass& run) {
    for (auto _ : state) {
        if (pass != Pass::sharpen) {
            in.reset_mask(state, pass);
        }
        run();
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, in.buffers.input->pixel_count());
}

// Every row of one pass, on the calling thread. The cleanup rows read the
// detection result directly here, so that only the rows' work is timed;
// cleanup_full_snapshot adds a full copy of the mask, which the row pass
// avoids by keeping two rows.
void pass_rows(benchmark::State& state, FrameCase c, Pass pass) {
    PassInputs in(c);
    const FrameInfo& frame = in.buffers.info;
    const Settings& s = in.settings;
    time_pass(state, in, pass, [&] {
        switch (pass) {
            case Pass::detect:
                for (int32_t row = 1; row <= frame.height - 2; ++row) {
                    line_sharpen::detect_row(row, in.mask, frame.width, s.thresholds, frame);
                }
                break;
            case Pass::cleanup:
                cleanup_rows(in.mask, in.detected);
                break;
            case Pass::cleanup_full_snapshot:
                cleanup_rows(in.mask, *line_sharpen::copy_line_mask(in.mask));
                break;
            case Pass::sharpen:
                for (int32_t row = 0; row < frame.height; ++row) {
                    line_sharpen::sharpen_row(row, in.cleaned, frame.height, frame.width, s.gains,
                                              frame);
                }
                break;
        }
    });
    set_row_cost_counter(state, pass == Pass::sharpen ? frame.height : frame.height - 2);
    state.counters["marked_share"] = marked_share(pass == Pass::sharpen ? in.cleaned : in.detected);
}

// The straight single-thread passes: the scalar baseline.
void plain_pass(benchmark::State& state, FrameCase c, Pass pass) {
    PassInputs in(c);
    const FrameInfo& frame = in.buffers.info;
    const Settings& s = in.settings;
    time_pass(state, in, pass, [&] {
        if (pass == Pass::detect) {
            for (int32_t row = 1; row <= frame.height - 2; ++row) {
                line_sharpen::detect_row(row, in.mask, frame.width, s.thresholds, frame,
                                         plain_kernels);
            }
        } else if (pass == Pass::sharpen) {
            for (int32_t row = 0; row < frame.height; ++row) {
                line_sharpen::sharpen_row(row, in.cleaned, frame.height, frame.width, s.gains,
                                          frame, plain_kernels);
            }
        } else {
            line_sharpen::cleanup_mask(in.mask, line_sharpen::allocate_scratch, plain_kernels);
        }
    });
}

// The whole frame as the driver runs it, with the plain passes when `plain`.
void whole_frame(benchmark::State& state, FrameCase c, bool adjust_mode, int threads, bool plain) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    HostBuffers buffers(c);
    const Settings s = default_settings(adjust_mode);
    for (auto _ : state) {
        state.PauseTiming();
        buffers.restore();
        state.ResumeTiming();
        if (plain) {
            LineMask mask = *line_sharpen::make_line_mask(c.height, c.width);
            for (int32_t row = 1; row <= c.height - 2; ++row) {
                line_sharpen::detect_row(row, mask, c.width, s.thresholds, buffers.info,
                                         plain_kernels);
            }
            line_sharpen::cleanup_mask(mask, line_sharpen::allocate_scratch, plain_kernels);
            if (adjust_mode) {
                line_sharpen::paint_adjust(mask, c.height, c.width, buffers.info, plain_kernels);
            } else {
                for (int32_t row = 0; row < c.height; ++row) {
                    line_sharpen::sharpen_row(row, mask, c.height, c.width, s.gains, buffers.info,
                                              plain_kernels);
                }
            }
        } else {
            line_sharpen::filter_frame(s, buffers.info);
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
}

std::vector<FrameCase> row_cost_cases() {
    return {{Content::anime, 1920, 1080},
            {Content::anime, 3840, 2160},
            {Content::line_art, 1920, 1080}};
}

std::vector<int> worker_settings() {
    std::vector<int> all;
    for (int workers = 1; workers <= frame_driver::process_worker_limit(); workers *= 2) {
        all.push_back(workers);
    }
    if (all.back() != frame_driver::process_worker_limit()) {
        all.push_back(frame_driver::process_worker_limit());
    }
    return all;
}

}  // namespace

void register_plain_comparison_cases() {
    for (const FrameCase& c : row_cost_cases()) {
        const std::string name = case_name(c);
        for (bool adjust_mode : {false, true}) {
            const std::string mode = adjust_mode ? "adjust" : "default";
            for (int threads : worker_settings()) {
                benchmark::RegisterBenchmark(("line_sharpen/driver_frame/" + mode + "/" + name +
                                              "/threads:" + std::to_string(threads))
                                                 .c_str(),
                                             whole_frame, c, adjust_mode, threads, false)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark(("line_sharpen/plain_frame/" + mode + "/" + name).c_str(),
                                         whole_frame, c, adjust_mode, 1, true)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
        for (Pass pass :
             {Pass::detect, Pass::cleanup, Pass::cleanup_full_snapshot, Pass::sharpen}) {
            benchmark::RegisterBenchmark(
                ("line_sharpen/rows/" + std::string(pass_name(pass)) + "/" + name).c_str(),
                pass_rows, c, pass)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            if (pass != Pass::cleanup_full_snapshot) {
                benchmark::RegisterBenchmark(
                    ("line_sharpen/plain_pass/" + std::string(pass_name(pass)) + "/" + name)
                        .c_str(),
                    plain_pass, c, pass)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
}

}  // namespace bench
