// SPDX-License-Identifier: GPL-2.0-or-later
// Video files in one command, decoded and encoded in process; the result is
// compared with what ffprobe says of the source.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "host_runner.h"

namespace {

using namespace filter_host_test;
using nlohmann::json;

// ffprobe's view of a file: streams (frames counted), chapters and tags.
json probe(const std::string& path) {
    // ffprobe's JSON is redirected into a file in a scratch directory of its own, so it never
    // lands among the entries the caller checks.
    ScratchDir capture;
    const std::string out = capture.path("probe.json");
    const int status = run_shell(quote(FFPROBE_PATH) +
                                 " -v error -count_frames -show_streams -show_chapters "
                                 "-show_format -of json " +
                                 quote(path) + " > " + quote(out));
    EXPECT_EQ(status, 0) << path;
    // With exceptions off, bad or empty output parses to a discarded value instead of throwing, so
    // the test goes on and reports mismatched keys.
    return json::parse(read_file(out), nullptr, false);
}

// Returns the first stream whose codec_type matches. If none does, it returns an empty object, so
// callers' value() lookups fall back to their defaults instead of failing.
json stream_of(const json& probed, const std::string& type) {
    for (const auto& s : probed.value("streams", json::array())) {
        if (s.value("codec_type", "") == type) {
            return s;
        }
    }
    return json::object();
}

// What a video output keeps of its source's video stream.
void expect_same_video(const json& source, const json& result) {
    const json a = stream_of(source, "video");
    const json b = stream_of(result, "video");
    // A key missing from both streams compares as null against null and passes. A key present on
    // one side only fails, naming the key.
    for (const char* key :
         {"pix_fmt", "color_range", "color_space", "color_transfer", "color_primaries",
          "field_order", "r_frame_rate", "nb_read_frames", "width", "height"}) {
        EXPECT_EQ(a.value(key, json()), b.value(key, json())) << key;
    }
}

// The Y4M route: ffmpeg decodes to Y4M at the source's format, the host
// filters it; the planes of each frame.
std::vector<std::vector<uint8_t>> planes_of(const std::string& y4m) {
    const Y4mContents c = load_y4m(y4m);
    std::vector<std::vector<uint8_t>> planes;
    for (const auto& frame : c.frames) {
        for (int p = 0; p < c.header.format.plane_count(); ++p) {
            planes.emplace_back(frame.planes[p].data(),
                                frame.planes[p].data() + frame.planes[p].size());
        }
    }
    return planes;
}

// Returns the command without running it. `-fps_mode passthrough` keeps every decoded frame as is,
// without duplicating or dropping any. `-strict -1` lets the Y4M muxer accept formats such as
// yuv422p10le.
std::string decode_to_y4m(const std::string& video, const std::string& pix_fmt,
                          const std::string& y4m) {
    return quote(FFMPEG_PATH) + " -v error -nostdin -i " + quote(video) +
           " -fps_mode passthrough -pix_fmt " + pix_fmt + " -strict -1 -f yuv4mpegpipe -y " +
           quote(y4m);
}

struct Clip {
    const char* label;
    const char* name;     // the source clip
    const char* output;   // the default encoding's name
    // Input 0 is the lavfi test pattern, 1 the sine tone, 2 the chapter file written below.
    const char* make;     // ffmpeg's options making it (inputs 0 video, 1 sound, 2 chapters)
    const char* y4m_fmt;  // the pixel format the source decodes to in Y4M
};

class VideoFile : public testing::TestWithParam<Clip> {};

// Audio, chapters, metadata, colour tags, rate and pixel format survive a
// run with the defaults; with a lossless encoder, the pixels are those of the
// host's Y4M route.
TEST_P(VideoFile, KeepsWhatTheSourceHasAndFiltersAsTheY4mRoute) {
    const Clip& c = GetParam();
    ScratchDir dir;
    // An ffmetadata file giving the container a title and two chapters, 0–500 ms and 500–1000 ms,
    // checked later on the output.
    write_file(dir.path("chapters.txt"),
               ";FFMETADATA1\ntitle=Test clip\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\n"
               "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Two\n");
    const std::string source = dir.path(c.name);
    // One second at 24 frames a second gives the 24 frames that the plane count below relies on.
    ASSERT_EQ(run_shell("cd " + quote(dir.path("")) + " && " + quote(FFMPEG_PATH) +
                        " -v error -nostdin -f lavfi -i testsrc2=size=96x64:rate=24:duration=1 "
                        "-f lavfi -i sine=frequency=440:duration=1 -f ffmetadata -i chapters.txt "
                        "-map 0:v -map 1:a -map_metadata 2 -map_chapters 2 " +
                        c.make + " " + quote(source)),
              0);

    const HostResult r =
        run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, source, dir.path(c.output), "-q"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json before = probe(source);
    const json after = probe(dir.path(c.output));
    expect_same_video(before, after);
    EXPECT_EQ(stream_of(before, "audio").value("codec_name", ""),
              stream_of(after, "audio").value("codec_name", ""));
    EXPECT_EQ(stream_of(after, "audio").value("codec_type", ""), "audio");
    EXPECT_EQ(after.value("chapters", json::array()).size(), 2u);
    EXPECT_EQ(after["format"]["tags"].value("title", ""), "Test clip");

    // Options after "--" go to ffmpeg's encoder. FFV1 is lossless, so this output's pixels are
    // exactly what the filter produced.
    ASSERT_EQ(run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, source, dir.path("lossless.mkv"), "-q",
                        "--", "-c:v", "ffv1"})
                  .exit_code,
              0);
    expect_same_video(before, probe(dir.path("lossless.mkv")));
    // The reference: the source decoded to Y4M and filtered by the host directly. The lossless
    // output is then decoded to the same pixel format, so both sides hold the same kind of planes.
    ASSERT_EQ(run_shell(decode_to_y4m(source, c.y4m_fmt, dir.path("in.y4m"))), 0);
    ASSERT_EQ(run_host({"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("in.y4m"),
                        dir.path("route.y4m"), "-q"})
                  .exit_code,
              0);
    ASSERT_EQ(run_shell(decode_to_y4m(dir.path("lossless.mkv"), c.y4m_fmt, dir.path("back.y4m"))),
              0);
    const auto route = planes_of(dir.path("route.y4m"));
    const auto back = planes_of(dir.path("back.y4m"));
    ASSERT_EQ(route.size(), 24u * 3u);
    ASSERT_EQ(back.size(), route.size());
    for (size_t p = 0; p < route.size(); ++p) {
        // Three planes per frame, so p / 3 + 1 is the frame number counted from one and p % 3 the
        // plane.
        EXPECT_TRUE(back[p] == route[p]) << "frame " << p / 3 + 1 << ", plane " << p % 3;
    }
    // Without this, a filter that passed frames through untouched would make the route and
    // lossless comparisons pass trivially.
    EXPECT_FALSE(planes_of(dir.path("in.y4m")) == route) << "the filter changed nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoFile,
    testing::Values(
        Clip{"h264_bt709_aac", "clip.mp4", "out.mkv",
             "-c:v libx264 -crf 10 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 "
             "-colorspace bt709 -color_range tv -c:a aac",
             "yuv420p"},
        Clip{"ffv1_422_10bit_full_range_pcm", "clip.mkv", "out.mkv",
             "-c:v ffv1 -pix_fmt yuv422p10le -color_primaries bt470bg -color_trc smpte170m "
             "-colorspace bt470bg -color_range pc -c:a pcm_s16le",
             "yuv422p10le"},
        Clip{"interlaced_top_field_first_opus", "clip.mkv", "out.mkv",
             "-c:v libx264 -crf 10 -flags +ildct+ilme -x264opts tff=1 -field_order tt "
             "-pix_fmt yuv420p -c:a libopus",
             "yuv420p"}),
    [](const auto& info) { return std::string(info.param.label); });

