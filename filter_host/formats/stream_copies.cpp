// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/stream_copies.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <limits>

#include "filter_host/formats/video_input.h"
#include "filter_host/host_error.h"

namespace filter_host {

// One Route is made for each input stream that reaches the output. A copy route passes packets
// through with their times moved by offset. An audio route decodes, resamples into fifo and
// encodes again. A subtitles route decodes text subtitles and encodes them again. The codec,
// resampler and fifo fields are left unset for copy routes.
struct StreamCopies::Route {
    enum class Kind { copy, audio, subtitles };
    Kind kind = Kind::copy;
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    // Where the output's timeline starts, in the input's units, less what the
    // output's container adds to this stream's times when it reads them back.
    int64_t offset = 0;
    // The describe() text of the input stream, used in every note and error about this route.
    std::string label;
    // Set only for audio and subtitle routes; open_decoder() gives it the input stream's
    // parameters.
    libav::Codec decoder;
    // A subtitle encoder is opened in the constructor, while an audio encoder is only configured
    // and opened in open().
    libav::Codec encoder;
    // Made on the first decoded frame in queue_samples(), because the frame's sample format, rate
    // and layout are its input.
    SwrContext* resampler = nullptr;
    // Allocated in open(); holds resampled samples until there are enough for a whole encoder
    // frame.
    AVAudioFifo* fifo = nullptr;
    // Set once, from the first decoded frame, then advanced by each frame's sample count. At 48000
    // Hz with 1024-sample frames it runs 0, 1024, 2048.
    int64_t next_pts = AV_NOPTS_VALUE;  // of the next audio sample, in the encoder's units
    // Added to every encoded packet's pts and dts in drain_encoder().
    int64_t encoded_delay = 0;  // read_back_delay() of encoded sound, in the encoder's units
    // Reused for every decoded frame and encoded packet of this route.
    libav::Frame frame = libav::make_frame();
    libav::Packet packet = libav::make_packet();

