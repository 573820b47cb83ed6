// SPDX-License-Identifier: GPL-2.0-or-later
// `filter-host run PLUGIN INPUT - | head -c N`: once the reader goes away the
// host must end promptly and quietly, by SIGPIPE or, where SIGPIPE is
// ignored, with one line about the broken pipe; never hang, crash or trip a
// sanitizer.
#include <gtest/gtest.h>

#include <signal.h>

#include <ostream>
#include <string>

#include "host_process.h"

namespace robustness {
namespace {

using namespace std::chrono_literals;

constexpr int clip_width = 64;
constexpr int clip_height = 48;
// More than the host's widened pipe (1 MiB) holds, so that the host is still
// writing when the reader goes away.
constexpr int clip_frames = 300;
constexpr size_t frame_bytes = 6 + clip_width * clip_height * 3 / 2;  // "FRAME\n" and 4:2:0 planes

std::string small_clip() {
    std::string clip = "YUV4MPEG2 W" + std::to_string(clip_width) + " H" +
                       std::to_string(clip_height) + " F25:1 Ip A1:1 C420jpeg\n";
    for (int f = 0; f < clip_frames; ++f) {
        clip += "FRAME\n";
        for (size_t i = 0; i < frame_bytes - 6; ++i) {
            clip += static_cast<char>(16 + (i * 7 + static_cast<size_t>(f) * 13) % 220);
        }
    }
    return clip;
}

struct PipeCase {
    const char* label;
    size_t keep;  // bytes read before the pipe is closed
    bool ignore_sigpipe;
    bool from_stdin;
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << c.label;
}

class ClosedOutputPipe : public testing::TestWithParam<PipeCase> {};

// Quiet death by SIGPIPE, or exit 1 with one line about standard output.
testing::AssertionResult ended_cleanly(const HostEnd& end, bool sigpipe_possible) {
    if (sigpipe_possible && end.signal == SIGPIPE && end.err.empty()) {
        return testing::AssertionSuccess();
    }
    const bool one_line = !end.err.empty() && end.err.find('\n') == end.err.size() - 1;
    if (end.signal == 0 && end.exit_code == 1 && one_line &&
        end.err.rfind("filter-host: standard output: ", 0) == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "signal " << end.signal << ", exit code " << end.exit_code
                                       << ", standard error: " << end.err;
}

TEST_P(ClosedOutputPipe, EndsTheHostCleanly) {
    const PipeCase& c = GetParam();
    ScratchDir dir;
    const std::string input = dir.path("in.y4m");
    write_file(input, small_clip());

    const HostEnd end = run_host_into_closed_pipe(
        {"run", "-q", "--threads", "2", CURVATURE_SMOOTH_PLUGIN_PATH, c.from_stdin ? "-" : input,
         "-"},
        c.from_stdin ? input : "/dev/null", c.keep, c.ignore_sigpipe, 120s);

    ASSERT_FALSE(end.timed_out) << "the host hung after its reader went away";
    EXPECT_TRUE(ended_cleanly(end, !c.ignore_sigpipe));
}

INSTANTIATE_TEST_SUITE_P(
    Reader, ClosedOutputPipe,
    testing::Values(PipeCase{"closed_at_once", 0, false, false},
                    PipeCase{"closed_after_100_bytes", 100, false, false},
                    PipeCase{"closed_after_two_frames", 2 * frame_bytes, false, true},
                    PipeCase{"closed_at_once_sigpipe_ignored", 0, true, false},
                    PipeCase{"closed_after_100_bytes_sigpipe_ignored", 100, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace robustness
