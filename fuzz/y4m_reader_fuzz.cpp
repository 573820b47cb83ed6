// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target for the command-line host's Y4M reader, header and
// frames: any byte string is read frame by frame until its clean end or a
// HostError. Every frame read must have the planes its header promises, must
// survive the conversion into the host's pixels and back (samples beyond the
// stream's depth included) with every written sample within that depth, and
// the stream written back must read as the same frames.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "filter_host/formats/y4m_frames.h"
#include "filter_host/formats/y4m_io.h"
#include "filter_host/host_error.h"
#include "fuzz/memory_file.h"

namespace {

constexpr unsigned long long max_pixels = 1ull << 20;

void check_planes(const filter_host::Y4mFormat& format, const filter_host::Y4mFrame& frame,
                  bool within_depth) {
    const unsigned limit = (1u << format.bits) - 1;
    for (int p = 0; p < format.plane_count(); ++p) {
        if (frame.planes[p].size() != format.plane_bytes(p)) {
            fuzz::reader_fault("a plane's size does not match the header");
        }
        for (uint16_t sample : filter_host::plane_samples(format, frame, p)) {
            if (within_depth && sample > limit) {
                fuzz::reader_fault("a converted sample exceeds the stream's bit depth");
            }
        }
    }
}

// The file may hold any 16-bit value in a deep sample; what the host makes
// of it must still fit the stream.
void check_conversion(const filter_host::Y4mFormat& format, const filter_host::Y4mFrame& frame) {
    filter_host::YcFrame pixels;
    filter_host::y4m_to_frame(format, frame, pixels);
    if (pixels.width != format.width || pixels.height != format.height ||
        pixels.pixels.size() != static_cast<size_t>(format.width) * format.height) {
        fuzz::reader_fault("converted frame has another size than the header");
    }
    filter_host::Y4mFrame back;
    filter_host::frame_to_y4m(format, pixels, back);
    check_planes(format, back, true);
}

bool same_frames(const std::vector<filter_host::Y4mFrame>& a,
                 const std::vector<filter_host::Y4mFrame>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        for (int p = 0; p < 3; ++p) {
            if (a[i].planes[p] != b[i].planes[p]) {
                return false;
            }
        }
        if (a[i].parameters != b[i].parameters) {
            return false;
        }
    }
    return true;
}

struct Stream {
    filter_host::Y4mHeader header;
    std::vector<filter_host::Y4mFrame> frames;
};

// Reads the whole stream; throws HostError where the reader refuses it.
Stream read_stream(const uint8_t* data, size_t size) {
    fuzz::MemoryInput input(data, size);
    filter_host::Y4mReader reader(input.get(), "fuzz.y4m", max_pixels);
    Stream stream{reader.header(), {}};
    if (stream.header.format.width * static_cast<unsigned long long>(stream.header.format.height) >
        max_pixels) {
        fuzz::reader_fault("a header above the pixel limit was accepted");
    }
    filter_host::Y4mFrame frame;
    while (reader.read_frame(frame)) {
        check_planes(stream.header.format, frame, false);
        check_conversion(stream.header.format, frame);
        stream.frames.push_back(frame);
    }
    return stream;
}

void check_round_trip(const Stream& stream) {
    fuzz::MemoryOutput written;
    {
        filter_host::Y4mWriter writer(written.get(), "written", stream.header);
        for (const auto& frame : stream.frames) {
            writer.write_frame(frame);
        }
    }
    const std::string bytes = written.bytes();
    Stream again;
    try {
        again = read_stream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } catch (const filter_host::HostError&) {
        fuzz::reader_fault("a stream the writer wrote is refused by the reader");
    }
    if (!(again.header.format == stream.header.format) ||
        !same_frames(stream.frames, again.frames)) {
        fuzz::reader_fault("a stream written and read back differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Stream stream;
    try {
        stream = read_stream(data, size);
    } catch (const filter_host::HostError&) {
        return 0;
    }
    check_round_trip(stream);
    return 0;
}