    // The resampler and fifo are raw libav objects; fifo stays null for a route that open() never
    // reached.
    ~Route() {
        swr_free(&resampler);
        if (fifo) {
            av_audio_fifo_free(fifo);
        }
    }
};

namespace {

using Route = StreamCopies::Route;

// "stream #2 (audio, flac, language jpn, "Commentary")"
std::string describe(const AVStream& s) {
    // av_get_media_type_string() gives null for a type it has no name for, hence "unknown".
    const char* type = av_get_media_type_string(s.codecpar->codec_type);
    std::string text = "stream #" + std::to_string(s.index) + " (" + (type ? type : "unknown") +
                       ", " + avcodec_get_name(s.codecpar->codec_id);
    // Each metadata key is added only when the stream has it.
    if (const AVDictionaryEntry* e = av_dict_get(s.metadata, "language", nullptr, 0)) {
        text += std::string(", language ") + e->value;
    }
    if (const AVDictionaryEntry* e = av_dict_get(s.metadata, "title", nullptr, 0)) {
        text += std::string(", \"") + e->value + "\"";
    }
    if (const AVDictionaryEntry* e = av_dict_get(s.metadata, "filename", nullptr, 0)) {
        text += std::string(", ") + e->value;
    }
    return text + ")";
}

// Whether `container` takes a stream of these parameters as they are: the
// muxer is asked to write a header for it alone, into memory.
bool container_takes(const AVOutputFormat& container, const AVCodecParameters& parameters) {
    // A throwaway output context of the same format, so the real output gets no extra stream.
    AVFormatContext* trial = nullptr;
    if (avformat_alloc_output_context2(&trial, &container, nullptr, nullptr) < 0) {
        return false;
    }
    libav::Output owner(trial);
    // The header goes into a memory buffer and never reaches a file.
    if (avio_open_dyn_buf(&trial->pb) < 0) {
        return false;
    }
    AVStream* s = avformat_new_stream(trial, nullptr);
    bool taken = false;
    if (s && avcodec_parameters_copy(s->codecpar, &parameters) >= 0) {
        // The input container's tag may not be one this muxer accepts. With it cleared, the muxer
        // picks its own tag, so the trial tests only the codec.
        s->codecpar->codec_tag = 0;
        // Any time base will do; the muxer needs one to write a header.
        s->time_base = {1, 1000};
        // Attachments get placeholder filename and mimetype tags, so that a muxer asking for these
        // judges the codec alone.
        if (parameters.codec_type == AVMEDIA_TYPE_ATTACHMENT) {
            av_dict_set(&s->metadata, "filename", "trial", 0);
            av_dict_set(&s->metadata, "mimetype", "application/octet-stream", 0);
        }
        taken = avformat_write_header(trial, nullptr) >= 0;
    }
    uint8_t* buffer = nullptr;
    // The dynamic buffer must be closed to release it, and the bytes it returns are freed with
    // av_free. pb is then cleared because it no longer points to an open I/O context.
    avio_close_dyn_buf(trial->pb, &buffer);
    av_free(buffer);
    trial->pb = nullptr;
    libav::take_output_error();
    return taken;
}

// Matroska's reader shows Opus sound its codec delay early, and its writer
// stores the times as given: written that much later, the sound reads back
// where it was.
int64_t read_back_delay(const AVOutputFormat& container, const AVStream& s) {
    // Only Matroska or WebM holding Opus gets a delay; every other pair returns 0.
    const std::string name = container.name;
    if ((name != "matroska" && name != "webm") || s.codecpar->codec_id != AV_CODEC_ID_OPUS) {
        return 0;
    }
    // Opus padding counts 48 kHz samples. For example, 312 samples into a 1/1000 time base is 6.5
    // ms, and av_rescale_q rounds that to 7.
    return av_rescale_q(s.codecpar->initial_padding, {1, 48000}, s.time_base);
}

// The sound codec of a container that takes sound no other way.
const char* sound_encoder_for(const AVOutputFormat& container) {
    // WebM gets Opus, the MPEG program stream family gets MP2, and every other container gets AAC.
    const std::string name = container.name;
    if (name == "webm") {
        return "libopus";
    }
    if (name == "mpeg" || name == "vob" || name == "dvd") {
        return "mp2";
    }
    return "aac";
}

// The text subtitle codec of a container: its own default where that is text.
AVCodecID text_subtitles_for(const AVOutputFormat& container) {
    // The MP4 family and WebM are named outright. Any other container's default subtitle codec is
    // used only when its descriptor marks it as text. AV_CODEC_ID_NONE tells the constructor that
    // no text form exists.
    const std::string name = container.name;
    if (name == "mp4" || name == "mov" || name == "ipod") {
        return AV_CODEC_ID_MOV_TEXT;
    }
    if (name == "webm") {
        return AV_CODEC_ID_WEBVTT;
    }
    const AVCodecDescriptor* d = avcodec_descriptor_get(container.subtitle_codec);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB) ? container.subtitle_codec : AV_CODEC_ID_NONE;
}

// Picture subtitles, or a codec without a descriptor, give false.
bool is_text_subtitles(AVCodecID codec) {
    const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
    return d && (d->props & AV_CODEC_PROP_TEXT_SUB);
}

// The decoder takes the stream's codec parameters as they are.
libav::Codec open_decoder(const AVStream& s, const std::string& name) {
    const AVCodec* codec = avcodec_find_decoder(s.codecpar->codec_id);
    if (!codec) {
        fail(name, "cannot decode " + describe(s) + " to encode it for the container");
    }
    libav::Codec decoder = libav::make_codec(codec);
    avcodec_parameters_to_context(decoder.get(), s.codecpar);
    // Timestamps of decoded frames and subtitles are then in the stream's own time base, which
    // write_until() relies on when it rescales best_effort_timestamp.
    decoder->pkt_timebase = s.time_base;
    if (const int error = avcodec_open2(decoder.get(), codec, nullptr); error < 0) {
        fail(name, "cannot decode " + describe(s) + ": " + libav::error_text(error));
    }
    return decoder;
}

// supported_samplerates is a zero-terminated list, and null means any rate. Wanted is kept if
// listed; otherwise the highest listed rate is used. For example, a list of 48000, 24000 and 16000
// with 44100 wanted gives 48000.
int pick_sample_rate(const AVCodec& encoder, int wanted) {
    if (!encoder.supported_samplerates) {
        return wanted;
    }
    int best = 0;
    for (const int* r = encoder.supported_samplerates; *r; ++r) {
        if (*r == wanted) {
            return wanted;
        }
        best = std::max(best, *r);
    }
    return best;
}

}  // namespace

