// SPDX-License-Identifier: GPL-2.0-or-later
// The five sources: a Y4M stream, a PNG file or stream, a numbered PNG
// sequence, raw YC48 and a video file, and the choice among them.

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "filter_host/formats/file_frames.h"
#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/input_file.h"
#include "filter_host/formats/numbered_names.h"
#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/video_files.h"
#include "filter_host/formats/video_input.h"
#include "filter_host/formats/video_planes.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/formats/yc48_io.h"
#include "filter_host/host_error.h"
#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

// A picture of another size than the first: "<name>: is 8x4, but the
// <whole> began with 6x4 pictures".
[[noreturn]] void refuse_other_size(const std::string& name, const PngPicture& picture,
                                    FrameSize first, const char* whole) {
    // Throws through fail(); the picture's unsigned width and height and the first size's ints are
    // all printed in decimal, so the message reads the same whichever side the numbers come from.
    fail(name, "is " + std::to_string(picture.width) + "x" + std::to_string(picture.height) +
                   ", but the " + whole + " began with " + std::to_string(first.width) + "x" +
                   std::to_string(first.height) + " pictures");
}

class Y4mSource final : public FrameSource {
public:
    // The member order matters here: file_ and name_ are declared before reader_, so they are set
    // when the reader is built from them, and conversion_ comes after reader_, whose header it
    // needs.
    Y4mSource(FileHandle file, std::string name, unsigned long long max_pixels)
        : file_(std::move(file)),
          name_(std::move(name)),
          reader_(file_.get(), name_, max_pixels),
          conversion_(make_y4m_conversion(reader_.header().format)) {
        const char i = reader_.header().interlacing;
        // Only these three interlacing letters warn; any other value, progressive included, passes
        // silently.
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
        // This reference is bound before read_frame fills the frame, so the check below sees the
        // newly read frame's flag.
        const Y4mFrame& read = static_cast<Y4mFileFrame&>(frame).frame;
        if (!reader_.read_frame(static_cast<Y4mFileFrame&>(frame).frame)) {
            return false;
        }
        // Warns once per source, at the first frame with out-of-range samples. For a 10-bit stream
        // the limit printed is (1 << 10) - 1 = 1023.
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
    void to_pixels(FileFrame& frame, YcFrame& pixels) const override {
        // Runs on the filtering thread; scratch_ is mutable because this method is const, so only
        // one thread may convert at a time.
        y4m_to_frame(conversion_, static_cast<const Y4mFileFrame&>(frame).frame, pixels, scratch_);
    }
    std::optional<long> frame_count() const override {
        return reader_.frame_count();
    }
    SourceFormat format() const override {
        SourceFormat format;
        format.kind = FileKind::y4m;
        format.size = {header().format.width, header().format.height};
        // Any depth above 8, such as 10 or 12 bits, gives 16-bit pictures; stream_depth keeps its
        // default of 16.
        format.picture_depth = header().format.bits > 8 ? 16 : 8;
        format.y4m_header = &header();
        return format;
    }
    const std::string& name() const override {
        return name_;
    }
    std::optional<std::string> trailing_damage() const override {
        return reader_.trailing_damage();
    }

private:
    const Y4mHeader& header() const {
        return reader_.header();
    }

    FileHandle file_;
    std::string name_;
    Y4mReader reader_;
    Y4mConversion conversion_;
    mutable ConversionScratch scratch_;  // used by the converting thread alone
    bool warned_of_depth_ = false;
};

// The two PNG sources share this base: each sets name_ and calls take_format with its first
// picture before any frame is read, so format() is valid right after construction.
class PngSource : public FrameSource {
public:
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<PngFileFrame>();
    }
    void to_pixels(FileFrame& frame, YcFrame& pixels) const override {
        picture_to_frame(static_cast<const PngFileFrame&>(frame).picture, pixels);
    }
    // Pictures go to pictures in their own layout; a Y4M stream made from
    // them takes their depth, 8 or 16 bits.
    SourceFormat format() const override {
        SourceFormat format;
        format.kind = FileKind::png;
        format.size = size_;
        format.stream_depth = first_depth_;
        return format;
    }
    const std::string& name() const override {
        return name_;
    }

protected:
    void take_format(const PngPicture& first) {
        // A palette picture counts as 8 bits whatever its index depth; any other layout passes its
        // own bit depth on to a Y4M output.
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
    // The first picture is read here, not in read(), so that the size and depth are known as soon
    // as the source exists; look_for_more then checks what follows it.
    PngFileSource(FileHandle file, std::string name, unsigned long long max_pixels)
        : file_(std::move(file)), max_pixels_(max_pixels) {
        name_ = std::move(name);
        picture_ = read_png(file_.get(), name_, max_pixels_);
        take_format(picture_);
        look_for_more();
    }
    bool read(FileFrame& frame) override {
        // The first call hands out the picture the constructor read; each later call reads a new
        // picture only if look_for_more saw a signature.
        if (!have_picture_) {
            if (!more_) {
                return false;
            }
            // The eight signature bytes were already taken by look_for_more's fread, so the stream
            // stands just after them here.
            picture_ = read_png(file_.get(), picture_name(), max_pixels_, true);
            // Every later picture must have the first one's size; one that differs ends the run
            // with an error, not a warning.
            if (picture_.width != static_cast<uint32_t>(size_.width) ||
                picture_.height != static_cast<uint32_t>(size_.height)) {
                refuse_other_size(picture_name(), picture_, size_, "stream");
            }
            look_for_more();
        }
        static_cast<PngFileFrame&>(frame).picture = std::move(picture_);
        have_picture_ = false;
        // The count rises only after the picture is handed out, so picture_name() and
        // look_for_more number the picture being read as pictures_read_ + 1.
        ++pictures_read_;
        return true;
    }
    std::optional<long> frame_count() const override {
        // A single frame is promised only when nothing at all followed the first picture; a stream
        // of several pictures has no count known ahead.
        return single_ ? std::optional<long>(1) : std::nullopt;
    }
    std::optional<std::string> trailing_damage() const override {
        return trailing_damage_;
    }

private:
    std::string picture_name() const {
        return name_ + ": picture " + std::to_string(pictures_read_ + 1);
    }
    // After a picture: another picture's signature, the end, or other data.
    void look_for_more() {
        static const char png_magic[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
        // Called just after a picture was loaded into picture_, so that picture is now waiting to
        // be handed out.
        have_picture_ = true;
        char next[8];
        const size_t got = std::fread(next, 1, sizeof next, file_.get());
        if (std::ferror(file_.get())) {
            fail_io(name_, "read failed");
        }
        // More pictures follow only on all eight bytes matching; a short read that matches only a
        // prefix still counts as damage.
        more_ = got == sizeof next && std::memcmp(next, png_magic, sizeof next) == 0;
        if (got > 0 && !more_) {
            // Not yet incremented, so this is the picture just read: after the constructor's call,
            // pictures_read_ is 0 and the message names picture 1.
            const long pictures = pictures_read_ + 1;
            trailing_damage_ =
                "the data after picture " + std::to_string(pictures) + " is not a PNG picture";
        }
        // Can stay true only in the constructor's call, where pictures_read_ is 0; any later call
        // makes it false for good.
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
    PngSequenceSource(const std::string& pattern, std::optional<long> start,
                      unsigned long long max_pixels)
        : max_pixels_(max_pixels) {
        name_ = pattern;
        const NumberedRange range = numbered_range(pattern, start);
        // An explicit --start-number that matches no file fails with the exact name looked for.
        if (range.count == 0 && start) {
            fail(pattern, "no picture of the sequence exists at --start-number " +
                              std::to_string(*start) + " (looked for " +
                              numbered_name(pattern, *start) + ")");
        }
        if (range.count == 0) {
            // Without a start number, the names for 0 to 4 are the ones tried; the message
            // suggests the lowest number present if there is one.
            std::string message = "no picture of the sequence exists (looked for " +
                                  numbered_name(pattern, 0) + " to " + numbered_name(pattern, 4) +
                                  ")";
            if (const auto lowest = lowest_number_present(pattern)) {
                message += "; the first there is " + numbered_name(pattern, *lowest) +
                           ": add --start-number " + std::to_string(*lowest);
            }
            fail(pattern, message);
        }
        next_ = range.first;
        count_ = range.count;
        // The first picture is loaded eagerly so that the format is known before reading; read()
        // hands it out first.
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
            // Reading stops at the first number with no file, not at count_, and next_ advances
            // after every frame, the first included, so the second read looks for range.first + 1.
            if (!numbered_picture_exists(name_, next_)) {
                return false;
            }
            const std::string path = numbered_name(name_, next_);
            picture = load(path);
            if (picture.width != static_cast<uint32_t>(size_.width) ||
                picture.height != static_cast<uint32_t>(size_.height)) {
                refuse_other_size(path, picture, size_, "sequence");
            }
        }
        ++next_;
        return true;
    }
    std::optional<long> frame_count() const override {
        return count_;
    }

private:
    PngPicture load(const std::string& path) const {
        // Each picture's file is opened here and closed when the handle goes out of scope at the
        // end of load.
        FileHandle file = open_input(path);
        return read_png(file.get(), path, max_pixels_);
    }
    unsigned long long max_pixels_;
    // -1 only until the constructor sets it to the range's first number.
    long next_ = -1;
    long count_ = 0;
    PngPicture first_;
    bool have_first_ = false;
};

class Yc48Source final : public FrameSource {
public:
    Yc48Source(FileHandle file, std::string name, FrameSize size)
        : file_(std::move(file)), name_(std::move(name)), size_(size) {
        // Only a regular file can be measured; a pipe or standard input has no count known ahead.
        if (is_regular(file_.get())) {
            frame_count_ = count_frames();
        }
    }
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Yc48FileFrame>();
    }
    bool read(FileFrame& frame) override {
        // The pre-increment passes the 1-based number of the frame being read; a partial frame at
        // the end is recorded in damage_ for trailing_damage().
        return read_yc48_frame(file_.get(), name_, size_, ++frames_,
                               static_cast<Yc48FileFrame&>(frame).pixels, &damage_);
    }
    void to_pixels(FileFrame& frame, YcFrame& pixels) const override {
        // The swap leaves the frame holding the buffer `pixels` had before, which is no longer the
        // frame's data until it is read into again.
        std::swap(pixels, static_cast<Yc48FileFrame&>(frame).pixels);
    }
    std::optional<long> frame_count() const override {
        return frame_count_;
    }
    // Pictures made from YC48 are 8-bit RGB, a Y4M stream 16-bit.
    SourceFormat format() const override {
        // Leaves picture_depth at 8 and stream_depth at 16, the struct's defaults.
        SourceFormat format;
        format.kind = FileKind::yc48;
        format.size = size_;
        return format;
    }
    const std::string& name() const override {
        return name_;
    }
    std::optional<std::string> trailing_damage() const override {
        return damage_;
    }

private:
    // A part of a frame at the end is damage, found when it is read.
    std::optional<long> count_frames() {
        // Measures from the current position, which peek_start left at the start, to the end, then
        // seeks back so reading begins where it was.
        const long start = std::ftell(file_.get());
        if (start < 0 || std::fseek(file_.get(), 0, SEEK_END) != 0) {
            return std::nullopt;
        }
        const long bytes = std::ftell(file_.get()) - start;
        std::fseek(file_.get(), start, SEEK_SET);
        // A YC48 pixel takes 6 bytes. For 1920x1080 a frame is 12,441,600 bytes, so a
        // 30,000,000-byte file counts 2 frames; the 5,116,800 bytes left over are reported as
        // damage when the third read comes short.
        return bytes / (6L * size_.width * size_.height);
    }
    FileHandle file_;
    std::string name_;
    FrameSize size_;
    long frames_ = 0;
    std::optional<long> frame_count_;
    std::optional<std::string> damage_;
};

// A video file, decoded in process; each frame becomes a Y4M frame of the
// stream's own format (or the nearest planar one), as a Y4M pipe would carry it.
class VideoSource final : public FrameSource {
public:
    VideoSource(const std::string& path, unsigned long long max_pixels) : input_(path) {
        const AVCodecContext& d = input_.decoder();
        // The decoder's pixel format is mapped to a planar one to filter in; a format with no such
        // form fails, naming it, or "?" when libavutil has no name for it.
        format_ = filtering_format(d.pix_fmt);
        if (format_ == AV_PIX_FMT_NONE) {
            fail(path, std::string("its video's pixel format ") +
                           (av_get_pix_fmt_name(d.pix_fmt) ? av_get_pix_fmt_name(d.pix_fmt) : "?") +
                           " has no planar form to filter in");
        }
        const AVStream& s = input_.stream();
        // The header is written as Y4M tokens and parsed by the same parser as a Y4M stream, so
        // max_pixels is checked and the header has the same form as a Y4M input's. The stream's
        // sample aspect ratio wins when its numerator is positive, else the decoder's is used.
        header_ = parse_y4m_header(
            y4m_header_tokens(
                format_, d.width, d.height, input_.frame_rate(),
                s.sample_aspect_ratio.num > 0 ? s.sample_aspect_ratio : d.sample_aspect_ratio,
                d.field_order, d.color_range, d.chroma_sample_location),
            path, max_pixels);
        conversion_ = make_y4m_conversion(header_.format);
        // Anything other than progressive warns, unlike the Y4M source, which warns only for the
        // three interlaced letters.
        if (header_.interlacing != 'p') {
            warn(path,
                 "interlaced video: each frame is filtered as one progressive picture, both "
                 "fields together");
        }
    }
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<VideoFileFrame>();
    }
    bool read(FileFrame& frame) override {
        auto& f = static_cast<VideoFileFrame&>(frame);
        if (!input_.read(*decoded_)) {
            return false;
        }
        // Each decoded frame's planes are copied into the frame's Y4M layout; its timestamp,
        // duration and properties are kept beside it.
        copier_.to_y4m(*decoded_, header_.format, format_, f.frame, input_.path());
        f.pts = decoded_->best_effort_timestamp;
        f.duration = decoded_->pkt_duration;
        // Unreferencing first drops the previous frame's properties before the new ones are copied
        // in.
        av_frame_unref(f.properties.get());
        av_frame_copy_props(f.properties.get(), decoded_.get());
        // Releases the decoded frame so that the next input_.read starts from an empty one.
        av_frame_unref(decoded_.get());
        return true;
    }
    void to_pixels(FileFrame& frame, YcFrame& pixels) const override {
        y4m_to_frame(conversion_, static_cast<const Y4mFileFrame&>(frame).frame, pixels, scratch_);
    }
    std::optional<long> frame_count() const override {
        return input_.declared_frames();
    }
    SourceFormat format() const override {
        SourceFormat format;
        format.kind = FileKind::video;
        format.size = {header_.format.width, header_.format.height};
        format.picture_depth = header_.format.bits > 8 ? 16 : 8;
        format.y4m_header = &header_;
        format.video = &input_;
        return format;
    }
    const std::string& name() const override {
        // A video is always opened by its path, so its name is never "standard input".
        return input_.path();
    }
    std::optional<std::string> decoding_damage() const override {
        return input_.damage();
    }

private:
    VideoInput input_;
    AVPixelFormat format_ = AV_PIX_FMT_NONE;
    Y4mHeader header_;
    Y4mConversion conversion_;
    PlaneCopier copier_;
    libav::Frame decoded_ = libav::make_frame();
    mutable ConversionScratch scratch_;  // used by the converting thread alone
};

}  // namespace

