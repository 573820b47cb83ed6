// SPDX-License-Identifier: GPL-2.0-or-later
// filter-host: runs filter plug-ins outside the 32-bit Windows host.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "filter_host/commands/commands.h"
#include "filter_host/commands/option_parsing.h"
#include "filter_host/host_error.h"
#include "filter_host/yc_frame.h"

namespace {

namespace fh = filter_host;
using fh::RunText;

// Raw string shown under run's options by the footer call in add_run; it opens with a newline,
// which leaves a blank line between the option list and this text.
constexpr char run_examples[] = R"(
Controls are named by index or by (part of) their name, the table's or the English one, as
`filter-host info PLUGIN` lists them; hyphens and underscores may stand for spaces, and
"color" for "colour".
Formats follow the file names (.png, .y4m, .yc48, frame_%04d.png for a numbered picture sequence,
a video container's such as .mp4, .mkv, .mov or .webm) or the contents of the input;
--input-format and --output-format name them otherwise.
A numbered input is read from the first of 0 to 4 that exists to the last before a gap, a numbered
output written from 1; --start-number N starts both at N, so pictures into pictures keep their numbers.

Video files are read and written in this process with the FFmpeg libraries. The video is filtered
at its own depth and chroma, each frame keeping its own time (variable frame rate, a start time
other than 0); every other stream (sound, subtitles, attached fonts, data, chapters, tags,
dispositions) is copied as it is. The encoder follows the source: H.264 libx264 -crf 16 -preset
medium, HEVC libx265 -crf 16, ProRes prores_ks at its profile, VP9 libvpx-vp9 -crf 16 -b:v 0,
AV1 libsvtav1 -crf 20, FFV1 ffv1; anything else libx264 as 4:2:0 8-bit (libvpx-vp9 for .webm,
prores_ks for .mov from a source deeper than 8 bits or above 4:2:0). What the container cannot
hold is converted with a "note:" (sound to AAC, Opus for .webm; text subtitles to mov_text, WebVTT
for .webm) or left out with a "warning:". Options after -- are ffmpeg's output options (-c:v,
-crf, -preset, -b:v, -pix_fmt, -t, -frames:v, -c:a, -an, -metadata, -movflags, an encoder's or
the container's own); they override the defaults.

Examples:
  filter-host run velloran in.y4m out.y4m --track 回数=8
  filter-host run Dravik in.png out.png --track "brightness threshold=180" --check "adjustment mode=on"
  filter-host run ./kerbastel.so in.png out.png --check 調整モード=on
  filter-host run velloran in.mp4 out.mp4
  filter-host run velloran in.mkv out.mkv -- -c:v ffv1
  filter-host run velloran in.mp4 out.mp4 -- -crf 20 -preset slow -c:a aac
  filter-host run velloran in.mov test.mov -- -t 2
  ffmpeg -nostdin -i in.mp4 -f yuv4mpegpipe - | filter-host run velloran - - | ffmpeg -y -i - out.mp4
  filter-host run velloran clip.y4m frames/frame_%04d.png
  filter-host run velloran frames/frame_%04d.png clip.mp4 --start-number 100 --frame-rate 30000/1001
  filter-host run velloran in.raw out.raw --input-format yc48 --output-format yc48 --size 640x360
)";

// Footer for the info command's help, printed after its options.
constexpr char info_examples[] = R"(
Without PLUGIN, lists the plug-ins found in the plug-in folders.

Examples:
  filter-host info
  filter-host info velloran
  filter-host info --json build/native/plugins/kerbastel.so
)";

// Footer for the demo command's help.
constexpr char demo_examples[] = R"(
Examples:
  filter-host demo
  filter-host demo out --threads 4
  filter-host demo out --input samples/anime_concert.png
)";

// clang-format off
constexpr char plugin_help[] =
    "Plug-in: a file (a name with a /), or a plug-in's file or filter name in any case (velloran, Dravik), looked up in $FILTER_HOST_PLUGIN_PATH (folders separated by colons) and then in the installed plug-in folder, never in the current folder";
// clang-format on

