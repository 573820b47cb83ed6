// SPDX-License-Identifier: GPL-2.0-or-later
// The four sinks: a Y4M stream, one PNG picture, a numbered PNG sequence and
// raw YC48, each fed by a source whose format() says what the output keeps.

#include <sys/stat.h>

#include <utility>

#include "filter_host/formats/file_frames.h"
#include "filter_host/formats/frame_io.h"
#include "filter_host/formats/numbered_names.h"
#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/video_files.h"
#include "filter_host/formats/y4m_frames.h"
#include "filter_host/formats/yc48_io.h"
#include "filter_host/host_error.h"
#include "filter_host/outputs/atomic_output.h"
#include "filter_host/outputs/input_identity.h"
#include "filter_host/outputs/output_sequence.h"
#include "filter_host/outputs/sinks.h"
#include "filter_host/standard_streams.h"

namespace filter_host {
namespace {

// Base of the three sinks that write one stream through a single AtomicOutput. Name, directness
// and the final commit all come from that output. Derived classes call frame_written() after each
// frame they write.
class StreamSink : public FrameSink {
public:
    StreamSink(const std::string& path, InterruptionGuard* interruption)
        : output_(path, interruption) {}
    void finish() override {
        // finish() is the only place a stream sink commits its output. Frames written before it go
        // into the AtomicOutput and nowhere else.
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
        // Only a direct output is flushed frame by frame. A non-zero fflush result becomes an I/O
        // failure reported under the sink's name.
        if (output_.is_direct() && std::fflush(output_.file()) != 0) {
            fail_io(name(), "write failed");
        }
    }
    AtomicOutput output_;
};

}  // namespace

// 4:4:4, so that no chroma of pictures or raw YC48 is lost.
Y4mHeader y4m_header_for(const SourceFormat& source, const std::string& source_name,
                         FrameRate rate) {
    // Builds the header as Y4M tokens and parses them with the same parser used for input. For
    // example, 1920x1080 at 30000/1001 with depth 8 gives "W1920 H1080 F30000:1001 Ip A1:1 C444".
    // The pixel count is widened to unsigned long long before multiplying: 1920*1080 = 2073600.
    const auto [width, height] = source.size;
    // A stream depth of 9 or more picks the 16-bit 4:4:4 tag; 8 or less picks the 8-bit one.
    const bool deep = source.stream_depth > 8;
    std::string tokens = "W";
    tokens.append(std::to_string(width)).append(" H").append(std::to_string(height));
    tokens.append(" F").append(std::to_string(rate.frames)).append(":");
    tokens.append(std::to_string(rate.seconds));
    tokens.append(deep ? " Ip A1:1 C444p16" : " Ip A1:1 C444");
    return parse_y4m_header(tokens, source_name, static_cast<unsigned long long>(width) * height);
}

namespace {

// same_stream is true only when make_sink found a Y4M header on the source and reuses it
// unchanged. writer_ may take output_.file() in its initializer because the StreamSink base is
// built before any member.
class Y4mSink final : public StreamSink {
public:
    Y4mSink(const std::string& path, InterruptionGuard* interruption, const Y4mHeader& header,
            bool same_stream)
        : StreamSink(path, interruption),
          conversion_(make_y4m_conversion(header.format)),
          writer_(output_.file(), output_.name(), header),
          same_stream_(same_stream) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Y4mFileFrame>();
    }
    void from_pixels(YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        // scratch_ is reused from frame to frame. same_stream_ tells the conversion whether the
        // frame keeps the source stream's own header.
        y4m_frame_from_pixels(conversion_, pixels, from, same_stream_, out, scratch_);
    }
    void write(const FileFrame& frame) override {
        // The cast holds because the frames given to write() come from this sink's make_frame().
        writer_.write_frame(static_cast<const Y4mFileFrame&>(frame).frame);
        frame_written();
    }

private:
    Y4mConversion conversion_;
    Y4mWriter writer_;
    bool same_stream_;
    // mutable because from_pixels() is const but still fills this buffer.
    mutable ConversionScratch scratch_;  // used by the converting thread alone
};

// How pixels become a picture: in the layout of the picture they came
// from, or as RGB at the depth the source asks for.
class PictureMaker {
public:
    // A PNG source keeps its own picture layout. Any other source is written as RGB at
    // picture_depth.
    explicit PictureMaker(const SourceFormat& source)
        : from_pictures_(source.kind == FileKind::png), depth_(source.picture_depth) {}
    void make(const YcFrame& pixels, const FileFrame& from, PngPicture& out) const {
        if (from_pictures_) {
            // The cast relies on the source frame being a PngFileFrame whenever the source kind is
            // png.
            out = frame_to_picture(pixels, static_cast<const PngFileFrame&>(from).picture);
        } else {
            out = frame_to_rgb_picture(pixels, depth_);
        }
    }

private:
    bool from_pictures_;
    int depth_;
};

// Writes exactly one picture. A second frame is refused before anything more reaches the file.
class PngSink final : public StreamSink {
public:
    PngSink(const std::string& path, InterruptionGuard* interruption, const SourceFormat& source)
        : StreamSink(path, interruption), pictures_(source) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<PngFileFrame>();
    }
    void from_pixels(YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        pictures_.make(pixels, from, static_cast<PngFileFrame&>(out).picture);
    }
    void write(const FileFrame& frame) override {
        // written_ is set only after a successful write_png, so the check fires on the second call
        // to write().
        if (written_) {
            // clang-format off
            fail(name(),
                 "a PNG holds one picture, but the input has more frames (write .y4m, .yc48 or a numbered sequence such as frame_%04d.png)");
            // clang-format on
        }
        write_png(output_.file(), name(), static_cast<const PngFileFrame&>(frame).picture);
        written_ = true;
        frame_written();
    }

private:
    PictureMaker pictures_;
    bool written_ = false;
};

