// SPDX-License-Identifier: GPL-2.0-or-later
// The readers on bytes in memory: damaged or hostile input gets a clear
// error and never a large allocation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "filter_host/formats/png_io.h"
#include "filter_host/formats/y4m_io.h"
#include "filter_host/host_error.h"

namespace fh = filter_host;

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// fmemopen reads the string's bytes in place, so bytes must outlive the returned File. The deleter
// closes the stream when the File goes out of scope.
File memory_file(std::string& bytes) {
    return File(fmemopen(bytes.data(), bytes.size(), "rb"), std::fclose);
}

// Only HostError is caught, so any other exception still fails the test. "no error" marks a
// missing throw, so EXPECT_EQ prints a readable mismatch.
std::string error_of(auto&& action) {
    try {
        action();
    } catch (const fh::HostError& e) {
        return e.what();
    }
    return "no error";
}

// Writes the most significant byte first, the order PNG uses for lengths and CRCs.
void append_be32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        s.push_back(static_cast<char>(v >> shift));
    }
}

// A PNG chunk is its length, type, data and a CRC-32 over the type and data only, computed here
// with zlib's crc32.
std::string png_chunk(const std::string& type, const std::string& data) {
    std::string chunk;
    append_be32(chunk, static_cast<uint32_t>(data.size()));
    chunk += type + data;
    const std::string crc_input = type + data;
    append_be32(chunk,
                static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(crc_input.data()),
                                            static_cast<uInt>(crc_input.size()))));
    return chunk;
}

// A valid signature and IHDR with no pixel data after them, so any error about size must come from
// the header alone.
std::string png_header_only(uint32_t width, uint32_t height) {
    std::string ihdr;
    append_be32(ihdr, width);
    append_be32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr);
}

// open_memstream allocates the buffer. The buffer and size are final only after fclose, and the
// buffer is the caller's to free. The 18 samples are 3 x 2 pixels of three channels.
std::string small_png() {
    fh::PngPicture p;
    p.width = 3;
    p.height = 2;
    p.samples.assign(18, 100);
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* f = open_memstream(&buffer, &size);
    fh::write_png(f, "memory", p);
    std::fclose(f);
    std::string bytes(buffer, size);
    free(buffer);
    return bytes;
}

TEST(ReadPng, RefusesADeclaredSizeBeyondTheLimitBeforeReadingPixels) {
    std::string bytes = png_header_only(100000, 100000);
    File f = memory_file(bytes);
    // 1 << 26 is the 67108864 of the message, and 100000 x 100000 is 10^10 pixels. No IDAT
    // follows, so a reader that went on to the pixels would fail with a different message.
    EXPECT_EQ(error_of([&] { fh::read_png(f.get(), "big.png", 1 << 26); }),
              "big.png: picture of 100000x100000 pixels exceeds the limit of 67108864 pixels (see "
              "--max-pixels)");
}

