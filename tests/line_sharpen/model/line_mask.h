// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "line_sharpen/scratch_allocator.h"

namespace line_sharpen {

// The whole-frame mask of the row passes and the plain passes, which the
// tests and benchmarks use. The plug-in keeps no whole-frame mask.

// One byte flag per pixel (0 ordinary, 1 line pixel), stored row after row.
struct LineMask {
    int32_t rows = 0;
    int32_t columns = 0;
    std::unique_ptr<uint8_t[]> flags;

    uint8_t* row(int32_t r) {
        return flags.get() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    }
    const uint8_t* row(int32_t r) const {
        return flags.get() + static_cast<std::size_t>(r) * static_cast<std::size_t>(columns);
    }
};

// rows × columns as a byte count; empty when it does not fit in size_t
// (possible on 32-bit builds). Negative sizes count as 0.
std::optional<std::size_t> flag_count(int32_t rows, int32_t columns);

// A zeroed mask, or empty when the flags cannot be allocated.
std::optional<LineMask> make_line_mask(int32_t rows, int32_t columns,
                                       const ScratchAllocator& allocate = allocate_scratch);

// A copy of `mask` with the same flags, or empty when it cannot be allocated.
std::optional<LineMask> copy_line_mask(const LineMask& mask,
                                       const ScratchAllocator& allocate = allocate_scratch);

}  // namespace line_sharpen
