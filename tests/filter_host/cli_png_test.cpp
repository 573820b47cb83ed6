#include <gtest/gtest.h>

#include <cstdlib>

#include "filter_host/colour.h"
#include "filter_host/png_frames.h"
#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

fh::PngPicture make_picture(fh::PngLayout layout, int depth, uint32_t width = 7, uint32_t height = 5) {
    fh::PngPicture p;
    p.width = width;
    p.height = height;
    p.layout = layout;
    p.bit_depth = depth;
    const int max = (1 << depth) - 1;
    uint32_t state = 99;
    p.samples.resize(static_cast<size_t>(width) * height * fh::channels_of(layout));
    for (auto& s : p.samples) {
        state = state * 1103515245u + 12345u;
        s = static_cast<uint16_t>((state >> 8) % (max + 1));
    }
    if (layout == fh::PngLayout::palette) {
        for (int i = 0; i < 6; ++i)
            p.palette.push_back({static_cast<uint8_t>(40 * i), static_cast<uint8_t>(250 - 30 * i), static_cast<uint8_t>(17 * i)});
        p.palette_alpha = {255, 0, 128, 77};
        for (auto& s : p.samples) s %= 6;
    }
    return p;
}

struct LayoutCase {
    fh::PngLayout layout;
    int depth;
    int tolerance;  // largest round-trip error of a colour sample
};

std::string case_name(const LayoutCase& c) {
    std::string name = fh::layout_name(c.layout);
    for (char& ch : name)
        if (ch == '+') ch = '_';
    return name + std::to_string(c.depth);
}

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << case_name(c); }

class PngLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayouts, AnUnchangedFrameIsWrittenBackInTheSameLayoutAndDepth) {
    const auto [layout, depth, tolerance] = GetParam();
    ScratchDir dir;
    const fh::PngPicture in = make_picture(layout, depth);
    save_png(dir.path("in.png"), in);
    const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fh::PngPicture out = load_png(dir.path("out.png"));
    ASSERT_EQ(out.layout, in.layout);
    ASSERT_EQ(out.bit_depth, in.bit_depth);
    ASSERT_EQ(out.samples.size(), in.samples.size());
    EXPECT_EQ(out.palette, in.palette);
    EXPECT_EQ(out.palette_alpha, in.palette_alpha);
    const int channels = fh::channels_of(layout);
    int worst = 0;
    for (size_t i = 0; i < in.samples.size(); ++i) {
        const bool alpha = fh::has_alpha(layout) && i % channels == static_cast<size_t>(channels - 1);
        const int error = std::abs(out.samples[i] - in.samples[i]);
        if (alpha) {
            EXPECT_EQ(error, 0) << "alpha at " << i;
        } else {
            worst = std::max(worst, error);
        }
    }
    EXPECT_LE(worst, tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PngLayouts,
    testing::Values(LayoutCase{fh::PngLayout::grey, 8, 0}, LayoutCase{fh::PngLayout::grey, 16, 8},
                    LayoutCase{fh::PngLayout::grey_alpha, 8, 0}, LayoutCase{fh::PngLayout::grey_alpha, 16, 8},
                    LayoutCase{fh::PngLayout::rgb, 8, 0}, LayoutCase{fh::PngLayout::rgb, 16, fh::max_rgb16_round_trip_error},
                    LayoutCase{fh::PngLayout::rgb_alpha, 8, 0},
                    LayoutCase{fh::PngLayout::rgb_alpha, 16, fh::max_rgb16_round_trip_error},
                    LayoutCase{fh::PngLayout::palette, 8, 0}),
    [](const auto& info) { return case_name(info.param); });

TEST(PngPalette, KeepsALowBitDepthWhenTheColoursStay) {
    ScratchDir dir;
    fh::PngPicture in = make_picture(fh::PngLayout::palette, 8);
    in.palette_bit_depth = 4;
    save_png(dir.path("in.png"), in);
    ASSERT_EQ(run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png")}).exit_code, 0);
    const fh::PngPicture out = load_png(dir.path("out.png"));
    EXPECT_EQ(out.palette_bit_depth, 4);
    EXPECT_EQ(out.samples, in.samples);
}

TEST(PngPalette, BecomesRgbaWithThePaletteAlphaWhenNewColoursAppear) {
    ScratchDir dir;
    const fh::PngPicture in = make_picture(fh::PngLayout::palette, 8);
    save_png(dir.path("in.png"), in);
    // Mode 1 paints every pixel in a colour of its settings, none of the palette's.
    const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png"), "--track", "Mode=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fh::PngPicture out = load_png(dir.path("out.png"));
    ASSERT_EQ(out.layout, fh::PngLayout::rgb_alpha);
    ASSERT_EQ(out.bit_depth, 8);
    for (size_t i = 0; i < in.samples.size(); ++i) {
        const uint16_t index = in.samples[i];
        const int alpha = index < in.palette_alpha.size() ? in.palette_alpha[index] : 255;
        EXPECT_EQ(out.samples[i * 4 + 3], alpha) << i;
    }
}

TEST(PngTransparency, ATransparentColourIsCarriedThrough) {
    ScratchDir dir;
    fh::PngPicture in = make_picture(fh::PngLayout::rgb, 8);
    in.has_transparent_colour = true;
    in.transparent_colour[0] = 1, in.transparent_colour[1] = 2, in.transparent_colour[2] = 3;
    save_png(dir.path("in.png"), in);
    ASSERT_EQ(run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png")}).exit_code, 0);
    const fh::PngPicture out = load_png(dir.path("out.png"));
    ASSERT_TRUE(out.has_transparent_colour);
    EXPECT_EQ(out.transparent_colour[2], 3);
}

TEST(PngToYc48, GivesTheHostsOwnConversionOfEveryPixel) {
    ScratchDir dir;
    const fh::PngPicture in = make_picture(fh::PngLayout::rgb, 8);
    save_png(dir.path("in.png"), in);
    ASSERT_EQ(run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.yc48")}).exit_code, 0);
    const auto frames = load_yc48(dir.path("out.yc48"), 7, 5);
    ASSERT_EQ(frames.size(), 1u);
    for (size_t i = 0; i < frames[0].pixels.size(); ++i) {
        const PixelYC expected = fh::rgb8_to_yc({static_cast<uint8_t>(in.samples[3 * i]),
                                                 static_cast<uint8_t>(in.samples[3 * i + 1]),
                                                 static_cast<uint8_t>(in.samples[3 * i + 2])});
        const PixelYC got = frames[0].pixels[i];
        EXPECT_TRUE(got.y == expected.y && got.cb == expected.cb && got.cr == expected.cr) << i;
    }
    // And back: YC48 in, PNG out, the colours of the original.
    const HostResult back =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("out.yc48"), dir.path("back.png"), "--size", "7x5"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(load_png(dir.path("back.png")).samples, in.samples);
}

}  // namespace
