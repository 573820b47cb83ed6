// SPDX-License-Identifier: GPL-2.0-or-later
// The command line's texts turned into the commands' options: every number,
// size, rate and format a user types is checked here, and nowhere else.
#pragma once

#include <string>

#include "filter_host/commands/commands.h"
#include "frame_driver/worker_count.h"

namespace filter_host {

// The most --threads takes: the most workers a frame can have.
inline constexpr long long max_threads = frame_driver::most_workers;

// The options of `run` as typed, before they are checked.
struct RunText {
    std::string threads;
    std::string max_pixels;
    std::string input_format;
    std::string output_format;
    std::string start_number;
    std::string frame_rate;
    std::string size;
};

// Whole decimal numbers from lowest to highest; throws HostError naming the
// option and the text.
long long parse_count(const std::string& text, const std::string& option, long long lowest,
                      long long highest);
// "25", "30000/1001" or "30000:1001": frames per seconds, both positive.
FrameRate parse_frame_rate(const std::string& text);
// "WIDTHxHEIGHT": both positive and at most max_pixels pixels.
FrameSize parse_frame_size(const std::string& text, unsigned long long max_pixels);

// Checks `text` and fills the options it gives but the size; throws
// HostError, which the command line reports as a usage mistake.
void finish_run_options(const RunText& text, RunOptions& options);
// The size of raw YC48 input, checked against --max-pixels once that is
// known; a fault in it is a fault of the input, not of the command line.
void finish_input_size(const RunText& text, RunOptions& options);
// --threads of the demo.
int parse_threads(const std::string& text);

}  // namespace filter_host
