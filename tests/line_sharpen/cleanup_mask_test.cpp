// SPDX-License-Identifier: GPL-2.0-or-later
#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/line_sharpen/line_frames.h"
#include "tests/line_sharpen/model/passes.h"

namespace {

using line_sharpen::LineMask;
using line_sharpen_test::mask_flags;
using line_sharpen_test::zeroed_mask;
using Cell = std::pair<int32_t, int32_t>;  // (row, column)

// A zeroed mask with a 1 at each (row, column) given; a repeated cell is simply set twice.
LineMask mask_with_marks(int32_t rows, int32_t columns, const std::vector<Cell>& marks) {
    LineMask mask = zeroed_mask(rows, columns);
    for (const auto& [r, c] : marks) {
        mask.row(r)[c] = 1;
    }
    return mask;
}

// Builds flags in row-major order, the order they are compared with mask_flags, with both corners
// inclusive.
std::vector<uint8_t> flags_of_rectangle(int32_t rows, int32_t columns, Cell top_left,
                                        Cell bottom_right) {
    std::vector<uint8_t> flags(static_cast<std::size_t>(rows) * columns, 0);
    for (int32_t r = top_left.first; r <= bottom_right.first; ++r) {
        for (int32_t c = top_left.second; c <= bottom_right.second; ++c) {
            flags[static_cast<std::size_t>(r) * columns + c] = 1;
        }
    }
    return flags;
}

struct CleanupExample {
    const char* name;
    std::vector<Cell> marks;
    Cell top_left;  // the cleaned mask is exactly this rectangle of ones
    Cell bottom_right;
};

// Traced with the net_effect rule: for the pair (3,3),(3,4), a flag's block holds both marks only
// when its top-left row is 1..3 and column 2..3. Row 5 clamps to block row 4, which misses row 3,
// and row 6 keeps its 0, leaving rows 1..3, columns 2..3.
TEST(CleanupMask, SevenBySevenExamples) {
    const CleanupExample examples[] = {
        {"horizontal pair in the middle", {{3, 3}, {3, 4}}, {1, 2}, {3, 3}},
        {"diagonal pair", {{3, 3}, {4, 4}}, {2, 2}, {3, 3}},
        {"pair near the first row and column", {{1, 1}, {1, 2}}, {0, 0}, {1, 1}},
        {"pair near the last row and column", {{5, 4}, {5, 5}}, {3, 3}, {5, 6}},
    };
    for (const CleanupExample& example : examples) {
        SCOPED_TRACE(example.name);
        LineMask mask = mask_with_marks(7, 7, example.marks);
        ASSERT_TRUE(line_sharpen::cleanup_mask(mask));
        EXPECT_EQ(mask_flags(mask),
                  flags_of_rectangle(7, 7, example.top_left, example.bottom_right));
    }
}

// No 3x3 block around one mark reaches the count of two, so every flag clears, corners and edges
// included.
TEST(CleanupMask, LoneMarkVanishes) {
    for (const Cell& mark : {Cell{0, 0}, Cell{3, 3}, Cell{5, 6}, Cell{0, 6}}) {
        LineMask mask = mask_with_marks(7, 7, {mark});
        ASSERT_TRUE(line_sharpen::cleanup_mask(mask));
        EXPECT_EQ(mask_flags(mask), std::vector<uint8_t>(49, 0))
            << mark.first << "," << mark.second;
    }
}

// Each flag is 1 with probability percent_marked/100; the seed makes every run the same.
std::vector<uint8_t> random_flags(std::size_t count, unsigned seed, int percent_marked) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<uint8_t> flags(count);
    for (auto& flag : flags) {
        flag = percent(random) < percent_marked ? 1 : 0;
    }
    return flags;
}

// Copies rows times columns flags, row-major, into the mask's flag storage.
LineMask mask_from_flags(int32_t rows, int32_t columns, const std::vector<uint8_t>& flags) {
    LineMask mask = zeroed_mask(rows, columns);
    std::copy(flags.begin(), flags.end(), mask.flags.get());
    return mask;
}

// With fewer than three rows or columns there is no 3x3 block to judge, so the call still succeeds
// and every flag, marked or not, is left as it was.
TEST(CleanupMask, NarrowOrLowMasksStayUnchanged) {
    const Cell sizes[] = {{0, 0}, {1, 1}, {2, 9}, {9, 2}, {1, 9}, {9, 1}, {2, 2}};
    for (const auto& [rows, columns] : sizes) {
        SCOPED_TRACE(testing::Message() << rows << "x" << columns);
        const std::vector<uint8_t> flags =
            random_flags(static_cast<std::size_t>(rows) * columns, 7, 50);
        LineMask mask = mask_from_flags(rows, columns, flags);
        ASSERT_TRUE(line_sharpen::cleanup_mask(mask));
        EXPECT_EQ(mask_flags(mask), flags);
    }
}

