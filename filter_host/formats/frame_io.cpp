/*
 * Opens frame files and streams as sources and creates the sinks that write frames. Each one's
 * kind comes from an option, the file's first bytes or its name. open_source sniffs an unknown
 * input through peek_start, which puts the sniffed bytes back even on a pipe, then builds a Y4M,
 * PNG, numbered PNG sequence or raw YC48 source; each source reads its own frame type and turns it
 * into YcFrame pixels in to_pixels. make_sink builds the sink, which turns filtered pixels back
 * into its frame type in from_pixels, writes it and commits its output in finish. Every
 * static_cast to a file frame relies on the frame having come from make_frame of the same source
 * or sink.
 */
#include "filter_host/formats/frame_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <vector>

#include "filter_host/atomic_output.h"
#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/formats/y4m_io.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// Deleter for FileHandle: a null handle is skipped and stdin is never closed, since open_input
// hands out stdin itself for standard input.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f && f != stdin) {
            std::fclose(f);
        }
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Prints to standard error and lets the run go on, unlike fail().
void warn(const std::string& subject, const std::string& text) {
    std::cerr << "filter-host: " << subject << ": warning: " << text << "\n";
}

// Only text is lowered before comparing, so suffix must be given in lower case: "A.Y4M" ends with
// ".y4m", but nothing ends with ".Y4M".
bool ends_with(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

// Knows only the three extensions this file handles; any other name gives nullopt, which
// output_kind turns into an error.
std::optional<FileKind> kind_from_name(const std::string& path) {
    if (ends_with(path, ".png")) {
        return FileKind::png;
    }
    if (ends_with(path, ".y4m")) {
        return FileKind::y4m;
    }
    if (ends_with(path, ".yc48")) {
        return FileKind::yc48;
    }
    return std::nullopt;
}

// Needs eight bytes for the PNG signature and nine for "YUV4MPEG2"; a shorter prefix, as from a
// tiny file, gives nullopt.
std::optional<FileKind> kind_from_magic(const std::string& magic) {
    static const char png_magic[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (magic.size() >= 8 && std::memcmp(magic.data(), png_magic, 8) == 0) {
        return FileKind::png;
    }
    if (magic.size() >= 9 && magic.compare(0, 9, "YUV4MPEG2") == 0) {
        return FileKind::y4m;
    }
    return std::nullopt;
}

// A regular file can be read and then seeked back; pipes, terminals and devices cannot. A failed
// fstat counts as not regular.
bool is_regular(std::FILE* file) {
    struct stat info {};
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

// A stream that gives back `prefix` and then reads the rest of `owner`'s
// descriptor as it comes: how bytes already taken from a pipe to recognise
// its format are put back. Reads return what the pipe holds instead of
// waiting to fill the buffer, so that a stream fed slowly still flows.
struct PrefixedStream {
    // The stream the bytes after the prefix come from; close_prefixed closes it unless it is
    // stdin.
    std::FILE* owner;
    std::string prefix;
    // How much of prefix has been handed out; once it reaches prefix.size(), reads go to the
    // descriptor.
    size_t used = 0;
};

// Read callback for fopencookie. It serves the rest of the prefix first, across several calls when
// buffer is smaller, and never mixes prefix and descriptor bytes in one call. After that a single
// read() returns whatever is available and is retried only on EINTR; stdio takes 0 as end of file
// and -1 as an error.
ssize_t read_prefixed(void* cookie, char* buffer, size_t size) {
    auto* s = static_cast<PrefixedStream*>(cookie);
    if (s->used < s->prefix.size()) {
        const size_t n = std::min(size, s->prefix.size() - s->used);
        std::memcpy(buffer, s->prefix.data() + s->used, n);
        s->used += n;
        return static_cast<ssize_t>(n);
    }
    for (;;) {
        const ssize_t got = ::read(fileno(s->owner), buffer, size);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Close callback: it owns both the cookie and the wrapped FILE. It runs once when the wrapping
// stream is closed, or directly when fopencookie fails.
int close_prefixed(void* cookie) {
    auto* s = static_cast<PrefixedStream*>(cookie);
    if (s->owner != stdin) {
        std::fclose(s->owner);
    }
    delete s;
    return 0;
}

// Takes up to `count` bytes from the start of file and leaves file reading
// from its start again, without seeking where it cannot seek. `file` must
// not have been read yet.
std::string peek_start(FileHandle& file, size_t count, const std::string& name) {
    std::string magic(count, '\0');
    // A regular file is read through stdio and rewound, so it needs no wrapping and later reads
    // start again at byte 0.
    if (is_regular(file.get())) {
        magic.resize(std::fread(magic.data(), 1, count, file.get()));
        if (std::ferror(file.get())) {
            fail(name, std::string("read failed: ") + std::strerror(errno));
        }
        if (std::fseek(file.get(), 0, SEEK_SET) != 0) {
            fail(name, std::string("cannot seek: ") + std::strerror(errno));
        }
        return magic;
    }
    // Elsewhere the bytes are taken with read() on the descriptor, past the FILE's buffer, which
    // is why nothing may have been read through stdio before. The loop runs until count bytes or
    // end of input, so a short input gives a shorter magic.
    size_t have = 0;
    while (have < count) {
        const ssize_t got = ::read(fileno(file.get()), magic.data() + have, count - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            fail(name, std::string("read failed: ") + std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        have += static_cast<size_t>(got);
    }
    magic.resize(have);
    // The handle gives up the first FILE to the cookie, which closes it from here on; file then
    // holds the wrapper instead.
    auto* stream = new PrefixedStream{file.release(), magic};
    std::FILE* wrapped =
        fopencookie(stream, "rb", {read_prefixed, nullptr, nullptr, close_prefixed});
    // On failure close_prefixed frees the cookie and closes the first stream before fail() throws.
    if (!wrapped) {
        close_prefixed(stream);
        fail(name, "out of memory");
    }
    file.reset(wrapped);
    return magic;
}

// Probes numbered names; true for any kind of entry, a directory included.
bool file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// Standard input is returned as it is and FileCloser never closes it. Other paths open in binary.
// A directory is refused here because opening it may succeed, and the error would only show at the
// first read.
FileHandle open_input(const std::string& path) {
    if (names_standard_input(path)) {
        return FileHandle(stdin);
    }
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        fail(path, std::string("cannot open: ") + std::strerror(errno));
    }
    struct stat info {};
    if (fstat(fileno(file.get()), &info) == 0 && S_ISDIR(info.st_mode)) {
        fail(path, "is a directory");
    }
    return file;
}

// --- sources ---------------------------------------------------------------

struct Y4mFileFrame final : FileFrame {
    Y4mFrame frame;
};

struct PngFileFrame final : FileFrame {
    PngPicture picture;
};

struct Yc48FileFrame final : FileFrame {
    YcFrame pixels;
};

// Reads a Y4M stream frame by frame through Y4mReader and converts the samples to YcFrame pixels
// with a conversion fixed by the header's format.
class Y4mSource final : public FrameSource {
public:
    // Members are initialised in declaration order: file_ and name_ are set before reader_, which
    // reads the header through them, and conversion_ after it, from that header. Reordering the
    // members would hand reader_ an empty handle.
    Y4mSource(FileHandle file, std::string name, unsigned long long max_pixels)
        : file_(std::move(file)),
          name_(std::move(name)),
          reader_(file_.get(), name_, max_pixels),
          conversion_(make_y4m_conversion(reader_.header().format)) {
        // Interlacing tokens t, b and m mark interlaced streams; progressive and other streams
        // pass without a warning.
        const char i = reader_.header().interlacing;
        if (i == 't' || i == 'b' || i == 'm') {
            warn(name_,
                 std::string("interlaced stream (I") + i +
                     "): each frame is filtered as one progressive picture, both fields together");
        }
    }
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Y4mFileFrame>();
    }
    bool read(FileFrame& frame) override {
        // read refers to the same frame that read_frame fills, so it shows the new frame's
        // beyond_depth.
        const Y4mFrame& read = static_cast<Y4mFileFrame&>(frame).frame;
        if (!reader_.read_frame(static_cast<Y4mFileFrame&>(frame).frame)) {
            return false;
        }
        // Warns once per source, at the first frame with out-of-range samples: at 10 bits, for
        // example, samples above 1023. frames_read() gives that frame's number.
        if (read.beyond_depth && !warned_of_depth_) {
            warned_of_depth_ = true;
            const int bits = header().format.bits;
            warn(name_, "frame " + std::to_string(reader_.frames_read()) + " holds samples above " +
                            std::to_string((1 << bits) - 1) + ", the largest at " +
                            std::to_string(bits) +
                            " bits; they are kept where the filter leaves them, and only there");
        }
        return true;
    }
    void to_pixels(const FileFrame& frame, YcFrame& pixels) const override {
        y4m_to_frame(conversion_, static_cast<const Y4mFileFrame&>(frame).frame, pixels, scratch_);
    }
    std::optional<long> frame_count() const override {
        return reader_.frame_count();
    }
    FileKind kind() const override {
        return FileKind::y4m;
    }
    const std::string& name() const override {
        return name_;
    }
    std::optional<std::string> trailing_damage() const override {
        return reader_.trailing_damage();
    }
    FrameSize frame_size() const override {
        return {header().format.width, header().format.height};
    }
    const Y4mHeader& header() const {
        return reader_.header();
    }
    const Y4mConversion& conversion() const {
        return conversion_;
    }

private:
    FileHandle file_;
    std::string name_;
    Y4mReader reader_;
    Y4mConversion conversion_;
    mutable ConversionScratch scratch_;  // used by the converting thread alone
    bool warned_of_depth_ = false;
};

// Shared part of the single-file and sequence PNG sources: converts pictures to pixels and reports
// the size and depth taken from the first picture.
class PngSource : public FrameSource {
public:
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<PngFileFrame>();
    }
    void to_pixels(const FileFrame& frame, YcFrame& pixels) const override {
        picture_to_frame(static_cast<const PngFileFrame&>(frame).picture, pixels);
    }
    FileKind kind() const override {
        return FileKind::png;
    }
    const std::string& name() const override {
        return name_;
    }
    // Depth of the pictures: 8 or 16.
    int bit_depth() const {
        return first_depth_;
    }
    FrameSize frame_size() const override {
        return size_;
    }

protected:
    void take_format(const PngPicture& first) {
        // A palette picture counts as 8 bits whatever its index depth; size_ is what every later
        // picture is checked against.
        first_depth_ = first.layout == PngLayout::palette ? 8 : first.bit_depth;
        size_ = {static_cast<int>(first.width), static_cast<int>(first.height)};
    }
    std::string name_;
    int first_depth_ = 8;
    FrameSize size_;
};

// A PNG file or stream: one picture, or pictures one after the other (as
// ffmpeg's image2pipe writes them), each a frame. Other data after a picture
// ends the frames with a warning, as damage after a Y4M stream's frames does.
class PngFileSource final : public PngSource {
public:
    // Reads the first picture at once, so size and depth are known before any frame is asked for,
    // then looks past it.
    PngFileSource(FileHandle file, std::string name, unsigned long long max_pixels)
        : file_(std::move(file)), max_pixels_(max_pixels) {
        name_ = std::move(name);
        picture_ = read_png(file_.get(), name_, max_pixels_);
        take_format(picture_);
        look_for_more();
    }
    bool read(FileFrame& frame) override {
        // The constructor leaves the first picture loaded. A later picture is read only after
        // look_for_more has found and taken its eight-byte signature, and read_png gets true for
        // it.
        if (!have_picture_) {
            if (!more_) {
                return false;
            }
            picture_ = read_png(file_.get(), picture_name(), max_pixels_, true);
            // Every picture in the stream must have the first one's size; a mismatch stops the
            // run.
            if (picture_.width != static_cast<uint32_t>(size_.width) ||
                picture_.height != static_cast<uint32_t>(size_.height)) {
                fail(picture_name(), "is " + std::to_string(picture_.width) + "x" +
                                         std::to_string(picture_.height) +
                                         ", but the stream began with " +
                                         std::to_string(size_.width) + "x" +
                                         std::to_string(size_.height) + " pictures");
            }
            look_for_more();
        }
        // The buffered picture moves into the caller's frame, and have_picture_ stays false until
        // the next read loads another.
        static_cast<PngFileFrame&>(frame).picture = std::move(picture_);
        have_picture_ = false;
        ++pictures_read_;
        return true;
    }
    std::optional<long> frame_count() const override {
        // One only when nothing at all followed the first picture; a stream of several pictures,
        // or one with trailing data, reports no count.
        return single_ ? std::optional<long>(1) : std::nullopt;
    }
    std::optional<std::string> trailing_damage() const override {
        return trailing_damage_;
    }

private:
    // Numbers pictures from 1 and counts the one about to be read: after 2 pictures it names
    // "picture 3".
    std::string picture_name() const {
        return name_ + ": picture " + std::to_string(pictures_read_ + 1);
    }
    // After a picture: another picture's signature, the end, or other data.
    void look_for_more() {
        // Reads eight bytes. A full signature means another picture follows, its signature already
        // taken from the stream; zero bytes is a clean end; anything else is kept as trailing
        // damage and ends the frames.
        static const char png_magic[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
        have_picture_ = true;
        char next[8];
        const size_t got = std::fread(next, 1, sizeof next, file_.get());
        if (std::ferror(file_.get())) {
            fail(name_, std::string("read failed: ") + std::strerror(errno));
        }
        more_ = got == sizeof next && std::memcmp(next, png_magic, sizeof next) == 0;
        if (got > 0 && !more_) {
            // pictures_read_ has not yet counted the picture just read, so +1 names it: after the
            // constructor's picture the message says picture 1.
            const long pictures = pictures_read_ + 1;
            trailing_damage_ =
                "the data after picture " + std::to_string(pictures) + " is not a PNG picture";
        }
        // Stays true only if the very first look found end of input; once false it never turns
        // true again.
        single_ = single_ && got == 0 && pictures_read_ == 0;
    }
    FileHandle file_;
    unsigned long long max_pixels_;
    PngPicture picture_;
    bool have_picture_ = false;
    bool more_ = false;
    bool single_ = true;
    long pictures_read_ = 0;
    std::optional<std::string> trailing_damage_;
};

// frame_0001.png, frame_0002.png, ...: as numbered_range() finds them.
class PngSequenceSource final : public PngSource {
public:
    // Fails when numbered_range finds nothing: with --start-number only that number is tried,
    // otherwise numbers 0 to 4, as the messages list. The first picture is loaded here to fix size
    // and depth.
    PngSequenceSource(const std::string& pattern, std::optional<long> start,
                      unsigned long long max_pixels)
        : max_pixels_(max_pixels) {
        name_ = pattern;
        const NumberedRange range = numbered_range(pattern, start);
        if (range.count == 0 && start) {
            fail(pattern, "no picture of the sequence exists at --start-number " +
                              std::to_string(*start) + " (looked for " +
                              numbered_name(pattern, *start) + ")");
        }
        if (range.count == 0) {
            fail(pattern, "no picture of the sequence exists (looked for " +
                              numbered_name(pattern, 0) + " to " + numbered_name(pattern, 4) + ")");
        }
        next_ = range.first;
        count_ = range.count;
        first_ = load(numbered_name(pattern, next_));
        take_format(first_);
        have_first_ = true;
    }
    bool read(FileFrame& frame) override {
        PngPicture& picture = static_cast<PngFileFrame&>(frame).picture;
        if (have_first_) {
            picture = std::move(first_);
            have_first_ = false;
        } else {
            // The sequence ends at the first missing number, so read stops at a gap just as
            // numbered_range's count does.
            const std::string path = numbered_name(name_, next_);
            if (!file_exists(path)) {
                return false;
            }
            picture = load(path);
            if (picture.width != static_cast<uint32_t>(size_.width) ||
                picture.height != static_cast<uint32_t>(size_.height)) {
                fail(path, "is " + std::to_string(picture.width) + "x" +
                               std::to_string(picture.height) + ", but the sequence began with " +
                               std::to_string(size_.width) + "x" + std::to_string(size_.height) +
                               " pictures");
            }
        }
        // next_ also advances for the constructor's picture, so the second read looks at
        // range.first + 1.
        ++next_;
        return true;
    }
    std::optional<long> frame_count() const override {
        return count_;
    }

private:
    PngPicture load(const std::string& path) const {
        FileHandle file = open_input(path);
        return read_png(file.get(), path, max_pixels_);
    }
    unsigned long long max_pixels_;
    long next_ = -1;
    long count_ = 0;
    PngPicture first_;
    bool have_first_ = false;
};

// Raw YC48 has no header: the size comes from the options, and each frame is width*height pixels
// of 6 bytes.
class Yc48Source final : public FrameSource {
public:
    Yc48Source(FileHandle file, std::string name, FrameSize size)
        : file_(std::move(file)), name_(std::move(name)), size_(size) {
        // Only a regular file can be measured; for a pipe, frame_count stays empty.
        if (is_regular(file_.get())) {
            frame_count_ = count_frames();
        }
    }
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Yc48FileFrame>();
    }
    bool read(FileFrame& frame) override {
        // Frames are numbered from 1 for messages; the count goes up before each read.
        return read_yc48_frame(file_.get(), name_, size_, ++frames_,
                               static_cast<Yc48FileFrame&>(frame).pixels);
    }
    void to_pixels(const FileFrame& frame, YcFrame& pixels) const override {
        // The file frame already holds YcFrame pixels, so conversion is a copy.
        pixels = static_cast<const Yc48FileFrame&>(frame).pixels;
    }
    std::optional<long> frame_count() const override {
        return frame_count_;
    }
    FileKind kind() const override {
        return FileKind::yc48;
    }
    const std::string& name() const override {
        return name_;
    }
    FrameSize frame_size() const override {
        return size_;
    }

private:
    // Measures from the current position to the end and seeks back. Example: a 1920x1080 frame
    // takes 6*1920*1080 = 12,441,600 bytes, so a 124,416,000-byte file holds 10 frames; any
    // remainder is an error.
    std::optional<long> count_frames() {
        const long start = std::ftell(file_.get());
        // If ftell or the seek fails, the result is no count rather than an error.
        if (start < 0 || std::fseek(file_.get(), 0, SEEK_END) != 0) {
            return std::nullopt;
        }
        const long bytes = std::ftell(file_.get()) - start;
        std::fseek(file_.get(), start, SEEK_SET);
        const long per_frame = 6L * size_.width * size_.height;
        if (bytes % per_frame != 0) {
            fail(name_, "holds " + std::to_string(bytes) + " bytes, not a whole number of " +
                            std::to_string(size_.width) + "x" + std::to_string(size_.height) +
                            " frames (" + std::to_string(per_frame) + " bytes each)");
        }
        return bytes / per_frame;
    }
    FileHandle file_;
    std::string name_;
    FrameSize size_;
    long frames_ = 0;
    std::optional<long> frame_count_;
};

// --- sinks -----------------------------------------------------------------

class StreamSink : public FrameSink {
public:
    // Writes through AtomicOutput: finish commits it, and name and is_direct come from it.
    StreamSink(const std::string& path, InterruptionGuard* interruption)
        : output_(path, interruption) {}
    void finish() override {
        output_.commit();
    }
    const std::string& name() const override {
        return output_.name();
    }
    bool is_direct() const override {
        return output_.is_direct();
    }

protected:
    // A reader at the other end of a pipe gets each frame as it is done.
    void frame_written() {
        // Flushes only when output goes straight to its destination, so each frame reaches a pipe
        // reader at once; other outputs keep stdio's buffering.
        if (output_.is_direct() && std::fflush(output_.file()) != 0) {
            fail(name(), std::string("write failed: ") + std::strerror(errno));
        }
    }
    AtomicOutput output_;
};

// The Y4M header written for frames that come from pictures or raw YC48:
// 4:4:4, so that no chroma is lost, at the depth of the input.
Y4mHeader header_for(const FrameSource& source, FrameRate rate) {
    // 16-bit samples for YC48 and for 16-bit PNG; an 8-bit PNG gives 8-bit 4:4:4.
    const auto [width, height] = source.frame_size();
    const bool deep =
        source.kind() == FileKind::yc48 ||
        (source.kind() == FileKind::png && static_cast<const PngSource&>(source).bit_depth() == 16);
    // Example: an 8-bit 1920x1080 PNG at 25/1 gives "W1920 H1080 F25:1 Ip A1:1 C444". This is
    // parsed as if read from a file, with width*height as the pixel limit so the size passes it.
    std::string tokens = "W";
    tokens.append(std::to_string(width)).append(" H").append(std::to_string(height));
    tokens.append(" F").append(std::to_string(rate.frames)).append(":");
    tokens.append(std::to_string(rate.seconds));
    tokens.append(deep ? " Ip A1:1 C444p16" : " Ip A1:1 C444");
    return parse_y4m_header(tokens, source.name(), static_cast<unsigned long long>(width) * height);
}

class Y4mSink final : public StreamSink {
public:
    // output_ belongs to the StreamSink base and is built first, so writer_ can take its file;
    // conversion_ and writer_ both follow from header.
    Y4mSink(const std::string& path, InterruptionGuard* interruption, const Y4mHeader& header,
            bool same_stream)
        : StreamSink(path, interruption),
          conversion_(make_y4m_conversion(header.format)),
          writer_(output_.file(), output_.name(), header),
          same_stream_(same_stream) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Y4mFileFrame>();
    }
    void from_pixels(const YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        Y4mFrame& frame = static_cast<Y4mFileFrame&>(out).frame;
        // With same_stream_ the source's frame goes to frame_to_y4m and its frame parameters are
        // kept; from must then be a Y4M file frame. Otherwise the frame gets no parameters.
        const Y4mFrame* original =
            same_stream_ ? &static_cast<const Y4mFileFrame&>(from).frame : nullptr;
        frame_to_y4m(conversion_, pixels, original, frame, scratch_);
        frame.parameters = original ? original->parameters : std::string();
    }
    void write(const FileFrame& frame) override {
        // After writing, the frame is flushed when the output is direct.
        writer_.write_frame(static_cast<const Y4mFileFrame&>(frame).frame);
        frame_written();
    }

private:
    Y4mConversion conversion_;
    Y4mWriter writer_;
    bool same_stream_;
    mutable ConversionScratch scratch_;  // used by the converting thread alone
};

// Pixels as a picture: in the layout of the picture they came from, or RGB
// at the input's depth.
void picture_of(const YcFrame& pixels, const FileFrame& from, int depth, PngPicture& out) {
    // A frame from a PNG source keeps that picture's layout; any other source gives RGB at depth,
    // as picture_depth_for chose it.
    if (const auto* png = dynamic_cast<const PngFileFrame*>(&from)) {
        out = frame_to_picture(pixels, png->picture);
    } else {
        out = frame_to_rgb_picture(pixels, depth);
    }
}

int picture_depth_for(const FrameSource& source) {
    // Y4M above 8 bits, such as 10-bit input, gives 16-bit pictures; every other source gives 8,
    // YC48 included.
    if (const auto* y4m = dynamic_cast<const Y4mSource*>(&source)) {
        return y4m->header().format.bits > 8 ? 16 : 8;
    }
    return 8;
}

class PngSink final : public StreamSink {
public:
    PngSink(const std::string& path, InterruptionGuard* interruption, int depth)
        : StreamSink(path, interruption), depth_(depth) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<PngFileFrame>();
    }
    void from_pixels(const YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        picture_of(pixels, from, depth_, static_cast<PngFileFrame&>(out).picture);
    }
    void write(const FileFrame& frame) override {
        // A second frame fails the run: one file holds one picture.
        if (written_) {
            fail(name(),
                 "a PNG holds one picture, but the input has more frames (write .y4m, .yc48 or a "
                 "numbered "
                 "sequence such as frame_%04d.png)");
        }
        write_png(output_.file(), name(), static_cast<const PngFileFrame&>(frame).picture);
        written_ = true;
        frame_written();
    }

private:
    int depth_;
    bool written_ = false;
};

// One picture per frame, numbered from the start number, all put in place
// when the run has succeeded (see OutputSequence).
class PngSequenceSink final : public FrameSink {
public:
    // pattern_ is declared before output_, so it is already set when output_ is built from it.
    PngSequenceSink(std::string pattern, long start_number, InterruptionGuard* interruption,
                    int depth, const InputFiles& inputs)
        : pattern_(std::move(pattern)),
          output_(pattern_, start_number, interruption, &inputs),
          depth_(depth) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<PngFileFrame>();
    }
    void from_pixels(const YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        picture_of(pixels, from, depth_, static_cast<PngFileFrame&>(out).picture);
    }
    void write(const FileFrame& frame) override {
        // Each frame gets the next numbered AtomicOutput from the sequence; none is put in place
        // until finish commits them all.
        AtomicOutput& picture = output_.next();
        write_png(picture.file(), picture.name(), static_cast<const PngFileFrame&>(frame).picture);
    }
    void finish() override {
        output_.commit();
    }
    const std::string& name() const override {
        return pattern_;
    }
    bool is_direct() const override {
        return false;
    }

private:
    std::string pattern_;
    OutputSequence output_;
    int depth_;
};

class Yc48Sink final : public StreamSink {
public:
    using StreamSink::StreamSink;
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Yc48FileFrame>();
    }
    // YC48 stores the pixels themselves, so the source's frame is not needed.
    void from_pixels(const YcFrame& pixels, const FileFrame&, FileFrame& out) const override {
        static_cast<Yc48FileFrame&>(out).pixels = pixels;
    }
    void write(const FileFrame& frame) override {
        write_yc48_frame(output_.file(), name(), static_cast<const Yc48FileFrame&>(frame).pixels);
        frame_written();
    }
};

}  // namespace

