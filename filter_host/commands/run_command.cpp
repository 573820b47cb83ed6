// SPDX-License-Identifier: GPL-2.0-or-later
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "filter_host/commands/commands.h"
#include "filter_host/commands/progress.h"
#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/numbered_names.h"
#include "filter_host/frame_pipeline.h"
#include "filter_host/host_error.h"
#include "filter_host/input_identity.h"
#include "filter_host/interruption.h"
#include "filter_host/plugins/plugin_loader.h"
#include "filter_host/plugins/settings.h"

namespace filter_host {
namespace {

// "--size WxH": both sides positive and at most max_pixels pixels; throws HostError.
FrameSize parse_frame_size(const std::string& text, unsigned long long max_pixels) {
    FrameSize size;
    const char* begin = text.data();
    const char* end = begin + text.size();
    auto [x, ec1] = std::from_chars(begin, end, size.width);
    const bool has_x = ec1 == std::errc() && x < end && (*x == 'x' || *x == 'X');
    auto [rest, ec2] = has_x ? std::from_chars(x + 1, end, size.height)
                             : std::from_chars_result{x, std::errc::invalid_argument};
    if (!has_x || ec2 != std::errc() || rest != end || size.width <= 0 || size.height <= 0) {
        fail("--size " + text, "expected WIDTHxHEIGHT, both positive");
    }
    if (const auto fault = frame_size_fault(static_cast<uint64_t>(size.width),
                                            static_cast<uint64_t>(size.height), max_pixels)) {
        fail("--size " + text, *fault);
    }
    return size;
}

std::string rate_text(FrameRate rate) {
    const std::string frames = std::to_string(rate.frames);
    return rate.seconds == 1 ? frames : frames + "/" + std::to_string(rate.seconds);
}

// Options that would change nothing are refused rather than ignored.
void refuse_start_number_without_sequence(const RunOptions& options) {
    if (options.start_number && !is_numbered_input(options.input) &&
        !is_numbered_output(options.output)) {
        fail("--start-number " + std::to_string(*options.start_number),
             "neither INPUT nor OUTPUT is a numbered picture sequence (such as frame_%04d.png)");
    }
}

void refuse_frame_rate_without_use(const RunOptions& options, const FrameSource& source,
                                   FileKind out_kind) {
    if (!options.frame_rate) {
        return;
    }
    const std::string subject = "--frame-rate " + rate_text(*options.frame_rate);
    if (out_kind != FileKind::y4m) {
        fail(subject, std::string("only a Y4M output has a frame rate, and the output is ") +
                          kind_name(out_kind));
    }
    if (source.kind() == FileKind::y4m) {
        fail(subject, "the input is a Y4M stream, whose own frame rate the output keeps");
    }
}

}  // namespace

void run_filter(const RunOptions& options) {
    // Made before any other thread exists, so that all of them hold the signals back.
    InterruptionGuard interruption;
    set_worker_threads(options.threads);
    const Plugin plugin(find_plugin(options.plugin));
    FilterSession session(plugin, resolve_track_values(plugin.description(), options.tracks),
                          resolve_check_values(plugin.description(), options.checks));
    refuse_start_number_without_sequence(options);
    const InputFiles inputs(options.input, options.start_number);
    if (!is_numbered_output(options.output)) {
        inputs.refuse_as_output(options.output);
    }

    InputOptions input_options{std::nullopt, options.max_pixels, options.input_format,
                               options.start_number};
    if (options.size) {
        input_options.yc48_size = parse_frame_size(*options.size, options.max_pixels);
    }
    const std::unique_ptr<FrameSource> source = open_source(options.input, input_options);
    const FileKind out_kind = output_kind(options.output, source->kind(), options.output_format);
    refuse_frame_rate_without_use(options, *source, out_kind);
    OutputOptions output_options;
    output_options.start_number = options.start_number.value_or(1);
    output_options.frame_rate = options.frame_rate.value_or(FrameRate{});
    if (is_numbered_output(options.output)) {
        // Refused before anything is read where the frames are known; each
        // picture's name is checked again as it is written.
        const long first = output_options.start_number;
        for (long n = first; n < first + source->frame_count().value_or(0); ++n) {
            inputs.refuse_as_output(numbered_name(options.output, n));
        }
    }
    const std::unique_ptr<FrameSink> sink =
        make_sink(out_kind, options.output, *source, output_options, &interruption, inputs);

    long frames = 0;
    {
        Progress progress(source->frame_count() != 1 && progress_wanted(options.quiet),
                          source->frame_count());
        frames = run_pipeline(
            *source, *sink, [&](YcFrame& frame, long number) { session.filter(frame, number); },
            [&] { progress.frame_done(); });
    }
    const std::optional<std::string> damage = source->trailing_damage();
    if (frames == 0) {
        fail(source->name(), damage ? *damage : "holds no frames");
    }
    if (damage) {
        warn(source->name(), *damage + "; kept the " + std::to_string(frames) + " complete frame" +
                                 (frames == 1 ? "" : "s") + " before it");
    }
    sink->finish();
}

}  // namespace filter_host
