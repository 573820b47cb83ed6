// SPDX-License-Identifier: GPL-2.0-or-later
// One plug-in (a built .so, loaded as a host loads it) filtering the 1080p
// anime frame at its default settings, frame after frame as a host sends
// them: the frame is copied into the host's buffer, then filtered, then the
// next. Prints one line:
//
//   ms_per_frame=<median filter call> mean_ms=<mean> cs_per_frame=<context switches>
//   voluntary_cs_per_frame=<those of threads going to sleep> faults_per_frame=<page faults>
//   copy_ms=<mean copy>
//
// Context switches are the process's over the filter calls and the copies
// between them (getrusage): in all, and the voluntary ones alone, which an
// idle machine's figure is made of; beside other processes the system adds
// involuntary ones. With --every-ms the
// frames come that far apart instead (the filter idles between them), as a
// player sends them; the neighbour benchmark runs it beside an encoder. With
// --no-copy nothing happens between the calls: each call filters the frame
// the last one left in edit_frame, as a host does whose frames are ready
// the moment the plug-in returns.
//
//   back_to_back <plug-in.so> [--frames N] [--every-ms MS] [--size WxH] [--no-copy]
//
// --size tiles the anime frame to another size (3840x2160 for 4K).
#include <dlfcn.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/frames.h"
#include "host_interface/filter_plugin.h"

namespace {

// The process's context switches so far: voluntary (a thread went to sleep)
// and in all (adding those where the system took the CPU away, or a
// spinning thread offered it to another that was waiting).
// And its page faults so far.
struct Switches {
    long voluntary;
    long all;
    long faults;
};

Switches context_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {usage.ru_nvcsw, usage.ru_nvcsw + usage.ru_nivcsw, usage.ru_minflt + usage.ru_majflt};
}

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: back_to_back <plug-in.so> [--frames N] [--every-ms MS] [--size WxH] "
                     "[--no-copy]\n");
        return 2;
    }
    int frames = 300;
    double every_ms = 0;
    int width = 1920;
    int height = 1080;
    bool copy = true;
    for (int i = 2; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--no-copy") == 0) {
            copy = false;
            --i;
        } else if (i + 1 >= argc) {
            std::fprintf(stderr, "back_to_back: %s needs a value\n", argv[i]);
            return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            frames = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--every-ms") == 0) {
            every_ms = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--size") == 0) {
            if (std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2 || width < 1 ||
                height < 1) {
                std::fprintf(stderr, "back_to_back: --size takes WxH, not %s\n", argv[i + 1]);
                return 2;
            }
        } else {
            std::fprintf(stderr, "back_to_back: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!plugin) {
        std::fprintf(stderr, "back_to_back: %s\n", dlerror());
        return 1;
    }
    using GetTable = FilterTable* (*)();
    const auto get_table = reinterpret_cast<GetTable>(dlsym(plugin, "GetFilterTable"));
    if (!get_table) {
        std::fprintf(stderr, "back_to_back: %s exports no GetFilterTable\n", argv[1]);
        return 1;
    }
    const FilterTable& table = *get_table();
    std::vector<int32_t> tracks(table.track_defaults, table.track_defaults + table.track_count);
    std::vector<int32_t> checks(table.check_defaults, table.check_defaults + table.check_count);
    FilterTable record = table;
    record.track_values = tracks.data();
    record.check_values = checks.data();

    const bench::Frame& input = bench::cached_frame(bench::Content::anime, width, height);
    std::vector<PixelYC> edit(input.pixels.size());
    std::vector<PixelYC> work(input.pixels.size());
    FrameInfo info{};
    info.width = input.width;
    info.height = input.height;
    info.buffer_width = input.width;
    double copy_ms = 0;
    std::memcpy(edit.data(), input.pixels.data(), input.bytes());
    info.edit_frame = edit.data();
    info.work_frame = work.data();
    const auto send_frame = [&] {
        if (copy) {
            info.edit_frame = edit.data();
            info.work_frame = work.data();
            const auto copy_start = std::chrono::steady_clock::now();
            std::memcpy(edit.data(), input.pixels.data(), input.bytes());
            copy_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                 copy_start)
                           .count();
        }
        const auto start = std::chrono::steady_clock::now();
        record.process(&record, &info);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };

    // The workers start, and the caches and the pool's view of the gaps
    // settle.
    for (int i = 0; i < 20; ++i) {
        send_frame();
    }
    std::vector<double> ms(static_cast<size_t>(frames));
    const auto period = std::chrono::duration<double, std::milli>(every_ms);
    auto next = std::chrono::steady_clock::now();
    copy_ms = 0;
    const Switches before = context_switches();
    for (double& m : ms) {
        if (every_ms > 0) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
        m = send_frame();
    }
    const Switches after = context_switches();
    double total = 0;
    for (double m : ms) {
        total += m;
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "ms_per_frame=%.4f mean_ms=%.4f cs_per_frame=%.3f voluntary_cs_per_frame=%.3f "
        "faults_per_frame=%.3f copy_ms=%.4f\n",
        ms[ms.size() / 2], total / frames, static_cast<double>(after.all - before.all) / frames,
        static_cast<double>(after.voluntary - before.voluntary) / frames,
        static_cast<double>(after.faults - before.faults) / frames, copy_ms / frames);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "back_to_back: %s\n", e.what());
        return 1;
    }
}
