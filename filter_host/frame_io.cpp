/*
 * Chooses how frames are read and written. A source is picked from the input's first bytes and
 * then from its name, and a sink from the output's name and the input's kind. Sources decode into
 * YcFrame pixels through next(), and sinks encode them back through write(). PNG and Y4M sinks
 * hold a reference to their source for the original picture, or the header and the current frame's
 * parameters, so the source must outlive the sink. Failures go through fail(), which throws
 * HostError naming the file.
 */
#include "filter_host/frame_io.h"

#include <cerrno>
#include <cstring>

#include "filter_host/host_error.h"
#include "filter_host/png_frames.h"
#include "filter_host/png_io.h"
#include "filter_host/y4m_frames.h"
#include "filter_host/y4m_io.h"

namespace filter_host {
namespace {

// Closes the owned file on destruction, except standard input, which the process did not open; a
// null handle is left alone.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f && f != stdin) std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Only the text is lowered, so the suffix must be given in lower case; "CLIP.Y4M" then matches
// ".y4m".
bool ends_with(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

std::optional<FileKind> kind_from_name(const std::string& path) {
    if (ends_with(path, ".png")) return FileKind::png;
    if (ends_with(path, ".y4m")) return FileKind::y4m;
    if (ends_with(path, ".yc48")) return FileKind::yc48;
    return std::nullopt;
}

// Reads at most nine bytes and rewinds, so the chosen reader starts at the beginning; a file
// shorter than eight bytes matches neither signature.
std::optional<FileKind> kind_from_content(std::FILE* in) {
    unsigned char magic[9] = {};
    const size_t got = std::fread(magic, 1, sizeof magic, in);
    std::rewind(in);
    static const unsigned char png_magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got >= 8 && std::memcmp(magic, png_magic, 8) == 0) return FileKind::png;
    if (got == 9 && std::memcmp(magic, "YUV4MPEG2", 9) == 0) return FileKind::y4m;
    return std::nullopt;
}

// Decodes the whole picture when constructed and yields it as a single frame; the picture is kept
// so a PNG sink can take its layout.
class PngSource final : public FrameSource {
public:
    PngSource(FileHandle file, const std::string& name, unsigned long long max_pixels)
        : picture_(read_png(file.get(), name, max_pixels)) {}
    bool next(YcFrame& frame) override {
        if (done_) return false;
        frame = picture_to_frame(picture_);
        done_ = true;
        return true;
    }
    std::optional<long> frame_count() const override { return 1; }
    FileKind kind() const override { return FileKind::png; }
    const PngPicture& picture() const { return picture_; }

private:
    PngPicture picture_;
    bool done_ = false;
};

// file_ is declared before reader_, so it is set before the reader is built on it and closed only
// after the reader is destroyed.
class Y4mSource final : public FrameSource {
public:
    Y4mSource(FileHandle file, const std::string& name, unsigned long long max_pixels)
        : file_(std::move(file)), reader_(file_.get(), name, max_pixels) {}
    bool next(YcFrame& frame) override {
        if (!reader_.read_frame(current_)) return false;
        y4m_to_frame(reader_.header().format, current_, frame);
        return true;
    }
    std::optional<long> frame_count() const override { return reader_.frame_count(); }
    FileKind kind() const override { return FileKind::y4m; }
    const Y4mHeader& header() const { return reader_.header(); }
    // The Y4M frame read last, whose per-frame parameters a Y4M sink copies into its output.
    const Y4mFrame& current() const { return current_; }

private:
    FileHandle file_;
    Y4mReader reader_;
    Y4mFrame current_;
};

class Yc48Source final : public FrameSource {
public:
    Yc48Source(FileHandle file, std::string name, FrameSize size) : file_(std::move(file)), name_(std::move(name)), size_(size) {
        // Standard input is not measured, so its frame count stays unknown.
        if (file_.get() != stdin) frame_count_ = count_frames();
    }
    // frames_ is incremented before the call, so frames are numbered from 1, which read_yc48_frame
    // relies on when it places damage.
    bool next(YcFrame& frame) override { return read_yc48_frame(file_.get(), name_, size_, ++frames_, frame); }
    std::optional<long> frame_count() const override { return frame_count_; }
    FileKind kind() const override { return FileKind::yc48; }

private:
    // The file's size over a frame's: 1920x1080 takes 6 * 1920 * 1080 = 12,441,600 bytes, so
    // 24,883,200 bytes hold 2 frames. A remainder fails, a file that cannot seek gives an unknown
    // count, and the rewind returns to the first frame.
    std::optional<long> count_frames() {
        if (std::fseek(file_.get(), 0, SEEK_END) != 0) return std::nullopt;
        const long bytes = std::ftell(file_.get());
        std::rewind(file_.get());
        const long per_frame = 6L * size_.width * size_.height;
        if (bytes % per_frame != 0)
            fail(name_, "holds " + std::to_string(bytes) + " bytes, not a whole number of " + std::to_string(size_.width) +
                            "x" + std::to_string(size_.height) + " frames (" + std::to_string(per_frame) + " bytes each)");
        return bytes / per_frame;
    }
    FileHandle file_;
    std::string name_;
    FrameSize size_;
    long frames_ = 0;
    std::optional<long> frame_count_;
};

class PngSink final : public FrameSink {
public:
    PngSink(std::FILE* out, std::string name, const PngPicture* original)
        : out_(out), name_(std::move(name)), original_(original) {}
    void write(const YcFrame& frame) override {
        // A second frame cannot go into the single picture, so it fails instead of replacing the
        // first.
        if (written_) fail(name_, "a PNG holds one picture, but the input has more frames (write .y4m or .yc48)");
        // With a PNG input the frame is rebuilt in the original picture's layout; otherwise
        // frame_to_rgb8_picture builds the picture.
        write_png(out_, name_, original_ ? frame_to_picture(frame, *original_) : frame_to_rgb8_picture(frame));
        written_ = true;
    }

private:
    std::FILE* out_;
    std::string name_;
    const PngPicture* original_;
    bool written_ = false;
};

class Y4mSink final : public FrameSink {
public:
    Y4mSink(std::FILE* out, std::string name, const Y4mSource& source)
        : source_(source), writer_(out, std::move(name), source.header()) {}
    void write(const YcFrame& frame) override {
        // Takes the parameters of the frame the source read last, so each write must follow the
        // source's next() for the same frame.
        out_frame_.parameters = source_.current().parameters;
        frame_to_y4m(source_.header().format, frame, out_frame_);
        writer_.write_frame(out_frame_);
    }

private:
    const Y4mSource& source_;
    Y4mWriter writer_;
    Y4mFrame out_frame_;
};

class Yc48Sink final : public FrameSink {
public:
    Yc48Sink(std::FILE* out, std::string name) : out_(out), name_(std::move(name)) {}
    void write(const YcFrame& frame) override { write_yc48_frame(out_, name_, frame); }

private:
    std::FILE* out_;
    std::string name_;
};

FileHandle open_input(const std::string& path) {
    if (path == "-") return FileHandle(stdin);
    FileHandle file(std::fopen(path.c_str(), "rb"));
    if (!file) fail(path, std::string("cannot open: ") + std::strerror(errno));
    return file;
}

}  // namespace

const char* kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::png: return "PNG";
        case FileKind::y4m: return "Y4M";
        case FileKind::yc48: return "YC48";
    }
    return "?";
}

