// SPDX-License-Identifier: GPL-2.0-or-later
// The host reads these records word by word, so every field must sit at its
// word's offset: 4 bytes per word on 32-bit builds; on 64-bit builds pointer
// words are 8 bytes and aligned naturally.
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include "host_interface/filter_plugin.h"

namespace {

// Chooses which expected column applies; only 4- and 8-byte pointer builds have expected offsets.
constexpr bool wide_pointers = sizeof(void*) == 8;

// actual is measured with offsetof; the two expected offsets are for 32-bit and 64-bit builds.
struct FieldOffset {
    const char* name;
    std::size_t actual;
    std::size_t offset_32;
    std::size_t offset_64;
};

// Both macros stringify the field for the trace and measure its offset in the record named.
#define FILTER_FIELD(field, o32, o64)                  \
    FieldOffset {                                      \
#field, offsetof(FilterTable, field), o32, o64 \
    }
#define FRAME_FIELD(field, o32, o64)                 \
    FieldOffset {                                    \
#field, offsetof(FrameInfo, field), o32, o64 \
    }

// On 32-bit every word is 4 bytes, so an offset is 4 times the word index. On 64-bit, 4-byte words
// stay packed and pointer words align to 8: unused_16 ends at 112, where track_values begins.
// PixelYC's three 2-byte fields are at 0, 2 and 4 on both.
const FieldOffset record_fields[] = {
    FILTER_FIELD(flags, 0, 0),
    FILTER_FIELD(unused_1, 4, 4),
    FILTER_FIELD(unused_2, 8, 8),
    FILTER_FIELD(display_name, 12, 16),
    FILTER_FIELD(track_count, 16, 24),
    FILTER_FIELD(track_names, 20, 32),
    FILTER_FIELD(track_defaults, 24, 40),
    FILTER_FIELD(track_minimums, 28, 48),
    FILTER_FIELD(track_maximums, 32, 56),
    FILTER_FIELD(check_count, 36, 64),
    FILTER_FIELD(check_names, 40, 72),
    FILTER_FIELD(check_defaults, 44, 80),
    FILTER_FIELD(process, 48, 88),
    FILTER_FIELD(unused_13, 52, 96),
    FILTER_FIELD(unused_14, 56, 100),
    FILTER_FIELD(unused_15, 60, 104),
    FILTER_FIELD(unused_16, 64, 108),
    FILTER_FIELD(track_values, 68, 112),
    FILTER_FIELD(check_values, 72, 120),
    FILTER_FIELD(unused_19, 76, 128),
    FILTER_FIELD(unused_20, 80, 132),
    FILTER_FIELD(info_text, 84, 136),
    FILTER_FIELD(unused_22_34, 88, 144),
    FRAME_FIELD(unused_0, 0, 0),
    FRAME_FIELD(edit_frame, 4, 8),
    FRAME_FIELD(work_frame, 8, 16),
    FRAME_FIELD(width, 12, 24),
    FRAME_FIELD(height, 16, 28),
    FRAME_FIELD(buffer_width, 20, 32),
    FieldOffset{"y", offsetof(PixelYC, y), 0, 0},
    FieldOffset{"cb", offsetof(PixelYC, cb), 2, 2},
    FieldOffset{"cr", offsetof(PixelYC, cr), 4, 4},
};

// SCOPED_TRACE names the field in any failure, since one loop checks them all.
TEST(RecordLayout, EveryFieldSitsAtItsWordOffset) {
    for (const FieldOffset& field : record_fields) {
        SCOPED_TRACE(field.name);
        EXPECT_EQ(field.actual, wide_pointers ? field.offset_64 : field.offset_32);
    }
}

// On 32-bit, FilterTable ends at 88 + 52 = 140. FrameInfo ends at 20 + 4 = 24 on 32-bit, and at 32
// + 4 = 36 padded to 40 on 64-bit.
TEST(RecordLayout, RecordSizes) {
    // 64-bit: words 22..34 end at byte 196, padded to the pointer alignment.
    EXPECT_EQ(sizeof(FilterTable), wide_pointers ? 200u : 140u);
    EXPECT_EQ(sizeof(FrameInfo), wide_pointers ? 40u : 24u);
    EXPECT_EQ(sizeof(PixelYC), 6u);
    // Thirteen 4-byte words, 22 through 34.
    EXPECT_EQ(sizeof(FilterTable::unused_22_34), 13 * sizeof(int32_t));
}

}  // namespace
