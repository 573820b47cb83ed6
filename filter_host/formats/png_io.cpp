// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/png_io.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "filter_host/frame_limits.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// libpng reports errors by longjmp; everything that must survive one lives
// here, reached through a pointer, so no automatic object changes between
// setjmp and the jump.
struct PngContext {
    // The stream read_from_file and write_to_file go through.
    std::FILE* file = nullptr;
    std::string name;
    // Only quoted in the oversized-chunk warning.
    unsigned long long max_pixels = 0;
    // The most bytes libpng may allocate for one chunk, from chunk_limit_for.
    png_alloc_size_t chunk_limit = 0;
    char chunk_type[5] = {};  // of the chunk whose header was read last
    // The big-endian length from that header; with chunk_type it names an oversized chunk in the
    // warning.
    uint32_t chunk_length = 0;
    // Cleared at each chunk header, so a chunk is warned about once however many warnings libpng
    // raises for it.
    bool chunk_reported = false;
    std::string prefix;  // bytes read ahead of libpng, served to it first
    // How many prefix bytes libpng has had; every byte after them comes from file.
    size_t prefix_used = 0;
    // The first error's text; read_from_file and write_to_file set it before calling png_error,
    // and on_png_error keeps whatever is already there.
    std::string message;
    // The samples as PNG bytes, rows one after another, decoded or ready for encoding.
    std::vector<uint8_t> bytes;
    // Pointers to each row in bytes, as png_read_image and png_write_image take them.
    std::vector<png_bytep> rows;
};

[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    if (context->message.empty()) {
        context->message = message;
    }
    // The jump returns to the setjmp in read_png or write_png, which reports message.
    png_longjmp(png, 1);
}

// libpng's warnings are the host's: a chunk left out for its size is named
// with the limit it broke.
void on_png_warning(png_structp png, png_const_charp message) {
    auto* context = static_cast<PngContext*>(png_get_error_ptr(png));
    const std::string text = message;
    // These endings are matched so the warning can name the chunk, its size and the limit instead
    // of libpng's words.
    if (text.ends_with("chunk data is too large") ||
        text.ends_with("unknown chunk exceeds memory limits")) {
        if (context->chunk_reported) {
            return;
        }
        context->chunk_reported = true;
        warn(context->name, std::string("the ") + context->chunk_type + " chunk of " +
                                std::to_string(context->chunk_length) +
                                " bytes is larger than the " +
                                std::to_string(context->chunk_limit) +
                                " bytes a chunk may take under --max-pixels " +
                                std::to_string(context->max_pixels) + "; it is left out");
        return;
    }
    // Any other warning is passed on as libpng wrote it.
    warn(context->name, text);
}

// A chunk may take 8 bytes for each pixel the limit allows, and never less
// than libpng's own limit of 8 MB: large texts and profiles are carried,
// while a hostile length cannot ask for more than a frame would take.
png_alloc_size_t chunk_limit_for(unsigned long long max_pixels) {
    // Examples: --max-pixels 1,000,000 gives 8,000,000 bytes, the floor; 100,000,000 gives
    // 800,000,000; anything above most / 8 takes most directly, so max_pixels * 8 never overflows.
    constexpr unsigned long long least = 8'000'000, most = 0x7fffffff;
    return static_cast<png_alloc_size_t>(
        std::clamp(max_pixels > most / 8 ? most : max_pixels * 8, least, most));
}

void read_from_file(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    const png_bytep start = data;
    const size_t wanted = length;
    // Prefix first: check_declared_size took the bytes after the signature, and libpng must still
    // see them in order.
    const size_t from_prefix = std::min(length, context->prefix.size() - context->prefix_used);
    std::memcpy(data, context->prefix.data() + context->prefix_used, from_prefix);
    context->prefix_used += from_prefix;
    data += from_prefix;
    length -= from_prefix;
    // A short read is an error, a read failure when the stream's error flag is set and truncation
    // otherwise.
    if (length > 0 && std::fread(data, 1, length, context->file) != length) {
        context->message =
            std::ferror(context->file) ? with_reason("read failed") : "truncated data";
        png_error(png, context->message.c_str());
    }
    // An 8-byte read while libpng is at a chunk header is that header: 4 bytes of big-endian
    // length, then the 4-letter type. start still points at the beginning, since data moved past
    // the prefix; chunk_type's fifth byte stays zero, so it reads as text.
    if (wanted == 8 && png_get_io_state(png) == (PNG_IO_READING | PNG_IO_CHUNK_HDR)) {
        context->chunk_length =
            static_cast<uint32_t>(start[0] << 24 | start[1] << 16 | start[2] << 8 | start[3]);
        std::memcpy(context->chunk_type, start + 4, 4);
        context->chunk_reported = false;
    }
}

