// SPDX-License-Identifier: GPL-2.0-or-later
// A one-line progress bar on standard error, shown only when that is a
// terminal: frames done, frames per second, and the time left when the number
// of frames is known.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>

namespace filter_host {

class Progress {
public:
    Progress(bool enabled, std::optional<long> total_frames);
    ~Progress();
    void frame_done();

private:
    void draw(bool final_line);

    bool enabled_;
    std::optional<long> total_;
    long done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
};

// True when standard error is a terminal and the user did not ask for quiet.
bool progress_wanted(bool quiet);

}  // namespace filter_host
