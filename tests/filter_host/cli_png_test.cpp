// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cstdlib>

#include "colour/colour.h"
#include "filter_host/formats/png_frames.h"
#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// Fills width * height * channels samples with a linear congruential sequence seeded at 99,
// wrapping modulo 2^32 in uint32_t, so every run gives the same picture. Each value is taken from
// bits 8 and up and reduced to 0..max. For a palette, the samples are then reduced modulo 6 so
// they index the six entries.
fh::PngPicture make_picture(fh::PngLayout layout, int depth, uint32_t width = 7,
                            uint32_t height = 5) {
    fh::PngPicture p;
    p.width = width;
    p.height = height;
    p.layout = layout;
    p.bit_depth = depth;
    // For depth 16, max is 65535, so the samples span the whole uint16_t range.
    const int max = (1 << depth) - 1;
    uint32_t state = 99;
    p.samples.resize(static_cast<size_t>(width) * height * fh::channels_of(layout));
    for (auto& s : p.samples) {
        state = state * 1103515245u + 12345u;
        s = static_cast<uint16_t>((state >> 8) % (max + 1));
    }
    if (layout == fh::PngLayout::palette) {
        for (int i = 0; i < 6; ++i) {
            // Entry i is (40i, 250 − 30i, 17i); for example, entry 5 is (200, 100, 85).
            p.palette.push_back({static_cast<uint8_t>(40 * i), static_cast<uint8_t>(250 - 30 * i),
                                 static_cast<uint8_t>(17 * i)});
        }
        // Only indices 0 to 3 get an alpha value. Indices 4 and 5 lie beyond the table, and the
        // palette test below treats them as opaque (255).
        p.palette_alpha = {255, 0, 128, 77};
        for (auto& s : p.samples) {
            s %= 6;
        }
    }
    return p;
}

struct LayoutCase {
    fh::PngLayout layout;
    int depth;
    // Every instance below uses 0, so every colour sample must come back exactly.
    int tolerance;  // largest change of a colour sample
};

// googletest parameter names may hold only letters, digits and underscores, so a '+' in a layout
// name becomes '_' before the depth is appended.
std::string case_name(const LayoutCase& c) {
    std::string name = fh::layout_name(c.layout);
    for (char& ch : name) {
        if (ch == '+') {
            ch = '_';
        }
    }
    return name + std::to_string(c.depth);
}

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << case_name(c);
}

class PngLayouts : public testing::TestWithParam<LayoutCase> {};

TEST_P(PngLayouts, AnUnchangedFrameIsWrittenBackInTheSameLayoutAndDepth) {
    // An unchanged frame through the probe plug-in must come back in the same layout and depth,
    // with the same palette, the same palette alpha and the same sample count. Alpha must be
    // exact, and colour must be within the case's tolerance.
    const auto [layout, depth, tolerance] = GetParam();
    ScratchDir dir;
    const fh::PngPicture in = make_picture(layout, depth);
    save_png(dir.path("in.png"), in);
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png")});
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
        // Alpha is the last channel of each pixel; in rgb_alpha, with 4 channels, that is every i
        // with i % 4 == 3.
        const bool alpha =
            fh::has_alpha(layout) && i % channels == static_cast<size_t>(channels - 1);
        // The uint16_t samples are promoted to int before subtracting, so the difference can be
        // negative and std::abs sees it, rather than an unsigned wrap.
        const int error = std::abs(out.samples[i] - in.samples[i]);
        if (alpha) {
            EXPECT_EQ(error, 0) << "alpha at " << i;
        } else {
            worst = std::max(worst, error);
        }
    }
    EXPECT_LE(worst, tolerance);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PngLayouts,
                         testing::Values(LayoutCase{fh::PngLayout::grey, 8, 0},
                                         LayoutCase{fh::PngLayout::grey, 16, 0},
                                         LayoutCase{fh::PngLayout::grey_alpha, 8, 0},
                                         LayoutCase{fh::PngLayout::grey_alpha, 16, 0},
                                         LayoutCase{fh::PngLayout::rgb, 8, 0},
                                         LayoutCase{fh::PngLayout::rgb, 16, 0},
                                         LayoutCase{fh::PngLayout::rgb_alpha, 8, 0},
                                         LayoutCase{fh::PngLayout::rgb_alpha, 16, 0},
                                         LayoutCase{fh::PngLayout::palette, 8, 0}),
                         [](const auto& info) { return case_name(info.param); });

