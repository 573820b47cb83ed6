// SPDX-License-Identifier: GPL-2.0-or-later
// Clips as users bring them, made here with ffmpeg's own test sources, each
// run through the host and compared with ffprobe on both sides: every video
// frame's time, every other stream with its tags and packets, attachments,
// chapters, side data, and a full decode of the result.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host_runner.h"

namespace {

using namespace filter_host_test;
using nlohmann::json;

// Builds clips on the spot with ffmpeg's lavfi sources, runs them through the host with the plugin
// at CURVATURE_SMOOTH_PLUGIN_PATH, and checks that everything besides the filtered pixels
// survives. probe and column run ffprobe into a scratch file and read its JSON; start_of and times
// turn its time strings into seconds from each file's own start, and expect_same_times compares
// them. ComesOutWhole takes each ClipCase row through building, the host run, a full decode and a
// stream-by-stream comparison, while the single tests cover cut-short runs, joined recordings,
// damaged input, lossless pixels, refusals and picture sequences. ffmpeg_words holds the flags
// every ffmpeg call shares: errors only, no stdin, overwrite.
constexpr char ffmpeg_words[] = " -v error -nostdin -y ";

json probe(const std::string& path) {
    ScratchDir capture;
    const std::string out = capture.path("probe.json");
    // -count_frames fills nb_read_frames, which several tests read; -show_data_hash md5 adds
    // extradata hashes that the attachment check compares. EXPECT rather than ASSERT lets the test
    // go on, and parsing with exceptions off gives a discarded value instead of throwing on bad
    // output.
    EXPECT_EQ(run_shell(quote(FFPROBE_PATH) +
                        " -v error -count_frames -show_streams -show_chapters -show_format "
                        "-show_data_hash md5 -of json " +
                        quote(path) + " > " + quote(out)),
              0)
        << path;
    return json::parse(read_file(out), nullptr, false);
}

// One field of every packet or frame of one stream, in order ("" where absent).
std::vector<std::string> column(const std::string& path, const std::string& what,
                                const std::string& stream, const std::string& field) {
    ScratchDir capture;
    const std::string out = capture.path("column.json");
    // Packets are hashed so sound can be compared byte for byte; the JSON array key is the kind
    // plus "s", e.g. "packets".
    const std::string show =
        what == "packet" ? " -show_packets -show_data_hash md5" : " -show_frames";
    EXPECT_EQ(run_shell(quote(FFPROBE_PATH) + " -v error -select_streams " + stream + show +
                        " -of json " + quote(path) + " > " + quote(out)),
              0);
    const json listed = json::parse(read_file(out), nullptr, false);
    std::vector<std::string> values;
    for (const auto& entry : listed.value(what + "s", json::array())) {
        const auto it = entry.find(field);
        // Non-string fields such as side_data_list are kept as their JSON text; a missing field
        // still adds an entry, so the vector has one element per packet or frame.
        values.push_back(it == entry.end() ? std::string()
                         : it->is_string() ? it->get<std::string>()
                                           : it->dump());
    }
    return values;
}

double start_of(const json& probed) {
    // ffprobe writes times as strings; a format without start_time counts as starting at 0.
    return std::stod(probed["format"].value("start_time", "0"));
}

// Times of a column, on the file's own timeline (from its start).
std::vector<double> times(const std::vector<std::string>& column, double start) {
    std::vector<double> t;
    for (const std::string& v : column) {
        // Entries without a time are dropped, so the result can be shorter than the column.
        // Subtracting the start puts both files on a timeline from zero: a frame at 600.04 in a
        // file starting at 600 becomes 0.04.
        if (!v.empty() && v != "N/A") {
            t.push_back(std::stod(v) - start);
        }
    }
    return t;
}

void expect_same_times(const std::vector<double>& source, const std::vector<double>& result,
                       const std::string& what) {
    // Sizes are checked first so a missing or extra frame shows as a count, not as a run of
    // shifted times; an ASSERT here returns from this helper only, so the caller's later checks
    // still run.
    ASSERT_EQ(source.size(), result.size()) << what;
    for (size_t i = 0; i < source.size(); ++i) {
        // Within a millisecond and a half: Matroska's time base is 1 ms.
        ASSERT_NEAR(source[i], result[i], 0.0015) << what << ", entry " << i;
    }
}

std::vector<json> streams_of(const json& probed) {
    std::vector<json> streams;
    for (const auto& s : probed.value("streams", json::array())) {
        // MP4 writes chapters as a text track of its own.
        if (s.value("codec_type", "") != "data" || s.value("codec_name", "") != "bin_data") {
            streams.push_back(s);
        }
    }
    return streams;
}

std::string tag(const json& stream, const char* key) {
    // A missing tags object or key also reads as "", so absence and "und" compare equal.
    const std::string value = stream.value("tags", json::object()).value(key, "");
    return value == "und" ? "" : value;  // MP4 says "und" where others say nothing
}

// One row of ComesOutWhole; label is also the test's name and selects the rotated_phone edit, and
// source and output are names inside the scratch directory.
struct ClipCase {
    const char* label;
    const char* source;
    const char*
        make;  // ffmpeg's options making it, in a folder with subs.srt, font.ttf, chapters.txt
    const char* output;
    std::vector<std::string> options = {};  // after OUTPUT
    // Streams the output's container holds otherwise, by index in the source:
    // the codec they have in the output ("" for left out).
    std::vector<std::pair<int, const char*>> changed = {};
    std::vector<const char*> said = {};  // on standard error
    long frames = 0;                     // video frames expected when fewer than the source's
    // Sound whose packets the output's container frames otherwise (AAC from
    // MPEG-TS loses its ADTS headers in MP4): compared by time, not bytes.
    bool reframed_sound = false;
    const char* pix_fmt = nullptr;  // the video's pixel format, when not the source's
};

class VideoClip : public testing::TestWithParam<ClipCase> {};

// The first matching pair wins; nullptr means the stream is expected unchanged, while "" means it
// is expected to be left out.
const char* changed_codec(const ClipCase& c, int index) {
    for (const auto& [i, codec] : c.changed) {
        if (i == index) {
            return codec;
        }
    }
    return nullptr;
}

// A 90° turn in the first track's header, as a phone records upright video.
void turn_first_track(const std::string& path) {
    std::string bytes = read_file(path);
    const size_t at = bytes.find("tkhd");
    ASSERT_NE(at, std::string::npos);
    // The box's 4-byte size comes before its type, so the box starts 4 bytes before "tkhd", and
    // byte 8 of the box is its version.
    const size_t box = at - 4;
    const bool long_times = bytes[box + 8] == 1;
    // Past size, type, version and flags (12 bytes) come the times, track ID, reserved word and
    // duration, 32 bytes in version 1 and 20 in version 0, then 16 bytes of reserved, layer, group
    // and volume fields, which reaches the nine-value matrix.
    const size_t matrix = box + 12 + (long_times ? 32 : 20) + 16;
    const uint32_t turned[9] = {0, 0x00010000, 0, 0xFFFF0000u, 0, 0, 0, 0, 0x40000000};
    for (int i = 0; i < 9; ++i) {
        for (int b = 0; b < 4; ++b) {
            // Each value goes in big-endian, most significant byte first: 0x00010000 is written as
            // 00 01 00 00.
            bytes[matrix + 4 * i + b] = static_cast<char>(turned[i] >> (24 - 8 * b));
        }
    }
    write_file(path, bytes);
}

TEST_P(VideoClip, ComesOutWhole) {
    const ClipCase& c = GetParam();
    ScratchDir dir;
    // The auxiliary files any make line may name by relative path, since ffmpeg runs inside this
    // directory.
    write_file(dir.path("subs.srt"),
               "1\n00:00:00,200 --> 00:00:00,900\nHello\n\n2\n00:00:01,100 --> 00:00:01,800\n"
               "World\n");
    std::string font(2048, '\0');
    for (size_t i = 0; i < font.size(); ++i) {
        // Fixed bytes give the attachment a known content whose hash must match on both sides.
        font[i] = static_cast<char>(i * 37 + 11);
    }
    write_file(dir.path("font.ttf"), font);
    write_file(dir.path("chapters.txt"),
               ";FFMETADATA1\ntitle=Test clip\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
               "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n");
    // cd makes the relative names in make, and the source name appended last, resolve inside the
    // scratch directory.
    ASSERT_EQ(run_shell("cd " + quote(dir.path("")) + " && " + quote(FFMPEG_PATH) + ffmpeg_words +
                        c.make + " " + c.source),
              0);
    const std::string source = dir.path(c.source);
    if (std::string(c.label) == "rotated_phone") {
        // The turn goes in after ffmpeg has finished, so it is in the source's header when the
        // host reads it.
        turn_first_track(source);
    }
    const std::string output = dir.path(c.output);
    // Every run passes -q; the row's options follow, e.g. "--", "-c:s", "ass".
    std::vector<std::string> args = {"run", CURVATURE_SMOOTH_PLUGIN_PATH, source, output, "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostResult r = run_host(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* words : c.said) {
        EXPECT_NE(r.err.find(words), std::string::npos) << words << " not in: " << r.err;
    }
    // With -q and no expected phrases, standard error must stay empty.
    if (c.said.empty()) {
        EXPECT_EQ(r.err, "");
    }

    // Every frame decodes, without a word from the decoder.
    ScratchDir capture;
    // passthrough stops ffmpeg from duplicating or dropping frames; at -v error any decoder
    // complaint lands in decode.txt, which must be empty.
    EXPECT_EQ(run_shell(quote(FFMPEG_PATH) + " -v error -nostdin -i " + quote(output) +
                        " -fps_mode passthrough -f null - 2> " + quote(capture.path("decode.txt"))),
              0);
    EXPECT_EQ(read_file(capture.path("decode.txt")), "");

    const json before = probe(source);
    const json after = probe(output);
    const std::vector<json> in = streams_of(before);
    const std::vector<json> out = streams_of(after);

    // The video: each frame at its time, and the stream's own tags.
    std::vector<double> source_times =
        times(column(source, "frame", "v:0", "pts_time"), start_of(before));
    const std::vector<double> result_times =
        times(column(output, "frame", "v:0", "pts_time"), start_of(after));
    // A row that cuts the output short compares only the source's first frames entries, e.g. 25 of
    // the 75 in short_test_encode; ASSERT_GE guards the resize from growing the list.
    if (c.frames > 0) {
        ASSERT_GE(source_times.size(), static_cast<size_t>(c.frames));
        source_times.resize(static_cast<size_t>(c.frames));
    }
    expect_same_times(source_times, result_times, "video frame times");
    // The first listed stream is taken as the video on both sides; at throws if a file has no
    // streams.
    const json& v_in = in.at(0);
    const json& v_out = out.at(0);
    for (const char* key : {"width", "height", "color_space", "color_transfer", "color_primaries",
                            "color_range", "field_order", "sample_aspect_ratio"}) {
        // What the source does not say, the output may.
        if (!v_in.value(key, json()).is_null()) {
            EXPECT_EQ(v_in.value(key, json()), v_out.value(key, json())) << key;
        }
    }
    // pix_fmt must equal the source's unless the row names the one expected, as gif_into_mp4
    // expects yuv420p.
    EXPECT_EQ(v_out.value("pix_fmt", ""), c.pix_fmt ? c.pix_fmt : v_in.value("pix_fmt", ""));
    std::vector<std::string> side_in, side_out;
    for (const auto& s : v_in.value("side_data_list", json::array())) {
        side_in.push_back(s.dump());
    }
    for (const auto& s : v_out.value("side_data_list", json::array())) {
        side_out.push_back(s.dump());
    }
    // Stream side data is compared as dumped JSON text, so each source entry must reappear
    // exactly; extra entries in the output are allowed.
    for (const std::string& s : side_in) {
        EXPECT_NE(std::find(side_out.begin(), side_out.end(), s), side_out.end())
            << "stream side data lost: " << s;
    }
    EXPECT_EQ(column(source, "frame", "v:0", "side_data_list").size() > 0,
              column(output, "frame", "v:0", "side_data_list").size() > 0);

    // The other streams, in order: kept as they were, or as the row says.
    size_t o = 1;
    for (size_t i = 1; i < in.size(); ++i) {
        const char* changed = changed_codec(c, static_cast<int>(i));
        if (changed && *changed == '\0') {
            continue;  // left out, as the row says
        }
        ASSERT_LT(o, out.size()) << "stream " << i << " missing";
        const json& a = in[i];
        const json& b = out[o];
        const std::string what = "stream " + std::to_string(i);
        EXPECT_EQ(a.value("codec_type", ""), b.value("codec_type", "")) << what;
        EXPECT_EQ(b.value("codec_name", ""), changed ? changed : a.value("codec_name", "")) << what;
        EXPECT_EQ(tag(a, "language"), tag(b, "language")) << what;
        const std::string title = tag(a, "title");
        // A title is accepted either as the output's title tag or as its handler_name.
        EXPECT_TRUE(title == tag(b, "title") || title == tag(b, "handler_name")) << what;
        if (!changed && a.value("codec_type", "") == "attachment") {
            EXPECT_EQ(a.value("extradata_hash", ""), b.value("extradata_hash", "")) << what;
            EXPECT_EQ(tag(a, "filename"), tag(b, "filename")) << what;
        }
        if (!changed && a.value("codec_type", "") == "audio") {
            const std::string in_stream = std::to_string(i);
            const std::string out_stream = std::to_string(o);
            std::vector<std::string> hashes = column(source, "packet", in_stream, "data_hash");
            std::vector<double> packet_times =
                times(column(source, "packet", in_stream, "pts_time"), start_of(before));
            const std::vector<std::string> result_hashes =
                column(output, "packet", out_stream, "data_hash");
            // A cut-short output holds fewer packets, so the source's hashes are trimmed to the
            // output's count and the times to the same length, comparing only the kept prefix.
            if (c.frames > 0) {
                // Cut short with the video.
                hashes.resize(std::min(hashes.size(), result_hashes.size()));
                packet_times.resize(hashes.size());
            }
            // Reframed sound differs in bytes, so for those rows only its packet times are
            // compared.
            if (!c.reframed_sound) {
                EXPECT_EQ(hashes, result_hashes) << what << ": packets";
            }
            expect_same_times(
                packet_times,
                times(column(output, "packet", out_stream, "pts_time"), start_of(after)),
                what + " packet times");
        }
        // Dispositions, such as the default flag set on the first audio track in tracks, are
        // compared only for Matroska outputs.
        if (std::string(c.output).ends_with(".mkv")) {
            EXPECT_EQ(a.value("disposition", json()), b.value("disposition", json())) << what;
        }
        ++o;
    }
    // Every output stream must have been paired with a source stream, so none was added.
    EXPECT_EQ(o, out.size()) << "streams the source did not have";

    // Chapters and the file's tags.
    const json chapters_in = before.value("chapters", json::array());
    const json chapters_out = after.value("chapters", json::array());
    // Chapter starts are compared from each file's own start, within the same 1.5 ms.
    ASSERT_EQ(chapters_in.size(), chapters_out.size());
    for (size_t i = 0; i < chapters_in.size(); ++i) {
        EXPECT_EQ(tag(chapters_in[i], "title"), tag(chapters_out[i], "title"));
        EXPECT_NEAR(std::stod(chapters_in[i].value("start_time", "0")) - start_of(before),
                    std::stod(chapters_out[i].value("start_time", "0")) - start_of(after), 0.0015);
    }
    EXPECT_EQ(tag(before["format"], "title"), tag(after["format"], "title"));
}

// Makes a source whose streams, in order, are 0 H.264 video, 1 AAC English, 2 FLAC Japanese, 3 SRT
// subtitles and 4 the font attachment, with chapters and the title taken from chapters.txt. These
// are the indices the changed lists use: into MP4, stream 2 becomes AAC, 3 becomes mov_text and 4
// is left out.
constexpr char tracks[] =
    "-f lavfi -i testsrc2=size=160x90:rate=25:duration=2 -f lavfi -i sine=f=440:duration=2 "
    "-f lavfi -i sine=f=660:duration=2 -i subs.srt -f ffmetadata -i chapters.txt "
    "-map 0:v -map 1:a -map 2:a -map 3:s -map_metadata 4 -map_chapters 4 -c:v libx264 "
    "-c:a:0 aac -c:a:1 flac -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:0 title=English "
    "-metadata:s:a:1 language=jpn -metadata:s:a:1 title=Japanese -metadata:s:s:0 language=eng "
    "-disposition:a:0 default -disposition:a:1 0 -attach font.ttf "
    "-metadata:s:t mimetype=application/x-truetype-font";
// A sine input prefix; callers append the duration in seconds.
constexpr char sound[] = "-f lavfi -i sine=duration=";

// The last argument names each instance after its row's label.
INSTANTIATE_TEST_SUITE_P(
    Clips, VideoClip,
    testing::Values(
        ClipCase{.label = "ts_start_offset",
                 .source = "clip.ts",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=25:duration=2 "
                         "-f lavfi -i sine=duration=2 -c:v libx264 -c:a aac -output_ts_offset 600",
                 .output = "out.mp4",
                 .reframed_sound = true},
        ClipCase{.label = "variable_rate",
                 .source = "clip.mp4",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=30:duration=4 "
                         "-vf select='not(mod(n\\,3))+lt(n\\,30)' -fps_mode vfr -c:v libx264",
                 .output = "out.mkv"},
        ClipCase{.label = "dropped_frames",
                 .source = "clip.mp4",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=25:duration=3 "
                         "-f lavfi -i sine=duration=3 -vf select='not(eq(mod(n\\,10)\\,9))' "
                         "-fps_mode vfr -c:v libx264 -c:a aac",
                 .output = "out.mp4"},
        ClipCase{.label = "ntsc_rate_aac",
                 .source = "clip.mp4",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=30000/1001:duration=2 "
                         "-f lavfi -i sine=duration=2 -c:v libx264 -c:a aac",
                 .output = "out.mp4"},
        ClipCase{.label = "tracks_font_chapters_into_mkv",
                 .source = "clip.mkv",
                 .make = tracks,
                 .output = "out.mkv"},
        ClipCase{
            .label = "tracks_font_chapters_into_mp4",
            .source = "clip.mkv",
            .make = tracks,
            .output = "out.mp4",
            .changed = {{2, "aac"}, {3, "mov_text"}, {4, ""}},
            .said = {"note: the mp4 container cannot hold stream #2 (audio, flac, language jpn",
                     "note: the mp4 container cannot hold stream #3 (subtitle, subrip",
                     "warning: the mp4 container cannot hold stream #4 (attachment, ttf, "
                     "font.ttf)"}},
        ClipCase{.label = "subtitles_made_into_another_kind",
                 .source = "clip.mkv",
                 .make = tracks,
                 .output = "out.mkv",
                 .options = {"--", "-c:s", "ass"},
                 .changed = {{3, "ass"}}},
        ClipCase{.label = "hevc_10bit_hdr10",
                 .source = "clip.mkv",
                 .make = "-f lavfi -i testsrc2=size=160x96:rate=25:duration=1 -c:v libx265 "
                         "-pix_fmt yuv420p10le -x265-params log-level=error:master-display="
                         "'G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1)'"
                         ":max-cll=1000,400:hdr10=1 -color_primaries bt2020 -color_trc smpte2084 "
                         "-colorspace bt2020nc",
                 .output = "out.mkv"},
        ClipCase{.label = "prores_422_10bit",
                 .source = "clip.mov",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=24:duration=1 "
                         "-f lavfi -i sine=duration=1 -c:v prores_ks -profile:v 2 "
                         "-pix_fmt yuv422p10le -c:a pcm_s16le",
                 .output = "out.mov"},
        ClipCase{.label = "vp9_opus",
                 .source = "clip.webm",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=25:duration=1 "
                         "-f lavfi -i sine=duration=1 -c:v libvpx-vp9 -c:a libopus",
                 .output = "out.webm"},
        ClipCase{.label = "rotated_phone",
                 .source = "clip.mp4",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=30:duration=1 "
                         "-f lavfi -i sine=duration=1 -c:v libx264 -c:a aac",
                 .output = "out.mp4"},
        ClipCase{.label = "gif_into_mp4",
                 .source = "clip.gif",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=10:duration=1",
                 .output = "out.mp4",
                 .said = {"encoded as 4:2:0 8-bit H.264"},
                 .pix_fmt = "yuv420p"},
        ClipCase{.label = "short_test_encode",
                 .source = "clip.mkv",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=25:duration=3 "
                         "-f lavfi -i sine=duration=3 -c:v libx264 -c:a libopus",
                 .output = "out.mkv",
                 .options = {"--", "-t", "1", "-preset", "ultrafast"},
                 .frames = 25},
        ClipCase{.label = "first_frames_only",
                 .source = "clip.mp4",
                 .make = "-f lavfi -i testsrc2=size=160x90:rate=25:duration=2 -c:v libx264",
                 .output = "out.mp4",
                 .options = {"--", "-frames:v", "5"},
                 .frames = 5}),
    [](const auto& info) { return std::string(info.param.label); });

// The sound of a clip cut short ends with its video.
TEST(VideoClips, SoundOfAShortTestEncodeEndsWithItsVideo) {
    ScratchDir dir;
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) + ffmpeg_words +
                        "-f lavfi -i testsrc2=size=160x90:rate=25:duration=3 " + sound +
                        "3 -c:v libx264 -c:a aac " + quote(dir.path("clip.mp4"))),
              0);
    // Both -t 1 and -frames:v 25 at 25 fps ask for one second; the output must last under 1.1 s,
    // and a missing duration reads as 9 so it fails.
    for (const std::vector<std::string>& limit :
         std::vector<std::vector<std::string>>{{"-t", "1"}, {"-frames:v", "25"}}) {
        std::vector<std::string> args = {
            "run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("clip.mp4"), dir.path("out.mp4"), "-q",
            "--"};
        args.insert(args.end(), limit.begin(), limit.end());
        ASSERT_EQ(run_host(args).exit_code, 0);
        const json after = probe(dir.path("out.mp4"));
        EXPECT_LT(std::stod(after["format"].value("duration", "9")), 1.1) << limit[0];
    }
}

