// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/video_encoding.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <array>
#include <charconv>

#include "filter_host/formats/video_planes.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// ffmpeg's options that choose inputs, streams, filters or timing: the host
// keeps every stream and each frame's time, so they have no place here.
constexpr std::array refused_options = {
    "i",         "f",      "map",    "map_metadata",   "map_chapters",
    "vf",        "af",     "filter", "filter_complex", "ss",
    "to",        "r",      "s",      "fps_mode",       "vsync",
    "itsoffset", "copyts", "aspect", "shortest"};

// Every refusal of an output option ends with the same reminder of what the options after -- are
// for. The function is declared noreturn, so callers write no path after it.
[[noreturn]] void refuse(const std::string& word, const std::string& why) {
    fail(word, why +
                   " (options after -- are ffmpeg's output options for the encoder and the "
                   "container: -c:v, -crf, -preset, -b:v, -pix_fmt, -t, -frames:v, -movflags "
                   "and the like)");
}

// av_parse_time with its duration flag set reads plain seconds or [HH:]MM:SS[.m] into
// microseconds, the AV_TIME_BASE units the output's -t limit is kept in: "1:30" gives 90000000.
// Zero and negative durations are refused, as is text it cannot read.
int64_t parse_duration(const std::string& word, const std::string& value) {
    int64_t microseconds = 0;
    if (av_parse_time(&microseconds, value.c_str(), 1) < 0 || microseconds <= 0) {
        refuse(word + " " + value, "not a positive duration (seconds, or HH:MM:SS.mmm)");
    }
    return microseconds;
}

// from_chars must use up the whole value, so "12x" is refused where a prefix parse would give 12.
// "0", "-3" and a number too big for long, which from_chars reports as an error, are refused too.
long parse_count(const std::string& word, const std::string& value) {
    long count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count <= 0) {
        refuse(word + " " + value, "not a positive number of frames");
    }
    return count;
}

}  // namespace

// Walks the words after -- as option, then value. Flags set booleans. Encoder names, -pix_fmt, -t,
// -frames:v and -metadata fill their own fields. Options that choose inputs or timing are refused.
// Everything else is kept whole in request.options for place_options to route later.
OutputRequest parse_output_request(const std::vector<std::string>& words) {
    OutputRequest request;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" stops here. So does a value standing where an option is due, as after a flag
        // such as -an, which takes none.
        if (word.size() < 2 || word[0] != '-') {
            refuse(word, "not an option");
        }
        std::string name = word.substr(1);
        // The stream kind after a colon (-b:v): v, a or s.
        std::string kind;
        // "-b:v" splits into name "b" and kind "v". With no colon, kind stays empty and stream
        // below becomes 0, meaning the option names no stream kind.
        if (const size_t colon = name.find(':'); colon != std::string::npos) {
            kind = name.substr(colon + 1);
            name.erase(colon);
        }
        // Only one letter from v, a or s may follow the colon. A stream index, as in -c:a:1, or
        // another kind such as d is refused rather than applied to every stream.
        if (kind.size() > 1 ||
            (!kind.empty() && std::string("vas").find(kind) == std::string::npos)) {
            refuse(word, "options for one stream of a kind are not taken; -" + name + ":v, -" +
                             name + ":a and -" + name + ":s apply to every stream of that kind");
        }
        const char stream = kind.empty() ? 0 : kind[0];
        // These four take no value, so they are handled before a value is read. -y is accepted and
        // changes nothing.
        if (name == "an" || name == "sn" || name == "dn" || name == "y") {
            request.no_audio |= name == "an";
            request.no_subtitles |= name == "sn";
            request.no_data |= name == "dn";
            continue;
        }
        // The match is on the name without its kind, so -filter:v and -r:v are refused as well as
        // -vf.
        if (std::find(refused_options.begin(), refused_options.end(), name) !=
            refused_options.end()) {
            refuse(word,
                   "filter-host reads one input and keeps every stream and each frame's "
                   "time, so it does not take this option");
        }
        if (i + 1 >= words.size()) {
            refuse(word, "needs a value");
        }
        // The value word is consumed here, so the loop's own increment then moves to the next
        // option.
        const std::string& value = words[++i];
        // -c:s sets the subtitle encoder. A bare -c is refused because it names no stream kind.
        if (name == "codec" || name == "c") {
            if (stream == 0) {
                refuse(word, "name the kind of stream: -c:v for the video, -c:a for the sound");
            }
            (stream == 'v'   ? request.video_encoder
             : stream == 'a' ? request.audio_encoder
                             : request.subtitle_encoder) = value;
        } else if (name == "vcodec" || name == "acodec" || name == "scodec") {
            (name[0] == 'v'   ? request.video_encoder
             : name[0] == 'a' ? request.audio_encoder
                              : request.subtitle_encoder) = value;
        } else if (name == "pix_fmt") {
            request.pixel_format = value;
        } else if (name == "t") {
            request.duration = parse_duration(word, value);
        } else if ((name == "frames" && stream == 'v') || name == "vframes") {
            // Only -frames:v and -vframes reach here. A bare -frames or -frames:a falls through to
            // the generic options below.
            request.frames = parse_count(word, value);
        } else if (name == "metadata") {
            // The key must not be empty, but the value may be: "title=" gives the key title with
            // an empty value.
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0) {
                refuse(word + " " + value, "expected KEY=VALUE");
            }
            request.metadata.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            // The word is kept as typed so that later warnings and refusals can quote it.
            request.options.push_back({word, name, stream, value});
        }
    }
    return request;
}

