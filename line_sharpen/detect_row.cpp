#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line_sharpen/passes.h"
#include "line_sharpen/pixel_planes.h"
#include "line_sharpen/row_workers.h"

namespace line_sharpen {

std::int32_t band_class(std::int32_t value, std::int32_t t)
{
    if (value < -t)
        return -1;
    if (value > t)
        return 1;
    return 0;
}

namespace {

// Columns handled per step: their planes live on the stack and stay in L1.
constexpr std::int32_t chunk_columns = 256;

// The thresholds as 16-bit lanes. In the driver's ranges (luma 0..4096,
// chroma and difference 0..2048) each one fits, and for a dark pixel
// (y < 4096) y + difference stays below 6144, so the 32-bit tests of the
// pixel have exact 16-bit forms. A non-dark pixel's sum may wrap, but its
// verdict is decided by the darkness test alone.
struct LaneThresholds {
    std::int16_t luma;        // dark: y < luma
    std::int16_t chroma;      // colourless: -chroma <= cb or cr <= chroma
    std::int16_t difference;  // brighter: y(n) > y + difference
};

std::int16_t saturated_lane(std::int32_t value)
{
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// The luminance of one chunk's three rows and the chroma of its centre row,
// each with one column of margin on either side.
struct ChunkPlanes {
    std::int16_t above[chunk_columns + 2];
    std::int16_t centre[chunk_columns + 2];
    std::int16_t below[chunk_columns + 2];
    std::int16_t cb[chunk_columns + 2];
    std::int16_t cr[chunk_columns + 2];
};

// All tests run on every column without branches so that the loop becomes
// vector code of 16-bit lanes.
void mark_columns(const ChunkPlanes& planes, std::int32_t from, std::int32_t count, LaneThresholds t,
                  std::uint8_t* flags)
{
    const std::int16_t* up = planes.above;
    const std::int16_t* mid = planes.centre;
    const std::int16_t* down = planes.below;
    for (std::int32_t i = from; i < count; ++i) {
        const std::int16_t y = mid[i + 1];
        const auto limit = static_cast<std::int16_t>(y + t.difference);
        const bool line = ((up[i] > limit) & (down[i + 2] > limit)) | ((up[i + 1] > limit) & (down[i + 1] > limit)) |
                          ((up[i + 2] > limit) & (down[i] > limit)) | ((mid[i] > limit) & (mid[i + 2] > limit));
        const std::int16_t cb = planes.cb[i + 1];
        const std::int16_t cr = planes.cr[i + 1];
        const bool colourless = ((cb >= -t.chroma) & (cb <= t.chroma)) | ((cr >= -t.chroma) & (cr <= t.chroma));
        const bool dark = y < t.luma;
        flags[i] = static_cast<std::uint8_t>(flags[i] | (line & colourless & dark));
    }
}

#if defined(__SSE2__)
inline __m128i load_lanes(const std::int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The same tests eight columns at a time with SSE2, whose 16-bit compares
// the compiler does not combine this tightly on its own. A band test
// -t <= v <= t is v > -t - 1 and not v > t.
std::int32_t mark_eight_at_a_time(const ChunkPlanes& planes, std::int32_t count, LaneThresholds t,
                                  std::uint8_t* flags)
{
    const __m128i difference = _mm_set1_epi16(t.difference);
    const __m128i luma = _mm_set1_epi16(t.luma);
    const __m128i band_low = _mm_set1_epi16(static_cast<std::int16_t>(-t.chroma - 1));
    const __m128i band_high = _mm_set1_epi16(t.chroma);
    const __m128i ones = _mm_set1_epi8(1);
    std::int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i y = load_lanes(planes.centre + i + 1);
        const __m128i limit = _mm_add_epi16(y, difference);
        auto brighter = [&](const std::int16_t* p) { return _mm_cmpgt_epi16(load_lanes(p), limit); };
        const __m128i line = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(brighter(planes.above + i), brighter(planes.below + i + 2)),
                         _mm_and_si128(brighter(planes.above + i + 1), brighter(planes.below + i + 1))),
            _mm_or_si128(_mm_and_si128(brighter(planes.above + i + 2), brighter(planes.below + i)),
                         _mm_and_si128(brighter(planes.centre + i), brighter(planes.centre + i + 2))));
        auto in_band = [&](const std::int16_t* p) {
            const __m128i v = load_lanes(p);
            return _mm_andnot_si128(_mm_cmpgt_epi16(v, band_high), _mm_cmpgt_epi16(v, band_low));
        };
        const __m128i colourless = _mm_or_si128(in_band(planes.cb + i + 1), in_band(planes.cr + i + 1));
        const __m128i dark = _mm_cmplt_epi16(y, luma);
        const __m128i marked = _mm_and_si128(_mm_and_si128(line, colourless), dark);
        const __m128i bytes = _mm_and_si128(_mm_packs_epi16(marked, marked), ones);
        const __m128i old = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(flags + i), _mm_or_si128(old, bytes));
    }
    return i;
}
#endif

void mark_chunk(const ChunkPlanes& planes, std::int32_t count, LaneThresholds t, std::uint8_t* flags)
{
    std::int32_t done = 0;
#if defined(__SSE2__)
    done = mark_eight_at_a_time(planes, count, t, flags);
#endif
    mark_columns(planes, done, count, t, flags);
}

// Columns [begin, end) of one row, 1 <= begin, end <= width - 1.
void detect_columns(const PixelYC* row_start, std::ptrdiff_t buffer_width, std::uint8_t* flags,
                    std::int32_t begin, std::int32_t end, LaneThresholds t)
{
    ChunkPlanes planes;
    for (std::int32_t first = begin; first < end; first += chunk_columns) {
        const std::int32_t count = std::min(chunk_columns, end - first);
        const PixelYC* centre = row_start + first;
        copy_luma(centre - buffer_width - 1, count + 2, planes.above);
        copy_planes(centre - 1, count + 2, planes.centre, planes.cb, planes.cr);
        copy_luma(centre + buffer_width - 1, count + 2, planes.below);
        mark_chunk(planes, count, t, flags + first);
    }
}

}  // namespace

void detect_row_with_workers(int workers, std::int32_t row, LineMask& mask, std::int32_t width,
                             std::int32_t difference_threshold, std::int32_t chroma_threshold,
                             std::int32_t luma_threshold, const FrameInfo& frame)
{
    if (width - 1 <= 1)
        return;
    const std::ptrdiff_t buffer_width = frame.buffer_width;
    const PixelYC* row_start = frame.edit_frame + row * buffer_width;
    std::uint8_t* flags = mask.row(row);
    const LaneThresholds t{saturated_lane(luma_threshold), saturated_lane(chroma_threshold),
                           saturated_lane(difference_threshold)};
    for_column_blocks(1, width - 2, workers, [&](std::int32_t begin, std::int32_t end) {
        detect_columns(row_start, buffer_width, flags, begin, end, t);
    });
}

void detect_row(std::int32_t row, LineMask& mask, std::int32_t width,
                std::int32_t difference_threshold, std::int32_t chroma_threshold,
                std::int32_t luma_threshold, const FrameInfo& frame)
{
    const std::int64_t columns = std::max(width - 2, 0);
    detect_row_with_workers(row_worker_count(columns * detect_picoseconds_per_column / 1000), row, mask, width,
                            difference_threshold, chroma_threshold, luma_threshold, frame);
}

}  // namespace line_sharpen
