// SPDX-License-Identifier: GPL-2.0-or-later
// The host reads the table's words and shows its texts as Shift-JIS.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/declaration.h"
#include "line_sharpen/process_frame.h"
#include "tests/support/expected_tables.h"

namespace {

// Decodes a code page 932 text into UTF-8; fails the test on bytes that are
// not valid Shift-JIS.
std::string cp932_to_utf8(const char* text) {
    // iconv_open signals failure by returning (iconv_t)-1 with errno set; the check fails the test
    // and the early return avoids using that handle.
    iconv_t converter = iconv_open("UTF-8", "CP932");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << std::strerror(errno);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::string input(text);
    // Each CP932 character takes at least one input byte and at most four UTF-8 bytes, so four
    // bytes per input byte plus four spare leave room for the whole output in one iconv call.
    std::string output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    // iconv advances in and out and shrinks the counts it is given; it returns (size_t)-1 when it
    // meets a byte sequence that is not CP932.
    const std::size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
    iconv_close(converter);
    EXPECT_NE(converted, static_cast<std::size_t>(-1)) << "not CP932: " << text;
    // Trims the buffer to the bytes actually written, which after a failure is the part decoded
    // before the bad sequence.
    output.resize(output.size() - out_left);
    return output;
}

TEST(FilterTable, SameAddressOnEveryCall) {
    // declared_table is a variable template, so every use names the same object and its address
    // cannot differ between reads.
    FilterTable* first = &filter_skeleton::declared_table<line_sharpen::declaration>;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(&filter_skeleton::declared_table<line_sharpen::declaration>, first);
    EXPECT_EQ(&filter_skeleton::declared_table<line_sharpen::declaration>, first);
}

TEST(FilterTable, TextsDecodeFromShiftJis) {
    const FilterTable& table = filter_skeleton::declared_table<line_sharpen::declaration>;
    const win32_host::ExpectedTable& expected = win32_host::line_sharpen_table();
    // These counts are asserted first so that indexing the name arrays by the expected sizes below
    // stays within them.
    ASSERT_EQ(table.track_count, static_cast<int32_t>(expected.tracks.size()));
    ASSERT_EQ(table.check_count, static_cast<int32_t>(expected.checks.size()));
    // Pairs of the table's Shift-JIS bytes and the UTF-8 text they must decode to.
    std::vector<std::pair<const char*, const char*>> texts = {
        {table.display_name, expected.display_name},
        {table.info_text, expected.utf8_info_text},
    };
    for (std::size_t k = 0; k < expected.tracks.size(); ++k) {
        texts.emplace_back(table.track_names[k], expected.tracks[k].utf8_name);
    }
    for (std::size_t k = 0; k < expected.checks.size(); ++k) {
        texts.emplace_back(table.check_names[k], expected.checks[k].utf8_name);
    }
    for (const auto& [bytes, readable] : texts) {
        SCOPED_TRACE(readable);
        // A null name would reach std::string's constructor inside cp932_to_utf8, so it stops the
        // test first.
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(cp932_to_utf8(bytes), readable);
    }
}

// Every word of the table, texts byte for byte and the words that must be 0.
TEST(FilterTable, MatchesTheExpectedTable) {
    const FilterTable& table = filter_skeleton::declared_table<line_sharpen::declaration>;
    // table_problems describes each mismatch as one message; an empty list means every word
    // agrees.
    EXPECT_EQ(win32_host::table_problems(table, win32_host::line_sharpen_table()),
              std::vector<std::string>{});
    // The process entry must be this declaration's own instantiation of process_frame.
    EXPECT_EQ(table.process, &filter_skeleton::process_frame<line_sharpen::declaration>);
}

}  // namespace
