// SPDX-License-Identifier: GPL-2.0-or-later
// The command line as people use it: help, version, mistyped commands and
// numbers, plug-ins found by name, explicit formats and picture sequences.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// message is stderr without the "filter-host: " prefix and without the final newline. The test
// puts both back and compares the whole text.
struct UsageCase {
    const char* label;
    std::vector<std::string> args;
    std::string message;  // the whole of standard error
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.label;
}

class Usage : public testing::TestWithParam<UsageCase> {};

// Usage mistakes exit with 2, print nothing on standard output and print exactly one prefixed line
// on standard error.
TEST_P(Usage, IsRefusedWithOneLineNamingTheMistake) {
    const UsageCase& c = GetParam();
    const HostResult r = run_host(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, "filter-host: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
}

// in.png and out.png do not exist. The exact messages expected below therefore mean that options
// are checked before any file is opened.
const std::vector<std::string> run_args = {"run", PROBE_PLUGIN_PATH, "in.png", "out.png"};

// The shared run_args is copied, so each case appends its options to a fresh list.
std::vector<std::string> run_with(std::vector<std::string> extra) {
    std::vector<std::string> args = run_args;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// "4x" must be refused as a whole rather than read as 4. Threads must lie within 1..256.
// Max-pixels must lie within 1 to the largest signed 64-bit value, and a number past that type
// gets "too large" instead of "out of range". The demo case shows that demo checks --threads the
// same way.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, Usage,
    testing::Values(
        UsageCase{
            "unknown_command",
            {"transmogrify", "x"},
            "unknown command \"transmogrify\"; the commands are info, run and demo (see --help)"},
        UsageCase{"threads_not_a_number", run_with({"--threads", "four"}),
                  "--threads four: not a number (see --help)"},
        UsageCase{"threads_with_a_unit", run_with({"--threads", "4x"}),
                  "--threads 4x: not a number (see --help)"},
        UsageCase{"threads_zero", run_with({"--threads", "0"}),
                  "--threads 0: out of range; allowed: 1..256 (see --help)"},
        UsageCase{"threads_beyond_the_bound", run_with({"--threads", "100000"}),
                  "--threads 100000: out of range; allowed: 1..256 (see --help)"},
        UsageCase{"max_pixels_zero", run_with({"--max-pixels", "0"}),
                  "--max-pixels 0: out of range; allowed: 1..9223372036854775807 (see --help)"},
        UsageCase{"max_pixels_negative", run_with({"--max-pixels", "-5"}),
                  "--max-pixels -5: out of range; allowed: 1..9223372036854775807 (see --help)"},
        UsageCase{"max_pixels_beyond_its_type",
                  run_with({"--max-pixels", "99999999999999999999999"}),
                  "--max-pixels 99999999999999999999999: too large; at most 9223372036854775807 "
                  "(see --help)"},
        UsageCase{"unknown_format", run_with({"--input-format", "jpeg"}),
                  "--input-format jpeg: unknown format; use png, y4m or yc48 (see --help)"},
        UsageCase{"demo_threads_not_a_number",
                  {"demo", "x", "--threads", "many"},
                  "--threads many: not a number (see --help)"}),
    [](const auto& info) { return std::string(info.param.label); });

// rfind at position 0 makes the program name a prefix test.
TEST(Version, IsPrintedWithTheProgramNameAndTheLicence) {
    const HostResult r = run_host({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.rfind("filter-host ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("GPL-2.0-or-later"), std::string::npos) << r.out;
}

// Each command's help shows an example and no parser placeholders; run's
// points to info for the control names.
TEST(Help, EveryCommandHasExamplesAndNoPlaceholders) {
    for (const char* command : {"run", "info", "demo"}) {
        const HostResult r = run_host({command, "--help"});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.out.find("Examples:\n  filter-host " + std::string(command)), std::string::npos)
            << r.out;
        // Any of these strings anywhere in the help fails the test. Even ordinary words containing
        // them, such as "INTEGER" for "INT", must stay out of the help text.
        for (const char* placeholder : {"TEXT", "INT", "UINT", "REQUIRED", "[1 - "}) {
            EXPECT_EQ(r.out.find(placeholder), std::string::npos)
                << command << " help shows " << placeholder;
        }
    }
    EXPECT_NE(run_host({"run", "--help"}).out.find("filter-host info PLUGIN"), std::string::npos);
}

// The file has a .auf name and a short header followed by zeros. Both commands must exit with 1, a
// file problem rather than a usage mistake, and give the same one-line message.
TEST(PluginArgument, AWindowsPluginIsNamedForWhatItIs) {
    ScratchDir dir;
    write_file(dir.path("kerbastel.auf"), "MZ\x90" + std::string(200, '\0'));
    for (const char* command : {"info", "run"}) {
        std::vector<std::string> args = {command, dir.path("kerbastel.auf")};
        // run also needs an input and an output. They do not exist, so the plug-in must be checked
        // before either is opened.
        if (std::string(command) == "run") {
            args.insert(args.end(), {dir.path("in.png"), dir.path("out.png")});
        }
        const HostResult r = run_host(args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(
            r.err,
            "filter-host: " + dir.path("kerbastel.auf") +
                ": this is a 32-bit Windows plug-in (.auf); use the .so built for this system\n");
    }
}

// A bare name is looked for in the folders of FILTER_HOST_PLUGIN_PATH, in
// order, with or without ".so".
TEST(PluginArgument, ABareNameIsFoundInTheSearchPath) {
    ScratchDir dir;
    // Only b gets the probe, so the search has to move on from a.
    ASSERT_EQ(run_shell("mkdir " + quote(dir.path("a")) + " " + quote(dir.path("b")) + " && cp " +
                        quote(PROBE_PLUGIN_PATH) + " " + quote(dir.path("b/probe.so"))),
              0);
    const std::string path =
        "FILTER_HOST_PLUGIN_PATH=" + quote(dir.path("a") + "::" + dir.path("b"));
    for (const char* name : {"probe", "probe.so"}) {
        const HostResult r = run_host({"info", "--json", name}, "", path);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        // The "file" field gives the path that was resolved, which shows that b/probe.so was
        // chosen for both spellings.
        EXPECT_NE(r.out.find("\"file\": \"" + dir.path("b/probe.so") + "\""), std::string::npos)
            << r.out;
    }
    const HostResult missing = run_host({"info", "nosuch"}, "", path);
    EXPECT_EQ(missing.exit_code, 1);
    // After the user's folders the message goes on to list the host's own folders, so only its
    // start is compared.
    EXPECT_EQ(missing.err.rfind(
                  "filter-host: nosuch: no such plug-in in $FILTER_HOST_PLUGIN_PATH or the host's "
                  "plug-in folders (looked in " +
                      dir.path("a") + ", " + dir.path("b") + ", ",
                  0),
              0u)
        << missing.err;
}

TEST(PluginArgument, TheProjectsPluginsAreFoundBesideTheHost) {
    // An empty search path leaves only the host's own plug-in folders for velloran to be found in.
    const HostResult r = run_host({"info", "--json", "velloran"}, "", "FILTER_HOST_PLUGIN_PATH=");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\"display_name\": \"Velloran\""), std::string::npos) << r.out;
}

TEST(ExplicitFormats, RawYc48UnderAnyNameAndOnStandardStreams) {
    ScratchDir dir;
    std::string frame;
    // A 4x3 frame with 3 samples per pixel at 2 bytes each: 36 iterations of 2 bytes, 72 bytes per
    // frame. Two frames are written.
    for (int i = 0; i < 4 * 3 * 3; ++i) {
        frame += std::string{static_cast<char>(i * 11), static_cast<char>(i % 3)};
    }
    write_file(dir.path("in.raw"), frame + frame);
    // Output equal to input means the probe, at its defaults, is expected to leave each frame
    // unchanged.
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.raw"), dir.path("out.raw"), "--size",
                  "4x3", "--input-format", "yc48", "--output-format", "yc48"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("out.raw")), frame + frame);
    // The second run_host argument feeds in.raw as standard input for "-". Only the input format
    // is given, yet standard output must carry the same raw bytes.
    const HostResult piped = run_host(
        {"run", PROBE_PLUGIN_PATH, "-", "/dev/stdout", "--size", "4x3", "--input-format", "yc48"},
        dir.path("in.raw"));
    ASSERT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_EQ(piped.out, frame + frame);
}

