// SPDX-License-Identifier: GPL-2.0-or-later
// The project's own plug-ins through the host, and the host in an ffmpeg
// pipeline.
#include <gtest/gtest.h>

#include "colour/colour.h"
#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// Each testsrc clip is this many frames long, and every frame count read back with frame_count is
// compared against it, so changing it changes what all those checks expect.
constexpr int clip_frames = 12;

// Builds a shell command that writes clip_frames frames of ffmpeg's lavfi testsrc at 10 frames per
// second, in the given pixel format, as a Y4M stream. The command ends at the muxer name, so the
// caller appends the destination: a quoted path, or "-" for standard output. "-strict -1" is
// passed because the yuv4mpegpipe muxer asks for it for the deeper pixel formats.
std::string ffmpeg_testsrc(const std::string& pix_fmt, const std::string& size = "96x64") {
    return quote(FFMPEG_PATH) + " -v error -nostdin -f lavfi -i testsrc=size=" + size +
           ":rate=10 -frames:v " + std::to_string(clip_frames) + " -pix_fmt " + pix_fmt +
           " -strict -1 -f yuv4mpegpipe";
}

// Counts frames by having ffprobe decode the first video stream and print only nb_read_frames.
// That output goes to a side file named after the video and is parsed with atoi. The exit status
// of ffprobe is not checked, and atoi gives 0 for output without digits, so a failed probe shows
// up as a wrong count in the caller's check.
int frame_count(const std::string& video) {
    const std::string count_file = video + ".count";
    run_shell(quote(FFPROBE_PATH) +
              " -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames" +
              " -of csv=p=0 " + quote(video) + " > " + quote(count_file));
    return std::atoi(read_file(count_file).c_str());
}

// One test case: an ffmpeg pixel format and the colour tag, without its leading C, that ffmpeg
// puts in the Y4M header for it.
struct FfmpegSpace {
    const char* pix_fmt;
    const char* colour;  // the C tag ffmpeg writes
};

// Lets googletest name a failing parameter by its pixel format instead of dumping the struct's
// bytes.
void PrintTo(const FfmpegSpace& c, std::ostream* os) {
    *os << c.pix_fmt;
}

class FfmpegStreams : public testing::TestWithParam<FfmpegSpace> {};

TEST_P(FfmpegStreams, RoundTripThroughTheHostLosslessly) {
    const auto [pix_fmt, colour] = GetParam();
    // ffmpeg writes the clip, the header's colour tag is checked, the probe plug-in runs Y4M to
    // Y4M, and the output must equal the input byte for byte, header included, and be readable by
    // ffprobe.
    ScratchDir dir;
    // An odd width would do for 8 bits, but ffmpeg writes half a chroma sample
    // per row for deeper odd-width streams.
    ASSERT_EQ(run_shell(ffmpeg_testsrc(pix_fmt, "34x17") + " " + quote(dir.path("in.y4m"))), 0);
    // Relies on the colour tag being the sixth token of the header as ffmpeg writes it. This also
    // ties each case's colour string to what ffmpeg emits for that pixel format.
    EXPECT_EQ(load_y4m(dir.path("in.y4m")).header.tokens[5], std::string("C") + colour);
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Whole-file equality means the host keeps every header token and every sample of every plane
    // at every depth, not only the picture size.
    EXPECT_EQ(read_file(dir.path("out.y4m")), read_file(dir.path("in.y4m")));
    // ffmpeg reads back what the host wrote.
    EXPECT_EQ(frame_count(dir.path("out.y4m")), clip_frames);
}