TEST(PngPalette, KeepsALowBitDepthWhenTheColoursStay) {
    // Six palette entries fit a 4-bit index. As long as no new colour appears, the output keeps
    // that depth and the same indices.
    ScratchDir dir;
    fh::PngPicture in = make_picture(fh::PngLayout::palette, 8);
    in.palette_bit_depth = 4;
    save_png(dir.path("in.png"), in);
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png")}).exit_code, 0);
    const fh::PngPicture out = load_png(dir.path("out.png"));
    EXPECT_EQ(out.palette_bit_depth, 4);
    EXPECT_EQ(out.samples, in.samples);
}

TEST(PngPalette, BecomesRgbaWithThePaletteAlphaWhenNewColoursAppear) {
    // A painted picture can no longer be a palette picture, so it becomes 8-bit RGBA. Each pixel's
    // alpha must be what its palette index gave it: palette_alpha[index], or 255 for indices
    // beyond that table.
    ScratchDir dir;
    const fh::PngPicture in = make_picture(fh::PngLayout::palette, 8);
    save_png(dir.path("in.png"), in);
    // Mode 1 paints every pixel in a colour of its settings, none of the palette's.
    const HostResult r = run_host(
        {"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png"), "--track", "Mode=1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fh::PngPicture out = load_png(dir.path("out.png"));
    ASSERT_EQ(out.layout, fh::PngLayout::rgb_alpha);
    ASSERT_EQ(out.bit_depth, 8);
    for (size_t i = 0; i < in.samples.size(); ++i) {
        const uint16_t index = in.samples[i];
        const int alpha = index < in.palette_alpha.size() ? in.palette_alpha[index] : 255;
        // In rgb_alpha, pixel i's alpha is sample i * 4 + 3.
        EXPECT_EQ(out.samples[i * 4 + 3], alpha) << i;
    }
}

TEST(PngTransparency, ATransparentColourIsCarriedThrough) {
    // An RGB picture with a single transparent colour (1, 2, 3). The output must still declare
    // one, and its third component is checked.
    ScratchDir dir;
    fh::PngPicture in = make_picture(fh::PngLayout::rgb, 8);
    in.has_transparent_colour = true;
    in.transparent_colour[0] = 1, in.transparent_colour[1] = 2, in.transparent_colour[2] = 3;
    save_png(dir.path("in.png"), in);
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png")}).exit_code, 0);
    const fh::PngPicture out = load_png(dir.path("out.png"));
    ASSERT_TRUE(out.has_transparent_colour);
    EXPECT_EQ(out.transparent_colour[2], 3);
}

TEST(PngToYc48, GivesTheHostsOwnConversionOfEveryPixel) {
    // Each pixel of the YC48 output must equal colour::rgb8_to_yc of the input pixel exactly.
    // Converting that YC48 back to PNG must then give the original 8-bit samples, so the host's
    // conversion round-trips 8-bit RGB.
    ScratchDir dir;
    const fh::PngPicture in = make_picture(fh::PngLayout::rgb, 8);
    save_png(dir.path("in.png"), in);
    ASSERT_EQ(
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"), dir.path("out.yc48")}).exit_code,
        0);
    const auto frames = load_yc48(dir.path("out.yc48"), 7, 5);
    ASSERT_EQ(frames.size(), 1u);
    for (size_t i = 0; i < frames[0].pixels.size(); ++i) {
        const PixelYC expected = colour::rgb8_to_yc({static_cast<uint8_t>(in.samples[3 * i]),
                                                     static_cast<uint8_t>(in.samples[3 * i + 1]),
                                                     static_cast<uint8_t>(in.samples[3 * i + 2])});
        const PixelYC got = frames[0].pixels[i];
        EXPECT_TRUE(got.y == expected.y && got.cb == expected.cb && got.cr == expected.cr) << i;
    }
    // And back: YC48 in, PNG out, the colours of the original.
    const HostResult back = run_host(
        {"run", PROBE_PLUGIN_PATH, dir.path("out.yc48"), dir.path("back.png"), "--size", "7x5"});
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(load_png(dir.path("back.png")).samples, in.samples);
}

// 16-bit pictures whose samples use 9, 10, 12 or 16 significant bits, as
// sBIT pictures do: a filter that changes nothing changes no sample.
TEST(PngExactness, SixteenBitSamplesOfEveryPrecisionComeBackUnchanged) {
    // For each precision, the low 16 − bits bits of every sample are cleared, then the picture
    // runs through the probe with its Exchange check on, and it must come back sample for sample.
    for (int bits : {9, 10, 12, 16}) {
        for (fh::PngLayout layout : {fh::PngLayout::rgb, fh::PngLayout::grey}) {
            ScratchDir dir;
            fh::PngPicture in = make_picture(layout, 16, 31, 9);
            for (auto& sample : in.samples) {
                // The shifts apply left to right on the sample promoted to int. For example, with
                // 9 bits, 1000 >> 7 = 7 and 7 << 7 = 896.
                sample = static_cast<uint16_t>(sample >> (16 - bits) << (16 - bits));
            }
            save_png(dir.path("in.png"), in);
            const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"),
                                           dir.path("out.png"), "--check", "Exchange=on"});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(load_png(dir.path("out.png")).samples, in.samples) << bits << " bits";
        }
    }
}

