// SPDX-License-Identifier: GPL-2.0-or-later
#include "curvature_smooth/process_frame.h"
#include "curvature_smooth/declaration.h"
#include "frame_driver/worker_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "filter_skeleton/frame_plan.h"
#include "frame_driver/row_bands.h"
#include "host_interface/process_call.h"
#include "tests/curvature_smooth/model.h"
#include "tests/support/host_call.h"

namespace curvature_smooth {
namespace {

using curvature_smooth_test::guard_pixel;
using curvature_smooth_test::make_noise_frame;
using curvature_smooth_test::model_smooth;
using curvature_smooth_test::model_step;
using curvature_smooth_test::Picture;
using test_support::frame_info;

struct Tracks {
    int32_t passes;
    int32_t coefficient;
    int32_t mode;
    int32_t luma_only;
};

// One call of the callback as the host makes it (test_support::HostCall),
// with both buffers kept for inspection afterwards.
test_support::HostCall host_call(const Picture& input, const Picture& stale_work, const Tracks& t) {
    return test_support::HostCall(&filter_skeleton::process_frame<declaration>,
                                  filter_skeleton::declared_table<curvature_smooth::declaration>,
                                  test_support::TestFrame(input, stale_work),
                                  {t.passes, t.coefficient, t.mode}, {t.luma_only});
}

void expect_guards_untouched(const test_support::PixelFrame& f) {
    for (int32_t r = 0; r < f.height; ++r) {
        for (int32_t c = f.width; c < f.buffer_width; ++c) {
            ASSERT_EQ(f.at(r, c), guard_pixel) << "row " << r << " column " << c;
        }
    }
}

// Neighbourhoods whose change T is a half-way point that the division by
// 100.0 puts just below and the multiplication by 0.01 just above: the
// horizontal second difference is 2*d, the vertical gradient gy and the
// horizontal gradient 0, so T = coefficient * d exactly before rounding.
// (For 83 and 95 the two coefficients give the same change on every
// neighbourhood within the nominal sample ranges.)
TEST(ProcessFrame, CoefficientIsTheTrackValueDividedBy100) {
    struct Case {
        int32_t track;
        int16_t d;
        int16_t gy;
        int16_t stored;
    };
    const Case cases[] = {
        {35, 10, 3, 1003}, {41, 50, 7, 1020}, {47, 50, 37, 1023}, {57, 50, 1, 1028},
        {69, 50, 5, 1034}, {70, 5, 3, 1003},  {82, 25, 7, 1020},  {94, 25, 37, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        const int16_t m = 1000;
        const int16_t n = static_cast<int16_t>(m - c.gy / 2);
        const int16_t s = static_cast<int16_t>(n + c.gy);
        const int16_t e = static_cast<int16_t>(m + c.d);
        const int16_t nb[9] = {m, n, m, e, m, e, m, s, m};
        ASSERT_NE(store_luma(model_step(0, nb, c.track * 0.01)), c.stored)
            << "case does not tell the two apart";

        Picture input(3, 3, 3);
        for (int i = 0; i < 9; ++i) {
            input.pixels[i] = {nb[i], 0, 0};
        }
        const test_support::HostCall call = host_call(input, input, {1, c.track, 0, 1});
        EXPECT_EQ(call.result().at(1, 1).y, c.stored);
    }
}

// The result is the input after exactly the requested passes, and it stands
// in the buffer that edit_frame names; the pointers trade places when the
// count is odd.
TEST(ProcessFrame, ResultHoldsExactlyTheRequestedPassesInEditFrame) {
    const Picture input = make_noise_frame(12, 9, 14, 3);
    const Picture stale = make_noise_frame(12, 9, 14, 4);
    for (int32_t passes : {1, 2, 3, 32}) {
        for (int32_t luma_only : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << passes << " passes, luma only " << luma_only);
            const Picture expected = model_smooth(input, passes, 1, luma_only != 0, 1.0);
            ASSERT_NE(expected, model_smooth(input, passes - 1, 1, luma_only != 0, 1.0));

            const test_support::HostCall call =
                host_call(input, stale, {passes, 100, 1, luma_only});
            EXPECT_TRUE(passes % 2 == 1 ? call.exchanged() : call.kept());
            EXPECT_EQ(call.result(), expected);
            expect_guards_untouched(call.scratch());
        }
    }
}

TEST(ProcessFrame, SliderExtremesInEveryModeMatchThePerPixelModel) {
    const Picture input = make_noise_frame(13, 10, 15, 14);
    const Picture stale = make_noise_frame(13, 10, 15, 15);
    for (int32_t track : {1, 100}) {
        for (int32_t mode : {0, 1, 2}) {
            for (int32_t luma_only : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << "coefficient " << track << ", mode " << mode
                                                  << ", luma only " << luma_only);
                const test_support::HostCall call =
                    host_call(input, stale, {4, track, mode, luma_only});
                EXPECT_EQ(call.result(),
                          model_smooth(input, 4, mode, luma_only != 0, track / 100.0));
            }
        }
    }
}

TEST(ProcessFrame, UntouchedPlanesAndBorderEqualTheInput) {
    const Picture input = make_noise_frame(9, 7, 11, 5);
    const Picture stale = make_noise_frame(9, 7, 11, 6);
    for (int32_t mode : {0, 1, 2}) {
        for (int32_t luma_only : {0, 1}) {
            for (int32_t passes : {3, 4}) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << ", luma only " << luma_only
                                                  << ", " << passes << " passes");
                const test_support::HostCall call =
                    host_call(input, stale, {passes, 80, mode, luma_only});
                const test_support::PixelFrame& out = call.result();
                bool interior_moved = false;
                for (int32_t r = 0; r < input.height; ++r) {
                    for (int32_t c = 0; c < input.width; ++c) {
                        const bool border =
                            r == 0 || c == 0 || r == input.height - 1 || c == input.width - 1;
                        if (border) {
                            EXPECT_EQ(out.at(r, c), input.at(r, c)) << r << "," << c;
                        } else if (luma_only != 0) {
                            EXPECT_EQ(out.at(r, c).cb, input.at(r, c).cb) << r << "," << c;
                            EXPECT_EQ(out.at(r, c).cr, input.at(r, c).cr) << r << "," << c;
                        }
                        interior_moved |= !border && out.at(r, c).y != input.at(r, c).y;
                    }
                }
                EXPECT_TRUE(interior_moved);
                expect_guards_untouched(call.frame.edit);
                expect_guards_untouched(call.frame.work);
            }
        }
    }
}