void write_to_file(png_structp png, png_bytep data, size_t length) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    // Any short write ends the picture through png_error.
    if (std::fwrite(data, 1, length, context->file) != length) {
        context->message = with_reason("write failed");
        png_error(png, context->message.c_str());
    }
}

void flush_file(png_structp png) {
    auto* context = static_cast<PngContext*>(png_get_io_ptr(png));
    std::fflush(context->file);
}

PngLayout layout_of(int colour_type) {
    // Any colour type not listed is read as RGB.
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY:
            return PngLayout::grey;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return PngLayout::grey_alpha;
        case PNG_COLOR_TYPE_PALETTE:
            return PngLayout::palette;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return PngLayout::rgb_alpha;
        default:
            return PngLayout::rgb;
    }
}

int colour_type_of(PngLayout layout) {
    switch (layout) {
        case PngLayout::grey:
            return PNG_COLOR_TYPE_GRAY;
        case PngLayout::grey_alpha:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case PngLayout::palette:
            return PNG_COLOR_TYPE_PALETTE;
        case PngLayout::rgb_alpha:
            return PNG_COLOR_TYPE_RGB_ALPHA;
        case PngLayout::rgb:
            break;
    }
    return PNG_COLOR_TYPE_RGB;
}

// Keeps what the file says about palette and transparency, and asks libpng
// for one byte per index or grey sample below 8 bits.
void take_colour_details(png_structp png, png_infop info, PngPicture& picture, int file_depth) {
    if (picture.layout == PngLayout::palette) {
        png_colorp entries = nullptr;
        int count = 0;
        // A palette picture without a PLTE chunk fails through the error handler.
        if (png_get_PLTE(png, info, &entries, &count) == 0) {
            png_error(png, "palette picture without a palette");
        }
        for (int i = 0; i < count; ++i) {
            picture.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
        }
        png_bytep alpha = nullptr;
        int alpha_count = 0;
        if (png_get_tRNS(png, info, &alpha, &alpha_count, nullptr) && alpha) {
            picture.palette_alpha.assign(alpha, alpha + alpha_count);
        }
        // The file's own depth, 1, 2, 4 or 8, is kept so write_png_body writes indices at it
        // again, while samples hold one byte per index.
        picture.palette_bit_depth = file_depth;
        if (file_depth < 8) {
            png_set_packing(png);
        }
        return;
    }
    png_color_16p colour = nullptr;
    if (png_get_tRNS(png, info, nullptr, nullptr, &colour) && colour) {
        picture.has_transparent_colour = true;
        if (picture.layout == PngLayout::grey) {
            // The key is widened as the samples are: 2-bit grey scales by 255 / 3 = 85, so key 2
            // becomes 170; 1-bit scales by 255 and 4-bit by 17. At 8 and 16 bits it stays as read.
            const int widen = file_depth < 8 ? 255 / ((1 << file_depth) - 1) : 1;
            picture.transparent_colour[0] = static_cast<uint16_t>(colour->gray * widen);
        } else {
            picture.transparent_colour[0] = colour->red;
            picture.transparent_colour[1] = colour->green;
            picture.transparent_colour[2] = colour->blue;
        }
    }
    if (file_depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
}

void unpack_samples(PngContext& context, PngPicture& picture) {
    // 16-bit samples are stored high byte first, so bytes 0x12 0x34 become 0x1234.
    const size_t count =
        static_cast<size_t>(picture.width) * picture.height * channels_of(picture.layout);
    picture.samples.resize(count);
    if (picture.bit_depth == 16) {
        for (size_t i = 0; i < count; ++i) {
            picture.samples[i] =
                static_cast<uint16_t>(context.bytes[2 * i] << 8 | context.bytes[2 * i + 1]);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            picture.samples[i] = context.bytes[i];
        }
    }
}

// Reverses unpack_samples; an 8-bit sample keeps only its low byte.
void pack_samples(const PngPicture& picture, PngContext& context) {
    const size_t count = picture.samples.size();
    if (picture.bit_depth == 16) {
        context.bytes.resize(2 * count);
        for (size_t i = 0; i < count; ++i) {
            context.bytes[2 * i] = static_cast<uint8_t>(picture.samples[i] >> 8);
            context.bytes[2 * i + 1] = static_cast<uint8_t>(picture.samples[i]);
        }
    } else {
        context.bytes.resize(count);
        for (size_t i = 0; i < count; ++i) {
            context.bytes[i] = static_cast<uint8_t>(picture.samples[i]);
        }
    }
}

void point_rows(PngContext& context, uint32_t height, size_t row_bytes) {
    context.rows.resize(height);
    for (uint32_t r = 0; r < height; ++r) {
        // Row r starts r * row_bytes into bytes; resizing bytes afterwards would leave these
        // pointers dangling.
        context.rows[r] = context.bytes.data() + r * row_bytes;
    }
}

// The chunk that makes a PNG animated (APNG).
constexpr char animation_control[] = "acTL";

// libpng hands the kept chunk types over as they are, without reading them.
std::vector<png_byte> kept_chunk_list() {
    std::vector<png_byte> list;
    for (const char* type : kept_chunk_types) {
        // Each type is copied with the zero after its four letters, as png_set_keep_unknown_chunks
        // takes five bytes per chunk name.
        list.insert(list.end(), type, type + 5);
    }
    return list;
}

void keep_chunks_raw(png_structp png) {
    std::vector<png_byte> list = kept_chunk_list();
    // Read to be reported, never written: see take_chunks().
    list.insert(list.end(), animation_control, animation_control + 5);
    // PNG_HANDLE_CHUNK_ALWAYS makes libpng keep these chunks as raw unknown data, so they are
    // carried without being decoded.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, list.data(),
                                static_cast<int>(list.size() / 5));
}

