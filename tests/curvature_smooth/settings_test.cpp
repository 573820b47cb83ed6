// SPDX-License-Identifier: GPL-2.0-or-later
// The smoother's settings: what derive_settings reads from the host's
// record, and where the result of a call ends.
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "curvature_smooth/settings.h"
#include "tests/support/host_call.h"

namespace curvature_smooth {
namespace {

struct Tracks {
    int32_t passes;
    int32_t coefficient;
    int32_t mode;
    int32_t luma_only;
};

FilterTable host_record(int32_t (&tracks)[3], int32_t (&checks)[1]) {
    return test_support::host_record(FilterTable{}, tracks, checks);
}

TEST(ReadSettings, TakesTheRecordsValuesWithTheCoefficientDividedBy100) {
    // The values where v / 100.0 and v * 0.01 differ in the last bit.
    for (int32_t v : {35, 41, 47, 57, 69, 70, 82, 83, 94, 95}) {
        int32_t tracks[3] = {v, v, v};
        int32_t checks[1] = {0};
        const Settings s = derive_settings(host_record(tracks, checks));
        EXPECT_EQ(s.coefficient, v / 100.0) << v;
        EXPECT_NE(s.coefficient, v * 0.01) << v;
    }
    struct Case {
        Tracks tracks;
        bool luma_only;
    };
    for (const Case& c : {Case{{1000, -5, 7, 2}, true}, Case{{-3, INT32_MAX, -5, -1}, true},
                          Case{{4, 20, 1, 0}, false}}) {
        int32_t tracks[3] = {c.tracks.passes, c.tracks.coefficient, c.tracks.mode};
        int32_t checks[1] = {c.tracks.luma_only};
        const Settings s = derive_settings(host_record(tracks, checks));
        EXPECT_EQ(s.passes, c.tracks.passes);
        EXPECT_EQ(s.coefficient, c.tracks.coefficient / 100.0);
        EXPECT_EQ(s.stencil, c.tracks.mode == 0 || c.tracks.mode == 1 ? c.tracks.mode : 2);
        EXPECT_EQ(s.luma_only, c.luma_only);
    }
}

// Every mode track value selects one of the three stencils.
TEST(ReadSettings, ModesOtherThanZeroAndOneSelectTheLastStencil) {
    const struct {
        int32_t mode;
        int stencil;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {-1, 2}, {INT32_MIN, 2}, {INT32_MAX, 2}};
    for (const auto& c : cases) {
        int32_t tracks[3] = {4, 20, c.mode};
        int32_t checks[1] = {1};
        EXPECT_EQ(derive_settings(host_record(tracks, checks)).stencil, c.stencil) << c.mode;
    }
}

// Each pass writes the buffer the one before it read, the first one
// work_frame; below one pass the input stays where it is.
TEST(ReadSettings, OddPassCountsEndInTheWorkFrame) {
    using filter_skeleton::ResultBuffer;
    const struct {
        int32_t passes;
        ResultBuffer result;
    } cases[] = {{1, ResultBuffer::work_frame},  {2, ResultBuffer::edit_frame},
                 {3, ResultBuffer::work_frame},  {32, ResultBuffer::edit_frame},
                 {0, ResultBuffer::edit_frame},  {-1, ResultBuffer::edit_frame},
                 {-3, ResultBuffer::edit_frame}, {INT32_MIN, ResultBuffer::edit_frame}};
    for (const auto& c : cases) {
        EXPECT_EQ(result_buffer(Settings{c.passes, 0.2, 1, true}), c.result) << c.passes;
    }
}

}  // namespace
}  // namespace curvature_smooth