// One picture per frame, numbered from the start number, all put in place
// when the run has succeeded (see OutputSequence).
class PngSequenceSink final : public FrameSink {
public:
    // pattern is moved into pattern_, and output_ is then built from pattern_. This works only
    // because pattern_ is declared before output_.
    PngSequenceSink(std::string pattern, long start_number, InterruptionGuard* interruption,
                    const SourceFormat& source, const InputFiles& inputs)
        : pattern_(std::move(pattern)),
          output_(pattern_, start_number, interruption, &inputs),
          pictures_(source) {}
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<PngFileFrame>();
    }
    void from_pixels(YcFrame& pixels, const FileFrame& from, FileFrame& out) const override {
        pictures_.make(pixels, from, static_cast<PngFileFrame&>(out).picture);
    }
    void write(const FileFrame& frame) override {
        // next() completes the previous picture and numbers the new one as the start number plus
        // the count so far. With a start of 1, the third frame gets number 3.
        AtomicOutput& picture = output_.next();
        write_png(picture.file(), picture.name(), static_cast<const PngFileFrame&>(frame).picture);
    }
    void finish() override {
        // Nothing becomes visible before this call; commit() places every picture of the run in
        // one step.
        output_.commit();
    }
    const std::string& name() const override {
        return pattern_;
    }
    bool is_direct() const override {
        // Never direct, so no picture is flushed per frame; there is no frame_written() call here.
        return false;
    }

private:
    std::string pattern_;
    OutputSequence output_;
    PictureMaker pictures_;
};

// Takes the StreamSink constructor unchanged. Raw YC48 needs no header and no conversion.
class Yc48Sink final : public StreamSink {
public:
    using StreamSink::StreamSink;
    std::unique_ptr<FileFrame> make_frame() const override {
        return std::make_unique<Yc48FileFrame>();
    }
    void from_pixels(YcFrame& pixels, const FileFrame&, FileFrame& out) const override {
        // Swapping instead of copying moves the pixels into the output frame. Afterwards the
        // caller's YcFrame holds whatever the output frame held before.
        std::swap(static_cast<Yc48FileFrame&>(out).pixels, pixels);
    }
    void write(const FileFrame& frame) override {
        write_yc48_frame(output_.file(), name(), static_cast<const Yc48FileFrame&>(frame).pixels);
        frame_written();
    }
};

}  // namespace

// Decides the kind in this order: a conflict between the name and --output-format fails, then the
// option wins, then a pipe or device follows the input, then the name's ending decides. Example:
// "out.y4m" with --output-format png fails, while "-" with a video input gives y4m.
FileKind output_kind(const std::string& path, FileKind input_kind, std::optional<FileKind> option) {
    // A pipe or device has no format in its name: it gets the input's, and
    // a video's frames come out as a Y4M stream.
    struct stat info {};
    const bool unnamed =
        names_standard_output(path) ||
        (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
    const auto named = unnamed ? std::nullopt : kind_from_name(path);
    if (option) {
        if (named && *named != *option) {
            const size_t dot = path.rfind('.');
            fail(path, std::string("the name ends in ") + path.substr(dot) + ", a " +
                           kind_name(*named) + " name, but --output-format says " +
                           kind_name(*option) + "; give OUTPUT the ending of the format wanted, " +
                           "or leave --output-format out");
        }
        return *option;
    }
    if (unnamed) {
        return input_kind == FileKind::video ? FileKind::y4m : input_kind;
    }
    // A named file with no ending that kind_from_name recognises, and no option, cannot be
    // resolved.
    if (!named) {
        fail(path,
             "cannot tell the output format from the name: use .png, .y4m, .yc48 or a video "
             "container's (" +
                 video_extensions() + "), or --output-format");
    }
    return *named;
}

std::unique_ptr<FrameSink> make_sink(FileKind kind, const std::string& path,
                                     const FrameSource& source, const OutputOptions& options,
                                     InterruptionGuard* interruption, const InputFiles& inputs) {
    const bool sequence = is_numbered_output(path);
    // Checked before source.format() is read. A numbered name such as frame_%04d.png is accepted
    // only for PNG.
    if (sequence && kind != FileKind::png) {
        fail(path, "numbered sequences are PNG pictures");
    }
    const SourceFormat format = source.format();
    switch (kind) {
        case FileKind::yc48:
            return std::make_unique<Yc48Sink>(path, interruption);
        case FileKind::png:
            if (sequence) {
                return std::make_unique<PngSequenceSink>(path, options.start_number, interruption,
                                                         format, inputs);
            }
            return std::make_unique<PngSink>(path, interruption, format);
        case FileKind::video:
            return make_video_sink(path, source, options, interruption);
        case FileKind::y4m:
            break;
    }
    // A Y4M source keeps its own header. Any other source gets a 4:4:4 header built from its
    // format and options.frame_rate.
    if (format.y4m_header) {
        return std::make_unique<Y4mSink>(path, interruption, *format.y4m_header, true);
    }
    return std::make_unique<Y4mSink>(
        path, interruption, y4m_header_for(format, source.name(), options.frame_rate), false);
}

}  // namespace filter_host
