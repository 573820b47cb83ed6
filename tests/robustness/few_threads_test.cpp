// SPDX-License-Identifier: GPL-2.0-or-later
// Where the system gives fewer threads than the host asks for (a low
// address-space limit, an absurd worker count), a run still ends with the
// same output as an unhindered one, and leaves nothing else behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "tests/filter_host/host_runner.h"

namespace robustness {
namespace {

using filter_host_test::quote;
using filter_host_test::read_file;
using filter_host_test::ScratchDir;

// Three 4:2:0 frames of 320x180 noise, which the smoother changes everywhere.
std::string noise_clip() {
    std::string clip = "YUV4MPEG2 W320 H180 F25:1 Ip A1:1 C420jpeg\n";
    uint32_t state = 12345;
    for (int frame = 0; frame < 3; ++frame) {
        clip += "FRAME\n";
        for (int i = 0; i < 320 * 180 * 3 / 2; ++i) {
            state = state * 1664525u + 1013904223u;
            clip.push_back(static_cast<char>(16 + (state >> 24) % 220));
        }
    }
    return clip;
}

struct Hindrance {
    const char* label;
    const char* shell_prefix;  // run before the host, in the same shell
    // Or an address-space limit this many kilobytes above what the host
    // needs to start at all (its libraries), so that only a few of the
    // threads' stacks fit.
    long above_start_kb = 0;
};

// The smallest address-space limit, in steps of 10 MB, under which the host
// starts and prints its version.
long starting_limit_kb() {
    for (long kb = 20000; kb <= 2000000; kb += 10000) {
        if (filter_host_test::run_shell("(ulimit -v " + std::to_string(kb) + "; " +
                                        quote(FILTER_HOST_PATH) + " --version) >/dev/null 2>&1") ==
            0) {
            return kb;
        }
    }
    return 0;
}

void PrintTo(const Hindrance& h, std::ostream* os) {
    *os << h.label;
}

class FewThreads : public testing::TestWithParam<Hindrance> {};

TEST_P(FewThreads, GiveTheSameOutputAndNoDebris) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than any such limit";
#endif
    ScratchDir dir;
    filter_host_test::write_file(dir.path("in.y4m"), noise_clip());
    const std::string host = quote(FILTER_HOST_PATH) + " run " +
                             quote(CURVATURE_SMOOTH_PLUGIN_PATH) + " " + quote(dir.path("in.y4m"));
    ASSERT_EQ(filter_host_test::run_shell(host + " " + quote(dir.path("free.y4m"))), 0);
    std::string prefix = GetParam().shell_prefix;
    if (GetParam().above_start_kb > 0) {
        const long start = starting_limit_kb();
        ASSERT_GT(start, 0) << "the host does not start under any limit up to 2 GB";
        prefix = "ulimit -v " + std::to_string(start + GetParam().above_start_kb) + ";";
    }
    const std::string command = prefix + " " + host + " " + quote(dir.path("hindered.y4m")) +
                                " 2>" + quote(dir.path("err.txt"));
    EXPECT_EQ(filter_host_test::run_shell("(" + command + ")"), 0)
        << read_file(dir.path("err.txt"));
    EXPECT_EQ(read_file(dir.path("hindered.y4m")), read_file(dir.path("free.y4m")));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"err.txt", "free.y4m", "hindered.y4m", "in.y4m"}));
}

INSTANTIATE_TEST_SUITE_P(
    Run, FewThreads,
    testing::Values(Hindrance{"address_space_20_MB_above_the_start", "", 20000},
                    Hindrance{"address_space_40_MB_above_the_start", "", 40000},
                    Hindrance{"a_hundred_thousand_workers", "OMP_NUM_THREADS=100000"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace robustness
