// SPDX-License-Identifier: GPL-2.0-or-later
// Messages that say what to do: each mistake a newcomer makes, run through
// the built host, and the words of the way out that its message holds.
#include <gtest/gtest.h>

#include <functional>

#include "host_runner.h"

namespace {

using namespace filter_host_test;

// prepare may be null. Each string in said must appear somewhere in the checked text, and
// exit_code also decides which stream is checked.
struct MessageCase {
    const char* label;
    std::function<void(const ScratchDir&)> prepare;  // beside in.png
    std::vector<std::string> args;                   // run in the scratch folder
    int exit_code;
    std::vector<std::string> said;  // on standard error, or output for a success
};

// An ASSERT in a helper returns only from the helper, so the calling test goes on after a failed
// mkdir.
void make_dir(const ScratchDir& dir, const std::string& name) {
    ASSERT_EQ(run_shell("mkdir -p " + quote(dir.path(name))), 0);
}

// Saves count grey pictures numbered first to first + count - 1. The pattern is expanded into a
// buffer of 256 bytes.
void pictures(const ScratchDir& dir, const std::string& pattern, int first, int count) {
    for (int n = first; n < first + count; ++n) {
        char name[256];
        std::snprintf(name, sizeof name, pattern.c_str(), n);
        save_png(dir.path(name), thin_line_picture(filter_host::PngLayout::grey));
    }
}

class Messages : public testing::TestWithParam<MessageCase> {};

TEST_P(Messages, SayWhatToDo) {
    const MessageCase& c = GetParam();
    ScratchDir dir;
    // Every case gets in.png, an RGB picture, in the scratch folder.
    save_png(dir.path("in.png"), thin_line_picture(filter_host::PngLayout::rgb));
    if (c.prepare) {
        c.prepare(dir);
    }
    // The folder is listed before the run so that, after a failure, the test can show that no file
    // was created or removed.
    const std::vector<std::string> before = dir.entries();
    const HostResult r =
        run_host(c.args, "", "FILTER_HOST_PLUGIN_PATH=" + quote(PLUGIN_DIR), dir.path(""));
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    // A success is checked on standard output and a failure on standard error.
    const std::string& text = c.exit_code == 0 ? r.out : r.err;
    for (const auto& words : c.said) {
        EXPECT_NE(text.find(words), std::string::npos) << '"' << words << "\" not in: " << text;
    }
    if (c.exit_code != 0) {
        EXPECT_EQ(dir.entries(), before) << "a failed run left or removed a file";
    }
}

// Option mistakes exit with 2, missing files and wrong plug-ins with 1, and bare commands with 0.
// In the ffmpeg cases the host's own -q stays before "--", while the unknown options move after it
// in the order given.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, Messages,
    testing::Values(
        MessageCase{"missing_output_folder",
                    nullptr,
                    {"run", "velloran", "in.png", "frames/frame_%04d.png"},
                    1,
                    {"the folder frames does not exist", "mkdir -p frames"}},
        MessageCase{"misspelt_plugin",
                    nullptr,
                    {"run", "vellorn", "in.png", "out.png"},
                    1,
                    {"did you mean velloran?", "kerbastel (Dravik", "velloran (Velloran"}},
        MessageCase{"host_alone",
                    nullptr,
                    {},
                    0,
                    {"Subcommands:", "Filter every frame of INPUT into OUTPUT",
                     "filter-host COMMAND --help"}},
        MessageCase{"ffmpeg_options_before_the_separator",
                    nullptr,
                    {"run", "velloran", "in.png", "out.mp4", "-crf", "20", "-q", "-preset", "slow"},
                    2,
                    {"-crf, -preset are not options of filter-host run",
                     "ffmpeg's output options go at the end, after --",
                     "filter-host run velloran in.png out.mp4 -q -- -crf 20 -preset slow"}},
        MessageCase{
            "ffmpeg_option_before_the_input",
            nullptr,
            {"run", "velloran", "-an", "in.png", "out.mp4", "--", "-crf", "20"},
            2,
            {"-an is not an option", "filter-host run velloran in.png out.mp4 -- -an -crf 20"}},
        MessageCase{"info_alone",
                    nullptr,
                    {"info"},
                    0,
                    // The hint names whichever plug-in is listed first.
                    {"kerbastel  Dravik", "velloran  Velloran", "` for a plug-in's controls"}},
        MessageCase{"sequence_starting_at_7",
                    [](const ScratchDir& d) { pictures(d, "shot_%03d.png", 7, 3); },
                    {"run", "velloran", "shot_%03d.png", "out.y4m"},
                    1,
                    {"the first there is shot_007.png", "--start-number 7"}},
        MessageCase{"folder_as_input",
                    [](const ScratchDir& d) {
                        // In the folder's message, the suggested pattern is taken from the
                        // pictures inside it. The empty folder in the next case gets
                        // frame_%04d.png instead.
                        make_dir(d, "shots");
                        pictures(d, "shots/take_%04d.png", 1, 3);
                    },
                    {"run", "velloran", "shots", "out.y4m"},
                    1,
                    {"is a folder", "shots/take_%04d.png"}},
        MessageCase{"empty_folder_as_input",
                    [](const ScratchDir& d) { make_dir(d, "empty"); },
                    {"run", "velloran", "empty", "out.y4m"},
                    1,
                    {"is a folder", "empty/frame_%04d.png"}},
        MessageCase{"output_format_against_extension",
                    nullptr,
                    {"run", "velloran", "in.png", "out.mp4", "--output-format", "y4m"},
                    1,
                    {"ends in .mp4, a video name", "--output-format says Y4M"}},
        MessageCase{"frei0r_effect_given_to_run",
                    nullptr,
                    {"run", DRAVIK_EFFECT_PATH, "in.png", "out.png"},
                    1,
                    {"a frei0r effect", "kerbastel.so", "filter-host run kerbastel IN OUT"}},
        MessageCase{
            "unsupported_colour_space",
            [](const ScratchDir& d) {
                // Only a header is written, because the message concerns its C411 tag and no frame
                // is needed.
                write_file(d.path("c411.y4m"), "YUV4MPEG2 W4 H4 F25:1 C411\n");
            },
            {"run", "velloran", "c411.y4m", "out.y4m"},
            1,
            {"unsupported colour space C411", "supported: mono, 420jpeg", "-pix_fmt yuv444p"}}),
    [](const auto& info) { return std::string(info.param.label); });

