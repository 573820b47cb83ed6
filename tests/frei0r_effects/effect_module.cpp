// SPDX-License-Identifier: GPL-2.0-or-later
#include "effect_module.h"

#include <dlfcn.h>
#include <png.h>

#include <random>
#include <stdexcept>

#include "colour/colour.h"
#include "host_interface/process_call.h"

namespace frei0r_effects_test {

// Loads with RTLD_NOW so every undefined symbol is resolved at load and a missing dependency fails
// here, not at the first call, and with RTLD_LOCAL so the many f0r_ symbols of two effects stay
// apart; the handle is never closed.
void* open_library(const std::string& path) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throw std::runtime_error("cannot load " + path + ": " + dlerror());
    }
    return library;
}

// Throws with the entry point's name instead of returning null, so a missing export stops the test
// at load time.
void* symbol(void* library, const char* name) {
    void* found = dlsym(library, name);
    if (found == nullptr) {
        throw std::runtime_error(std::string("missing symbol ") + name);
    }
    return found;
}

// Every entry point is resolved before f0r_init runs, so a library missing any of the eight throws
// and is never initialised; each EffectModule calls f0r_init again on the library dlopen already
// holds for that path.
EffectModule::EffectModule(const std::string& path) {
    void* library = open_library(path);
    init = reinterpret_cast<decltype(init)>(symbol(library, "f0r_init"));
    get_plugin_info =
        reinterpret_cast<decltype(get_plugin_info)>(symbol(library, "f0r_get_plugin_info"));
    get_param_info =
        reinterpret_cast<decltype(get_param_info)>(symbol(library, "f0r_get_param_info"));
    construct = reinterpret_cast<decltype(construct)>(symbol(library, "f0r_construct"));
    destruct = reinterpret_cast<decltype(destruct)>(symbol(library, "f0r_destruct"));
    set_param_value =
        reinterpret_cast<decltype(set_param_value)>(symbol(library, "f0r_set_param_value"));
    get_param_value =
        reinterpret_cast<decltype(get_param_value)>(symbol(library, "f0r_get_param_value"));
    update = reinterpret_cast<decltype(update)>(symbol(library, "f0r_update"));
    init();
}

// The returned reference points into the plug-in's own storage, which stays valid because the
// library is never unloaded.
const FilterTable& plugin_table(const std::string& path) {
    using GetTable = FilterTable* (*)();
    return *reinterpret_cast<GetTable>(symbol(open_library(path), "GetFilterTable"))();
}

// Uses libpng's simplified API: the header is read first, then format is set to RGBA so any stored
// colour type is converted to four bytes per pixel. PNG_IMAGE_SIZE must follow that assignment, or
// the buffer would be sized for the file's own format. A row stride of 0 asks for packed rows.
RgbaFrame load_rgba_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw std::runtime_error("cannot read " + path);
    }
    image.format = PNG_FORMAT_RGBA;
    RgbaFrame frame;
    frame.width = static_cast<int32_t>(image.width);
    frame.height = static_cast<int32_t>(image.height);
    frame.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, frame.bytes.data(), 0, nullptr)) {
        throw std::runtime_error("cannot decode " + path);
    }
    return frame;
}

// A fixed seed always gives the same frame; each byte keeps the low 8 bits of one 32-bit draw, and
// width times height is taken in size_t.
RgbaFrame random_rgba(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    RgbaFrame frame{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (uint8_t& byte : frame.bytes) {
        byte = static_cast<uint8_t>(random());
    }
    return frame;
}

// Copies track_count and check_count entries, so the result indexes exactly like the table's
// arrays.
ControlValues table_defaults(const FilterTable& table) {
    return {std::vector<int32_t>(table.track_defaults, table.track_defaults + table.track_count),
            std::vector<int32_t>(table.check_defaults, table.check_defaults + table.check_count)};
}

// The table and values are copied so the plug-in gets value pointers into local storage and the
// caller's objects stay untouched; record_values must outlive the call because record points into
// it. buffer_width equals width, so rows have no padding.
RgbaFrame filter_like_host(const FilterTable& table, const ControlValues& values,
                           const RgbaFrame& in) {
    const size_t pixels = static_cast<size_t>(in.width) * in.height;
    std::vector<PixelYC> edit(pixels), work(pixels);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t* p = &in.bytes[4 * i];
        edit[i] = colour::rgb8_to_yc({p[0], p[1], p[2]});
    }
    ControlValues record_values = values;
    FilterTable record = table;
    record.track_values = record_values.tracks.data();
    record.check_values = record_values.checks.data();
    FrameInfo info{};
    info.edit_frame = edit.data();
    info.work_frame = work.data();
    info.width = in.width;
    info.height = in.height;
    info.buffer_width = in.width;
    // A call that returns buffers other than edit and work is an error; otherwise the result is
    // read through info.edit_frame, not edit, so a plug-in that hands back the work buffer as its
    // edit frame is still followed.
    if (host_interface::call_process(table.process, record, info).buffers ==
        host_interface::BufferWords::foreign) {
        throw std::runtime_error("the plug-in handed back buffers it was not given");
    }

    // Starting from a copy of the input carries every alpha byte through; only R, G and B are
    // overwritten below.
    RgbaFrame out = in;
    for (size_t i = 0; i < pixels; ++i) {
        const colour::Rgb8 rgb = colour::yc_to_rgb8(info.edit_frame[i]);
        out.bytes[4 * i] = rgb.r;
        out.bytes[4 * i + 1] = rgb.g;
        out.bytes[4 * i + 2] = rgb.b;
    }
    return out;
}

// A byte index i maps to pixel i/4, channel i%4, x = pixel % width, y = pixel / width: with width
// 13, i = 57 gives pixel 14, (1, 1), channel 1. Equal frames give the empty string, which is what
// the tests expect.
std::string first_difference(const RgbaFrame& a, const RgbaFrame& b) {
    if (a.width != b.width || a.height != b.height || a.bytes.size() != b.bytes.size()) {
        return "sizes differ";
    }
    for (size_t i = 0; i < a.bytes.size(); ++i) {
        if (a.bytes[i] != b.bytes[i]) {
            const size_t pixel = i / 4;
            return "pixel (" + std::to_string(pixel % a.width) + ", " +
                   std::to_string(pixel / a.width) + ") channel " + std::to_string(i % 4) + ": " +
                   std::to_string(a.bytes[i]) + " vs " + std::to_string(b.bytes[i]);
        }
    }
    return "";
}

}  // namespace frei0r_effects_test
