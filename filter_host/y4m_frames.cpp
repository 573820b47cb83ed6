/*
 * Converts Y4M frames to and from the host's YC frames. Each sample uses the full-range or
 * limited-range formulas that the format selects, at its bit depth. Luma maps one sample per
 * pixel. Each chroma plane is converted at its own resolution and then resampled up to, or down
 * from, one value per pixel. The per-sample loops run as OpenMP parallel loops, since each
 * iteration writes only its own element.
 */
#include "filter_host/y4m_frames.h"

#include <cstddef>

#include "filter_host/chroma_resample.h"
#include "filter_host/colour.h"

namespace filter_host {
namespace {

// The four helpers pick the full-range or limited-range formula from the header and pass the
// format's bit depth.
int16_t luma_to_yc(const Y4mFormat& f, uint32_t v) {
    return f.full_range ? full_luma_to_yc(v, f.bits) : limited_luma_to_yc(v, f.bits);
}
int16_t chroma_to_yc(const Y4mFormat& f, uint32_t v) {
    return f.full_range ? full_chroma_to_yc(v, f.bits) : limited_chroma_to_yc(v, f.bits);
}
uint16_t yc_to_luma(const Y4mFormat& f, int32_t level) {
    return static_cast<uint16_t>(f.full_range ? yc_to_full_luma(level, f.bits) : yc_to_limited_luma(level, f.bits));
}
uint16_t yc_to_chroma(const Y4mFormat& f, int32_t level) {
    return static_cast<uint16_t>(f.full_range ? yc_to_full_chroma(level, f.bits) : yc_to_limited_chroma(level, f.bits));
}

}  // namespace

void y4m_to_frame(const Y4mFormat& format, const Y4mFrame& in, YcFrame& out) {
    out.resize(format.width, format.height);
    // Every sample converts on its own, so the host's threads share them out.
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(out.pixels.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < pixels; ++i) out.pixels[i].y = luma_to_yc(format, in.planes[0][i]);
    // Mono input has only the luma plane, so nothing more is read.
    if (format.layout == ChromaLayout::mono) return;
    for (int p = 1; p <= 2; ++p) {
        std::vector<int32_t> levels(in.planes[p].size());
        const std::ptrdiff_t samples = static_cast<std::ptrdiff_t>(levels.size());
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < samples; ++i) levels[i] = chroma_to_yc(format, in.planes[p][i]);
        // The plane is converted to YC levels before upsampling, so the resampling works in the
        // host's chroma scale.
        const std::vector<int32_t> full = upsample_plane(levels, format);
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < pixels; ++i) {
            int16_t& target = p == 1 ? out.pixels[i].cb : out.pixels[i].cr;
            target = static_cast<int16_t>(full[i]);
        }
    }
}

void frame_to_y4m(const Y4mFormat& format, const YcFrame& in, Y4mFrame& out) {
    out.planes[0].resize(in.pixels.size());
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(in.pixels.size());
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < pixels; ++i)
        out.planes[0][i] = yc_to_luma(format, in.pixels[i].y);
    if (format.layout == ChromaLayout::mono) return;
    // One full-size buffer serves both chroma planes; each pass overwrites every entry before it
    // is downsampled.
    std::vector<int32_t> levels(in.pixels.size());
    for (int p = 1; p <= 2; ++p) {
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < pixels; ++i) levels[i] = p == 1 ? in.pixels[i].cb : in.pixels[i].cr;
        const std::vector<int32_t> reduced = downsample_plane(levels, format);
        // Each output plane is sized from the downsampled result, so its size follows the format's
        // chroma layout.
        out.planes[p].resize(reduced.size());
        const std::ptrdiff_t samples = static_cast<std::ptrdiff_t>(reduced.size());
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < samples; ++i)
            out.planes[p][i] = yc_to_chroma(format, reduced[i]);
    }
}

}  // namespace filter_host