// The rule for the whole pass: flag (r, c) of rows 0..H-2 holds the verdict
// of the block whose top-left corner is (min(r, H-3), min(c, W-3)); row H-1
// keeps its value.
std::vector<uint8_t> net_effect(int32_t rows, int32_t columns, const std::vector<uint8_t>& before) {
    // Counts always read the original flags, never results already written by the pass.
    auto at = [&](int32_t r, int32_t c) {
        return before[static_cast<std::size_t>(r) * columns + c];
    };
    std::vector<uint8_t> after = before;
    // Each centre writes its own row and the row above, and centres stop at row H-2, so the last
    // row is never written.
    for (int32_t r = 0; r <= rows - 2; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            // The last centre to write (r, c) sits at (min(r+1, H-2), min(c+1, W-2)), whose block
            // starts one row and column up. For W = 7, c = 6 gives b = 4: the block over columns
            // 4..6 around centre 5.
            const int32_t a = std::min(r, rows - 3);
            const int32_t b = std::min(c, columns - 3);
            int count = 0;
            for (int32_t i = 0; i < 3; ++i) {
                for (int32_t j = 0; j < 3; ++j) {
                    count += at(a + i, b + j);
                }
            }
            // Two or more marks in the 3x3 block, centre included, keep a flag; fewer clear it.
            after[static_cast<std::size_t>(r) * columns + c] = count >= 2 ? 1 : 0;
        }
    }
    return after;
}

// The pass as a single thread would run it: six stores per centre, later
// stores replacing earlier ones.
std::vector<uint8_t> sequential_stores(int32_t rows, int32_t columns,
                                       const std::vector<uint8_t>& before) {
    // Verdicts come from before while stores go to after, so the pass judges every centre on a
    // snapshot, not on flags it has already rewritten.
    auto index = [&](int32_t r, int32_t c) { return static_cast<std::size_t>(r) * columns + c; };
    std::vector<uint8_t> after = before;
    for (int32_t r = 1; r <= rows - 2; ++r) {
        for (int32_t c = 1; c <= columns - 2; ++c) {
            int count = 0;
            for (int32_t i = -1; i <= 1; ++i) {
                for (int32_t j = -1; j <= 1; ++j) {
                    count += before[index(r + i, c + j)];
                }
            }
            const uint8_t verdict = count >= 2 ? 1 : 0;
            // All six stores of one centre carry the same verdict, so their order does not matter.
            // Across centres, row-major visiting lets later centres overwrite earlier ones.
            for (const Cell& cell : {Cell{r, c + 1}, Cell{r, c}, Cell{r, c - 1}, Cell{r - 1, c + 1},
                                     Cell{r - 1, c}, Cell{r - 1, c - 1}}) {
                after[index(cell.first, cell.second)] = verdict;
            }
        }
    }
    return after;
}

// Sizes run from a single centre (3x3) to long, narrow and wide masks. Each size and density gets
// its own seed from rows * 1000 + columns + percent.
TEST(CleanupMask, RandomMasksFollowTheVisitingOrder) {
    const Cell sizes[] = {{3, 3}, {3, 11}, {11, 3}, {7, 7}, {17, 23}, {40, 301}};
    const int percents[] = {5, 20, 50};
    for (const auto& [rows, columns] : sizes) {
        for (int percent : percents) {
            SCOPED_TRACE(testing::Message()
                         << rows << "x" << columns << ", " << percent << "% marked");
            const std::vector<uint8_t> before = random_flags(
                static_cast<std::size_t>(rows) * columns, rows * 1000 + columns + percent, percent);
            const std::vector<uint8_t> expected = net_effect(rows, columns, before);
            // Checks the closed-form rule against the store-by-store model before using it to
            // judge the real pass.
            ASSERT_EQ(sequential_stores(rows, columns, before), expected);
            LineMask mask = mask_from_flags(rows, columns, before);
            ASSERT_TRUE(line_sharpen::cleanup_mask(mask));
            EXPECT_EQ(mask_flags(mask), expected);
        }
    }
}

// An allocator returning an empty pointer stands for a failed snapshot. cleanup_mask must then
// report false with no flag changed, so the snapshot has to be taken before any write.
TEST(CleanupMask, FailedSnapshotLeavesTheMaskUnchanged) {
    const std::vector<uint8_t> before = random_flags(8 * 9, 3, 40);
    LineMask mask = mask_from_flags(8, 9, before);
    // A ScratchAllocator receives a byte count and returns owning storage; an empty pointer means
    // the allocation failed.
    const line_sharpen::ScratchAllocator out_of_memory = [](std::size_t) {
        return std::unique_ptr<uint8_t[]>();
    };
    EXPECT_FALSE(line_sharpen::cleanup_mask(mask, out_of_memory));
    EXPECT_EQ(mask_flags(mask), before);
}

}  // namespace
