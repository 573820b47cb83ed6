// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/y4m_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "filter_host/formats/frame_io.h"
#include "filter_host/frame_limits.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// sizeof stream_magic counts the terminating NUL, so it is 10: the constructor reads that many
// bytes to get the nine letters plus the one byte after them, which must be a space or a newline.
constexpr char stream_magic[] = "YUV4MPEG2";
// sizeof frame_magic is 6, "FRAME" plus its NUL, which count_frames treats as the length of a bare
// "FRAME\n" line.
constexpr char frame_magic[] = "FRAME";
// Headers are a handful of short tokens; a line this long is not a header.
constexpr size_t max_header_line = 4096;

// The whole of `text` must be digits. Empty text, a sign, spaces, trailing characters, overflow
// and zero all return false. On trailing characters `value` has already been set, so callers must
// not rely on it after a false return.
bool parse_positive(std::string_view text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value > 0;
}

// A frame rate "N:D", both positive: a stream with no time of its own
// cannot be written back as one.
bool parse_rate(std::string_view text) {
    // Splits at the first colon only. "30:1:1" therefore fails, because "1:1" leaves characters
    // unparsed. The two numbers are checked and then dropped; the F token itself is what gets
    // written back.
    const size_t colon = text.find(':');
    int frames = 0, seconds = 0;
    return colon != std::string_view::npos && parse_positive(text.substr(0, colon), frames) &&
           parse_positive(text.substr(colon + 1), seconds);
}

// What a C tag decides besides the frame size: chroma layout, sample depth and the siting of
// chroma along each axis.
struct ColourSpace {
    ChromaLayout layout;
    int bits;
    Siting horizontal;
    Siting vertical;
};

// Names as ffmpeg writes them: mono, mono16, 420jpeg, 420mpeg2, 420paldv,
// 422, 444, and 420p10, 444p16 and the like for deeper samples.
std::optional<ColourSpace> parse_colour_space(const std::string& c) {
    // A bare "420" is taken as 420jpeg, the layout a header without any C tag gets.
    if (c == "420jpeg" || c == "420") {
        return ColourSpace{ChromaLayout::c420, 8, Siting::centred, Siting::centred};
    }
    if (c == "420mpeg2") {
        return ColourSpace{ChromaLayout::c420, 8, Siting::cosited, Siting::centred};
    }
    if (c == "420paldv") {
        return ColourSpace{ChromaLayout::c420, 8, Siting::cosited, Siting::cosited};
    }
    if (c == "422") {
        return ColourSpace{ChromaLayout::c422, 8, Siting::cosited, Siting::centred};
    }
    if (c == "444") {
        return ColourSpace{ChromaLayout::c444, 8, Siting::centred, Siting::centred};
    }
    if (c == "mono") {
        return ColourSpace{ChromaLayout::mono, 8, Siting::centred, Siting::centred};
    }
    // `deep` fills `bits` from the digits after the prefix and accepts 9 to 16 only: "420p10"
    // gives 10. "mono8" and "420p8" fall through to nullopt.
    int bits = 0;
    auto deep = [&](std::string_view prefix) {
        return c.starts_with(prefix) &&
               parse_positive(std::string_view(c).substr(prefix.size()), bits) && bits > 8 &&
               bits <= 16;
    };
    // The exact "mono" is matched above, so this branch only sees names with digits after the
    // prefix, such as "mono16".
    if (deep("mono")) {
        return ColourSpace{ChromaLayout::mono, bits, Siting::centred, Siting::centred};
    }
    if (deep("420p")) {
        return ColourSpace{ChromaLayout::c420, bits, Siting::centred, Siting::centred};
    }
    if (deep("422p")) {
        return ColourSpace{ChromaLayout::c422, bits, Siting::cosited, Siting::centred};
    }
    if (deep("444p")) {
        return ColourSpace{ChromaLayout::c444, bits, Siting::centred, Siting::centred};
    }
    return std::nullopt;
}

// Splits on single spaces only. Runs of spaces yield no empty tokens, so every token has at least
// one character, which parse_y4m_header relies on when it reads token[0].
std::vector<std::string> split_tokens(const std::string& line) {
    std::vector<std::string> tokens;
    size_t start = 0;
    while (start < line.size()) {
        size_t end = line.find(' ', start);
        if (end == std::string::npos) {
            end = line.size();
        }
        if (end > start) {
            tokens.push_back(line.substr(start, end - start));
        }
        start = end + 1;
    }
    return tokens;
}

// How read_line ended; the reader treats every outcome other than complete as the end of the
// stream or as damage.
enum class LineEnd { complete, end_of_file, cut_short, too_long };

