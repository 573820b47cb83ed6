// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/line_sharpen/model/passes.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

std::optional<std::size_t> flag_count(int32_t rows, int32_t columns) {
    // After clamping both factors are at most 2^31 - 1, so the product fits in 64 bits; only the
    // size_t limit can fail, as 70000 × 70000 = 4.9e9 does where size_t is 32 bits.
    const uint64_t product =
        static_cast<uint64_t>(std::max(rows, 0)) * static_cast<uint64_t>(std::max(columns, 0));
    if (product > std::numeric_limits<std::size_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(product);
}

namespace {

std::optional<LineMask> allocate_mask(int32_t rows, int32_t columns,
                                      const ScratchAllocator& allocate) {
    const std::optional<std::size_t> count = flag_count(rows, columns);
    if (!count) {
        return std::nullopt;
    }
    LineMask mask;
    // rows and columns are clamped as flag_count clamped them, so row() never reaches past the
    // allocation.
    mask.rows = std::max(rows, 0);
    mask.columns = std::max(columns, 0);
    mask.flags = allocate(*count);
    // An allocator returning null yields an empty result rather than a mask without flags.
    if (!mask.flags) {
        return std::nullopt;
    }
    return mask;
}

}  // namespace

std::optional<LineMask> make_line_mask(int32_t rows, int32_t columns,
                                       const ScratchAllocator& allocate) {
    std::optional<LineMask> mask = allocate_mask(rows, columns, allocate);
    if (mask) {
        // Zeroes every flag; flag_count cannot fail here, as allocate_mask already called it with
        // the same sizes.
        std::memset(mask->flags.get(), 0, *flag_count(rows, columns));
    }
    return mask;
}

std::optional<LineMask> copy_line_mask(const LineMask& mask, const ScratchAllocator& allocate) {
    std::optional<LineMask> copy = allocate_mask(mask.rows, mask.columns, allocate);
    if (copy) {
        // Copies all rows × columns flags of the source into the new storage.
        std::memcpy(copy->flags.get(), mask.flags.get(), *flag_count(mask.rows, mask.columns));
    }
    return copy;
}

namespace {

// Columns handled per step of a row pass: their planes and window sums live
// on the stack and stay in L1.
constexpr int32_t chunk_columns = 256;

// The luminance of one chunk's three rows and the chroma of its centre row,
// each with one column of margin on either side.
struct ChunkPlanes {
    // Each plane holds the chunk's columns plus one to the left and right, read as the neighbours
    // of the chunk's first and last columns.
    int16_t above[chunk_columns + 2];
    int16_t centre[chunk_columns + 2];
    int16_t below[chunk_columns + 2];
    int16_t cb[chunk_columns + 2];
    int16_t cr[chunk_columns + 2];
};

// Y of at most chunk_columns + 2 consecutive pixels into a plane.
void copy_luma(const RowKernels& kernels, const PixelYC* pixels, int32_t count, int16_t* y) {
    kernels.planes->gather_luma(pixels, count, y);
}

// The snapshot rows still needed: the originals of the row above and of the
// centre row, which the previous and the current centre row overwrite; the
// row below is read from the mask itself, which no centre row has written yet.
class RollingSnapshot {
public:
    // Owns two rows of width bytes; row 0 must be kept before around(mask, 1) is asked for.
    explicit RollingSnapshot(std::unique_ptr<uint8_t[]> two_rows, int32_t width)
        : rows_(std::move(two_rows)), width_(width) {}

    void keep(const LineMask& mask, int32_t row) {
        // The slot follows the row's parity, so keeping row r overwrites the copy of row r - 2,
        // which no later call needs.
        std::memcpy(slot(row), mask.row(row), static_cast<std::size_t>(width_));
    }

    SnapshotRows around(const LineMask& mask, int32_t row) const {
        // Rows row - 1 and row differ in parity and never share a slot: at row 3, slot 0 holds row
        // 2 and slot 1 row 3, while row 4 comes straight from the mask.
        return {slot(row - 1), slot(row), mask.row(row + 1)};
    }

private:
    uint8_t* slot(int32_t row) const {
        return rows_.get() + (row & 1) * static_cast<std::size_t>(width_);
    }

    std::unique_ptr<uint8_t[]> rows_;
    int32_t width_;
};

}  // namespace

void detect_row(int32_t row, LineMask& mask, int32_t width, const DetectionThresholds& thresholds,
                const FrameInfo& frame, const RowKernels& kernels) {
    // Width 2 or less has no column with both a left and a right neighbour, so nothing is
    // examined; row itself must have a row above and below, since each chunk reads them.
    if (width - 1 <= 1) {
        return;
    }
    const std::ptrdiff_t buffer_width = frame.buffer_width;
    const PixelYC* row_start = frame.edit_frame + row * buffer_width;
    uint8_t* flags = mask.row(row);
    ChunkPlanes planes;
    const DetectionRows rows{planes.above, planes.centre, planes.below, planes.cb, planes.cr};
    // Columns 1 to width - 2 in chunks of up to 256: width 600 gives chunks starting at 1, 257 and
    // 513, the last holding 86 columns and ending at 598.
    for (int32_t first = 1; first < width - 1; first += chunk_columns) {
        const int32_t count = std::min(chunk_columns, width - 1 - first);
        const PixelYC* centre = row_start + first;
        // Starting one column left and taking count + 2 samples fills each plane's margins.
        copy_luma(kernels, centre - buffer_width - 1, count + 2, planes.above);
        kernels.planes->split_planes(centre - 1, count + 2, planes.centre, planes.cb, planes.cr);
        copy_luma(kernels, centre + buffer_width - 1, count + 2, planes.below);
        // The kernel writes only flags first to first + count - 1 of this row.
        kernels.mark_line_pixels(rows, count, thresholds, flags + first);
    }
}

void cleanup_row(int32_t row, int32_t last_column, const SnapshotRows& snapshot, LineMask& mask,
                 const RowKernels& kernels) {
    // last_column 1 or less means fewer than three columns, which block_verdicts is never given.
    if (last_column <= 1) {
        return;
    }
    const int32_t width = last_column + 1;
    // The verdicts go into the row above and are then copied into the centre row, so both end up
    // holding them; this is why cleanup_mask reads the original flags of these two rows from its
    // snapshot.
    kernels.block_verdicts(snapshot.above, snapshot.centre, snapshot.below, width,
                           mask.row(row - 1));
    std::memcpy(mask.row(row), mask.row(row - 1), static_cast<std::size_t>(width));
}

bool cleanup_mask(LineMask& mask, const ScratchAllocator& allocate, const RowKernels& kernels) {
    if (mask.rows < 3 || mask.columns < 3) {
        return true;
    }
    // Two rows of scratch; when they cannot be allocated the mask is left as it was and false is
    // returned.
    std::unique_ptr<uint8_t[]> two_rows = allocate(2 * static_cast<std::size_t>(mask.columns));
    if (!two_rows) {
        return false;
    }
    RollingSnapshot snapshot(std::move(two_rows), mask.columns);
    // Row 0 is kept first because around(mask, 1) reads its slot.
    snapshot.keep(mask, 0);
    for (int32_t row = 1; row <= mask.rows - 2; ++row) {
        // The centre row is copied before cleanup_row overwrites it.
        snapshot.keep(mask, row);
        cleanup_row(row, mask.columns - 1, snapshot.around(mask, row), mask, kernels);
    }
    return true;
}

void sharpen_row(int32_t row, const LineMask& mask, int32_t height, int32_t width,
                 const SharpenGains& gains, const FrameInfo& frame, const RowKernels& kernels) {
    if (width <= 0) {
        return;
    }
    const std::ptrdiff_t buffer_width = frame.buffer_width;
    const PixelYC* window_rows[window_size];
    for (int32_t i = 0; i < window_size; ++i) {
        // Row indices run from row - window_radius onward, each passed through window_index with
        // the height before it is read.
        window_rows[i] =
            frame.edit_frame + window_index(row - window_radius + i, height) * buffer_width;
    }
    const uint8_t* flags = mask.row(row);
    // Per chunk, one sum for each column plus window_radius extra on either side.
    int32_t window_columns[chunk_columns + 2 * window_radius];
    int16_t luma[chunk_columns];
    for (int32_t first = 0; first < width; first += chunk_columns) {
        const int32_t count = std::min(chunk_columns, width - first);
        copy_luma(kernels, window_rows[window_radius] + first, count, luma);
        // Each sum adds the Y of all window rows in one column, taken through window_index with
        // the width; the sums are rebuilt for every chunk, margins included.
        for (int32_t i = 0; i < count + 2 * window_radius; ++i) {
            const int32_t column = window_index(first - window_radius + i, width);
            int32_t sum = 0;
            for (const PixelYC* source_row : window_rows) {
                sum += source_row[column].y;
            }
            window_columns[i] = sum;
        }
        // Reads the centre row from edit_frame and writes work_frame, so no row's output feeds
        // another row's input.
        kernels.sharpen_pixels(window_rows[window_radius] + first, luma,
                               frame.work_frame + row * buffer_width + first, flags + first,
                               window_columns, count, gains);
    }
}

void paint_adjust(const LineMask& mask, int32_t height, int32_t width, const FrameInfo& frame,
                  const RowKernels& kernels) {
    for (int32_t r = 0; r < height; ++r) {
        // The row offset is formed in ptrdiff_t, so r × buffer_width is not computed in int32.
        const std::ptrdiff_t row_offset = static_cast<std::ptrdiff_t>(r) * frame.buffer_width;
        kernels.paint_pixels(frame.edit_frame + row_offset, frame.work_frame + row_offset,
                             mask.row(r), width);
    }
}

}  // namespace line_sharpen