// Copies stream-level properties but not codec parameters, which the caller sets by route kind.
void copy_stream_properties(const AVStream& in, AVStream& out) {
    av_dict_copy(&out.metadata, in.metadata, 0);
    out.disposition = in.disposition;
    // The muxer may still change this time base when it writes the header. Packets are rescaled to
    // whatever out->time_base holds at write time.
    out.time_base = in.time_base;
    out.avg_frame_rate = in.avg_frame_rate;
    out.r_frame_rate = in.r_frame_rate;
    out.sample_aspect_ratio = in.sample_aspect_ratio;
    for (int i = 0; i < in.nb_side_data; ++i) {
        const AVPacketSideData& side = in.side_data[i];
        // A side data entry whose allocation fails is skipped.
        if (uint8_t* data = av_stream_new_side_data(&out, side.type, side.size)) {
            std::memcpy(data, side.data, side.size);
        }
    }
}

namespace {

// The error names the option as given, "-c:s name".
const AVCodec* subtitle_encoder_named(const std::string& name) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name.c_str());
    if (!encoder || encoder->type != AVMEDIA_TYPE_SUBTITLE) {
        fail("-c:s " + name,
             "no subtitle encoder of that name in the FFmpeg libraries here (ffmpeg -encoders "
             "lists them)");
    }
    return encoder;
}

// Text subtitles decoded and encoded again by `encoder`, their styles'
// header passed on.
void make_subtitle_route(Route& route, const AVCodec* encoder, const std::string& name) {
    // The encoder's time base is AV_TIME_BASE_Q because AVSubtitle pts is counted in those units.
    route.kind = Route::Kind::subtitles;
    route.decoder = open_decoder(*route.in, name);
    route.encoder = libav::make_codec(encoder);
    route.encoder->time_base = AV_TIME_BASE_Q;
    // The ASS style header is text. One extra zeroed byte keeps it NUL-terminated, and it must be
    // set before avcodec_open2 reads it.
    if (route.decoder->subtitle_header_size > 0) {
        const int size = route.decoder->subtitle_header_size;
        route.encoder->subtitle_header = static_cast<uint8_t*>(av_mallocz(size + 1));
        if (!route.encoder->subtitle_header) {
            throw std::bad_alloc();
        }
        std::memcpy(route.encoder->subtitle_header, route.decoder->subtitle_header, size);
        route.encoder->subtitle_header_size = size;
    }
    if (const int error = avcodec_open2(route.encoder.get(), encoder, nullptr); error < 0) {
        fail(name, std::string("cannot make ") + encoder->name + " subtitles of " + route.label +
                       ": " + libav::error_text(error));
    }
}

}  // namespace

