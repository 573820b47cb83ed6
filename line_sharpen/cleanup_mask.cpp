#include <algorithm>
#include <cstring>

#include "line_sharpen/passes.h"
#include "line_sharpen/row_workers.h"

namespace line_sharpen {

namespace {

// Flags are 0 or 1, so a block count (at most 9) fits a byte; keeping the
// sum in bytes lets the loop below use all sixteen lanes of a vector.
std::uint8_t block_verdict(const std::uint8_t* s0, const std::uint8_t* s1, const std::uint8_t* s2, std::int32_t b)
{
    const auto count = static_cast<std::uint8_t>(s0[b] + s0[b + 1] + s0[b + 2] + s1[b] + s1[b + 1] + s1[b + 2] +
                                                 s2[b] + s2[b + 1] + s2[b + 2]);
    return count >= 2 ? 1 : 0;
}

constexpr std::int32_t chunk_columns = 512;

// Visiting the centres of a row in increasing order stores into each flag of
// the row and the row above several times; the last store comes from the
// highest centre column that reaches the flag. For flag c that centre is
// c + 1 and its block spans columns c .. c + 2, except in the last two
// columns, whose block is the last one, columns width - 3 .. width - 1. Each
// flag is given that verdict directly, so every flag has one writer and the
// result does not depend on how the columns are split among workers. The
// three-row column sums are formed once per column and each used by three
// blocks.
void cleanup_columns(const SnapshotRows& snapshot, std::uint8_t* above, std::uint8_t* centre,
                     std::int32_t begin, std::int32_t end, std::int32_t width)
{
    const std::uint8_t* s0 = snapshot.above;
    const std::uint8_t* s1 = snapshot.centre;
    const std::uint8_t* s2 = snapshot.below;
    const std::int32_t last_block = width - 3;
    const std::int32_t own_blocks_end = std::min(end, last_block + 1);
    std::uint8_t column_sums[chunk_columns + 2];
    for (std::int32_t first = begin; first < own_blocks_end; first += chunk_columns) {
        const std::int32_t count = std::min(chunk_columns, own_blocks_end - first);
        for (std::int32_t i = 0; i < count + 2; ++i)
            column_sums[i] = static_cast<std::uint8_t>(s0[first + i] + s1[first + i] + s2[first + i]);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto block = static_cast<std::uint8_t>(column_sums[i] + column_sums[i + 1] + column_sums[i + 2]);
            const std::uint8_t v = block >= 2 ? 1 : 0;
            above[first + i] = v;
            centre[first + i] = v;
        }
    }
    if (end > last_block + 1) {
        const std::uint8_t v = block_verdict(s0, s1, s2, last_block);
        for (std::int32_t c = std::max(begin, last_block + 1); c < end; ++c) {
            above[c] = v;
            centre[c] = v;
        }
    }
}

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

void cleanup_row_with_workers(int workers, std::int32_t row, std::int32_t last_column,
                              const SnapshotRows& snapshot, LineMask& mask)
{
    if (last_column <= 1)
        return;
    std::uint8_t* above = mask.row(row - 1);
    std::uint8_t* centre = mask.row(row);
    const std::int32_t width = last_column + 1;
    for_column_blocks(0, width, workers, [&](std::int32_t begin, std::int32_t end) {
        cleanup_columns(snapshot, above, centre, begin, end, width);
    });
}

void cleanup_row(std::int32_t row, std::int32_t last_column, const SnapshotRows& snapshot, LineMask& mask)
{
    const std::int64_t columns = std::max(last_column + 1, 0);
    cleanup_row_with_workers(row_worker_count(columns * cleanup_picoseconds_per_column / 1000), row, last_column,
                             snapshot, mask);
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
