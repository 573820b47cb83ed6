// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/libav.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace filter_host::libav {

void OutputDeleter::operator()(AVFormatContext* context) const {
    // A context written through descriptor_output owns its buffer and context but not the
    // descriptor, so those are freed without closing it; av_freep takes the buffer through pb
    // because libavformat may have replaced the one first given.
    if (context->flags & AVFMT_FLAG_CUSTOM_IO) {
        if (context->pb) {
            av_freep(&context->pb->buffer);
            avio_context_free(&context->pb);
        }
    } else if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

namespace {

int write_all(void* opaque, uint8_t* data, int size) {
    // The descriptor travels as an integer in the opaque pointer, as descriptor_output stores it.
    const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(opaque));
    for (int done = 0; done < size;) {
        const ssize_t wrote = write(descriptor, data + done, static_cast<size_t>(size - done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // A write of 0 bytes would loop for ever, so it becomes EIO; a partial write goes on from
        // where it stopped.
        if (wrote <= 0) {
            return AVERROR(wrote < 0 ? errno : EIO);
        }
        done += static_cast<int>(wrote);
    }
    return size;
}

int64_t seek_to(void* opaque, int64_t offset, int whence) {
    const int descriptor = static_cast<int>(reinterpret_cast<intptr_t>(opaque));
    // A size query is answered from fstat; other seeks drop AVSEEK_FORCE and use lseek, which on a
    // pipe fails and returns the error as an AVERROR code.
    if (whence & AVSEEK_SIZE) {
        struct stat info {};
        return fstat(descriptor, &info) == 0 ? info.st_size : AVERROR(errno);
    }
    const off_t at = lseek(descriptor, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

}  // namespace

// A 64 KiB buffer, written with write_all and seeked with seek_to, with no read callback.
// OutputDeleter frees it only when the format context has AVFMT_FLAG_CUSTOM_IO set.
AVIOContext* descriptor_output(int descriptor) {
    constexpr int buffer_size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(buffer_size));
    if (!buffer) {
        throw std::bad_alloc();
    }
    AVIOContext* io =
        avio_alloc_context(buffer, buffer_size, 1, reinterpret_cast<void*>(intptr_t{descriptor}),
                           nullptr, write_all, seek_to);
    if (!io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    return io;
}

// Each of these allocators throws std::bad_alloc instead of returning an empty handle.
Frame make_frame() {
    Frame frame(av_frame_alloc());
    if (!frame) {
        throw std::bad_alloc();
    }
    return frame;
}

Packet make_packet() {
    Packet packet(av_packet_alloc());
    if (!packet) {
        throw std::bad_alloc();
    }
    return packet;
}

Codec make_codec(const AVCodec* codec) {
    Codec context(avcodec_alloc_context3(codec));
    if (!context) {
        throw std::bad_alloc();
    }
    return context;
}

std::string error_text(int code) {
    // Zero-filled so that the string is empty should av_strerror write nothing.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// Shared by every thread that logs through libav and by the take functions, all under log_mutex.
std::mutex log_mutex;
InputErrors input_errors;
std::string output_error;

// Demuxers, decoders and the parsers that split a stream for them; a codec
// context tells which it is only through its class's function.
bool from_a_reader(void* context) {
    // Every libav logging context starts with a pointer to its AVClass, which is read here.
    const AVClass* object_class = context ? *static_cast<const AVClass**>(context) : nullptr;
    if (!object_class) {
        return false;
    }
    // A codec context with no codec attached is taken to be a parser's.
    if (object_class == avcodec_get_class() && !static_cast<AVCodecContext*>(context)->codec) {
        return true;  // a parser's
    }
    const AVClassCategory category =
        object_class->get_category ? object_class->get_category(context) : object_class->category;
    return category == AV_CLASS_CATEGORY_DEMUXER || category == AV_CLASS_CATEGORY_DECODER ||
           category == AV_CLASS_CATEGORY_INPUT;
}

void keep_errors(void* context, int level, const char* format, va_list arguments) {
    // Only errors and worse are kept; warnings and lesser messages are dropped.
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[1024];
    // A longer message is cut at 1023 characters; trailing newlines and spaces are stripped, and a
    // message left empty is ignored.
    std::vsnprintf(line, sizeof line, format, arguments);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return;
    }
    const std::lock_guard lock(log_mutex);
    if (from_a_reader(context)) {
        // Input errors are counted, keeping the first one's text; for the output only the latest
        // error is kept.
        if (input_errors.count++ == 0) {
            input_errors.first = text;
        }
    } else {
        output_error = text;
    }
}

}  // namespace

void quiet_log() {
    static std::once_flag once;
    // Installed once however often this is called; from then on libav prints nothing itself.
    std::call_once(once, [] { av_log_set_callback(keep_errors); });
}

InputErrors take_input_errors() {
    const std::lock_guard lock(log_mutex);
    // Hands back what was collected and starts over from no errors.
    return std::exchange(input_errors, InputErrors{});
}

std::string take_output_error() {
    const std::lock_guard lock(log_mutex);
    return std::exchange(output_error, std::string());
}

std::string output_error_text(int code) {
    const std::string said = take_output_error();
    // Joins the code's text with the last logged output error, as "<code's text> (<logged
    // error>)", and clears that error.
    return error_text(code) + (said.empty() ? "" : " (" + said + ")");
}

}  // namespace filter_host::libav
