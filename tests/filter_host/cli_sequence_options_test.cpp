// SPDX-License-Identifier: GPL-2.0-or-later
// Where numbered picture sequences start (--start-number) and the frame
// rate a Y4M output gets from pictures or raw YC48 (--frame-rate), through
// the built host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// in_%03d.png: picture n is flat grey of value 10 * n + 5, so that every
// output tells which input picture it came from.
constexpr char input_pattern[] = "in_%03d.png";

// Picture 3, for example, is grey 35. The largest number any test gives this is 20, which gives
// 205, within 8 bits.
int grey_of(int number) {
    return 10 * number + 5;
}

// Pads to three digits like the %03d of input_pattern; for example, 7 gives "in_007.png". Numbers
// of more than three digits are used as they are.
std::string input_name(int number) {
    std::string digits = std::to_string(number);
    return "in_" + std::string(3 - std::min<size_t>(3, digits.size()), '0') + digits + ".png";
}

fh::PngPicture grey_picture(int value) {
    // A 4 x 2 grey picture, 8 samples, all of the given value.
    fh::PngPicture picture;
    picture.width = 4;
    picture.height = 2;
    picture.layout = fh::PngLayout::grey;
    picture.samples.assign(8, static_cast<uint16_t>(value));
    return picture;
}

void save_inputs(const ScratchDir& dir, const std::vector<int>& numbers) {
    for (const int n : numbers) {
        save_png(dir.path(input_name(n)), grey_picture(grey_of(n)));
    }
}

// The names of the directory's entries that start with `prefix`.
std::vector<std::string> entries_starting(const ScratchDir& dir, const std::string& prefix) {
    // Keeps dir.entries()'s order, so the caller's comparison needs its expected list in that same
    // order.
    std::vector<std::string> names;
    for (const std::string& name : dir.entries()) {
        if (name.starts_with(prefix)) {
            names.push_back(name);
        }
    }
    return names;
}

struct StartCase {
    // label names the instance. inputs are created before the run, and one.png always exists as
    // well.
    const char* label;
    std::vector<int> inputs;  // the numbers of in_%03d.png that exist
    const char* input;        // in_%03d.png, or one.png (a single picture of grey_of(20))
    const char* output;       // a numbered name with %d
    std::vector<std::string> options;
    // Each output picture by its number, with the input picture it holds.
    std::vector<std::pair<int, int>> written;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.label;
}

class StartNumber : public testing::TestWithParam<StartCase> {};

