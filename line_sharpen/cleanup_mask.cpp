#include <algorithm>

#include "line_sharpen/passes.h"
#include "line_sharpen/row_workers.h"

namespace line_sharpen {

namespace {

// Marks in the snapshot's 3x3 block centred at (row, column).
std::int32_t block_count(const LineMask& snapshot, std::int32_t row, std::int32_t column)
{
    std::int32_t count = 0;
    for (std::int32_t r = row - 1; r <= row + 1; ++r) {
        const std::uint8_t* flags = snapshot.row(r);
        count += flags[column - 1] + flags[column] + flags[column + 1];
    }
    return count;
}

}  // namespace

// Visiting the centres of a row in increasing order stores into each flag of
// rows `row` - 1 and `row` several times; the last store comes from the
// highest centre column that reaches it, min(column + 1, last_column - 1).
// Each flag is given that verdict directly, so every flag has one writer and
// the result does not depend on how the columns are split among workers.
void cleanup_row(std::int32_t row, std::int32_t last_column, const LineMask& snapshot, LineMask& mask)
{
    if (last_column <= 1)
        return;
    std::uint8_t* above = mask.row(row - 1);
    std::uint8_t* centre = mask.row(row);

#pragma omp parallel for schedule(static) num_threads(row_worker_count(last_column + 1))
    for (std::int32_t c = 0; c <= last_column; ++c) {
        const std::int32_t deciding_centre = std::min(c + 1, last_column - 1);
        const std::uint8_t verdict = block_count(snapshot, row, deciding_centre) >= 2 ? 1 : 0;
        centre[c] = verdict;
        above[c] = verdict;
    }
}

bool cleanup_mask(LineMask& mask, const FlagAllocator& allocate)
{
    if (mask.rows < 3 || mask.columns < 3)
        return true;
    const std::optional<LineMask> snapshot = copy_line_mask(mask, allocate);
    if (!snapshot)
        return false;
    for (std::int32_t row = 1; row <= mask.rows - 2; ++row)
        cleanup_row(row, mask.columns - 1, *snapshot, mask);
    return true;
}

}  // namespace line_sharpen
