// SPDX-License-Identifier: GPL-2.0-or-later
// Files that declare frames far beyond the host's pixel limit, through the
// built binary: refused with one line naming the file and the limit, before
// memory for the frame is taken, and with no output left behind. The limit
// itself can be raised on the command line.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "host_process.h"

namespace robustness {
namespace {

using namespace std::chrono_literals;

// The host's default limit is 2^26 pixels; 8193 x 8192 lies just above it,
// small enough that a host which allocated first would show it in its
// memory, unlike 100000 x 100000, which no allocator would grant.
constexpr const char* just_above_limit = "8193x8192";
constexpr unsigned long long just_above_limit_pixels = 8193ull * 8192ull;

// Beyond what the host takes to start at all (its libraries, and under the
// sanitizers their shadow memory): less than one 8193 x 8192 frame in any
// form, 100 MB as 4:2:0 bytes, 400 MB in the host's pixels.
constexpr long most_memory_for_a_refusal_kb = 64 * 1024;

// The peak memory of the host printing its version, measured once.
long starting_memory_kb() {
    static const long kb = [] {
        ScratchDir dir;
        write_file(dir.path("empty"), "");
        return run_host({"--version"}, dir.path("empty"), dir.path("stdout"), 120s).peak_rss_kb;
    }();
    return kb;
}

std::string big_endian32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return big_endian32(static_cast<uint32_t>(data.size())) + body + big_endian32(crc);
}

// A well-formed PNG header for an 8-bit RGB picture of the given size,
// followed by a token of pixel data: only the declaration is large.
std::string png_declaring(uint32_t width, uint32_t height) {
    const std::string ihdr =
        big_endian32(width) + big_endian32(height) + std::string("\x08\x02\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) +
           png_chunk("IEND", "");
}

std::string y4m_declaring(const std::string& width, const std::string& height) {
    return "YUV4MPEG2 W" + width + " H" + height + " F25:1 Ip C420jpeg\nFRAME\n" +
           std::string(64, '\x80');
}

struct OversizeCase {
    const char* label;
    std::string bytes;
    const char* input_name;  // "-" feeds the file on standard input
    const char* output_name;
    const char* declared;  // "WxH" as the message must name it
};

void PrintTo(const OversizeCase& c, std::ostream* os) {
    *os << c.label;
}

class OversizeFile : public testing::TestWithParam<OversizeCase> {};

TEST_P(OversizeFile, IsRefusedByNameBeforeTakingMemoryAndLeavesNoOutput) {
    const OversizeCase& c = GetParam();
    ScratchDir dir;
    const std::string input = dir.path(std::string(c.input_name) == "-" ? "in.y4m" : c.input_name);
    write_file(input, c.bytes);
    ScratchDir out_dir;
    const std::string output = out_dir.path(c.output_name);
    const std::string input_arg = std::string(c.input_name) == "-" ? "-" : input;

    const HostEnd end =
        run_host({"run", "-q", "--threads", "2", CURVATURE_SMOOTH_PLUGIN_PATH, input_arg, output},
                 input, dir.path("stdout"), 120s);

    ASSERT_FALSE(end.timed_out);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exit_code, 1);
    // One line that says what is wrong and how to get past it.
    EXPECT_EQ(end.err.rfind("filter-host: ", 0), 0u) << end.err;
    EXPECT_EQ(end.err.find('\n'), end.err.size() - 1) << end.err;
    EXPECT_NE(end.err.find(c.declared), std::string::npos) << end.err;
    EXPECT_NE(end.err.find("--max-pixels"), std::string::npos) << end.err;
    EXPECT_LT(end.peak_rss_kb, starting_memory_kb() + most_memory_for_a_refusal_kb);
    EXPECT_TRUE(out_dir.entries().empty()) << "an output or temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Declared, OversizeFile,
    testing::Values(OversizeCase{"y4m_100000x100000", y4m_declaring("100000", "100000"), "in.y4m",
                                 "out.y4m", "100000x100000"},
                    OversizeCase{"y4m_just_above_the_limit", y4m_declaring("8193", "8192"),
                                 "in.y4m", "out.y4m", just_above_limit},
                    OversizeCase{"y4m_on_standard_input", y4m_declaring("100000", "100000"), "-",
                                 "out.y4m", "100000x100000"},
                    OversizeCase{"png_100000x100000", png_declaring(100000, 100000), "in.png",
                                 "out.png", "100000x100000"},
                    OversizeCase{"png_just_above_the_limit", png_declaring(8193, 8192), "in.png",
                                 "out.png", just_above_limit}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(OversizeFile, TheLimitCanBeRaised) {
    ScratchDir dir;
    const std::string input = dir.path("in.y4m");
    const std::string header = "YUV4MPEG2 W8193 H8192 F25:1 Ip C420jpeg\n";
    write_file(input,
               header);  // the header alone: refused for having no frames once the size is allowed
    const std::string output = dir.path("out.y4m");

    const HostEnd refused = run_host({"run", "-q", CURVATURE_SMOOTH_PLUGIN_PATH, input, output},
                                     input, dir.path("stdout"), 120s);
    EXPECT_EQ(refused.exit_code, 1) << refused.err;

    const HostEnd raised =
        run_host({"run", "-q", "--max-pixels", std::to_string(just_above_limit_pixels),
                  CURVATURE_SMOOTH_PLUGIN_PATH, input, output},
                 input, dir.path("stdout"), 120s);
    EXPECT_EQ(raised.exit_code, 1);
    EXPECT_EQ(raised.err, "filter-host: " + input + ": holds no frames\n");
}

}  // namespace
}  // namespace robustness
