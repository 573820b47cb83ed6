// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "colour/colour.h"

namespace {

// Converts all 256^3 colours of 8-bit RGB to YC48 and back and counts each colour whose channels
// differ at all, so a single lost level anywhere fails the test. Counting instead of asserting
// lets all 16.7 million checks run to the end.
TEST(Rgb8RoundTrip, EveryColourComesBackExactly) {
    long mismatches = 0;
    for (int r = 0; r < 256; ++r) {
        for (int g = 0; g < 256; ++g) {
            for (int b = 0; b < 256; ++b) {
                const colour::Rgb8 in{static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                      static_cast<uint8_t>(b)};
                const colour::Rgb8 out = colour::yc_to_rgb8(colour::rgb8_to_yc(in));
                // Each comparison adds 0 or 1, so the total is the number of colours with at least
                // one wrong channel.
                mismatches += out.r != in.r || out.g != in.g || out.b != in.b;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// The run conversions give each pixel what the single-pixel ones give, at
// any run length (blocks and their tails), for any level a filter may leave,
// and with the alpha source being the output itself.
TEST(Rgba8Runs, MatchThePixelByPixelFormulas) {
    // A linear congruential generator with a fixed seed, so every run draws the same bytes and a
    // failure can be repeated exactly.
    uint32_t state = 7;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    // Run lengths of 63, 64 and 65 end just before, on and just after 64 pixels. A length of 1
    // covers a lone pixel, and 1000 covers a long run with a tail.
    for (size_t pixels : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
        std::vector<uint8_t> rgba(4 * pixels);
        for (uint8_t& byte : rgba) {
            // Only the top eight bits are kept, since the low bits of a power-of-two congruential
            // generator repeat with short periods.
            byte = static_cast<uint8_t>(next() >> 24);
        }
        std::vector<PixelYC> yc(pixels);
        colour::rgba8_to_yc(rgba.data(), yc.data(), pixels);
        std::vector<PixelYC> levels(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const PixelYC expected =
                colour::rgb8_to_yc({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]});
            ASSERT_TRUE(yc[i].y == expected.y && yc[i].cb == expected.cb && yc[i].cr == expected.cr)
                << pixels << " pixels, pixel " << i;
            // The two ends of int16_t, -1, 0 and 4096 (the white level checked in the primaries
            // test) are the levels most likely to overflow or clamp wrongly.
            const int16_t extremes[] = {INT16_MIN, -1, 0, 4096, INT16_MAX};
            // Every third pixel takes three such extremes. The others take arbitrary 16-bit
            // levels, mostly far outside what any real colour converts to.
            levels[i] = i % 3 == 0 ? PixelYC{extremes[next() % 5], extremes[next() % 5],
                                             extremes[next() % 5]}
                                   : PixelYC{static_cast<int16_t>(next() >> 16),
                                             static_cast<int16_t>(next() >> 16),
                                             static_cast<int16_t>(next() >> 16)};
        }
        // out starts as a copy of the input so that it is both the alpha source and the
        // destination. Each pixel's alpha must still come out as the original rgba alpha, although
        // the pixel's RGB is written into the same four bytes.
        std::vector<uint8_t> out = rgba;
        colour::yc_to_rgba8(levels.data(), out.data(), out.data(), pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const colour::Rgb8 expected = colour::yc_to_rgb8(levels[i]);
            // Wrapping the four channels in vectors makes a failure print all of them at once.
            ASSERT_EQ(
                (std::vector<int>{out[4 * i], out[4 * i + 1], out[4 * i + 2], out[4 * i + 3]}),
                (std::vector<int>{expected.r, expected.g, expected.b, rgba[4 * i + 3]}))
                << pixels << " pixels, pixel " << i;
        }
    }
}

TEST(Rgb8ToYc, PrimariesLandOnTheExpectedLevels) {
    // Black is 0 and white is the top of the luminance range, both without colour.
    const PixelYC black = colour::rgb8_to_yc({0, 0, 0});
    const PixelYC white = colour::rgb8_to_yc({255, 255, 255});
    EXPECT_EQ(black.y, 0);
    EXPECT_EQ(black.cb, 0);
    EXPECT_EQ(black.cr, 0);
    EXPECT_NEAR(white.y, 4096, 1);
    EXPECT_NEAR(white.cb, 0, 1);
    EXPECT_NEAR(white.cr, 0, 1);
    // Pure blue is the largest Cb, pure red the largest Cr: half the range above
    // the luma they carry (0.5 * 4096 at full saturation).
    EXPECT_NEAR(colour::rgb8_to_yc({0, 0, 255}).cb, 2048, 2);
    EXPECT_NEAR(colour::rgb8_to_yc({255, 0, 0}).cr, 2048, 2);
}

TEST(Yc48ToRgb8, ClampsLevelsOutsideTheColourCube) {
    // Y, Cb and Cr of 3200 each push red and blue above the cube and green below it, so the
    // expectations show each channel clamped on its own to 255 or 0.
    const colour::Rgb8 highlight = colour::yc_to_rgb8({3200, 3200, 3200});
    EXPECT_EQ(highlight.r, 255);
    EXPECT_EQ(highlight.g, 0);
    EXPECT_EQ(highlight.b, 255);
    const colour::Rgb8 below = colour::yc_to_rgb8({-500, 0, 0});
    // The channels are unsigned, so a sum of 0 means each one is 0: a luma below black clamps to
    // black.
    EXPECT_EQ(below.r + below.g + below.b, 0);
}

// Shared by both round-trip suites: the bit depth of the code values, and the largest code error
// the suite must see.
struct LimitedCase {
    int bits;
    int max_error;
};

// GoogleTest calls this to print the parameter in failure messages, so a failing case reads as "16
// bits" rather than as raw bytes.
void PrintTo(const LimitedCase& c, std::ostream* os) {
    *os << c.bits << " bits";
}

class LimitedRoundTrip : public testing::TestWithParam<LimitedCase> {};

TEST_P(LimitedRoundTrip, EveryCodeValueStaysWithinTheStatedError) {
    const auto [bits, max_error] = GetParam();
    int worst_luma = 0, worst_chroma = 0;
    // Every code from 0 to 2^bits - 1 is tried, including limited-range codes below nominal black
    // and above nominal white, so 16 bits takes 65536 codes.
    for (uint32_t code = 0; code < (1u << bits); ++code) {
        const int luma = static_cast<int>(
            colour::yc_to_limited_luma(colour::limited_luma_to_yc(code, bits), bits));
        const int chroma = static_cast<int>(
            colour::yc_to_limited_chroma(colour::limited_chroma_to_yc(code, bits), bits));
        worst_luma = std::max(worst_luma, std::abs(luma - static_cast<int>(code)));
        worst_chroma = std::max(worst_chroma, std::abs(chroma - static_cast<int>(code)));
    }
    // Equality rather than a bound: the stated error must be the one actually reached. A loosened
    // constant fails just as a worse conversion does.
    EXPECT_EQ(std::max(worst_luma, worst_chroma), max_error);
}

// 8 and 10 bits have fewer codes than YC48 has levels; 16 bits loses half a
// level, the stated constant.
INSTANTIATE_TEST_SUITE_P(Depths, LimitedRoundTrip,
                         testing::Values(LimitedCase{8, 0}, LimitedCase{10, 0},
                                         LimitedCase{16, colour::max_limited16_round_trip_error}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "bit"; });

class FullRoundTrip : public testing::TestWithParam<LimitedCase> {};

TEST_P(FullRoundTrip, EveryCodeValueStaysWithinTheStatedError) {
    const auto [bits, max_error] = GetParam();
    int worst = 0;
    for (uint32_t code = 0; code < (1u << bits); ++code) {
        const int luma =
            static_cast<int>(colour::yc_to_full_luma(colour::full_luma_to_yc(code, bits), bits));
        const int chroma = static_cast<int>(
            colour::yc_to_full_chroma(colour::full_chroma_to_yc(code, bits), bits));
        // Luma and chroma errors are pooled into one worst value; the limited suite tracks them
        // apart but also checks only the larger one.
        worst = std::max({worst, std::abs(luma - static_cast<int>(code)),
                          std::abs(chroma - static_cast<int>(code))});
    }
    EXPECT_EQ(worst, max_error);
}

INSTANTIATE_TEST_SUITE_P(Depths, FullRoundTrip,
                         testing::Values(LimitedCase{8, 0}, LimitedCase{10, 0},
                                         LimitedCase{16, colour::max_full16_round_trip_error}),
                         [](const auto& info) { return std::to_string(info.param.bits) + "bit"; });

TEST(FullRange, BlackWhiteAndNeutralMapToTheEndsOfYc48) {
    for (int bits : {8, 10, 16}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(colour::full_luma_to_yc(0, bits), 0);
        // For 8 bits, code 255 is white at 4096 and code 128 is neutral chroma at 0. The midpoint
        // 2^(bits-1) applies the same rule at every depth.
        EXPECT_EQ(colour::full_luma_to_yc((1u << bits) - 1, bits), 4096);
        EXPECT_EQ(colour::full_chroma_to_yc(1u << (bits - 1), bits), 0);
    }
}

TEST(LimitedRange, NominalBlackWhiteAndNeutralMapToTheEndsOfYc48) {
    for (int bits : {8, 10, 16}) {
        // Shifts the 8-bit nominal codes up by a scale of 1, 4 or 256, so 16 and 235 at 8 bits
        // become 64 and 940 at 10 bits.
        const uint32_t scale = 1u << (bits - 8);
        SCOPED_TRACE(bits);
        EXPECT_EQ(colour::limited_luma_to_yc(16 * scale, bits), 0);
        EXPECT_EQ(colour::limited_luma_to_yc(235 * scale, bits), 4096);
        EXPECT_EQ(colour::limited_chroma_to_yc(128 * scale, bits), 0);
        // Nominal chroma spans 16 to 240 around 128, so each 112-code half maps onto 2048 levels,
        // and the two halves are symmetric.
        EXPECT_EQ(colour::limited_chroma_to_yc(240 * scale, bits), 2048);
        EXPECT_EQ(colour::limited_chroma_to_yc(16 * scale, bits), -2048);
    }
}

TEST(LimitedRange, TheDeeperMappingsAgreeWithTheEightBitOne) {
    // A code shifted up to 10 or 16 bits means the same level, give or take
    // the rounding of the 8-bit formulas.
    for (uint32_t code = 16; code <= 235; ++code) {
        const int eight = colour::limited_luma_to_yc(code, 8);
        // code << 2 and code << 8 equal the code times the scale above, so these are the same
        // nominal levels at the deeper depths.
        EXPECT_NEAR(colour::limited_luma_to_yc(code << 2, 10), eight, 1) << code;
        EXPECT_NEAR(colour::limited_luma_to_yc(code << 8, 16), eight, 1) << code;
    }
}

TEST(Rgb16RoundTrip, StaysWithinTheStatedError) {
    // 2^48 colours are too many; every 257th code per channel covers the cube
    // evenly and includes both ends.
    int worst = 0;
    // Steps of 257 visit 0, 257, ..., 65535 = 255 * 257. That is 256 values per channel and 2^24
    // colours in all.
    for (uint32_t r = 0; r < 65536; r += 257) {
        for (uint32_t g = 0; g < 65536; g += 257) {
            for (uint32_t b = 0; b < 65536; b += 257) {
                const colour::Rgb16 in{static_cast<uint16_t>(r), static_cast<uint16_t>(g),
                                       static_cast<uint16_t>(b)};
                const colour::Rgb16 out = colour::yc_to_rgb16(colour::rgb16_to_yc(in));
                worst = std::max({worst, std::abs(out.r - in.r), std::abs(out.g - in.g),
                                  std::abs(out.b - in.b)});
            }
        }
    }
    EXPECT_LE(worst, colour::max_rgb16_round_trip_error);
    // Failing below 9 as well keeps the stated constant from drifting far above the error actually
    // seen.
    EXPECT_GT(worst, 8) << "the bound should be near what YC48's precision allows";
}

TEST(Rgb16ToYc, AgreesWithTheEightBitFormulasOnWidenedColours) {
    for (int v = 0; v < 256; v += 5) {
        const auto c = static_cast<uint8_t>(v);
        // Multiplying by 257 widens exactly: 0 stays 0 and 255 becomes 65535, so both sides
        // describe the same colour.
        const uint16_t wide = static_cast<uint16_t>(v * 257);
        const PixelYC narrow =
            colour::rgb8_to_yc({c, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v / 2)});
        const PixelYC deep = colour::rgb16_to_yc(
            {wide, static_cast<uint16_t>((255 - v) * 257), static_cast<uint16_t>(v / 2 * 257)});
        EXPECT_NEAR(deep.y, narrow.y, 2) << v;
        EXPECT_NEAR(deep.cb, narrow.cb, 2) << v;
        EXPECT_NEAR(deep.cr, narrow.cr, 2) << v;
    }
}

TEST(Grey, EveryGreyLevelSurvivesTheTripThroughRgb) {
    for (int v = 0; v < 256; ++v) {
        const auto g = static_cast<uint8_t>(v);
        // Each 8-bit grey must come back at the very same level after the trip through YC48 and
        // RGB.
        EXPECT_EQ(colour::grey8_from_rgb(colour::yc_to_rgb8(colour::rgb8_to_yc({g, g, g}))), v);
    }
    // A step of 7 tries 9363 greys spread over the whole 16-bit range.
    for (uint32_t v = 0; v < 65536; v += 7) {
        const auto g = static_cast<uint16_t>(v);
        // Grey keeps Cb = Cr = 0, so only Y's half step (8 codes) is lost.
        EXPECT_NEAR(colour::grey16_from_rgb(colour::yc_to_rgb16(colour::rgb16_to_yc({g, g, g}))), v,
                    8)
            << v;
    }
}

}  // namespace
