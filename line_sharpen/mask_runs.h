#ifndef LINE_SHARPEN_MASK_RUNS_H
#define LINE_SHARPEN_MASK_RUNS_H

#include <cstdint>
#include <cstring>

namespace line_sharpen {

// The first column in [begin, end) whose flag is not 0, or end. Flags are
// scanned eight at a time, since most of a mask is 0.
inline std::int32_t next_marked(const std::uint8_t* flags, std::int32_t begin, std::int32_t end)
{
    std::int32_t c = begin;
    while (end - c >= 8) {
        std::uint64_t eight;
        std::memcpy(&eight, flags + c, sizeof eight);
        if (eight != 0)
            break;
        c += 8;
    }
    while (c < end && flags[c] == 0)
        ++c;
    return c;
}

// The first column in [begin, end) whose flag is 0, or end.
inline std::int32_t next_unmarked(const std::uint8_t* flags, std::int32_t begin, std::int32_t end)
{
    std::int32_t c = begin;
    while (c < end && flags[c] != 0)
        ++c;
    return c;
}

}  // namespace line_sharpen

#endif
