// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/libav.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace filter_host::libav {

void OutputDeleter::operator()(AVFormatContext* context) const {
    if (context->pb && !(context->oformat->flags & AVFMT_NOFILE)) {
        avio_closep(&context->pb);
    }
    avformat_free_context(context);
}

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
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

std::mutex log_mutex;
InputErrors input_errors;
std::string output_error;

// Demuxers, decoders and the parsers that split a stream for them; a codec
// context tells which it is only through its class's function.
bool from_a_reader(void* context) {
    const AVClass* object_class = context ? *static_cast<const AVClass**>(context) : nullptr;
    if (!object_class) {
        return false;
    }
    if (object_class == avcodec_get_class() && !static_cast<AVCodecContext*>(context)->codec) {
        return true;  // a parser's
    }
    const AVClassCategory category =
        object_class->get_category ? object_class->get_category(context) : object_class->category;
    return category == AV_CLASS_CATEGORY_DEMUXER || category == AV_CLASS_CATEGORY_DECODER ||
           category == AV_CLASS_CATEGORY_INPUT;
}

void keep_errors(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) {
        return;
    }
    char line[1024];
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
    std::call_once(once, [] { av_log_set_callback(keep_errors); });
}

InputErrors take_input_errors() {
    const std::lock_guard lock(log_mutex);
    return std::exchange(input_errors, InputErrors{});
}

std::string take_output_error() {
    const std::lock_guard lock(log_mutex);
    return std::exchange(output_error, std::string());
}

std::string output_error_text(int code) {
    const std::string said = take_output_error();
    return error_text(code) + (said.empty() ? "" : " (" + said + ")");
}

}  // namespace filter_host::libav