std::unique_ptr<FrameSource> open_source(const std::string& path, const InputOptions& options) {
    // A numbered name is checked before anything is opened, since no single file by that name need
    // exist.
    if (is_numbered_input(path)) {
        if (options.kind && *options.kind != FileKind::png) {
            fail(path, "numbered sequences are PNG pictures; --input-format must be png");
        }
        return std::make_unique<PngSequenceSource>(path, options.start_number, options.max_pixels);
    }
    FileHandle file = open_input(path);
    // Standard input appears in messages under this name, whether given as "-" or /dev/stdin.
    const std::string name = names_standard_input(path) ? "standard input" : path;
    std::optional<FileKind> kind = options.kind;
    if (!kind) {
        // Nine bytes are peeked; for a pipe, peek_start replaces `file` with a stream that gives
        // those bytes back.
        kind = kind_from_magic(peek_start(file, 9, name));
        if (!kind) {
            // Raw YC48 has no signature, so only its name or --size can tell it.
            const auto named = names_standard_input(path) ? std::nullopt : kind_from_name(path);
            // A name claiming PNG or Y4M over contents without that signature fails rather than
            // falling through to video.
            if (named == FileKind::png) {
                fail(name, "not a PNG file");
            }
            if (named == FileKind::y4m) {
                fail(name, "not a Y4M stream (no YUV4MPEG2 header)");
            }
            // YC48 is chosen by its name or by --size alone.
            if (named == FileKind::yc48 || options.yc48_size) {
                kind = FileKind::yc48;
            } else if (names_standard_input(path) || !is_regular(file.get())) {
                // clang-format off
                fail(name,
                     "not a PNG, Y4M or YC48 stream (raw YC48 needs --size and --input-format yc48; a video is read from a file by its name)");
                // clang-format on
            } else {
                kind = FileKind::video;
            }
        }
    }
    switch (*kind) {
        case FileKind::png:
            return std::make_unique<PngFileSource>(std::move(file), name, options.max_pixels);
        case FileKind::y4m:
            return std::make_unique<Y4mSource>(std::move(file), name, options.max_pixels);
        case FileKind::yc48:
            if (!options.yc48_size) {
                fail(name, "raw YC48 carries no size: give --size WIDTHxHEIGHT");
            }
            return std::make_unique<Yc48Source>(std::move(file), name, *options.yc48_size);
        case FileKind::video:
            // Closes this handle before the video input opens the same path itself.
            file.reset();
            return std::make_unique<VideoSource>(path, options.max_pixels);
    }
    // Reached only for a kind outside the enum's named values.
    return nullptr;
}

}  // namespace filter_host
