// SPDX-License-Identifier: GPL-2.0-or-later
// Every SIMD variant of the plane kernels against the plain loops
// (tests/support/kernel_check.h), on random pixels and planes with the
// extremes of 16 bits (tests/support/simd_harness.h): inputs allocated
// exactly, outputs with random guards on both sides, every byte compared.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame_driver/simd_level.h"
#include "tests/support/kernel_check.h"
#include "tests/support/pixel_frame.h"
#include "tests/support/simd_harness.h"
#include "yc48_kernels/kernel_select.h"
#include "yc48_kernels/plane_kernels.h"
#include "yc48_kernels/rgba_kernels.h"

namespace {

using test_support::first_difference;
using test_support::Guarded;
using test_support::random_pixels;
using test_support::random_plane;
using yc48_kernels::PlaneKernels;

// The number of guard elements on each side of an output buffer.
constexpr int32_t guard = test_support::guard_elements;

// The cap name is turned into a level by simd_level_under_cap, and that level picks the plane
// kernel table.
const PlaneKernels& plane_kernels_under_cap(const char* cap) {
    return yc48_kernels::plane_kernels_for(frame_driver::simd_level_under_cap(cap));
}

using KernelCheck = test_support::KernelCheck<PlaneKernels, plane_kernels_under_cap,
                                              yc48_kernels::scalar_plane_kernels>;

TEST_P(KernelCheck, SplitPlanes) {
    // Each length from simd_lengths is tried in turn, with fresh random data for every length.
    for (int32_t n : test_support::simd_lengths()) {
        const std::vector<PixelYC> pixels = random_pixels(random_, n);
        std::vector<Guarded<int16_t>> want;
        for (int p = 0; p < 3; ++p) {
            want.emplace_back(n, random_plane(random_, n + 2 * guard));
        }
        // Copying after filling makes both outputs start byte-identical, guards included.
        // Comparing .all then catches writes outside the n elements as well as wrong samples.
        std::vector<Guarded<int16_t>> got = want;
        // The plain loops fill want and the variant under test fills got from the same pixels.
        plain_.split_planes(pixels.data(), n, want[0].data(), want[1].data(), want[2].data());
        variant_->split_planes(pixels.data(), n, got[0].data(), got[1].data(), got[2].data());
        for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(want[p].all, got[p].all)
                << n << " pixels, plane " << p << ": " << first_difference(want[p].all, got[p].all);
        }
    }
}

TEST_P(KernelCheck, MergePlanes) {
    for (int32_t n : test_support::simd_lengths()) {
        // The input planes hold exactly n samples, with no slack after them.
        const std::vector<int16_t> planes[3] = {random_plane(random_, n), random_plane(random_, n),
                                                random_plane(random_, n)};
        // The destination pixels start with random content, guards included, so a variant must
        // write every sample of each of the n pixels to match the plain loops.
        Guarded<PixelYC> want(n, random_pixels(random_, n + 2 * guard));
        Guarded<PixelYC> got = want;
        plain_.merge_planes(want.data(), planes[0].data(), planes[1].data(), planes[2].data(), n);
        variant_->merge_planes(got.data(), planes[0].data(), planes[1].data(), planes[2].data(), n);
        ASSERT_EQ(want.all, got.all) << n << " pixels: " << first_difference(want.all, got.all);
    }
}

TEST_P(KernelCheck, GatherLuma) {
    for (int32_t n : test_support::simd_lengths()) {
        const std::vector<PixelYC> pixels = random_pixels(random_, n);
        // Only the output plane has guards; the pixels are read from a vector of exactly n
        // elements.
        Guarded<int16_t> want(n, random_plane(random_, n + 2 * guard));
        Guarded<int16_t> got = want;
        plain_.gather_luma(pixels.data(), n, want.data());
        variant_->gather_luma(pixels.data(), n, got.data());
        ASSERT_EQ(want.all, got.all) << n << " pixels: " << first_difference(want.all, got.all);
    }
}

// Only the Y of the run's pixels changes: Cb, Cr and the guards stay.
TEST_P(KernelCheck, ScatterLuma) {
    // Whole pixels are compared, not only Y, and this is what checks the rule stated above the
    // test.
    for (int32_t n : test_support::simd_lengths()) {
        const std::vector<int16_t> luma = random_plane(random_, n);
        Guarded<PixelYC> want(n, random_pixels(random_, n + 2 * guard));
        Guarded<PixelYC> got = want;
        plain_.scatter_luma(want.data(), luma.data(), n);
        variant_->scatter_luma(got.data(), luma.data(), n);
        ASSERT_EQ(want.all, got.all) << n << " pixels: " << first_difference(want.all, got.all);
    }
}

INSTANTIATE_KERNEL_CHECK(KernelCheck);

// Every level has plane and RGBA kernels of its own: each level up to the
// CPU's gets its own tables, and a cap never raises the choice above the CPU.
TEST(KernelSelection, CapsSelectTheRungsOfTheLadder) {
    using frame_driver::SimdLevel;
    const SimdLevel cpu = frame_driver::cpu_simd_level();
    for (SimdLevel level :
         {SimdLevel::scalar, SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512}) {
        // The expected level is the lower of the requested level and the CPU's, by the enum's
        // order. On a CPU whose widest level is SimdLevel::avx2, a request for avx512 must give
        // the tables named after avx2.
        const SimdLevel expected = level < cpu ? level : cpu;
        // Each table's name field is compared with a level's name, so the check sees which table
        // was chosen.
        EXPECT_STREQ(plane_kernels_under_cap(frame_driver::simd_level_name(level)).name,
                     frame_driver::simd_level_name(expected));
        // The RGBA tables are picked directly by level, so the clamping to the CPU is done here in
        // the test.
        EXPECT_STREQ(yc48_kernels::rgba_kernels_for(level < cpu ? level : cpu).name,
                     frame_driver::simd_level_name(expected));
    }
    // A null cap sets no limit, so the CPU's widest level is chosen.
    EXPECT_STREQ(plane_kernels_under_cap(nullptr).name, frame_driver::simd_level_name(cpu));
    EXPECT_STREQ(plane_kernels_under_cap("AVX2").name, "scalar");
}

}  // namespace