// Names as messages use them; a value the switch does not list gives "?".
const char* kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::png:
            return "PNG";
        case FileKind::y4m:
            return "Y4M";
        case FileKind::yc48:
            return "YC48";
    }
    return "?";
}

// Matching is exact and case-sensitive; fail() reports the option and the text together.
FileKind parse_kind(const std::string& text, const std::string& option) {
    if (text == "png") {
        return FileKind::png;
    }
    if (text == "y4m") {
        return FileKind::y4m;
    }
    if (text == "yc48") {
        return FileKind::yc48;
    }
    fail(option + " " + text, "unknown format; use png, y4m or yc48");
}

// True when the last path component holds exactly one %<digits>d conversion. "%%" is a literal and
// does not count. Example: "out/frame_%04d.png" qualifies, while "a%d_%d.png" and "%%d.png" do
// not, and a % in a directory name is ignored.
bool is_numbered_pattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int conversions = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j < name.size() && name[j] == '%') {
            i = j;
            continue;
        }
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
            ++j;
        }
        if (j < name.size() && name[j] == 'd') {
            ++conversions;
        }
        i = j;
    }
    return conversions == 1;
}

// Replaces %<width>d with number padded with zeros to width, replaces "%%" with "%", and copies as
// it stands a % that starts no conversion. Example: "frame_%04d.png" with 7 gives
// "frame_0007.png"; a number longer than width is not cut.
std::string numbered_name(const std::string& pattern, long number) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int width = 0;
        while (j < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[j]))) {
            // The width is capped at 32 as its digits are read, so a long run of digits cannot
            // grow it without bound.
            width = std::min(width * 10 + (pattern[j++] - '0'), 32);
        }
        if (j < pattern.size() && pattern[j] == 'd') {
            const std::string digits = std::to_string(number);
            if (digits.size() < static_cast<size_t>(width)) {
                out.append(width - digits.size(), '0');
            }
            out += digits;
            i = j;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// Without a start it looks for the first existing name among numbers 0 to 4; with one it tries
// only that number. From the first name found it counts consecutive existing names: if
// frame_0001.png to frame_0120.png exist, first is 1 and count is 120.
NumberedRange numbered_range(const std::string& pattern, std::optional<long> first) {
    NumberedRange range;
    const long lowest = first.value_or(0);
    const long highest = first.value_or(4);
    for (long n = lowest; n <= highest; ++n) {
        if (file_exists(numbered_name(pattern, n))) {
            range.first = n;
            while (file_exists(numbered_name(pattern, n + range.count))) {
                ++range.count;
            }
            break;
        }
    }
    return range;
}

bool is_numbered_output(const std::string& path) {
    return !names_standard_output(path) && is_numbered_pattern(path);
}

// A path naming an existing file is read as that file even when it looks like a pattern.
bool is_numbered_input(const std::string& path) {
    return !names_standard_input(path) && is_numbered_pattern(path) && !file_exists(path);
}

std::unique_ptr<FrameSource> open_source(const std::string& path, const InputOptions& options) {
    // A numbered pattern is opened as a PNG sequence before any file is opened.
    if (is_numbered_input(path)) {
        if (options.kind && *options.kind != FileKind::png) {
            fail(path, "numbered sequences are PNG pictures; --input-format must be png");
        }
        return std::make_unique<PngSequenceSource>(path, options.start_number, options.max_pixels);
    }
    FileHandle file = open_input(path);
    const std::string name = names_standard_input(path) ? "standard input" : path;
    // An explicit kind skips sniffing, so the file is not wrapped and its first bytes are not
    // checked.
    std::optional<FileKind> kind = options.kind;
    if (!kind) {
        // Nine bytes cover both signatures: eight for PNG, nine for Y4M.
        kind = kind_from_magic(peek_start(file, 9, name));
        if (!kind) {
            // Raw YC48 has no signature, so only its name or --size can tell it.
            const auto named = names_standard_input(path) ? std::nullopt : kind_from_name(path);
            // An extension that promises PNG or Y4M over other content is an error; it does not
            // fall back to YC48.
            if (named == FileKind::png) {
                fail(name, "not a PNG file");
            }
            if (named == FileKind::y4m) {
                fail(name, "not a Y4M stream (no YUV4MPEG2 header)");
            }
            if (named == FileKind::yc48 || options.yc48_size) {
                kind = FileKind::yc48;
            } else {
                fail(name,
                     "not a PNG, Y4M or YC48 file (raw YC48 needs --size, and the .yc48 extension "
                     "or "
                     "--input-format yc48)");
            }
        }
    }
    switch (*kind) {
        case FileKind::png:
            return std::make_unique<PngFileSource>(std::move(file), name, options.max_pixels);
        case FileKind::y4m:
            return std::make_unique<Y4mSource>(std::move(file), name, options.max_pixels);
        case FileKind::yc48:
            // Also reached when --input-format yc48 is given without --size.
            if (!options.yc48_size) {
                fail(name, "raw YC48 carries no size: give --size WIDTHxHEIGHT");
            }
            return std::make_unique<Yc48Source>(std::move(file), name, *options.yc48_size);
    }
    return nullptr;
}

// An explicit --output-format always wins.
FileKind output_kind(const std::string& path, FileKind input_kind, std::optional<FileKind> option) {
    if (option) {
        return *option;
    }
    // A pipe or device has no format in its name: it gets the input's.
    struct stat info {};
    // Standard output, or an existing path that is neither a regular file nor a directory, such as
    // a FIFO, takes the input's kind. A missing or regular path is judged by its extension.
    if (names_standard_output(path) ||
        (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
        return input_kind;
    }
    const auto kind = kind_from_name(path);
    if (!kind) {
        fail(path,
             "cannot tell the output format from the name: use .png, .y4m or .yc48, or "
             "--output-format");
    }
    return *kind;
}

std::unique_ptr<FrameSink> make_sink(FileKind kind, const std::string& path,
                                     const FrameSource& source, const OutputOptions& options,
                                     InterruptionGuard* interruption, const InputFiles& inputs) {
    // A numbered output must be PNG, whatever kind was chosen.
    const bool sequence = is_numbered_output(path);
    if (sequence && kind != FileKind::png) {
        fail(path, "numbered sequences are PNG pictures");
    }
    switch (kind) {
        case FileKind::yc48:
            return std::make_unique<Yc48Sink>(path, interruption);
        case FileKind::png:
            if (sequence) {
                return std::make_unique<PngSequenceSink>(path, options.start_number, interruption,
                                                         picture_depth_for(source), inputs);
            }
            return std::make_unique<PngSink>(path, interruption, picture_depth_for(source));
        case FileKind::y4m:
            break;
    }
    // A Y4M source always passes its own header with same_stream true, so the output keeps its
    // format and frame parameters. Other sources get a 4:4:4 header from header_for at the given
    // frame rate.
    if (const auto* y4m = dynamic_cast<const Y4mSource*>(&source)) {
        return std::make_unique<Y4mSink>(path, interruption, y4m->header(), true);
    }
    return std::make_unique<Y4mSink>(path, interruption, header_for(source, options.frame_rate),
                                     false);
}

}  // namespace filter_host