// GStreamer's hyphens, scripts' underscores and the US spelling name the
// same control as the table's English name.
TEST(ControlSpellings, OtherSpellingsSetTheSameControl) {
    ScratchDir dir;
    // Runs the line-sharpen plug-in on the sample with the given tracks and returns the output's
    // bytes. Reusing an output name overwrites the earlier file.
    const auto filtered = [&](const std::vector<std::string>& tracks, const std::string& out) {
        std::vector<std::string> args = {"run", LINE_SHARPEN_PLUGIN_PATH,
                                         SAMPLES_DIR "/anime_eileen.png", dir.path(out)};
        for (const auto& track : tracks) {
            args.insert(args.end(), {"--track", track});
        }
        const HostResult r = run_host(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return read_file(dir.path(out));
    };
    // The unfiltered output is the baseline that every setting below must differ from.
    const std::string unchanged = filtered({}, "default.png");
    for (const auto& [canonical, others] :
         {std::pair{std::string("brightness threshold=0"),
                    std::vector<std::string>{"brightness-threshold=0", "Brightness_Threshold=0"}},
          std::pair{
              std::string("colour-difference threshold=0"),
              std::vector<std::string>{"color-difference=0", "color difference threshold=0"}}}) {
        // If the canonical setting left the picture unchanged, equal outputs from the other
        // spellings would prove nothing.
        const std::string expected = filtered({canonical}, "canonical.png");
        EXPECT_TRUE(expected != unchanged) << canonical << " changes nothing on the sample";
        for (const auto& other : others) {
            // Each spelling must give the same bytes, including "color-difference", which leaves
            // out the last word of the name.
            EXPECT_TRUE(filtered({other}, "other.png") == expected) << other;
        }
    }
}

}  // namespace