namespace {

// One row per source codec: the encoder that re-encodes that codec and the options it starts with.
struct EncoderRow {
    AVCodecID source;
    const char* encoder;
    Options defaults;
};

// Quality that is indistinguishable from the source at normal viewing
// (x264 and x265 at CRF 16, VP9 constant quality 16, SVT-AV1 CRF 20, which
// lies about as far into its wider scale), and ProRes and FFV1 as they are.
const Options x264_defaults = {{"crf", "16"}, {"preset", "medium"}};
const Options vp9_defaults = {{"crf", "16"}, {"b", "0"}, {"row-mt", "1"}};
// Each source codec appears in only one row, so a search by codec finds at most one.
// row_of_encoder searches the same rows by encoder name, so these defaults also apply when -c:v
// names one of these encoders.
const std::array<EncoderRow, 6> encoder_rows = {{
    {AV_CODEC_ID_H264, "libx264", x264_defaults},
    {AV_CODEC_ID_HEVC, "libx265", {{"crf", "16"}, {"preset", "medium"}}},
    {AV_CODEC_ID_PRORES, "prores_ks", {}},
    {AV_CODEC_ID_VP9, "libvpx-vp9", vp9_defaults},
    {AV_CODEC_ID_AV1, "libsvtav1", {{"crf", "20"}, {"preset", "8"}}},
    {AV_CODEC_ID_FFV1, "ffv1", {{"level", "3"}}},
}};

// Options that choose how the bit rate is spent: given any, the defaults'
// rate control steps aside.
constexpr std::array rate_options = {"crf", "qp", "b", "q", "global_quality", "lossless", "cq"};

// The name is matched bare, so "-crf:v 20" and "-crf 20" both count.
bool is_rate_option(const std::string& name) {
    return std::find(rate_options.begin(), rate_options.end(), name) != rate_options.end();
}

const EncoderRow* row_of_encoder(const std::string& encoder) {
    for (const EncoderRow& row : encoder_rows) {
        if (encoder == row.encoder) {
            return &row;
        }
    }
    return nullptr;
}

// avformat_query_codec returns 1 when the muxer can store the codec, 0 when it cannot, and a
// negative value when it does not know. Only 1 is taken as holding it.
bool holds(const AVOutputFormat& container, AVCodecID codec) {
    return avformat_query_codec(&container, codec, FF_COMPLIANCE_NORMAL) == 1;
}

std::string format_name(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : "?";
}

// For a format planar_layout describes, gives its chroma layout and bit depth, such as "4:2:2
// 10-bit"; any layout other than grey, 4:2:0 or 4:2:2 is called 4:4:4. Other formats are given
// their libav name.
std::string layout_words(AVPixelFormat format) {
    const auto p = planar_layout(format);
    if (!p) {
        return format_name(format);
    }
    const char* chroma = p->layout == ChromaLayout::mono   ? "grey"
                         : p->layout == ChromaLayout::c420 ? "4:2:0"
                         : p->layout == ChromaLayout::c422 ? "4:2:2"
                                                           : "4:4:4";
    return std::string(chroma) + " " + std::to_string(p->bits) + "-bit";
}

// The encoder's list ends at AV_PIX_FMT_NONE, and an encoder that publishes no list gives an empty
// vector. Formats planar_layout does not describe are dropped; the rest keep the encoder's order.
std::vector<AVPixelFormat> planar_formats_of(const AVCodec& encoder) {
    std::vector<AVPixelFormat> formats;
    for (const AVPixelFormat* f = encoder.pix_fmts; f && *f != AV_PIX_FMT_NONE; ++f) {
        if (planar_layout(*f)) {
            formats.push_back(*f);
        }
    }
    return formats;
}

// H.264 beyond 4:2:0 at 8 bits plays in few players and no browser.
bool plays_widely_as_h264(AVPixelFormat format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

// Returns a non-null video encoder or refuses. "copy" cannot apply because the video's frames are
// filtered, and a name that finds an audio or subtitle encoder is refused like an unknown one.
const AVCodec* video_encoder_named(const std::string& name, const std::string& word) {
    if (name == "copy") {
        refuse(word + " copy",
               "the video is filtered, so it is encoded; name an encoder, such "
               "as libx264 or ffv1");
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!encoder || encoder->type != AVMEDIA_TYPE_VIDEO) {
        refuse(word + " " + name,
               "no video encoder of that name in the FFmpeg libraries here "
               "(ffmpeg -encoders lists them)");
    }
    return encoder;
}

// The pixel format is chosen in this order. First, a -pix_fmt from the request, once checked.
// Second, for libx264 re-encoding a source that was not H.264, 4:2:0 8-bit. Third, the source's
// own format, when the encoder takes it. Otherwise, the encoder's planar format closest to the
// source.
AVPixelFormat choose_pixel_format(const AVCodec& encoder, const VideoOrigin& origin,
                                  const OutputRequest& request, const std::string& name) {
    const std::vector<AVPixelFormat> formats = planar_formats_of(encoder);
    // An encoder that lists no formats is taken to accept any. For such an encoder, the source's
    // format is returned below and the empty-list refusal is never reached.
    const auto takes = [&](AVPixelFormat f) {
        return !encoder.pix_fmts || std::find(formats.begin(), formats.end(), f) != formats.end();
    };
    if (request.pixel_format) {
        const AVPixelFormat wanted = av_get_pix_fmt(request.pixel_format->c_str());
        const std::string word = "-pix_fmt " + *request.pixel_format;
        if (wanted == AV_PIX_FMT_NONE) {
            refuse(word, "no pixel format of that name");
        }
        if (!planar_layout(wanted)) {
            refuse(word,
                   "filter-host writes planar YUV or grey at 8 to 16 bits, such as "
                   "yuv420p, yuv422p10le or gray");
        }
        if (!takes(wanted)) {
            std::string list;
            for (const AVPixelFormat f : formats) {
                list += (list.empty() ? "" : ", ") + format_name(f);
            }
            refuse(word, std::string(encoder.name) + " does not take it; it takes " + list);
        }
        return wanted;
    }
    const AVPixelFormat source = origin.pixel_format;
    // An H.264 source is left out of this narrowing and goes on to keep its own format when
    // libx264 takes it. The note is skipped when the source's codec is unknown.
    if (std::string(encoder.name) == "libx264" && origin.codec != AV_CODEC_ID_H264 &&
        !plays_widely_as_h264(source)) {
        if (origin.codec != AV_CODEC_ID_NONE) {
            note(name,
                 "the source's video is " + layout_words(source) +
                     "; encoded as 4:2:0 8-bit H.264, which every player takes (-- -pix_fmt " +
                     format_name(source) + " keeps it, for the players that take it)");
        }
        return AV_PIX_FMT_YUV420P;
    }
    if (takes(source)) {
        return source;
    }
    // Reached only by an encoder whose list holds formats, none of which planar_layout describes.
    if (formats.empty()) {
        refuse("-c:v " + std::string(encoder.name),
               "the encoder takes no planar YUV or grey format that filter-host writes");
    }
    // avcodec_find_best_pix_fmt_of_list needs the list ended by AV_PIX_FMT_NONE. It picks the
    // entry that loses least from the source, with alpha not counted, and the choice is noted.
    std::vector<AVPixelFormat> list = formats;
    list.push_back(AV_PIX_FMT_NONE);
    const AVPixelFormat best = avcodec_find_best_pix_fmt_of_list(list.data(), source, 0, nullptr);
    note(name, std::string(encoder.name) + " does not take the source's " + layout_words(source) +
                   "; encoded as " + layout_words(best));
    return best;
}

// Fails when the chosen format halves chroma in a direction where the frame size is odd, for the
// four encoders named below; a 4:4:4 format or any other encoder passes. The message offers the
// size rounded down to even: 1921x1081 suggests crop=1920:1080.
void refuse_odd_size(const AVCodec& encoder, AVPixelFormat format, const VideoOrigin& origin,
                     const std::string& name) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    const bool odd_width = d->log2_chroma_w > 0 && origin.width % 2 != 0;
    const bool odd_height = d->log2_chroma_h > 0 && origin.height % 2 != 0;
    const std::string encoder_name = encoder.name;
    const bool needs_even = encoder_name == "libx264" || encoder_name == "libx265" ||
                            encoder_name == "libsvtav1" || encoder_name == "libaom-av1";
    if (!needs_even || !(odd_width || odd_height)) {
        return;
    }
    const int w = origin.width & ~1;
    const int h = origin.height & ~1;
    const std::string size = std::to_string(origin.width) + "x" + std::to_string(origin.height);
    fail(name, "the video is " + size + ", and " + encoder_name + " encodes " +
                   layout_words(format) + " only at an even width and height; keep " + size +
                   " with -- -c:v ffv1 into .mkv, or crop the source to " + std::to_string(w) +
                   "x" + std::to_string(h) + " first (ffmpeg -i SOURCE -vf crop=" +
                   std::to_string(w) + ":" + std::to_string(h) + " -c:a copy CROPPED.mkv)");
}

}  // namespace

