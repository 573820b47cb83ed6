// SPDX-License-Identifier: GPL-2.0-or-later
// Every failure: one line naming the file and the problem, a non-zero exit,
// no output file, no temporary left behind, an existing output untouched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// 4 x 3 pixels with three samples each gives 36 samples, all set to 90.
fh::PngPicture tiny_picture() {
    fh::PngPicture p;
    p.width = 4;
    p.height = 3;
    p.samples.assign(36, 90);
    return p;
}

// The header is parsed only to learn each frame's byte count. Every frame is then filled with 0x50
// bytes after its FRAME line.
std::string y4m_bytes(const std::string& header, int frames) {
    const fh::Y4mFormat f = fh::parse_y4m_header(header, "x", 1 << 20).format;
    std::string bytes = "YUV4MPEG2 " + header + "\n";
    for (int i = 0; i < frames; ++i) {
        bytes += "FRAME\n" + std::string(f.frame_bytes(), '\x50');
    }
    return bytes;
}

// label also becomes the test's name through the last argument of INSTANTIATE_TEST_SUITE_P.
struct ErrorCase {
    const char* label;
    std::function<void(const ScratchDir&)> prepare;  // makes the input files
    std::vector<std::string> args;                   // "@name" is a path in the scratch directory
    std::string message;                             // "@" is the scratch directory
    const char* output;                              // the output file that must not appear
};

// Every '@' anywhere in the text is replaced by dir.path(""). Arguments, by contrast, are expanded
// only when they begin with '@'.
std::string expand(const std::string& text, const ScratchDir& dir) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '@') {
            out += dir.path("");
        } else {
            out += text[i];
        }
    }
    return out;
}

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.label;
}

class Errors : public testing::TestWithParam<ErrorCase> {};

TEST_P(Errors, OneLineNonZeroExitAndNoOutput) {
    const ErrorCase& c = GetParam();
    ScratchDir dir;
    if (c.prepare) {
        c.prepare(dir);
    }
    // The snapshot is taken after prepare, so only files created or removed by the run itself can
    // make the comparison fail.
    const std::vector<std::string> before = dir.entries();
    std::vector<std::string> args;
    for (const auto& a : c.args) {
        // Only a leading '@' is turned into a path, through dir.path on the rest. "@./in.png"
        // therefore spells the input file in another way.
        args.push_back(a[0] == '@' ? dir.path(a.substr(1)) : a);
    }
    const HostResult r = run_host(args);
    // Exit code 1 marks a failed run; a mistyped command line gets 2, as the Usage test shows.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "filter-host: " + expand(c.message, dir) + "\n");
    EXPECT_EQ(dir.entries(), before) << "an output or temporary file was left";
    // Cases whose output names the input use "none", a name that nothing creates, because the
    // named output already exists.
    EXPECT_FALSE(file_exists(dir.path(c.output)));
}

void save_tiny_png(const ScratchDir& d) {
    save_png(d.path("in.png"), tiny_picture());
}

