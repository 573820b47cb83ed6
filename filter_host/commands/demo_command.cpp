// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "filter_host/commands/commands.h"
#include "filter_host/commands/demo_picture.h"
#include "filter_host/formats/input_file.h"
#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/frame_limits.h"
#include "filter_host/host_error.h"
#include "filter_host/outputs/atomic_output.h"
#include "filter_host/plugins/filter_session.h"
#include "filter_host/plugins/plugin_search.h"
#include "filter_host/plugins/settings.h"

namespace filter_host {
namespace {

constexpr int demo_width = 480;
constexpr int demo_height = 320;
constexpr int difference_gain = 8;
// The sheet's panels: crops of the picture at 1:1, and a quarter of a crop
// enlarged four times; four across make a sheet that a web page shows at 1:1.
constexpr int crop_width = 192;
constexpr int crop_height = 144;
constexpr int zoom_scale = 4;

// The check names of the two plug-ins, as their tables give them.
constexpr char adjustment_mode_check[] = "調整モード";
constexpr char luma_only_check[] = "輝度のみ";

// An empty option falls back to the built-in name; either way find_plugin resolves the result, as
// a path or as a name to search for.
std::string plugin_or_default(const std::string& given, const char* name) {
    return find_plugin(given.empty() ? std::string(name) : given);
}

// EEXIST is accepted so that an existing folder can be reused. stat then rejects a name that
// exists as something other than a directory. The mode 0777 is further narrowed by the process
// umask.
void make_directory(const std::string& path) {
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        fail_io(path, "cannot create");
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        fail(path, "is not a directory");
    }
}

// Each file has its own AtomicOutput and is committed before the next is written, so every file
// already listed is whole even if a later save fails.
std::string save(const std::string& directory, const char* file, const PngPicture& picture) {
    const std::string path = directory + "/" + file;
    AtomicOutput output(path);
    write_png(output.file(), path, picture);
    output.commit();
    return path;
}

// Starts from the plug-in's default check values and overrides only the check named `check`.
// `names` is built in the description's check order, so the index find_control returns addresses
// the same slot in `values`.
std::vector<int32_t> checks_with(const Plugin& plugin, const char* check, bool on) {
    std::vector<std::string> names;
    for (const auto& c : plugin.description().checks) {
        names.push_back(c.name);
    }
    std::vector<int32_t> values = default_check_values(plugin.description());
    values[find_control(names, check, plugin.description().path + " check")] = on ? 1 : 0;
    return values;
}

// A fresh session with default track values filters the picture as a single frame. `checks` is
// taken by value so it can be moved into the session.
PngPicture filtered(const Plugin& plugin, std::vector<int32_t> checks, const PngPicture& input) {
    FilterSession session(plugin, default_track_values(plugin.description()), std::move(checks));
    YcFrame frame = picture_to_frame(input);
    session.filter(frame, 1);
    return frame_to_picture(frame, input);
}

PngPicture read_input(const std::string& path) {
    FileHandle file = open_input(path);
    return read_png(file.get(), path, default_max_pixels);
}

// Any picture as 8-bit RGB, as the sheet shows it.
PngPicture rgb8(const PngPicture& picture) {
    // Going through a frame gives three 8-bit samples per pixel, whatever the input's layout or
    // depth. The sheet helpers index pixels as (y * width + x) * 3 and treat 255 as the top value.
    return frame_to_rgb_picture(picture_to_frame(picture), 8);
}

std::string upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Each filter where it changes most, at 1:1 and enlarged: a crop of the
// picture around the busiest part, the same crop filtered, and the busiest
// part of that crop four times enlarged (marked by a frame on the 1:1 panels).
PngPicture demo_sheet(const PngPicture& input, const PngPicture& sharpened, const PngPicture& mask,
                      const PngPicture& luma_only, const PngPicture& all_planes,
                      const std::string& sharpener_name, const std::string& smoother_name) {
    // A picture smaller than a crop shrinks the crop: a 100x80 input gives 100x80 crops and 25x20
    // zooms.
    const int crop_w = std::min(crop_width, static_cast<int>(input.width));
    const int crop_h = std::min(crop_height, static_cast<int>(input.height));
    const Window whole{0, 0, static_cast<int>(input.width), static_cast<int>(input.height)};
    std::vector<PngPicture> panels;
    std::vector<std::string> labels;
    panels.reserve(12);
    const auto add = [&](std::string label, PngPicture picture) {
        labels.push_back(std::move(label));
        panels.push_back(std::move(picture));
    };
    const std::string sharp = upper(sharpener_name), smooth = upper(smoother_name);
    struct Row {
        const std::string& name;
        const PngPicture& result;
        Window crop, zoom;
    };
    std::vector<Row> rows;
    // For each result, the crop is the busiest 192x144 window of the whole picture. The zoom is
    // the busiest quarter-size window, 48x36, inside that crop, so the two rows may look at
    // different places.
    for (const PngPicture* result : {&sharpened, &luma_only}) {
        const Window crop = busiest_window(input, *result, crop_w, crop_h, whole);
        const Window zoom =
            busiest_window(input, *result, crop_w / zoom_scale, crop_h / zoom_scale, crop);
        rows.push_back({result == &sharpened ? sharp : smooth, *result, crop, zoom});
    }
    for (const Row& row : rows) {
        // The zoom's position relative to the crop, because the 1:1 panels start at the crop's own
        // corner. A zoom at (130, 90) in a crop at (100, 60) is marked at (30, 30).
        const Window local{row.zoom.x - row.crop.x, row.zoom.y - row.crop.y, row.zoom.width,
                           row.zoom.height};
        PngPicture before = enlarged_crop(input, row.crop, 1);
        PngPicture after = enlarged_crop(row.result, row.crop, 1);
        mark_window(before, local);
        mark_window(after, local);
        // Four panels per filter match the four columns passed to compose_sheet, so each filter
        // fills one sheet row.
        add("INPUT", std::move(before));
        add(row.name, std::move(after));
        add("INPUT X4", enlarged_crop(input, row.zoom, zoom_scale));
        add(row.name + " X4", enlarged_crop(row.result, row.zoom, zoom_scale));
    }
    // The last row reuses each filter's crop: the mask and the sharpener's difference at the
    // sharpener's crop, then the all-planes result and the smoother's difference at the smoother's
    // crop. That makes twelve panels in three rows.
    add("ADJUSTMENT MODE", enlarged_crop(mask, rows[0].crop, 1));
    add(sharp + " DIFF X8",
        enlarged_crop(amplified_difference(input, sharpened, difference_gain), rows[0].crop, 1));
    add("ALL PLANES", enlarged_crop(all_planes, rows[1].crop, 1));
    add(smooth + " DIFF X8",
        enlarged_crop(amplified_difference(input, luma_only, difference_gain), rows[1].crop, 1));

    std::vector<SheetPanel> sheet_panels;
    for (size_t i = 0; i < panels.size(); ++i) {
        sheet_panels.push_back({labels[i], &panels[i]});
    }
    return compose_sheet(sheet_panels, 4);
}

}  // namespace

