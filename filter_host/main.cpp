// filter-host: runs filter plug-ins outside the 32-bit Windows host.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "filter_host/commands.h"
#include "filter_host/host_error.h"
#include "filter_host/yc_frame.h"

namespace {

void add_info(CLI::App& app, filter_host::InfoOptions& options) {
    auto* info = app.add_subcommand("info", "Show a plug-in's table: name, info text, tracks and checks");
    info->add_option("PLUGIN", options.plugin, "Plug-in library (.so)")->required();
    info->add_flag("--json", options.json, "Print JSON for scripts");
    info->callback([&options] { filter_host::run_info(options); });
}

void add_run(CLI::App& app, filter_host::RunOptions& options) {
    auto* run = app.add_subcommand("run", "Filter every frame of INPUT into OUTPUT");
    run->add_option("PLUGIN", options.plugin, "Plug-in library (.so)")->required();
    run->add_option("INPUT", options.input, "PNG, Y4M or raw .yc48 file; - reads Y4M (or YC48 with --size) from stdin")
        ->required();
    run->add_option("OUTPUT", options.output, "Output file (.png, .y4m, .yc48); - writes to stdout")->required();
    run->add_option("--track", options.tracks, "Set a track: NAME_OR_INDEX=VALUE (repeatable)")->allow_extra_args(false);
    run->add_option("--check", options.checks, "Set a check: NAME_OR_INDEX=on|off (repeatable)")->allow_extra_args(false);
    run->add_option("--threads", options.threads, "Worker threads for the plug-in (default: all cores)")
        ->check(CLI::Range(1, 1024));
    run->add_flag("--quiet,-q", options.quiet, "No progress bar");
    run->add_option("--size", options.size, "Frame size of raw YC48 input, WIDTHxHEIGHT");
    run->add_option("--max-pixels", options.max_pixels, "Largest frame accepted, in pixels")->capture_default_str();
    run->callback([&options] { filter_host::run_filter(options); });
}

void add_demo(CLI::App& app, filter_host::DemoOptions& options) {
    auto* demo = app.add_subcommand("demo", "Draw a test picture, run both plug-ins on it and write a comparison sheet");
    demo->add_option("OUTDIR", options.output_directory, "Directory for the pictures")->capture_default_str();
    demo->add_option("--sharpener", options.sharpener, "Line-sharpening plug-in (default: kerbastel.so of the build)");
    demo->add_option("--smoother", options.smoother, "Smoothing plug-in (default: velloran.so of the build)");
    demo->add_option("--threads", options.threads, "Worker threads for the plug-ins")->check(CLI::Range(1, 1024));
    demo->callback([&options] { filter_host::run_demo(options); });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"filter-host: runs video filter plug-ins on pictures and Y4M video"};
    app.require_subcommand(1);
    filter_host::InfoOptions info;
    filter_host::RunOptions run;
    run.max_pixels = filter_host::default_max_pixels;
    filter_host::DemoOptions demo;
    demo.output_directory = "filter-host-demo";
    add_info(app, info);
    add_run(app, run);
    add_demo(app, demo);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "filter-host: " << e.what() << " (see --help)\n";
        return 2;
    } catch (const filter_host::HostError& e) {
        std::cerr << "filter-host: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "filter-host: out of memory\n";
        return 1;
    }
    return 0;
}
