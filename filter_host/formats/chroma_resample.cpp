#include "filter_host/formats/chroma_resample.h"

#include <algorithm>

namespace filter_host {
namespace {

int32_t at_clamped(const std::vector<int32_t>& v, int i) {
    return v[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(v.size()) - 1))];
}

// Applies `line_op` to every row (horizontal) or every column (vertical).
// Columns are gathered a strip at a time, so that the vertical pass reads
// whole cache lines instead of one sample per row of the plane.
template <typename LineOp>
std::vector<int32_t> map_lines(const std::vector<int32_t>& plane, int width, int height,
                               bool vertical, int out_len, LineOp line_op) {
    constexpr int strip = 16;
    const int lines = vertical ? width : height;
    const int in_len = vertical ? height : width;
    const int out_width = vertical ? width : out_len;
    std::vector<int32_t> result(static_cast<size_t>(lines) * out_len);
    const int strips = (lines + strip - 1) / strip;
    {
        std::vector<int32_t> in(static_cast<size_t>(in_len)), out;
        std::vector<int32_t> gathered(vertical ? static_cast<size_t>(in_len) * strip : 0);
        for (int block = 0; block < strips; ++block) {
            const int first = block * strip;
            const int count = std::min(strip, lines - first);
            if (vertical) {
                for (int i = 0; i < in_len; ++i) {
                    for (int j = 0; j < count; ++j) {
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
                line_op(in, out);
                for (int i = 0; i < out_len; ++i) {
                    const size_t at = vertical ? static_cast<size_t>(i) * out_width + l
                                               : static_cast<size_t>(l) * out_width + i;
                    result[at] = out[i];
                }
            }
        }
    }
    return result;
}

bool halves_width(const Y4mFormat& f) {
    return f.layout == ChromaLayout::c420 || f.layout == ChromaLayout::c422;
}
bool halves_height(const Y4mFormat& f) {
    return f.layout == ChromaLayout::c420;
}

}  // namespace

void upsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, int full,
                   Siting siting) {
    out.resize(static_cast<size_t>(full));
    const int n = static_cast<int>(in.size());
    for (int k = 0; k < n; ++k) {
        const int first = 2 * k;
        const bool pair = first + 1 < full;
        if (siting == Siting::cosited) {
            out[first] = in[k];
            if (pair) {
                out[first + 1] = (in[k] + at_clamped(in, k + 1) + 1) >> 1;
            }
        } else if (pair) {
            const int32_t quarter_slope = (at_clamped(in, k - 1) - at_clamped(in, k + 1)) >> 3;
            out[first] = in[k] + quarter_slope;
            out[first + 1] = in[k] - quarter_slope;
        } else {
            out[first] = in[k];
        }
    }
}

void upsample_row(const int16_t* in, int n, int16_t* out, int full, Siting siting) {
    auto at = [&](int i) -> int32_t { return in[std::clamp(i, 0, n - 1)]; };
    auto one = [&](int k) {
        const int first = 2 * k;
        const bool pair = first + 1 < full;
        if (siting == Siting::cosited) {
            out[first] = in[k];
            if (pair) {
                out[first + 1] = static_cast<int16_t>((in[k] + at(k + 1) + 1) >> 1);
            }
        } else if (pair) {
            const int32_t quarter_slope = (at(k - 1) - at(k + 1)) >> 3;
            out[first] = static_cast<int16_t>(in[k] + quarter_slope);
            out[first + 1] = static_cast<int16_t>(in[k] - quarter_slope);
        } else {
            out[first] = in[k];
        }
    };
    if (n < 3) {
        for (int k = 0; k < n; ++k) {
            one(k);
        }
        return;
    }
    // Inside the row every sample has both neighbours and covers two pixels.
    one(0);
    if (siting == Siting::cosited) {
        for (int k = 1; k < n - 1; ++k) {
            out[2 * k] = in[k];
            out[2 * k + 1] = static_cast<int16_t>((in[k] + in[k + 1] + 1) >> 1);
        }
    } else {
        for (int k = 1; k < n - 1; ++k) {
            const int32_t quarter_slope = (in[k - 1] - in[k + 1]) >> 3;
            out[2 * k] = static_cast<int16_t>(in[k] + quarter_slope);
            out[2 * k + 1] = static_cast<int16_t>(in[k] - quarter_slope);
        }
    }
    one(n - 1);
}

void downsample_line(const std::vector<int32_t>& in, std::vector<int32_t>& out, Siting siting) {
    const int full = static_cast<int>(in.size());
    out.resize(static_cast<size_t>((full + 1) / 2));
    for (int k = 0; 2 * k < full; ++k) {
        const int first = 2 * k;
        const bool pair = first + 1 < full;
        out[k] =
            (siting == Siting::cosited || !pair) ? in[first] : (in[first] + in[first + 1]) >> 1;
    }
}

std::vector<int32_t> upsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& f) {
    std::vector<int32_t> result = plane;
    int width = f.chroma_width();
    if (halves_width(f)) {
        result = map_lines(
            result, width, f.chroma_height(), false, f.width,
            [&](const auto& in, auto& out) { upsample_line(in, out, f.width, f.horizontal); });
        width = f.width;
    }
    if (halves_height(f)) {
        result = map_lines(
            result, width, f.chroma_height(), true, f.height,
            [&](const auto& in, auto& out) { upsample_line(in, out, f.height, f.vertical); });
    }
    return result;
}

std::vector<int32_t> downsample_plane(const std::vector<int32_t>& plane, const Y4mFormat& f) {
    std::vector<int32_t> result = plane;
    if (halves_height(f)) {
        result =
            map_lines(result, f.width, f.height, true, f.chroma_height(),
                      [&](const auto& in, auto& out) { downsample_line(in, out, f.vertical); });
    }
    if (halves_width(f)) {
        result =
            map_lines(result, f.width, f.chroma_height(), false, f.chroma_width(),
                      [&](const auto& in, auto& out) { downsample_line(in, out, f.horizontal); });
    }
    return result;
}

}  // namespace filter_host
