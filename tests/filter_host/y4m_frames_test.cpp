// SPDX-License-Identifier: GPL-2.0-or-later
// The banded, tabulated Y4M conversions against the plain per-sample formulas
// and whole-plane chroma resampling, for every layout and siting, odd sizes
// and any number of threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "chroma_planes.h"
#include "colour/colour.h"
#include "filter_host/formats/chroma_resample.h"
#include "filter_host/formats/y4m_frames.h"
#include "frame_driver/worker_count.h"

namespace fh = filter_host;

namespace {

// Pairs the name that gtest shows for a case with the Y4M header text that the test parses into a
// format.
struct FormatCase {
    const char* label;
    const char* header;
};

// Makes gtest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.label;
}

// Advances a 32-bit linear congruential state held by the caller and returns its top 24 bits. The
// low bits of such a generator repeat with short periods, so the shift drops them.
uint32_t next_random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Fills every plane with reproducible random samples, one seed for the whole frame.
fh::Y4mFrame random_frame(const fh::Y4mFormat& f, uint32_t seed) {
    fh::Y4mFrame frame;
    for (int p = 0; p < f.plane_count(); ++p) {
        std::vector<uint16_t> samples(f.plane_samples(p));
        for (auto& s : samples) {
            // The mask keeps each sample within the format's bit depth. For 10 bits it is 1023,
            // and the 24-bit draw covers even 16 bits.
            s = static_cast<uint16_t>(next_random(seed) & ((1u << f.bits) - 1));
        }
        fh::set_plane_samples(f, frame, p, samples);
    }
    return frame;
}

// Chooses the full-range or limited-range formula from the parsed format. The next three helpers
// do the same for chroma and for the way back.
int16_t luma_level(const fh::Y4mFormat& f, uint32_t s) {
    return f.full_range ? colour::full_luma_to_yc(s, f.bits)
                        : colour::limited_luma_to_yc(s, f.bits);
}
int16_t chroma_level(const fh::Y4mFormat& f, uint32_t s) {
    return f.full_range ? colour::full_chroma_to_yc(s, f.bits)
                        : colour::limited_chroma_to_yc(s, f.bits);
}
uint16_t luma_sample(const fh::Y4mFormat& f, int32_t l) {
    return static_cast<uint16_t>(f.full_range ? colour::yc_to_full_luma(l, f.bits)
                                              : colour::yc_to_limited_luma(l, f.bits));
}
uint16_t chroma_sample(const fh::Y4mFormat& f, int32_t l) {
    return static_cast<uint16_t>(f.full_range ? colour::yc_to_full_chroma(l, f.bits)
                                              : colour::yc_to_limited_chroma(l, f.bits));
}

// The conversion in, one sample and one plane at a time.
fh::YcFrame reference_in(const fh::Y4mFormat& f, const fh::Y4mFrame& in) {
    // Builds the expected frame from the plain formulas, so the tabulated, banded conversion can
    // be checked against it.
    fh::YcFrame out;
    out.resize(f.width, f.height);
    const std::vector<uint16_t> luma = fh::plane_samples(f, in, 0);
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        // Chroma starts at 0, which is what a mono frame keeps, because it returns just below.
        out.pixels[i] = {luma_level(f, luma[i]), 0, 0};
    }
    if (f.layout == fh::ChromaLayout::mono) {
        return out;
    }
    for (int p = 1; p <= 2; ++p) {
        std::vector<int32_t> levels;
        for (uint16_t s : fh::plane_samples(f, in, p)) {
            levels.push_back(chroma_level(f, s));
        }
        // Resampling brings the subsampled chroma levels up to one per pixel, following the
        // layout's siting, so that index i lines up with pixel i.
        const std::vector<int32_t> full = fh::upsample_plane(levels, f);
        for (size_t i = 0; i < out.pixels.size(); ++i) {
            (p == 1 ? out.pixels[i].cb : out.pixels[i].cr) = static_cast<int16_t>(full[i]);
        }
    }
    return out;
}

// The reverse reference: luma is converted per pixel, and each chroma plane is gathered at full
// size, downsampled, and only then turned into samples.
fh::Y4mFrame reference_out(const fh::Y4mFormat& f, const fh::YcFrame& in) {
    fh::Y4mFrame out;
    std::vector<uint16_t> samples;
    for (const auto& p : in.pixels) {
        samples.push_back(luma_sample(f, p.y));
    }
    fh::set_plane_samples(f, out, 0, samples);
    if (f.layout == fh::ChromaLayout::mono) {
        return out;
    }
    for (int p = 1; p <= 2; ++p) {
        std::vector<int32_t> levels;
        for (const auto& px : in.pixels) {
            levels.push_back(p == 1 ? px.cb : px.cr);
        }
        // The vector still holds the luma samples, so it must be emptied before each chroma plane.
        samples.clear();
        for (int32_t l : fh::downsample_plane(levels, f)) {
            samples.push_back(chroma_sample(f, l));
        }
        fh::set_plane_samples(f, out, p, samples);
    }
    return out;
}

