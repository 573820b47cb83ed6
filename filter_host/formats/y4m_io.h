// SPDX-License-Identifier: GPL-2.0-or-later
// YUV4MPEG2 streams, read and written one frame at a time so that the host
// can sit in a pipe between two ffmpeg processes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "filter_host/frame_buffer.h"

namespace filter_host {

enum class ChromaLayout { mono, c420, c422, c444 };

// Where a chroma sample sits relative to the luma samples it covers, along
// one axis: between them (centred) or on the first of them (co-sited).
enum class Siting { centred, cosited };

struct Y4mFormat {
    int width = 0;
    int height = 0;
    ChromaLayout layout = ChromaLayout::c420;
    int bits = 8;             // 8..16; above 8, two little-endian bytes per sample
    bool full_range = false;  // XCOLORRANGE=FULL; otherwise limited range
    Siting horizontal = Siting::centred;
    Siting vertical = Siting::centred;

    int chroma_width() const;
    int chroma_height() const;
    // True where chroma has half as many samples as luma along that axis.
    bool halves_width() const {
        return layout == ChromaLayout::c420 || layout == ChromaLayout::c422;
    }
    bool halves_height() const {
        return layout == ChromaLayout::c420;
    }
    int plane_count() const {
        return layout == ChromaLayout::mono ? 1 : 3;
    }
    size_t plane_samples(int plane) const;
    // Bytes of one sample in the file: 1 at 8 bits, 2 deeper.
    int sample_bytes() const {
        return bits > 8 ? 2 : 1;
    }
    size_t plane_bytes(int plane) const {
        return plane_samples(plane) * static_cast<size_t>(sample_bytes());
    }
    size_t frame_bytes() const;
    bool operator==(const Y4mFormat&) const = default;
};

// The parameters of a stream header, in file order; W and H are kept as
// tokens too, so that a header written back is the header read.
struct Y4mHeader {
    Y4mFormat format;
    std::vector<std::string> tokens;
    char interlacing =
        'p';  // the I tag: p progressive, t or b field order first, m mixed, ? unknown
};

// Each plane's samples as the file holds them: one byte each at 8 bits, two
// little-endian bytes deeper. Frames are read into and written from these
// buffers as they are; the conversions read and write the samples in place.
struct Y4mFrame {
    FrameBuffer<uint8_t> planes[3];
    std::string parameters;  // whatever followed "FRAME", copied through
    // Some sample is above the largest of the declared depth (4095 for 12
    // bits): kept as it was where the filter leaves its pixel alone.
    bool beyond_depth = false;
};

// A plane's samples as numbers, and a plane made of numbers (kept to the
// sample's bytes), for code that looks at or makes frames sample by sample.
std::vector<uint16_t> plane_samples(const Y4mFormat& format, const Y4mFrame& frame, int plane);
void set_plane_samples(const Y4mFormat& format, Y4mFrame& frame, int plane,
                       const std::vector<uint16_t>& samples);

// Parses a stream header line (without "YUV4MPEG2" and the newline).
// Throws HostError naming `name` for sizes beyond max_pixels, impossible
// frame rates and colour spaces the host does not handle.
Y4mHeader parse_y4m_header(const std::string& line, const std::string& name,
                           unsigned long long max_pixels);

class Y4mReader {
public:
    // Reads the stream header at once.
    Y4mReader(std::FILE* in, std::string name, unsigned long long max_pixels);

    const Y4mHeader& header() const {
        return header_;
    }
    // Frames in the stream when that can be told from the file's size.
    std::optional<long> frame_count() const {
        return frame_count_;
    }
    long frames_read() const {
        return frames_read_;
    }
    // False at the end of the stream: its clean end, or data after the last
    // complete frame that is not a complete frame, which trailing_damage()
    // then describes with its byte offset. Read errors and a change of
    // format inside the stream throw HostError.
    bool read_frame(Y4mFrame& frame);
    const std::optional<std::string>& trailing_damage() const {
        return trailing_damage_;
    }

private:
    bool stop_at_damage(unsigned long long offset, const std::string& what);
    // Reads up to the next FRAME line, past repeated stream headers; false
    // at the end or at damage. `start` is the offset of the line.
    bool read_frame_line(const std::string& label, std::string& line, unsigned long long& start);
    void check_repeated_header(const std::string& line, const std::string& label);
    bool read_planes(Y4mFrame& frame, unsigned long long start, const std::string& label);

    std::FILE* in_;
    std::string name_;
    unsigned long long max_pixels_;
    Y4mHeader header_;
    long frames_read_ = 0;
    unsigned long long offset_ = 0;  // bytes consumed so far
    std::optional<long> frame_count_;
    std::optional<std::string> trailing_damage_;
};

class Y4mWriter {
public:
    Y4mWriter(std::FILE* out, std::string name, const Y4mHeader& header);
    void write_frame(const Y4mFrame& frame);

private:
    std::FILE* out_;
    std::string name_;
    Y4mFormat format_;
    std::string frame_line_;
};

}  // namespace filter_host
