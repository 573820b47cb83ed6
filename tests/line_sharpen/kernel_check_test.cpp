// SPDX-License-Identifier: GPL-2.0-or-later
// Every SIMD variant of the row kernels against the plain ones
// (tests/support/kernel_check.h), on random rows with the extremes of each
// input (tests/support/simd_harness.h): inputs allocated exactly, outputs
// with random guards on both sides, every byte compared.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "line_sharpen/row_kernels.h"
#include "tests/support/kernel_check.h"
#include "tests/support/pixel_frame.h"
#include "tests/support/simd_harness.h"

namespace {

using line_sharpen::RowKernels;

using test_support::first_difference;
using test_support::Guarded;
using test_support::random_pixels;
using test_support::random_plane;
using test_support::random_sample;

constexpr int32_t guard = test_support::guard_elements;

std::vector<int32_t> lengths() {
    return test_support::simd_lengths();
}

// Flags that are mostly 0, in runs, with some of any byte value.
std::vector<uint8_t> random_flags(std::mt19937& random, int32_t count, int percent_marked) {
    // Each flag is nonzero with chance percent_marked in 100, and marked draws with p divisible by
    // 7 take any byte value, 0 included, so variants must treat flags other than 0 and 1 exactly
    // as the plain kernels do; at 10 percent, p 0 and 7 give a random byte and 1 to 6, 8 and 9
    // give 1.
    std::vector<uint8_t> flags(static_cast<std::size_t>(count));
    std::uniform_int_distribution<int> percent(0, 99);
    for (uint8_t& f : flags) {
        const int p = percent(random);
        f = p < percent_marked ? (p % 7 == 0 ? static_cast<uint8_t>(random()) : 1) : 0;
    }
    return flags;
}

using KernelCheck = test_support::KernelCheck<RowKernels, line_sharpen::row_kernels_under_cap,
                                              line_sharpen::scalar_row_kernels>;

TEST_P(KernelCheck, MarkLinePixels) {
    // Each threshold at its ends and inside its range.
    auto pick = [&](int16_t high) {
        // Draws 0 and 1 pick the ends 0 and high, draws 2 and 3 a value across the range, so each
        // end turns up a quarter of the time.
        const int which = std::uniform_int_distribution<int>(0, 3)(random_);
        return which == 0 ? int16_t{0}
               : which == 1
                   ? high
                   : static_cast<int16_t>(std::uniform_int_distribution<int>(0, high)(random_));
    };
    for (int32_t n : lengths()) {
        for (int round = 0; round < 4; ++round) {
            // Luma up to 4096, chroma and difference up to 2048.
            const line_sharpen::DetectionThresholds t{pick(4096), pick(2048), pick(2048)};
            // Mostly the tested ranges, so that every test decides some
            // verdicts; round 3 anywhere in 16 bits.
            std::vector<int16_t> planes[5];
            for (std::vector<int16_t>& plane : planes) {
                // n + 2 samples give one column of margin on each side of the n examined columns,
                // as detect_row's chunk planes have.
                plane = random_plane(random_, n + 2);
                if (round < 3) {
                    for (int16_t& v : plane) {
                        // The remainder keeps the sign, so round 0 leaves values in -599..599 and
                        // rounds 1 and 2 in -4199..4199.
                        v = static_cast<int16_t>(v % (round == 0 ? 600 : 4200));
                    }
                }
            }
            // The same order detect_row builds: luminance above, centre and below, then Cb and Cr.
            const line_sharpen::DetectionRows rows{planes[0].data(), planes[1].data(),
                                                   planes[2].data(), planes[3].data(),
                                                   planes[4].data()};
            // The output starts with random flags, guards included, so a variant that clears a
            // flag the plain kernel keeps, or writes past n, shows up in the comparison.
            Guarded<uint8_t> want(n, random_flags(random_, n + 2 * guard, 10));
            // got copies want before either kernel runs, so both start from the same bytes.
            Guarded<uint8_t> got = want;
            plain_.mark_line_pixels(rows, n, t, want.data());
            variant_->mark_line_pixels(rows, n, t, got.data());
            ASSERT_EQ(want.all, got.all)
                << n << " columns, luma " << t.luma << ", chroma " << t.chroma << ", difference "
                << t.difference << ": " << first_difference(want.all, got.all);
        }
    }
}

TEST_P(KernelCheck, BlockVerdicts) {
    for (int32_t n : lengths()) {
        // Fewer than three columns are skipped, matching cleanup_row, which never calls
        // block_verdicts below width 3.
        if (n < 3) {
            continue;
        }
        for (int percent_marked : {5, 30, 100}) {
            // Three flag rows standing for the rows above, at and below the cleaned row, denser as
            // percent_marked rises up to fully marked.
            const std::vector<uint8_t> d[3] = {random_flags(random_, n, percent_marked),
                                               random_flags(random_, n, percent_marked),
                                               random_flags(random_, n, percent_marked)};
            // The output row starts half marked with random values, so whatever a variant leaves
            // unwritten must match the plain kernel.
            Guarded<uint8_t> want(n, random_flags(random_, n + 2 * guard, 50));
            Guarded<uint8_t> got = want;
            plain_.block_verdicts(d[0].data(), d[1].data(), d[2].data(), n, want.data());
            variant_->block_verdicts(d[0].data(), d[1].data(), d[2].data(), n, got.data());
            ASSERT_EQ(want.all, got.all) << n << " columns, " << percent_marked
                                         << "% marked: " << first_difference(want.all, got.all);
        }
    }
}

TEST_P(KernelCheck, SharpenPixels) {
    // As in MarkLinePixels, each end of the range comes up a quarter of the time.
    auto pick = [&](int32_t low, int32_t high) {
        const int which = std::uniform_int_distribution<int>(0, 3)(random_);
        return which == 0   ? low
               : which == 1 ? high
                            : std::uniform_int_distribution<int32_t>(low, high)(random_);
    };
    for (int32_t n : lengths()) {
        for (int percent_marked : {3, 40, 100}) {
            // The first gain is a multiple of 16 in -2048..2048; the other two lie in 0..256.
            const line_sharpen::SharpenGains gains{pick(-128, 128) * 16, pick(0, 256),
                                                   pick(0, 256)};
            const std::vector<PixelYC> source = random_pixels(random_, n);
            std::vector<int16_t> luma(static_cast<std::size_t>(n));
            for (int32_t i = 0; i < n; ++i) {
                luma[i] = source[i].y;
            }
            // Sums of five luminance samples, as the band walk makes them.
            std::vector<int32_t> window_columns(static_cast<std::size_t>(n + 4));
            for (int32_t& sum : window_columns) {
                sum = 0;
                for (int k = 0; k < 5; ++k) {
                    sum += random_sample(random_);
                }
            }
            const std::vector<uint8_t> flags = random_flags(random_, n, percent_marked);
            std::vector<PixelYC> noise = random_pixels(random_, n + 2 * guard);
            // Random pixels fill the output and its guards first, so whatever a variant skips or
            // writes beyond n must agree with the plain kernel.
            Guarded<PixelYC> want(n, noise);
            Guarded<PixelYC> got = want;
            plain_.sharpen_pixels(source.data(), luma.data(), want.data(), flags.data(),
                                  window_columns.data(), n, gains);
            variant_->sharpen_pixels(source.data(), luma.data(), got.data(), flags.data(),
                                     window_columns.data(), n, gains);
            ASSERT_EQ(want.all, got.all)
                << n << " pixels, " << percent_marked << "% marked, offset " << gains.offset_levels
                << ", gains " << gains.dark_gain << "/" << gains.bright_gain << ": "
                << first_difference(want.all, got.all);
        }
    }
}

TEST_P(KernelCheck, PaintPixels) {
    for (int32_t n : lengths()) {
        for (int percent_marked : {3, 40, 100}) {
            const std::vector<PixelYC> source = random_pixels(random_, n);
            const std::vector<uint8_t> flags = random_flags(random_, n, percent_marked);
            // Random prior output again, so the comparison also covers pixels the kernels leave
            // alone and the guards.
            Guarded<PixelYC> want(n, random_pixels(random_, n + 2 * guard));
            Guarded<PixelYC> got = want;
            plain_.paint_pixels(source.data(), want.data(), flags.data(), n);
            variant_->paint_pixels(source.data(), got.data(), flags.data(), n);
            ASSERT_EQ(want.all, got.all) << n << " pixels, " << percent_marked
                                         << "% marked: " << first_difference(want.all, got.all);
        }
    }
}

INSTANTIATE_KERNEL_CHECK(KernelCheck);

// AVX-512 CPUs run the AVX2 row kernels, beside the AVX-512 plane kernels.
TEST(KernelSelection, CapsSelectTheRungsOfTheLadder) {
    test_support::expect_caps_select_rungs(&line_sharpen::row_kernels_under_cap,
                                           {"scalar", "sse2", "avx2", nullptr});
    // process_row_kernels must hand out the same object on every call.
    EXPECT_EQ(&line_sharpen::process_row_kernels(), &line_sharpen::process_row_kernels());
}

}  // namespace