// Assumes both frames have the same size and stops at the first difference. It turns the index
// into column and row: with width 17, index 40 reads "pixel 6,2".
bool same_pixels(const fh::YcFrame& a, const fh::YcFrame& b, std::string& where) {
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const PixelYC p = a.pixels[i], q = b.pixels[i];
        if (p.y != q.y || p.cb != q.cb || p.cr != q.cr) {
            where = "pixel " + std::to_string(i % a.width) + "," + std::to_string(i / a.width);
            return false;
        }
    }
    return true;
}

class Y4mConversions : public testing::TestWithParam<FormatCase> {};

TEST_P(Y4mConversions, MatchThePerSampleFormulasForAnyThreadCount) {
    // Each case's header yields the format, and the conversion tables are built once from it and
    // used for every thread count.
    const fh::Y4mFormat f = fh::parse_y4m_header(GetParam().header, "t", 1 << 24).format;
    const fh::Y4mConversion conversion = fh::make_y4m_conversion(f);
    const fh::Y4mFrame frame = random_frame(f, 7);
    const fh::YcFrame expected_in = reference_in(f, frame);
    // Levels far outside the nominal range too, as a filter may leave them.
    fh::YcFrame filtered = expected_in;
    uint32_t seed = 3;
    for (auto& p : filtered.pixels) {
        // Luma lands in [-2000, 6999] and Cb in [-3500, 3499], far past any bit depth's range. Cr
        // becomes INT16_MIN about a third of the time, or INT16_MAX, or keeps its converted level.
        // The output therefore has to clamp at both ends.
        p.y = static_cast<int16_t>(static_cast<int>(next_random(seed) % 9000) - 2000);
        p.cb = static_cast<int16_t>(static_cast<int>(next_random(seed) % 7000) - 3500);
        p.cr = static_cast<int16_t>(next_random(seed) % 3 == 0   ? INT16_MIN
                                    : next_random(seed) % 3 == 0 ? INT16_MAX
                                                                 : p.cr);
    }
    const fh::Y4mFrame expected_out = reference_out(f, filtered);
    // Includes an odd count and counts above the band count of small frames. Each scope limits the
    // workers for this thread alone.
    for (int threads : {1, 2, 3, 8}) {
        const frame_driver::WorkerLimitScope scope(threads);
        fh::YcFrame in;
        fh::y4m_to_frame(conversion, frame, in);
        std::string where;
        EXPECT_TRUE(same_pixels(in, expected_in, where)) << threads << " threads, in, at " << where;
        fh::Y4mFrame out;
        // Without an original frame, every output sample must come from the formulas and
        // resampling alone.
        fh::frame_to_y4m(conversion, filtered, nullptr, out);
        for (int p = 0; p < f.plane_count(); ++p) {
            EXPECT_EQ(out.planes[p], expected_out.planes[p])
                << threads << " threads, out, plane " << p;
        }
        // With the original at hand, unchanged levels give back its samples.
        fh::frame_to_y4m(conversion, in, &frame, out);
        // Passing `in` unchanged together with the source frame must reproduce the source samples
        // exactly, even where the formulas alone would round differently.
        for (int p = 0; p < f.plane_count(); ++p) {
            EXPECT_EQ(out.planes[p], frame.planes[p])
                << threads << " threads, round trip, plane " << p;
        }
    }
}

// Covers mono, the three 4:2:0 sitings, 4:2:2 and 4:4:4, depths of 8 to 16 bits, full range, odd
// sizes, and a 1x1 frame whose chroma comes from a single pixel.
INSTANTIATE_TEST_SUITE_P(
    Formats, Y4mConversions,
    testing::Values(
        FormatCase{"mono_9x7", "W9 H7 Cmono"}, FormatCase{"c420jpeg_17x11", "W17 H11 C420jpeg"},
        FormatCase{"c420jpeg_1x1", "W1 H1 C420jpeg"},
        FormatCase{"c420mpeg2_13x9", "W13 H9 C420mpeg2"},
        FormatCase{"c420paldv_13x9", "W13 H9 C420paldv"}, FormatCase{"c422_11x5", "W11 H5 C422"},
        FormatCase{"c444_7x3", "W7 H3 C444"}, FormatCase{"c420p10_64x36", "W64 H36 C420p10"},
        FormatCase{"c420p12_full_15x9", "W15 H9 C420p12 XCOLORRANGE=FULL"},
        FormatCase{"c420p16_33x17", "W33 H17 C420p16"}, FormatCase{"c422p16_9x4", "W9 H4 C422p16"},
        FormatCase{"mono16_full_5x5", "W5 H5 Cmono16 XCOLORRANGE=FULL"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