TEST(ProcessFrame, FramesWithoutInteriorComeBackUnchanged) {
    struct Shape {
        int32_t width;
        int32_t height;
    };
    const Shape shapes[] = {{1, 1}, {2, 2}, {1, 7}, {2, 6},  {7, 1},
                            {6, 2}, {0, 4}, {4, 0}, {-3, 4}, {4, -3}};
    for (const Shape& s : shapes) {
        const int32_t stride = 8;
        Picture input = make_noise_frame(std::max(s.width, 1), std::max(s.height, 1), stride, 7);
        Picture stale = make_noise_frame(std::max(s.width, 1), std::max(s.height, 1), stride, 8);
        input.width = stale.width = s.width;
        input.height = stale.height = s.height;
        for (int32_t passes : {1, 2, 3, 4, 5, 31, 32}) {
            for (int32_t luma_only : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << s.width << "x" << s.height << ", " << passes
                                                  << " passes, luma only " << luma_only);
                const test_support::HostCall call =
                    host_call(input, stale, {passes, 100, 2, luma_only});
                EXPECT_TRUE(passes % 2 == 1 ? call.exchanged() : call.kept());
                for (int32_t r = 0; r < s.height; ++r) {
                    for (int32_t c = 0; c < s.width; ++c) {
                        EXPECT_EQ(call.result().at(r, c), input.at(r, c));
                    }
                }
                EXPECT_EQ(call.frame.edit, input);
            }
        }
    }
}

