// Every SIMD path of the segment kernels against the plain reference, on
// random rows: the whole destination buffer (guards, other columns, and Cb/Cr
// for the luma kernels) must come out identical.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "curvature_smooth/segment_kernels.h"

namespace curvature_smooth {
namespace {

// The kernels that select_segment_kernels returns under the cap `cap`
// (nullptr: no cap). The variable is restored afterwards.
const SegmentKernels& kernels_under_cap(const char* cap) {
    const char* old = std::getenv("YC_SIMD_CAP");
    const std::string saved = old != nullptr ? old : "";
    if (cap != nullptr) {
        setenv("YC_SIMD_CAP", cap, 1);
    } else {
        unsetenv("YC_SIMD_CAP");
    }
    const SegmentKernels& kernels = select_segment_kernels();
    if (old != nullptr) {
        setenv("YC_SIMD_CAP", saved.c_str(), 1);
    } else {
        unsetenv("YC_SIMD_CAP");
    }
    return kernels;
}

enum class Samples { nominal, full_int16 };

struct RowCase {
    int32_t segment;      // pixels updated
    int32_t left;         // columns before the segment (>= 1)
    int32_t right;        // columns after it (>= 1)
    int32_t padding;      // buffer_width - width
    int mode;
    bool luma;
    double coefficient;
    Samples samples;
};

// Three rows (above, at, below) of buffer_width pixels each, allocated
// exactly, so that a read past the last column of the frame leaves the heap
// block (the sanitizer build reports it) when the segment ends there.
struct RowFixture {
    int32_t width;
    int32_t buffer_width;
    std::vector<PixelYC> src;
    std::vector<PixelYC> dst;

    RowFixture(const RowCase& c, std::mt19937& rng)
        : width(c.left + c.segment + c.right),
          buffer_width(width + c.padding),
          src(static_cast<size_t>(3 * buffer_width)),
          dst(static_cast<size_t>(3 * buffer_width)) {
        for (PixelYC& p : src) {
            p = random_pixel(c.samples, rng);
        }
        // The destination starts with unrelated values everywhere: whatever a
        // kernel must not write stays recognisable.
        for (PixelYC& p : dst) {
            p = random_pixel(Samples::full_int16, rng);
        }
    }