// Recordings joined end to end (both parts start at the same time) play on:
// the second part follows the first, the sound with its video.
TEST(VideoClips, JoinedRecordingsFollowOnInSync) {
    ScratchDir dir;
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) + ffmpeg_words +
                        "-f lavfi -i testsrc2=size=160x90:rate=25:duration=2 " + sound +
                        "2 -c:v libx264 -c:a aac " + quote(dir.path("part.ts"))),
              0);
    // Joining two copies of the same MPEG-TS byte for byte gives timestamps that restart halfway
    // through the file.
    write_file(dir.path("joined.ts"),
               read_file(dir.path("part.ts")) + read_file(dir.path("part.ts")));
    const HostResult r = run_host(
        {"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("joined.ts"), dir.path("out.mp4"), "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string out = dir.path("out.mp4");
    const json after = probe(out);
    const std::vector<double> frames =
        times(column(out, "frame", "v:0", "pts_time"), start_of(after));
    // Two 2 s parts at 25 fps make 100 frames, each 0.04 s after the last, with no gap or overlap
    // at the join.
    ASSERT_EQ(frames.size(), 100u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i] - frames[i - 1], 0.04, 0.0015) << "frame " << i;
    }
    const std::vector<double> sound_times =
        times(column(out, "packet", "a:0", "pts_time"), start_of(after));
    ASSERT_FALSE(sound_times.empty());
    // The last sound packet must sit within 0.1 s of the last frame, so the second part's sound
    // stays with its video.
    EXPECT_NEAR(sound_times.back(), frames.back(), 0.1);
}