TEST(ReadPng, ReportsEveryKindOfDamageAsOneLine) {
    const std::string good = small_png();
    struct Case {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"", "x.png: not a PNG file"},
        {"GIF89a....", "x.png: not a PNG file"},
        {good.substr(0, good.size() / 2), "x.png: truncated data"},
        {good.substr(0, 20), "x.png: truncated data"},
    };
    for (auto& c : cases) {
        File f = memory_file(c.bytes);
        EXPECT_EQ(error_of([&] { fh::read_png(f.get(), "x.png", 1 << 26); }), c.expected)
            << c.bytes.size();
    }
    std::string corrupt = good;
    // Flipping bits in the middle damages the file in a way whose exact wording comes from the
    // decoder, so only the file-name prefix and the single line are checked.
    corrupt[good.size() / 2] ^= 0x55;
    File f = memory_file(corrupt);
    const std::string message = error_of([&] { fh::read_png(f.get(), "x.png", 1 << 26); });
    EXPECT_EQ(message.rfind("x.png: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

// A 3x1 8-bit palette picture with two colours whose pixels are `indices`.
std::string palette_png(const unsigned char (&indices)[3]) {
    std::string ihdr;
    append_be32(ihdr, 3);
    append_be32(ihdr, 1);
    ihdr += std::string("\x08\x03\x00\x00\x00", 5);
    const unsigned char row[4] = {0, indices[0], indices[1],
                                  indices[2]};  // filter type 0, then the indices
    // 64 bytes leaves room for zlib's header and checksum around the four input bytes.
    unsigned char packed[64];
    uLongf packed_size = sizeof packed;
    EXPECT_EQ(compress(packed, &packed_size, row, sizeof row), Z_OK);
    // The PLTE data is six bytes, two three-byte entries, which is what puts any index above 1 out
    // of range.
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("PLTE", std::string("\x09\x08\x07\x06\x05\x04", 6)) +
           png_chunk("IDAT", std::string(reinterpret_cast<const char*>(packed), packed_size)) +
           png_chunk("IEND", "");
}

// libpng itself lets a pixel name a colour past the end of the palette; the
// writer then refused the picture (found by fuzzing the reader).
TEST(ReadPng, RefusesAPaletteIndexBeyondThePalette) {
    std::string good = palette_png({0, 1, 1});
    File f = memory_file(good);
    const fh::PngPicture picture = fh::read_png(f.get(), "p.png", 1 << 26);
    // A palette picture reads as one sample per pixel holding the index, not the palette colour.
    EXPECT_EQ(picture.samples, (std::vector<uint16_t>{0, 1, 1}));

    // The index 5 lies past the last entry, 1, of the two-entry palette.
    std::string bad = palette_png({0, 1, 5});
    File g = memory_file(bad);
    EXPECT_EQ(error_of([&] { fh::read_png(g.get(), "p.png", 1 << 26); }),
              "p.png: damaged PNG data: palette index 5 is beyond the 2 colours of the palette");
}

TEST(ParseY4mHeader, ReadsSizeColourSpaceAndSiting) {
    struct Case {
        const char* line;
        fh::ChromaLayout layout;
        int bits;
        fh::Siting horizontal, vertical;
    } cases[] = {
        {"W4 H2", fh::ChromaLayout::c420, 8, fh::Siting::centred, fh::Siting::centred},
        {"W4 H2 C420jpeg", fh::ChromaLayout::c420, 8, fh::Siting::centred, fh::Siting::centred},
        {"W4 H2 C420mpeg2", fh::ChromaLayout::c420, 8, fh::Siting::cosited, fh::Siting::centred},
        {"W4 H2 C420paldv", fh::ChromaLayout::c420, 8, fh::Siting::cosited, fh::Siting::cosited},
        {"W4 H2 C422", fh::ChromaLayout::c422, 8, fh::Siting::cosited, fh::Siting::centred},
        {"W4 H2 C444", fh::ChromaLayout::c444, 8, fh::Siting::centred, fh::Siting::centred},
        {"W4 H2 Cmono", fh::ChromaLayout::mono, 8, fh::Siting::centred, fh::Siting::centred},
        {"W4 H2 C420p10 XYSCSS=420P10", fh::ChromaLayout::c420, 10, fh::Siting::centred,
         fh::Siting::centred},
        {"W4 H2 C444p16", fh::ChromaLayout::c444, 16, fh::Siting::centred, fh::Siting::centred},
    };
    for (const auto& c : cases) {
        // The first case shows the defaults when no C token is given: 4:2:0 at 8 bits with centred
        // siting. The p10 case shows that an XYSCSS token is accepted beside the C token.
        const fh::Y4mHeader h = fh::parse_y4m_header(c.line, "s.y4m", 1 << 26);
        EXPECT_EQ(h.format.width, 4) << c.line;
        EXPECT_EQ(h.format.height, 2) << c.line;
        EXPECT_EQ(h.format.layout, c.layout) << c.line;
        EXPECT_EQ(h.format.bits, c.bits) << c.line;
        EXPECT_EQ(h.format.horizontal, c.horizontal) << c.line;
        EXPECT_EQ(h.format.vertical, c.vertical) << c.line;
    }
}

TEST(ParseY4mHeader, RefusesWhatItCannotHandle) {
    struct Case {
        const char* line;
        const char* expected;
    } cases[] = {
        {"W4 H2 C411", "s.y4m: unsupported colour space C411"},
        {"W4 H2 C444alpha", "s.y4m: unsupported colour space C444alpha"},
        {"W4 H2 C420p7", "s.y4m: unsupported colour space C420p7"},
        {"H2 C420", "s.y4m: stream header lacks the frame size (W and H)"},
        {"W0 H2", "s.y4m: bad frame width \"W0\""},
        {"W4 H-2", "s.y4m: bad frame height \"H-2\""},
        {"W100000 H100000",
         "s.y4m: frame of 100000x100000 pixels exceeds the limit of 67108864 pixels (see "
         "--max-pixels)"},
    };
    for (const auto& c : cases) {
        // The list of colour spaces that follows is checked with the host's other messages.
        const std::string error = error_of([&] { fh::parse_y4m_header(c.line, "s.y4m", 1 << 26); });
        // Only the part before "; supported: " is compared, so the list of colour spaces can
        // change without touching these cases.
        EXPECT_EQ(error.substr(0, error.find("; supported: ")), c.expected) << c.line;
    }
}

TEST(Y4mReader, EndsCleanlyAfterTheLastCompleteFrame) {
    // A 21-byte stream header, a 6-byte FRAME line and 12 bytes, which are 2 x 2 pixels in three
    // full planes at one byte each.
    const std::string whole =
        "YUV4MPEG2 W2 H2 C444\n" + std::string("FRAME\n") + std::string(12, '\x80');
    // substr(21) drops the stream header, so the second copy adds exactly one more complete frame
    // and the stream ends on a frame boundary.
    std::string bytes = whole + whole.substr(21);
    File f = memory_file(bytes);
    fh::Y4mReader reader(f.get(), "s.y4m", 1 << 26);
    fh::Y4mFrame out;
    EXPECT_TRUE(reader.read_frame(out));
    EXPECT_TRUE(reader.read_frame(out));
    EXPECT_FALSE(reader.read_frame(out));
    // A clean end at a frame boundary leaves no damage report at all.
    EXPECT_FALSE(reader.trailing_damage());
}

// Whatever follows the last complete frame ends the stream there, with the
// byte offset where the damage starts (here after a 21-byte header and one
// 18-byte frame).
TEST(Y4mReader, StopsAtDamageAfterTheLastCompleteFrameAndSaysWhere) {
    const std::string start = "YUV4MPEG2 W2 H2 C444\nFRAME\n" + std::string(12, '\x80');
    const struct {
        std::string tail;
        std::string damage;
    } cases[] = {
        {"FRAME\n" + std::string(5, 'x'), "truncated data in frame 2: 5 of 12 bytes"},
        {"FRA", "truncated data in the header of frame 2"},
        {"FRAMX\n" + std::string(12, 'x'), "no FRAME header where frame 2 should start"},
        {std::string(5000, 'j'), "no FRAME header where frame 2 should start"},
    };
    for (const auto& c : cases) {
        std::string bytes = start + c.tail;
        File f = memory_file(bytes);
        fh::Y4mReader reader(f.get(), "s.y4m", 1 << 26);
        fh::Y4mFrame out;
        EXPECT_TRUE(reader.read_frame(out));
        EXPECT_FALSE(reader.read_frame(out));
        EXPECT_FALSE(reader.read_frame(out)) << "the stream stays ended";
        EXPECT_EQ(reader.frames_read(), 1);
        // value_or("") turns a missing report into an empty string, so the failure shows as a
        // plain text mismatch.
        EXPECT_EQ(reader.trailing_damage().value_or(""),
                  "the data from byte 39 on is not a complete frame (" + c.damage + ")");
    }
}

// Deeper samples are two little-endian bytes in the file, whatever the
// machine; one-byte samples are the bytes themselves.
TEST(Y4mReader, SamplesAreTheFilesBytesInEitherDepth) {
    const struct {
        std::string header;
        std::string data;
        std::vector<uint16_t> samples;
    } cases[] = {
        {"W3 H1 Cmono", std::string("\x10\xeb\x80", 3), {0x10, 0xeb, 0x80}},
        {"W3 H1 Cmono16", std::string("\x00\x10\xff\xff\x34\x12", 6), {0x1000, 0xffff, 0x1234}},
        {"W2 H1 C444p10",
         std::string("\x01\x02\x03\x00\x00\x02\x00\x01\xff\x03\x40\x00", 12),
         {0x201, 0x3}},
    };
    for (const auto& c : cases) {
        std::string bytes = "YUV4MPEG2 " + c.header + "\nFRAME\n" + c.data;
        File f = memory_file(bytes);
        fh::Y4mReader reader(f.get(), "s.y4m", 1 << 26);
        fh::Y4mFrame frame;
        ASSERT_TRUE(reader.read_frame(frame)) << c.header;
        const fh::Y4mFormat& format = reader.header().format;
        // For C444p10 at width 2, plane 0 is the first four bytes. 01 02 and 03 00, read low byte
        // first, give 0x201 and 0x3, and the remaining eight bytes belong to the chroma planes.
        EXPECT_EQ(fh::plane_samples(format, frame, 0), c.samples) << c.header;
        // And back: the same bytes.
        fh::Y4mFrame made;
        fh::set_plane_samples(format, made, 0, c.samples);
        // Only plane 0 was set, so only its share of the data is compared: four bytes in the p10
        // case, and all the bytes in the mono cases.
        EXPECT_EQ(std::string(made.planes[0].begin(), made.planes[0].end()),
                  c.data.substr(0, made.planes[0].size()))
            << c.header;
    }
}

TEST(Y4mReader, RefusesWhatIsNoStream) {
    std::string not_y4m = "RIFF....";
    File g = memory_file(not_y4m);
    // The YUV4MPEG2 signature is checked in the constructor, so the error comes before any frame
    // is asked for.
    EXPECT_EQ(error_of([&] { fh::Y4mReader r(g.get(), "s.y4m", 1 << 26); }),
              "s.y4m: not a Y4M stream (no YUV4MPEG2 header)");
    std::string crlf = "YUV4MPEG2 W2 H2 C444\r\nFRAME\r\n";
    File h = memory_file(crlf);
    // A CR LF line ending is refused with its own message, not read as a stray CR at the end of
    // the last token.
    EXPECT_EQ(error_of([&] { fh::Y4mReader r(h.get(), "s.y4m", 1 << 26); }),
              "s.y4m: the stream header ends in CR LF; Y4M lines end in LF alone (was the file "
              "converted to Windows "
              "line endings?)");
}

}  // namespace
