// SPDX-License-Identifier: GPL-2.0-or-later
// What the effects tell a frei0r host, and how a 0..1 parameter lands on a
// track or check value: a track's fraction is its value in thousandths, and
// 0.5 + that for a range below zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "effect_module.h"
#include "effects.h"

using namespace frei0r_effects_test;

namespace {

class EffectInterface : public testing::TestWithParam<EffectFiles> {
protected:
    EffectModule effect{GetParam().effect};
    const FilterTable& table = plugin_table(GetParam().plugin);

    double fraction_of(int32_t value, int track) const {
        return (table.track_minimums[track] < 0 ? 500 + value : value) / 1000.0;
    }
};

TEST_P(EffectInterface, IsAnRgbaFilterWithOneParameterPerTrackAndCheck) {
    f0r_plugin_info_t info{};
    effect.get_plugin_info(&info);
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);
    ASSERT_EQ(info.num_params, table.track_count + table.check_count);
    for (int i = 0; i < info.num_params; ++i) {
        f0r_param_info_t param{};
        effect.get_param_info(&param, i);
        EXPECT_EQ(param.type, i < table.track_count ? F0R_PARAM_DOUBLE : F0R_PARAM_BOOL) << i;
        ASSERT_NE(param.name, nullptr);
        ASSERT_NE(param.explanation, nullptr);
        // Each explanation states the range and default the table declares.
        const std::string explanation = param.explanation;
        if (i < table.track_count) {
            EXPECT_NE(explanation.find(std::to_string(table.track_minimums[i]) + ".." +
                                       std::to_string(table.track_maximums[i]) + ", default " +
                                       std::to_string(table.track_defaults[i]) + ", given as "),
                      std::string::npos)
                << explanation;
        } else {
            const bool on = table.check_defaults[i - table.track_count] != 0;
            EXPECT_NE(explanation.find(on ? "(default on)" : "(default off)"), std::string::npos)
                << explanation;
        }
        // English names: hosts show them, and MLT also takes them as keys.
        for (const char* c = param.name; *c; ++c) {
            EXPECT_TRUE(*c >= 0x20 && *c < 0x7f) << param.name;
        }
    }
}

// A new instance holds the table's defaults, and the fraction it reports,
// even as a host prints it with six digits, sets the same value again.
TEST_P(EffectInterface, NewInstanceReportsTheTableDefaults) {
    f0r_instance_t instance = effect.construct(64, 48);
    ASSERT_NE(instance, nullptr);
    for (int track = 0; track < table.track_count; ++track) {
        double reported = -1;
        effect.get_param_value(instance, &reported, track);
        EXPECT_DOUBLE_EQ(reported, fraction_of(table.track_defaults[track], track)) << track;
        char printed[32];
        std::snprintf(printed, sizeof printed, "%g", reported);
        double again = std::atof(printed);
        effect.set_param_value(instance, &again, track);
        effect.get_param_value(instance, &reported, track);
        EXPECT_DOUBLE_EQ(reported, fraction_of(table.track_defaults[track], track))
            << track << " from " << printed;
    }
    for (int check = 0; check < table.check_count; ++check) {
        double reported = -1;
        effect.get_param_value(instance, &reported, table.track_count + check);
        EXPECT_EQ(reported, table.check_defaults[check] ? 1.0 : 0.0) << check;
    }
    effect.destruct(instance);
}

