// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/formats/video_output.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <cstdlib>
#include <cstring>

#include "filter_host/formats/stream_copies.h"
#include "filter_host/formats/video_files.h"
#include "filter_host/formats/video_input.h"
#include "filter_host/formats/video_planes.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// The muxer comes from the extension and then from libavformat by its short name; a missing entry
// at either step fails, naming the path.
const AVOutputFormat& container_for(const std::string& path) {
    const char* muxer = muxer_of(path);
    const AVOutputFormat* format = muxer ? av_guess_format(muxer, nullptr, nullptr) : nullptr;
    if (!format) {
        fail(path, "not a video name; video outputs end in " + video_extensions());
    }
    return *format;
}

// Tags that describe the source's encoding of the video, which the output's
// encoding replaces.
void drop_encoding_tags(AVDictionary*& tags) {
    // Setting a key to null removes it; keys that are absent are left as they are.
    for (const char* key :
         {"encoder", "BPS", "NUMBER_OF_FRAMES", "NUMBER_OF_BYTES", "DURATION",
          "_STATISTICS_WRITING_APP", "_STATISTICS_WRITING_DATE_UTC", "_STATISTICS_TAGS"}) {
        av_dict_set(&tags, key, nullptr, 0);
    }
}

// Chapters are shifted by the same start as the streams, so that they line up with outputs that
// begin at 0. For example, a start of 2 s is 2000000 in AV_TIME_BASE units; in a chapter time base
// of 1/1000 that is a shift of 2000, so a chapter at 5000 moves to 3000.
void copy_chapters(const AVFormatContext& in, AVFormatContext& out, int64_t start) {
    if (in.nb_chapters == 0) {
        return;
    }
    // The output's chapter count grows only as each copy is stored, so it never counts a slot that
    // is still empty.
    out.chapters = static_cast<AVChapter**>(av_calloc(in.nb_chapters, sizeof(AVChapter*)));
    if (!out.chapters) {
        throw std::bad_alloc();
    }
    for (unsigned i = 0; i < in.nb_chapters; ++i) {
        const AVChapter& c = *in.chapters[i];
        auto* copy = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!copy) {
            throw std::bad_alloc();
        }
        // The shift is worked out for each chapter because each chapter carries its own time base.
        const int64_t shift = av_rescale_q(start, AV_TIME_BASE_Q, c.time_base);
        copy->id = c.id;
        copy->time_base = c.time_base;
        copy->start = c.start - shift;
        copy->end = c.end - shift;
        av_dict_copy(&copy->metadata, c.metadata, 0);
        out.chapters[out.nb_chapters++] = copy;
    }
}