// Raw YC48 frames are not copied between the file's frames, the plug-in's
// buffers and the output's: buffers go round instead. Frames that all differ,
// more of them than buffers in flight, come out each as it went in, in order,
// whether the plug-in exchanges its buffers or not.
TEST(ExplicitFormats, RawYc48FramesComeOutInOrderWhileBuffersGoRound) {
    ScratchDir dir;
    std::string frames;
    // 11 frames of 5x4 pixels with 3 samples each make 660 iterations and 120 bytes per frame. The
    // i / 60 term adds the frame number to every first byte, so no two frames are alike. Unlike
    // the .raw case, no format option is given.
    for (int i = 0; i < 11 * 5 * 4 * 3; ++i) {
        frames += std::string{static_cast<char>(i * 37 + i / 60), static_cast<char>(i % 7)};
    }
    write_file(dir.path("in.yc48"), frames);
    // The Exchange check switches the probe between exchanging its buffers and not. The output
    // must match the input either way.
    for (const char* exchange : {"Exchange=off", "Exchange=on"}) {
        const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.yc48"),
                                       dir.path("out.yc48"), "--size", "5x4", "--check", exchange});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(read_file(dir.path("out.yc48")), frames) << exchange;
    }
}

// pattern must hold exactly one int conversion. Names longer than 63 characters are cut short by
// snprintf.
std::string numbered(const ScratchDir& dir, const char* pattern, int n) {
    char name[64];
    std::snprintf(name, sizeof name, pattern, n);
    return dir.path(name);
}