void add_info(CLI::App& app, fh::InfoOptions& options) {
    // The callback stores a reference to `options`, so the InfoOptions must outlive app.parse;
    // main's locals do.
    auto* info =
        app.add_subcommand("info", "Show a plug-in's table: name, info text, tracks and checks");
    // An empty type_name drops the type column from this option's help line, as for the other
    // positionals here.
    info->add_option("PLUGIN", options.plugin, plugin_help)->type_name("");
    info->add_flag("--json", options.json, "Print JSON for scripts");
    info->footer(info_examples);
    // CLI11 runs the callback inside app.parse, after every option of info is stored; a HostError
    // from run_info leaves parse and reaches main's handler, which exits with 1.
    info->callback([&options] { fh::run_info(options); });
}

// `separated`: the command line has a --, after which words are ffmpeg's.
CLI::App* add_run(CLI::App& app, fh::RunOptions& options, RunText& text, bool separated) {
    auto* run = app.add_subcommand("run", "Filter every frame of INPUT into OUTPUT");
    // A missing required positional makes app.parse throw a ParseError, which main reports with
    // exit code 2.
    run->add_option("PLUGIN", options.plugin, plugin_help)->required()->type_name("");
    // clang-format off
    run->add_option("INPUT", options.input,
                    "PNG picture, Y4M stream, raw YC48 file, numbered PNG sequence or video file (read with the FFmpeg libraries); - or /dev/stdin reads standard input (PNG or Y4M, or YC48 with --size)")
        ->required()
        ->type_name("");
    run->add_option("OUTPUT", options.output,
                    "Output file (.png, .y4m, .yc48, or a video: .mp4, .mkv, .mov, .webm, ...) or numbered PNG sequence; - or /dev/stdout writes standard output in the input's format (Y4M for a video)")
        ->required()
        ->type_name("");
    // A vector positional after the three single ones collects every further positional word, both
    // those after -- and stray ones before it; the callback tells the two apart through
    // `separated`.
    run->add_option("FFMPEG_OPTION", options.encoder_arguments,
                    "After --: ffmpeg's output options for a video output (-c:v, -crf, -preset, -b:v, -pix_fmt, -t, -frames:v, -c:a, -an, -metadata, -movflags, an encoder's or the container's own), after the defaults")
        ->type_name("");
    // clang-format on
    run->add_option("--track", options.tracks, "Set a track (repeatable)")
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    // allow_extra_args(false) keeps --track and --check at one value each, so a following word is
    // read as a positional or an option instead of a second value.
    run->add_option("--check", options.checks, "Set a check on or off (repeatable)")
        ->allow_extra_args(false)
        ->type_name("NAME=on|off");
    // Kept as text in `text`; finish_run_options then reads it together with `options`.
    run->add_option("--threads", text.threads,
                    "Worker threads for the plug-in, 1 to " + std::to_string(fh::max_threads) +
                        " (default: all cores)")
        ->type_name("N");
    run->add_flag("--quiet,-q", options.quiet, "No progress bar");
    run->add_option("--size", text.size, "Frame size of raw YC48 input")->type_name("WIDTHxHEIGHT");
    run->add_option("--input-format", text.input_format,
                    "Read INPUT as png, y4m or yc48 (a video is told by its contents)")
        ->type_name("FORMAT");
    run->add_option("--output-format", text.output_format,
                    "Write OUTPUT as png, y4m or yc48 (a video by its name)")
        ->type_name("FORMAT");
    // clang-format off
    run->add_option("--start-number", text.start_number,
                    "First number of a numbered input (default: the first of 0 to 4 that exists) and of a numbered output (default: 1)")
        ->type_name("N");
    run->add_option("--frame-rate", text.frame_rate,
                    "Frame rate of a Y4M or video output made from pictures or YC48, such as 25 or 30000/1001 (default: 25)")
        ->type_name("RATE");
    // clang-format on
    run->add_option("--max-pixels", text.max_pixels,
                    "Largest frame accepted, in pixels (default: " +
                        std::to_string(fh::default_max_pixels) + ")")
        ->type_name("N");
    run->footer(run_examples);
    // `separated` is copied into the callback, while `options` and `text` are held by reference
    // and must outlive parsing.
    run->callback([&options, &text, separated] {
        // Without a -- on the command line, a fourth positional word is a mistake and not an
        // encoder option. For example, `run p in.png out.png extra` is rejected with a message
        // naming "extra".
        if (!options.encoder_arguments.empty() && !separated) {
            throw CLI::ValidationError("unexpected argument \"" +
                                       options.encoder_arguments.front() +
                                       "\" after OUTPUT; ffmpeg's output options go after --");
        }
        // Turning HostError into ValidationError sends a bad option value to main's ParseError
        // handler, which adds "(see --help)" and exits with 2 rather than 1.
        try {
            fh::finish_run_options(text, options);
        } catch (const fh::HostError& e) {
            throw CLI::ValidationError(e.what());
        }
        // This call sits outside the try, so its HostError reaches main as a run failure and gives
        // exit code 1.
        fh::finish_input_size(text, options);
        fh::run_filter(options);
    });
    return run;
}