// The cases cover grey, 4:2:0, 4:2:2 and 4:4:4 at depths from 8 to 16 bits. Each instance is named
// after its pixel format, which is already a valid googletest name.
INSTANTIATE_TEST_SUITE_P(
    PixelFormats, FfmpegStreams,
    testing::Values(FfmpegSpace{"gray", "mono"}, FfmpegSpace{"yuv420p", "420jpeg"},
                    FfmpegSpace{"yuv422p", "422"}, FfmpegSpace{"yuv444p", "444"},
                    FfmpegSpace{"yuv420p9le", "420p9"}, FfmpegSpace{"yuv420p10le", "420p10"},
                    FfmpegSpace{"yuv444p10le", "444p10"}, FfmpegSpace{"yuv422p12le", "422p12"},
                    FfmpegSpace{"yuv420p16le", "420p16"}, FfmpegSpace{"yuv444p16le", "444p16"}),
    [](const auto& info) { return std::string(info.param.pix_fmt); });

TEST(FfmpegPipeline, EveryFrameGoesThroughTheSmoother) {
    // The host sits in the middle of a shell pipe, reading and writing "-" with two threads. The
    // second ffmpeg encodes the result to FFV1 in Matroska, and the frame count then shows that
    // all clip_frames frames got through.
    ScratchDir dir;
    const std::string pipeline =
        ffmpeg_testsrc("yuv420p") + " - | " + quote(FILTER_HOST_PATH) + " run " +
        quote(CURVATURE_SMOOTH_PLUGIN_PATH) + " - - --threads 2 | " + quote(FFMPEG_PATH) +
        " -v error -nostdin -f yuv4mpegpipe -i - -c:v ffv1 " + quote(dir.path("out.mkv"));
    ASSERT_EQ(run_shell(pipeline), 0);
    EXPECT_EQ(frame_count(dir.path("out.mkv")), clip_frames);
}

// The parameter is an ffmpeg pixel format passed straight to ffmpeg_testsrc.
class SmootherOnDepth : public testing::TestWithParam<const char*> {};

// Luma-only smoothing leaves chroma and the frame border alone; at every depth
// those samples come back exactly, beside the luma it changed.
TEST_P(SmootherOnDepth, LeavesTheFrameBorderAndLumaOnlyChromaExactlyAlone) {
    // The clip is smoothed with default settings. Only plane 0 is checked sample by sample; planes
    // 1 and 2 are compared as stored bytes.
    ScratchDir dir;
    ASSERT_EQ(run_shell(ffmpeg_testsrc(GetParam()) + " " + quote(dir.path("in.y4m"))), 0);
    const HostResult r = run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("in.y4m"),
                                   dir.path("out.y4m"), "--threads", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Y4mContents in = load_y4m(dir.path("in.y4m"));
    const Y4mContents out = load_y4m(dir.path("out.y4m"));
    ASSERT_EQ(out.frames.size(), in.frames.size());
    // The size is taken from the input header only; the output is assumed to have the same size,
    // because only the frame counts are asserted equal.
    const int w = in.header.format.width, h = in.header.format.height;
    bool interior_changed = false;
    for (size_t f = 0; f < in.frames.size(); ++f) {
        // plane_samples is read as a row-major array of w * h luma samples, which is how index i
        // below addresses it.
        const auto a = fh::plane_samples(in.header.format, in.frames[f], 0);
        const auto b = fh::plane_samples(out.header.format, out.frames[f], 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                // The outermost ring of the picture (first and last row and column) must come back
                // exactly.
                if (y == 0 || x == 0 || y == h - 1 || x == w - 1) {
                    ASSERT_EQ(b[i], a[i]) << "frame " << f << " border pixel " << x << "," << y;
                } else {
                    // One changed interior sample anywhere in the clip is enough. Without this
                    // check, a smoother that did nothing would pass every exactness check in this
                    // test.
                    interior_changed |= b[i] != a[i];
                }
            }
        }
        // Chroma is compared as whole stored planes, so every byte must be equal whatever the
        // depth.
        EXPECT_EQ(out.frames[f].planes[1], in.frames[f].planes[1]);
        EXPECT_EQ(out.frames[f].planes[2], in.frames[f].planes[2]);
    }
    EXPECT_TRUE(interior_changed);
}

