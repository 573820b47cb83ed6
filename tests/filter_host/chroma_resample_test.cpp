// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <random>

#include "chroma_planes.h"
#include "filter_host/formats/chroma_resample.h"

namespace fh = filter_host;

namespace {

// A fixed seed gives the same values on every run. Values lie in -2048..2048 inclusive.
std::vector<int32_t> random_values(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> level(-2048, 2048);
    std::vector<int32_t> v(n);
    for (auto& x : v) {
        x = level(rng);
    }
    return v;
}

// full is the full-resolution length of the line; the chroma line has (full + 1) / 2 samples.
struct LineCase {
    fh::Siting siting;
    int full;
};

// Names each parameter in gtest's failure output by its siting and length.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << (c.siting == fh::Siting::centred ? "centred " : "co-sited ") << c.full;
}

class LineRoundTrip : public testing::TestWithParam<LineCase> {};

TEST_P(LineRoundTrip, UpThenDownReturnsEverySample) {
    const auto [siting, full] = GetParam();
    // full 9 gives 5 samples and full 1 gives 1, so the last sample of an odd line has a single
    // full-resolution position.
    const std::vector<int32_t> in = random_values(static_cast<size_t>((full + 1) / 2), 7);
    std::vector<int32_t> up, down;
    fh::upsample_line(in, up, full, siting);
    ASSERT_EQ(up.size(), static_cast<size_t>(full));
    fh::downsample_line(up, down, siting);
    EXPECT_EQ(down, in);
}

// The lengths 1 and 9 are odd and 2 and 64 are even, for both sitings.
INSTANTIATE_TEST_SUITE_P(
    Lengths, LineRoundTrip,
    testing::Values(LineCase{fh::Siting::centred, 1}, LineCase{fh::Siting::centred, 2},
                    LineCase{fh::Siting::centred, 9}, LineCase{fh::Siting::centred, 64},
                    LineCase{fh::Siting::cosited, 1}, LineCase{fh::Siting::cosited, 2},
                    LineCase{fh::Siting::cosited, 9}, LineCase{fh::Siting::cosited, 64}));

TEST(UpsampleLine, ARampStaysARampBetweenItsEnds) {
    const std::vector<int32_t> ramp = {0, 80, 160, 240, 320};
    std::vector<int32_t> centred, cosited;
    fh::upsample_line(ramp, centred, 10, fh::Siting::centred);
    fh::upsample_line(ramp, cosited, 10, fh::Siting::cosited);
    // Centred samples stand between pixels: the two pixels of a sample sit a
    // quarter of a step either side of it.
    for (int k = 1; k < 4; ++k) {
        // The ramp's step is 80, so a quarter step is 20: for k = 1 the expected values are 60 and
        // 100. The end samples k = 0 and 4 are left out.
        EXPECT_EQ(centred[2 * k], ramp[k] - 20) << k;
        EXPECT_EQ(centred[2 * k + 1], ramp[k] + 20) << k;
    }
    // Co-sited samples stand on their first pixel; the next one is halfway.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cosited[2 * k], ramp[k]) << k;
        // Half of the step of 80 is 40, so cosited[2] is 80 and cosited[3] is 120. k = 4 is left
        // out because the last pixel has no following sample to lie halfway to.
        EXPECT_EQ(cosited[2 * k + 1], ramp[k] + 40) << k;
    }
}

TEST(UpsamplePlane, ConstantChromaStaysConstant) {
    for (auto layout : {fh::ChromaLayout::c420, fh::ChromaLayout::c422, fh::ChromaLayout::c444}) {
        fh::Y4mFormat f;
        f.width = 7;
        f.height = 5;
        f.layout = layout;
        const std::vector<int32_t> plane(static_cast<size_t>(f.chroma_width()) * f.chroma_height(),
                                         -321);
        const std::vector<int32_t> full = fh::upsample_plane(plane, f);
        // The result is full size, 7 x 5 = 35 values, for every layout, including 4:4:4 where
        // nothing is resampled.
        ASSERT_EQ(full.size(), 35u);
        for (int32_t v : full) {
            EXPECT_EQ(v, -321);
        }
    }
}

// 13 x 9 is odd along both axes, so every line ends with a lone chroma sample.
TEST(PlaneRoundTrip, EverySitingAndOddSizeReturnsThePlane) {
    // Three siting pairs are checked; centred horizontal with co-sited vertical is not among them.
    for (auto [h, v] : {std::pair{fh::Siting::centred, fh::Siting::centred},
                        std::pair{fh::Siting::cosited, fh::Siting::centred},
                        std::pair{fh::Siting::cosited, fh::Siting::cosited}}) {
        for (auto layout : {fh::ChromaLayout::c420, fh::ChromaLayout::c422}) {
            fh::Y4mFormat f;
            f.width = 13;
            f.height = 9;
            f.layout = layout;
            f.horizontal = h;
            f.vertical = v;
            const auto plane =
                random_values(static_cast<size_t>(f.chroma_width()) * f.chroma_height(), 3);
            EXPECT_EQ(fh::downsample_plane(fh::upsample_plane(plane, f), f), plane);
        }
    }
}

}  // namespace