// A cut-off or damaged file still gives its frames, with a warning that says
// what was damaged and how many frames came out of how many.
TEST(VideoClips, DamagedFilesGiveTheirFramesWithAWarning) {
    ScratchDir dir;
    // +faststart puts the index at the front, so the first half still declares all 100 frames (4 s
    // at 25 fps) while holding only part of their data.
    ASSERT_EQ(
        run_shell(quote(FFMPEG_PATH) + ffmpeg_words +
                  "-f lavfi -i testsrc2=size=160x90:rate=25:duration=4 " + sound +
                  "4 -c:v libx264 -c:a aac -movflags +faststart " + quote(dir.path("whole.mp4"))),
        0);
    const std::string whole = read_file(dir.path("whole.mp4"));
    write_file(dir.path("cut.mp4"), whole.substr(0, whole.size() / 2));
    const HostResult r = run_host(
        {"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("cut.mp4"), dir.path("out.mkv"), "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json after = probe(dir.path("out.mkv"));
    // nb_read_frames comes from -count_frames in probe; the count must lie strictly between 10 and
    // 100.
    const long frames = std::stol(after["streams"][0].value("nb_read_frames", "0"));
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 100);
    // The warning must give the very count read back from the output.
    for (const std::string& words : {std::string("cut.mp4: warning: damaged"),
                                     std::to_string(frames) + " frames of the 100 it declares"}) {
        EXPECT_NE(r.err.find(words), std::string::npos) << words << " not in: " << r.err;
    }
}

// A lossless encoding holds the very pixels of the host's Y4M route.
TEST(VideoClips, LosslessEncodingHoldsThePixelsOfTheY4mRoute) {
    ScratchDir dir;
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) + ffmpeg_words +
                        "-f lavfi -i testsrc2=size=96x64:rate=25:duration=1 -c:v libx264 "
                        "-pix_fmt yuv420p " +
                        quote(dir.path("clip.mp4"))),
              0);
    // -qp 0 makes libx264 encode losslessly, so decoding it back yields exactly the pixels the
    // filter produced.
    ASSERT_EQ(run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("clip.mp4"),
                        dir.path("lossless.mkv"), "-q", "--", "-c:v", "libx264", "-qp", "0"})
                  .exit_code,
              0);
    // Decodes to Y4M as yuv420p with frames passed through one to one, so both routes line up
    // frame by frame.
    const auto decode = [&](const std::string& from, const std::string& to) {
        return run_shell(quote(FFMPEG_PATH) + ffmpeg_words + "-i " + quote(dir.path(from)) +
                         " -fps_mode passthrough -pix_fmt yuv420p -f yuv4mpegpipe " +
                         quote(dir.path(to)));
    };
    ASSERT_EQ(decode("clip.mp4", "in.y4m"), 0);
    // The host reading and writing Y4M gives the reference pixels.
    ASSERT_EQ(run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("in.y4m"),
                        dir.path("route.y4m"), "-q"})
                  .exit_code,
              0);
    ASSERT_EQ(decode("lossless.mkv", "back.y4m"), 0);
    const Y4mContents route = load_y4m(dir.path("route.y4m"));
    const Y4mContents back = load_y4m(dir.path("back.y4m"));
    // One second at 25 fps.
    ASSERT_EQ(route.frames.size(), 25u);
    ASSERT_EQ(back.frames.size(), route.frames.size());
    for (size_t f = 0; f < route.frames.size(); ++f) {
        for (int p = 0; p < 3; ++p) {
            EXPECT_TRUE(route.frames[f].planes[p] == back.frames[f].planes[p])
                << "frame " << f + 1 << ", plane " << p;
        }
    }
    // Frame 3's luma must differ from the input's, or equal planes would prove nothing.
    EXPECT_FALSE(load_y4m(dir.path("in.y4m")).frames[3].planes[0] == route.frames[3].planes[0])
        << "the filter changed nothing";
}

