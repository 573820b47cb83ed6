// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "line_sharpen/process_frame.h"
#include "tests/line_sharpen/line_frames.h"

namespace {

using line_sharpen::Settings;

// Extreme inputs for the track cases, to show that scaling and clamping cannot overflow.
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();

// The array reference requires exactly six tracks, and check is this function's own copy, passed
// to the record by address, so that address is valid only until this call returns.
Settings settings_for(int32_t (&tracks)[6], int32_t check) {
    return line_sharpen::derive_settings(line_sharpen_test::host_record(tracks, &check));
}

struct TrackCase {
    const char* name;
    int track;
    int32_t value;
    int32_t expected;
};

// Tracks 0 to 5 are luma, chroma, difference, bright gain, dark gain and offset, and any other
// index falls through to the offset.
int32_t setting_of_track(const Settings& s, int track) {
    switch (track) {
        case 0:
            return s.thresholds.luma;
        case 1:
            return s.thresholds.chroma;
        case 2:
            return s.thresholds.difference;
        case 3:
            return s.gains.bright_gain;
        case 4:
            return s.gains.dark_gain;
        default:
            return s.gains.offset_levels;
    }
}

// Thresholds are the slider value times 16, clamped below at 0 and above at 4096 for luma and 2048
// for chroma and difference, so luma 255 gives 4080 and chroma 129 is capped at 2048; gains are
// not scaled and clamp to 0..256; the offset is times 16 and stays within -2048..2048.
const TrackCase track_cases[] = {
    {"luma at slider maximum", 0, 255, 4080},
    {"luma above the limit", 0, 300, 4096},
    {"luma at the exact limit", 0, 256, 4096},
    {"luma negative", 0, -1, 0},
    {"luma largest int", 0, int_max, 4096},
    {"luma smallest int", 0, int_min, 0},
    {"luma where 32-bit x16 would overflow", 0, 1 << 27, 4096},
    {"chroma at slider maximum", 1, 128, 2048},
    {"chroma above", 1, 129, 2048},
    {"chroma negative", 1, -3, 0},
    {"chroma largest int", 1, int_max, 2048},
    {"chroma smallest int", 1, int_min, 0},
    {"difference at slider maximum", 2, 64, 1024},
    {"difference above", 2, 200, 2048},
    {"difference largest int", 2, int_max, 2048},
    {"difference smallest int", 2, int_min, 0},
    {"difference one step", 2, 1, 16},
    {"bright gain above", 3, 300, 256},
    {"bright gain below", 3, -5, 0},
    {"bright gain inside", 3, 200, 200},
    {"dark gain above", 4, 300, 256},
    {"dark gain below", 4, -5, 0},
    {"dark gain largest int", 4, int_max, 256},
    // The offset in Y units: steps of 16.
    {"offset at slider maximum", 5, 127, 127 * 16},
    {"offset reaches 128 beyond the slider", 5, 128, 128 * 16},
    {"offset above", 5, 200, 128 * 16},
    {"offset below", 5, -200, -128 * 16},
    {"offset smallest int", 5, int_min, -128 * 16},
};

TEST(DeriveSettings, DefaultsOfTheTable) {
    // With these defaults each threshold is its track times 16 (160 gives 2560), while both gains
    // pass through unchanged.
    int32_t tracks[6] = {160, 60, 10, 64, 128, 0};
    const Settings s = settings_for(tracks, 0);
    EXPECT_EQ(s.thresholds.luma, 2560);
    EXPECT_EQ(s.thresholds.chroma, 960);
    EXPECT_EQ(s.thresholds.difference, 160);
    EXPECT_EQ(s.gains.bright_gain, 64);
    EXPECT_EQ(s.gains.dark_gain, 128);
    EXPECT_EQ(s.gains.offset_levels, 0);
    EXPECT_FALSE(s.adjust_mode);
}

TEST(DeriveSettings, EachTrackIsScaledAndLimited) {
    for (const TrackCase& c : track_cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the default tracks and changes just one, so the clamping of
        // another track cannot hide the result.
        int32_t tracks[6] = {160, 60, 10, 64, 128, 0};
        tracks[c.track] = c.value;
        EXPECT_EQ(setting_of_track(settings_for(tracks, 0), c.track), c.expected);
    }
}

TEST(DeriveSettings, AnyNonZeroCheckSelectsAdjustmentMode) {
    // Only zero selects the normal mode; neither the sign nor the size of any other value matters.
    const struct {
        int32_t check;
        bool adjust;
    } cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}, {int_min, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check);
        int32_t tracks[6] = {160, 60, 10, 64, 128, 0};
        EXPECT_EQ(settings_for(tracks, c.check).adjust_mode, c.adjust);
    }
}

}  // namespace
