#include <algorithm>
#include <cstring>

#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

// Visiting the centres of a row in increasing order stores into each flag of
// the row and the row above several times; the last store comes from the
// highest centre column that reaches the flag. For flag c that centre is
// c + 1 and its block spans columns c .. c + 2, except in the last two
// columns, whose block is the last one, columns width - 3 .. width - 1. Each
// flag is given that verdict directly, so no flag is stored twice. Flags are
// 0 or 1, so a block count (at most 9) fits a byte, and the loop becomes
// vector code of byte lanes.
void block_verdicts(const uint8_t* d0, const uint8_t* d1, const uint8_t* d2, int32_t width,
                    uint8_t* out) {
    const int32_t last_block = width - 3;
    for (int32_t c = 0; c <= last_block; ++c) {
        const auto count = static_cast<uint8_t>(d0[c] + d0[c + 1] + d0[c + 2] + d1[c] + d1[c + 1] +
                                                d1[c + 2] + d2[c] + d2[c + 1] + d2[c + 2]);
        out[c] = count >= 2 ? 1 : 0;
    }
    out[width - 2] = out[last_block];
    out[width - 1] = out[last_block];
}

}  // namespace line_sharpen