TEST_P(StartNumber, ReadsAndWritesThePicturesItNames) {
    // After the run, standard error must be empty. Each listed output must exist and hold the grey
    // of its source picture, and no other file may start with the output stem.
    const StartCase& c = GetParam();
    ScratchDir dir;
    save_inputs(dir, c.inputs);
    save_png(dir.path("one.png"), grey_picture(grey_of(20)));
    std::vector<std::string> args = {"run", PROBE_PLUGIN_PATH, dir.path(c.input),
                                     dir.path(c.output)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostResult r = run_host(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> expected_names;
    const std::string pattern = c.output;
    // The stem is the text before '%'; for "out_%d.png" that is "out_". Expected names are stem,
    // number and ".png", so the output pattern must have the form stem%d.png.
    const std::string stem = pattern.substr(0, pattern.find('%'));
    for (const auto& [number, from] : c.written) {
        const std::string name = stem + std::to_string(number) + ".png";
        expected_names.push_back(name);
        ASSERT_TRUE(file_exists(dir.path(name))) << name;
        const fh::PngPicture picture = load_png(dir.path(name));
        EXPECT_EQ(picture.samples, grey_picture(grey_of(from)).samples) << name;
    }
    // Sorted to match the order entries_starting returns.
    std::sort(expected_names.begin(), expected_names.end());
    EXPECT_EQ(entries_starting(dir, stem), expected_names) << "no other picture is written";
}

// In the default case, inputs 2, 3 and 4 are read and 6 is not, because 5 is missing, and the
// outputs are numbered from 1. With --start-number 3, the output numbers follow the input's.
INSTANTIATE_TEST_SUITE_P(
    Sequences, StartNumber,
    testing::Values(StartCase{"by_default_from_the_first_of_0_to_4_into_numbers_from_1",
                              {2, 3, 4, 6},
                              input_pattern,
                              "out_%d.png",
                              {},
                              {{1, 2}, {2, 3}, {3, 4}}},
                    StartCase{"pictures_into_pictures_keep_their_numbers",
                              {2, 3, 4, 6},
                              input_pattern,
                              "out_%d.png",
                              {"--start-number", "3"},
                              {{3, 3}, {4, 4}}},
                    StartCase{"a_start_beyond_the_first_five_numbers",
                              {12, 13, 14},
                              input_pattern,
                              "out_%d.png",
                              {"--start-number", "12"},
                              {{12, 12}, {13, 13}, {14, 14}}},
                    StartCase{"a_start_at_zero_reads_picture_zero",
                              {0, 1},
                              input_pattern,
                              "out_%d.png",
                              {"--start-number", "0"},
                              {{0, 0}, {1, 1}}},
                    StartCase{"a_single_picture_into_a_numbered_output",
                              {},
                              "one.png",
                              "out_%d.png",
                              {"--start-number", "250"},
                              {{250, 20}}}),
    [](const auto& info) { return std::string(info.param.label); });

struct RateCase {
    const char* label;
    std::vector<std::string> options;
    std::string rate_token;  // the F tag the Y4M output carries
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.label;
}

// The header's F tag, or "" when there is none.
std::string rate_token(const fh::Y4mHeader& header) {
    // Returns the first token that starts with F.
    for (const std::string& token : header.tokens) {
        if (token.starts_with("F")) {
            return token;
        }
    }
    return "";
}

class OutputFrameRate : public testing::TestWithParam<RateCase> {};

TEST_P(OutputFrameRate, PicturesAndRawFramesBecomeAClipAtTheRateGiven) {
    // Pictures 10 to 12 go into a Y4M clip at the case's rate. The clip goes to raw YC48, which
    // has no rate, and back to Y4M with the same options, and both Y4M files must carry the same F
    // tag and three frames.
    const RateCase& c = GetParam();
    ScratchDir dir;
    const std::vector<int> numbers = {10, 11, 12};
    save_inputs(dir, numbers);
    std::vector<std::string> args = {
        "run", PROBE_PLUGIN_PATH, dir.path(input_pattern), dir.path("clip.y4m"), "--start-number",
        "10"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    HostResult r = run_host(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Y4mContents clip = load_y4m(dir.path("clip.y4m"));
    EXPECT_EQ(rate_token(clip.header), c.rate_token);
    EXPECT_EQ(clip.frames.size(), numbers.size());

    // Raw YC48 carries no rate either: it gets the same one.
    r = run_host({"run", PROBE_PLUGIN_PATH, dir.path("clip.y4m"), dir.path("raw.yc48")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // 4 x 2 is grey_picture's size, given because raw YC48 carries none.
    args = {"run", PROBE_PLUGIN_PATH, dir.path("raw.yc48"), dir.path("again.y4m"), "--size", "4x2"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    r = run_host(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Y4mContents again = load_y4m(dir.path("again.y4m"));
    EXPECT_EQ(rate_token(again.header), c.rate_token);
    EXPECT_EQ(again.frames.size(), numbers.size());
}

// Whole numbers get ":1"; "/" and ":" separators both give the Y4M form. 2147483647 is the largest
// part accepted, as the refusal cases show.
INSTANTIATE_TEST_SUITE_P(
    Rates, OutputFrameRate,
    testing::Values(
        RateCase{"by_default_25", {}, "F25:1"},
        RateCase{"a_whole_number", {"--frame-rate", "50"}, "F50:1"},
        RateCase{"a_fraction", {"--frame-rate", "30000/1001"}, "F30000:1001"},
        RateCase{"a_fraction_as_y4m_writes_it", {"--frame-rate", "24000:1001"}, "F24000:1001"},
        RateCase{"the_largest_parts",
                 {"--frame-rate", "2147483647/2147483647"},
                 "F2147483647:2147483647"}),
    [](const auto& info) { return std::string(info.param.label); });

struct RefusalCase {
    // label names the instance. exit_code and message must match exactly.
    const char* label;
    const char* input;   // in_%03d.png (pictures 1 and 2), one.png or clip.y4m
    const char* output;  // written nowhere: the run is refused
    std::vector<std::string> options;
    int exit_code;
    std::string message;  // standard error after "filter-host: ", with the scratch folder as DIR
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.label;
}

// Replaces every "DIR" with the folder. Moving at past the inserted text keeps a folder path that
// itself contains "DIR" from being replaced again.
std::string with_folder(std::string text, const std::string& folder) {
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, folder);
        at += folder.size();
    }
    return text;
}

class SequenceOptionMistakes : public testing::TestWithParam<RefusalCase> {};

TEST_P(SequenceOptionMistakes, AreRefusedWithOneLineAndWriteNothing) {
    const RefusalCase& c = GetParam();
    // Standard error must be exactly one line, and the folder must list the same entries
    // afterwards.
    ScratchDir dir;
    save_inputs(dir, {1, 2});
    save_png(dir.path("one.png"), grey_picture(grey_of(20)));
    // A hand-made one-frame clip: 2 x 2 pixels in 4:4:4, three 8-bit planes of 4 samples, 12
    // bytes.
    write_file(dir.path("clip.y4m"), "YUV4MPEG2 W2 H2 F30:1 C444\nFRAME\n" + std::string(12, 'x'));
    const std::vector<std::string> before = dir.entries();
    std::vector<std::string> args = {"run", PROBE_PLUGIN_PATH, dir.path(c.input),
                                     dir.path(c.output)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const HostResult r = run_host(args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // dir.path("") stands for DIR. The messages put file names directly after DIR, as in
    // "DIRin_%03d.png".
    EXPECT_EQ(r.err, "filter-host: " + with_folder(c.message, dir.path("")) + "\n");
    EXPECT_EQ(dir.entries(), before) << "nothing is written";
}

const std::string not_a_rate =
    ": not a frame rate; expected frames per second as a positive whole number or fraction, "
    "such as 25 or 30000/1001 (see --help)";

// Every malformed rate gives exit code 2 and the same message after the option and value. In the
// cases listed, exit code 2 goes with values that do not parse or are out of range, and 1 with
// values that do not fit the run.
RefusalCase bad_rate(const char* label, const char* rate) {
    return {label,     "one.png",
            "out.y4m", {"--frame-rate", rate},
            2,         std::string("--frame-rate ") + rate + not_a_rate};
}

INSTANTIATE_TEST_SUITE_P(
    Mistakes, SequenceOptionMistakes,
    testing::Values(
        bad_rate("rate_zero", "0"), bad_rate("rate_negative", "-25"),
        bad_rate("rate_over_zero_seconds", "25/0"), bad_rate("rate_in_words", "ntsc"),
        bad_rate("rate_with_a_decimal_point", "29.97"), bad_rate("rate_without_seconds", "25/"),
        bad_rate("rate_without_frames", "/1001"), bad_rate("rate_of_three_parts", "1/2/3"),
        RefusalCase{"rate_part_beyond_a_y4m_header",
                    "one.png",
                    "out.y4m",
                    {"--frame-rate", "2147483648/1"},
                    2,
                    "--frame-rate 2147483648/1: too large; each part at most 2147483647 "
                    "(see --help)"},
        RefusalCase{
            "rate_for_an_output_without_one",
            "one.png",
            "out.png",
            {"--frame-rate", "30"},
            1,
            "--frame-rate 30: only a Y4M or video output has a frame rate, and the output is "
            "PNG"},
        RefusalCase{"rate_for_a_stream_that_has_one",
                    "clip.y4m",
                    "out.y4m",
                    {"--frame-rate", "30000/1001"},
                    1,
                    "--frame-rate 30000/1001: the input is a Y4M stream, whose own frame timing "
                    "the output keeps"},
        RefusalCase{"start_number_negative",
                    "in_%03d.png",
                    "out.y4m",
                    {"--start-number", "-1"},
                    2,
                    "--start-number -1: out of range; allowed: 0..2147483647 (see --help)"},
        RefusalCase{"start_number_not_a_number",
                    "in_%03d.png",
                    "out.y4m",
                    {"--start-number", "first"},
                    2,
                    "--start-number first: not a number (see --help)"},
        RefusalCase{"start_number_at_a_missing_picture",
                    "in_%03d.png",
                    "out.y4m",
                    {"--start-number", "3"},
                    1,
                    "DIRin_%03d.png: no picture of the sequence exists at --start-number 3 "
                    "(looked for DIRin_003.png)"},
        RefusalCase{"start_number_without_a_sequence",
                    "one.png",
                    "out.png",
                    {"--start-number", "5"},
                    1,
                    "--start-number 5: neither INPUT nor OUTPUT is a numbered picture sequence "
                    "(such as frame_%04d.png)"}),
    [](const auto& info) { return std::string(info.param.label); });

// A numbered output started at the numbers of the input pictures is the
// input itself, and refused before anything is written.
TEST(StartNumberOverlap, AnOutputOverTheInputPicturesIsRefused) {
    // With --start-number 7, "in_00%d.png" names in_007.png, the input's first picture. The run
    // must exit with 1, say it would overwrite the input, and leave that picture byte for byte as
    // it was.
    ScratchDir dir;
    save_inputs(dir, {7, 8});
    const std::string before = read_file(dir.path(input_name(7)));
    const HostResult r = run_host({"run", PROBE_PLUGIN_PATH, dir.path(input_pattern),
                                   dir.path("in_00%d.png"), "--start-number", "7"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("output would overwrite the input file"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.path(input_name(7))), before);
}

}  // namespace
