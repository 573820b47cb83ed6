// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target for the command-line host's PNG reader: any byte string
// is either read as a picture that the writer gives back unchanged and that
// converts into the host's pixels and back, or refused with a HostError. Anything else (another
// exception, a crash, a leak, a large allocation) is a fault.
#include <cstddef>
#include <cstdint>

#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/host_error.h"
#include "fuzz/memory_file.h"

namespace {

// Small enough that no accepted picture costs much, large enough for every
// picture the fuzzer can describe in a few kilobytes of compressed data.
constexpr unsigned long long max_pixels = 1ull << 20;

bool same_picture(const filter_host::PngPicture& a, const filter_host::PngPicture& b) {
    return a.width == b.width && a.height == b.height && a.layout == b.layout &&
           a.bit_depth == b.bit_depth && a.samples == b.samples && a.palette == b.palette &&
           a.palette_alpha == b.palette_alpha && a.palette_bit_depth == b.palette_bit_depth &&
           a.has_transparent_colour == b.has_transparent_colour &&
           a.transparent_colour[0] == b.transparent_colour[0] &&
           a.transparent_colour[1] == b.transparent_colour[1] &&
           a.transparent_colour[2] == b.transparent_colour[2] && a.chunks == b.chunks;
}

void check_accepted(const filter_host::PngPicture& picture) {
    const unsigned long long pixels =
        static_cast<unsigned long long>(picture.width) * picture.height;
    if (pixels > max_pixels) {
        fuzz::reader_fault("a picture above the pixel limit was accepted");
    }
    if (picture.samples.size() != pixels * filter_host::channels_of(picture.layout)) {
        fuzz::reader_fault("sample count does not match the picture's size and layout");
    }
    if (picture.bit_depth != 8 && picture.bit_depth != 16) {
        fuzz::reader_fault("bit depth other than 8 or 16");
    }
    const unsigned limit = picture.bit_depth == 16 ? 65535 : 255;
    for (uint16_t sample : picture.samples) {
        if (sample > limit) {
            fuzz::reader_fault("a sample exceeds the picture's bit depth");
        }
    }
}

void check_round_trip(const filter_host::PngPicture& picture) {
    fuzz::MemoryOutput written;
    filter_host::write_png(written.get(), "written", picture);
    const std::string bytes = written.bytes();
    fuzz::MemoryInput again(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    filter_host::PngPicture read_back;
    try {
        read_back = filter_host::read_png(again.get(), "written", max_pixels);
    } catch (const filter_host::HostError&) {
        fuzz::reader_fault("a picture the writer wrote is refused by the reader");
    }
    if (!same_picture(picture, read_back)) {
        fuzz::reader_fault("a picture written and read back differs");
    }
}

void check_conversion(const filter_host::PngPicture& picture) {
    const filter_host::YcFrame frame = filter_host::picture_to_frame(picture);
    if (static_cast<uint32_t>(frame.width) != picture.width ||
        static_cast<uint32_t>(frame.height) != picture.height) {
        fuzz::reader_fault("converted frame has another size than the picture");
    }
    check_accepted(filter_host::frame_to_picture(frame, picture));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    filter_host::PngPicture picture;
    try {
        fuzz::MemoryInput input(data, size);
        picture = filter_host::read_png(input.get(), "fuzz.png", max_pixels);
    } catch (const filter_host::HostError&) {
        return 0;
    }
    check_accepted(picture);
    check_round_trip(picture);
    check_conversion(picture);
    return 0;
}
