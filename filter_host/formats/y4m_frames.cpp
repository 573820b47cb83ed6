// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/y4m_frames.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "colour/colour.h"
#include "filter_host/formats/chroma_resample.h"
#include "filter_host/formats/y4m_samples.h"
#include "frame_driver/row_bands.h"

namespace filter_host {
namespace {

uint16_t to_sample(const LevelTable& table, int32_t level) {
    return table(level);
}

// The sample to write for `level`: the original one when the level is the one
// it was read as, which keeps a sample beyond the declared depth too (the
// tables cover every value two bytes can hold).
template <typename S>
uint16_t keep_or_convert(const std::vector<int16_t>& to_level, const LevelTable& to_sample_table,
                         int32_t level, const uint8_t* original, size_t at) {
    if (original) {
        const uint16_t was = S::get(original, at);
        if (to_level[was] == level) {
            return was;
        }
    }
    return to_sample(to_sample_table, level);
}

// One chroma row of levels at full width, for chroma row k (clamped into
// the plane).
template <typename S>
void widen_chroma_row(const Y4mConversion& c, const uint8_t* plane, int k, int16_t* levels,
                      int16_t* out) {
    const Y4mFormat& f = c.format;
    const int cw = f.chroma_width();
    const size_t first = static_cast<size_t>(std::clamp(k, 0, f.chroma_height() - 1)) * cw;
    int16_t* dst = f.halves_width() ? levels : out;
    for (int x = 0; x < cw; ++x) {
        dst[x] = c.chroma_level[S::get(plane, first + x)];
    }
    if (f.halves_width()) {
        upsample_row(levels, cw, out, f.width, f.horizontal);
    }
}

// The widened chroma rows k - 1, k and k + 1 of both planes, kept in a ring
// so that moving down one chroma row widens one new row per plane.
template <typename S>
class ChromaWindow {
public:
    // storage: 6 rows of the frame's width and one of its chroma width.
    ChromaWindow(const Y4mConversion& c, const Y4mFrame& in, int16_t* storage)
        : c_(c),
          in_(in),
          width_(c.format.width),
          rows_(storage),
          levels_(storage + static_cast<size_t>(6) * width_) {}
    // Makes rows k - 1 .. k + 1 available.
    void move_to(int k) {
        for (int row = std::max(k - 1, next_ == no_row ? k - 1 : next_); row <= k + 1; ++row) {
            for (int p = 0; p < 2; ++p) {
                widen_chroma_row<S>(c_, in_.planes[p + 1].data(), row, levels_, slot(p, row));
            }
        }
        next_ = k + 2;
    }
    const int16_t* row(int plane, int k) const {
        return const_cast<ChromaWindow*>(this)->slot(plane, k);
    }

private:
    static constexpr int no_row = -1000;
    int16_t* slot(int plane, int k) {
        const int ring = ((k % 3) + 3) % 3;
        return rows_ + static_cast<size_t>(plane * 3 + ring) * width_;
    }
    const Y4mConversion& c_;
    const Y4mFrame& in_;
    int width_;
    int16_t* rows_;
    int16_t* levels_;
    int next_ = no_row;
};

// Full-resolution chroma of a luma row that does not sit on its chroma row
// (the second of a co-sited pair, either of a centred pair), from the widened
// rows around it, by the rules of chroma_resample.h.
void vertical_chroma_row(const Y4mFormat& f, const int16_t* above, const int16_t* here,
                         const int16_t* below, bool first_of_pair, int16_t* dst, int width) {
    if (f.vertical == Siting::cosited) {
        for (int x = 0; x < width; ++x) {
            dst[x] = static_cast<int16_t>(cosited_between(here[x], below[x]));
        }
        return;
    }
    for (int x = 0; x < width; ++x) {
        const int32_t quarter_slope = centred_quarter_slope(above[x], below[x]);
        dst[x] =
            static_cast<int16_t>(first_of_pair ? here[x] + quarter_slope : here[x] - quarter_slope);
    }
}

// Fills a row of pixels from the luma samples starting at sample `first`.
// All but the last pixel are stored as eight bytes, whose last two the next
// pixel overwrites: one store per pixel instead of two.
template <typename S>
void convert_luma_row_in(const Y4mConversion& c, const uint8_t* plane, size_t first, PixelYC* row,
                         const int16_t* cb, const int16_t* cr, int width) {
    const int16_t* level = c.luma_level.data();
    auto luma = [&](int x) { return S::get(plane, first + static_cast<size_t>(x)); };
    auto* bytes = reinterpret_cast<unsigned char*>(row);
    for (int x = 0; x + 1 < width; ++x) {
        const uint64_t packed = uint64_t{static_cast<uint16_t>(level[luma(x)])} |
                                uint64_t{static_cast<uint16_t>(cb[x])} << 16 |
                                uint64_t{static_cast<uint16_t>(cr[x])} << 32;
        std::memcpy(bytes + 6 * static_cast<size_t>(x), &packed, sizeof packed);
    }
    if (width > 0) {
        row[width - 1] = {level[luma(width - 1)], cb[width - 1], cr[width - 1]};
    }
}

// Chroma rows first..last (exclusive) in 4:2:0, with the luma rows they cover.
// scratch: 8 rows of the frame's width and one of its chroma width.
template <typename S>
void convert_420_rows_in(const Y4mConversion& c, const Y4mFrame& in, int first, int last,
                         YcFrame& out, int16_t* scratch) {
    const Y4mFormat& f = c.format;
    const int w = f.width, ch = f.chroma_height();
    int16_t* const cb = scratch;
    int16_t* const cr = scratch + w;
    ChromaWindow<S> window(c, in, scratch + 2 * static_cast<size_t>(w));
    for (int k = first; k < last; ++k) {
        window.move_to(k);
        const int above = std::max(k - 1, 0), below = std::min(k + 1, ch - 1);
        const bool pair = 2 * k + 1 < f.height;
        for (int y = 2 * k; y < std::min(2 * k + 2, f.height); ++y) {
            const bool first_of_pair = y == 2 * k;
            for (int p = 0; p < 2; ++p) {
                int16_t* dst = p == 0 ? cb : cr;
                const int16_t *a = window.row(p, above), *h = window.row(p, k),
                              *b = window.row(p, below);
                if (!pair || (f.vertical == Siting::cosited && first_of_pair)) {
                    std::copy_n(h, w, dst);
                } else {
                    vertical_chroma_row(f, a, h, b, first_of_pair, dst, w);
                }
            }
            convert_luma_row_in<S>(c, in.planes[0].data(), static_cast<size_t>(y) * w,
                                   out.pixels.data() + static_cast<size_t>(y) * w, cb, cr, w);
        }
    }
}

// Rows first..last (exclusive) of layouts without vertical subsampling.
// scratch: 3 rows of the frame's width.
template <typename S>
void convert_rows_in(const Y4mConversion& c, const Y4mFrame& in, int first, int last, YcFrame& out,
                     int16_t* scratch) {
    const Y4mFormat& f = c.format;
    const int w = f.width;
    int16_t* const cb = scratch;
    int16_t* const cr = scratch + w;
    int16_t* const levels = scratch + 2 * static_cast<size_t>(w);
    if (f.layout == ChromaLayout::mono) {
        std::fill_n(scratch, 2 * static_cast<size_t>(w), int16_t{0});
    }
    for (int y = first; y < last; ++y) {
        if (f.layout != ChromaLayout::mono) {
            widen_chroma_row<S>(c, in.planes[1].data(), y, levels, cb);
            widen_chroma_row<S>(c, in.planes[2].data(), y, levels, cr);
        }
        convert_luma_row_in<S>(c, in.planes[0].data(), static_cast<size_t>(y) * w,
                               out.pixels.data() + static_cast<size_t>(y) * w, cb, cr, w);
    }
}

// A row of pixels as three rows of levels.
void split_row(const PixelYC* row, int width, int16_t* y, int16_t* cb, int16_t* cr) {
    for (int x = 0; x < width; ++x) {
        y[x] = row[x].y;
        cb[x] = row[x].cb;
        cr[x] = row[x].cr;
    }
}

// Per-thread rows of levels for the way out: two rows of pixels split into
// planes, and one row of vertically subsampled chroma.
struct OutRows {
    // storage: 8 rows of the frame's width.
    OutRows(int16_t* storage, int width) : levels(storage), w(width) {}
    int16_t* plane_row(int row, int plane) {
        return levels + static_cast<size_t>(row * 3 + plane) * w;
    }
    int16_t* vertical() {
        return levels + static_cast<size_t>(6) * w;
    }
    int16_t* reduced() {
        return levels + static_cast<size_t>(7) * w;
    }
    int16_t* levels;
    int w;
};

// Rows (or row pairs) that make it worth waking a worker, as pixels.
constexpr int64_t pixels_per_band = 1 << 15;
constexpr int bands_per_worker = 4;

// Bands for `units` rows or row pairs of `unit_pixels` pixels each, and each
// worker's rows of scratch: at most 9 rows of the frame's width and one of
// its chroma width, as the conversions above need them. Made here, on the
// calling thread, so that the bands allocate nothing.
int prepare(ConversionScratch& scratch, const Y4mFormat& f, int units, int64_t unit_pixels) {
    const int bands =
        frame_driver::band_count(units, unit_pixels, pixels_per_band, bands_per_worker);
    const auto workers = static_cast<size_t>(frame_driver::band_workers(bands));
    if (scratch.per_worker.size() < workers) {
        scratch.per_worker.resize(workers);
    }
    const size_t wanted = static_cast<size_t>(9) * f.width + f.chroma_width();
    for (std::vector<int16_t>& rows : scratch.per_worker) {
        if (rows.size() < wanted) {
            rows.resize(wanted);
        }
    }
    return bands;
}

int16_t* worker_scratch(ConversionScratch& scratch, int worker) {
    return scratch.per_worker[static_cast<size_t>(worker)].data();
}

// A row of luma samples from levels. `original` and `out` point at the row's
// first sample in their planes.
template <typename S>
void convert_luma_row_out(const Y4mConversion& c, const int16_t* levels, const uint8_t* original,
                          uint8_t* out, int width) {
    if (c.limited8) {
        colour::yc_to_limited_luma8_row(levels, out, width);
    } else if (original) {
        for (int x = 0; x < width; ++x) {
            S::put(out, x, keep_or_convert<S>(c.luma_level, c.luma_sample, levels[x], original, x));
        }
    } else {
        for (int x = 0; x < width; ++x) {
            S::put(out, x, c.luma_sample(levels[x]));
        }
    }
}

// One chroma row from one or two full-resolution rows of levels, subsampled
// vertically, then horizontally, by the rules of chroma_resample.h. `vertical` and
// `reduced` are rows of scratch of the frame's width; `original` and `out`
// point at the row's first sample in their planes.
template <typename S>
void convert_chroma_row_out(const Y4mConversion& c, const int16_t* top, const int16_t* bottom,
                            int16_t* vertical, int16_t* reduced, const uint8_t* original,
                            uint8_t* out) {
    const Y4mFormat& f = c.format;
    const int w = f.width;
    const int16_t* v = top;
    if (bottom) {
        for (int x = 0; x < w; ++x) {
            vertical[x] = static_cast<int16_t>(centred_mean(top[x], bottom[x]));
        }
        v = vertical;
    }
    const int cw = f.chroma_width();
    if (f.halves_width()) {
        downsample_row(v, w, reduced, f.horizontal);
        v = reduced;
    }
    if (c.limited8) {
        colour::yc_to_limited_chroma8_row(v, out, cw);
        return;
    }
    for (int j = 0; j < cw; ++j) {
        S::put(out, j, keep_or_convert<S>(c.chroma_level, c.chroma_sample, v[j], original, j));
    }
}

// Rows (4:2:0: chroma rows, with the luma rows they cover) first..last
// (exclusive) of the way out. scratch: 8 rows of the frame's width.
template <typename S>
void convert_rows_out(const Y4mConversion& c, const YcFrame& in, const Y4mFrame* original,
                      Y4mFrame& out, int first_unit, int last_unit, int16_t* scratch) {
    const Y4mFormat& f = c.format;
    const bool pairs = f.halves_height();
    const int w = f.width, cw = f.chroma_width();
    auto original_at = [&](int plane, size_t sample) -> const uint8_t* {
        return original ? original->planes[plane].data() + sample * S::bytes : nullptr;
    };
    OutRows rows(scratch, w);
    for (int k = first_unit; k < last_unit; ++k) {
        const int first = pairs ? 2 * k : k;
        const int count = pairs && first + 1 < f.height ? 2 : 1;
        for (int r = 0; r < count; ++r) {
            const size_t at = static_cast<size_t>(first + r) * w;
            split_row(in.pixels.data() + at, w, rows.plane_row(r, 0), rows.plane_row(r, 1),
                      rows.plane_row(r, 2));
            convert_luma_row_out<S>(c, rows.plane_row(r, 0), original_at(0, at),
                                    out.planes[0].data() + at * S::bytes, w);
        }
        if (f.layout == ChromaLayout::mono) {
            continue;
        }
        const bool average_rows = count == 2 && f.vertical == Siting::centred;
        const size_t at = static_cast<size_t>(k) * cw;
        for (int p = 1; p <= 2; ++p) {
            convert_chroma_row_out<S>(c, rows.plane_row(0, p),
                                      average_rows ? rows.plane_row(1, p) : nullptr,
                                      rows.vertical(), rows.reduced(), original_at(p, at),
                                      out.planes[p].data() + at * S::bytes);
        }
    }
}

void convert_rows_out(const Y4mConversion& c, const YcFrame& in, const Y4mFrame* original,
                      Y4mFrame& out, int first, int last, int16_t* scratch) {
    with_samples(c.format, [&](auto samples) {
        convert_rows_out<decltype(samples)>(c, in, original, out, first, last, scratch);
    });
}

void convert_420_rows_in(const Y4mConversion& c, const Y4mFrame& in, int first, int last,
                         YcFrame& out, int16_t* scratch) {
    with_samples(c.format, [&](auto samples) {
        convert_420_rows_in<decltype(samples)>(c, in, first, last, out, scratch);
    });
}

void convert_rows_in(const Y4mConversion& c, const Y4mFrame& in, int first, int last, YcFrame& out,
                     int16_t* scratch) {
    with_samples(c.format, [&](auto samples) {
        convert_rows_in<decltype(samples)>(c, in, first, last, out, scratch);
    });
}

template <typename Formula>
std::vector<int16_t> tabulate_levels(size_t count, Formula formula) {
    std::vector<int16_t> table(count);
    for (size_t i = 0; i < count; ++i) {
        table[i] = formula(static_cast<uint32_t>(i));
    }
    return table;
}

template <typename Formula>
LevelTable tabulate_samples(Formula formula) {
    int32_t first = INT16_MIN, last = INT16_MAX;
    const uint32_t lowest = formula(first), highest = formula(last);
    while (first < last && formula(first + 1) == lowest) {
        ++first;
    }
    while (last > first && formula(last - 1) == highest) {
        --last;
    }
    LevelTable table{first, last, {}};
    table.samples.resize(static_cast<size_t>(last - first + 1));
    for (int32_t l = first; l <= last; ++l) {
        table.samples[static_cast<size_t>(l - first)] = static_cast<uint16_t>(formula(l));
    }
    return table;
}

}  // namespace

Y4mConversion make_y4m_conversion(const Y4mFormat& f) {
    Y4mConversion c;
    c.format = f;
    // Deeper samples are two bytes whatever the depth, so their tables cover
    // every value two bytes can hold.
    const size_t samples = f.bits > 8 ? 65536 : 256;
    const int bits = f.bits;
    if (f.full_range) {
        c.luma_level =
            tabulate_levels(samples, [&](uint32_t s) { return colour::full_luma_to_yc(s, bits); });
        c.chroma_level = tabulate_levels(
            samples, [&](uint32_t s) { return colour::full_chroma_to_yc(s, bits); });
        c.luma_sample =
            tabulate_samples([&](int32_t l) { return colour::yc_to_full_luma(l, bits); });
        c.chroma_sample =
            tabulate_samples([&](int32_t l) { return colour::yc_to_full_chroma(l, bits); });
    } else {
        c.luma_level = tabulate_levels(
            samples, [&](uint32_t s) { return colour::limited_luma_to_yc(s, bits); });
        c.chroma_level = tabulate_levels(
            samples, [&](uint32_t s) { return colour::limited_chroma_to_yc(s, bits); });
        c.luma_sample =
            tabulate_samples([&](int32_t l) { return colour::yc_to_limited_luma(l, bits); });
        c.chroma_sample =
            tabulate_samples([&](int32_t l) { return colour::yc_to_limited_chroma(l, bits); });
    }
    c.limited8 = bits == 8 && !f.full_range;
    c.round_trips_exactly = true;
    for (uint32_t s = 0; s < (1u << bits); ++s) {
        c.round_trips_exactly &= to_sample(c.luma_sample, c.luma_level[s]) == s;
        c.round_trips_exactly &= to_sample(c.chroma_sample, c.chroma_level[s]) == s;
    }
    return c;
}

void y4m_to_frame(const Y4mConversion& c, const Y4mFrame& in, YcFrame& out,
                  ConversionScratch& scratch) {
    const Y4mFormat& f = c.format;
    out.resize(f.width, f.height);
    // 4:2:0 bands are whole chroma rows, that is whole pairs of luma rows.
    const bool pairs = f.halves_height();
    const int units = pairs ? f.chroma_height() : f.height;
    const int bands = prepare(scratch, f, units, int64_t{f.width} * (pairs ? 2 : 1));
    frame_driver::for_each_band(0, units, bands, [&](const frame_driver::BandCall& call) {
        if (call.rows.begin < call.rows.end) {
            int16_t* rows = worker_scratch(scratch, call.worker);
            if (pairs) {
                convert_420_rows_in(c, in, call.rows.begin, call.rows.end, out, rows);
            } else {
                convert_rows_in(c, in, call.rows.begin, call.rows.end, out, rows);
            }
        }
    });
}

void frame_to_y4m(const Y4mConversion& c, const YcFrame& in, const Y4mFrame* original,
                  Y4mFrame& out, ConversionScratch& scratch) {
    const Y4mFormat& f = c.format;
    if (c.round_trips_exactly && !(original && original->beyond_depth)) {
        original = nullptr;
    }
    for (int p = 0; p < f.plane_count(); ++p) {
        out.planes[p].resize(f.plane_bytes(p));
    }
    // 4:2:0 bands are whole chroma rows, that is whole pairs of luma rows.
    const bool pairs = f.halves_height();
    const int units = pairs ? f.chroma_height() : f.height;
    const int bands = prepare(scratch, f, units, int64_t{f.width} * (pairs ? 2 : 1));
    frame_driver::for_each_band(0, units, bands, [&](const frame_driver::BandCall& call) {
        convert_rows_out(c, in, original, out, call.rows.begin, call.rows.end,
                         worker_scratch(scratch, call.worker));
    });
}

void y4m_to_frame(const Y4mConversion& c, const Y4mFrame& in, YcFrame& out) {
    ConversionScratch scratch;
    y4m_to_frame(c, in, out, scratch);
}

void frame_to_y4m(const Y4mConversion& c, const YcFrame& in, const Y4mFrame* original,
                  Y4mFrame& out) {
    ConversionScratch scratch;
    frame_to_y4m(c, in, original, out, scratch);
}

void y4m_to_frame(const Y4mFormat& format, const Y4mFrame& in, YcFrame& out) {
    y4m_to_frame(make_y4m_conversion(format), in, out);
}

void frame_to_y4m(const Y4mFormat& format, const YcFrame& in, Y4mFrame& out) {
    frame_to_y4m(make_y4m_conversion(format), in, nullptr, out);
}

}  // namespace filter_host