// The source file is opened a second time with its own demuxer, so its other streams are read
// apart from the video input. The picked video stream only gets an empty output stream, video_, in
// its input position. limit_ is set only when a duration was requested. start_ is in AV_TIME_BASE
// units.
StreamCopies::StreamCopies(const VideoInput& source, AVFormatContext& output,
                           const OutputRequest& request, const std::string& name)
    : name_(name), output_(output), pending_(libav::make_packet()), start_(source.start_time()) {
    if (request.duration) {
        limit_ = *request.duration;
    }
    AVFormatContext* opened = nullptr;
    // With the "file:" prefix, a path holding a colon is not taken for another protocol.
    const std::string url = "file:" + source.path();
    if (const int error = avformat_open_input(&opened, url.c_str(), nullptr, nullptr); error < 0) {
        fail(source.path(),
             "cannot read it again for its other streams: " + libav::error_text(error));
    }
    reader_.reset(opened);
    if (const int error = avformat_find_stream_info(reader_.get(), nullptr); error < 0) {
        fail(source.path(), "cannot read its streams: " + libav::error_text(error));
    }
    // Every packet read in hold_next() goes through jumps_->mend().
    jumps_ = std::make_unique<TimestampJumps>(*reader_);
    const AVOutputFormat& container = *output.oformat;
    // Indexed by input stream index. An entry stays null for the video stream and for each stream
    // left out.
    routes_.resize(reader_->nb_streams);
    for (unsigned i = 0; i < reader_->nb_streams; ++i) {
        AVStream& in = *reader_->streams[i];
        // Every stream starts discarded; only those given a route are set back at the end of the
        // loop.
        in.discard = AVDISCARD_ALL;
        if (static_cast<int>(i) == source.stream_index()) {
            video_ = avformat_new_stream(&output, nullptr);
            if (!video_) {
                throw std::bad_alloc();
            }
            continue;
        }
        const AVMediaType type = in.codecpar->codec_type;
        if ((type == AVMEDIA_TYPE_AUDIO && request.no_audio) ||
            (type == AVMEDIA_TYPE_SUBTITLE && request.no_subtitles) ||
            (type == AVMEDIA_TYPE_DATA && request.no_data)) {
            continue;
        }
        auto route = std::make_unique<Route>();
        route->in = &in;
        route->label = describe(in);
        // For example, start_ of 1.5 s (1500000) in a 1/1000 stream gives 1500. Opus in Matroska
        // with 312 samples of padding gives 1500 - 7 = 1493.
        route->offset =
            av_rescale_q(start_, AV_TIME_BASE_Q, in.time_base) - read_back_delay(container, in);
        // A named encoder other than "copy" skips the copy test, so the stream is encoded even
        // when the container could hold it.
        const bool forced_audio =
            type == AVMEDIA_TYPE_AUDIO && request.audio_encoder && *request.audio_encoder != "copy";
        const bool forced_subtitles = type == AVMEDIA_TYPE_SUBTITLE && request.subtitle_encoder &&
                                      *request.subtitle_encoder != "copy";
        if (!forced_audio && !forced_subtitles && container_takes(container, *in.codecpar)) {
            route->kind = Route::Kind::copy;
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            // The comparison is false when no -c:a was given, so only an explicit "copy" fails
            // here.
            if (request.audio_encoder == "copy") {
                fail("-c:a copy", "the " + std::string(container.name) + " container cannot hold " +
                                      route->label +
                                      " as it is; leave -c:a out to have it encoded");
            }
            const std::string encoder_name =
                forced_audio ? *request.audio_encoder : sound_encoder_for(container);
            const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name.c_str());
            if (!encoder || encoder->type != AVMEDIA_TYPE_AUDIO) {
                fail("-c:a " + encoder_name,
                     "no audio encoder of that name in the FFmpeg libraries here (ffmpeg "
                     "-encoders lists them)");
            }
            route->kind = Route::Kind::audio;
            route->decoder = open_decoder(in, name);
            route->encoder = libav::make_codec(encoder);
            // When several audio streams are encoded, this holds the encoder of the last one.
            audio_encoder_ = encoder;
            // The note is given only when the encoder was chosen here; a -c:a choice is not
            // explained back.
            if (!forced_audio) {
                // The note shows the encoder in brackets only when its name differs from the
                // codec's: "opus (libopus)", but plain "aac".
                const std::string codec = avcodec_get_name(encoder->id);
                note(name,
                     "the " + std::string(container.name) + " container cannot hold " +
                         route->label + " as it is; encoded as " + codec +
                         (codec == encoder->name ? "" : std::string(" (") + encoder->name + ")"));
            }
        } else if (type == AVMEDIA_TYPE_SUBTITLE && forced_subtitles) {
            const AVCodec* encoder = subtitle_encoder_named(*request.subtitle_encoder);
            // Picture subtitles cannot be turned into text, so a forced subtitle encoder fails on
            // them.
            if (!is_text_subtitles(in.codecpar->codec_id)) {
                fail("-c:s " + *request.subtitle_encoder,
                     route->label + " holds pictures, which cannot become text subtitles");
            }
            make_subtitle_route(*route, encoder, name);
        } else if (type == AVMEDIA_TYPE_SUBTITLE && is_text_subtitles(in.codecpar->codec_id) &&
                   text_subtitles_for(container) != AV_CODEC_ID_NONE &&
                   avcodec_find_encoder(text_subtitles_for(container))) {
            if (request.subtitle_encoder == "copy") {
                fail("-c:s copy", "the " + std::string(container.name) + " container cannot hold " +
                                      route->label +
                                      " as it is; leave -c:s out to have it made "
                                      "into the container's own subtitles");
            }
            // Reached only when the source is text subtitles and the container has a text subtitle
            // codec with an encoder here.
            const AVCodec* encoder = avcodec_find_encoder(text_subtitles_for(container));
            make_subtitle_route(*route, encoder, name);
            note(name, "the " + std::string(container.name) + " container cannot hold " +
                           route->label + " as it is; made into " + avcodec_get_name(encoder->id) +
                           " subtitles" +
                           (in.codecpar->codec_id == AV_CODEC_ID_ASS ||
                                    in.codecpar->codec_id == AV_CODEC_ID_SSA
                                ? " (their text; the styles stay behind)"
                                : ""));
        } else {
            // The stream stays discarded and its route is dropped before any output stream is made
            // for it.
            warn(name, "the " + std::string(container.name) + " container cannot hold " +
                           route->label + "; it is left out (.mkv holds every stream)");
            continue;
        }
        route->out = avformat_new_stream(&output, nullptr);
        if (!route->out) {
            throw std::bad_alloc();
        }
        copy_stream_properties(in, *route->out);
        // Audio parameters are left for open(), once the encoder is open. Subtitle parameters come
        // from the encoder now, and their 1/1000 time base overrides the one copied from the
        // input.
        if (route->kind == Route::Kind::copy) {
            avcodec_parameters_copy(route->out->codecpar, in.codecpar);
            route->out->codecpar->codec_tag = 0;
        } else if (route->kind == Route::Kind::subtitles) {
            avcodec_parameters_from_context(route->out->codecpar, route->encoder.get());
            route->out->time_base = {1, 1000};
        }
        in.discard = AVDISCARD_DEFAULT;
        routes_[i] = std::move(route);
    }
}

