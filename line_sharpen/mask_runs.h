// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace line_sharpen {

// The first column in [begin, end) whose flag is not 0, or end. Flags are
// scanned eight at a time, since most of a mask is 0.
inline int32_t next_marked(const uint8_t* flags, int32_t begin, int32_t end) {
    int32_t c = begin;
    while (end - c >= 8) {
        uint64_t eight;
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
inline int32_t next_unmarked(const uint8_t* flags, int32_t begin, int32_t end) {
    int32_t c = begin;
    while (c < end && flags[c] != 0)
        ++c;
    return c;
}

// Calls visit(c) for every column c in [begin, end) whose flag is not 0, in
// increasing order. Eight flags are read as one word and its set bytes
// visited in turn, which spares a test per column on the mostly empty mask.
template <typename Visit>
void for_each_marked(const uint8_t* flags, int32_t begin, int32_t end, const Visit& visit) {
    int32_t c = begin;
    if constexpr (std::endian::native == std::endian::little) {
        for (; end - c >= 8; c += 8) {
            uint64_t eight;
            std::memcpy(&eight, flags + c, sizeof eight);
            while (eight != 0) {
                visit(c + std::countr_zero(eight) / 8);
                // Clears the whole lowest non-zero byte, whatever its value.
                eight &= ~(uint64_t{0xff} << (std::countr_zero(eight) / 8 * 8));
            }
        }
    }
    for (; c < end; ++c)
        if (flags[c] != 0)
            visit(c);
}

}  // namespace line_sharpen
