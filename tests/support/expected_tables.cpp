// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/support/expected_tables.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace win32_host {

namespace {

#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
// The host reads these byte offsets; the header must put the fields there.
static_assert(offsetof(FilterTable, flags) == 0);
static_assert(offsetof(FilterTable, display_name) == 12);
static_assert(offsetof(FilterTable, track_count) == 16);
static_assert(offsetof(FilterTable, track_names) == 20);
static_assert(offsetof(FilterTable, track_defaults) == 24);
static_assert(offsetof(FilterTable, track_minimums) == 28);
static_assert(offsetof(FilterTable, track_maximums) == 32);
static_assert(offsetof(FilterTable, check_count) == 36);
static_assert(offsetof(FilterTable, check_names) == 40);
static_assert(offsetof(FilterTable, check_defaults) == 44);
static_assert(offsetof(FilterTable, process) == 48);
static_assert(offsetof(FilterTable, track_values) == 68);
static_assert(offsetof(FilterTable, check_values) == 72);
static_assert(offsetof(FilterTable, info_text) == 84);
static_assert(offsetof(FrameInfo, edit_frame) == 4);
static_assert(offsetof(FrameInfo, work_frame) == 8);
static_assert(offsetof(FrameInfo, width) == 12);
static_assert(offsetof(FrameInfo, height) == 16);
static_assert(offsetof(FrameInfo, buffer_width) == 20);
static_assert(offsetof(PixelYC, cb) == 2 && offsetof(PixelYC, cr) == 4);
#endif

// Renders a C string for a problem message, keeping printable ASCII as is and writing every other
// byte, plus backslash and double quote, as a two-digit hex escape. For example, the bytes a,
// 0x22, b, 0x83 give "a\x22b\x83" in quotes, and a null pointer gives (null) with no quotes.
std::string quoted_bytes(const char* text) {
    if (text == nullptr) {
        return "(null)";
    }
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0x20 && *p < 0x7f && *p != '\\' && *p != '"') {
            out += static_cast<char>(*p);
        } else {
            // Eight bytes hold the four characters of the escape plus the terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", *p);
            out += escaped;
        }
    }
    return out + "\"";
}

void expect_text(std::vector<std::string>& problems, const std::string& what, const char* actual,
                 const char* expected) {
    // A null actual string counts as a mismatch without reaching strcmp, so a missing field shows
    // up as (null) in the message.
    if (actual == nullptr || std::strcmp(actual, expected) != 0) {
        problems.push_back(what + " is " + quoted_bytes(actual) + ", expected " +
                           quoted_bytes(expected));
    }
}

// Both sides are widened to int64_t, so int32 table fields, sizes and pointer-sized zeros can
// share one check.
void expect_value(std::vector<std::string>& problems, const std::string& what, int64_t actual,
                  int64_t expected) {
    if (actual != expected) {
        problems.push_back(what + " is " + std::to_string(actual) + ", expected " +
                           std::to_string(expected));
    }
}

void expect_null(std::vector<std::string>& problems, const std::string& what, const void* actual) {
    if (actual != nullptr) {
        problems.push_back(what + " is not 0");
    }
}

// Compares the table's track count and its four parallel arrays against the expected list, one
// problem line per differing field.
void check_tracks(std::vector<std::string>& problems, const FilterTable& table,
                  const std::vector<ExpectedTrack>& tracks) {
    const int32_t count = static_cast<int32_t>(tracks.size());
    expect_value(problems, "track_count", table.track_count, count);
    // A count mismatch is reported twice, once by expect_value and once here. The early return
    // keeps the loop from indexing arrays whose length does not match the expected list.
    if (table.track_count != count || table.track_names == nullptr ||
        table.track_defaults == nullptr || table.track_minimums == nullptr ||
        table.track_maximums == nullptr) {
        problems.push_back("track arrays missing or of the wrong length");
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        // Problem labels are zero-based, so the first track is reported as track 0.
        const std::string track = "track " + std::to_string(k);
        expect_text(problems, track + " name", table.track_names[k], tracks[k].name);
        expect_value(problems, track + " default", table.track_defaults[k],
                     tracks[k].default_value);
        expect_value(problems, track + " minimum", table.track_minimums[k], tracks[k].minimum);
        expect_value(problems, track + " maximum", table.track_maximums[k], tracks[k].maximum);
    }
}

// Works like check_tracks, with only the name and default arrays for checkboxes.
void check_checks(std::vector<std::string>& problems, const FilterTable& table,
                  const std::vector<ExpectedCheck>& checks) {
    const int32_t count = static_cast<int32_t>(checks.size());
    expect_value(problems, "check_count", table.check_count, count);
    if (table.check_count != count || table.check_names == nullptr ||
        table.check_defaults == nullptr) {
        problems.push_back("check arrays missing or of the wrong length");
        return;
    }
    for (int32_t k = 0; k < count; ++k) {
        const std::string check = "check " + std::to_string(k);
        expect_text(problems, check + " name", table.check_names[k], checks[k].name);
        expect_value(problems, check + " default", table.check_defaults[k],
                     checks[k].default_value);
    }
}

// The labels use the table's 32-bit word index, which raw_word_problems also uses, so both reports
// point at the same slot. track_values and check_values are included because the table must leave
// them null.
void check_unused_words(std::vector<std::string>& problems, const FilterTable& table) {
    expect_value(problems, "word 1", table.unused_1, 0);
    expect_value(problems, "word 2", table.unused_2, 0);
    expect_value(problems, "word 13", table.unused_13, 0);
    expect_value(problems, "word 14", table.unused_14, 0);
    expect_value(problems, "word 15", table.unused_15, 0);
    expect_value(problems, "word 16", table.unused_16, 0);
    expect_null(problems, "word 17 (track_values)", table.track_values);
    expect_null(problems, "word 18 (check_values)", table.check_values);
    expect_value(problems, "word 19", table.unused_19, 0);
    expect_value(problems, "word 20", table.unused_20, 0);
    // Words 22 through 34 are the last thirteen words of the 35-word table.
    for (int k = 0; k < 13; ++k) {
        expect_value(problems, "word " + std::to_string(22 + k), table.unused_22_34[k], 0);
    }
}

}  // namespace