StreamCopies::~StreamCopies() = default;

// Audio output streams get their codec parameters only here. The output header needs these
// parameters, so this has to run after the constructor and before the header is written.
void StreamCopies::open(const std::vector<std::pair<std::string, std::string>>& audio_options) {
    for (const auto& route : routes_) {
        if (!route || route->kind != Route::Kind::audio) {
            continue;
        }
        AVCodecContext& decoder = *route->decoder;
        AVCodecContext& encoder = *route->encoder;
        const AVCodec& codec = *encoder.codec;
        // The encoder's first listed sample format is used, or the decoder's when it lists none.
        encoder.sample_fmt = codec.sample_fmts ? codec.sample_fmts[0] : decoder.sample_fmt;
        encoder.sample_rate = pick_sample_rate(codec, decoder.sample_rate);
        // An unspecified or uncopyable layout becomes the default layout for the same channel
        // count.
        if (decoder.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
            av_channel_layout_copy(&encoder.ch_layout, &decoder.ch_layout) < 0) {
            av_channel_layout_default(&encoder.ch_layout, decoder.ch_layout.nb_channels);
        }
        // Transparent rates: 96 kb/s a channel for AAC, 64 for Opus.
        const int per_channel = codec.id == AV_CODEC_ID_OPUS ? 64000 : 96000;
        // Stereo AAC gets 192000 b/s; six-channel Opus gets 384000 b/s.
        encoder.bit_rate = static_cast<int64_t>(per_channel) * encoder.ch_layout.nb_channels;
        // With a 1/sample_rate time base, a pts counts samples, which is how encode_samples()
        // advances next_pts.
        encoder.time_base = {1, encoder.sample_rate};
        // Containers that want codec extradata in their header get it through this flag.
        if (output_.oformat->flags & AVFMT_GLOBALHEADER) {
            encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVDictionary* options = nullptr;
        // The user's options reach avcodec_open2, and the dictionary is freed whether opening
        // succeeds or fails.
        for (const auto& [key, value] : audio_options) {
            av_dict_set(&options, key.c_str(), value.c_str(), 0);
        }
        const int error = avcodec_open2(&encoder, &codec, &options);
        av_dict_free(&options);
        if (error < 0) {
            fail(name_, "cannot encode " + route->label + " as " + codec.name + ": " +
                            libav::error_text(error));
        }
        avcodec_parameters_from_context(route->out->codecpar, &encoder);
        // The muxer may change this time base when it writes the header; drain_encoder() rescales
        // each packet from the encoder's time base.
        route->out->time_base = encoder.time_base;
        // The stream's time base is still the encoder's here.
        route->encoded_delay = read_back_delay(*output_.oformat, *route->out);
        // The starting capacity is one encoder frame, or at least 1024 samples; writes grow the
        // fifo as needed.
        route->fifo = av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels,
                                          std::max(encoder.frame_size, 1024));
        if (!route->fifo) {
            throw std::bad_alloc();
        }
    }
}