// Reads up to and without the next newline, adding the bytes taken to
// `offset`: end_of_file when the file ends before any byte, cut_short when it
// ends inside the line, too_long when no newline comes within a header's length.
LineEnd read_line(std::FILE* in, std::string& line, const std::string& name,
                  unsigned long long& offset) {
    // Bytes beyond max_header_line are left unread when too_long is returned. Only the 4097 bytes
    // taken so far are added to `offset`.
    line.clear();
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        if (line.size() > max_header_line) {
            offset += line.size();
            return LineEnd::too_long;
        }
    }
    // The newline is counted in the offset but not kept in `line`.
    offset += line.size() + (c == '\n' ? 1 : 0);
    if (c != EOF) {
        return LineEnd::complete;
    }
    // fgetc returns EOF both at the end of the file and on an error; ferror tells the two apart.
    if (std::ferror(in)) {
        fail_io(name, "read failed");
    }
    return line.empty() ? LineEnd::end_of_file : LineEnd::cut_short;
}

bool ends_in_carriage_return(const std::string& line) {
    return !line.empty() && line.back() == '\r';
}

// Prints only the size, e.g. "640x480", not the colour space.
std::string describe(const Y4mFormat& f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height);
}

// Only regular files can be counted; pipes give nullopt. This is called after the header has been
// read, so ftell is at the first frame. Each frame is assumed to be a bare "FRAME\n" plus its
// planes: 640x480 8-bit 4:2:0 is 460800 + 6 = 460806 bytes. A partial last frame is dropped by the
// division.
std::optional<long> count_frames(std::FILE* in, const Y4mFormat& format) {
    struct stat info {};
    const long position = std::ftell(in);
    if (fstat(fileno(in), &info) != 0 || !S_ISREG(info.st_mode) || position < 0) {
        return std::nullopt;
    }
    const size_t per_frame = sizeof frame_magic + format.frame_bytes();  // "FRAME\n"
    return static_cast<long>((static_cast<unsigned long long>(info.st_size) - position) /
                             per_frame);
}

}  // namespace

// Rounds up for odd sizes: a width of 641 halved gives 321 chroma columns.
int Y4mFormat::chroma_width() const {
    return layout == ChromaLayout::c444 ? width : (width + 1) / 2;
}

int Y4mFormat::chroma_height() const {
    return layout == ChromaLayout::c420 ? (height + 1) / 2 : height;
}

size_t Y4mFormat::plane_samples(int plane) const {
    if (plane == 0) {
        return static_cast<size_t>(width) * height;
    }
    return static_cast<size_t>(chroma_width()) * chroma_height();
}

// Example: 640x480 4:2:0 at 10 bits is (307200 + 2 × 76800) × 2 = 921600 bytes.
size_t Y4mFormat::frame_bytes() const {
    size_t samples = 0;
    for (int p = 0; p < plane_count(); ++p) {
        samples += plane_samples(p);
    }
    return samples * (bits > 8 ? 2 : 1);
}

Y4mHeader parse_y4m_header(const std::string& line, const std::string& name,
                           unsigned long long max_pixels) {
    // Checked before splitting, because a CR would otherwise end up inside the last token and give
    // a misleading error.
    if (ends_in_carriage_return(line)) {
        // clang-format off
        fail(name,
             "the stream header ends in CR LF; Y4M lines end in LF alone (was the file converted to Windows line endings?)");
        // clang-format on
    }
    Y4mHeader header;
    header.tokens = split_tokens(line);
    // Used when the header has no C tag. A repeated C tag overrides it, and so does a repeated W
    // or H: the last one wins.
    std::string colour = "420jpeg";
    for (const auto& token : header.tokens) {
        // Tag letter first, its value after it.
        const std::string_view value = std::string_view(token).substr(1);
        switch (token[0]) {
            case 'W':
                if (!parse_positive(value, header.format.width)) {
                    fail(name, "bad frame width \"" + token + "\"");
                }
                break;
            case 'H':
                if (!parse_positive(value, header.format.height)) {
                    fail(name, "bad frame height \"" + token + "\"");
                }
                break;
            case 'C':
                colour = std::string(value);
                break;
            case 'F':
                if (!parse_rate(value)) {
                    fail(name, "impossible frame rate \"" + token +
                                   "\"; expected F<frames>:<seconds>, both positive");
                }
                break;
            case 'I':
                if (value.size() == 1) {
                    header.interlacing = value[0];
                }
                break;
            case 'X':
                // Any other X token is ignored here but stays in `tokens` and is written back.
                if (token == "XCOLORRANGE=FULL") {
                    header.format.full_range = true;
                }
                break;
            default:
                break;
        }
    }
    Y4mFormat& f = header.format;
    // parse_positive never stores 0 on success, so zero means the tag was missing.
    if (f.width == 0 || f.height == 0) {
        fail(name, "stream header lacks the frame size (W and H)");
    }
    if (const auto fault = frame_size_fault(static_cast<uint64_t>(f.width),
                                            static_cast<uint64_t>(f.height), max_pixels)) {
        fail(name, "frame of " + describe(f) + " pixels " + *fault);
    }
    const auto space = parse_colour_space(colour);
    if (!space) {
        // clang-format off
        fail(name, "unsupported colour space C" + colour +
                       "; supported: mono, 420jpeg, 420mpeg2, 420paldv, 422, 444, and 420p, 422p, 444p and mono at 9 to 16 bits (420p10, 444p16, ...); convert with ffmpeg's -pix_fmt, such as -pix_fmt yuv444p for 4:1:1 or 4:4:0, or -pix_fmt yuv420p10le for 10-bit 4:2:0");
        // clang-format on
    }
    f.layout = space->layout;
    f.bits = space->bits;
    f.horizontal = space->horizontal;
    f.vertical = space->vertical;
    return header;
}

