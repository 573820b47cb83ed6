// SPDX-License-Identifier: GPL-2.0-or-later
// PNG pictures as the host reads and writes them. Samples stay in the file's
// own layout and depth so that a picture is written back the way it came;
// grey below 8 bits is widened to 8 bits, palette indices to one byte each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace filter_host {

enum class PngLayout { grey, grey_alpha, rgb, rgb_alpha, palette };

int channels_of(PngLayout layout);
bool has_alpha(PngLayout layout);
const char* layout_name(PngLayout layout);

struct PaletteEntry {
    uint8_t r, g, b;
    bool operator==(const PaletteEntry&) const = default;
};

// A metadata chunk carried through as the file holds it: its type ("iCCP"),
// its data, and where it stood (libpng's location: before PLTE, before IDAT
// or after IDAT).
struct PngChunk {
    std::string type;
    std::vector<uint8_t> data;
    uint8_t location = 0;
    bool operator==(const PngChunk&) const = default;
};

// The chunks a filtered picture keeps: colour space (iCCP, sRGB, gAMA,
// cHRM), pixel size (pHYs), texts (tEXt, zTXt, iTXt), time (tIME) and Exif.
// Chunks that describe samples (sBIT, bKGD, hIST, sPLT) may not fit the
// written picture and are left out.
inline constexpr const char* kept_chunk_types[] = {"iCCP", "sRGB", "gAMA", "cHRM", "pHYs",
                                                   "tEXt", "zTXt", "iTXt", "tIME", "eXIf"};

struct PngPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    PngLayout layout = PngLayout::rgb;
    int bit_depth = 8;              // 8 or 16; palette pictures hold 8-bit indices
    std::vector<uint16_t> samples;  // width * height * channels_of(layout), interleaved
    std::vector<PaletteEntry> palette;
    std::vector<uint8_t> palette_alpha;  // tRNS of a palette picture, may be shorter than palette
    int palette_bit_depth = 8;           // 1, 2, 4 or 8 as stored in the file
    // tRNS of a grey or RGB picture: the one colour shown transparent, at bit_depth.
    bool has_transparent_colour = false;
    uint16_t transparent_colour[3] = {0, 0, 0};  // grey uses [0]
    std::vector<PngChunk> chunks;                // in file order
};

// Reads a whole PNG from in; `name` labels errors. Throws HostError for
// anything that is not a complete, valid PNG, and for pictures of more than
// max_pixels pixels before allocating room for them.
// With `signature_read`, the eight signature bytes have been taken from `in`
// already. Nothing after the picture's end (IEND) is read.
PngPicture read_png(std::FILE* in, const std::string& name, unsigned long long max_pixels,
                    bool signature_read = false);

// Writes picture to out; throws HostError naming `name` when writing fails.
void write_png(std::FILE* out, const std::string& name, const PngPicture& picture);

}  // namespace filter_host