// The shipped sample: BT.601 tags, 24 frames a second, H.264 4:2:0.
TEST(VideoFiles, TheSampleComesOutWithItsTagsRateAndFormat) {
    ScratchDir dir;
    // The plug-in is named rather than given as a path, so the host must find it through
    // FILTER_HOST_PLUGIN_PATH, which is set to the built plug-in directory.
    const HostResult r =
        run_host({"run", "velloran", SAMPLES_DIR "/video_launch.mp4", dir.path("out.mp4"), "-q"},
                 "", "FILTER_HOST_PLUGIN_PATH=" + quote(PLUGIN_DIR));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const json before = probe(SAMPLES_DIR "/video_launch.mp4");
    const json after = probe(dir.path("out.mp4"));
    expect_same_video(before, after);
    EXPECT_EQ(stream_of(after, "video").value("codec_name", ""), "h264");
    EXPECT_EQ(stream_of(after, "video").value("color_space", ""), "bt470bg");
    EXPECT_EQ(stream_of(after, "video").value("r_frame_rate", ""), "24/1");
    // Only the output is left in the scratch directory; no temporary file survives a successful
    // run.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.mp4"});
}

struct FailureCase {
    const char* label;
    std::vector<std::string> tail;  // after INPUT OUTPUT
    const char* environment;
    const char* output;
    // Each entry must appear somewhere in standard error; together they show the message names the
    // culprit.
    std::vector<const char*> said;  // words the message holds
};