// Each case: its label and input, the command line, then the message and the
// output that must not appear.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Errors, testing::Values(
    ErrorCase{"missing_input", nullptr,
              {"run", PROBE_PLUGIN_PATH, "@none.png", "@out.png"},
              "@none.png: cannot open: No such file or directory", "out.png"},
    ErrorCase{"not_a_png",
              [](const ScratchDir& d) { write_file(d.path("in.png"), "just text\n"); },
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png"},
              "@in.png: not a PNG file", "out.png"},
    ErrorCase{"truncated_png",
              [](const ScratchDir& d) {
                  save_tiny_png(d);
                  const std::string bytes = read_file(d.path("in.png"));
                  // Dropping the last 20 bytes leaves a file that still begins like a PNG but ends
                  // early.
                  write_file(d.path("in.png"), bytes.substr(0, bytes.size() - 20));
              },
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png"},
              "@in.png: truncated data", "out.png"},
    ErrorCase{"y4m_without_frames",
              [](const ScratchDir& d) {
                  write_file(d.path("in.y4m"), y4m_bytes("W4 H2 C420jpeg", 0));
              },
              {"run", PROBE_PLUGIN_PATH, "@in.y4m", "@out.y4m"},
              "@in.y4m: holds no frames", "out.y4m"},
    ErrorCase{"y4m_whose_first_frame_is_cut",
              [](const ScratchDir& d) {
                  // The stream header "YUV4MPEG2 W4 H2 C420jpeg\n" is 25 bytes, which is where the
                  // reported data begins. Adding "FRAME\n" brings it to 31 bytes, so cutting at 36
                  // keeps 5 of the frame's 12 bytes.
                  write_file(d.path("in.y4m"), y4m_bytes("W4 H2 C420jpeg", 1).substr(0, 36));
              },
              {"run", PROBE_PLUGIN_PATH, "@in.y4m", "@out.y4m"},
              "@in.y4m: the data from byte 25 on is not a complete frame "
              "(truncated data in frame 1: 5 of 12 bytes)", "out.y4m"},
    ErrorCase{"empty_yc48",
              [](const ScratchDir& d) { write_file(d.path("in.yc48"), ""); },
              {"run", PROBE_PLUGIN_PATH, "@in.yc48", "@out.yc48", "--size", "4x3"},
              "@in.yc48: holds no frames", "out.yc48"},
    ErrorCase{"crlf_header",
              [](const ScratchDir& d) {
                  // The header ends in CR LF, which the host reports as a Windows line-ending
                  // conversion.
                  write_file(d.path("in.y4m"), "YUV4MPEG2 W4 H2 C444\r\nFRAME\r\n");
              },
              {"run", PROBE_PLUGIN_PATH, "@in.y4m", "@out.y4m"},
              "@in.y4m: the stream header ends in CR LF; Y4M lines end in LF alone "
              "(was the file converted to Windows line endings?)", "out.y4m"},
    ErrorCase{"unsupported_colour_space",
              [](const ScratchDir& d) {
                  // C411 is not among the supported colour spaces, and the message lists what to
                  // convert to.
                  write_file(d.path("in.y4m"), "YUV4MPEG2 W4 H2 C411\nFRAME\n");
              },
              {"run", PROBE_PLUGIN_PATH, "@in.y4m", "@out.y4m"},
              "@in.y4m: unsupported colour space C411; supported: mono, 420jpeg, 420mpeg2, "
              "420paldv, 422, 444, and 420p, 422p, 444p and mono at 9 to 16 bits (420p10, 444p16, "
              "...); convert with ffmpeg's -pix_fmt, such as -pix_fmt yuv444p for 4:1:1 or 4:4:0, "
              "or -pix_fmt yuv420p10le for 10-bit 4:2:0",
              "out.y4m"},
    ErrorCase{"frame_size_change",
              [](const ScratchDir& d) {
                  // Two 4x2 frames are followed by a second stream header for 6x2, so the change
                  // is reported at frame 3.
                  write_file(d.path("in.y4m"),
                             y4m_bytes("W4 H2 C444", 2) + y4m_bytes("W6 H2 C444", 1));
              },
              {"run", PROBE_PLUGIN_PATH, "@in.y4m", "@out.y4m"},
              "@in.y4m: frame size or colour space changes inside the stream "
              "at frame 3 (4x2 to 6x2)", "out.y4m"},
    ErrorCase{"plugin_without_table", save_tiny_png,
              {"run", NO_TABLE_PLUGIN_PATH, "@in.png", "@out.png"},
              std::string(NO_TABLE_PLUGIN_PATH) +
                  ": not a filter plug-in: it exports no GetFilterTable",
              "out.png"},
    ErrorCase{"plugin_missing", save_tiny_png,
              {"run", "@none.so", "@in.png", "@out.png"},
              "@none.so: cannot load plug-in: @none.so: cannot open shared object file: "
              "No such file or directory", "out.png"},
    ErrorCase{"plugin_reports_failure", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png", "--track", "Mode=2"},
              std::string(PROBE_PLUGIN_PATH) + ": process callback reported failure on frame 1",
              "out.png"},
    ErrorCase{"plugin_foreign_buffer", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png", "--track", "Mode=3"},
              std::string(PROBE_PLUGIN_PATH) +
                  ": process callback left foreign buffer pointers on frame 1",
              "out.png"},
    ErrorCase{"output_is_input", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@./in.png"},
              "@./in.png: output would overwrite the input file", "none"},
    ErrorCase{"output_links_to_input",
              [](const ScratchDir& d) {
                  save_tiny_png(d);
                  // An ASSERT here returns only from the lambda, but the failure is still recorded
                  // for the test.
                  ASSERT_EQ(symlink(d.path("in.png").c_str(), d.path("link.png").c_str()), 0);
              },
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@link.png"},
              "@link.png: output would overwrite the input file", "none"},
    ErrorCase{"track_out_of_range", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png", "--track", "Gain B=101"},
              "--track Gain B=101: out of range; allowed for \"Gain B\": 0..100", "out.png"},
    ErrorCase{"track_ambiguous", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png", "--track", "gain=1"},
              "--track gain: ambiguous, it matches 1 \"Gain A\", 2 \"Gain B\"; name one by index",
              "out.png"},
    ErrorCase{"check_unknown", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png", "--check", "Swap=on"},
              "--check Swap: no such name; allowed: 0 \"Exchange\", 1 \"Keep\"", "out.png"},
    ErrorCase{"picture_over_the_limit", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.png", "--max-pixels", "11"},
              "@in.png: picture of 4x3 pixels exceeds the limit of 11 pixels (see --max-pixels)",
              "out.png"},
    ErrorCase{"yc48_partial_frame",
              [](const ScratchDir& d) {
                  // 72 bytes for 4x3 means 6 bytes per pixel, so 5 bytes is short of the first
                  // frame.
                  write_file(d.path("in.yc48"), std::string(5, '\0'));
              },
              {"run", PROBE_PLUGIN_PATH, "@in.yc48", "@out.yc48", "--size", "4x3"},
              "@in.yc48: the data from byte 0 on is not a complete frame "
              "(truncated data in frame 1: 5 of 72 bytes for 4x3)",
              "out.yc48"},
    ErrorCase{"yc48_without_size",
              [](const ScratchDir& d) { write_file(d.path("in.yc48"), std::string(72, '\0')); },
              {"run", PROBE_PLUGIN_PATH, "@in.yc48", "@out.yc48"},
              "@in.yc48: raw YC48 carries no size: give --size WIDTHxHEIGHT", "out.yc48"},
    ErrorCase{"unknown_output_format", save_tiny_png,
              {"run", PROBE_PLUGIN_PATH, "@in.png", "@out.jpg"},
              "@out.jpg: cannot tell the output format from the name: "
              "use .png, .y4m, .yc48 or a video container's (.mp4, .m4v, .mkv, .mov, .webm, .avi, "
              ".ts, .m2ts, .mts, .flv, .nut, .mpg, .mpeg), or --output-format",
              "out.jpg"},
    ErrorCase{"several_frames_into_png",
              [](const ScratchDir& d) { write_file(d.path("in.yc48"), std::string(2 * 72, '\0')); },
              {"run", PROBE_PLUGIN_PATH, "@in.yc48", "@out.png", "--size", "4x3"},
              "@out.png: a PNG holds one picture, but the input has more frames "
              "(write .y4m, .yc48 or a numbered sequence such as frame_%04d.png)", "out.png"}),
    [](const auto& info) { return std::string(info.param.label); });
