// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "filter_host/commands/commands.h"
#include "filter_host/commands/progress.h"
#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/numbered_names.h"
#include "filter_host/frame_pipeline.h"
#include "filter_host/host_error.h"
#include "filter_host/outputs/input_identity.h"
#include "filter_host/outputs/interruption.h"
#include "filter_host/outputs/sinks.h"
#include "filter_host/plugins/filter_session.h"
#include "filter_host/plugins/plugin_search.h"
#include "filter_host/plugins/settings.h"
#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

// 25/1 is written as "25" and 30000/1001 as "30000/1001".
std::string rate_text(FrameRate rate) {
    const std::string frames = std::to_string(rate.frames);
    return rate.seconds == 1 ? frames : frames + "/" + std::to_string(rate.seconds);
}

// A word a shell takes as it is: quoted when it holds anything but plain
// characters.
std::string shell_word(const std::string& word) {
    // A word made only of letters, digits and "/._-+,:@%" is returned as it is.
    const bool plain = std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/._-+,:@%", c);
    });
    if (plain && !word.empty()) {
        return word;
    }
    // Otherwise the word is put in single quotes and each quote inside becomes '\'', so "it's"
    // turns into 'it'\''s'; an empty word becomes ''.
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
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
    // A frame rate is only taken by a Y4M or video output, and only when the input does not carry
    // its own timing.
    if (out_kind != FileKind::y4m && out_kind != FileKind::video) {
        fail(subject,
             std::string("only a Y4M or video output has a frame rate, and the output is ") +
                 kind_name(out_kind));
    }
    if (source.kind() == FileKind::y4m || source.kind() == FileKind::video) {
        fail(subject, std::string("the input is a ") +
                          (source.kind() == FileKind::y4m ? "Y4M stream" : "video file") +
                          ", whose own frame timing the output keeps");
    }
}

// An output into a folder that does not exist fails before anything is read.
void refuse_missing_output_folder(const std::string& output) {
    // Standard output has no folder to check.
    if (names_standard_output(output)) {
        return;
    }
    const size_t slash = output.rfind('/');
    // A name without a slash is in the current folder, and one whose only slash is first, such as
    // "/out.y4m", is in the root; neither is checked.
    if (slash == std::string::npos || slash == 0) {
        return;
    }
    const std::string folder = output.substr(0, slash);
    struct stat info {};
    // The message ends with a mkdir command whose folder is quoted for the shell.
    if (stat(folder.c_str(), &info) != 0) {
        fail(output, "the folder " + folder + " does not exist; make it first: mkdir -p " +
                         shell_word(folder));
    }
    if (!S_ISDIR(info.st_mode)) {
        fail(output, folder + " is not a folder");
    }
}

}  // namespace

// The steps run in order: threads, plugin and settings, then option checks, then opening the input
// and making the sink, so a bad plugin or setting is reported before any file is opened.
void run_filter(const RunOptions& options) {
    // Made before any other thread exists, so that all of them hold the signals back.
    InterruptionGuard interruption;
    set_worker_threads(options.threads);
    const Plugin plugin(find_plugin(options.plugin));
    FilterSession session(plugin, resolve_track_values(plugin.description(), options.tracks),
                          resolve_check_values(plugin.description(), options.checks));
    refuse_start_number_without_sequence(options);
    refuse_missing_output_folder(options.output);
    const InputFiles inputs(options.input, options.start_number);
    if (!is_numbered_output(options.output)) {
        // A single output name is checked once here; numbered outputs are checked name by name
        // below.
        inputs.refuse_as_output(options.output);
    }

    const InputOptions input_options{options.size, options.max_pixels, options.input_format,
                                     options.start_number};
    const std::unique_ptr<FrameSource> source = open_source(options.input, input_options);
    // The output kind comes from the output name, the source's kind and any --output-format.
    const FileKind out_kind = output_kind(options.output, source->kind(), options.output_format);
    refuse_frame_rate_without_use(options, *source, out_kind);
    OutputOptions output_options;
    // A numbered output starts at 1 unless --start-number is given; without --frame-rate a default
    // FrameRate is passed.
    output_options.start_number = options.start_number.value_or(1);
    output_options.frame_rate = options.frame_rate.value_or(FrameRate{});
    if (!options.encoder_arguments.empty() && out_kind != FileKind::video) {
        fail(options.encoder_arguments.front(),
             std::string("options after -- go to ffmpeg's encoder of a video output, and the "
                         "output is ") +
                 kind_name(out_kind));
    }
    output_options.encoder_arguments = options.encoder_arguments;
    if (is_numbered_output(options.output)) {
        // Refused before anything is read where the frames are known; each
        // picture's name is checked again as it is written.
        const long first = output_options.start_number;
        // When the source does not know its frame count the loop runs zero times; with start 1 and
        // 3 frames it checks names 1, 2 and 3.
        for (long n = first; n < first + source->frame_count().value_or(0); ++n) {
            inputs.refuse_as_output(numbered_name(options.output, n));
        }
    }
    const std::unique_ptr<FrameSink> sink =
        make_sink(out_kind, options.output, *source, output_options, &interruption, inputs);

    long frames = 0;
    {
        // A single-frame source shows no progress. The inner block ends the Progress before the
        // warnings below, so its closing line is printed before them.
        Progress progress(source->frame_count() != 1 && progress_wanted(options.quiet),
                          source->frame_count());
        // Each frame goes through the plugin session; the second callback counts it for the
        // progress line. The returned count is used below.
        frames = run_pipeline(
            *source, *sink, [&](YcFrame& frame, long number) { session.filter(frame, number); },
            [&] { progress.frame_done(); });
    }
    const std::optional<std::string> damage = source->trailing_damage();
    const std::optional<std::string> decoding_damage = source->decoding_damage();
    // With no frames at all, trailing damage is reported first, then decoding damage, else that
    // the input holds no frames.
    if (frames == 0) {
        fail(source->name(), damage            ? *damage
                             : decoding_damage ? *decoding_damage
                                               : "holds no frames");
    }
    if (decoding_damage) {
        warn(source->name(), *decoding_damage);
    }
    if (damage) {
        // The message counts the frames kept, such as "kept the 1 complete frame before it".
        warn(source->name(), *damage + "; kept the " + std::to_string(frames) + " complete frame" +
                                 (frames == 1 ? "" : "s") + " before it");
    }
    // The sink is finished only after every check above has passed.
    sink->finish();
}

}  // namespace filter_host
