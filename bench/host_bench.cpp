// SPDX-License-Identifier: GPL-2.0-or-later
// The command-line host's own work on 1080p 4:2:0 8-bit Y4M, per frame:
// reading a frame from a file, converting it into the plug-ins' pixels,
// converting the result back (with the original frame at hand, as a run
// does) and writing it to a file; each step alone, and all four on one
// thread. Beside them, in the same run, ffmpeg on the same frames, one
// thread, format=yuv444p16le,format=yuv420p (its round trip through 16-bit
// 4:4:4) into a Y4M file, and ffmpeg copying the frames without a filter: both
// timed as subprocesses and reported per frame.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bench/bench_support.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/formats/y4m_io.h"
#include "frame_driver/worker_count.h"

namespace bench {
namespace {

namespace fh = filter_host;

// These must match the W and H in header_tokens: the clip is written and read through the parsed
// header, but the frame-rate counters use these constants.
constexpr int width = 1920;
constexpr int height = 1080;
// The number of frames in the clip, which is also how often LoopingWriter restarts its file and
// what ffmpeg_run divides each run's wall time by.
constexpr int clip_frames = 30;
const char* const header_tokens = "W1920 H1080 F25:1 Ip A1:1 C420jpeg";

// A clip of photo-like frames (each a little different) in a scratch
// folder, made once per process.
class Clip {
public:
    Clip() {
        // mkdtemp rewrites the XXXXXX in place, so on success pattern holds the created folder's
        // path; without the folder no case can run, hence the abort.
        char pattern[] = "/tmp/host_bench.XXXXXX";
        if (!mkdtemp(pattern)) {
            std::abort();
        }
        dir_ = pattern;
        // The conversion is made from this header's format, and every step below uses this one
        // conversion.
        header_ = fh::parse_y4m_header(header_tokens, "clip", fh::default_max_pixels);
        conversion_ = fh::make_y4m_conversion(header_.format);
        const Frame& photo = cached_frame(Content::photo, width, height);
        fh::YcFrame pixels;
        pixels.resize(width, height);
        std::FILE* out = std::fopen(path().c_str(), "wb");
        fh::Y4mWriter writer(out, path(), header_);
        fh::Y4mFrame frame;
        for (int f = 0; f < clip_frames; ++f) {
            // Frame f takes the photo's pixels shifted by f*7919 places, wrapping with the modulo,
            // so no two neighbouring frames are equal. For example, frame 2 fills pixel i from
            // photo index (i + 15838) mod size.
            for (size_t i = 0; i < pixels.pixels.size(); ++i) {
                pixels.pixels[i] =
                    photo.pixels[(i + static_cast<size_t>(f) * 7919) % photo.pixels.size()];
            }
            // No original frame exists while the clip is made, hence nullptr. convert_out_step
            // passes the read frame instead.
            fh::frame_to_y4m(conversion_, pixels, nullptr, frame);
            writer.write_frame(frame);
        }
        // Closing flushes the clip to disk before any LoopingReader opens it.
        std::fclose(out);
    }
    ~Clip() {
        // Runs at process exit, because the only instance is the function-local static in clip().
        // It removes the clip and every scratch file with it.
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string path() const {
        return dir_ + "/clip.y4m";
    }
    // Output files live in the same folder, so the destructor removes them too.
    std::string scratch(const char* name) const {
        return dir_ + "/" + name;
    }
    const fh::Y4mHeader& header() const {
        return header_;
    }
    const fh::Y4mConversion& conversion() const {
        return conversion_;
    }

private:
    std::string dir_;
    fh::Y4mHeader header_;
    fh::Y4mConversion conversion_;
};

const Clip& clip() {
    // Built on the first call, which comes from a reader's or writer's constructor in a case's
    // setup, before any timed loop.
    static const Clip instance;
    return instance;
}

// Reads frames round and round the clip.
class LoopingReader {
public:
    LoopingReader() {
        open();
    }
    ~LoopingReader() {
        std::fclose(file_);
    }
    // When read_frame reports no frame at the end of the file, the clip is reopened from the start
    // and its first frame read. Any number of calls therefore gets frames, with one reopen per
    // clip_frames calls falling inside a timed iteration.
    void next(fh::Y4mFrame& frame) {
        if (reader_->read_frame(frame)) {
            return;
        }
        std::fclose(file_);
        open();
        reader_->read_frame(frame);
    }

private:
    void open() {
        file_ = std::fopen(clip().path().c_str(), "rb");
        // emplace destroys the reader of the closed file and builds a new one in place on the
        // fresh handle.
        reader_.emplace(file_, clip().path(), fh::default_max_pixels);
    }
    std::FILE* file_ = nullptr;
    std::optional<fh::Y4mReader> reader_;
};

// Writes frames to a file that starts again every clip's length.
class LoopingWriter {
public:
    LoopingWriter() {
        open();
    }
    ~LoopingWriter() {
        std::fclose(file_);
    }
    void write(const fh::Y4mFrame& frame) {
        // The pre-increment makes the 30th, 60th, ... call truncate and reopen the file before
        // writing. The scratch file stays near one clip's size however many iterations run.
        if (++frames_ % clip_frames == 0) {
            std::fclose(file_);
            open();
        }
        writer_->write_frame(frame);
    }

private:
    void open() {
        file_ = std::fopen(clip().scratch("out.y4m").c_str(), "wb");
        writer_.emplace(file_, "out.y4m", clip().header());
    }
    std::FILE* file_ = nullptr;
    std::optional<fh::Y4mWriter> writer_;
    long frames_ = 0;
};

// Only reading is timed. The counters are per frame of width*height pixels.
void read_step(benchmark::State& state) {
    LoopingReader reader;
    fh::Y4mFrame frame;
    for (auto _ : state) {
        reader.next(frame);
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

void convert_in_step(benchmark::State& state, int threads) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    LoopingReader reader;
    fh::Y4mFrame frame;
    // A single frame is read before the loop, so every iteration converts that same frame.
    reader.next(frame);
    fh::YcFrame pixels;
    fh::ConversionScratch scratch;
    for (auto _ : state) {
        // The scratch is reused across iterations, so later iterations reuse what it holds.
        fh::y4m_to_frame(clip().conversion(), frame, pixels, scratch);
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

void convert_out_step(benchmark::State& state, int threads) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    LoopingReader reader;
    fh::Y4mFrame frame, out;
    reader.next(frame);
    fh::YcFrame pixels;
    // This setup conversion, without scratch, only produces the pixels to convert back. It is not
    // timed.
    fh::y4m_to_frame(clip().conversion(), frame, pixels);
    fh::ConversionScratch scratch;
    for (auto _ : state) {
        // Passing &frame gives the conversion the original frame, as a run does.
        fh::frame_to_y4m(clip().conversion(), pixels, &frame, out, scratch);
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

void write_step(benchmark::State& state) {
    LoopingReader reader;
    fh::Y4mFrame frame;
    reader.next(frame);
    LoopingWriter writer;
    for (auto _ : state) {
        writer.write(frame);
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

// All four steps per iteration, in the order a run takes them, with the worker limit held for the
// whole case.
void whole_frame(benchmark::State& state, int threads) {
    const frame_driver::WorkerLimitScope worker_limit(threads);
    LoopingReader reader;
    LoopingWriter writer;
    fh::Y4mFrame frame, out;
    fh::YcFrame pixels;
    fh::ConversionScratch scratch;
    for (auto _ : state) {
        reader.next(frame);
        fh::y4m_to_frame(clip().conversion(), frame, pixels, scratch);
        fh::frame_to_y4m(clip().conversion(), pixels, &frame, out, scratch);
        writer.write(out);
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

// Wall time of one ffmpeg run over the clip, per frame.
void ffmpeg_run(benchmark::State& state, std::string filter) {
    // -threads 1 and -filter_threads 1 hold ffmpeg to one thread, and -nostdin keeps it off the
    // terminal. -y lets each run overwrite the same scratch output. The filter is spliced in
    // unquoted, so it must contain no shell-special characters.
    const std::string command = "ffmpeg -v error -nostdin -threads 1 -filter_threads 1 -i '" +
                                clip().path() + "' -vf " + filter + " -f yuv4mpegpipe -y '" +
                                clip().scratch("ffmpeg.y4m") + "'";
    for (auto _ : state) {
        // The time taken around std::system includes process start-up and the decode of the whole
        // clip. That is the cost per frame ffmpeg pays.
        const auto start = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const auto end = std::chrono::steady_clock::now();
        // Anything but a normal exit with status 0 marks the case as failed and stops its loop.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        // Per frame: for example, a 0.6 s run over 30 frames records 20 ms.
        state.SetIterationTime(std::chrono::duration<double>(end - start).count() / clip_frames);
    }
    set_frame_rate_counters(state, int64_t{width} * height);
}

void register_cases() {
    const std::string base = "host/1920x1080/420p8/";
    // The generic lambda forwards each case's extra arguments to the function, and gives every
    // host case real time in milliseconds.
    auto add = [](const std::string& name, auto fn, auto... args) {
        benchmark::RegisterBenchmark(name.c_str(), fn, args...)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    };
    add(base + "read", read_step);
    add(base + "write", write_step);
    for (int threads : thread_settings()) {
        add(base + "convert_in" + threads_suffix(threads), convert_in_step, threads);
        add(base + "convert_out" + threads_suffix(threads), convert_out_step, threads);
        add(base + "whole_frame" + threads_suffix(threads), whole_frame, threads);
    }
    // ffmpeg's null filter passes frames unchanged, so that case measures ffmpeg's decode and Y4M
    // output alone. Three iterations are enough because each one runs the whole clip.
    for (const char* filter : {"format=yuv444p16le,format=yuv420p", "null"}) {
        benchmark::RegisterBenchmark(
            (std::string("ffmpeg/1920x1080/420p8/") + filter + "/threads:1").c_str(), ffmpeg_run,
            std::string(filter))
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    return bench::run_benchmarks(argc, argv, bench::register_cases);
}
