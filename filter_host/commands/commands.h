// SPDX-License-Identifier: GPL-2.0-or-later
// The host's commands, each a function of its parsed arguments.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/yc48_io.h"

namespace filter_host {

struct InfoOptions {
    std::string plugin;
    bool json = false;
};

struct RunOptions {
    std::string plugin;  // a path, or a name looked up as find_plugin() does
    std::string input;
    std::string output;
    std::optional<FileKind> input_format;
    std::optional<FileKind> output_format;
    std::vector<std::string> tracks;
    std::vector<std::string> checks;
    int threads = 0;  // 0: as many workers as the process may use
    bool quiet = false;
    std::optional<FrameSize> size;  // of raw YC48 input
    unsigned long long max_pixels = 0;
    // The first number of a numbered input and of a numbered output.
    std::optional<long> start_number;
    // The rate of a Y4M output made from pictures or YC48.
    std::optional<FrameRate> frame_rate;
    // Options for ffmpeg's encoder of a video output (after -- on the
    // command line), following its defaults.
    std::vector<std::string> encoder_arguments;
};

struct DemoOptions {
    std::string output_directory;
    std::string input;      // a PNG picture; empty: the demo's own drawing
    std::string sharpener;  // empty: look beside the host
    std::string smoother;
    int threads = 0;
};

void run_info(const InfoOptions& options);
void run_filter(const RunOptions& options);
void run_demo(const DemoOptions& options);

}  // namespace filter_host