// Frames of an animation after the first are left out, with a warning:
// the host filters the default image, which every PNG reader shows.
void take_chunks(png_structp png, png_infop info, const std::string& name, PngPicture& picture) {
    png_unknown_chunkp entries = nullptr;
    const int count = png_get_unknown_chunks(png, info, &entries);
    for (int i = 0; i < count; ++i) {
        const png_unknown_chunk& e = entries[i];
        // acTL's first four bytes hold the frame count, big-endian; shorter data reports 0 frames.
        // The chunk itself is never kept, so no output is marked animated.
        if (std::memcmp(e.name, animation_control, 4) == 0) {
            const unsigned long frames = e.size >= 4
                                             ? static_cast<unsigned long>(e.data[0]) << 24 |
                                                   e.data[1] << 16 | e.data[2] << 8 | e.data[3]
                                             : 0;
            warn(name, "an animated PNG of " + std::to_string(frames) +
                           " frames: only its default image is filtered, and the output is a "
                           "still picture");
            continue;
        }
        // Each chunk keeps its location, so it is written back in the same place relative to PLTE
        // and IDAT.
        picture.chunks.push_back({std::string(reinterpret_cast<const char*>(e.name), 4),
                                  std::vector<uint8_t>(e.data, e.data + e.size), e.location});
    }
}

void give_chunks(png_structp png, png_infop info, const PngPicture& picture) {
    if (picture.chunks.empty()) {
        return;
    }
    // The same type list is registered for writing, so libpng emits these as raw chunks.
    keep_chunks_raw(png);
    std::vector<png_unknown_chunk> entries(picture.chunks.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const PngChunk& c = picture.chunks[i];
        png_unknown_chunk& e = entries[i];
        std::memcpy(e.name, c.type.data(), 4);
        e.name[4] = 0;
        // The entries point into picture's own data and are only used within this call.
        e.data = const_cast<png_byte*>(c.data.data());
        e.size = c.data.size();
        e.location = c.location;
    }
    png_set_unknown_chunks(png, info, entries.data(), static_cast<int>(entries.size()));
}

// Needs at + 4 <= bytes.size().
uint32_t big_endian32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) {
        v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return v;
}

