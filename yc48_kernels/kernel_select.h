// SPDX-License-Identifier: GPL-2.0-or-later
// The one selector of every filter's kernels, filled as a ladder: the plain
// table first, then each instruction set the CPU offers, up to the cap the
// environment variable YC_SIMD_CAP names (so that tests can force each
// path), overrides the table with its own variant. A filter names its
// rungs; the plane kernels of the level come from this layer. The tables
// are filled once, and the frame path never asks the CPU again.
#pragma once

#include <array>
#include <cstdlib>
#include <type_traits>

#include "frame_driver/simd_level.h"
#include "yc48_kernels/plane_kernels.h"

namespace yc48_kernels {

using frame_driver::SimdLevel;

inline constexpr int simd_level_count = static_cast<int>(SimdLevel::avx512) + 1;

// A filter's kernel tables by rung: scalar, sse2, avx2, avx512. A rung the
// filter has no variant for is null; the CPUs of that level run the rung
// below. Every table has a member `const PlaneKernels* planes`.
template <class Table>
using KernelLadder = std::array<const Table*, simd_level_count>;

// The plane kernels of `level`.
const PlaneKernels& plane_kernels_for(SimdLevel level);

template <class Table>
Table fill_kernels(const KernelLadder<Table>& ladder, SimdLevel level) {
    Table table = *ladder[0];
    for (int rung = 1; rung <= static_cast<int>(level); ++rung) {
        if (ladder[rung] != nullptr) {
            table = *ladder[rung];
        }
    }
    table.planes = &plane_kernels_for(level);
    return table;
}

// A rung of the x86 instruction sets: the table where the build has it,
// null elsewhere.
#if defined(__x86_64__) || defined(__i386__)
#define X86_RUNG(table) (&(table))
#else
#define X86_RUNG(table) nullptr
#endif

// One filled table for each level, and the one this process uses.
template <class Table>
class KernelSelector {
public:
    explicit KernelSelector(const KernelLadder<Table>& ladder) {
        for (int level = 0; level < simd_level_count; ++level) {
            tables_[level] = fill_kernels(ladder, static_cast<SimdLevel>(level));
        }
        process_ = &under_cap(std::getenv("YC_SIMD_CAP"));
    }

    // The widest variant this CPU runs, never above the cap `cap` ("scalar",
    // "sse2", "avx2", "avx512"; null or empty: no cap; anything else: the
    // plain code). Tests and benchmarks use it to reach every path.
    const Table& under_cap(const char* cap) const {
        return tables_[static_cast<int>(frame_driver::simd_level_under_cap(cap))];
    }

    // The variant for this process: under the cap in YC_SIMD_CAP as it was
    // when the selector was made.
    const Table& for_process() const {
        return *process_;
    }

private:
    std::array<Table, simd_level_count> tables_{};
    const Table* process_ = nullptr;
};

// The selector of the ladder `Rungs`, made on first use.
template <const auto& Rungs>
const auto& selector() {
    using Table = std::remove_cvref_t<decltype(*Rungs[0])>;
    static const KernelSelector<Table> kernels(Rungs);
    return kernels;
}

}  // namespace yc48_kernels
