// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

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

}  // namespace line_sharpen