class VideoFailure : public testing::TestWithParam<FailureCase> {};

// A failed run says why, naming what is at fault, and leaves only the input.
TEST_P(VideoFailure, SaysWhyAndLeavesNothing) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) +
                        " -v error -nostdin -f lavfi -i testsrc2=size=64x48:rate=24:duration=0.5 "
                        "-c:v libx264 " +
                        quote(dir.path("in.mp4"))),
              0);
    // Overwrites the freshly encoded clip with text under the same name, so only the content
    // differs from the other cases.
    if (std::string(c.label) == "not_a_video") {
        write_file(dir.path("in.mp4"), "this is text, not a video\n");
    }
    std::vector<std::string> args = {"run", CURVATURE_SMOOTH_PLUGIN_PATH, dir.path("in.mp4"),
                                     dir.path(c.output), "-q"};
    args.insert(args.end(), c.tail.begin(), c.tail.end());
    const HostResult r = run_host(args, "", c.environment);
    EXPECT_NE(r.exit_code, 0);
    for (const char* word : c.said) {
        EXPECT_NE(r.err.find(word), std::string::npos) << word << " not in: " << r.err;
    }
    // The failed run leaves no output, not even an empty or partial one.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.mp4"});
}

// The unknown_option message must also name libx264 and matroska, the encoder and container in use
// for out.mkv. The unknown_container case must list the supported extensions and the
// --output-format option.
INSTANTIATE_TEST_SUITE_P(
    Failures, VideoFailure,
    testing::Values(
        FailureCase{"unknown_encoder",
                    {"--", "-c:v", "no_such_encoder"},
                    "",
                    "out.mkv",
                    {"-c:v no_such_encoder", "no video encoder of that name"}},
        FailureCase{"unknown_option",
                    {"--", "-no_such_option", "1"},
                    "",
                    "out.mkv",
                    {"-no_such_option", "libx264", "matroska"}},
        FailureCase{
            "option_without_value", {"--", "-crf"}, "", "out.mkv", {"-crf", "needs a value"}},
        FailureCase{"not_a_video", {}, "", "out.mkv", {"not a video file", "read"}},
        FailureCase{"options_for_another_output",
                    {"--", "-crf", "0"},
                    "",
                    "out.y4m",
                    {"options after -- go to ffmpeg's encoder"}},
        FailureCase{"unknown_container", {}, "", "out.xyz", {".mp4", ".mkv", "--output-format"}}),
    [](const auto& info) { return std::string(info.param.label); });

class VideoInterrupted : public testing::TestWithParam<int> {};

// A signal part way through an encoding leaves no output, not even a part.
TEST_P(VideoInterrupted, LeavesNothing) {
    ScratchDir dir;
    // A 30-second 640x360 clip encoded with `-preset veryslow` keeps the host busy well beyond the
    // 1.5-second wait, so the signal lands part way through the encoding.
    ASSERT_EQ(run_shell(quote(FFMPEG_PATH) +
                        " -v error -nostdin -f lavfi -i testsrc2=size=640x360:rate=24:duration=30 "
                        "-c:v libx264 -preset ultrafast " +
                        quote(dir.path("in.mkv"))),
              0);
    const pid_t host = fork();
    if (host == 0) {
        // The child silences its standard error before exec. If execl returns, it failed, and
        // _exit(127) ends the child without running the test process's exit handlers.
        freopen("/dev/null", "w", stderr);
        execl(FILTER_HOST_PATH, FILTER_HOST_PATH, "run", CURVATURE_SMOOTH_PLUGIN_PATH,
              dir.path("in.mkv").c_str(), dir.path("out.mkv").c_str(), "-q", "--", "-preset",
              "veryslow", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(host, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    // The host must die by the signal itself, not exit with a status of its own. WIFSIGNALED and
    // WTERMSIG tell the two apart.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"in.mkv"});
}

INSTANTIATE_TEST_SUITE_P(Signals, VideoInterrupted, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return info.param == SIGINT ? "SIGINT" : "SIGTERM";
                         });

}  // namespace