// A Y4M clip becomes numbered pictures (from 1, as ffmpeg writes them) and
// the pictures become a clip again.
TEST(PictureSequences, AClipBecomesPicturesAndBack) {
    ScratchDir dir;
    // 6x4 pixels in C444 take 72 bytes per frame, matching the loop. Sample values stay within
    // 16..235.
    std::string clip = "YUV4MPEG2 W6 H4 F25:1 C444\n";
    for (int f = 0; f < 3; ++f) {
        clip += "FRAME\n";
        for (int i = 0; i < 72; ++i) {
            clip += static_cast<char>(16 + (i * 13 + f * 29) % 220);
        }
    }
    write_file(dir.path("in.y4m"), clip);
    HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("frame_%04d.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(file_exists(numbered(dir, "frame_%04d.png", n))) << n;
    }
    // The absence of a fourth picture shows that exactly three frames were written, numbered 1 to
    // 3.
    EXPECT_FALSE(file_exists(numbered(dir, "frame_%04d.png", 4)));
    const fh::PngPicture first = load_png(numbered(dir, "frame_%04d.png", 1));
    EXPECT_EQ(first.width, 6u);
    // A 4:4:4 clip comes out as RGB pictures.
    EXPECT_EQ(first.layout, fh::PngLayout::rgb);

    r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("frame_%04d.png"), dir.path("back.y4m")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Y4mContents back = load_y4m(dir.path("back.y4m"));
    EXPECT_EQ(back.frames.size(), 3u);
    EXPECT_EQ(back.header.format.width, 6);
    EXPECT_EQ(back.header.format.layout, fh::ChromaLayout::c444);
    // And pictures to pictures, each coming back as it was.
    r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("frame_%04d.png"), dir.path("copy_%d.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (int n = 1; n <= 3; ++n) {
        // Samples are compared rather than file bytes, so differences in PNG encoding do not
        // matter.
        EXPECT_EQ(load_png(numbered(dir, "copy_%d.png", n)).samples,
                  load_png(numbered(dir, "frame_%04d.png", n)).samples);
    }
}

TEST(PictureSequences, AnOutputSequenceOverTheInputPicturesIsRefused) {
    ScratchDir dir;
    // A 2x2 picture with 3 samples per pixel takes 12 samples.
    fh::PngPicture picture;
    picture.width = 2;
    picture.height = 2;
    picture.samples.assign(12, 50);
    save_png(dir.path("f_001.png"), picture);
    save_png(dir.path("f_002.png"), picture);
    const std::string before = read_file(dir.path("f_001.png"));
    // The three outputs are the same pattern, a different pattern that expands to the same files,
    // and a single file that is one of the inputs. Each must be refused.
    for (const char* output : {"f_%03d.png", "f_00%d.png", "f_002.png"}) {
        const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("f_%03d.png"),
                                       dir.path(output), "--track", "Mode=1"});
        EXPECT_EQ(r.exit_code, 1) << output;
        EXPECT_NE(r.err.find("output would overwrite the input file"), std::string::npos) << r.err;
    }
    // The input picture must be left byte for byte as it was.
    EXPECT_EQ(read_file(dir.path("f_001.png")), before);
}

TEST(PictureSequences, AMissingSequenceAndAMismatchedPictureAreNamed) {
    ScratchDir dir;
    // No pictures exist, and the message shows that numbers 0 through 4 were tried as the first
    // picture.
    HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("f_%03d.png"), dir.path("out.y4m")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "filter-host: " + dir.path("f_%03d.png") +
                         ": no picture of the sequence exists (looked for " +
                         dir.path("f_000.png") + " to " + dir.path("f_004.png") + ")\n");
    fh::PngPicture small;
    small.width = 2;
    small.height = 2;
    small.samples.assign(12, 50);
    fh::PngPicture large = small;
    large.width = 3;
    // The wider picture takes 3x2x3 = 18 samples.
    large.samples.assign(18, 50);
    save_png(dir.path("f_001.png"), small);
    save_png(dir.path("f_002.png"), large);
    r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("f_%03d.png"), dir.path("out_%03d.png")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "filter-host: " + dir.path("f_002.png") +
                         ": is 3x2, but the sequence began with 2x2 pictures\n");
    // The mismatch is only found at the second picture, yet no output from the valid first one may
    // remain.
    EXPECT_FALSE(file_exists(dir.path("out_001.png"))) << "a failed run leaves no pictures";
}

}  // namespace
