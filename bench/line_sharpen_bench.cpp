// "Dravik" line sharpener, fast passes against the plain ones and the copy
// floor: the cost of one row of each pass for 1..cores workers (which, with
// baseline/fork_join, is what row_worker_count is tuned from), the plain
// scalar passes, and whole frames for 1..cores threads.
#include <cstring>
#include <string>
#include <vector>

#include <omp.h>

#include "bench/bench_support.h"
#include "line_sharpen/line_mask.h"
#include "line_sharpen/passes.h"
#include "line_sharpen/process_frame.h"
#include "line_sharpen/reference/plain_passes.h"

namespace bench {
namespace {

using line_sharpen::LineMask;
using line_sharpen::Settings;

Settings default_settings(bool adjust_mode)
{
    return {2560, 960, 160, 64, 128, 0, adjust_mode};
}

LineMask detected_mask(const Settings& s, const FrameInfo& frame)
{
    LineMask mask = *line_sharpen::make_line_mask(frame.height, frame.width);
    for (int32_t row = 1; row <= frame.height - 2; ++row)
        line_sharpen::plain::detect_row(row, mask, frame.width, s.difference_threshold, s.chroma_threshold,
                                        s.luma_threshold, frame);
    return mask;
}

LineMask cleaned_mask(const Settings& s, const FrameInfo& frame)
{
    LineMask mask = detected_mask(s, frame);
    line_sharpen::plain::cleanup_mask(mask);
    return mask;
}

double marked_share(const LineMask& mask)
{
    const size_t count = static_cast<size_t>(mask.rows) * static_cast<size_t>(mask.columns);
    size_t marked = 0;
    for (size_t i = 0; i < count; ++i)
        marked += mask.flags[i];
    return count > 0 ? static_cast<double>(marked) / static_cast<double>(count) : 0.0;
}

enum class Pass { detect, cleanup, cleanup_full_snapshot, sharpen };

const char* pass_name(Pass pass)
{
    switch (pass) {
        case Pass::detect:
            return "detect";
        case Pass::cleanup:
            return "cleanup";
        case Pass::cleanup_full_snapshot:
            return "cleanup_full_snapshot";
        case Pass::sharpen:
            return "sharpen";
    }
    return "?";
}

// Every row of one pass with `workers` workers in each row's region. The
// cleanup rows read a full snapshot here, so that only the rows' work is
// timed; cleanup_full_snapshot times the whole pass with a full copy of the
// mask instead of the two rows the filter keeps.
void pass_rows(benchmark::State& state, FrameCase c, Pass pass, int workers)
{
    HostBuffers buffers(c);
    const FrameInfo& frame = buffers.info;
    const Settings s = default_settings(false);
    const LineMask detected = detected_mask(s, frame);
    const LineMask cleaned = cleaned_mask(s, frame);
    LineMask mask = *line_sharpen::make_line_mask(frame.height, frame.width);
    const size_t flags = static_cast<size_t>(frame.height) * static_cast<size_t>(frame.width);
    int64_t rows = 0;
    for (auto _ : state) {
        switch (pass) {
            case Pass::detect:
                state.PauseTiming();
                std::memset(mask.flags.get(), 0, flags);
                state.ResumeTiming();
                for (int32_t row = 1; row <= frame.height - 2; ++row)
                    line_sharpen::detect_row_with_workers(workers, row, mask, frame.width, s.difference_threshold,
                                                          s.chroma_threshold, s.luma_threshold, frame);
                rows = frame.height - 2;
                break;
            case Pass::cleanup:
                state.PauseTiming();
                std::memcpy(mask.flags.get(), detected.flags.get(), flags);
                state.ResumeTiming();
                for (int32_t row = 1; row <= frame.height - 2; ++row) {
                    const line_sharpen::SnapshotRows around{detected.row(row - 1), detected.row(row),
                                                            detected.row(row + 1)};
                    line_sharpen::cleanup_row_with_workers(workers, row, frame.width - 1, around, mask);
                }
                rows = frame.height - 2;
                break;
            case Pass::cleanup_full_snapshot: {
                state.PauseTiming();
                std::memcpy(mask.flags.get(), detected.flags.get(), flags);
                state.ResumeTiming();
                const LineMask snapshot = *line_sharpen::copy_line_mask(mask);
                for (int32_t row = 1; row <= frame.height - 2; ++row) {
                    const line_sharpen::SnapshotRows around{snapshot.row(row - 1), snapshot.row(row),
                                                            snapshot.row(row + 1)};
                    line_sharpen::cleanup_row_with_workers(workers, row, frame.width - 1, around, mask);
                }
                rows = frame.height - 2;
                break;
            }
            case Pass::sharpen:
                for (int32_t row = 0; row < frame.height; ++row)
                    line_sharpen::sharpen_row_with_workers(workers, row, cleaned, frame.height, frame.width,
                                                           s.offset, s.dark_gain, s.bright_gain, frame);
                rows = frame.height;
                break;
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
    set_row_cost_counter(state, rows);
    state.counters["marked_share"] = marked_share(pass == Pass::sharpen ? cleaned : detected);
}

// The straight single-thread passes: the scalar baseline.
void plain_pass(benchmark::State& state, FrameCase c, Pass pass)
{
    HostBuffers buffers(c);
    const FrameInfo& frame = buffers.info;
    const Settings s = default_settings(false);
    const LineMask detected = detected_mask(s, frame);
    const LineMask cleaned = cleaned_mask(s, frame);
    LineMask mask = *line_sharpen::make_line_mask(frame.height, frame.width);
    const size_t flags = static_cast<size_t>(frame.height) * static_cast<size_t>(frame.width);
    for (auto _ : state) {
        switch (pass) {
            case Pass::detect:
                state.PauseTiming();
                std::memset(mask.flags.get(), 0, flags);
                state.ResumeTiming();
                for (int32_t row = 1; row <= frame.height - 2; ++row)
                    line_sharpen::plain::detect_row(row, mask, frame.width, s.difference_threshold,
                                                    s.chroma_threshold, s.luma_threshold, frame);
                break;
            case Pass::cleanup:
            case Pass::cleanup_full_snapshot:
                state.PauseTiming();
                std::memcpy(mask.flags.get(), detected.flags.get(), flags);
                state.ResumeTiming();
                line_sharpen::plain::cleanup_mask(mask);
                break;
            case Pass::sharpen:
                for (int32_t row = 0; row < frame.height; ++row)
                    line_sharpen::plain::sharpen_row(row, cleaned, frame.height, frame.width, s.offset,
                                                     s.dark_gain, s.bright_gain, frame);
                break;
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
}

// The whole frame as the driver runs it, with the plain passes when `plain`.
void whole_frame(benchmark::State& state, FrameCase c, bool adjust_mode, int threads, bool plain)
{
    omp_set_num_threads(threads);
    HostBuffers buffers(c);
    const Settings s = default_settings(adjust_mode);
    for (auto _ : state) {
        state.PauseTiming();
        buffers.restore();
        state.ResumeTiming();
        if (plain) {
            LineMask mask = *line_sharpen::make_line_mask(c.height, c.width);
            for (int32_t row = 1; row <= c.height - 2; ++row)
                line_sharpen::plain::detect_row(row, mask, c.width, s.difference_threshold, s.chroma_threshold,
                                                s.luma_threshold, buffers.info);
            line_sharpen::plain::cleanup_mask(mask);
            if (adjust_mode) {
                line_sharpen::plain::paint_adjust(mask, c.height, c.width, buffers.info);
            } else {
                for (int32_t row = 0; row < c.height; ++row)
                    line_sharpen::plain::sharpen_row(row, mask, c.height, c.width, s.offset, s.dark_gain,
                                                     s.bright_gain, buffers.info);
            }
        } else {
            line_sharpen::filter_frame(s, buffers.info);
        }
        benchmark::ClobberMemory();
    }
    set_frame_rate_counters(state, buffers.input->pixel_count());
}

std::vector<FrameCase> row_cost_cases()
{
    return {{Content::anime, 1920, 1080}, {Content::anime, 3840, 2160}, {Content::line_art, 1920, 1080}};
}

std::vector<int> worker_settings()
{
    std::vector<int> all;
    for (int workers = 1; workers <= omp_get_num_procs(); workers *= 2)
        all.push_back(workers);
    if (all.back() != omp_get_num_procs())
        all.push_back(omp_get_num_procs());
    return all;
}

void register_cases()
{
    for (const FrameCase& c : row_cost_cases()) {
        const std::string name = case_name(c);
        for (bool adjust_mode : {false, true}) {
            const std::string mode = adjust_mode ? "adjust" : "default";
            for (int threads : worker_settings())
                benchmark::RegisterBenchmark(
                    ("line_sharpen/frame/" + mode + "/" + name + "/threads:" + std::to_string(threads)).c_str(),
                    whole_frame, c, adjust_mode, threads, false)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("line_sharpen/plain_frame/" + mode + "/" + name).c_str(), whole_frame, c,
                                         adjust_mode, 1, true)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
        for (Pass pass : {Pass::detect, Pass::cleanup, Pass::cleanup_full_snapshot, Pass::sharpen}) {
            for (int workers : worker_settings())
                benchmark::RegisterBenchmark(("line_sharpen/rows/" + std::string(pass_name(pass)) + "/" + name +
                                              "/workers:" + std::to_string(workers))
                                                 .c_str(),
                                             pass_rows, c, pass, workers)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
            if (pass != Pass::cleanup_full_snapshot)
                benchmark::RegisterBenchmark(
                    ("line_sharpen/plain_pass/" + std::string(pass_name(pass)) + "/" + name).c_str(), plain_pass, c,
                    pass)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    return bench::run_benchmarks(argc, argv, bench::register_cases);
}