// The thread count comes in as text so that an empty string means the option was not given;
// DemoOptions::threads then keeps its default.
void add_demo(CLI::App& app, fh::DemoOptions& options, std::string& threads) {
    auto* demo = app.add_subcommand("demo",
                                    "Run both plug-ins on a picture (by default one drawn for the "
                                    "purpose) and write a comparison sheet");
    demo->add_option("OUTDIR", options.output_directory,
                     "Folder for the pictures (default: filter-host-demo)")
        ->type_name("");
    demo->add_option("--input", options.input,
                     "PNG picture to run the plug-ins on (default: a drawn test picture)")
        ->type_name("PICTURE");
    demo->add_option("--sharpener", options.sharpener,
                     "Line-sharpening plug-in (default: kerbastel, found as run finds it)")
        ->type_name("PLUGIN");
    demo->add_option("--smoother", options.smoother, "Smoothing plug-in (default: velloran)")
        ->type_name("PLUGIN");
    demo->add_option("--threads", threads, "Worker threads for the plug-ins")->type_name("N");
    demo->footer(demo_examples);
    demo->callback([&options, &threads] {
        try {
            if (!threads.empty()) {
                // parse_threads is called only when --threads was given, and its HostError is
                // reported like a bad command-line value (exit 2).
                options.threads = fh::parse_threads(threads);
            }
        } catch (const fh::HostError& e) {
            throw CLI::ValidationError(e.what());
        }
        fh::run_demo(options);
    });
}

