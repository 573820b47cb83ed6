// The host reads the table's words and shows its texts as Shift-JIS.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/process_frame.h"

namespace {

// Decodes a code page 932 text into UTF-8; fails the test on bytes that are
// not valid Shift-JIS.
std::string cp932_to_utf8(const char* text)
{
    iconv_t converter = iconv_open("UTF-8", "CP932");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << std::strerror(errno);
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string input(text);
    std::string output(input.size() * 4 + 4, '\0');
    char* in = input.data();
    std::size_t in_left = input.size();
    char* out = output.data();
    std::size_t out_left = output.size();
    const std::size_t converted = iconv(converter, &in, &in_left, &out, &out_left);
    iconv_close(converter);
    EXPECT_NE(converted, static_cast<std::size_t>(-1)) << "not CP932: " << text;
    output.resize(output.size() - out_left);
    return output;
}

TEST(FilterTable, SameAddressOnEveryCall)
{
    FilterTable* first = GetFilterTable();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetFilterTable(), first);
    EXPECT_EQ(GetFilterTable(), first);
}

TEST(FilterTable, TextsDecodeFromShiftJis)
{
    const FilterTable& table = *GetFilterTable();
    ASSERT_EQ(table.track_count, 6);
    ASSERT_EQ(table.check_count, 1);
    const struct {
        const char* bytes;
        const char* readable;
    } texts[] = {
        {table.display_name, "Dravik"},
        {table.info_text, "Dravikフィルタ version 0.01"},
        {table.track_names[0], "明度閾値"},
        {table.track_names[1], "色差閾値"},
        {table.track_names[2], "差分閾値"},
        {table.track_names[3], "明Gain"},
        {table.track_names[4], "暗Gain"},
        {table.track_names[5], "Offset"},
        {table.check_names[0], "調整モード"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.readable);
        ASSERT_NE(t.bytes, nullptr);
        EXPECT_EQ(cp932_to_utf8(t.bytes), t.readable);
    }
}

TEST(FilterTable, TracksChecksAndCallback)
{
    const FilterTable& table = *GetFilterTable();
    EXPECT_EQ(table.flags, 0x00040000u);
    const struct {
        std::int32_t defaults, minimum, maximum;
    } tracks[] = {{160, 0, 255}, {60, 0, 128}, {10, 0, 64}, {64, 0, 256}, {128, 0, 256}, {0, -128, 127}};
    ASSERT_EQ(table.track_count, 6);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(table.track_defaults[k], tracks[k].defaults);
        EXPECT_EQ(table.track_minimums[k], tracks[k].minimum);
        EXPECT_EQ(table.track_maximums[k], tracks[k].maximum);
    }
    ASSERT_EQ(table.check_count, 1);
    EXPECT_EQ(table.check_defaults[0], 0);
    EXPECT_EQ(table.process, &line_sharpen::process_frame);
}

TEST(FilterTable, EveryUnusedWordIsZero)
{
    const FilterTable& table = *GetFilterTable();
    const std::int32_t unused[] = {table.unused_1,  table.unused_2,  table.unused_13, table.unused_14,
                                   table.unused_15, table.unused_16, table.unused_19, table.unused_20};
    for (std::int32_t word : unused)
        EXPECT_EQ(word, 0);
    for (std::int32_t word : table.unused_22_34)
        EXPECT_EQ(word, 0);
    EXPECT_EQ(table.track_values, nullptr);
    EXPECT_EQ(table.check_values, nullptr);
}

}  // namespace
