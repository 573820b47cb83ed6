#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "curvature_smooth/process_frame.h"
#include "host_interface/filter_plugin.h"
#include "tests/curvature_smooth/frame_fixture.h"

namespace curvature_smooth {
namespace {

using testing::make_noise_frame;
using testing::model_smooth;
using testing::TestFrame;

// The bytes the host expects for a readable text: Shift-JIS (code page 932).
std::string cp932(const std::string& utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert to CP932";
        return {};
    }
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* in_ptr = in.data();
    char* out_ptr = out.data();
    size_t in_left = in.size();
    size_t out_left = out.size();
    const size_t converted = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    EXPECT_NE(converted, static_cast<size_t>(-1)) << utf8;
    out.resize(out.size() - out_left);
    return out;
}

TEST(FilterTable, HoldsTheVelloranDefinitionInShiftJis) {
    const FilterTable* t = GetFilterTable();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->flags, 0x00040000u);
    EXPECT_EQ(std::string(t->display_name), cp932("Velloran"));
    EXPECT_EQ(std::string(t->info_text), cp932("Velloranフィルタ version 0.01"));

    struct Track {
        const char* name;
        int32_t def;
        int32_t min;
        int32_t max;
    };
    const Track tracks[] = {{"回数", 4, 1, 32}, {"係数", 20, 1, 100}, {"Mode", 1, 0, 2}};
    ASSERT_EQ(t->track_count, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(tracks[i].name);
        EXPECT_EQ(std::string(t->track_names[i]), cp932(tracks[i].name));
        EXPECT_EQ(t->track_defaults[i], tracks[i].def);
        EXPECT_EQ(t->track_minimums[i], tracks[i].min);
        EXPECT_EQ(t->track_maximums[i], tracks[i].max);
    }
    ASSERT_EQ(t->check_count, 1);
    EXPECT_EQ(std::string(t->check_names[0]), cp932("輝度のみ"));
    EXPECT_EQ(t->check_defaults[0], 1);
    EXPECT_EQ(t->process, &process_frame);
}

TEST(FilterTable, UnusedWordsAreZeroAndTheAddressNeverChanges) {
    const FilterTable* t = GetFilterTable();
    EXPECT_EQ(GetFilterTable(), t);
    EXPECT_EQ(GetFilterTable(), t);
    EXPECT_EQ(t->unused_1, 0);
    EXPECT_EQ(t->unused_2, 0);
    EXPECT_EQ(t->unused_13, 0);
    EXPECT_EQ(t->unused_14, 0);
    EXPECT_EQ(t->unused_15, 0);
    EXPECT_EQ(t->unused_16, 0);
    EXPECT_EQ(t->track_values, nullptr);
    EXPECT_EQ(t->check_values, nullptr);
    EXPECT_EQ(t->unused_19, 0);
    EXPECT_EQ(t->unused_20, 0);
    for (int32_t word : t->unused_22_34) {
        EXPECT_EQ(word, 0);
    }
}

// The built plug-in as the host sees it: load it, take the table from its
// one export and filter a frame with the table's own defaults (4 passes,
// coefficient 0.20, mode 1, luminance only).
TEST(VelloranPlugin, LoadsAndFiltersWithTheDefaults) {
    void* library = dlopen(VELLORAN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using GetTable = FilterTable* (*)();
    const auto get_table = reinterpret_cast<GetTable>(dlsym(library, "GetFilterTable"));
    ASSERT_NE(get_table, nullptr) << dlerror();
    EXPECT_EQ(dlsym(library, "process_frame"), nullptr);

    FilterTable* table = get_table();
    EXPECT_EQ(std::string(table->display_name), "Velloran");
    int32_t tracks[3];
    int32_t checks[1];
    std::memcpy(tracks, table->track_defaults, sizeof tracks);
    std::memcpy(checks, table->check_defaults, sizeof checks);
    FilterTable record = *table;
    record.track_values = tracks;
    record.check_values = checks;

    const TestFrame input = make_noise_frame(20, 11, 24, 21);
    TestFrame edit = input;
    TestFrame work = make_noise_frame(20, 11, 24, 22);
    FrameInfo info = testing::frame_info(edit, work);
    EXPECT_EQ(table->process(&record, &info), 1);
    EXPECT_EQ(info.edit_frame, edit.pixels.data());
    EXPECT_EQ(edit, model_smooth(input, 4, 1, true, 0.20));
    dlclose(library);
}

}  // namespace
}  // namespace curvature_smooth