Y4mReader::Y4mReader(std::FILE* in, std::string name, unsigned long long max_pixels)
    : in_(in), name_(std::move(name)), max_pixels_(max_pixels) {
    // The magic is compared on its nine letters; byte 9 must separate it from the parameters. A
    // newline there leaves `line` empty, which parse_y4m_header then rejects for lacking W and H.
    char magic[sizeof stream_magic] = {};
    std::string line;
    if (std::fread(magic, 1, sizeof magic, in_) != sizeof magic ||
        std::memcmp(magic, stream_magic, 9) != 0 || (magic[9] != ' ' && magic[9] != '\n')) {
        fail(name_, "not a Y4M stream (no YUV4MPEG2 header)");
    }
    offset_ = sizeof magic;
    if (magic[9] == ' ' && read_line(in_, line, name_, offset_) != LineEnd::complete) {
        fail(name_, "no complete stream header line");
    }
    header_ = parse_y4m_header(line, name_, max_pixels_);
    // Must follow the header read so that ftell points at the first frame.
    frame_count_ = count_frames(in_, header_.format);
}

// Always returns false, so that callers can end with `return stop_at_damage(...)`.
bool Y4mReader::stop_at_damage(unsigned long long offset, const std::string& what) {
    trailing_damage_ = damage_after_frames(offset, what);
    return false;
}

namespace {

// Deeper samples are two little-endian bytes: the high bytes alone tell
// whether any sample goes beyond the declared depth.
bool samples_beyond_depth(const Y4mFormat& f, const Y4mFrame& frame) {
    // At 8 bits there are no high bytes, and at 16 bits every value is in range, so neither case
    // is scanned.
    if (f.bits <= 8 || f.bits >= 16) {
        return false;
    }
    uint8_t high = 0;
    for (int p = 0; p < f.plane_count(); ++p) {
        const FrameBuffer<uint8_t>& plane = frame.planes[p];
        for (size_t i = 1; i < plane.size(); i += 2) {
            // Bytes at odd indices are the high bytes; OR-ing them keeps every bit any sample
            // sets.
            high |= plane[i];
        }
    }
    // At 10 bits the largest sample is 0x03FF, so any high bit above the low two (a shift of 2)
    // marks an excess. At 12 bits the shift is 4.
    return (high >> (f.bits - 8)) != 0;
}

}  // namespace

bool Y4mReader::read_frame(Y4mFrame& frame) {
    // Once damage has been recorded, later calls do not read any further.
    if (trailing_damage_) {
        return false;
    }
    const std::string label = "frame " + std::to_string(frames_read_ + 1);
    std::string line;
    unsigned long long start = offset_;
    if (!read_frame_line(label, line, start) || !read_planes(frame, start, label)) {
        return false;
    }
    // Keeps the space after "FRAME", so " Ixyz" is written straight after "FRAME" by the writer; a
    // bare "FRAME" gives an empty string.
    frame.parameters = line.substr(5);
    frame.beyond_depth = samples_beyond_depth(header_.format, frame);
    ++frames_read_;
    return true;
}

bool Y4mReader::read_frame_line(const std::string& label, std::string& line,
                                unsigned long long& start) {
    // Repeated stream headers are skipped in this loop. Each pass resets `start` so that damage is
    // reported at the line where it begins.
    for (;;) {
        start = offset_;
        const LineEnd end = read_line(in_, line, name_, offset_);
        if (end == LineEnd::end_of_file) {
            return false;
        }
        if (end == LineEnd::cut_short) {
            return stop_at_damage(start, "truncated data in the header of " + label);
        }
        if (end == LineEnd::too_long) {
            return stop_at_damage(start, "no FRAME header where " + label + " should start");
        }
        if (!line.starts_with(stream_magic)) {
            break;
        }
        check_repeated_header(line, label);
    }
    // Accepts "FRAME" alone or "FRAME" followed by a space. "FRAMEX" and other lines are treated
    // as damage, not as an error.
    if (!line.starts_with(frame_magic) || (line.size() > 5 && line[5] != ' ')) {
        // "FRAME\r" would otherwise count as damage and end the stream quietly; it gets a clear
        // error instead.
        if (line.starts_with(frame_magic) && ends_in_carriage_return(line)) {
            fail(name_, label + ": the FRAME line ends in CR LF; Y4M lines end in LF alone");
        }
        return stop_at_damage(start, "no FRAME header where " + label + " should start");
    }
    return true;
}