// Picks the encoder, then its pixel format, then its options. An encoder named with -c:v must be
// one the container holds. Otherwise the row for the source's codec is used when its encoder
// exists and fits, or else the container's fallback, with a note saying why.
VideoEncoding choose_video_encoding(const AVOutputFormat& container, const VideoOrigin& origin,
                                    const OutputRequest& request, const std::string& name) {
    VideoEncoding choice;
    const EncoderRow* row = nullptr;
    // Where the source's own codec cannot be had: VP9 for WebM, which holds
    // nothing else; ProRes for MOV when the source is deeper than 8 bits or
    // has more chroma than 4:2:0, which editors take; H.264 otherwise.
    const std::string container_name = container.name;
    // An unknown source codec does not count as rich, so a MOV output of such a source falls back
    // to H.264.
    const bool rich =
        origin.codec != AV_CODEC_ID_NONE && !plays_widely_as_h264(origin.pixel_format);
    const char* fallback = container_name == "webm"          ? "libvpx-vp9"
                           : container_name == "mov" && rich ? "prores_ks"
                                                             : "libx264";
    if (request.video_encoder) {
        choice.encoder = video_encoder_named(*request.video_encoder, "-c:v");
        if (!holds(container, choice.encoder->id)) {
            refuse("-c:v " + *request.video_encoder,
                   std::string("the ") + container.name + " container cannot hold " +
                       avcodec_get_name(choice.encoder->id) + " video");
        }
        // This is null for an encoder outside the table, which then gets no defaults.
        row = row_of_encoder(choice.encoder->name);
    } else {
        for (const EncoderRow& r : encoder_rows) {
            if (r.source == origin.codec) {
                const AVCodec* encoder = avcodec_find_encoder_by_name(r.encoder);
                // When the encoder is missing or the container cannot hold its codec,
                // choice.encoder stays null and the fallback below is used.
                if (encoder && holds(container, encoder->id)) {
                    row = &r;
                    choice.encoder = encoder;
                } else if (origin.codec != AV_CODEC_ID_NONE) {
                    note(name,
                         std::string("the source's ") + avcodec_get_name(origin.codec) + " video " +
                             (encoder ? std::string("cannot go into ") + container.name
                                      : std::string("has no encoder here (") + r.encoder + ")") +
                             "; encoded with " + fallback);
                }
            }
        }
        if (!choice.encoder) {
            row = row_of_encoder(fallback);
            choice.encoder = avcodec_find_encoder_by_name(fallback);
            // The fallback encoder can itself be missing from the libraries, and then the output
            // cannot be made unless -c:v names another.
            if (!choice.encoder) {
                fail(name, std::string("the FFmpeg libraries here have no ") + fallback +
                               " encoder; name another with -- -c:v");
            }
        }
    }
    choice.pixel_format = choose_pixel_format(*choice.encoder, origin, request, name);
    refuse_odd_size(*choice.encoder, choice.pixel_format, origin, name);
    // Any rate option not marked :a, unmarked ones included, counts as the request's own rate
    // control. With libx264 and "-crf 20", crf 16 is dropped and preset medium is kept. With VP9
    // and "-b:v 2M", both crf 16 and b 0 are dropped.
    const bool own_rate = std::any_of(
        request.options.begin(), request.options.end(),
        [](const OutputRequest::Option& o) { return o.stream != 'a' && is_rate_option(o.name); });
    if (row) {
        for (const auto& [key, value] : row->defaults) {
            if (!(own_rate && is_rate_option(key))) {
                choice.options.emplace_back(key, value);
            }
        }
    }
    if (std::string(choice.encoder->name) == "prores_ks") {
        // The source's profile (proxy to 4444 XQ), or HQ and 4444 by chroma.
        const bool full_chroma = planar_layout(choice.pixel_format)->layout == ChromaLayout::c444;
        // A ProRes source's profile is kept when it is known, that is, not negative. Otherwise a
        // 4:4:4 format gets 4444 and any other gets HQ, passed as the profile's number in text.
        const int profile = origin.codec == AV_CODEC_ID_PRORES && origin.profile >= 0
                                ? origin.profile
                                : (full_chroma ? FF_PROFILE_PRORES_4444 : FF_PROFILE_PRORES_HQ);
        choice.options.emplace_back("profile", std::to_string(profile));
    }
    return choice;
}