namespace {

void write_packet(AVFormatContext& output, AVPacket& packet, const Route& route,
                  const std::string& name) {
    // Byte positions from the input mean nothing in the output, so pos is set to -1.
    packet.stream_index = route.out->index;
    packet.pos = -1;
    if (const int error = av_interleaved_write_frame(&output, &packet); error < 0) {
        fail(name, "cannot write " + route.label + ": " + libav::output_error_text(error));
    }
}

// The encoder's packets so far, into the output.
void drain_encoder(AVFormatContext& output, Route& route, const std::string& name) {
    // The loop runs until the encoder has no packet ready or has ended.
    while (avcodec_receive_packet(route.encoder.get(), route.packet.get()) == 0) {
        AVPacket& packet = *route.packet;
        if (packet.pts != AV_NOPTS_VALUE) {
            packet.pts += route.encoded_delay;
        }
        if (packet.dts != AV_NOPTS_VALUE) {
            packet.dts += route.encoded_delay;
        }
        av_packet_rescale_ts(&packet, route.encoder->time_base, route.out->time_base);
        write_packet(output, packet, route, name);
    }
}

void encode_samples(AVFormatContext& output, Route& route, bool last, const std::string& name) {
    AVCodecContext& encoder = *route.encoder;
    // A frame_size of 0 means the encoder takes any size, so 1024 is used. With 1024 and 2500
    // samples queued, two frames are sent and 452 samples stay. When last is set, a third frame of
    // 452 samples follows.
    const int size = encoder.frame_size > 0 ? encoder.frame_size : 1024;
    while (av_audio_fifo_size(route.fifo) >= size || (last && av_audio_fifo_size(route.fifo) > 0)) {
        libav::Frame frame = libav::make_frame();
        frame->nb_samples = std::min(size, av_audio_fifo_size(route.fifo));
        frame->format = encoder.sample_fmt;
        frame->sample_rate = encoder.sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder.ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0) {
            throw std::bad_alloc();
        }
        av_audio_fifo_read(route.fifo, reinterpret_cast<void**>(frame->data), frame->nb_samples);
        // Timestamps come from the running sample count, so output frames follow each other
        // without gaps whatever the input's timestamps were.
        frame->pts = route.next_pts;
        route.next_pts += frame->nb_samples;
        if (const int error = avcodec_send_frame(&encoder, frame.get()); error < 0) {
            fail(name, "cannot encode " + route.label + ": " + libav::output_error_text(error));
        }
        drain_encoder(output, route, name);
    }
}

