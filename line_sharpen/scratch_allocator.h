// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace line_sharpen {

// Hands out `count` uninitialised bytes for scratch rows (the bands' rows of
// the frame driver, a whole-frame mask of the reference passes), or nullptr
// when memory is short. Tests pass their own to make allocation fail.
using ScratchAllocator = std::function<std::unique_ptr<uint8_t[]>(std::size_t count)>;

// The default ScratchAllocator: plain operator new[] that reports failure as
// nullptr.
std::unique_ptr<uint8_t[]> allocate_scratch(std::size_t count) noexcept;

}  // namespace line_sharpen
