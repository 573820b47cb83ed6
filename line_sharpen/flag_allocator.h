#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace line_sharpen {

// Hands out `count` uninitialised bytes (the frame driver's scratch, or mask
// flags), or nullptr when memory is short.
using FlagAllocator = std::function<std::unique_ptr<uint8_t[]>(std::size_t count)>;

// The default FlagAllocator: plain operator new[] that reports failure as nullptr.
std::unique_ptr<uint8_t[]> allocate_flags(std::size_t count) noexcept;

}  // namespace line_sharpen
