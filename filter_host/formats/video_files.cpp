// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/video_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "filter_host/formats/child_process.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// A container: the extensions that name it, ffmpeg's muxer and the video
// codec with the options of a visually lossless quality.
struct Container {
    std::array<const char*, 3> extensions;
    const char* muxer;
    std::array<const char*, 8> video;
};

// x264 at CRF 16 is visually lossless for graded material; VP9 in constant
// quality mode (-b:v 0) at CRF 16 likewise.
constexpr std::array<const char*, 8> x264 = {"-c:v", "libx264", "-crf", "16", "-preset", "medium"};
constexpr Container containers[] = {
    {{"mp4", "m4v"}, "mp4", x264},
    {{"mkv"}, "matroska", x264},
    {{"mov"}, "mov", x264},
    {{"webm"}, "webm", {"-c:v", "libvpx-vp9", "-crf", "16", "-b:v", "0", "-row-mt", "1"}},
    {{"avi"}, "avi", x264},
    {{"ts", "m2ts", "mts"}, "mpegts", x264},
    {{"flv"}, "flv", x264},
    {{"nut"}, "nut", x264},
    {{"mpg", "mpeg"}, "mpeg", {"-c:v", "mpeg2video", "-q:v", "2"}},
};

std::string lower_extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

const Container* container_of(const std::string& path) {
    const std::string ext = lower_extension(path);
    for (const Container& c : containers) {
        for (const char* e : c.extensions) {
            if (e && ext == e) {
                return &c;
            }
        }
    }
    return nullptr;
}

std::string text_field(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return {};
    }
    const std::string value = it->get<std::string>();
    return value == "unknown" ? std::string() : value;
}

int number_field(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_number_integer() ? it->get<int>() : 0;
}

// Y4M carries gray, 4:2:0, 4:2:2 and 4:4:4 at 8 bits and at 9, 10, 12, 14
// and 16 bits (gray at 9, 10, 12 and 16) as ffmpeg writes them.
std::string y4m_format_for(const std::string& name, const nlohmann::json& descriptor) {
    const bool rgb = descriptor.value("flags", nlohmann::json::object()).value("rgb", 0) != 0;
    const int components = number_field(descriptor, "nb_components");
    const int log2_w = number_field(descriptor, "log2_chroma_w");
    const int log2_h = number_field(descriptor, "log2_chroma_h");
    int depth = 8;
    for (const auto& component : descriptor.value("components", nlohmann::json::array())) {
        depth = std::max(depth, number_field(component, "bit_depth"));
    }
    const bool gray = !rgb && components <= 2;
    std::string layout = gray ? "gray" : "yuv444p";
    if (!rgb && !gray && log2_w == 1 && log2_h == 1) {
        layout = "yuv420p";
    } else if (!rgb && !gray && log2_w == 1 && log2_h == 0) {
        layout = "yuv422p";
    }
    if (depth <= 8) {
        // The full-range (JPEG) forms keep their range through the pipe.
        return name.starts_with("yuvj") && !gray ? "yuvj" + layout.substr(3) : layout;
    }
    for (const int bits : {9, 10, 12, 14, 16}) {
        if (depth <= bits && !(gray && bits == 14)) {
            return layout + std::to_string(bits) + "le";
        }
    }
    return layout + "16le";
}

// Runs a program whose standard output is wanted whole.
std::string output_of(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& subject, std::string& errors, bool& ok) {
    const int out = memfd_create("child-output", MFD_CLOEXEC);
    if (out < 0) {
        fail(subject, "cannot run " + program);
    }
    std::string text;
    {
        ChildProcess child(program, arguments, {-1, out, -1});
        ok = child.wait();
        errors = child.errors();
        if (!ok && errors.empty()) {
            errors = program + " " + child.ending();
        }
    }
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = pread(out, buffer, sizeof buffer, at);
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    close(out);
    return text;
}

std::string program_or_fail(const char* program, const std::string& subject,
                            const std::string& why) {
    if (const auto found = find_program(program)) {
        return *found;
    }
    fail(subject, std::string(program) + " " + why +
                      ", and it is not installed (not found in $PATH); install ffmpeg (Debian and "
                      "Ubuntu: sudo apt install ffmpeg)");
}

}  // namespace

std::string ffmpeg_program(const std::string& subject, const std::string& why) {
    return program_or_fail("ffmpeg", subject, why);
}

std::string ffprobe_program(const std::string& subject, const std::string& why) {
    return program_or_fail("ffprobe", subject, why);
}