// clang-format on

TEST(FailedRun, LeavesAnExistingOutputUntouched) {
    ScratchDir dir;
    // "YUV4MPEG2 W4 H2 C444\n" is 21 bytes, so the first 20 are the header without its closing LF.
    write_file(dir.path("in.y4m"), y4m_bytes("W4 H2 C444", 2).substr(0, 20));
    write_file(dir.path("out.y4m"), "precious");
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(read_file(dir.path("out.y4m")), "precious");
    // Only the two prepared files remain, so no temporary file was left beside them.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

TEST(SuccessfulRun, ReplacesAnExistingOutput) {
    ScratchDir dir;
    write_file(dir.path("in.y4m"), y4m_bytes("W4 H2 C444", 2));
    write_file(dir.path("out.y4m"), "old");
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")}).exit_code, 0);
    // The expected bytes equal the input, which relies on the probe plug-in leaving both frames
    // unchanged with its default controls.
    EXPECT_EQ(read_file(dir.path("out.y4m")), y4m_bytes("W4 H2 C444", 2));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
}

TEST(Usage, AMistypedCommandLineExitsWithTwo) {
    // A missing input and output, or an unknown command, is a usage error with exit code 2 rather
    // than a run failure with 1.
    EXPECT_EQ(run_host({"run", PROBE_PLUGIN_PATH}).exit_code, 2);
    EXPECT_EQ(run_host({"transmogrify"}).exit_code, 2);
}

}  // namespace
