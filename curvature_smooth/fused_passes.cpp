// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/fused_passes.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace curvature_smooth {
namespace {

// One worker's planar rows live on its stack: 48 KiB, well within the
// smallest thread stack a host gives its workers. Row lengths are whole
// multiples of row_alignment samples (64 bytes), so that every row of the
// 64-byte aligned storage starts on a cache line.
constexpr int32_t stack_samples = 24576;
constexpr int32_t row_alignment = 32;

// Rows of one plane per group: three per pass level below the last, the
// frame's first and last row (fixed through every pass), and the output.
constexpr int32_t rows_per_plane(int32_t passes) {
    return 3 * passes + 3;
}

int32_t row_length(int32_t planes, int32_t passes) {
    const int32_t length = stack_samples / (planes * rows_per_plane(passes));
    return length / row_alignment * row_alignment;
}

// The planar rows of every level of one tile. Row r of level k sits in slot
// r % 3 of that level; rows 0 and height - 1 have their own slots, shared by
// all levels, as no pass changes them.
class LevelRows {
public:
    LevelRows(int16_t* storage, int32_t passes, int32_t length, int32_t height)
        : storage_(storage), passes_(passes), length_(length), height_(height) {}

    int16_t* row(int plane, int32_t level, int32_t r) const {
        if (r == 0) {
            return at(plane, 3 * passes_);
        }
        if (r == height_ - 1) {
            return at(plane, 3 * passes_ + 1);
        }
        return at(plane, 3 * level + r % 3);
    }
    int16_t* output(int plane) const {
        return at(plane, 3 * passes_ + 2);
    }

private:
    int16_t* at(int plane, int32_t slot) const {
        return storage_ +
               static_cast<std::ptrdiff_t>(plane * rows_per_plane(passes_) + slot) * length_;
    }