VideoFileInfo probe_video_file(const std::string& path) {
    const std::string why =
        "is needed to read it (it is not a PNG picture, a Y4M stream or raw YC48)";
    const std::string ffprobe = ffprobe_program(path, why);
    ffmpeg_program(path, why);
    std::string errors;
    bool ok = false;
    const std::string text =
        output_of(ffprobe,
                  {"-v", "error", "-show_entries",
                   "stream=codec_type,codec_name,pix_fmt,color_range,color_space,color_transfer,"
                   "color_primaries,field_order,start_time,nb_frames:pixel_format=name,nb_"
                   "components,log2_chroma_w,"
                   "log2_chroma_h,flags,bit_depth",
                   "-show_pixel_formats", "-of", "json", "file:" + path},
                  path, errors, ok);
    if (!ok) {
        fail(path, "not a PNG, Y4M or YC48 file, and ffmpeg cannot read it either: " + errors +
                       " (raw YC48 needs --size, and the .yc48 extension or --input-format yc48)");
    }
    const nlohmann::json probe = nlohmann::json::parse(text, nullptr, false);
    VideoFileInfo info;
    info.path = path;
    const nlohmann::json* video = nullptr;
    const nlohmann::json streams = probe.is_discarded()
                                       ? nlohmann::json::array()
                                       : probe.value("streams", nlohmann::json::array());
    {
        for (const auto& stream : streams) {
            const std::string type = text_field(stream, "codec_type");
            if (type == "video" && !video) {
                video = &stream;
            } else if (type == "audio") {
                info.audio_codecs.push_back(text_field(stream, "codec_name"));
            }
        }
    }
    if (!video || text_field(*video, "pix_fmt").empty()) {
        fail(path, "ffmpeg reads it, but it holds no video stream that ffmpeg can decode");
    }
    info.codec = text_field(*video, "codec_name");
    info.pixel_format = text_field(*video, "pix_fmt");
    info.colour_range = text_field(*video, "color_range");
    info.colour_matrix = text_field(*video, "color_space");
    info.colour_transfer = text_field(*video, "color_transfer");
    info.colour_primaries = text_field(*video, "color_primaries");
    info.field_order = text_field(*video, "field_order");
    info.start_time = text_field(*video, "start_time");
    const std::string frames = text_field(*video, "nb_frames");
    long declared = 0;
    const auto [end, error] =
        std::from_chars(frames.data(), frames.data() + frames.size(), declared);
    if (error == std::errc() && end == frames.data() + frames.size() && declared > 0) {
        info.declared_frames = declared;
    }
    if (info.start_time == "N/A") {
        info.start_time.clear();
    }
    const nlohmann::json descriptors = probe.value("pixel_formats", nlohmann::json::array());
    for (const auto& descriptor : descriptors) {
        if (text_field(descriptor, "name") == info.pixel_format) {
            info.y4m_pixel_format = y4m_format_for(info.pixel_format, descriptor);
        }
    }
    if (info.y4m_pixel_format.empty()) {
        fail(path, "ffmpeg does not describe its pixel format " + info.pixel_format);
    }
    return info;
}

std::vector<std::string> decoder_arguments(const VideoFileInfo& info) {
    // Each frame once, as decoded (no frames repeated to fill a late start);
    // -strict -1: ffmpeg writes Y4M deeper than 8 bits only when asked.
    return {
        "-nostdin", "-hide_banner", "-loglevel", "error",        "-i",       "file:" + info.path,
        "-map",     "0:v:0",        "-fps_mode", "passthrough",  "-pix_fmt", info.y4m_pixel_format,
        "-strict",  "-1",           "-f",        "yuv4mpegpipe", "pipe:1"};
}

bool is_video_name(const std::string& path) {
    return container_of(path) != nullptr;
}

std::string video_extensions() {
    std::string list;
    for (const Container& c : containers) {
        for (const char* e : c.extensions) {
            if (e) {
                list += (list.empty() ? "." : ", .") + std::string(e);
            }
        }
    }
    return list;
}

std::vector<std::string> encoder_arguments(const std::string& output, const VideoFileInfo* source,
                                           const std::vector<std::string>& extra) {
    const Container* container = container_of(output);
    if (!container) {
        fail(output, "not a video name; video outputs end in " + video_extensions());
    }
    std::vector<std::string> a = {"-nostdin", "-hide_banner", "-loglevel", "error"};
    if (source && !source->start_time.empty()) {
        // The frames keep their place beside the sound they came with.
        a.insert(a.end(), {"-itsoffset", source->start_time});
    }
    a.insert(a.end(), {"-f", "yuv4mpegpipe", "-i", "pipe:0"});
    if (source) {
        a.insert(a.end(), {"-i", "file:" + source->path, "-map", "0:v:0", "-map", "1:a?", "-map",
                           "1:s?", "-map_chapters", "1", "-map_metadata", "1",
                           "-map_metadata:s:v:0", "1:s:v:0", "-c:s", "copy", "-c:a"});
        // WebM holds Opus or Vorbis sound only; anything else is encoded.
        const bool webm = std::string(container->muxer) == "webm";
        const bool copyable = std::all_of(
            source->audio_codecs.begin(), source->audio_codecs.end(),
            [](const std::string& codec) { return codec == "opus" || codec == "vorbis"; });
        a.push_back(webm && !copyable ? "libopus" : "copy");
    } else {
        a.insert(a.end(), {"-map", "0:v:0"});
    }
    for (const char* word : container->video) {
        if (word) {
            a.push_back(word);
        }
    }
    if (source) {
        const std::pair<const char*, const std::string*> tags[] = {
            {"-pix_fmt", &source->pixel_format},
            {"-color_range", &source->colour_range},
            {"-colorspace", &source->colour_matrix},
            {"-color_trc", &source->colour_transfer},
            {"-color_primaries", &source->colour_primaries},
        };
        for (const auto& [option, value] : tags) {
            if (!value->empty()) {
                a.insert(a.end(), {option, *value});
            }
        }
        const std::string& order = source->field_order;
        if (order == "tt" || order == "bb" || order == "tb" || order == "bt") {
            a.insert(a.end(), {"-field_order", order, "-flags", "+ildct+ilme"});
        }
    }
    a.insert(a.end(), extra.begin(), extra.end());
    a.insert(a.end(), {"-f", container->muxer, "-y", "file:/dev/fd/3"});
    return a;
}

}  // namespace filter_host