// x265 writes HDR10's static metadata only when told it in its own terms:
// chromaticities in 0.00002 units, luminance in 0.0001 cd/m².
std::string hdr10_parameters(const AVFrame& frame) {
    // Each parameter ends in a colon, so the text can be put in front of the other x265 parameters
    // as it is.
    std::string text;
    if (const AVFrameSideData* side =
            av_frame_get_side_data(&frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
        const auto& m = *reinterpret_cast<const AVMasteringDisplayMetadata*>(side->data);
        if (m.has_primaries && m.has_luminance) {
            // Rescaling 1 by r into units of 1/50000 turns the fraction into whole units. For
            // example, a white point x of 0.3127 becomes 15635, and a peak of 1000 cd/m² becomes
            // 10000000 in units of 1/10000.
            const auto chroma = [](AVRational r) {
                return std::to_string(av_rescale_q(1, r, {1, 50000}));
            };
            const auto light = [](AVRational r) {
                return std::to_string(av_rescale_q(1, r, {1, 10000}));
            };
            // G, B, R: the order of the SEI, where the side data holds R, G, B.
            text += "master-display=G(" + chroma(m.display_primaries[1][0]) + "," +
                    chroma(m.display_primaries[1][1]) + ")B(" + chroma(m.display_primaries[2][0]) +
                    "," + chroma(m.display_primaries[2][1]) + ")R(" +
                    chroma(m.display_primaries[0][0]) + "," + chroma(m.display_primaries[0][1]) +
                    ")WP(" + chroma(m.white_point[0]) + "," + chroma(m.white_point[1]) + ")L(" +
                    light(m.max_luminance) + "," + light(m.min_luminance) + "):";
        }
    }
    if (const AVFrameSideData* side =
            av_frame_get_side_data(&frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
        const auto& l = *reinterpret_cast<const AVContentLightMetadata*>(side->data);
        text += "max-cll=" + std::to_string(l.MaxCLL) + "," + std::to_string(l.MaxFALL) + ":";
    }
    // The HDR10 switches are added only when some side data was found; a frame without any adds
    // nothing for x265.
    if (!text.empty()) {
        text += "hdr10=1:hdr10-opt=1:repeat-headers=1:";
    }
    return text;
}

// The frame's HDR10 side data as the stream's too, so that the container
// tells it where it can.
void add_stream_hdr10(const AVFrame& frame, AVStream& stream) {
    // Each frame side-data kind is paired with the stream side-data kind that carries the same
    // payload.
    const std::pair<AVFrameSideDataType, AVPacketSideDataType> kinds[] = {
        {AV_FRAME_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_MASTERING_DISPLAY_METADATA},
        {AV_FRAME_DATA_CONTENT_LIGHT_LEVEL, AV_PKT_DATA_CONTENT_LIGHT_LEVEL},
    };
    for (const auto& [frame_kind, stream_kind] : kinds) {
        const AVFrameSideData* side = av_frame_get_side_data(&frame, frame_kind);
        // A kind the stream already holds, such as one copied from the source stream, is kept, and
        // the frame's copy is not used.
        if (!side || av_stream_get_side_data(&stream, stream_kind, nullptr)) {
            continue;
        }
        if (uint8_t* data = av_stream_new_side_data(&stream, stream_kind, side->size)) {
            std::memcpy(data, side->data, side->size);
        }
    }
}

// These are the names av_guess_format gives these muxers.
bool is_mp4_family(const AVOutputFormat& container) {
    const std::string name = container.name;
    return name == "mp4" || name == "mov" || name == "ipod";
}

// MP4 keeps no track titles, but players show a track's handler name in
// their place: a title becomes one, so that tracks can still be told apart.
void titles_as_handler_names(AVFormatContext& output) {
    // A handler name that is already set is left alone.
    for (unsigned i = 0; i < output.nb_streams; ++i) {
        AVDictionary*& tags = output.streams[i]->metadata;
        const AVDictionaryEntry* title = av_dict_get(tags, "title", nullptr, 0);
        if (title && !av_dict_get(tags, "handler_name", nullptr, 0)) {
            av_dict_set(&tags, "handler_name", title->value, 0);
        }
    }
}

}  // namespace

// Nothing is written here. The encoder and the header wait for the first frame (open_encoder),
// because the colour properties and the HDR data come from it. StreamCopies is made before
// place_options, because the audio encoder it reports is one of the targets.
VideoOutput::VideoOutput(const std::string& path, const std::string& name, int descriptor,
                         const VideoFrames& frames, const OutputRequest& request)
    : name_(name), frames_(frames), request_(request) {
    libav::quiet_log();
    const AVOutputFormat& container = container_for(path);
    AVFormatContext* made = nullptr;
    // The output's own descriptor carries the data; the name is for a muxer
    // that reads its file back to finish it (MP4's faststart).
    const std::string url = "file:/proc/self/fd/" + std::to_string(descriptor);
    // A failure here, with a known container, is taken as running out of memory.
    if (avformat_alloc_output_context2(&made, &container, nullptr, url.c_str()) < 0) {
        throw std::bad_alloc();
    }
    output_.reset(made);
    const Y4mFormat& in = frames.header.format;
    VideoOrigin origin;
    origin.pixel_format = frames.pixel_format;
    origin.width = in.width;
    origin.height = in.height;
    // With a source video, the StreamCopies own the output's video stream as well. The source's
    // stream and file tags are copied and then cleared of its encoding tags.
    if (frames.source) {
        const AVStream& s = frames.source->stream();
        origin.codec = s.codecpar->codec_id;
        origin.profile = s.codecpar->profile;
        copies_ = std::make_unique<StreamCopies>(*frames.source, *output_, request, name);
        stream_ = &copies_->video_stream();
        copy_stream_properties(s, *stream_);
        drop_encoding_tags(stream_->metadata);
        av_dict_copy(&output_->metadata, frames.source->container().metadata, 0);
        drop_encoding_tags(output_->metadata);
        copy_chapters(frames.source->container(), *output_, frames.source->start_time());
        // The offset is the source's start in the frames' time base; write() subtracts it from
        // each timestamp. For example, a start of 1.5 s in a time base of 1/30000 gives 45000.
        offset_ = av_rescale_q(frames.source->start_time(), AV_TIME_BASE_Q, frames.time_base);
    } else {
        stream_ = avformat_new_stream(output_.get(), nullptr);
        if (!stream_) {
            throw std::bad_alloc();
        }
    }
    // These are set after the source's tags, so a -metadata key replaces the same key taken from
    // the source.
    for (const auto& [key, value] : request.metadata) {
        av_dict_set(&output_->metadata, key.c_str(), value.c_str(), 0);
    }
    // The options are placed after the encoder is chosen, because which options go to the video
    // encoder depends on that encoder.
    encoding_ = choose_video_encoding(container, origin, request, name);
    options_ = place_options(request, *encoding_.encoder,
                             copies_ ? copies_->audio_encoder() : nullptr, container);
    // With no source, the siting is left, matching what open_encoder() gives the encoder in that
    // case.
    AVChromaLocation siting = AVCHROMA_LOC_LEFT;
    if (frames.source) {
        siting = frames.source->decoder().chroma_sample_location;
    }
    // A Y4M header is built for the encoder's pixel format and parsed back. Its format is the
    // plane layout that y4m_planes_into() fills for each frame, checked against the width times
    // the height.
    const std::string tokens = y4m_header_tokens(
        encoding_.pixel_format, in.width, in.height, frames.frame_rate, {0, 0},
        AV_FIELD_PROGRESSIVE, in.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG, siting);
    format_ = parse_y4m_header(tokens, name, static_cast<unsigned long long>(in.width) * in.height)
                  .format;
    // All writing goes through the descriptor's I/O context, which the flag marks as the caller's
    // own and not one libavformat opened.
    output_->pb = libav::descriptor_output(descriptor);
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;
}

VideoOutput::~VideoOutput() = default;

// This runs once, on the first frame that is encoded. The stream's parameters, the copies' streams
// and the handler names must all be settled before avformat_write_header, because the header is
// written from them.
void VideoOutput::open_encoder(const FrameTiming& first) {
    const AVCodec& codec = *encoding_.encoder;
    encoder_ = libav::make_codec(&codec);
    AVCodecContext& e = *encoder_;
    e.width = format_.width;
    e.height = format_.height;
    e.pix_fmt = encoding_.pixel_format;
    e.time_base = frames_.time_base;
    e.framerate = frames_.frame_rate;
    e.thread_count = 0;
    e.color_range = format_.full_range ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (frames_.source) {
        const AVCodecParameters& p = *frames_.source->stream().codecpar;
        const AVCodecContext& d = frames_.source->decoder();
        const AVFrame* f = first.properties;
        // The first frame's colour properties are taken when it has any, and the stream's
        // parameters otherwise.
        e.color_range = f ? f->color_range : p.color_range;
        e.color_primaries = f ? f->color_primaries : p.color_primaries;
        e.color_trc = f ? f->color_trc : p.color_trc;
        e.colorspace = f ? f->colorspace : p.color_space;
        e.chroma_sample_location = d.chroma_sample_location;
        // The frame's, or the container's (MOV tells it only there), or the codec's.
        const AVRational stream_aspect = frames_.source->stream().sample_aspect_ratio;
        e.sample_aspect_ratio = f && f->sample_aspect_ratio.num > 0 ? f->sample_aspect_ratio
                                : stream_aspect.num > 0             ? stream_aspect
                                                                    : p.sample_aspect_ratio;
        e.field_order = p.field_order;
        // Any field order other than progressive or unknown turns on interlaced coding.
        if (p.field_order != AV_FIELD_PROGRESSIVE && p.field_order != AV_FIELD_UNKNOWN) {
            e.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        }
        if (f) {
            add_stream_hdr10(*f, *stream_);
        }
    } else {
        // The host's own conversion is BT.601's.
        e.colorspace = AVCOL_SPC_BT470BG;
        e.chroma_sample_location = AVCHROMA_LOC_LEFT;
    }
    // Containers that want a global header get the codec's headers as extradata, and not in the
    // stream.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER) {
        e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    std::string x265_parameters;
    // The defaults come first, so a request's key replaces a default with the same key. The
    // x265-params of both lists are joined with colons instead, so that neither replaces the
    // other: the defaults "a=1" and the request "b=2" give "a=1:b=2:".
    for (const auto& list : {encoding_.options, options_.video}) {
        for (const auto& [key, value] : list) {
            if (key == "x265-params") {
                x265_parameters += value + ":";
            } else {
                av_dict_set(&options, key.c_str(), value.c_str(), 0);
            }
        }
    }
    // For x265 the log level and the HDR10 parameters go in front of the others, so that with the
    // example above the text becomes "log-level=error:" then the HDR text, then "a=1:b=2:".
    if (std::string(codec.name) == "libx265") {
        // x265 prints its settings itself unless told not to.
        x265_parameters =
            "log-level=error:" + (first.properties ? hdr10_parameters(*first.properties) : "") +
            x265_parameters;
    }
    if (!x265_parameters.empty()) {
        // This drops the colon that follows the last parameter.
        x265_parameters.pop_back();
        av_dict_set(&options, "x265-params", x265_parameters.c_str(), 0);
    }
    if (std::string(codec.name) == "libsvtav1") {
        // The last argument, 0, keeps an SVT_LOG that is already set.
        setenv("SVT_LOG", "1", 0);  // errors only, from the encoder's own log
    }
    const int error = avcodec_open2(&e, &codec, &options);
    av_dict_free(&options);
    if (error < 0) {
        fail(name_, std::string("cannot encode the video with ") + codec.name + ": " +
                        libav::output_error_text(error));
    }
    // The stream's parameters are taken after opening, when the encoder has made its extradata.
    avcodec_parameters_from_context(stream_->codecpar, &e);
    stream_->time_base = e.time_base;
    stream_->avg_frame_rate = frames_.frame_rate;
    stream_->sample_aspect_ratio = e.sample_aspect_ratio;
    if (is_mp4_family(*output_->oformat)) {
        // The tags every player knows (not AVC-Intra's, which the muxer may
        // pick for some sizes of 4:2:2, nor hev1).
        if (codec.id == AV_CODEC_ID_H264) {
            stream_->codecpar->codec_tag = MKTAG('a', 'v', 'c', '1');
        } else if (codec.id == AV_CODEC_ID_HEVC) {
            stream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
        }
    }
    if (copies_) {
        copies_->open(options_.audio);
    }
    if (is_mp4_family(*output_->oformat)) {
        titles_as_handler_names(*output_);
    }
    AVDictionary* muxer_options = nullptr;
    for (const auto& [key, value] : options_.muxer) {
        av_dict_set(&muxer_options, key.c_str(), value.c_str(), 0);
    }
    // Muxer options come from place_options(): those the chosen encoders did not have.
    const int written = avformat_write_header(output_.get(), &muxer_options);
    av_dict_free(&muxer_options);
    if (written < 0) {
        fail(name_, "cannot write its header: " + libav::output_error_text(written));
    }
    header_written_ = true;
}

// Timestamps are made strictly rising. With an offset of 45000, a pts of 45000 becomes 0. A frame
// with no pts, or with a pts at or before the last one, goes one tick after the last.
void VideoOutput::write(const Y4mFrame& frame, const FrameTiming& timing) {
    if (full_) {
        return;
    }
    int64_t pts = timing.pts == AV_NOPTS_VALUE ? (last_pts_ == AV_NOPTS_VALUE ? 0 : last_pts_ + 1)
                                               : timing.pts - offset_;
    if (last_pts_ != AV_NOPTS_VALUE && pts <= last_pts_) {
        pts = last_pts_ + 1;  // two frames at one time: the later just after
    }
    // The count is checked before this frame is encoded. With -frames:v 100, the 101st call stops
    // the output and ends the copied streams at the end of frame 100, in AV_TIME_BASE units.
    if (request_.frames && frames_written_ >= *request_.frames) {
        // The other streams end with the video, as a short test encode should.
        if (copies_) {
            copies_->end_at(av_rescale_q(last_end_, frames_.time_base, AV_TIME_BASE_Q));
        }
        full_ = true;
        return;
    }
    // A frame starting at or after the limit is not written. At 1/30, with -t 10, the pts 300 is
    // 10 s, so writing stops there.
    if (request_.duration &&
        av_rescale_q(pts, frames_.time_base, AV_TIME_BASE_Q) >= *request_.duration) {
        full_ = true;
        return;
    }
    // The encoder is opened here, not in the constructor, so that the first frame actually written
    // gives it its properties.
    if (!encoder_) {
        open_encoder(timing);
    }
    av_frame_unref(frame_.get());
    if (timing.properties) {
        av_frame_copy_props(frame_.get(), timing.properties);
    }
    frame_->pict_type = AV_PICTURE_TYPE_NONE;  // the encoder chooses its own frame types
    frame_->format = encoding_.pixel_format;
    // The encoder's range replaces the one copied from the source frame, so the frame matches what
    // the encoder was opened with.
    frame_->color_range = encoder_->color_range;
    y4m_planes_into(format_, frame, *frame_);
    frame_->pts = pts;
    frame_->pkt_duration = timing.duration;
    last_pts_ = pts;
    // The end is at least one tick after the start, even for a frame whose duration is 0.
    last_end_ = pts + std::max<int64_t>(timing.duration, 1);
    const int error = avcodec_send_frame(encoder_.get(), frame_.get());
    // The planes are the caller's: nothing of them stays in frame_.
    av_frame_unref(frame_.get());
    if (error < 0) {
        fail(name_, "cannot encode frame " + std::to_string(frames_written_ + 1) + ": " +
                        libav::output_error_text(error));
    }
    // Durations are kept by pts so that write_video_packets() can give one back to a packet the
    // encoder left without it.
    durations_[pts] = timing.duration;
    ++frames_written_;
    write_video_packets();
}

void VideoOutput::write_video_packets() {
    // This takes every packet the encoder has ready; any other result (waiting for input, or the
    // end) stops the loop.
    while (avcodec_receive_packet(encoder_.get(), packet_.get()) == 0) {
        if (packet_->duration <= 0) {
            if (const auto d = durations_.find(packet_->pts); d != durations_.end()) {
                packet_->duration = d->second;
            }
        }
        // The entry is erased even when the packet has its own duration, so that the map holds
        // only frames still inside the encoder.
        durations_.erase(packet_->pts);
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, stream_->time_base);
        if (copies_) {
            // The copied streams are written up to this packet's decoding time, in seconds, before
            // it is written, so that the streams go out interleaved.
            const int64_t time = packet_->dts != AV_NOPTS_VALUE ? packet_->dts : packet_->pts;
            copies_->write_until(static_cast<double>(time) * av_q2d(stream_->time_base));
        }
        packet_->stream_index = stream_->index;
        if (const int error = av_interleaved_write_frame(output_.get(), packet_.get()); error < 0) {
            fail(name_, "cannot write the video: " + libav::output_error_text(error));
        }
    }
}

// Without a first frame, no encoder or header exists, so there is nothing to finish. The order
// matters: the null frame flushes the encoder, its last packets go out, then the rest of the
// copies, then the trailer.
void VideoOutput::finish() {
    if (!encoder_) {
        fail(name_, "no frame came to be written");
    }
    avcodec_send_frame(encoder_.get(), nullptr);
    write_video_packets();
    if (copies_) {
        copies_->write_rest();
    }
    if (const int error = av_write_trailer(output_.get()); error < 0) {
        fail(name_, "cannot finish it: " + libav::output_error_text(error));
    }
    // Flushing before reading the I/O context's error brings out a write that failed in the last
    // buffer.
    avio_flush(output_->pb);
    if (const int error = output_->pb->error; error < 0) {
        fail(name_, "write failed: " + libav::output_error_text(error));
    }
}

}  // namespace filter_host
