// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/commands/progress.h"

#include <unistd.h>

#include <algorithm>
#include <string>

namespace filter_host {
namespace {

// Redrawing more often than this only costs time on slow terminals.
constexpr auto redraw_interval = std::chrono::milliseconds(100);
// Width of the bar in characters, between the brackets.
constexpr int bar_width = 30;

std::string minutes_seconds(double seconds) {
    // Rounds to the nearest second: 89.6 becomes 90, shown as "1:30".
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

}  // namespace

bool progress_wanted(bool quiet) {
    return !quiet && isatty(STDERR_FILENO);
}

Progress::Progress(bool enabled, std::optional<long> total_frames)
    : enabled_(enabled),
      total_(total_frames),
      start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {
    // A total of zero or less is treated as unknown, so draw shows no bar and never divides by it.
    if (total_ && *total_ <= 0) {
        total_.reset();
    }
}

Progress::~Progress() {
    // Prints a closing line with a newline only if at least one frame was counted; with no frames
    // nothing is printed.
    if (enabled_ && done_ > 0) {
        draw(true);
    }
}

void Progress::frame_done() {
    ++done_;
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The count always advances; only the redraw is skipped within the interval.
    if (now - last_draw_ < redraw_interval) {
        return;
    }
    last_draw_ = now;
    draw(false);
}

void Progress::draw(bool final_line) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const double fps = elapsed > 0 ? done_ / elapsed : 0.0;
    std::string line = "\r";
    if (total_) {
        // Taking the larger value keeps the bar inside its width when more frames arrive than
        // expected; with 100 total and 50 done, 30 * 50 / 100 fills 15 cells.
        const long total = std::max(*total_, done_);
        const int filled = static_cast<int>(bar_width * done_ / total);
        line.push_back('[');
        line.append(static_cast<size_t>(filled), '#')
            .append(static_cast<size_t>(bar_width - filled), '.');
        line.append("] ");
        line += std::to_string(done_) + "/" + std::to_string(total) + " frames";
    } else {
        line += std::to_string(done_) + " frames";
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.1f fps", fps);
    line += rate;
    // The time left is left off the closing line and when no rate is known yet.
    if (total_ && fps > 0 && !final_line) {
        line += "  " + minutes_seconds((*total_ - done_) / fps) + " left";
    }
    // Each line starts with "\r" to overwrite the last one; the trailing spaces cover leftovers of
    // a longer earlier line, and the closing line ends with a newline.
    line += final_line ? "\n" : "   ";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace filter_host