// Decoded sound, resampled for the encoder and queued in frames of its size.
void queue_samples(Route& route, const AVFrame& frame, const std::string& name) {
    AVCodecContext& encoder = *route.encoder;
    // The resampler is built from the first frame's format, and every later frame goes through it.
    if (!route.resampler) {
        if (swr_alloc_set_opts2(&route.resampler, &encoder.ch_layout, encoder.sample_fmt,
                                encoder.sample_rate, const_cast<AVChannelLayout*>(&frame.ch_layout),
                                static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                                nullptr) < 0 ||
            swr_init(route.resampler) < 0) {
            fail(name, "cannot resample " + route.label + " for its encoder");
        }
    }
    // swr_get_out_samples() bounds the output, buffered samples included. At least 1 keeps the
    // buffer allocatable when a flush passes no samples.
    const int room = swr_get_out_samples(route.resampler, frame.nb_samples);
    libav::Frame converted = libav::make_frame();
    converted->nb_samples = std::max(room, 1);
    converted->format = encoder.sample_fmt;
    av_channel_layout_copy(&converted->ch_layout, &encoder.ch_layout);
    if (av_frame_get_buffer(converted.get(), 0) < 0) {
        throw std::bad_alloc();
    }
    // With no input samples, a null input makes swr_convert return what the resampler still holds;
    // write_rest() flushes this way.
    const int made = swr_convert(
        route.resampler, converted->data, converted->nb_samples,
        frame.nb_samples > 0 ? const_cast<const uint8_t**>(frame.extended_data) : nullptr,
        frame.nb_samples);
    if (made > 0) {
        av_audio_fifo_write(route.fifo, reinterpret_cast<void**>(converted->data), made);
    }
}

}  // namespace

// One packet is read ahead. When write_until() finds it too late, it stays pending for the next
// call. After a read fails, by end of file or error, ended_ stops any further reading.
bool StreamCopies::hold_next() {
    if (!has_pending_) {
        if (ended_ || av_read_frame(reader_.get(), pending_.get()) < 0) {
            ended_ = true;
            return false;
        }
        jumps_->mend(*pending_);
        has_pending_ = true;
    }
    return true;
}

// Routed packets are written until one's time passes `seconds`. That time is dts, else pts, minus
// the route's offset, in seconds. For example, dts 4000 with offset 1500 in 1/1000 is 2.5 s. A
// packet with no time counts as minus infinity and is always handled.
void StreamCopies::write_until(double seconds) {
    while (hold_next()) {
        AVPacket& packet = *pending_;
        if (!routes_[packet.stream_index]) {
            // A stream left out, which some demuxers read all the same.
            has_pending_ = false;
            av_packet_unref(&packet);
            continue;
        }
        Route& route = *routes_[packet.stream_index];
        const int64_t time = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        const double at = time == AV_NOPTS_VALUE ? -std::numeric_limits<double>::infinity()
                                                 : static_cast<double>(time - route.offset) *
                                                       av_q2d(route.in->time_base);
        if (at > seconds) {
            return;
        }
        has_pending_ = false;
        // Packets at or past limit_ are still read and consumed, but not written. With a limit of
        // 10 s, or 10000000, a packet at exactly 10.0 s is dropped.
        const bool within = at * AV_TIME_BASE < static_cast<double>(limit_);
        switch (route.kind) {
            case Route::Kind::copy:
                if (within) {
                    // Taking off the offset starts the output at zero; packets from before the
                    // start come out with negative times.
                    if (packet.pts != AV_NOPTS_VALUE) {
                        packet.pts -= route.offset;
                    }
                    if (packet.dts != AV_NOPTS_VALUE) {
                        packet.dts -= route.offset;
                    }
                    av_packet_rescale_ts(&packet, route.in->time_base, route.out->time_base);
                    write_packet(output_, packet, route, name_);
                }
                break;
            case Route::Kind::audio:
                // A packet the decoder refuses is skipped, and its sound is lost.
                if (within && avcodec_send_packet(route.decoder.get(), &packet) >= 0) {
                    while (avcodec_receive_frame(route.decoder.get(), route.frame.get()) == 0) {
                        // Only the first decoded frame sets the start; every later pts follows
                        // from sample counts.
                        if (route.next_pts == AV_NOPTS_VALUE) {
                            const int64_t first = route.frame->best_effort_timestamp;
                            route.next_pts =
                                first == AV_NOPTS_VALUE
                                    ? 0
                                    : av_rescale_q(first - route.offset, route.in->time_base,
                                                   route.encoder->time_base);
                        }
                        queue_samples(route, *route.frame, name_);
                        encode_samples(output_, route, false, name_);
                    }
                }
                break;
            case Route::Kind::subtitles:
                if (within) {
                    write_subtitles(route, packet);
                }
                break;
        }
        // write_packet() leaves the packet blank; the unref covers dropped packets and the decoded
        // kinds.
        av_packet_unref(&packet);
    }
}

