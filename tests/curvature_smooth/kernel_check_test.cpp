// SPDX-License-Identifier: GPL-2.0-or-later
// Every SIMD variant of the segment kernels against the plain reference
// (tests/support/kernel_check.h), on random planar rows: the whole output
// row, guards included, must come out identical.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "curvature_smooth/segment_kernels.h"
#include "tests/support/kernel_check.h"

namespace curvature_smooth {
namespace {

enum class Samples { nominal, full_int16 };

struct RowCase {
    int32_t segment;  // samples written
    int mode;
    bool luma;
    double coefficient;
    Samples samples;
};

// Rows above, at and below of segment + 2 samples each, allocated exactly,
// so that a read beyond the neighbourhood leaves the heap block (the
// sanitizer build reports it); the output row has guards on both sides.
struct RowFixture {
    static constexpr int32_t guard = 8;
    std::vector<int16_t> rows[3];
    std::vector<int16_t> out;

    RowFixture(const RowCase& c, std::mt19937& rng)
        : out(static_cast<size_t>(c.segment + 2 * guard)) {
        for (std::vector<int16_t>& row : rows) {
            row.resize(static_cast<size_t>(c.segment + 2));
            for (int16_t& v : row) {
                v = random_sample(c, rng);
            }
        }
        std::uniform_int_distribution<int> any(INT16_MIN, INT16_MAX);
        for (int16_t& v : out) {
            v = static_cast<int16_t>(any(rng));
        }
    }

    static int16_t random_sample(const RowCase& c, std::mt19937& rng) {
        if (c.samples == Samples::full_int16) {
            return static_cast<int16_t>(
                std::uniform_int_distribution<int>(INT16_MIN, INT16_MAX)(rng));
        }
        return static_cast<int16_t>(c.luma ? std::uniform_int_distribution<int>(0, 4096)(rng)
                                           : std::uniform_int_distribution<int>(-2048, 2048)(rng));
    }

    std::vector<int16_t> run(SegmentKernel kernel, const RowCase& c) const {
        std::vector<int16_t> result = out;
        kernel(result.data() + guard, rows[0].data() + 1, rows[1].data() + 1, rows[2].data() + 1,
               c.segment, c.coefficient);
        return result;
    }
};

SegmentKernel kernel_of(const SegmentKernels& kernels, const RowCase& c) {
    return c.luma ? kernels.luma[c.mode] : kernels.chroma[c.mode];
}

std::string describe(const RowCase& c) {
    return "segment " + std::to_string(c.segment) + ", mode " + std::to_string(c.mode) +
           (c.luma ? ", luma" : ", chroma") + ", coefficient " + std::to_string(c.coefficient) +
           (c.samples == Samples::nominal ? ", nominal samples" : ", full int16 samples");
}

// Runs the reference and `path` on the same rows and compares every sample
// of the output row, guards included; returns the first difference.
::testing::AssertionResult same_as_reference(const SegmentKernels& path, const RowCase& c,
                                             std::mt19937& rng) {
    const RowFixture fixture(c, rng);
    const std::vector<int16_t> expected = fixture.run(kernel_of(scalar_segment_kernels, c), c);
    const std::vector<int16_t> actual = fixture.run(kernel_of(path, c), c);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            return ::testing::AssertionFailure()
                   << describe(c) << ": sample " << static_cast<int64_t>(i) - RowFixture::guard
                   << " is " << actual[i] << ", reference " << expected[i];
        }
    }
    return ::testing::AssertionSuccess();
}

// Coefficients beyond the slider's 0.01..1.00: huge ones drive the change to
// int32 saturation, non-finite ones must behave as the reference does.
const double unusual_coefficients[] = {
    0.0,
    -0.37,
    1e-300,
    250.0,
    3.0e4,
    1.0e9,
    1.0e300,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

using KernelCheck =
    test_support::KernelCheck<SegmentKernels, segment_kernels_under_cap, scalar_segment_kernels>;

TEST_P(KernelCheck, MatchesReferenceOnEveryWidthModeAndPlaneSet) {
    std::mt19937 rng(20261214u);
    std::uniform_int_distribution<int> track(1, 100);
    std::uniform_int_distribution<size_t> unusual(0, std::size(unusual_coefficients) - 1);
    for (int32_t segment = 1; segment <= 70; ++segment) {
        for (int trial = 0; trial < 4; ++trial) {
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    RowCase c{segment, mode, luma, track(rng) / 100.0,
                              trial % 2 == 0 ? Samples::nominal : Samples::full_int16};
                    if (trial == 3) {
                        c.coefficient = unusual_coefficients[unusual(rng)];
                    }
                    ASSERT_TRUE(same_as_reference(*variant_, c, rng));
                }
            }
        }
    }
}

// Long rows: every vector length and tail.
TEST_P(KernelCheck, MatchesReferenceOnLongRows) {
    std::mt19937 rng(1920u);
    for (int32_t segment : {255, 256, 257, 1918, 3838}) {
        for (int mode = 0; mode < 3; ++mode) {
            for (bool luma : {true, false}) {
                const RowCase c{segment, mode, luma, 0.2, Samples::nominal};
                ASSERT_TRUE(same_as_reference(*variant_, c, rng));
            }
        }
    }
}

