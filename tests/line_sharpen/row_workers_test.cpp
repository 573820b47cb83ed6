/*
 * Checks two scheduling helpers by their properties rather than fixed tables. For each thread
 * limit, row_worker_count must never fall as the estimated work grows and must stay between 1 and
 * that limit. column_block must split a column range among workers like a static schedule, checked
 * across offsets, widths and worker counts.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "line_sharpen/row_workers.h"
#include "test_frame.h"

namespace {

using line_sharpen::column_block;
using line_sharpen::ColumnBlock;
using line_sharpen::row_worker_count;

TEST(RowWorkerCount, StaysBetweenOneAndTheThreadLimitAndGrowsWithTheWork)
{
    // The negative and extreme int64 estimates make sure the count still stays at least 1
    // (previous starts at 1) and cannot overflow at either end.
    const std::int64_t work[] = {std::numeric_limits<std::int64_t>::min(), -1, 0, 1, 5'000, 20'000, 100'000,
                                 1'000'000, std::numeric_limits<std::int64_t>::max()};
    for (int limit : {1, 2, 3, 8, 13}) {
        line_sharpen_test::ThreadCount scope(limit);
        int previous = 1;
        for (std::int64_t nanoseconds : work) {
            SCOPED_TRACE(testing::Message() << nanoseconds << " ns, limit " << limit);
            const int workers = row_worker_count(nanoseconds);
            EXPECT_GE(workers, previous);
            EXPECT_LE(workers, limit);
            previous = workers;
        }
        EXPECT_EQ(row_worker_count(0), 1);
        EXPECT_EQ(row_worker_count(std::numeric_limits<std::int64_t>::max()), limit);
    }
}

// The blocks of a static schedule: contiguous, in worker order, covering the
// range exactly, sizes differing by at most one with the larger ones first.
TEST(ColumnBlock, SplitsLikeAStaticSchedule)
{
    for (std::int32_t first : {0, 1}) {
        for (std::int32_t columns = 0; columns <= 70; ++columns) {
            for (int workers = 1; workers <= 13; ++workers) {
                SCOPED_TRACE(testing::Message() << columns << " columns from " << first << ", " << workers
                                                << " workers");
                std::int32_t next = first;
                // Starting at the full width lets the first block take any size, and each later
                // block may not exceed the one before it, so 10 columns over 3 workers must come
                // out as 4, 3, 3.
                std::int32_t previous_size = columns;
                for (int worker = 0; worker < workers; ++worker) {
                    const ColumnBlock block = column_block(first, columns, worker, workers);
                    ASSERT_EQ(block.begin, next);
                    const std::int32_t size = block.end - block.begin;
                    ASSERT_GE(size, columns / workers);
                    ASSERT_LE(size, columns / workers + 1);
                    ASSERT_LE(size, previous_size);
                    previous_size = size;
                    next = block.end;
                }
                ASSERT_EQ(next, first + columns);
            }
        }
    }
}

}  // namespace