// The size in IHDR, which must be the first chunk, is checked against the
// limit before libpng sees anything else: a hostile file gets no chance to
// make it allocate or read on.
void check_declared_size(std::FILE* in, PngContext& context, const std::string& name,
                         unsigned long long max_pixels) {
    // 16 bytes right after the signature: IHDR's length, its type, then width and height. They
    // stay in prefix, from which read_from_file serves them to libpng.
    constexpr size_t ihdr_start = 4 + 4 + 8;  // length, type, width and height
    context.prefix.resize(ihdr_start);
    context.prefix.resize(std::fread(context.prefix.data(), 1, ihdr_start, in));
    if (context.prefix.size() < ihdr_start) {
        fail(name, "truncated data");
    }
    if (context.prefix.compare(4, 4, "IHDR") != 0) {
        fail(name, "damaged PNG data: IHDR is not the first chunk");
    }
    const uint32_t width = big_endian32(context.prefix, 8),
                   height = big_endian32(context.prefix, 12);
    // frame_size_fault gives a reason when the size breaks the limit, and that reason ends the
    // message.
    if (const auto fault = frame_size_fault(width, height, max_pixels)) {
        fail(name, "picture of " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels " + *fault);
    }
}

void read_png_body(png_structp png, png_infop info, PngContext& context, PngPicture& picture) {
    // The signature was consumed by read_png or its caller, so libpng must not expect it again.
    png_set_sig_bytes(png, 8);
    // Registered before png_read_info, so chunks ahead of IDAT are kept too.
    keep_chunks_raw(png);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour_type, nullptr, nullptr, nullptr);
    picture.width = width;
    picture.height = height;
    picture.layout = layout_of(colour_type);
    // Depths 1, 2 and 4 reach one byte per sample through take_colour_details, so only 8 and 16
    // remain.
    picture.bit_depth = depth == 16 ? 16 : 8;
    take_colour_details(png, info, picture, depth);
    // libpng deinterlaces, so png_read_image returns full rows whatever the file's interlace.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    // A row must hold width * channels * bytes per sample exactly: 100 RGB pixels at 16 bits make
    // 600 bytes. Anything else means a transform did not take effect.
    if (row_bytes !=
        static_cast<size_t>(width) * channels_of(picture.layout) * (picture.bit_depth / 8)) {
        png_error(png, "unexpected row layout");
    }
    context.bytes.resize(row_bytes * height);
    point_rows(context, height, row_bytes);
    png_read_image(png, context.rows.data());
    // Reading to the end brings in chunks after IDAT, so take_chunks must follow it.
    png_read_end(png, info);
    take_chunks(png, info, context.name, picture);
}

// libpng reads a pixel that names a colour beyond the end of the palette
// without complaint, but will not write one: such a file is damaged.
void check_palette_indices(const PngPicture& picture, const std::string& name) {
    if (picture.layout != PngLayout::palette) {
        return;
    }
    // Checked on every sample after unpacking: a 4-colour palette with an index 4 fails.
    for (uint16_t index : picture.samples) {
        if (index >= picture.palette.size()) {
            fail(name, "damaged PNG data: palette index " + std::to_string(index) +
                           " is beyond the " + std::to_string(picture.palette.size()) +
                           " colours of the palette");
        }
    }
}