// Every fraction that names a step of a track, printed as hosts print it,
// comes back as the same step, and the fraction times 1000 is the step
// exactly, as an editor that shows it truncated needs; 0, 1 and what lies
// beyond them give the range's ends.
TEST_P(EffectInterface, FractionsLandOnTheNearestStep) {
    f0r_instance_t instance = effect.construct(8, 8);
    ASSERT_NE(instance, nullptr);
    auto set_and_read = [&](int track, double fraction) {
        effect.set_param_value(instance, &fraction, track);
        double reported = -1;
        effect.get_param_value(instance, &reported, track);
        return reported;
    };
    for (int track = 0; track < table.track_count; ++track) {
        const int32_t minimum = table.track_minimums[track], maximum = table.track_maximums[track];
        EXPECT_EQ(set_and_read(track, 0.0), fraction_of(minimum, track));
        EXPECT_EQ(set_and_read(track, 1.0), fraction_of(maximum, track));
        EXPECT_EQ(set_and_read(track, -3.0), fraction_of(minimum, track));
        EXPECT_EQ(set_and_read(track, 7.0), fraction_of(maximum, track));
        EXPECT_EQ(set_and_read(track, std::numeric_limits<double>::quiet_NaN()),
                  fraction_of(minimum, track));
        const double step = 1.0 / 1000;
        const double shift = minimum < 0 ? 500 : 0;
        for (int32_t value = minimum; value <= maximum; ++value) {
            char printed[32];
            std::snprintf(printed, sizeof printed, "%g", fraction_of(value, track));
            ASSERT_GE(std::atof(printed), 0.0) << "track " << track << " value " << value;
            ASSERT_LE(std::atof(printed), 1.0) << "track " << track << " value " << value;
            ASSERT_EQ(std::atof(printed) * 1000 - shift, value) << printed;
            ASSERT_DOUBLE_EQ(set_and_read(track, std::atof(printed)), fraction_of(value, track))
                << "track " << track << " value " << value;
            // Just short of the half-way point to the next step stays; half-way moves up.
            if (value < maximum) {
                ASSERT_DOUBLE_EQ(set_and_read(track, fraction_of(value, track) + 0.49 * step),
                                 fraction_of(value, track));
                ASSERT_DOUBLE_EQ(set_and_read(track, fraction_of(value, track) + 0.51 * step),
                                 fraction_of(value + 1, track));
            }
        }
    }
    for (int check = 0; check < table.check_count; ++check) {
        const int index = table.track_count + check;
        for (const auto& [fraction, on] :
             {std::pair{0.0, false}, {0.49, false}, {0.5, true}, {1.0, true}}) {
            EXPECT_EQ(set_and_read(index, fraction), on ? 1.0 : 0.0) << fraction;
        }
    }
    effect.destruct(instance);
}

// The interface's way to refuse a size is to make no instance; sizes beyond
// filter-host's default pixel limit are refused before anything is allocated
// (2147483647 x 1 would take some 26 GB).
TEST_P(EffectInterface, RefusesSizesItCannotHold) {
    for (const auto& [width, height] : {std::pair{0u, 16u},
                                        {16u, 0u},
                                        {0x80000000u, 8u},
                                        {8u, 0xffffffffu},
                                        {1u << 30, 1u << 30},
                                        {2147483647u, 1u},
                                        {1u, 2147483647u},
                                        {8193u, 8192u}}) {
        EXPECT_EQ(effect.construct(width, height), nullptr) << width << "x" << height;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectInterface, testing::Values(line_sharpen, curvature_smooth),
                         [](const auto& info) { return effect_test_name(info.param); });

// The fractions the README gives for each default.
struct DocumentedDefault {
    const EffectFiles* files;
    int track;
    double fraction;
};

TEST(DocumentedMapping, ReadmeFractionsGiveTheDefaults) {
    const DocumentedDefault rows[] = {
        {&line_sharpen, 0, 0.16},      {&line_sharpen, 1, 0.06},     {&line_sharpen, 2, 0.01},
        {&line_sharpen, 3, 0.064},     {&line_sharpen, 4, 0.128},    {&line_sharpen, 5, 0.5},
        {&curvature_smooth, 0, 0.004}, {&curvature_smooth, 1, 0.02}, {&curvature_smooth, 2, 0.001},
    };
    for (const DocumentedDefault& row : rows) {
        EffectModule effect(row.files->effect);
        const FilterTable& table = plugin_table(row.files->plugin);
        f0r_instance_t instance = effect.construct(8, 8);
        ASSERT_NE(instance, nullptr);
        double start = 1.0;  // away from the default first
        effect.set_param_value(instance, &start, row.track);
        double fraction = row.fraction;
        effect.set_param_value(instance, &fraction, row.track);
        double reported = -1;
        effect.get_param_value(instance, &reported, row.track);
        const int32_t shift = table.track_minimums[row.track] < 0 ? 500 : 0;
        EXPECT_EQ(std::lround(reported * 1000) - shift, table.track_defaults[row.track])
            << row.files->name << " track " << row.track;
        effect.destruct(instance);
    }
}

}  // namespace