    static PixelYC random_pixel(Samples samples, std::mt19937& rng) {
        if (samples == Samples::full_int16) {
            std::uniform_int_distribution<int> any(INT16_MIN, INT16_MAX);
            return PixelYC{static_cast<int16_t>(any(rng)), static_cast<int16_t>(any(rng)),
                           static_cast<int16_t>(any(rng))};
        }
        std::uniform_int_distribution<int> luma(0, 4096);
        std::uniform_int_distribution<int> chroma(-2048, 2048);
        return PixelYC{static_cast<int16_t>(luma(rng)), static_cast<int16_t>(chroma(rng)),
                       static_cast<int16_t>(chroma(rng))};
    }
};

SegmentKernel kernel_of(const SegmentKernels& kernels, const RowCase& c) {
    return c.luma ? kernels.luma[c.mode] : kernels.full[c.mode];
}

std::string describe(const RowCase& c) {
    return "segment " + std::to_string(c.segment) + " at x " + std::to_string(c.left) +
           ", right " + std::to_string(c.right) + ", padding " + std::to_string(c.padding) +
           ", mode " + std::to_string(c.mode) + (c.luma ? ", luma" : ", full") + ", coefficient " +
           std::to_string(c.coefficient) +
           (c.samples == Samples::nominal ? ", nominal samples" : ", full int16 samples");
}

// Runs the reference and `path` on identical buffers and compares every
// pixel of the destination; returns the first difference, if any.
::testing::AssertionResult same_as_reference(const SegmentKernels& path, const RowCase& c,
                                             std::mt19937& rng) {
    RowFixture fixture(c, rng);
    std::vector<PixelYC> expected = fixture.dst;
    const int32_t row_start = fixture.buffer_width;
    const int32_t x_begin = c.left;
    const int32_t x_end = c.left + c.segment;
    kernel_of(scalar_segment_kernels, c)(expected.data(), fixture.src.data(), row_start, x_begin,
                                         x_end, fixture.buffer_width, c.coefficient);
    kernel_of(path, c)(fixture.dst.data(), fixture.src.data(), row_start, x_begin, x_end,
                       fixture.buffer_width, c.coefficient);
    for (size_t i = 0; i < expected.size(); ++i) {
        const PixelYC& want = expected[i];
        const PixelYC& got = fixture.dst[i];
        if (want.y != got.y || want.cb != got.cb || want.cr != got.cr) {
            return ::testing::AssertionFailure()
                   << describe(c) << ": element " << i << " (row " << i / fixture.buffer_width
                   << ", column " << i % fixture.buffer_width << ") is (" << got.y << ", "
                   << got.cb << ", " << got.cr << "), reference (" << want.y << ", " << want.cb
                   << ", " << want.cr << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

// Coefficients beyond the slider's 0.01..1.00: huge ones drive the change to
// int32 saturation, non-finite ones must behave as the reference does.
const double unusual_coefficients[] = {
    0.0,
    -0.37,
    1e-300,
    250.0,
    3.0e4,
    1.0e9,
    1.0e300,
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::quiet_NaN(),
};

class SimdPath : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        const SegmentKernels& kernels = kernels_under_cap(GetParam());
        if (std::string(kernels.name) != GetParam()) {
            GTEST_SKIP() << "this CPU (or OS) has no " << GetParam() << " path; best below it is "
                         << kernels.name;
        }
        path_ = &kernels;
    }

    const SegmentKernels* path_ = nullptr;
};

TEST_P(SimdPath, MatchesReferenceOnEveryWidthModeAndPlaneSet) {
    std::mt19937 rng(20261214u);
    std::uniform_int_distribution<int> margin(1, 9);
    std::uniform_int_distribution<int> padding(0, 7);
    std::uniform_int_distribution<int> track(1, 100);
    std::uniform_int_distribution<size_t> unusual(0, std::size(unusual_coefficients) - 1);
    for (int32_t segment = 1; segment <= 70; ++segment) {
        for (int trial = 0; trial < 4; ++trial) {
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    RowCase c{segment, margin(rng), margin(rng), padding(rng), mode, luma,
                              track(rng) / 100.0,
                              trial % 2 == 0 ? Samples::nominal : Samples::full_int16};
                    if (trial == 3) {
                        c.coefficient = unusual_coefficients[unusual(rng)];
                    }
                    ASSERT_TRUE(same_as_reference(*path_, c, rng));
                }
            }
        }
    }
}

// The segment reaches the first and the last column that a kernel may read:
// reads past the frame leave the heap block.
TEST_P(SimdPath, ReadsNothingBeyondTheNeighbourhood) {
    std::mt19937 rng(7u);
    for (int32_t segment = 1; segment <= 70; ++segment) {
        for (int mode = 0; mode < 3; ++mode) {
            for (bool luma : {true, false}) {
                const RowCase c{segment, 1, 1, 0, mode, luma, 0.2, Samples::full_int16};
                ASSERT_TRUE(same_as_reference(*path_, c, rng));
            }
        }
    }
}

// Long rows cross the luma kernels' internal chunks and every vector length.
TEST_P(SimdPath, MatchesReferenceOnLongRows) {
    std::mt19937 rng(1920u);
    for (int32_t segment : {239, 240, 255, 256, 257, 258, 300, 511, 512, 513, 1918, 3838}) {
        for (int mode = 0; mode < 3; ++mode) {
            for (bool luma : {true, false}) {
                const RowCase c{segment, 1, 1, 3, mode, luma, 0.2, Samples::nominal};
                ASSERT_TRUE(same_as_reference(*path_, c, rng));
            }
        }
    }
}

// Neighbourhoods built to land on the edges of the conversion: T exactly at
// +-0.5 and -1.5, zero gradients around wild centres, and products far
// beyond 32 bits.
TEST_P(SimdPath, MatchesReferenceOnHandPickedNeighbourhoods) {
    struct Pattern {
        const char* name;
        int16_t rows[3][3];
    };
    const Pattern patterns[] = {
        {"flat", {{100, 100, 100}, {100, 100, 100}, {100, 100, 100}}},
        {"lone peak above range", {{0, 0, 0}, {0, 32767, 0}, {0, 0, 0}}},
        {"lone pit below range", {{0, 0, 0}, {0, -32768, 0}, {0, 0, 0}}},
        {"extreme corners", {{-32768, 32767, -32768}, {32767, -32768, 32767}, {-32768, 32767, -32768}}},
        {"extreme diagonal", {{32767, 32767, -32768}, {32767, 0, -32768}, {32767, -32768, -32768}}},
        {"worked example", {{200, 180, 100}, {210, 150, 120}, {260, 240, 130}}},
        {"ramp", {{0, 10, 20}, {10, 20, 30}, {20, 30, 40}}},
        {"corner bend", {{0, 0, 0}, {0, 0, 4096}, {0, 4096, 4096}}},
    };
    const double coefficients[] = {0.01, 0.2, 0.5, 1.0, 1.5, 2.0, 1.0e9, 1.0e300};
    for (const Pattern& pattern : patterns) {
        for (double coefficient : coefficients) {
            for (int mode = 0; mode < 3; ++mode) {
                for (bool luma : {true, false}) {
                    // A row of 40 pixels: the 3x3 pattern tiled, so that every
                    // lane sees one of its nine shifts.
                    const int32_t width = 40;
                    std::vector<PixelYC> src(3 * width);
                    std::vector<PixelYC> expected(3 * width, PixelYC{-7, -7, -7});
                    for (int32_t r = 0; r < 3; ++r) {
                        for (int32_t x = 0; x < width; ++x) {
                            const int16_t v = pattern.rows[r][x % 3];
                            src[r * width + x] = PixelYC{v, static_cast<int16_t>(-v), v};
                        }
                    }
                    std::vector<PixelYC> actual = expected;
                    const RowCase c{width - 2, 1, 1, 0, mode, luma, coefficient, Samples::nominal};
                    kernel_of(scalar_segment_kernels, c)(expected.data(), src.data(), width, 1,
                                                         width - 1, width, coefficient);
                    kernel_of(*path_, c)(actual.data(), src.data(), width, 1, width - 1, width,
                                         coefficient);
                    for (int32_t x = 0; x < width; ++x) {
                        const PixelYC& want = expected[width + x];
                        const PixelYC& got = actual[width + x];
                        ASSERT_TRUE(want.y == got.y && want.cb == got.cb && want.cr == got.cr)
                            << pattern.name << ", " << describe(c) << ", column " << x << ": ("
                            << got.y << ", " << got.cb << ", " << got.cr << "), reference ("
                            << want.y << ", " << want.cb << ", " << want.cr << ")";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SimdPath, ::testing::Values("sse2", "avx2", "avx512"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

TEST(KernelSelection, ReportsThePathThisMachineUses) {
    const SegmentKernels& selected = kernels_under_cap(nullptr);
    ::testing::Test::RecordProperty("selected_path", selected.name);
    std::printf("selected segment kernels: %s\n", selected.name);
    const std::string name = selected.name;
    EXPECT_TRUE(name == "scalar" || name == "sse2" || name == "avx2" || name == "avx512") << name;
}

TEST(KernelSelection, CapNeverRaisesAbovePlainCodeOrTheCpu) {
    struct CapCase {
        const char* cap;
        const char* allowed[4];
    };
    const CapCase cases[] = {
        {"scalar", {"scalar"}},
        {"sse2", {"scalar", "sse2"}},
        {"avx2", {"scalar", "sse2", "avx2"}},
        {"avx512", {"scalar", "sse2", "avx2", "avx512"}},
        {"AVX2", {"scalar"}},  // not a level name: the plain code
        {"avx", {"scalar"}},
    };
    for (const CapCase& c : cases) {
        const std::string name = kernels_under_cap(c.cap).name;
        bool allowed = false;
        for (const char* a : c.allowed) {
            allowed = allowed || (a != nullptr && name == a);
        }
        EXPECT_TRUE(allowed) << "cap " << c.cap << " gave " << name;
    }
    // Without a cap, and with the widest one, the choice is the CPU's best.
    EXPECT_STREQ(kernels_under_cap(nullptr).name, kernels_under_cap("avx512").name);
    EXPECT_STREQ(kernels_under_cap("").name, kernels_under_cap("avx512").name);
}

}  // namespace
}  // namespace curvature_smooth