// Built once on first call and returned by reference, so callers may keep the reference for the
// whole run. Each track entry holds a byte-escaped name, a readable form of the name, and three
// numbers. Each checkbox entry holds the same two name forms and one number.
const ExpectedTable& line_sharpen_table() {
    static const ExpectedTable table{
        "kerbastel",
        "Dravik",
        "Dravik\x83\x74\x83\x42\x83\x8b\x83\x5e version 0.01",
        "Dravikフィルタ version 0.01",
        {
            {"\x96\xbe\x93\x78\xe8\x87\x92\x6c", "明度閾値", 160, 0, 255},
            {"\x90\x46\x8d\xb7\xe8\x87\x92\x6c", "色差閾値", 60, 0, 128},
            {"\x8d\xb7\x95\xaa\xe8\x87\x92\x6c", "差分閾値", 10, 0, 64},
            {"\x96\xbe"
             "Gain",
             "明Gain", 64, 0, 256},
            {"\x88\xc3"
             "Gain",
             "暗Gain", 128, 0, 256},
            {"Offset", "Offset", 0, -128, 127},
        },
        {{"\x92\xb2\x90\xae\x83\x82\x81\x5b\x83\x68", "調整モード", 0}},
    };
    return table;
}

// Follows the same layout as line_sharpen_table, with three tracks and one checkbox.
const ExpectedTable& curvature_smooth_table() {
    static const ExpectedTable table{
        "velloran",
        "Velloran",
        "Velloran\x83\x74\x83\x42\x83\x8b\x83\x5e version 0.01",
        "Velloranフィルタ version 0.01",
        {
            {"\x89\xf1\x90\x94", "回数", 4, 1, 32},
            {"\x8c\x57\x90\x94", "係数", 20, 1, 100},
            {"Mode", "Mode", 1, 0, 2},
        },
        {{"\x8b\x50\x93\x78\x82\xcc\x82\xdd", "輝度のみ", 1}},
    };
    return table;
}

// Gathers every field mismatch rather than stopping at the first, so an empty vector means the
// table matched. flags must equal FILTER_FLAG_HAS_INFO_TEXT exactly, so any extra bit is reported.
std::vector<std::string> table_problems(const FilterTable& table, const ExpectedTable& expected) {
    std::vector<std::string> problems;
    expect_value(problems, "flags", table.flags, FILTER_FLAG_HAS_INFO_TEXT);
    expect_text(problems, "display_name", table.display_name, expected.display_name);
    check_tracks(problems, table, expected.tracks);
    check_checks(problems, table, expected.checks);
    // Only the presence of process is checked. Its address is not compared with anything.
    if (table.process == nullptr) {
        problems.push_back("process is 0");
    }
    expect_text(problems, "info_text", table.info_text, expected.info_text);
    check_unused_words(problems, table);
    return problems;
}

// Checks the table as the host reads it, as 35 raw 32-bit words. On builds whose pointers are not
// 4 bytes this returns an empty list.
std::vector<std::string> raw_word_problems(const FilterTable& table,
                                           const ExpectedTable& expected) {
    std::vector<std::string> problems;
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
    static_assert(sizeof(FilterTable) == 35 * sizeof(uint32_t));
    uint32_t words[35];
    // Copying into a word array reads the bytes without going through the struct's field types.
    std::memcpy(words, &table, sizeof words);
    const auto address = [](const void* p) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    };
    // Pointer words are filled from the table itself, so the comparison below only catches nonzero
    // values in slots that must be zero. The null test on pointer_words covers the pointers.
    // Entries after index 21 are zero-initialised, which covers words 22 through 34.
    const uint32_t expected_words[35] = {
        FILTER_FLAG_HAS_INFO_TEXT,
        0,
        0,
        address(table.display_name),
        static_cast<uint32_t>(expected.tracks.size()),
        address(table.track_names),
        address(table.track_defaults),
        address(table.track_minimums),
        address(table.track_maximums),
        static_cast<uint32_t>(expected.checks.size()),
        address(table.check_names),
        address(table.check_defaults),
        address(reinterpret_cast<const void*>(table.process)),
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        address(table.info_text),
    };
    // These are the word indices of display_name, the four track arrays, the two check arrays,
    // process and info_text, matching the offsets asserted above divided by four. For example,
    // info_text at 84 is word 21.
    const int pointer_words[] = {3, 5, 6, 7, 8, 10, 11, 12, 21};
    for (int k = 0; k < 35; ++k) {
        if (words[k] != expected_words[k]) {
            // The longest message, "raw word 34 is 0x........, expected 0x........", is about 45
            // characters, which fits in 96.
            char line[96];
            std::snprintf(line, sizeof line, "raw word %d is 0x%08x, expected 0x%08x", k,
                          static_cast<unsigned>(words[k]),
                          static_cast<unsigned>(expected_words[k]));
            problems.push_back(line);
        }
    }
    for (int k : pointer_words) {
        if (words[k] == 0)
            problems.push_back("raw word " + std::to_string(k) + " is a null pointer");
    }
#else
    (void)table;
    (void)expected;
#endif
    return problems;
}

}  // namespace win32_host
