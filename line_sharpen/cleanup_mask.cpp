#include <algorithm>
#include <cstring>

#include "line_sharpen/passes.h"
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
void block_verdicts(const std::uint8_t* d0, const std::uint8_t* d1, const std::uint8_t* d2, std::int32_t width,
                    std::uint8_t* out)
{
    const std::int32_t last_block = width - 3;
    for (std::int32_t c = 0; c <= last_block; ++c) {
        const auto count = static_cast<std::uint8_t>(d0[c] + d0[c + 1] + d0[c + 2] + d1[c] + d1[c + 1] + d1[c + 2] +
                                                     d2[c] + d2[c + 1] + d2[c + 2]);
        out[c] = count >= 2 ? 1 : 0;
    }
    out[width - 2] = out[last_block];
    out[width - 1] = out[last_block];
}

namespace {

// The snapshot rows still needed: the originals of the row above and of the
// centre row, which the previous and the current centre row overwrite; the
// row below is read from the mask itself, which no centre row has written yet.
class RollingSnapshot {
public:
    explicit RollingSnapshot(std::unique_ptr<std::uint8_t[]> two_rows, std::int32_t width)
        : rows_(std::move(two_rows)), width_(width)
    {
    }

    void keep(const LineMask& mask, std::int32_t row)
    {
        std::memcpy(slot(row), mask.row(row), static_cast<std::size_t>(width_));
    }

    SnapshotRows around(const LineMask& mask, std::int32_t row) const
    {
        return {slot(row - 1), slot(row), mask.row(row + 1)};
    }

private:
    std::uint8_t* slot(std::int32_t row) const { return rows_.get() + (row & 1) * static_cast<std::size_t>(width_); }

    std::unique_ptr<std::uint8_t[]> rows_;
    std::int32_t width_;
};

}  // namespace

void cleanup_row(std::int32_t row, std::int32_t last_column, const SnapshotRows& snapshot, LineMask& mask)
{
    if (last_column <= 1)
        return;
    const std::int32_t width = last_column + 1;
    block_verdicts(snapshot.above, snapshot.centre, snapshot.below, width, mask.row(row - 1));
    std::memcpy(mask.row(row), mask.row(row - 1), static_cast<std::size_t>(width));
}

bool cleanup_mask(LineMask& mask, const FlagAllocator& allocate)
{
    if (mask.rows < 3 || mask.columns < 3)
        return true;
    std::unique_ptr<std::uint8_t[]> two_rows = allocate(2 * static_cast<std::size_t>(mask.columns));
    if (!two_rows)
        return false;
    RollingSnapshot snapshot(std::move(two_rows), mask.columns);
    snapshot.keep(mask, 0);
    for (std::int32_t row = 1; row <= mask.rows - 2; ++row) {
        snapshot.keep(mask, row);
        cleanup_row(row, mask.columns - 1, snapshot.around(mask, row), mask);
    }
    return true;
}

}  // namespace line_sharpen