// What cannot be written is refused before anything is, naming the fix.
TEST(VideoClips, OddSizeInto420H264IsRefusedNamingSizeAndFix) {
    ScratchDir dir;
    // The source is 4:4:4 FFV1 at 159x89, odd in both dimensions.
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) + ffmpeg_words +
                        "-f lavfi -i testsrc2=size=160x90:rate=25:duration=1 "
                        "-vf format=yuv444p,crop=159:89:0:0 -c:v ffv1 " +
                        quote(dir.path("clip.mkv"))),
              0);
    const HostResult r = run_host(
        {"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("clip.mkv"), dir.path("out.mp4"), "-q"});
    EXPECT_EQ(r.exit_code, 1);
    // The message must name the size and both ways out: a codec that holds it, or a crop to the
    // even size below, 158x88.
    for (const char* words : {"out.mp4: the video is 159x89", "-c:v ffv1", "crop=158:88"}) {
        EXPECT_NE(r.err.find(words), std::string::npos) << words << " not in: " << r.err;
    }
    // Only the source remains, so the refusal came before any output file was created.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"clip.mkv"});
}

// A 4:2:0 stream of odd size keeps its size in a codec that has it.
TEST(VideoClips, OddSize420KeepsItsSize) {
    ScratchDir dir;
    filter_host::Y4mFrame frame;
    // Chroma planes of 4:2:0 round up: (161+1)/2 = 81 wide by (91+1)/2 = 46 high.
    frame.planes[0].assign(161 * 91, 100);
    frame.planes[1].assign(81 * 46, 120);
    frame.planes[2].assign(81 * 46, 140);
    for (int x = 0; x < 161; ++x) {
        frame.planes[0][45 * 161 + x] = 30;  // a dark line for the filter
    }
    // Three identical frames; ffv1 is asked for on the host's command line, and the output must
    // keep 161x91.
    save_y4m(dir.path("odd.y4m"), "W161 H91 F25:1 Ip A1:1 C420jpeg", {frame, frame, frame});
    const HostResult r = run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("odd.y4m"),
                                   dir.path("out.mkv"), "-q", "--", "-c:v", "ffv1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json after = probe(dir.path("out.mkv"));
    EXPECT_EQ(after["streams"][0].value("width", 0), 161);
    EXPECT_EQ(after["streams"][0].value("height", 0), 91);
    EXPECT_EQ(after["streams"][0].value("pix_fmt", ""), "yuv420p");
    // ffprobe writes nb_read_frames as a string, filled in by -count_frames.
    EXPECT_EQ(after["streams"][0].value("nb_read_frames", ""), "3");
}

// Pictures into a clip at the rate asked for.
TEST(VideoClips, PicturesBecomeAClipAtTheRateAskedFor) {
    ScratchDir dir;
    // One picture per second for six seconds gives six numbered files matching the %02d pattern.
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) + ffmpeg_words +
                        "-f lavfi -i testsrc2=size=64x48:rate=1:duration=6 " +
                        quote(dir.path("frame_%02d.png"))),
              0);
    // The host reads the pattern as a picture sequence; at the requested 24 fps, six pictures make
    // a quarter-second clip.
    ASSERT_EQ(run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("frame_%02d.png"),
                        dir.path("clip.mp4"), "-q", "--frame-rate", "24"})
                  .exit_code,
              0);
    const json after = probe(dir.path("clip.mp4"));
    EXPECT_EQ(after["streams"][0].value("r_frame_rate", ""), "24/1");
    EXPECT_EQ(after["streams"][0].value("nb_read_frames", ""), "6");
    EXPECT_EQ(after["streams"][0].value("pix_fmt", ""), "yuv420p");
}

}  // namespace