// Plug-ins are loaded and the input is read before the directory is made, so a failure there
// creates no folder.
void run_demo(const DemoOptions& options) {
    set_worker_threads(options.threads);
    const Plugin sharpener(plugin_or_default(options.sharpener, "kerbastel"));
    const Plugin smoother(plugin_or_default(options.smoother, "velloran"));
    const PngPicture input = options.input.empty() ? draw_demo_picture(demo_width, demo_height)
                                                   : read_input(options.input);
    make_directory(options.output_directory);

    // Each plug-in runs twice on the same input. The two runs differ only in one check, so each
    // saved pair shows what that check changes.
    const PngPicture sharpened =
        filtered(sharpener, checks_with(sharpener, adjustment_mode_check, false), input);
    const PngPicture mask =
        filtered(sharpener, checks_with(sharpener, adjustment_mode_check, true), input);
    const PngPicture luma_only =
        filtered(smoother, checks_with(smoother, luma_only_check, true), input);
    const PngPicture all_planes =
        filtered(smoother, checks_with(smoother, luma_only_check, false), input);

    // The full results are saved as the filters gave them; only the sheet uses the 8-bit RGB
    // copies.
    const std::string& dir = options.output_directory;
    std::vector<std::string> written = {
        save(dir, "input.png", input),
        save(dir, "sharpened.png", sharpened),
        save(dir, "adjustment_mode.png", mask),
        save(dir, "smoothed_luma_only.png", luma_only),
        save(dir, "smoothed_all_planes.png", all_planes),
    };
    const PngPicture sheet =
        demo_sheet(rgb8(input), rgb8(sharpened), rgb8(mask), rgb8(luma_only), rgb8(all_planes),
                   sharpener.description().display_name, smoother.description().display_name);
    written.push_back(save(dir, "sheet.png", sheet));
    std::cout << "Demo pictures (" << sharpener.description().display_name << ", "
              << smoother.description().display_name << "):\n";
    for (const auto& path : written) {
        std::cout << "  " << path << "\n";
    }
}

}  // namespace filter_host