TEST(ProcessFrame, NoPassAndNoExchangeBelowOnePass) {
    const Picture input = make_noise_frame(8, 6, 10, 9);
    const Picture stale = make_noise_frame(8, 6, 10, 10);
    for (int32_t passes : {0, -1, -2, -5, INT32_MIN}) {
        for (int32_t luma_only : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << passes << " passes, luma only " << luma_only);
            const test_support::HostCall call = host_call(input, stale, {passes, 50, 1, luma_only});
            EXPECT_TRUE(call.kept());
            EXPECT_EQ(call.frame.edit, input);
            EXPECT_EQ(call.frame.work, stale);
        }
    }
}

// Modes other than 0 and 1 run the mode-2 stencil; coefficients outside the
// slider's range are used as given.
TEST(ProcessFrame, OutOfRangeTrackValuesFollowTheirRules) {
    const Picture input = make_noise_frame(10, 8, 10, 12);
    struct Case {
        int32_t mode;
        int32_t coefficient;
        int model_mode;
    };
    const Case cases[] = {{7, 20, 2}, {-5, 20, 2}, {INT32_MAX, 20, 2}, {INT32_MIN, 20, 2},
                          {0, -5, 0}, {1, 250, 1}, {2, 1000, 2},       {0, -100000, 0}};
    for (const Case& c : cases) {
        for (int32_t luma_only : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", coefficient "
                                              << c.coefficient << ", luma only " << luma_only);
            const test_support::HostCall call =
                host_call(input, input, {2, c.coefficient, c.mode, luma_only});
            EXPECT_EQ(call.result(),
                      model_smooth(input, 2, c.model_mode, luma_only != 0, c.coefficient / 100.0));
        }
    }
}

// Track value INT32_MAX on the worked example's neighbourhood: the change is
// 956955955, the sum wraps to -567 in 16 bits and is clamped per plane.
TEST(ProcessFrame, HugeCoefficientWrapsAndClampsWithoutOverflow) {
    const int16_t v[9] = {200, 180, 100, 210, 150, 120, 260, 240, 130};
    Picture input(3, 3, 3);
    for (int i = 0; i < 9; ++i) {
        input.pixels[i] = {v[i], v[i], v[i]};
    }
    const test_support::HostCall call = host_call(input, input, {1, INT32_MAX, 2, 0});
    EXPECT_EQ(call.result().at(1, 1), (PixelYC{0, -567, -567}));
}

struct Shape {
    int32_t width;
    int32_t height;
    int32_t buffer_width;
};

void expect_result_matches(const Shape& shape, const Picture& result, const Picture& expected) {
    for (int32_t r = 0; r < shape.height; ++r) {
        for (int32_t c = 0; c < shape.width; ++c) {
            ASSERT_EQ(result.at(r, c), expected.at(r, c)) << "row " << r << " column " << c;
        }
    }
}

