// SPDX-License-Identifier: GPL-2.0-or-later
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "curvature_smooth/declaration.h"
#include "curvature_smooth/process_frame.h"
#include "host_interface/filter_plugin.h"
#include "tests/curvature_smooth/model.h"
#include "tests/support/expected_tables.h"

namespace curvature_smooth {
namespace {

using curvature_smooth_test::make_noise_frame;
using curvature_smooth_test::model_smooth;
using curvature_smooth_test::Picture;

// The bytes the host expects for a readable text: Shift-JIS (code page 932).
std::string cp932(const std::string& utf8) {
    // iconv_open returns (iconv_t)-1 when the conversion is unavailable; the test then records a
    // failure and returns an empty string, so the comparisons that follow fail instead of
    // crashing.
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert to CP932";
        return {};
    }
    std::string in = utf8;
    // CP932 uses at most two bytes per character and every UTF-8 character takes at least one
    // byte, so twice the input length plus a little slack holds any result.
    std::string out(in.size() * 2 + 4, '\0');
    char* in_ptr = in.data();
    char* out_ptr = out.data();
    size_t in_left = in.size();
    size_t out_left = out.size();
    // One call converts the whole input; (size_t)-1 means a character with no CP932 form or a full
    // output buffer.
    const size_t converted = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    EXPECT_NE(converted, static_cast<size_t>(-1)) << utf8;
    // out_left counts the bytes iconv left unused, so trimming by it keeps exactly the converted
    // bytes.
    out.resize(out.size() - out_left);
    return out;
}

// Every word of the table, texts byte for byte and the words that must be 0,
// and each text the Shift-JIS encoding of its readable form.
TEST(FilterTable, HoldsTheDefinitionInShiftJis) {
    // declared_table is a variable template, so this address names the single table built for this
    // declaration.
    const FilterTable* t = &filter_skeleton::declared_table<curvature_smooth::declaration>;
    ASSERT_NE(t, nullptr);
    const win32_host::ExpectedTable& expected = win32_host::curvature_smooth_table();
    // table_problems lists one description per mismatching word, so an empty vector means the
    // whole table matches.
    EXPECT_EQ(win32_host::table_problems(*t, expected), std::vector<std::string>{});
    EXPECT_EQ(t->process, &filter_skeleton::process_frame<declaration>);

    EXPECT_EQ(std::string(t->display_name), cp932(expected.display_name));
    EXPECT_EQ(std::string(t->info_text), cp932(expected.utf8_info_text));
    // ASSERT rather than EXPECT, so that the loop below never reads track_names beyond the
    // expected count.
    ASSERT_EQ(t->track_count, static_cast<int32_t>(expected.tracks.size()));
    for (int32_t i = 0; i < t->track_count; ++i) {
        SCOPED_TRACE(expected.tracks[i].utf8_name);
        EXPECT_EQ(std::string(t->track_names[i]), cp932(expected.tracks[i].utf8_name));
    }
    ASSERT_EQ(t->check_count, static_cast<int32_t>(expected.checks.size()));
    EXPECT_EQ(std::string(t->check_names[0]), cp932(expected.checks[0].utf8_name));
}

TEST(FilterTable, TheAddressNeverChanges) {
    const FilterTable* t = &filter_skeleton::declared_table<curvature_smooth::declaration>;
    // Taking the address again must give the same object each time.
    EXPECT_EQ(&filter_skeleton::declared_table<curvature_smooth::declaration>, t);
    EXPECT_EQ(&filter_skeleton::declared_table<curvature_smooth::declaration>, t);
}

// The built plug-in as the host sees it: load it, take the table from its
// one export and filter a frame with the table's own defaults (4 passes,
// coefficient 0.20, mode 1, luminance only).
TEST(LoadedPlugin, LoadsAndFiltersWithTheDefaults) {
    void* library = dlopen(CURVATURE_SMOOTH_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetTable = FilterTable* (*)();
    const auto get_table = reinterpret_cast<GetTable>(dlsym(library, "GetFilterTable"));
    ASSERT_NE(get_table, nullptr) << dlerror();
    // Only GetFilterTable may be exported; the callback is reached solely through the table's
    // process pointer.
    EXPECT_EQ(dlsym(library, "process_frame"), nullptr);

    FilterTable* table = get_table();
    EXPECT_EQ(std::string(table->display_name), win32_host::curvature_smooth_table().display_name);
    // The host hands current values through track_values and check_values, so the defaults are
    // copied into local arrays those pointers name: three tracks and one check, matching the four
    // defaults above.
    int32_t tracks[3];
    int32_t checks[1];
    std::memcpy(tracks, table->track_defaults, sizeof tracks);
    std::memcpy(checks, table->check_defaults, sizeof checks);
    // A copy of the table, so the pointers into local arrays never reach the loaded library's own
    // table.
    FilterTable record = *table;
    record.track_values = tracks;
    record.check_values = checks;

    // 20x11 pixels in a buffer 24 pixels wide; the work frame uses a different seed so that stale
    // content differs from the input.
    const Picture input = make_noise_frame(20, 11, 24, 21);
    Picture edit = input;
    Picture work = make_noise_frame(20, 11, 24, 22);
    FrameInfo info = test_support::frame_info(edit, work);
    EXPECT_EQ(table->process(&record, &info), 1);
    // Four passes is an even count, so the result stays in the buffer edit_frame named on entry.
    EXPECT_EQ(info.edit_frame, edit.pixels.data());
    EXPECT_EQ(edit, model_smooth(input, 4, 1, true, 0.20));
    dlclose(library);
}

}  // namespace
}  // namespace curvature_smooth
