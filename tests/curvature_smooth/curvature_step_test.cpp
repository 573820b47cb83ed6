// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/curvature_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "tests/curvature_smooth/model.h"

namespace curvature_smooth {
namespace {

using curvature_smooth_test::model_step;

using Neighbourhood = int16_t[9];  // NW, N, NE, W, M, E, SW, S, SE

// 200 180 100 / 210 150 120 / 260 240 130 at coefficient 0.20.
constexpr int16_t worked_example[9] = {200, 180, 100, 210, 150, 120, 260, 240, 130};

// The same neighbourhood and coefficient store a different sample in each of the three modes (158,
// 156, 159), so swapping two modes' rules fails here.
TEST(CurvatureStep, WorkedExampleStoresTheExpectedSampleInEachMode) {
    struct Case {
        int mode;
        int16_t stored;
    };
    for (const Case& c : {Case{0, 158}, Case{1, 156}, Case{2, 159}}) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(store_luma(model_step(c.mode, worked_example, 0.20)), c.stored);
    }
}

TEST(CurvatureStep, ChangeIsTheQuotientPlusOneHalfTruncatedTowardZero) {
    struct Case {
        double t;
        int32_t k;
    };
    // Each case is t + 0.5 truncated toward zero and then saturated to 32 bits. For example, -1.49
    // gives -0.99 and so 0, while -1.5 gives -1.0 and so -1. 2147483646.5 lands exactly on
    // INT32_MAX, and -2147483648.5 lands exactly on INT32_MIN.
    const Case cases[] = {
        {0.49, 0},
        {0.5, 1},
        {1.49, 1},
        {1.5, 2},
        {-0.5, 0},
        {-1.2, 0},
        {-1.49, 0},
        {-1.5, -1},
        {-2.6, -2},
        {-19.46, -18},
        {2147483646.5, INT32_MAX},
        {1e300, INT32_MAX},
        {-2147483648.5, INT32_MIN},
        {-1e300, INT32_MIN},
        {std::numeric_limits<double>::infinity(), INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(change_from_quotient(c.t), c.k);
    }
    // NaN has no order to saturate by, so the change is defined as 0.
    EXPECT_EQ(change_from_quotient(std::nan("")), 0);
}

TEST(CurvatureStep, StoredSampleKeepsTheLow16BitsThenClampsToThePlane) {
    struct Case {
        int32_t result;
        int16_t luma;
        int16_t chroma;
    };
    // Luma keeps the low 16 bits as a signed value, then clamps to 0..4096; chroma clamps the same
    // value to -2048..2048. For example, 3 * 65536 - 5 keeps -5, which gives luma 0 and chroma -5.
    const Case cases[] = {
        {4100, 4096, 2048},     {-3, 0, -3},
        {-2050, 0, -2048},      {2049, 2049, 2048},
        {4096, 4096, 2048},     {0, 0, 0},
        {-2048, 0, -2048},      {65536 + 100, 100, 100},
        {70000, 4096, 2048},  // 70000 = 65536 + 4464
        {3 * 65536 - 5, 0, -5}, {-65536 + 4000, 4000, 2048},
        {32768, 0, -2048},  // wraps to -32768
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(store_luma(c.result), c.luma);
        EXPECT_EQ(store_chroma(c.result), c.chroma);
    }
}

// Level lines that are straight, or no gradient at all, leave the sample as
// it is in every mode, whatever the coefficient.
TEST(CurvatureStep, StraightLevelLinesAndZeroGradientDoNotMove) {
    struct Case {
        const char* name;
        Neighbourhood nb;
    };
    // In the single-pixel cases all eight neighbours are equal and only the centre differs. In the
    // edge cases the centre sits on one side of a straight step.
    const Case cases[] = {
        {"flat", {700, 700, 700, 700, 700, 700, 700, 700, 700}},
        {"horizontal ramp", {10, 20, 30, 10, 20, 30, 10, 20, 30}},
        {"vertical ramp", {10, 10, 10, 40, 40, 40, 70, 70, 70}},
        {"diagonal ramp", {0, 5, 10, 5, 10, 15, 10, 15, 20}},
        {"oblique ramp", {100, 103, 106, 107, 110, 113, 114, 117, 120}},
        {"bright single pixel", {300, 300, 300, 300, 4000, 300, 300, 300, 300}},
        {"dark single pixel", {3000, 3000, 3000, 3000, 0, 3000, 3000, 3000, 3000}},
        {"edge along a row, pixel above", {50, 50, 50, 50, 50, 50, 900, 900, 900}},
        {"edge along a row, pixel below", {50, 50, 50, 900, 900, 900, 900, 900, 900}},
        {"edge along a column", {-2000, 1500, 1500, -2000, 1500, 1500, -2000, 1500, 1500}},
    };
    for (const Case& c : cases) {
        // Every mode and coefficient must return the centre sample nb[4] unchanged, with no
        // rounding drift.
        for (int mode = 0; mode < 3; ++mode) {
            for (double coefficient : {0.01, 0.2, 1.0}) {
                SCOPED_TRACE(::testing::Message()
                             << c.name << ", mode " << mode << ", coefficient " << coefficient);
                // The check is on model_step's 32-bit result before any storing, so a change of
                // even 1 fails.
                EXPECT_EQ(model_step(mode, c.nb, coefficient), c.nb[4]);
            }
        }
    }
}

// Values beyond the sliders' range: the change saturates, M + k wraps in the
// 16-bit reduction, and 32-bit products would overflow for extreme samples.
TEST(CurvatureStep, OutOfRangeInputsGiveDefinedResults) {
    struct Case {
        const char* name;
        int mode;
        Neighbourhood nb;
        double coefficient;
        int32_t result;
    };
    // The huge coefficients saturate the change. 150 + INT32_MAX wraps to -2147483499, and 150 +
    // INT32_MIN gives -2147483498; both mean k reached its bound before the addition.
    const Case cases[] = {
        {"huge positive coefficient",
         0,
         {200, 180, 100, 210, 150, 120, 260, 240, 130},
         1e30,
         -2147483499},
        {"huge negative coefficient",
         0,
         {200, 180, 100, 210, 150, 120, 260, 240, 130},
         -1e30,
         -2147483498},
        {"track value INT32_MAX",
         2,
         {200, 180, 100, 210, 150, 120, 260, 240, 130},
         2147483647 / 100.0,
         956956105},
        {"extreme samples, mode 0",
         0,
         {-32768, 32767, -32768, -32768, 32767, 32767, 32767, -32768, 32767},
         1.0,
         0},
        {"extreme samples, mode 1",
         1,
         {-32768, 32767, -32768, -32768, 32767, 32767, 32767, -32768, 32767},
         1.0,
         32767},
        {"extreme samples, mode 2",
         2,
         {-32768, 32767, -32768, -32768, 32767, 32767, 32767, -32768, 32767},
         0.2,
         26214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected values are 32-bit results before the 16-bit storing, so wrapping and
        // saturation show in full.
        EXPECT_EQ(model_step(c.mode, c.nb, c.coefficient), c.result);
    }
}

}  // namespace
}  // namespace curvature_smooth
