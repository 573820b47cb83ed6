// SPDX-License-Identifier: GPL-2.0-or-later
// The RGBA kernels alone on one thread, each instruction set the CPU offers,
// against a memory copy of the bytes each one writes (6 a pixel into YC48, 4
// back), on a run that stays in cache and on a whole frame. Prints a
// Markdown table of nanoseconds a pixel, each the median of 15 rounds.
//
//   rgba_conversions [WxH (1920x1080)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "frame_driver/simd_level.h"
#include "yc48_kernels/rgba_kernels.h"

namespace {

// Nanoseconds a pixel of `run(pixels)`: the median of 15 rounds, each
// repeating it for at least 2 ms.
double ns_per_pixel(int32_t pixels, const std::function<void()>& run) {
    using clock = std::chrono::steady_clock;
    std::vector<double> rounds;
    run();
    for (int round = 0; round < 15; ++round) {
        int64_t calls = 0;
        const clock::time_point start = clock::now();
        clock::time_point now = start;
        while (now - start < std::chrono::milliseconds(2) || calls == 0) {
            run();
            ++calls;
            now = clock::now();
        }
        rounds.push_back(std::chrono::duration<double, std::nano>(now - start).count() /
                         (static_cast<double>(calls) * pixels));
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int width = 1920, height = 1080;
    if (argc > 1 &&
        (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 1 || height < 1)) {
        std::fprintf(stderr, "usage: rgba_conversions [WxH]\n");
        return 2;
    }
    const int32_t frame = width * height;
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(frame)), back(rgba.size());
    std::mt19937 random(1);
    for (uint8_t& b : rgba) {
        b = static_cast<uint8_t>(random());
    }
    std::vector<PixelYC> yc(static_cast<size_t>(frame)), yc_copy(yc.size());
    std::vector<uint8_t> bytes(yc.size() * sizeof(PixelYC));
    yc48_kernels::scalar_rgba_kernels.rgba8_to_yc(rgba.data(), yc.data(), frame);

    std::printf(
        "| kernels | pixels | into YC48, ns/pixel | copy of 6 bytes, ns/pixel | ratio | "
        "back to RGBA, ns/pixel | copy of 4 bytes, ns/pixel | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|---|\n");
    const int top = static_cast<int>(frame_driver::cpu_simd_level());
    for (int32_t pixels : {4096, frame}) {
        pixels = std::min(pixels, frame);
        const double copy6 = ns_per_pixel(pixels, [&] {
            std::memcpy(yc_copy.data(), bytes.data(), static_cast<size_t>(pixels) * 6);
        });
        const double copy4 = ns_per_pixel(pixels, [&] {
            std::memcpy(back.data(), rgba.data(), static_cast<size_t>(pixels) * 4);
        });
        for (int level = 0; level <= top; ++level) {
            const yc48_kernels::RgbaKernels& k =
                yc48_kernels::rgba_kernels_for(static_cast<frame_driver::SimdLevel>(level));
            const double in =
                ns_per_pixel(pixels, [&] { k.rgba8_to_yc(rgba.data(), yc.data(), pixels); });
            const double out = ns_per_pixel(
                pixels, [&] { k.yc_to_rgba8(yc.data(), rgba.data(), back.data(), pixels); });
            std::printf("| %s | %d | %.3f | %.3f | %.1fx | %.3f | %.3f | %.1fx |\n", k.name, pixels,
                        in, copy6, in / copy6, out, copy4, out / copy4);
        }
    }
    return 0;
}