namespace {

// Searching with AV_OPT_SEARCH_FAKE_OBJ, av_opt_find takes the address of a pointer to the class,
// so no object needs to exist. Every bit of flags must be set on the option found. A null class,
// as for an encoder or muxer with no private options, finds nothing.
bool has_option(const AVClass* object_class, const std::string& name, int flags) {
    if (!object_class) {
        return false;
    }
    const AVOption* option =
        av_opt_find(&object_class, name.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ);
    return option && (option->flags & flags) == flags;
}

bool encoder_has(const AVCodec& encoder, const std::string& name) {
    // Generic codec options must be marked for encoding and for the encoder's kind (video, or else
    // audio), so a video-only generic option is not offered to an audio encoder. Private options
    // need only the encoding mark.
    const int kind =
        encoder.type == AVMEDIA_TYPE_VIDEO ? AV_OPT_FLAG_VIDEO_PARAM : AV_OPT_FLAG_AUDIO_PARAM;
    return has_option(avcodec_get_class(), name, AV_OPT_FLAG_ENCODING_PARAM | kind) ||
           has_option(encoder.priv_class, name, AV_OPT_FLAG_ENCODING_PARAM);
}

bool muxer_has(const AVOutputFormat& container, const std::string& name) {
    // The option may be a generic format option or one of the muxer's own, and either must be
    // marked for encoding. -movflags on the mp4 muxer is found among the muxer's own.
    return has_option(avformat_get_class(), name, AV_OPT_FLAG_ENCODING_PARAM) ||
           has_option(container.priv_class, name, AV_OPT_FLAG_ENCODING_PARAM);
}

}  // namespace