// A subtitle is decoded and its time rebased. It is then encoded into a 64 KiB buffer and written
// as one packet with a duration.
void StreamCopies::write_subtitles(Route& route, AVPacket& packet) {
    AVSubtitle subtitle{};
    int got = 0;
    if (avcodec_decode_subtitle2(route.decoder.get(), &subtitle, &got, &packet) < 0 || !got) {
        return;
    }
    if (subtitle.num_rects > 0) {
        // The decoder's pts is in AV_TIME_BASE units; without it, the packet's pts is converted
        // into them.
        int64_t at = subtitle.pts != AV_NOPTS_VALUE
                         ? subtitle.pts
                         : av_rescale_q(packet.pts, route.in->time_base, AV_TIME_BASE_Q);
        at += av_rescale_q(subtitle.start_display_time, {1, 1000}, AV_TIME_BASE_Q);
        // Display times become relative to `at`. For example, start 500 and end 3000 ms move `at`
        // on by 500000 and leave end 2500, start 0.
        subtitle.end_display_time -= subtitle.start_display_time;
        subtitle.start_display_time = 0;
        subtitle.pts = at;
        std::vector<uint8_t> buffer(1 << 16);
        const int size = avcodec_encode_subtitle(route.encoder.get(), buffer.data(),
                                                 static_cast<int>(buffer.size()), &subtitle);
        if (size > 0 && av_new_packet(route.packet.get(), size) >= 0) {
            std::memcpy(route.packet->data, buffer.data(), static_cast<size_t>(size));
            // Taking off start_, in AV_TIME_BASE units, puts the subtitle on the output timeline.
            const int64_t start = at - start_;
            route.packet->pts = av_rescale_q(start, AV_TIME_BASE_Q, route.out->time_base);
            route.packet->dts = route.packet->pts;
            route.packet->duration =
                av_rescale_q(subtitle.end_display_time, {1, 1000}, route.out->time_base);
            write_packet(output_, *route.packet, route, name_);
            av_packet_unref(route.packet.get());
        }
    }
    // Reached for every subtitle that was decoded, with or without rectangles.
    avsubtitle_free(&subtitle);
}

// Writes every remaining packet, then flushes each audio route. The decoder is flushed first, then
// the resampler, then the short last fifo frame, then the encoder. Each stage must pass on what it
// holds before the next is flushed.
void StreamCopies::write_rest() {
    write_until(std::numeric_limits<double>::infinity());
    for (const auto& route : routes_) {
        if (!route || route->kind != Route::Kind::audio) {
            continue;
        }
        // A null packet puts the decoder into draining, so its held frames come out of the loop
        // below.
        avcodec_send_packet(route->decoder.get(), nullptr);
        while (avcodec_receive_frame(route->decoder.get(), route->frame.get()) == 0) {
            queue_samples(*route, *route->frame, name_);
        }
        // A resampler exists only if some frame was decoded; the empty frame pulls out its
        // buffered samples.
        if (route->resampler) {
            AVFrame none{};
            none.nb_samples = 0;
            none.format = route->encoder->sample_fmt;
            queue_samples(*route, none, name_);
        }
        // When no frame ever arrived, the fifo is empty and the leftover frames below start at 0.
        if (route->next_pts == AV_NOPTS_VALUE) {
            route->next_pts = 0;
        }
        encode_samples(output_, *route, true, name_);
        // A null frame flushes the encoder; drain_encoder() then writes its delayed packets.
        avcodec_send_frame(route->encoder.get(), nullptr);
        drain_encoder(output_, *route, name_);
    }
}

}  // namespace filter_host