void write_png_body(png_structp png, png_infop info, PngContext& context,
                    const PngPicture& picture) {
    const bool palette = picture.layout == PngLayout::palette;
    // A palette is written at the depth it was read at; every other layout at its sample depth.
    const int depth = palette ? picture.palette_bit_depth : picture.bit_depth;
    // Output is never interlaced, whatever the input was.
    png_set_IHDR(png, info, picture.width, picture.height, depth, colour_type_of(picture.layout),
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> entries;
    for (const auto& e : picture.palette) {
        entries.push_back({e.r, e.g, e.b});
    }
    if (palette) {
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
    }
    png_color_16 colour{};
    if (palette && !picture.palette_alpha.empty()) {
        png_set_tRNS(png, info, picture.palette_alpha.data(),
                     static_cast<int>(picture.palette_alpha.size()), nullptr);
    } else if (!palette && picture.has_transparent_colour) {
        // Every field of the key is set, so libpng finds the one it needs whether the type is grey
        // or RGB.
        colour.gray = picture.transparent_colour[0];
        colour.red = picture.transparent_colour[0];
        colour.green = picture.transparent_colour[1];
        colour.blue = picture.transparent_colour[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // Chunks are attached before png_write_info, so those placed ahead of PLTE or IDAT go out with
    // the header and the rest with png_write_end.
    give_chunks(png, info, picture);
    png_write_info(png, info);
    if (palette && depth < 8) {
        // Packing folds the one-byte indices back into the file's 1, 2 or 4 bits.
        png_set_packing(png);
    }
    pack_samples(picture, context);
    // Row bytes follow picture.bit_depth, 8 for palettes, matching the one-byte samples that
    // packing folds.
    point_rows(
        context, picture.height,
        static_cast<size_t>(picture.width) * channels_of(picture.layout) * (picture.bit_depth / 8));
    png_write_image(png, context.rows.data());
    png_write_end(png, info);
}

}  // namespace

int channels_of(PngLayout layout) {
    // A palette picture holds one index per pixel, hence one channel.
    switch (layout) {
        case PngLayout::grey:
        case PngLayout::palette:
            return 1;
        case PngLayout::grey_alpha:
            return 2;
        case PngLayout::rgb:
            return 3;
        case PngLayout::rgb_alpha:
            return 4;
    }
    return 3;
}

bool has_alpha(PngLayout layout) {
    return layout == PngLayout::grey_alpha || layout == PngLayout::rgb_alpha;
}

const char* layout_name(PngLayout layout) {
    switch (layout) {
        case PngLayout::grey:
            return "grey";
        case PngLayout::grey_alpha:
            return "grey+alpha";
        case PngLayout::rgb:
            return "RGB";
        case PngLayout::rgb_alpha:
            return "RGBA";
        case PngLayout::palette:
            return "palette";
    }
    return "?";
}

PngPicture read_png(std::FILE* in, const std::string& name, unsigned long long max_pixels,
                    bool signature_read) {
    png_byte signature[8];
    // Skipped when the caller has already read and checked the signature.
    if (!signature_read && (std::fread(signature, 1, sizeof signature, in) != sizeof signature ||
                            png_sig_cmp(signature, 0, 8) != 0)) {
        fail(name, "not a PNG file");
    }
    PngContext context;
    context.file = in;
    context.name = name;
    context.max_pixels = max_pixels;
    context.chunk_limit = chunk_limit_for(max_pixels);
    // Runs before any libpng structure exists, on the prefix bytes alone.
    check_declared_size(in, context, name, max_pixels);
    PngPicture picture;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &context, on_png_error, on_png_warning);
    if (!png) {
        fail(name, "out of memory");
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fail(name, "out of memory");
    }
    // setjmp returns nonzero when on_png_error jumps back here; the structures are destroyed and
    // the first message, or "damaged PNG data", is reported.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fail(name, context.message.empty() ? "damaged PNG data" : context.message);
    }
    png_set_read_fn(png, &context, read_from_file);
    // libpng's own width and height limits are opened to PNG's maximum, leaving the pixel limit to
    // check_declared_size.
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_set_chunk_malloc_max(png, context.chunk_limit);
    read_png_body(png, info, context, picture);
    // The decoded bytes live in context, so libpng's structures can go before unpacking.
    png_destroy_read_struct(&png, &info, nullptr);
    unpack_samples(context, picture);
    // Indices are only known once unpacked, so the check comes after.
    check_palette_indices(picture, name);
    return picture;
}

void write_png(std::FILE* out, const std::string& name, const PngPicture& picture) {
    PngContext context;
    context.file = out;
    context.name = name;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, on_png_error, on_png_warning);
    if (!png) {
        fail(name, "out of memory");
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fail(name, "out of memory");
    }
    // As for reading: a jump lands here, and the structures are destroyed before the failure is
    // reported.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fail(name, context.message.empty() ? "cannot write PNG" : context.message);
    }
    // flush_file is given as libpng's flush callback for this stream.
    png_set_write_fn(png, &context, write_to_file, flush_file);
    write_png_body(png, info, context, picture);
    png_destroy_write_struct(&png, &info);
}

}  // namespace filter_host
