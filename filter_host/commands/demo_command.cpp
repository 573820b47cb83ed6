// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "filter_host/atomic_output.h"
#include "filter_host/commands/commands.h"
#include "filter_host/commands/demo_picture.h"
#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/host_error.h"
#include "filter_host/plugins/plugin_loader.h"
#include "filter_host/plugins/settings.h"

namespace filter_host {
namespace {

constexpr int demo_width = 480;
constexpr int demo_height = 320;
constexpr int difference_gain = 8;

// The check names of the two plug-ins, as their tables give them.
constexpr char adjustment_mode_check[] = "調整モード";
constexpr char luma_only_check[] = "輝度のみ";

std::string plugin_or_default(const std::string& given, const char* name) {
    return find_plugin(given.empty() ? std::string(name) : given);
}

void make_directory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        fail_io(path, "cannot create");
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        fail(path, "is not a directory");
    }
}

std::string save(const std::string& directory, const char* file, const PngPicture& picture) {
    const std::string path = directory + "/" + file;
    AtomicOutput output(path);
    write_png(output.file(), path, picture);
    output.commit();
    return path;
}

std::vector<int32_t> checks_with(const Plugin& plugin, const char* check, bool on) {
    std::vector<std::string> names;
    for (const auto& c : plugin.description().checks) {
        names.push_back(c.name);
    }
    std::vector<int32_t> values = default_check_values(plugin.description());
    values[find_control(names, check, plugin.description().path + " check")] = on ? 1 : 0;
    return values;
}

PngPicture filtered(const Plugin& plugin, std::vector<int32_t> checks, const PngPicture& input) {
    FilterSession session(plugin, default_track_values(plugin.description()), std::move(checks));
    YcFrame frame = picture_to_frame(input);
    session.filter(frame, 1);
    return frame_to_picture(frame, input);
}

}  // namespace

void run_demo(const DemoOptions& options) {
    set_worker_threads(options.threads);
    const Plugin sharpener(plugin_or_default(options.sharpener, "kerbastel"));
    const Plugin smoother(plugin_or_default(options.smoother, "velloran"));
    make_directory(options.output_directory);

    const PngPicture input = draw_demo_picture(demo_width, demo_height);
    const PngPicture sharpened =
        filtered(sharpener, checks_with(sharpener, adjustment_mode_check, false), input);
    const PngPicture mask =
        filtered(sharpener, checks_with(sharpener, adjustment_mode_check, true), input);
    const PngPicture luma_only =
        filtered(smoother, checks_with(smoother, luma_only_check, true), input);
    const PngPicture all_planes =
        filtered(smoother, checks_with(smoother, luma_only_check, false), input);
    const PngPicture sharpen_difference = amplified_difference(input, sharpened, difference_gain);
    const PngPicture luma_difference = amplified_difference(input, luma_only, difference_gain);
    const PngPicture all_difference = amplified_difference(input, all_planes, difference_gain);

    const std::string& dir = options.output_directory;
    std::vector<std::string> written = {
        save(dir, "input.png", input),
        save(dir, "sharpened.png", sharpened),
        save(dir, "adjustment_mode.png", mask),
        save(dir, "smoothed_luma_only.png", luma_only),
        save(dir, "smoothed_all_planes.png", all_planes),
    };
    const PngPicture sheet = compose_sheet({{"INPUT", &input},
                                            {"SHARPENED", &sharpened},
                                            {"ADJUSTMENT MODE MASK", &mask},
                                            {"SHARPENING DIFFERENCE X8", &sharpen_difference},
                                            {"SMOOTHED LUMA ONLY", &luma_only},
                                            {"SMOOTHED ALL PLANES", &all_planes},
                                            {"LUMA-ONLY DIFFERENCE X8", &luma_difference},
                                            {"ALL-PLANES DIFFERENCE X8", &all_difference}},
                                           4);
    written.push_back(save(dir, "sheet.png", sheet));
    std::cout << "Demo pictures (" << sharpener.description().display_name << ", "
              << smoother.description().display_name << "):\n";
    for (const auto& path : written) {
        std::cout << "  " << path << "\n";
    }
}

}  // namespace filter_host
