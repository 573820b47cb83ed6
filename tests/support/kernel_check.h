// SPDX-License-Identifier: GPL-2.0-or-later
// The checkasm-style runner of every kernel table (the plane kernels and
// each filter's): for each instruction set, the variant the selector hands
// out at that level is run beside the plain table on copies of the same
// inputs (simd_harness.h), and a level this CPU does not offer, or for
// which the table has no variant of its own, is skipped with the reason.
// Every table's suite is named KernelCheck, its cases Paths/…/<set>, and
// its selector is checked by KernelSelection.
#pragma once

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "frame_driver/simd_level.h"
#include "yc48_kernels/kernel_select.h"

namespace test_support {

using frame_driver::SimdLevel;

// `Select(cap)` is the table's selector under a cap, `Plain` its plain table.
template <class Table, const Table& (*Select)(const char*), const Table& Plain>
class KernelCheck : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const Table& kernels = Select(GetParam());
        if (std::string(kernels.name) != GetParam()) {
            GTEST_SKIP() << "no " << GetParam() << " variant here: this CPU's widest set is "
                         << frame_driver::simd_level_name(frame_driver::cpu_simd_level())
                         << ", and the selector gives " << kernels.name;
        }
        variant_ = &kernels;
    }

    const Table& plain_ = Plain;
    const Table* variant_ = nullptr;
    std::mt19937 random_{71};
};

#define INSTANTIATE_KERNEL_CHECK(Check)                          \
    INSTANTIATE_TEST_SUITE_P(                                    \
        Paths, Check, testing::Values("sse2", "avx2", "avx512"), \
        [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); })

// What a selector hands out for each cap: the table of the highest rung at
// or below both the cap and the CPU's level (`rungs` names the table's
// rungs, null where it has none), with the plane kernels of that level; no
// cap, an empty one and "avx512" leave the CPU's level, and a cap that names
// no level gives the plain table.
template <class Table>
void expect_caps_select_rungs(const Table& (*select)(const char*),
                              const std::array<const char*, 4>& rungs) {
    const int cpu = static_cast<int>(frame_driver::cpu_simd_level());
    struct CapCase {
        const char* cap;
        int level;
    };
    const CapCase cases[] = {{nullptr, 3}, {"", 3},       {"avx512", 3}, {"avx2", 2},
                             {"sse2", 1},  {"scalar", 0}, {"AVX2", 0},   {"avx", 0}};
    for (const CapCase& c : cases) {
        const int level = std::min(c.level, cpu);
        int rung = level;
        while (rungs[rung] == nullptr) {
            --rung;
        }
        const Table& table = select(c.cap);
        EXPECT_STREQ(table.name, rungs[rung]) << "cap " << (c.cap ? c.cap : "(none)");
        EXPECT_STREQ(table.planes->name,
                     frame_driver::simd_level_name(static_cast<SimdLevel>(level)))
            << "cap " << (c.cap ? c.cap : "(none)");
    }
}

}  // namespace test_support