void Y4mReader::check_repeated_header(const std::string& line, const std::string& label) {
    // Streams joined end to end repeat their header; that is fine as long as
    // the frames keep their size and colour space.
    const Y4mHeader next = parse_y4m_header(line.substr(9), name_, max_pixels_);
    // The comparison covers range and siting as well as size and layout, so the message can show
    // the same size on both sides.
    if (!(next.format == header_.format)) {
        fail(name_, "frame size or colour space changes inside the stream at " + label + " (" +
                        describe(header_.format) + " to " + describe(next.format) + ")");
    }
    // The extra header bytes break the size-based count, so it is dropped.
    frame_count_.reset();
}

bool Y4mReader::read_planes(Y4mFrame& frame, unsigned long long start, const std::string& label) {
    const Y4mFormat& f = header_.format;
    size_t got = 0, wanted = 0;
    for (int p = 0; p < f.plane_count(); ++p) {
        FrameBuffer<uint8_t>& plane = frame.planes[p];
        plane.resize(f.plane_bytes(p));
        wanted += plane.size();
        // True only while every earlier plane came back whole, so reading stops after the first
        // short read.
        if (got == wanted - plane.size()) {
            got += std::fread(plane.data(), 1, plane.size(), in_);
        }
    }
    // Only the bytes actually read advance the offset, so later offsets stay exact.
    offset_ += got;
    if (got != wanted) {
        if (std::ferror(in_)) {
            fail_io(name_, "read failed");
        }
        return stop_at_damage(start, "truncated data in " + label + ": " + std::to_string(got) +
                                         " of " + std::to_string(wanted) + " bytes");
    }
    return true;
}

Y4mWriter::Y4mWriter(std::FILE* out, std::string name, const Y4mHeader& header)
    : out_(out), name_(std::move(name)), format_(header.format) {
    // Rebuilt from the tokens as read, so tags this code does not interpret are passed through in
    // their original order.
    std::string line = stream_magic;
    for (const auto& token : header.tokens) {
        line += " " + token;
    }
    line += "\n";
    if (std::fwrite(line.data(), 1, line.size(), out_) != line.size()) {
        fail_io(name_, "write failed");
    }
}

void Y4mWriter::write_frame(const Y4mFrame& frame) {
    // Parameters already begin with their space (see read_frame), so none is added here.
    frame_line_.assign(frame_magic).append(frame.parameters).push_back('\n');
    bool ok = std::fwrite(frame_line_.data(), 1, frame_line_.size(), out_) == frame_line_.size();
    // `ok` stops the loop at the first failed write; each plane is written with the size it has,
    // without checking it against format_.
    for (int p = 0; ok && p < format_.plane_count(); ++p) {
        const FrameBuffer<uint8_t>& plane = frame.planes[p];
        ok = std::fwrite(plane.data(), 1, plane.size(), out_) == plane.size();
    }
    if (!ok) {
        fail_io(name_, "write failed");
    }
}

std::vector<uint16_t> plane_samples(const Y4mFormat& format, const Y4mFrame& frame, int plane) {
    const FrameBuffer<uint8_t>& bytes = frame.planes[plane];
    // The count comes from the byte size; at two bytes per sample an odd trailing byte would be
    // dropped. Example: bytes 0xFF, 0x03 give 1023.
    std::vector<uint16_t> samples(bytes.size() / static_cast<size_t>(format.sample_bytes()));
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = format.bits > 8 ? static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8)
                                     : bytes[i];
    }
    return samples;
}

void set_plane_samples(const Y4mFormat& format, Y4mFrame& frame, int plane,
                       const std::vector<uint16_t>& samples) {
    FrameBuffer<uint8_t>& bytes = frame.planes[plane];
    bytes.resize(samples.size() * static_cast<size_t>(format.sample_bytes()));
    for (size_t i = 0; i < samples.size(); ++i) {
        // Deeper values keep all 16 bits, even beyond the declared depth.
        if (format.bits > 8) {
            bytes[2 * i] = static_cast<uint8_t>(samples[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(samples[i] >> 8);
        } else {
            // At 8 bits only the low byte is kept, so 256 becomes 0.
            bytes[i] = static_cast<uint8_t>(samples[i]);
        }
    }
}

}  // namespace filter_host
