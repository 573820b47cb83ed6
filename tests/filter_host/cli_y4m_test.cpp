// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "colour/colour.h"
#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// Fills each plane of count frames from a linear congruential generator seeded by seed, so the
// same seed always gives the same frames. count must be at least 1, since frame 0 is written to.
std::vector<fh::Y4mFrame> random_frames(const fh::Y4mFormat& f, int count, unsigned seed) {
    std::vector<fh::Y4mFrame> frames(static_cast<size_t>(count));
    uint32_t state = seed;
    for (auto& frame : frames) {
        for (int p = 0; p < f.plane_count(); ++p) {
            std::vector<uint16_t> samples(f.plane_samples(p));
            for (auto& s : samples) {
                state = state * 1664525u + 1013904223u;
                // Bits 8 and up of the state, masked to the format's depth, so samples cover the
                // whole range: 0–1023 at 10 bits, 0–65535 at 16.
                s = static_cast<uint16_t>((state >> 8) & ((1u << f.bits) - 1));
            }
            fh::set_plane_samples(f, frame, p, samples);
        }
    }
    // A frame parameter on the first frame only, so tests can check that per-frame parameters
    // survive and stay on their frame.
    frames[0].parameters = " XFRAMETAG=1";
    return frames;
}

struct SpaceCase {
    const char* label;
    const char* colour;  // the C tag and any range tag
    int tolerance;
};

void PrintTo(const SpaceCase& c, std::ostream* os) {
    *os << c.label;
}

class Y4mColourSpaces : public testing::TestWithParam<SpaceCase> {};

// Odd sizes make the last chroma sample of each line cover a single pixel.
TEST_P(Y4mColourSpaces, AnUnchangedStreamComesBackWithItsHeaderFramesAndSamples) {
    const auto [label, colour, tolerance] = GetParam();
    ScratchDir dir;
    // W9 H7 are odd, for the reason given above. XUNKNOWN=kept is a tag the host does not know and
    // must pass through unchanged.
    const std::string header = std::string("W9 H7 F25:1 Ip A1:1 C") + colour + " XUNKNOWN=kept";
    const fh::Y4mFormat format = fh::parse_y4m_header(header, "in", fh::default_max_pixels).format;
    const auto frames = random_frames(format, 3, 5);
    save_y4m(dir.path("in.y4m"), header, frames);
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Y4mContents out = load_y4m(dir.path("out.y4m"));
    // The output header must carry the same tokens as the input, the unknown one included.
    EXPECT_EQ(out.header.tokens, fh::parse_y4m_header(header, "in", fh::default_max_pixels).tokens);
    ASSERT_EQ(out.frames.size(), frames.size());
    EXPECT_EQ(out.frames[0].parameters, " XFRAMETAG=1");
    // worst is the largest absolute difference between any sent and returned sample over all
    // frames and planes. Every case allows 0.
    int worst = 0;
    for (size_t f = 0; f < frames.size(); ++f) {
        for (int p = 0; p < format.plane_count(); ++p) {
            const auto got = fh::plane_samples(format, out.frames[f], p);
            const auto sent = fh::plane_samples(format, frames[f], p);
            ASSERT_EQ(got.size(), sent.size());
            for (size_t i = 0; i < sent.size(); ++i) {
                worst = std::max(worst, std::abs(got[i] - sent[i]));
            }
        }
    }
    EXPECT_LE(worst, tolerance);
}

// Every depth, both ranges: a frame the plug-in leaves alone comes back
// sample for sample, also where YC48 has fewer levels than the stream.
INSTANTIATE_TEST_SUITE_P(
    Spaces, Y4mColourSpaces,
    testing::Values(SpaceCase{"mono", "mono", 0}, SpaceCase{"c420jpeg", "420jpeg", 0},
                    SpaceCase{"c420mpeg2", "420mpeg2", 0}, SpaceCase{"c420paldv", "420paldv", 0},
                    SpaceCase{"c422", "422", 0}, SpaceCase{"c444", "444", 0},
                    SpaceCase{"c420p9", "420p9", 0}, SpaceCase{"c420p10", "420p10", 0},
                    SpaceCase{"c444p10", "444p10", 0}, SpaceCase{"c422p12", "422p12", 0},
                    SpaceCase{"c420p12", "420p12", 0}, SpaceCase{"c420p16", "420p16", 0},
                    SpaceCase{"c444p16", "444p16", 0}, SpaceCase{"mono16", "mono16", 0},
                    SpaceCase{"mono_full", "mono XCOLORRANGE=FULL", 0},
                    SpaceCase{"c420jpeg_full", "420jpeg XCOLORRANGE=FULL", 0},
                    SpaceCase{"c420p12_full", "420p12 XCOLORRANGE=FULL", 0},
                    SpaceCase{"c444p16_full", "444p16 XCOLORRANGE=FULL", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Y4mStream, ReadsStandardInputAndWritesStandardOutput) {
    ScratchDir dir;
    const std::string header = "W4 H4 C444";
    const auto frames = random_frames(fh::parse_y4m_header(header, "in", 1 << 20).format, 4, 9);
    save_y4m(dir.path("in.y4m"), header, frames);
    // The second argument to run_host is the file fed to the host's standard input.
    const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, "-", "-"}, dir.path("in.y4m"));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The output must match the input file byte for byte, header and frame parameters included.
    EXPECT_EQ(r.out, read_file(dir.path("in.y4m")));
    EXPECT_EQ(r.err, "") << "no progress bar when stderr is not a terminal";
}

