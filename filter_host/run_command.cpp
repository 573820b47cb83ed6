/*
 * Runs the filter command from start to end. It finds and loads the plug-in, turns the --track and
 * --check arguments into a filter session, and opens the input. It refuses any output name that is
 * one of the inputs, then passes every frame through the session into the output sink while
 * progress is shown. Interruption handling comes first, before any worker thread exists. A run
 * with no frames fails; damage after the last complete frame only warns, and the sink is finished
 * last.
 */
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "filter_host/atomic_output.h"
#include "filter_host/commands.h"
#include "filter_host/frame_io.h"
#include "filter_host/frame_pipeline.h"
#include "filter_host/host_error.h"
#include "filter_host/interruption.h"
#include "filter_host/plugin_loader.h"
#include "filter_host/progress.h"
#include "filter_host/settings.h"

namespace filter_host {
namespace {

// "--size WxH": both sides positive and at most max_pixels pixels; throws HostError.
FrameSize parse_frame_size(const std::string& text, unsigned long long max_pixels) {
    FrameSize size;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Width, then a single 'x' or 'X', then a height that must reach the end of the text.
    // "640x480" passes, while "640x", "x480", "640x480p" and "0x480" fail.
    auto [x, ec1] = std::from_chars(begin, end, size.width);
    const bool has_x = ec1 == std::errc() && x < end && (*x == 'x' || *x == 'X');
    auto [rest, ec2] = has_x ? std::from_chars(x + 1, end, size.height)
                             : std::from_chars_result{x, std::errc::invalid_argument};
    if (!has_x || ec2 != std::errc() || rest != end || size.width <= 0 || size.height <= 0) {
        fail("--size " + text, "expected WIDTHxHEIGHT, both positive");
    }
    // The shared size limits are checked against max_pixels and give their own message.
    if (const auto fault = frame_size_fault(static_cast<uint64_t>(size.width),
                                            static_cast<uint64_t>(size.height), max_pixels)) {
        fail("--size " + text, *fault);
    }
    return size;
}

}  // namespace

void run_filter(const RunOptions& options) {
    // Made before any other thread exists, so that all of them hold the signals back.
    InterruptionGuard interruption;
    set_worker_threads(options.threads);
    const Plugin plugin(find_plugin(options.plugin));
    FilterSession session(plugin, resolve_track_values(plugin.description(), options.tracks),
                          resolve_check_values(plugin.description(), options.checks));
    const InputFiles inputs(options.input);
    // A single output name is checked at once. Numbered names wait until the source reports how
    // many frames it has.
    if (!is_numbered_output(options.output)) {
        inputs.refuse_as_output(options.output);
    }

    InputOptions input_options{std::nullopt, options.max_pixels, options.input_format};
    if (options.size) {
        input_options.yc48_size = parse_frame_size(*options.size, options.max_pixels);
    }
    const std::unique_ptr<FrameSource> source = open_source(options.input, input_options);
    const FileKind out_kind = output_kind(options.output, source->kind(), options.output_format);
    if (is_numbered_output(options.output)) {
        // Refused before anything is read where the frames are known; each
        // picture's name is checked again as it is written.
        for (long n = 1; n <= source->frame_count().value_or(0); ++n) {
            inputs.refuse_as_output(numbered_name(options.output, n));
        }
    }
    const std::unique_ptr<FrameSink> sink =
        make_sink(out_kind, options.output, *source, &interruption, inputs);

    long frames = 0;
    {
        // Progress is off for a source of exactly one frame. The enclosing block ends it before
        // any warning is printed.
        Progress progress(source->frame_count() != 1 && progress_wanted(options.quiet),
                          source->frame_count());
        frames = run_pipeline(
            *source, *sink, [&](YcFrame& frame, long number) { session.filter(frame, number); },
            [&] { progress.frame_done(); });
    }
    // Read after the pipeline, since damage past the last complete frame is only known once
    // reading stops.
    const std::optional<std::string> damage = source->trailing_damage();
    if (frames == 0) {
        fail(source->name(), damage ? *damage : "holds no frames");
    }
    if (damage) {
        std::cerr << "filter-host: " << source->name() << ": warning: " << *damage << "; kept the "
                  << frames << " complete frame" << (frames == 1 ? "" : "s") << " before it\n";
    }
    sink->finish();
}

}  // namespace filter_host