// The list runs 4:2:0 through every depth ffmpeg_testsrc can give, plus 16-bit 4:4:4, where chroma
// is full size.
INSTANTIATE_TEST_SUITE_P(PixelFormats, SmootherOnDepth,
                         testing::Values("yuv420p", "yuv420p9le", "yuv420p10le", "yuv420p12le",
                                         "yuv420p16le", "yuv444p16le"));

TEST(AdjustmentMode, PaintsTheThinDarkLineInTheHighlight) {
    // The line sharpener runs on the thin-line RGB picture with its check setting turned on,
    // writing raw YC48. Raw YC48 holds no size, so it is read back as 24 x 16, the size of
    // thin_line_picture.
    ScratchDir dir;
    save_png(dir.path("in.png"), thin_line_picture(fh::PngLayout::rgb));
    const HostResult r =
        run_host({"run", LINE_SHARPEN_PLUGIN_PATH, dir.path("in.png"), dir.path("out.yc48"),
                  "--check", "調整モード=on", "--threads", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto frames = load_yc48(dir.path("out.yc48"), 24, 16);
    ASSERT_EQ(frames.size(), 1u);
    // The background is expected to be exactly the host's own conversion of grey 200, so any
    // rounding difference in the plug-in's untouched pixels fails.
    const PixelYC background = colour::rgb8_to_yc({200, 200, 200});
    // Rows 2 to 13 of column 11 are the line. Each of its components must be exactly 3200, and
    // columns 0, 5, 18 and 23 must be untouched background.
    for (int y = 2; y < 14; ++y) {
        const PixelYC line = frames[0].at(y, 11);
        EXPECT_TRUE(line.y == 3200 && line.cb == 3200 && line.cr == 3200) << "row " << y;
        for (int x : {0, 5, 18, 23}) {
            const PixelYC p = frames[0].at(y, x);
            EXPECT_TRUE(p.y == background.y && p.cb == background.cb && p.cr == background.cr)
                << x << "," << y;
        }
    }
    // In a PNG the highlight shows as saturated magenta.
    ASSERT_EQ(run_host({"run", LINE_SHARPEN_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png"),
                        "--check", "0=on"})
                  .exit_code,
              0);
    const fh::PngPicture png = load_png(dir.path("out.png"));
    // Sample offset of pixel (11, 8) in 8-bit RGB: (8 * 24 + 11) * 3 = 203 * 3 = 609. It is
    // expected to be 255, 0, 255 after the run with --check 0=on.
    const size_t at = (8 * 24 + 11) * 3;
    EXPECT_EQ(png.samples[at], 255);
    EXPECT_EQ(png.samples[at + 1], 0);
    EXPECT_EQ(png.samples[at + 2], 255);
}

TEST(Demo, WritesEveryPictureAndTheSheet) {
    // The demo writes its pictures into a new folder and prints each path on standard output; the
    // test checks that output, the sheet's size, and that each effect is visible.
    ScratchDir dir;
    const HostResult r =
        run_host({"demo", dir.path("demo"), "--sharpener", LINE_SHARPEN_PLUGIN_PATH, "--smoother",
                  CURVATURE_SMOOTH_PLUGIN_PATH, "--threads", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* name : {"input.png", "sharpened.png", "adjustment_mode.png",
                             "smoothed_luma_only.png", "smoothed_all_planes.png", "sheet.png"}) {
        EXPECT_NE(r.out.find(dir.path("demo/") + name), std::string::npos) << name;
    }
    const fh::PngPicture input = load_png(dir.path("demo/input.png"));
    const fh::PngPicture sheet = load_png(dir.path("demo/sheet.png"));
    // Four columns and three rows of 1:1 crops of at most 192 x 144 pixels.
    EXPECT_EQ(sheet.width, 8u + 4 * (192 + 8));
    EXPECT_GT(sheet.height, 3u * 144);
    // With a sheet 808 wide, this holds only if the drawn input is wider than 404 pixels, so the
    // panels must be crops.
    EXPECT_LT(sheet.width, input.width * 2) << "panels are crops, not whole pictures";
    for (const char* name :
         {"sharpened.png", "smoothed_luma_only.png", "smoothed_all_planes.png"}) {
        EXPECT_NE(load_png(dir.path("demo/") + name).samples, input.samples)
            << name << " shows no effect";
    }
    const fh::PngPicture mask = load_png(dir.path("demo/adjustment_mode.png"));
    long highlighted = 0;
    // Counts pixels of exactly 255, 0, 255 in 8-bit RGB, three samples per pixel. The "i + 2 <"
    // bound stops before a partial pixel at the end.
    for (size_t i = 0; i + 2 < mask.samples.size(); i += 3) {
        highlighted +=
            mask.samples[i] == 255 && mask.samples[i + 1] == 0 && mask.samples[i + 2] == 255;
    }
    EXPECT_GT(highlighted, 100) << "the adjustment mode found no lines in the test picture";
}

// A picture of the user's own: the same picture gives the same sheet, and a
// picture that cannot be read leaves no folder behind.
TEST(Demo, RunsOnAGivenPicture) {
    // The first run draws its own input into "drawn". The second feeds that input back with
    // --input, and both input and sheet must be identical, so the demo is deterministic for a
    // given picture.
    ScratchDir dir;
    const std::vector<std::string> plugins = {"--sharpener", LINE_SHARPEN_PLUGIN_PATH, "--smoother",
                                              CURVATURE_SMOOTH_PLUGIN_PATH};
    // The args are taken by value so that "demo" can be put in front and the plug-in options after
    // the caller's folder and flags.
    const auto demo = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "demo");
        args.insert(args.end(), plugins.begin(), plugins.end());
        return run_host(args);
    };
    ASSERT_EQ(demo({dir.path("drawn")}).exit_code, 0);
    const HostResult r = demo({dir.path("given"), "--input", dir.path("drawn/input.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(load_png(dir.path("given/input.png")).samples,
              load_png(dir.path("drawn/input.png")).samples);
    EXPECT_EQ(load_png(dir.path("given/sheet.png")).samples,
              load_png(dir.path("drawn/sheet.png")).samples);

    // Pictures smaller than a panel, of sizes that do not divide by the
    // enlargement, and grey: the sheet is made of what there is.
    for (const auto& [width, height] : {std::pair{10, 7}, std::pair{3, 2}, std::pair{190, 101}}) {
        fh::PngPicture small;
        small.width = static_cast<uint32_t>(width);
        small.height = static_cast<uint32_t>(height);
        small.layout = fh::PngLayout::rgb;
        small.bit_depth = 8;
        for (int i = 0; i < width * height * 3; ++i) {
            // A deterministic spread of values: for example, i = 7 gives 259 % 256 = 3.
            small.samples.push_back(static_cast<uint16_t>(i * 37 % 256));
        }
        // Names carry only the width, which is distinct for each of the three sizes.
        const std::string name = "small_" + std::to_string(width) + ".png";
        save_png(dir.path(name), small);
        const HostResult s = demo({dir.path(name + ".demo"), "--input", dir.path(name)});
        ASSERT_EQ(s.exit_code, 0) << name << ": " << s.err;
        EXPECT_EQ(load_png(dir.path(name + ".demo/input.png")).samples, small.samples) << name;
        EXPECT_TRUE(file_exists(dir.path(name + ".demo/sheet.png"))) << name;
    }
    save_png(dir.path("grey.png"), thin_line_picture(fh::PngLayout::grey));
    // A grey picture only has to be accepted here; its content is not checked.
    EXPECT_EQ(demo({dir.path("grey"), "--input", dir.path("grey.png")}).exit_code, 0);

    // An unreadable input must fail with exit code 1, name the file on standard error, and leave
    // no output folder at all.
    const HostResult missing = demo({dir.path("none"), "--input", dir.path("absent.png")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("absent.png"), std::string::npos) << missing.err;
    EXPECT_FALSE(file_exists(dir.path("none")));
}

}  // namespace
