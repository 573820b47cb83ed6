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
};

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
    const std::string command = std::string(GetParam().shell_prefix) + " " + host + " " +
                                quote(dir.path("hindered.y4m")) + " 2>" +
                                quote(dir.path("err.txt"));
    EXPECT_EQ(filter_host_test::run_shell("(" + command + ")"), 0)
        << read_file(dir.path("err.txt"));
    EXPECT_EQ(read_file(dir.path("hindered.y4m")), read_file(dir.path("free.y4m")));
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"err.txt", "free.y4m", "hindered.y4m", "in.y4m"}));
}

INSTANTIATE_TEST_SUITE_P(Run, FewThreads,
                         testing::Values(Hindrance{"address_space_of_20_MB", "ulimit -v 20000;"},
                                         Hindrance{"address_space_of_40_MB", "ulimit -v 40000;"},
                                         Hindrance{"a_hundred_thousand_workers",
                                                   "OMP_NUM_THREADS=100000"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace robustness
