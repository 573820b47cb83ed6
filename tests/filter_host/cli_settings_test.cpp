// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "host_runner.h"

using namespace filter_host_test;
namespace fh = filter_host;

namespace {

// Runs the probe plug-in in its settings mode on a 4x3 YC48 frame and returns
// the pixel it paints everywhere but (0, 0), which carries the worker count.
struct Seen {
    int y, cb, cr, workers;
};

// `environment` is what `env` gets before the host: variables, and a
// command to run it under.
Seen settings_seen(const std::vector<std::string>& options, const std::string& environment = "") {
    ScratchDir dir;
    write_file(dir.path("in.yc48"), std::string(4 * 3 * 6, '\0'));
    std::vector<std::string> args = {
        "run",     PROBE_PLUGIN_PATH, dir.path("in.yc48"), dir.path("out.yc48"), "--size", "4x3",
        "--track", "Mode=1"};
    args.insert(args.end(), options.begin(), options.end());
    const HostResult r = run_host(args, "", environment);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto frames = load_yc48(dir.path("out.yc48"), 4, 3);
    if (frames.size() != 1) {
        return {-1, -1, -1, -1};
    }
    const PixelYC p = frames[0].pixels[5];
    return {p.y, p.cb, p.cr, frames[0].pixels[0].y};
}

struct SettingsCase {
    const char* label;
    std::vector<std::string> options;
    int y, cb, cr;  // Gain A, Gain B, 100 * 強さ + 10 * Exchange + Keep
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.label;
}

class ReachesThePlugin : public testing::TestWithParam<SettingsCase> {};

TEST_P(ReachesThePlugin, InTheHostsFilterRecord) {
    const SettingsCase& c = GetParam();
    const Seen seen = settings_seen(c.options);
    EXPECT_EQ(seen.y, c.y);
    EXPECT_EQ(seen.cb, c.cb);
    EXPECT_EQ(seen.cr, c.cr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReachesThePlugin,
    testing::Values(
        SettingsCase{"defaults", {}, 5, 7, 101},
        SettingsCase{"by_name", {"--track", "Gain A=-10", "--track", "強さ=3"}, -10, 7, 301},
        SettingsCase{"by_index", {"--track", "2=100", "--track", "1=10"}, 10, 100, 101},
        SettingsCase{"checks", {"--check", "Exchange=on", "--check", "keep=off"}, 5, 7, 110},
        SettingsCase{"check_by_index", {"--check", "1=off"}, 5, 7, 100}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Threads, TheRequestedWorkerCountReachesThePlugin) {
    EXPECT_EQ(settings_seen({"--threads", "3"}).workers, 3);
    EXPECT_EQ(settings_seen({"--threads", "1"}).workers, 1);
    // --threads wins over the user's OMP_NUM_THREADS, which still counts without it.
    EXPECT_EQ(settings_seen({"--threads", "3"}, "OMP_NUM_THREADS=5").workers, 3);
    EXPECT_EQ(settings_seen({}, "OMP_NUM_THREADS=2").workers, 2);
}

// Without a count, a plug-in takes as many workers as the CPUs the process
// may run on, not as many as the machine has.
TEST(Threads, WithoutACountThePluginGetsTheCpusOfTheAffinityMask) {
    for (const auto& [cpus, workers] : {std::pair{"0", 1}, std::pair{"0-1", 2}}) {
        if (workers > static_cast<int>(std::thread::hardware_concurrency())) {
            continue;
        }
        EXPECT_EQ(settings_seen({}, std::string("-u OMP_NUM_THREADS taskset -c ") + cpus).workers,
                  workers)
            << "CPUs " << cpus;
    }
}

TEST(ExchangeContract, APluginThatExchangesTheBuffersGivesTheSameResult) {
    ScratchDir dir;
    std::string pixels;
    for (int i = 0; i < 5 * 4 * 6; ++i) {
        pixels.push_back(static_cast<char>(i * 37));
    }
    write_file(dir.path("in.yc48"), pixels + pixels);
    const HostResult r =
        run_host({"run", PROBE_PLUGIN_PATH, dir.path("in.yc48"), dir.path("out.yc48"), "--size",
                  "5x4", "--check", "Exchange=on"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(dir.path("out.yc48")), pixels + pixels);
}

}  // namespace