// Neighbourhoods built to land on the edges of the conversion: T exactly at
// +-0.5 and -1.5, zero gradients around wild centres, and products far
// beyond 32 bits.
TEST_P(KernelCheck, MatchesReferenceOnHandPickedNeighbourhoods) {
    struct Pattern {
        const char* name;
        int16_t rows[3][3];
    };
    const Pattern patterns[] = {
        {"flat", {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}},
        {"lone peak above range", {{0, 0, 0}, {0, 32767, 0}, {0, 0, 0}}},
        {"lone pit below range", {{0, 0, 0}, {0, -32768, 0}, {0, 0, 0}}},
        {"extreme corners",
         {{-32768, 32767, -32768}, {32767, -32768, 32767}, {-32768, 32767, -32768}}},
        {"extreme diagonal", {{32767, 32767, -32768}, {32767, 0, -32768}, {32767, -32768, -32768}}},
        {"worked example", {{200, 180, 100}, {210, 150, 120}, {260, 240, 130}}},
        {"ramp", {{0, 10, 20}, {10, 20, 30}, {20, 30, 40}}},
        {"corner bend", {{0, 0, 0}, {0, 0, 4096}, {0, 4096, 4096}}},
    };
    const double coefficients[] = {0.01, 0.2, 0.5, 1.0, 1.5, 2.0, 1.0e9, 1.0e300};
    for (const Pattern& pattern : patterns) {
        for (double coefficient : coefficients) {
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    // A row of 40 samples: the 3x3 pattern tiled, so that every
                    // lane sees one of its nine shifts.
                    const int32_t width = 40;
                    std::vector<int16_t> rows[3];
                    for (int32_t r = 0; r < 3; ++r) {
                        for (int32_t x = 0; x < width; ++x) {
                            const int16_t v = pattern.rows[r][x % 3];
                            rows[r].push_back(luma ? v : static_cast<int16_t>(-v));
                        }
                    }
                    const RowCase c{width - 2, mode, luma, coefficient, Samples::nominal};
                    std::vector<int16_t> expected(width, -7);
                    std::vector<int16_t> actual = expected;
                    kernel_of(scalar_segment_kernels, c)(expected.data(), rows[0].data() + 1,
                                                         rows[1].data() + 1, rows[2].data() + 1,
                                                         width - 2, coefficient);
                    kernel_of(*variant_, c)(actual.data(), rows[0].data() + 1, rows[1].data() + 1,
                                            rows[2].data() + 1, width - 2, coefficient);
                    ASSERT_EQ(actual, expected) << pattern.name << ", " << describe(c);
                }
            }
        }
    }
}

// Changes next to the points where "+ 0.5, truncate" steps: at the middle
// column of each triple, Gx = 0, Gy = 2g and Ixx = 2d in mode 0, so T is
// coefficient * d with the rounding of coefficient * Q and of the division
// deciding k wherever coefficient * d is a half-integer. Every slider
// coefficient, d from -60 to 60 (every half-integer the coefficient reaches
// up to |T| = 60), R from the epsilon of a zero gradient to 8 * 2047^2, and
// the other modes on the same rows.
TEST_P(KernelCheck, MatchesReferenceNextToEveryStepOfTheConversion) {
    constexpr int16_t m = 2048;
    constexpr int32_t lowest_d = -60;
    constexpr int32_t triples = 121;
    for (int32_t track = 1; track <= 100; ++track) {
        const double coefficient = track / 100.0;
        for (int16_t g : {0, 1, 7, 300, 2047}) {
            std::vector<int16_t> rows[3];
            for (int32_t i = 0; i < triples; ++i) {
                const int16_t d = static_cast<int16_t>(lowest_d + i);
                const int16_t corner = static_cast<int16_t>(m + (i % 5) - 2);
                rows[0].insert(rows[0].end(), {corner, static_cast<int16_t>(m - g), corner});
                rows[1].insert(rows[1].end(),
                               {static_cast<int16_t>(m + d), m, static_cast<int16_t>(m + d)});
                rows[2].insert(rows[2].end(), {corner, static_cast<int16_t>(m + g), corner});
            }
            const int32_t count = 3 * triples - 2;
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    const RowCase c{count, mode, luma, coefficient, Samples::nominal};
                    std::vector<int16_t> expected(static_cast<size_t>(count), -7);
                    std::vector<int16_t> actual = expected;
                    kernel_of(scalar_segment_kernels, c)(expected.data(), rows[0].data() + 1,
                                                         rows[1].data() + 1, rows[2].data() + 1,
                                                         count, coefficient);
                    kernel_of(*variant_, c)(actual.data(), rows[0].data() + 1, rows[1].data() + 1,
                                            rows[2].data() + 1, count, coefficient);
                    ASSERT_EQ(actual, expected) << "g " << g << ", " << describe(c);
                }
            }
        }
    }
}

INSTANTIATE_KERNEL_CHECK(KernelCheck);

TEST(KernelSelection, CapsSelectTheRungsOfTheLadder) {
    test_support::expect_caps_select_rungs(&segment_kernels_under_cap,
                                           {"scalar", "sse2", "avx2", "avx512"});
    EXPECT_EQ(&process_segment_kernels(), &process_segment_kernels());
}

}  // namespace
}  // namespace curvature_smooth