    int16_t* storage_;
    int32_t passes_;
    int32_t length_;
    int32_t height_;
};

std::ptrdiff_t pixel_index(const FrameShape& shape, int32_t row, int32_t column) {
    return static_cast<std::ptrdiff_t>(row) * shape.buffer_width + column;
}

const int16_t* plane_row(const RowStore& store, int32_t row) {
    return store.plane + static_cast<std::ptrdiff_t>(row) * store.plane_stride;
}

// Columns of a row.
struct Columns {
    int32_t first = 0;
    int32_t last = 0;
};

// `count` pixels into planar rows from sample `at` on: Y, and Cb and Cr
// when `planes` is 3.
void pixels_to_planes(const PassKernels& kernels, int planes, const PixelYC* pixels, int32_t count,
                      int16_t* const* out, std::ptrdiff_t at) {
    if (planes == 3) {
        kernels.planes->split_planes(pixels, count, out[0] + at, out[1] + at, out[2] + at);
    } else {
        kernels.planes->gather_luma(pixels, count, out[0] + at);
    }
}

// Columns [from.first, from.last) of the host's row `row` through the
// group's conversion, into planar rows, a few pixels at a time so that
// they stay in the first-level cache; the pixels of columns `keep` also
// go whole into the group's `keep` buffer.
void convert_row(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
                 int planes, int32_t row, Columns from, Columns keep, int16_t* const* out) {
    constexpr int32_t chunk = 256;
    PixelYC pixels[chunk];
    for (int32_t x = from.first; x < from.last; x += chunk) {
        const int32_t count = std::min(chunk, from.last - x);
        (*group.source.convert)(row, x, count, pixels);
        pixels_to_planes(kernels, planes, pixels, count, out, x - from.first);
        const int32_t kept_first = std::max(x, keep.first);
        const int32_t kept_last = std::min(x + count, keep.last);
        if (group.keep != nullptr && kept_first < kept_last) {
            std::memcpy(group.keep + pixel_index(shape, row, kept_first), pixels + (kept_first - x),
                        static_cast<size_t>(kept_last - kept_first) * sizeof(PixelYC));
        }
    }
}

// Columns `from` of source row `row` into planar rows (Y, and Cb and Cr
// when `planes` is 3); through a conversion, columns `keep` also go whole
// into the group's `keep` buffer.
void load_row(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
              int planes, int32_t row, Columns from, Columns keep, int16_t* const* out) {
    const RowStore& source = group.source;
    const int32_t count = from.last - from.first;
    if (source.convert != nullptr) {
        convert_row(shape, kernels, group, planes, row, from, keep, out);
        return;
    }
    if (source.plane != nullptr) {
        std::memcpy(out[0], plane_row(source, row) + from.first,
                    static_cast<size_t>(count) * sizeof(int16_t));
        return;
    }
    pixels_to_planes(kernels, planes, source.pixels + pixel_index(shape, row, from.first), count,
                     out, 0);
}

// Columns [first, last) of destination row `row` from planar rows.
void store_row(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
               int planes, int32_t row, int32_t first, int32_t last, const int16_t* const* in) {
    const int32_t count = last - first;
    const RowStore& destination = group.destination;
    if (destination.plane != nullptr) {
        std::memcpy(
            destination.plane + static_cast<std::ptrdiff_t>(row) * destination.plane_stride + first,
            in[0], static_cast<size_t>(count) * sizeof(int16_t));
        return;
    }
    PixelYC* pixels = destination.pixels + pixel_index(shape, row, first);
    if (planes == 3) {
        kernels.planes->merge_planes(pixels, in[0], in[1], in[2], count);
    } else if (group.chroma_source != nullptr) {
        const PixelYC* chroma = group.chroma_source + pixel_index(shape, row, first);
        for (int32_t x = 0; x < count; ++x) {
            pixels[x] = PixelYC{in[0][x], chroma[x].cb, chroma[x].cr};
        }
    } else {
        kernels.planes->scatter_luma(pixels, in[0], count);
    }
}

// Samples that no pass changes: columns [first, last) of `row` straight
// from the source.
void copy_fixed(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
                int planes, int32_t row, int32_t first, int32_t last) {
    constexpr int32_t chunk = 64;
    int16_t buffer[3][chunk];
    int16_t* const rows[3] = {buffer[0], buffer[1], buffer[2]};
    for (int32_t x = first; x < last; x += chunk) {
        const int32_t end = std::min(last, x + chunk);
        load_row(shape, kernels, group, planes, row, {x, end}, {x, end}, rows);
        store_row(shape, kernels, group, planes, row, x, end, rows);
    }
}

struct Tile {
    int32_t first;  // output columns [first, last)
    int32_t last;
    int32_t span_first;  // columns held in the planar rows: [span_first, span_last)
    int32_t span_last;
};

// One tile of the band: every source row the band's output depends on goes
// through the levels once, top to bottom. Level k computes rows and columns
// up to passes - k beyond the band and the tile, what level passes needs.
void run_tile(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
              int planes, frame_driver::RowBand band, const Tile& tile, const LevelRows& rows) {
    const int32_t passes = group.passes;
    const int32_t height = shape.height;
    const int32_t width = shape.width;
    const int32_t first_source_row = std::max(0, band.begin - passes);
    const int32_t source_rows_end = std::min(height, band.end + passes);
    const bool has_left_border = tile.span_first == 0;
    const bool has_right_border = tile.span_last == width;

    for (int32_t time = first_source_row; time < band.end + passes; ++time) {
        if (time < source_rows_end) {
            int16_t* out[3];
            for (int p = 0; p < planes; ++p) {
                out[p] = rows.row(p, 0, time);
            }
            // The band's own rows of the output columns are kept; the rows
            // around it are other bands'.
            const bool own_row = time >= band.begin && time < band.end;
            load_row(shape, kernels, group, planes, time, {tile.span_first, tile.span_last},
                     own_row ? Columns{tile.first, tile.last} : Columns{}, out);
        }
        for (int32_t level = 1; level <= passes; ++level) {
            const int32_t reach = passes - level;
            const int32_t row = time - level;
            if (row < std::max(1, band.begin - reach) ||
                row >= std::min(height - 1, band.end + reach)) {
                continue;
            }
            const int32_t first = std::max(1, tile.first - reach);
            const int32_t last = std::min(width - 1, tile.last + reach);
            const int32_t offset = first - tile.span_first;
            int16_t* outputs[3];
            for (int p = 0; p < planes; ++p) {
                const SegmentKernel kernel = p == 0 ? kernels.luma : kernels.chroma;
                int16_t* out = level == passes ? rows.output(p) : rows.row(p, level, row);
                const int16_t* here = rows.row(p, level - 1, row);
                kernel(out + offset, rows.row(p, level - 1, row - 1) + offset, here + offset,
                       rows.row(p, level - 1, row + 1) + offset, last - first, kernels.coefficient);
                if (level < passes) {
                    // The frame's side columns keep their values in every pass.
                    if (has_left_border) {
                        out[0] = here[0];
                    }
                    if (has_right_border) {
                        const int32_t x = width - 1 - tile.span_first;
                        out[x] = here[x];
                    }
                }
                outputs[p] = out + (tile.first - tile.span_first);
            }
            if (level == passes) {
                store_row(shape, kernels, group, planes, row, tile.first, tile.last, outputs);
            }
        }
    }
}

}  // namespace

void run_pass_group(const FrameShape& shape, const PassKernels& kernels, const PassGroup& group,
                    frame_driver::RowBand band) {
    const int planes = kernels.chroma != nullptr ? 3 : 1;
    const int32_t width = shape.width;
    const int32_t height = shape.height;
    for (int32_t row = band.begin; row < band.end; ++row) {
        if (row == 0 || row == height - 1) {
            copy_fixed(shape, kernels, group, planes, row, 0, width);
        } else {
            copy_fixed(shape, kernels, group, planes, row, 0, 1);
            copy_fixed(shape, kernels, group, planes, row, width - 1, width);
        }
    }
    const frame_driver::RowBand interior{std::max(band.begin, 1), std::min(band.end, height - 1)};
    if (interior.begin >= interior.end) {
        return;
    }
    alignas(64) int16_t storage[stack_samples];
    const int32_t length = row_length(planes, group.passes);
    const LevelRows rows(storage, group.passes, length, height);
    const int32_t tile_columns = length - 2 * group.passes;
    for (int32_t first = 1; first < width - 1; first += tile_columns) {
        Tile tile;
        tile.first = first;
        tile.last = std::min(width - 1, first + tile_columns);
        tile.span_first = std::max(0, tile.first - group.passes);
        tile.span_last = std::min(width, tile.last + group.passes);
        run_tile(shape, kernels, group, planes, interior, tile, rows);
    }
}

}  // namespace curvature_smooth
