/*
 * The default FlagAllocator: nothrow new[], so allocation failure returns nullptr instead of
 * throwing.
 */
#include "line_sharpen/flag_allocator.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace line_sharpen {

std::unique_ptr<uint8_t[]> allocate_flags(std::size_t count) noexcept {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[count]);
}

}  // namespace line_sharpen
