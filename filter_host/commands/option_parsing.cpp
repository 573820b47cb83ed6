// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/commands/option_parsing.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "filter_host/frame_limits.h"
#include "filter_host/host_error.h"

namespace filter_host {
namespace {

// The largest numerator or denominator of a frame rate, as a Y4M header
// holds it, and the largest start number of a picture sequence.
constexpr long long max_rate_part = std::numeric_limits<int>::max();
constexpr long long max_start_number = std::numeric_limits<int>::max();

}  // namespace

// Parses the whole text with std::from_chars, which takes no leading spaces or '+', so "12a" stops
// at 'a' and is refused as not a number; an overflow of long long is reported before that general
// check so that it gets the "too large" message. For example, "-3" with lowest 1 parses but falls
// outside the range.
long long parse_count(const std::string& text, const std::string& option, long long lowest,
                      long long highest) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    const std::string subject = option + " " + text;
    if (ec == std::errc::result_out_of_range) {
        fail(subject, "too large; at most " + std::to_string(highest));
    }
    // Empty text also fails here, so an option given with no value is never read as 0.
    if (ec != std::errc() || ptr != end || text.empty()) {
        fail(subject, "not a number");
    }
    if (value < lowest || value > highest) {
        fail(subject,
             "out of range; allowed: " + std::to_string(lowest) + ".." + std::to_string(highest));
    }
    return value;
}

// Splits at the first '/' or ':'; "25" becomes 25/1 and "30000:1001" becomes 30000/1001.
FrameRate parse_frame_rate(const std::string& text) {
    const std::string subject = "--frame-rate " + text;
    const size_t slash = text.find_first_of("/:");
    const std::string frames = text.substr(0, slash);
    // With no separator the denominator is "1", so a whole number is a rate over one second.
    const std::string seconds = slash == std::string::npos ? "1" : text.substr(slash + 1);
    long long parts[2] = {};
    const std::string* texts[2] = {&frames, &seconds};
    for (int i = 0; i < 2; ++i) {
        const char* end = texts[i]->data() + texts[i]->size();
        const auto [ptr, ec] = std::from_chars(texts[i]->data(), end, parts[i]);
        // The size test counts only for a part that parsed completely, so "99999999999x" is
        // reported as not a frame rate rather than too large.
        if (ec == std::errc::result_out_of_range ||
            (ec == std::errc() && ptr == end && parts[i] > max_rate_part)) {
            fail(subject, "too large; each part at most " + std::to_string(max_rate_part));
        }
        // Zero and negative parts are refused here, as in "0/1" or "-5".
        if (ec != std::errc() || ptr != end || texts[i]->empty() || parts[i] <= 0) {
            // clang-format off
            fail(subject,
                 "not a frame rate; expected frames per second as a positive whole number or fraction, such as 25 or 30000/1001");
            // clang-format on
        }
    }
    // Each part now lies in 1..max_rate_part, so the narrowing to int keeps its value.
    return {static_cast<int>(parts[0]), static_cast<int>(parts[1])};
}

FrameSize parse_frame_size(const std::string& text, unsigned long long max_pixels) {
    FrameSize size;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // The width must be followed at once by 'x' or 'X'; in "1920x1080" x points at the 'x', while
    // in "1920" x equals end and has_x is false.
    auto [x, ec1] = std::from_chars(begin, end, size.width);
    const bool has_x = ec1 == std::errc() && x < end && (*x == 'x' || *x == 'X');
    // Without an 'x' a result carrying an error stands in for the height parse, so the single
    // check below refuses it.
    auto [rest, ec2] = has_x ? std::from_chars(x + 1, end, size.height)
                             : std::from_chars_result{x, std::errc::invalid_argument};
    // Zero sizes such as "0x480" fail here, before the pixel limit is checked.
    if (!has_x || ec2 != std::errc() || rest != end || size.width <= 0 || size.height <= 0) {
        fail("--size " + text, "expected WIDTHxHEIGHT, both positive");
    }
    // Both sides are positive at this point, so the casts to uint64_t keep their values.
    if (const auto fault = frame_size_fault(static_cast<uint64_t>(size.width),
                                            static_cast<uint64_t>(size.height), max_pixels)) {
        fail("--size " + text, *fault);
    }
    return size;
}

int parse_threads(const std::string& text) {
    return static_cast<int>(parse_count(text, "--threads", 1, max_threads));
}

// Only options whose text is non-empty are overwritten; the others keep the values already in
// `options`.
void finish_run_options(const RunText& text, RunOptions& options) {
    if (!text.threads.empty()) {
        options.threads = parse_threads(text.threads);
    }
    if (!text.max_pixels.empty()) {
        // The lowest allowed value is 1, so the conversion to unsigned keeps the value.
        options.max_pixels = static_cast<unsigned long long>(
            parse_count(text.max_pixels, "--max-pixels", 1, std::numeric_limits<long long>::max()));
    }
    if (!text.input_format.empty()) {
        options.input_format = parse_kind(text.input_format, "--input-format");
    }
    if (!text.output_format.empty()) {
        options.output_format = parse_kind(text.output_format, "--output-format");
    }
    // Zero is allowed as a start number.
    if (!text.start_number.empty()) {
        options.start_number = static_cast<long>(
            parse_count(text.start_number, "--start-number", 0, max_start_number));
    }
    if (!text.frame_rate.empty()) {
        options.frame_rate = parse_frame_rate(text.frame_rate);
    }
}

void finish_input_size(const RunText& text, RunOptions& options) {
    if (!text.size.empty()) {
        // Reads options.max_pixels, so finish_run_options must run first for --max-pixels to limit
        // the size.
        options.size = parse_frame_size(text.size, options.max_pixels);
    }
}

}  // namespace filter_host
