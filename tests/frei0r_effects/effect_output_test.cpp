// SPDX-License-Identifier: GPL-2.0-or-later
// The effects' frames against the filter plug-ins run the way filter-host
// runs them: same colour formulas, same controls, alpha carried through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "effect_module.h"
#include "effects.h"

using namespace frei0r_effects_test;

namespace {

const std::string samples = YC_SAMPLES_DIR;

// Every track at one end of its range (or its default), or the first at
// `first_track` and the others at their defaults; every check on or off (or
// its default), as a frei0r host sets them and as filter-host does.
enum class Setting { defaults, minimum, maximum, first_track };

struct Case {
    Setting setting;
    bool checks_on;  // for all but the defaults
    int32_t first_track = 0;
};

struct Controls {
    ControlValues values;
    std::vector<double> fractions;  // none for the defaults
};

Controls run_for(const FilterTable& table, Case c) {
    Controls run{table_defaults(table), {}};
    if (c.setting == Setting::defaults) {
        return run;
    }
    for (int track = 0; track < table.track_count; ++track) {
        if (c.setting == Setting::first_track) {
            // A track's fraction is its value in thousandths.
            const int32_t value = track == 0 ? c.first_track : table.track_defaults[track];
            run.values.tracks[track] = value;
            run.fractions.push_back(value / 1000.0);
            continue;
        }
        const bool top = c.setting == Setting::maximum;
        run.values.tracks[track] = top ? table.track_maximums[track] : table.track_minimums[track];
        run.fractions.push_back(top ? 1.0 : 0.0);
    }
    for (int check = 0; check < table.check_count; ++check) {
        run.values.checks[check] = c.checks_on ? 1 : 0;
        run.fractions.push_back(c.checks_on ? 1.0 : 0.0);
    }
    return run;
}

RgbaFrame filter_with_effect(const EffectModule& effect, const std::vector<double>& fractions,
                             const RgbaFrame& in, int repeats = 1) {
    f0r_instance_t instance = effect.construct(in.width, in.height);
    if (instance == nullptr) {
        return {};
    }
    for (size_t i = 0; i < fractions.size(); ++i) {
        double value = fractions[i];
        effect.set_param_value(instance, &value, static_cast<int>(i));
    }
    RgbaFrame out{in.width, in.height, std::vector<uint8_t>(in.bytes.size())};
    for (int i = 0; i < repeats; ++i) {
        effect.update(instance, i / 25.0, reinterpret_cast<const uint32_t*>(in.bytes.data()),
                      reinterpret_cast<uint32_t*>(out.bytes.data()));
    }
    effect.destruct(instance);
    return out;
}

// A real picture with alpha of every value, so that a lost or recomputed
// alpha shows.
RgbaFrame sample_with_alpha(const std::string& name) {
    RgbaFrame frame = load_rgba_png(samples + "/" + name);
    for (size_t i = 0; i < frame.bytes.size() / 4; ++i) {
        frame.bytes[4 * i + 3] = static_cast<uint8_t>(i * 7);
    }
    return frame;
}

struct OutputCase {
    EffectFiles files;
    Case settings;
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.files.name;
}

std::string output_case_name(const testing::TestParamInfo<OutputCase>& info) {
    const char* names[] = {"defaults", "minimum", "maximum", "first_track"};
    const Case settings = info.param.settings;
    std::string name =
        std::string(info.param.files.name) + "_" + names[static_cast<int>(settings.setting)];
    if (settings.setting == Setting::first_track) {
        name += std::to_string(settings.first_track);
    }
    if (settings.setting != Setting::defaults) {
        name += settings.checks_on ? "_checks_on" : "_checks_off";
    }
    return name;
}

class EffectOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(EffectOutput, MatchesThePluginOnPicturesAndOddSizes) {
    const auto& [files, settings] = GetParam();
    EffectModule effect(files.effect);
    const FilterTable& table = plugin_table(files.plugin);
    const Controls run = run_for(table, settings);
    const RgbaFrame pictures[] = {sample_with_alpha("anime_eileen.png"), random_rgba(13, 7, 1),
                                  random_rgba(1, 1, 2), random_rgba(3, 40, 3)};
    for (const RgbaFrame& in : pictures) {
        const RgbaFrame expected = filter_like_host(table, run.values, in);
        const RgbaFrame out = filter_with_effect(effect, run.fractions, in);
        EXPECT_EQ(first_difference(out, expected), "") << in.width << "x" << in.height;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, EffectOutput,
    testing::Values(OutputCase{line_sharpen, {Setting::defaults, false}},
                    OutputCase{line_sharpen, {Setting::minimum, true}},
                    OutputCase{line_sharpen, {Setting::maximum, false}},
                    OutputCase{line_sharpen, {Setting::maximum, true}},
                    OutputCase{curvature_smooth, {Setting::defaults, false}},
                    OutputCase{curvature_smooth, {Setting::minimum, true}},
                    OutputCase{curvature_smooth, {Setting::maximum, false}},
                    // Pass groups of one plane and of three, even and
                    // odd in number, the first reading the RGBA rows.
                    OutputCase{curvature_smooth, {Setting::maximum, true}},
                    OutputCase{curvature_smooth, {Setting::first_track, true, 17}},
                    OutputCase{curvature_smooth, {Setting::first_track, false, 9}}),
    output_case_name);

class EffectInstances : public testing::TestWithParam<EffectFiles> {};

// Hosts may pass the input frame as the output too.
TEST_P(EffectInstances, FiltersInPlace) {
    EffectModule effect(GetParam().effect);
    const RgbaFrame in = sample_with_alpha("anime_eileen.png");
    const RgbaFrame expected = filter_with_effect(effect, {}, in);
    f0r_instance_t instance = effect.construct(in.width, in.height);
    ASSERT_NE(instance, nullptr);
    RgbaFrame frame = in;
    auto* pixels = reinterpret_cast<uint32_t*>(frame.bytes.data());
    effect.update(instance, 0.0, pixels, pixels);
    effect.destruct(instance);
    EXPECT_EQ(first_difference(frame, expected), "");
}

// Controls changed between frames hold from the next frame on, as on a
// fresh instance: the instance keeps its filter's work from frame to frame.
TEST_P(EffectInstances, ControlsChangedBetweenFramesHoldOnTheNext) {
    EffectModule effect(GetParam().effect);
    const FilterTable& table = plugin_table(GetParam().plugin);
    const RgbaFrame in = sample_with_alpha("anime_eileen.png");
    const std::vector<double> changed = run_for(table, {Setting::maximum, true}).fractions;
    const RgbaFrame fresh = filter_with_effect(effect, changed, in);
    f0r_instance_t instance = effect.construct(in.width, in.height);
    ASSERT_NE(instance, nullptr);
    RgbaFrame out = in;
    const auto update = [&] {
        effect.update(instance, 0.0, reinterpret_cast<const uint32_t*>(in.bytes.data()),
                      reinterpret_cast<uint32_t*>(out.bytes.data()));
    };
    update();
    for (size_t i = 0; i < changed.size(); ++i) {
        double value = changed[i];
        effect.set_param_value(instance, &value, static_cast<int>(i));
    }
    update();
    effect.destruct(instance);
    EXPECT_EQ(first_difference(out, fresh), "");
}

// Two instances with different settings, each on its own host thread and
// filtering several frames at the same time, give what each gives alone.
TEST_P(EffectInstances, RunConcurrentlyOnTwoThreads) {
    EffectModule effect(GetParam().effect);
    const FilterTable& table = plugin_table(GetParam().plugin);
    const RgbaFrame in = sample_with_alpha("anime_eileen.png");
    const std::vector<double> first = run_for(table, {Setting::maximum, false}).fractions;
    const std::vector<double> second = run_for(table, {Setting::minimum, true}).fractions;
    const RgbaFrame first_alone = filter_with_effect(effect, first, in);
    const RgbaFrame second_alone = filter_with_effect(effect, second, in);

    RgbaFrame first_together, second_together;
    std::thread a([&] { first_together = filter_with_effect(effect, first, in, 3); });
    std::thread b([&] { second_together = filter_with_effect(effect, second, in, 3); });
    a.join();
    b.join();
    EXPECT_EQ(first_difference(first_together, first_alone), "");
    EXPECT_EQ(first_difference(second_together, second_alone), "");
}

// YC_FREI0R_THREADS caps an instance's workers for its frames only, and the
// result is the same bits on one worker as on all of them.
TEST_P(EffectInstances, WorkerCapKeepsTheResult) {
    EffectModule effect(GetParam().effect);
    const RgbaFrame in = sample_with_alpha("anime_eileen.png");
    const RgbaFrame uncapped = filter_with_effect(effect, {}, in);
    ASSERT_EQ(setenv("YC_FREI0R_THREADS", "1", 1), 0);
    RgbaFrame capped;
    std::thread host([&] { capped = filter_with_effect(effect, {}, in); });
    host.join();
    unsetenv("YC_FREI0R_THREADS");
    EXPECT_EQ(first_difference(capped, uncapped), "");
}

INSTANTIATE_TEST_SUITE_P(Effects, EffectInstances, testing::Values(line_sharpen, curvature_smooth),
                         [](const auto& info) { return effect_test_name(info.param); });

}  // namespace
