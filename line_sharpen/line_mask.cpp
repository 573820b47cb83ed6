/*
 * Builds LineMask values. flag_count sizes a rows × columns byte grid, clamping negative sizes to
 * zero and reporting overflow as empty. allocate_mask takes the bytes from a FlagAllocator.
 * make_line_mask zero-fills the new flags, and copy_line_mask copies them from an existing mask.
 * Both failures, size and memory, come back as an empty optional.
 */
#include "line_sharpen/line_mask.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace line_sharpen {

std::unique_ptr<std::uint8_t[]> allocate_flags(std::size_t count) noexcept
{
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[count]);
}

// Each factor is below 2^31, so the 64-bit product cannot overflow. It can only exceed size_t on
// 32-bit targets, for example 70000 × 70000.
std::optional<std::size_t> flag_count(std::int32_t rows, std::int32_t columns)
{
    const std::uint64_t product = static_cast<std::uint64_t>(std::max(rows, 0)) *
                                  static_cast<std::uint64_t>(std::max(columns, 0));
    if (product > std::numeric_limits<std::size_t>::max())
        return std::nullopt;
    return static_cast<std::size_t>(product);
}

namespace {

std::optional<LineMask> allocate_mask(std::int32_t rows, std::int32_t columns, const FlagAllocator& allocate)
{
    const std::optional<std::size_t> count = flag_count(rows, columns);
    if (!count)
        return std::nullopt;
    LineMask mask;
    mask.rows = std::max(rows, 0);
    mask.columns = std::max(columns, 0);
    mask.flags = allocate(*count);
    // A null from the allocator drops the whole mask, so no mask is returned without flags.
    if (!mask.flags)
        return std::nullopt;
    return mask;
}

}  // namespace

std::optional<LineMask> make_line_mask(std::int32_t rows, std::int32_t columns, const FlagAllocator& allocate)
{
    std::optional<LineMask> mask = allocate_mask(rows, columns, allocate);
    // flag_count cannot be empty here, because allocate_mask has already succeeded with the same
    // sizes.
    if (mask)
        std::memset(mask->flags.get(), 0, *flag_count(rows, columns));
    return mask;
}

std::optional<LineMask> copy_line_mask(const LineMask& mask, const FlagAllocator& allocate)
{
    std::optional<LineMask> copy = allocate_mask(mask.rows, mask.columns, allocate);
    if (copy)
        std::memcpy(copy->flags.get(), mask.flags.get(), *flag_count(mask.rows, mask.columns));
    return copy;
}

}  // namespace line_sharpen