TEST(Y4mStream, JoinedStreamsOfOneFormatReadAsOne) {
    ScratchDir dir;
    const std::string header = "W4 H2 C420jpeg";
    save_y4m(dir.path("a.y4m"), header,
             random_frames(fh::parse_y4m_header(header, "a", 1 << 20).format, 2, 1));
    // Two copies of the same stream back to back, each with its own header. The host must read the
    // second header as a continuation and yield 4 frames.
    write_file(dir.path("ab.y4m"), read_file(dir.path("a.y4m")) + read_file(dir.path("a.y4m")));
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("ab.y4m"), dir.path("out.y4m")}).exit_code, 0);
    EXPECT_EQ(load_y4m(dir.path("out.y4m")).frames.size(), 4u);
}

TEST(Y4mToYc48, LimitedRangeLevelsBecomeTheFullYc48Range) {
    ScratchDir dir;
    fh::Y4mFrame frame;
    // A 2x2 4:4:4 frame whose samples, in raster order, are the limited-range extremes and
    // midpoints.
    frame.planes[0] = {16, 235, 126, 16};
    frame.planes[1] = {128, 240, 16, 128};
    frame.planes[2] = {16, 128, 240, 128};
    save_y4m(dir.path("in.y4m"), "W2 H2 C444", {frame});
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.yc48")}).exit_code,
        0);
    const auto out = load_yc48(dir.path("out.yc48"), 2, 2);
    ASSERT_EQ(out.size(), 1u);
    // Limited-range luma spans 16–235, 219 steps, mapped onto 0–4096. So pixel 0's 16 becomes 0
    // and pixel 1's 235 becomes 4096.
    EXPECT_EQ(out[0].pixels[0].y, 0);
    EXPECT_EQ(out[0].pixels[1].y, 4096);
    // Chroma is centred on 128 with 112 steps each way, mapped onto ±2048. So 240 gives 2048, 16
    // gives -2048 and 128 gives 0.
    EXPECT_EQ(out[0].pixels[1].cb, 2048);
    EXPECT_EQ(out[0].pixels[2].cb, -2048);
    EXPECT_EQ(out[0].pixels[0].cr, -2048);
    EXPECT_EQ(out[0].pixels[3].cr, 0);
}

// What follows the last complete frame, and what the host says about it.
struct TailCase {
    // tail is appended after two good frames. damage is the explanation the warning must give in
    // parentheses.
    const char* label;
    std::string tail;
    std::string damage;
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.label;
}

class DamagedTail : public testing::TestWithParam<TailCase> {};

// Two complete 4x2 4:4:4 frames (24 bytes each, after lines of 18 and 6
// bytes) after a 21-byte header: the damage starts at byte 93.
TEST_P(DamagedTail, KeepsEveryCompleteFrameAndWarnsWithTheByteOffset) {
    const TailCase& c = GetParam();
    ScratchDir dir;
    const std::string header = "W4 H2 C444";
    const auto frames = random_frames(fh::parse_y4m_header(header, "in", 1 << 20).format, 2, 4);
    save_y4m(dir.path("good.y4m"), header, frames);
    write_file(dir.path("in.y4m"), read_file(dir.path("good.y4m")) + c.tail);
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")});
    // Damage after the last complete frame is a warning, not a failure: the exit status stays 0.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "filter-host: " + dir.path("in.y4m") +
                         ": warning: the data from byte 93 on is not a complete frame (" +
                         c.damage + "); kept the 2 complete frames before it\n");
    // The output equals the undamaged stream: both complete frames, the first one's frame
    // parameter included, and nothing of the tail.
    EXPECT_EQ(read_file(dir.path("out.y4m")), read_file(dir.path("good.y4m")));
}

INSTANTIATE_TEST_SUITE_P(
    Tails, DamagedTail,
    testing::Values(TailCase{"partial_frame", "FRAME\n" + std::string(10, 'x'),
                             "truncated data in frame 3: 10 of 24 bytes"},
                    TailCase{"cut_frame_header", "FRA", "truncated data in the header of frame 3"},
                    TailCase{"text_junk", "this is not video\n",
                             "no FRAME header where frame 3 should start"},
                    TailCase{"binary_junk_without_newline", std::string(9000, '\x07'),
                             "no FRAME header where frame 3 should start"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Y4mStream, AnInterlacedStreamIsFilteredWithOneWarning) {
    // The three Y4M interlace orders: top field first, bottom field first and mixed. Each run is
    // separate and must give exactly one warning naming its order.
    for (const char* order : {"It", "Ib", "Im"}) {
        ScratchDir dir;
        const std::string header = std::string("W4 H4 ") + order + " C420jpeg";
        save_y4m(dir.path("in.y4m"), header,
                 random_frames(fh::parse_y4m_header(header, "in", 1 << 20).format, 3, 2));
        const HostResult r =
            run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.y4m"), dir.path("out.y4m")});
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(
            r.err,
            "filter-host: " + dir.path("in.y4m") + ": warning: interlaced stream (" + order +
                "): each frame is filtered as one progressive picture, both fields together\n");
        // The probe plug-in leaves the frames alone, so the output is byte-identical to the input,
        // header included.
        EXPECT_EQ(read_file(dir.path("out.y4m")), read_file(dir.path("in.y4m")));
    }
}

}  // namespace
