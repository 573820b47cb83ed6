// SPDX-License-Identifier: GPL-2.0-or-later
#include "line_sharpen/scratch_allocator.h"

#include <new>

namespace line_sharpen {

// Nothrow new yields nullptr on failure instead of throwing; the bytes stay uninitialised.
std::unique_ptr<uint8_t[]> allocate_scratch(std::size_t count) noexcept {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[count]);
}

}  // namespace line_sharpen
