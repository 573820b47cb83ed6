// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/yc48_io.h"

#include <bit>
#include <vector>

#include "filter_host/formats/frame_io.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// Three int16 values, y, cb and cr, per pixel; the static_assert in read_yc48_frame ties this to
// PixelYC.
constexpr size_t bytes_per_pixel = 6;

// Assembles a little-endian pair whatever the host's byte order; only the big-endian branches call
// it.
[[maybe_unused]] int16_t read_le16(const uint8_t* p) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

[[maybe_unused]] void write_le16(int16_t v, uint8_t* p) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

}  // namespace

bool read_yc48_frame(std::FILE* in, const std::string& name, FrameSize size, long frame_number,
                     YcFrame& frame, std::optional<std::string>* damage) {
    static_assert(sizeof(PixelYC) == bytes_per_pixel);
    frame.resize(size.width, size.height);
    const size_t wanted = frame.pixels.size() * bytes_per_pixel;
    // Pixels are stored as the file holds them and put in host order after.
    const size_t got = std::fread(frame.pixels.data(), 1, wanted, in);
    if (std::ferror(in)) {
        fail_io(name, "read failed");
    }
    // No bytes at all is a clean end after the last whole frame; a read error has already become a
    // failure above.
    if (got == 0) {
        return false;
    }
    if (got != wanted) {
        const std::string what = "truncated data in frame " + std::to_string(frame_number) + ": " +
                                 std::to_string(got) + " of " + std::to_string(wanted) +
                                 " bytes for " + std::to_string(size.width) + "x" +
                                 std::to_string(size.height);
        if (!damage) {
            fail(name, what);
        }
        // Byte offset of the cut frame, counting from frame 1: frame 3 of 1920x1080 starts at 2 *
        // 12,441,600 = 24,883,200.
        const auto start = static_cast<unsigned long long>(frame_number - 1) * wanted;
        *damage = damage_after_frames(start, what);
        return false;
    }
    // Only big-endian hosts need this pass; the braced list reads all three values from the
    // pixel's bytes before the assignment overwrites them.
    if constexpr (std::endian::native != std::endian::little) {
        for (PixelYC& p : frame.pixels) {
            const auto* b = reinterpret_cast<const uint8_t*>(&p);
            p = {read_le16(b), read_le16(b + 2), read_le16(b + 4)};
        }
    }
    return true;
}

void write_yc48_frame(std::FILE* out, const std::string& name, const YcFrame& frame) {
    bool ok;
    // On little-endian hosts the pixels already hold the file's layout and are written directly;
    // elsewhere they are first packed byte by byte into a temporary buffer.
    if constexpr (std::endian::native == std::endian::little) {
        ok = std::fwrite(frame.pixels.data(), bytes_per_pixel, frame.pixels.size(), out) ==
             frame.pixels.size();
    } else {
        std::vector<uint8_t> bytes(frame.pixels.size() * bytes_per_pixel);
        for (size_t i = 0; i < frame.pixels.size(); ++i) {
            uint8_t* p = &bytes[i * bytes_per_pixel];
            write_le16(frame.pixels[i].y, p);
            write_le16(frame.pixels[i].cb, p + 2);
            write_le16(frame.pixels[i].cr, p + 4);
        }
        ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    }
    if (!ok) {
        fail_io(name, "write failed");
    }
}

}  // namespace filter_host
