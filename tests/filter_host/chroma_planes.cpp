// SPDX-License-Identifier: GPL-2.0-or-later
#include "chroma_planes.h"

#include <algorithm>

#include "filter_host/formats/chroma_resample.h"

namespace filter_host {
namespace {

// Applies `line_op` to every row (horizontal) or every column (vertical).
// Columns are gathered a strip at a time, so that the vertical pass reads
// whole cache lines instead of one sample per row of the plane.
template <typename LineOp>
std::vector<int32_t> map_lines(const std::vector<int32_t>& plane, int width, int height,
                               bool vertical, int out_len, LineOp line_op) {
    // Lines are handled in blocks of 16. Only the vertical pass uses the blocks for gathering.
    constexpr int strip = 16;
    const int lines = vertical ? width : height;
    const int in_len = vertical ? height : width;
    const int out_width = vertical ? width : out_len;
    std::vector<int32_t> result(static_cast<size_t>(lines) * out_len);
    // This is a ceiling division: 37 lines give 3 strips, and the last strip holds 5 lines.
    const int strips = (lines + strip - 1) / strip;
    {
        std::vector<int32_t> in(static_cast<size_t>(in_len)), out;
        // The buffer is laid out line by line, so each gathered column becomes a contiguous run of
        // in_len values.
        std::vector<int32_t> gathered(vertical ? static_cast<size_t>(in_len) * strip : 0);
        for (int block = 0; block < strips; ++block) {
            const int first = block * strip;
            const int count = std::min(strip, lines - first);
            if (vertical) {
                for (int i = 0; i < in_len; ++i) {
                    for (int j = 0; j < count; ++j) {
                        // Copying row i across the strip's columns turns the vertical pass into
                        // sequential reads of the plane.
                        gathered[static_cast<size_t>(j) * in_len + i] =
                            plane[static_cast<size_t>(i) * width + first + j];
                    }
                }
            }
            for (int j = 0; j < count; ++j) {
                const int l = first + j;
                for (int i = 0; i < in_len; ++i) {
                    in[i] = vertical ? gathered[static_cast<size_t>(j) * in_len + i]
                                     : plane[static_cast<size_t>(l) * width + i];
                }
                // out is reused from line to line. The copy below reads out_len entries from it,
                // so line_op must leave at least that many.
                line_op(in, out);
                for (int i = 0; i < out_len; ++i) {
                    // The vertical pass writes column l of an out_len-row plane; the horizontal
                    // pass writes row l of a plane that is out_len wide.
                    const size_t at = vertical ? static_cast<size_t>(i) * out_width + l
                                               : static_cast<size_t>(l) * out_width + i;
                    result[at] = out[i];
                }
            }
        }
    }
    return result;
}

}  // namespace

std::vector<int32_t> upsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& f) {
    // When neither axis is halved, as in 4:4:4, the returned plane is an unchanged copy.
    std::vector<int32_t> result = plane;
    int width = f.chroma_width();
    // Rows are widened first. The vertical pass then runs over chroma_height rows that are already
    // full width, which is why width is updated.
    if (f.halves_width()) {
        result = map_lines(
            result, width, f.chroma_height(), false, f.width,
            [&](const auto& in, auto& out) { upsample_line(in, out, f.width, f.horizontal); });
        width = f.width;
    }
    if (f.halves_height()) {
        result = map_lines(
            result, width, f.chroma_height(), true, f.height,
            [&](const auto& in, auto& out) { upsample_line(in, out, f.height, f.vertical); });
    }
    return result;
}

std::vector<int32_t> downsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& f) {
    std::vector<int32_t> result = plane;
    // Downsampling runs in the reverse order to upsampling, vertical and then horizontal. Each
    // step therefore undoes its counterpart in reverse, which the plane round-trip test relies on.
    if (f.halves_height()) {
        result =
            map_lines(result, f.width, f.height, true, f.chroma_height(),
                      [&](const auto& in, auto& out) { downsample_line(in, out, f.vertical); });
    }
    if (f.halves_width()) {
        result =
            map_lines(result, f.width, f.chroma_height(), false, f.chroma_width(),
                      [&](const auto& in, auto& out) { downsample_line(in, out, f.horizontal); });
    }
    return result;
}

}  // namespace filter_host