// When the plan of `bands` bands says its phases wait for neighbouring bands
// only, runs its passes (and its passes from the host's frame, reading the
// input through a conversion) on the calling thread in the two orders that
// rule allows which leave one end of the frame as many phases behind the
// other as they can (band k of phase p after every item of smaller p + k,
// or of smaller p + bands - 1 - k, the earlier phase first), and compares
// each result with `expected`: a band that read or overwrote rows beyond
// its neighbours would find them a phase early or late. Returns whether
// the plan said so.
bool expect_neighbour_orders_match(const SegmentKernels& kernels, const Shape& shape,
                                   const Settings& settings, int bands, uint32_t seed,
                                   const Picture& expected) {
    if (shape.width < 3 || shape.height < 3) {
        return false;
    }
    const Picture input = make_noise_frame(shape.width, shape.height, shape.buffer_width, seed);
    const filter_skeleton::RowConversion convert = [&](int32_t row, int32_t first, int32_t count,
                                                       PixelYC* to) {
        std::copy_n(&input.at(row, first), count, to);
    };
    for (bool from_host : {false, true}) {
        for (bool top_first : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (from_host ? "from the host's frame, " : "")
                                              << (top_first ? "top first" : "bottom first"));
            Picture edit = input;
            Picture work =
                make_noise_frame(shape.width, shape.height, shape.buffer_width, seed + 1);
            if (from_host) {
                edit = make_noise_frame(shape.width, shape.height, shape.buffer_width, seed + 2);
            }
            const FrameInfo info = frame_info(edit, work);
            const std::optional<filter_skeleton::FramePlan> plan =
                plan_frame(settings, info, kernels, bands);
            if (!plan || !plan->neighbour_phases) {
                return false;
            }
            const int phases = from_host ? plan->from_host.phases : plan->phases;
            for (int diagonal = 0; diagonal < phases + plan->bands - 1; ++diagonal) {
                for (int phase = std::max(0, diagonal - plan->bands + 1);
                     phase <= std::min(diagonal, phases - 1); ++phase) {
                    const int band =
                        top_first ? diagonal - phase : plan->bands - 1 - diagonal + phase;
                    const frame_driver::BandCall call{
                        frame_driver::row_band(0, shape.height, band, plan->bands), band, phase, 0};
                    if (from_host) {
                        plan->from_host.pass(call, convert);
                    } else {
                        plan->pass(call);
                    }
                }
            }
            const bool in_work =
                from_host ? plan->from_host.result == filter_skeleton::ResultBuffer::work_frame
                          : settings.passes % 2 != 0;
            expect_result_matches(shape, in_work ? work : edit, expected);
        }
    }
    return true;
}

// Runs filter_frame with `kernels` on `workers` bands and compares the result
// (and the buffer pointers, and the guards of both buffers) with the model,
// and so do the orders the neighbour rule allows when the plan says so;
// returns whether it did.
bool expect_matches_model(const SegmentKernels& kernels, const Shape& shape, int32_t passes,
                          int mode, bool luma_only, double coefficient, int workers,
                          uint32_t seed) {
    SCOPED_TRACE(::testing::Message()
                 << kernels.name << ", " << shape.width << "x" << shape.height << " stride "
                 << shape.buffer_width << ", " << passes << " passes, mode " << mode
                 << (luma_only ? ", luma only" : ", all planes") << ", " << workers << " workers");
    const Picture input = make_noise_frame(shape.width, shape.height, shape.buffer_width, seed);
    Picture edit = input;
    Picture work = make_noise_frame(shape.width, shape.height, shape.buffer_width, seed + 1);
    FrameInfo info = frame_info(edit, work);
    const Settings settings{passes, coefficient, mode, luma_only};
    filter_frame(settings, info, kernels, workers);
    const bool odd = passes % 2 != 0;
    EXPECT_EQ(info.edit_frame, odd ? work.pixels.data() : edit.pixels.data());
    EXPECT_EQ(info.work_frame, odd ? edit.pixels.data() : work.pixels.data());
    const Picture expected = model_smooth(input, passes, mode, luma_only, coefficient);
    expect_result_matches(shape, odd ? work : edit, expected);
    expect_guards_untouched(edit);
    expect_guards_untouched(work);
    return expect_neighbour_orders_match(kernels, shape, settings, workers, seed, expected);
}