// Whether pixel i is transparent. With an alpha channel, that means alpha is 0. Otherwise it means
// matching the transparent colour: one sample for grey, three for the other layouts. Without a
// transparent colour, no pixel is.
bool transparent(const fh::PngPicture& p, size_t i) {
    const int channels = fh::channels_of(p.layout);
    const uint16_t* s = &p.samples[i * channels];
    if (fh::has_alpha(p.layout)) {
        return s[channels - 1] == 0;
    }
    if (!p.has_transparent_colour) {
        return false;
    }
    const bool grey = p.layout == fh::PngLayout::grey;
    return grey ? s[0] == p.transparent_colour[0]
                : s[0] == p.transparent_colour[0] && s[1] == p.transparent_colour[1] &&
                      s[2] == p.transparent_colour[2];
}

// One colour-key case. settings are appended to the host's command line, and an empty list runs
// the probe unchanged.
struct KeyCase {
    const char* label;
    fh::PngLayout layout;
    int depth;
    std::vector<std::string> settings;  // what changes the colours
};

void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.label;
}

class ColourKey : public testing::TestWithParam<KeyCase> {};

// Pixels of the transparent colour, and the rest, stay what they were, also
// when the filter moves colours onto or off the key.
TEST_P(ColourKey, MarksExactlyThePixelsItMarkedBefore) {
    // The key is pixel 0's colour, copied onto every third pixel. The output must mark as
    // transparent exactly the pixels the input marks, including any other pixel that already
    // matched the key by chance.
    const KeyCase& c = GetParam();
    ScratchDir dir;
    fh::PngPicture in = make_picture(c.layout, c.depth, 24, 16);
    const int channels = fh::channels_of(c.layout);
    in.has_transparent_colour = true;
    for (int k = 0; k < channels; ++k) {
        in.transparent_colour[k] = in.samples[k];  // pixel 0's colour
    }
    // Pixels 0, 3, 6 and so on become copies of pixel 0; in 24 x 16 that is 128 of 384 pixels.
    for (size_t i = 0; i < in.samples.size() / channels; i += 3) {
        std::copy_n(in.samples.begin(), channels,
                    in.samples.begin() + static_cast<std::ptrdiff_t>(i * channels));
    }
    save_png(dir.path("in.png"), in);
    std::vector<std::string> args = {"run", PROBE_PLUGIN_PATH, dir.path("in.png"),
                                     dir.path("out.png")};
    args.insert(args.end(), c.settings.begin(), c.settings.end());
    const HostResult r = run_host(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fh::PngPicture out = load_png(dir.path("out.png"));
    for (size_t i = 0; i < in.samples.size() / channels; ++i) {
        ASSERT_EQ(transparent(out, i), transparent(in, i)) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ColourKey,
    testing::Values(KeyCase{"rgb8_unchanged", fh::PngLayout::rgb, 8, {}},
                    KeyCase{"rgb8_painted", fh::PngLayout::rgb, 8, {"--track", "Mode=1"}},
                    KeyCase{"grey8_painted",
                            fh::PngLayout::grey,
                            8,
                            {"--track", "Mode=1", "--track", "Gain B=0"}},
                    KeyCase{"rgb16_painted", fh::PngLayout::rgb, 16, {"--track", "Mode=1"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ColourKey, SurvivesSmoothingOfEveryPlane) {
    // The key (10, 200, 30) is set on every fourth pixel of a 64 x 48 picture, 768 of 3072 pixels.
    // The smoother runs on all planes, with that check turned off.
    ScratchDir dir;
    fh::PngPicture in = make_picture(fh::PngLayout::rgb, 8, 64, 48);
    in.has_transparent_colour = true;
    in.transparent_colour[0] = 10, in.transparent_colour[1] = 200, in.transparent_colour[2] = 30;
    for (size_t i = 0; i < in.samples.size() / 3; i += 4) {
        in.samples[3 * i] = 10, in.samples[3 * i + 1] = 200, in.samples[3 * i + 2] = 30;
    }
    save_png(dir.path("in.png"), in);
    const HostResult r =
        run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("in.png"), dir.path("out.png"),
                  "--check", "輝度のみ=off", "--threads", "2"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const fh::PngPicture out = load_png(dir.path("out.png"));
    // Guards that smoothing took place, so that the key check below is not passed by an untouched
    // picture.
    EXPECT_NE(out.samples, in.samples);
    for (size_t i = 0; i < in.samples.size() / 3; ++i) {
        ASSERT_EQ(transparent(out, i), transparent(in, i)) << "pixel " << i;
    }
}

// The highlight of the adjustment mode is colour: a grey picture becomes RGB
// to show it, and keeps its grey elsewhere.
TEST(GreyPicture, BecomesRgbWhenTheFilterMakesColour) {
    // Turning the check on adds a colour highlight, so the grey input must come out as RGB. Plain
    // sharpening adds no colour, so the picture stays grey.
    ScratchDir dir;
    save_png(dir.path("in.png"), thin_line_picture(fh::PngLayout::grey));
    HostResult r = run_host({"run", LINE_SHARPEN_PLUGIN_PATH, dir.path("in.png"),
                             dir.path("out.png"), "--check", "0=on"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    fh::PngPicture out = load_png(dir.path("out.png"));
    ASSERT_EQ(out.layout, fh::PngLayout::rgb);
    // Pixel (11, 8) spans samples 609 to 611 and must be magenta. Pixel (2, 8), at offset (8 * 24
    // + 2) * 3 = 582, must stay grey 200 in all three channels.
    EXPECT_EQ(std::vector<uint16_t>(out.samples.begin() + (8 * 24 + 11) * 3,
                                    out.samples.begin() + (8 * 24 + 12) * 3),
              (std::vector<uint16_t>{255, 0, 255}));
    EXPECT_EQ(std::vector<uint16_t>(out.samples.begin() + (8 * 24 + 2) * 3,
                                    out.samples.begin() + (8 * 24 + 3) * 3),
              (std::vector<uint16_t>{200, 200, 200}));
    // Sharpening makes no colour: the picture stays grey.
    r = run_host({"run", LINE_SHARPEN_PLUGIN_PATH, dir.path("in.png"), dir.path("sharp.png")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(load_png(dir.path("sharp.png")).layout, fh::PngLayout::grey);
}

// Colour space, pixel size, texts and time reach the output as they were,
// whatever happens to the pixels.
TEST(PngMetadata, IsCarriedThroughUnchanged) {
    // The third field of each chunk is a libpng location constant: before PLTE, after PLTE, or
    // after IDAT.
    const std::vector<fh::PngChunk> chunks = {
        {"iCCP", {'R', 'O', 'M', 'M', 0, 0, 0x78, 0x9c, 0x03, 0, 0, 0, 0, 1}, PNG_HAVE_IHDR},
        {"gAMA", {0, 0, 0xb1, 0x8f}, PNG_HAVE_IHDR},
        {"cHRM", std::vector<uint8_t>(32, 7), PNG_HAVE_IHDR},
        {"pHYs", {0, 0, 0x0b, 0x13, 0, 0, 0x0b, 0x13, 1}, PNG_HAVE_IHDR},
        {"tEXt", {'T', 'i', 't', 'l', 'e', 0, 'c', 'a', 't'}, PNG_HAVE_IHDR},
        {"iTXt",
         {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0, 0, 'j', 'a', 0, 0, 0xe7, 0x8c, 0xab},
         PNG_HAVE_PLTE},
        {"tIME", {0x07, 0xea, 12, 14, 21, 30, 5}, PNG_AFTER_IDAT},
    };
    // Both an unchanged run (Mode=0) and a repainting run (Mode=1), on RGB and on palette input,
    // must keep every chunk.
    for (const char* mode : {"Mode=0", "Mode=1"}) {
        for (fh::PngLayout layout : {fh::PngLayout::rgb, fh::PngLayout::palette}) {
            ScratchDir dir;
            fh::PngPicture in = make_picture(layout, 8);
            in.chunks = chunks;
            save_png(dir.path("in.png"), in);
            const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.png"),
                                           dir.path("out.png"), "--track", mode});
            ASSERT_EQ(r.exit_code, 0) << r.err;
            const std::string bytes = read_file(dir.path("out.png"));
            for (const auto& c : chunks) {
                // In a PNG file a chunk's data follows its type directly, so finding type plus
                // data shows the chunk came through unchanged.
                const std::string body = c.type + std::string(c.data.begin(), c.data.end());
                EXPECT_NE(bytes.find(body), std::string::npos) << c.type << " lost with " << mode;
            }
            // The loop above already requires every chunk to be present, so these comparisons are
            // between real offsets. gAMA must stay before the image data, and tIME must stay
            // between IDAT and IEND.
            EXPECT_LT(bytes.find("gAMA"), bytes.find("IDAT"));
            EXPECT_GT(bytes.find("tIME"), bytes.find("IDAT"));
            EXPECT_LT(bytes.find("tIME"), bytes.find("IEND"));
        }
    }
}

}  // namespace