// Quoted for a shell where it needs to be.
std::string shell_word(const std::string& word) {
    // A word made only of the listed characters is returned bare. An empty word never matches and
    // becomes ''.
    if (!word.empty() &&
        word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                               "0123456789-_=+:,./%@") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        // Each ' becomes '\'': close the quote, add an escaped quote, reopen. For example, it's
        // gives 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// ffmpeg's output options typed without the -- before them, which the parser
// leaves over as unknown options of run: the message names them and shows
// the command line with them, and the value after each, moved after --.
std::optional<std::string> misplaced_ffmpeg_options(const CLI::App& run, int argc, char** argv) {
    std::vector<std::string> unknown;
    // Only words starting with one dash count. Long options (--x) and stray positionals are not
    // treated as ffmpeg options.
    for (const std::string& word : run.remaining()) {
        if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
            unknown.push_back(word);
        }
    }
    if (unknown.empty()) {
        // Returning nullopt makes main print CLI11's own message instead.
        return std::nullopt;
    }
    // ffmpeg's options that take no value.
    constexpr std::array flags = {"-an", "-vn", "-sn", "-dn", "-y", "-n", "-shortest", "-nostdin"};
    // Entries are erased as they are matched, so a word is moved only as many times as the parser
    // left it over; later copies stay in place.
    std::vector<std::string> left = unknown;
    std::vector<std::string> kept = {"filter-host"};
    std::vector<std::string> moved;
    std::vector<std::string> separated;
    // The loop starts at argv[1] because "filter-host" already stands in for argv[0] in `kept`.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            // Words already after a -- are kept in order and placed after the moved ones, so the
            // rebuilt line has a single --.
            separated.assign(argv + i + 1, argv + argc);
            break;
        }
        const auto found = std::find(left.begin(), left.end(), word);
        if (found == left.end()) {
            kept.push_back(word);
            continue;
        }
        left.erase(found);
        moved.push_back(word);
        const bool flag = std::find(flags.begin(), flags.end(), word) != flags.end();
        if (!flag && i + 1 < argc && argv[i + 1][0] != '-') {
            moved.emplace_back(argv[++i]);
        }
    }
    std::string names;
    for (const std::string& word : unknown) {
        names += (names.empty() ? "" : ", ") + word;
    }
    std::string line;
    // The line is built as kept words, then " --", then moved words, then the words that were
    // after --. For example, `filter-host run p in.mp4 out.mp4 -crf 20 -- -preset slow` becomes
    // `filter-host run p in.mp4 out.mp4 -- -crf 20 -preset slow`.
    for (const auto* words : {&kept, &moved, &separated}) {
        if (words == &moved) {
            line += " --";
        }
        for (const std::string& word : *words) {
            line += (line.empty() ? "" : " ") + shell_word(word);
        }
    }
    // One unknown word reads "X is not an option"; two read "X, Y are not options".
    return names + (unknown.size() == 1 ? " is not an option" : " are not options") +
           " of filter-host run; ffmpeg's output options go at the end, after --: " + line;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "filter-host: runs video filter plug-ins on pictures, Y4M streams and video files"};
    // With require_subcommand(1), exactly one of info, run or demo must be given; otherwise parse
    // throws a ParseError and the program exits with 2.
    app.require_subcommand(1);
    app.set_version_flag(
        "--version", std::string("filter-host ") + FILTER_HOST_VERSION +
                         "\nLicence GPL-2.0-or-later: the GNU General Public License, version 2 or "
                         "any later version.\nThis is free software: you may change and pass it "
                         "on. There is NO WARRANTY, to the extent permitted by law.");
    app.footer("\nRun `filter-host COMMAND --help` for a command's options and examples.");
    // Removes the "REQUIRED" tag that the help output would otherwise print beside required
    // positionals.
    app.get_formatter()->label("REQUIRED", "");
    fh::InfoOptions info;
    fh::RunOptions run;
    RunText run_text;
    // Defaults are set before parsing; the add_ functions only bind options to these objects and
    // do not reset them.
    run.max_pixels = fh::default_max_pixels;
    fh::DemoOptions demo;
    std::string demo_threads;
    demo.output_directory = "filter-host-demo";
    add_info(app, info);
    // Whether a -- was typed is checked on the raw argv before parsing, so the run callback can
    // tell words typed after -- from stray words after OUTPUT.
    const CLI::App* run_command =
        add_run(app, run, run_text, std::any_of(argv + 1, argv + argc, [](const char* a) {
                    return std::string_view(a) == "--";
                }));
    add_demo(app, demo, demo_threads);
    // Alone, the host lists its commands, as --help does.
    std::array<char*, 2> help_arguments = {argv[0], const_cast<char*>("--help")};
    if (argc == 1) {
        argc = 2;
        argv = help_arguments.data();
    }
    // A first word that is no command is reported here with the list of commands. Words starting
    // with '-' (--help, --version) are left to the parser.
    if (argc > 1 && argv[1][0] != '-') {
        const std::string_view command = argv[1];
        if (command != "info" && command != "run" && command != "demo") {
            std::cerr << "filter-host: unknown command \"" << command
                      << "\"; the commands are info, run and demo (see --help)\n";
            return 2;
        }
    }
    // Exit codes: 0 on success, 2 for a command-line mistake, 1 for a failure while running.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // app.exit prints the help or version text that was asked for and returns its exit code.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ExtrasError& e) {
        const std::optional<std::string> misplaced =
            run_command->parsed() ? misplaced_ffmpeg_options(*run_command, argc, argv)
                                  : std::nullopt;
        std::cerr << "filter-host: " << misplaced.value_or(std::string(e.what()) + " (see --help)")
                  << "\n";
        return 2;
    } catch (const CLI::ParseError& e) {
        std::cerr << "filter-host: " << e.what() << " (see --help)\n";
        return 2;
    } catch (const fh::HostError& e) {
        std::cerr << "filter-host: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "filter-host: out of memory\n";
        return 1;
    } catch (const std::length_error&) {
        std::cerr << "filter-host: out of memory\n";
        return 1;
    } catch (const std::system_error& e) {
        // resource_unavailable_try_again is the error std::thread reports when the system cannot
        // start another thread, so the message is worded for that case.
        const bool thread = e.code() == std::errc::resource_unavailable_try_again;
        std::cerr << "filter-host: " << (thread ? "cannot start a thread: " : "") << e.what()
                  << "\n";
        return 1;
    }
    return 0;
}