// Every frame of 0 to 7 rows and columns, with a stride wider than the row,
// cut among up to 13 workers (bands of a single row, and workers without
// rows), with pass counts that take one group and several.
TEST(SmoothFrame, SmallFramesOnAnyNumberOfWorkersMatchTheModel) {
    uint32_t seed = 100;
    for (int32_t height = 0; height <= 7; ++height) {
        for (int32_t width = 0; width <= 7; ++width) {
            for (int32_t passes : {1, 2, 3, 10, 11}) {
                for (bool luma_only : {true, false}) {
                    for (int workers : {1, 3, 13}) {
                        expect_matches_model(process_segment_kernels(), {width, height, width + 3},
                                             passes, static_cast<int>(seed % 3), luma_only, 0.73,
                                             workers, seed);
                        ++seed;
                    }
                }
            }
        }
    }
}

// Every pass count a slider can set, on thread counts that divide the rows
// evenly and unevenly, into bands as thick as the largest group's passes
// (the thinnest whose phases may wait for neighbouring bands only) and
// thinner: the heavy settings (32 passes, all planes) come out both ways.
TEST(SmoothFrame, EveryPassCountOnEveryThreadCountMatchesTheModel) {
    int heavy_with_neighbour_waits = 0;
    int heavy_with_whole_phases = 0;
    for (int32_t passes = 1; passes <= 32; ++passes) {
        for (bool luma_only : {true, false}) {
            for (int workers : {1, 2, 3, 4, 5, 8, 13}) {
                const bool neighbours = expect_matches_model(
                    process_segment_kernels(), {23, 17, 27}, passes, passes % 3, luma_only, 0.61,
                    workers, static_cast<uint32_t>(passes));
                if (passes == 32 && !luma_only) {
                    (neighbours ? heavy_with_neighbour_waits : heavy_with_whole_phases) += 1;
                }
            }
        }
    }
    EXPECT_GT(heavy_with_neighbour_waits, 0);
    EXPECT_GT(heavy_with_whole_phases, 0);
}

// Each SIMD path (under its cap) through the whole driver: odd widths, rows
// wider than one column tile, every mode.
class SmoothFramePath : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const SegmentKernels& kernels = segment_kernels_under_cap(GetParam());
        if (std::string(kernels.name) != GetParam()) {
            GTEST_SKIP() << "this CPU (or OS) has no " << GetParam() << " path; best below it is "
                         << kernels.name;
        }
        kernels_ = &kernels;
    }
    const SegmentKernels* kernels_ = nullptr;
};

TEST_P(SmoothFramePath, MatchesTheModelOnEveryModeAndThreadCount) {
    const Shape shapes[] = {{37, 9, 41}, {131, 12, 131}, {1001, 7, 1010}};
    uint32_t seed = 7;
    for (const Shape& shape : shapes) {
        for (int32_t passes : {1, 4, 9, 32}) {
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma_only : {true, false}) {
                    for (int workers : {1, 2, 3, 8, 13}) {
                        expect_matches_model(*kernels_, shape, passes, mode, luma_only,
                                             0.2 + 0.1 * mode, workers, seed++);
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SmoothFramePath,
                         ::testing::Values("scalar", "sse2", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// Work that pays for several bands gets them, two for each worker the limit
// allows and never more; a frame without interior, or without passes, stays
// on the calling thread.
TEST(FrameBands, GrowWithTheFramesWorkUpToTwiceTheThreadLimit) {
    for (int limit : {1, 2, 8, 13}) {
        const frame_driver::WorkerLimitScope scope(limit);
        SCOPED_TRACE(limit);
        Picture edit(1920, 1080, 1920);
        Picture work(1920, 1080, 1920);
        FrameInfo info = frame_info(edit, work);
        EXPECT_EQ(frame_bands(info, {4, 0.2, 1, true}), 2 * limit);
        EXPECT_EQ(frame_bands(info, {0, 0.2, 1, true}), 1);
        info.width = 2;
        EXPECT_EQ(frame_bands(info, {4, 0.2, 1, true}), 1);
        info.width = 20;
        info.height = 5;
        EXPECT_EQ(frame_bands(info, {1, 0.2, 1, true}), 1);
    }
}

}  // namespace
}  // namespace curvature_smooth
