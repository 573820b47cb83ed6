// SPDX-License-Identifier: GPL-2.0-or-later
// Loads the built plug-in the way the host does: by file, through its one
// export, and filters a frame through the table it hands back.
#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/declaration.h"
#include "tests/line_sharpen/line_frames.h"

namespace {

using line_sharpen_test::TestFrame;

// Each test opens the plug-in library afresh and looks up its one export; TearDown closes the
// handle only when dlopen succeeded, because a failed assertion in SetUp leaves it null.
class LoadedPlugin : public testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps
        // the library's symbols out of this process's global lookups.
        handle_ = dlopen(LINE_SHARPEN_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
        // dlsym yields an untyped pointer, cast to the export's signature: no arguments, returning
        // the table.
        get_table_ = reinterpret_cast<FilterTable* (*)()>(dlsym(handle_, "GetFilterTable"));
        ASSERT_NE(get_table_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_) {
            dlclose(handle_);
        }
    }

    void* handle_ = nullptr;
    FilterTable* (*get_table_)() = nullptr;
};

TEST_F(LoadedPlugin, HandsOutOneStaticTable) {
    FilterTable* table = get_table_();
    ASSERT_NE(table, nullptr);
    // A second call must hand back the same pointer.
    EXPECT_EQ(get_table_(), table);
    EXPECT_STREQ(table->display_name, "Dravik");
    EXPECT_EQ(table->track_count, 6);
    EXPECT_EQ(table->check_count, 1);
    ASSERT_NE(table->process, nullptr);
    // The library's own table, not the copy linked into this test.
    EXPECT_NE(table, &filter_skeleton::declared_table<line_sharpen::declaration>);
}

TEST_F(LoadedPlugin, FiltersWithTheRecordsValues) {
    // A copy, so the value pointers can aim at local arrays without writing into the library's
    // table.
    FilterTable record = *get_table_();
    std::array<int32_t, 6> tracks = {200, 80, 5, 100, 200, 3};
    // Check 0 selects sharpening rather than adjustment painting.
    int32_t check = 0;
    record.track_values = tracks.data();
    record.check_values = &check;

    TestFrame loaded(40, 30, 43);
    line_sharpen_test::fill_with_strokes(loaded, 21);
    FrameInfo loaded_info = loaded.info();
    ASSERT_EQ(record.process(&record, &loaded_info), 1);
    // A successful call exchanges the buffer words, so edit_frame now points at the work buffer.
    EXPECT_EQ(loaded_info.edit_frame, loaded.work.pixels.data());

    TestFrame linked(40, 30, 43);
    line_sharpen_test::fill_with_strokes(linked, 21);
    FrameInfo linked_info = linked.info();
    ASSERT_EQ(
        filter_skeleton::declared_table<line_sharpen::declaration>.process(&record, &linked_info),
        1);

    EXPECT_EQ(loaded.work, linked.work);
    // Fails if neither path changed any pixel, which would make the comparison above pass
    // trivially.
    EXPECT_NE(loaded.work, loaded.edit);
}

}  // namespace