// Routes each generic option. One marked :a goes to the audio encoder; it gets a warning when the
// sound is only copied and is refused when that encoder lacks it. Any other option goes to the
// video encoder unless it is marked :s. An unmarked option the video encoder lacks goes to the
// muxer. Whatever is left, :s options included, is refused.
OptionTargets place_options(const OutputRequest& request, const AVCodec& video_encoder,
                            const AVCodec* audio_encoder, const AVOutputFormat& container) {
    OptionTargets targets;
    for (const OutputRequest::Option& o : request.options) {
        if (o.stream == 'a') {
            if (!audio_encoder) {
                // Only a warning: the option is dropped and the output is still made.
                warn(o.word, "no sound is encoded (it is copied as it is), so " + o.word + " " +
                                 o.value + " changes nothing; -c:a aac encodes it");
            } else if (encoder_has(*audio_encoder, o.name)) {
                targets.audio.emplace_back(o.name, o.value);
            } else {
                refuse(o.word, std::string("the audio encoder ") + audio_encoder->name +
                                   " has no such option");
            }
        } else if (o.stream != 's' && encoder_has(video_encoder, o.name)) {
            // The video encoder is checked before the muxer, so an unmarked name that both have
            // goes to the video encoder alone.
            targets.video.emplace_back(o.name, o.value);
        } else if (o.stream == 0 && muxer_has(container, o.name)) {
            targets.muxer.emplace_back(o.name, o.value);
        } else {
            refuse(o.word, std::string("neither the video encoder ") + video_encoder.name +
                               " nor the " + container.name + " muxer has such an option");
        }
    }
    return targets;
}

}  // namespace filter_host