std::unique_ptr<FrameSource> open_source(const std::string& path, const InputOptions& options) {
    FileHandle file = open_input(path);
    const std::string name = path == "-" ? "standard input" : path;
    std::optional<FileKind> kind;
    if (path == "-") {
        // Standard input is not sniffed, since a pipe cannot be rewound: a given size means YC48,
        // otherwise Y4M.
        kind = options.yc48_size ? FileKind::yc48 : FileKind::y4m;
    } else {
        kind = kind_from_content(file.get());
        if (!kind) {
            // Raw YC48 has no signature, so only its name can tell it.
            const auto named = kind_from_name(path);
            if (named == FileKind::png) fail(name, "not a PNG file");
            if (named == FileKind::y4m) fail(name, "not a Y4M stream (no YUV4MPEG2 header)");
            if (!named) fail(name, "not a PNG, Y4M or YC48 file (raw YC48 needs the .yc48 extension and --size)");
            kind = named;
        }
    }
    switch (*kind) {
        case FileKind::png: return std::make_unique<PngSource>(std::move(file), name, options.max_pixels);
        case FileKind::y4m: return std::make_unique<Y4mSource>(std::move(file), name, options.max_pixels);
        case FileKind::yc48:
            if (!options.yc48_size) fail(name, "raw YC48 carries no size: give --size WIDTHxHEIGHT");
            return std::make_unique<Yc48Source>(std::move(file), name, *options.yc48_size);
    }
    return nullptr;
}

FileKind output_kind(const std::string& path, FileKind input_kind) {
    if (path == "-") return input_kind;
    const auto kind = kind_from_name(path);
    if (!kind) fail(path, "cannot tell the output format from the name: use .png, .y4m or .yc48");
    return *kind;
}

std::unique_ptr<FrameSink> make_sink(FileKind kind, std::FILE* out, const std::string& name,
                                     const FrameSource& source) {
    // YC48 output takes any input; PNG output takes PNG or YC48 input; Y4M output takes only Y4M
    // input. The static casts rely on kind() naming the real class.
    switch (kind) {
        case FileKind::yc48: return std::make_unique<Yc48Sink>(out, name);
        case FileKind::png:
            if (source.kind() == FileKind::y4m) break;
            return std::make_unique<PngSink>(
                out, name, source.kind() == FileKind::png ? &static_cast<const PngSource&>(source).picture() : nullptr);
        case FileKind::y4m:
            if (source.kind() != FileKind::y4m) break;
            return std::make_unique<Y4mSink>(out, name, static_cast<const Y4mSource&>(source));
    }
    fail(name, std::string("cannot write ") + kind_name(kind) + " from a " + kind_name(source.kind()) +
                   " input (PNG and YC48 convert either way; Y4M goes to Y4M or YC48)");
}

}  // namespace filter_host
