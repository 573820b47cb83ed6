// SPDX-License-Identifier: GPL-2.0-or-later
#include "tests/win32/frame_battery.h"

#include <cstring>
#include <utility>

#include "host_interface/process_call.h"

namespace win32_host {

namespace {

// Integer hashing only, so that every platform builds the same frames.
uint32_t mix(uint32_t x) {
    // Each round is an xor-shift or a multiply on uint32_t, whose wraparound is defined, so the
    // same inputs give the same bits on every compiler and platform.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Row, column and salt are hashed first, then mixed with the scaled seed. The salt keeps the
// streams apart: input_pixel passes 1 and stale_pixel 2, so one position gets unrelated values in
// the two buffers.
uint32_t noise(uint32_t seed, int32_t row, int32_t column, uint32_t salt) {
    return mix(seed * 0x9e3779b9u ^ mix(static_cast<uint32_t>(row) * 0x85ebca6bu ^
                                        static_cast<uint32_t>(column) * 0xc2b2ae35u ^ salt));
}

// Maps n onto low..high inclusive by the remainder of the span; for example low -70, high 70 gives
// a span of 141, and n = 300 gives 300 % 141 = 18, so -52. Needs high >= low.
int16_t in_range(uint32_t n, int32_t low, int32_t high) {
    return static_cast<int16_t>(low +
                                static_cast<int32_t>(n % static_cast<uint32_t>(high - low + 1)));
}

// True on rows 3, 10, 17, …, on columns 5, 16, 27, …, and where row + column is a multiple of 13,
// so (0, 0) is on a line. Rows and columns here are never negative, so the remainders are too.
bool on_thin_line(int32_t row, int32_t column) {
    return row % 7 == 3 || column % 11 == 5 || (row + column) % 13 == 0;
}

// Bright textured ground crossed by thin dark lines of nearly neutral
// colour (what the line sharpener looks for), with a sprinkling of samples
// at the very ends of their ranges. Everything stays within the nominal
// ranges of the planes.
PixelYC input_pixel(uint32_t seed, int32_t row, int32_t column) {
    const uint32_t n = noise(seed, row, column, 1);
    // Roughly one pixel in 89, picked by its hash, takes fixed end values; bits 1, 2 and 3 of n
    // choose each plane's end independently.
    if (n % 89 == 0) {
        return {static_cast<int16_t>(n & 2 ? 4096 : 0), static_cast<int16_t>(n & 4 ? 2048 : -2048),
                static_cast<int16_t>(n & 8 ? 2048 : -2048)};
    }
    if (on_thin_line(row, column)) {
        // Line pixels: luma 200 to 1400 and chroma within ±70. Each plane reads a different bit
        // range of n, so the planes do not move together.
        return {in_range(n, 200, 1400), in_range(n >> 11, -70, 70), in_range(n >> 21, -70, 70)};
    }
    // A diagonal ramp of 0 to 1199 that the seed shifts; at row 1, column 1 with seed 1 it is 37 +
    // 53 + 1 = 91.
    const int32_t ramp = static_cast<int32_t>(
        (static_cast<uint32_t>(row) * 37u + static_cast<uint32_t>(column) * 53u + seed) % 1200u);
    // Ground luma is 2300 + ramp ± 150, so 2150 to 3649, and its chroma stays within ±900.
    return {static_cast<int16_t>(2300 + ramp + in_range(n, -150, 150)), in_range(n >> 9, -900, 900),
            in_range(n >> 20, -900, 900)};
}

// What a host may have left in its scratch buffer: anything at all.
PixelYC stale_pixel(uint32_t seed, int32_t row, int32_t column) {
    // Three overlapping slices of one hash are truncated to 16 bits, so any int16 value can appear
    // in any plane.
    const uint32_t n = noise(seed, row, column, 2);
    return {static_cast<int16_t>(n), static_cast<int16_t>(n >> 8), static_cast<int16_t>(n >> 16)};
}

// Each guard depends on its element index, so a value copied from one element to another is
// caught, not only a freshly computed one.
PixelYC guard_pixel(size_t index) {
    return {static_cast<int16_t>(0x7a00 + index % 256), static_cast<int16_t>(-0x3100 - index % 200),
            static_cast<int16_t>(0x5a5a ^ (index & 0xfff))};
}

// Field by field, so any padding bytes in PixelYC do not affect the result.
bool same_pixel(const PixelYC& a, const PixelYC& b) {
    return a.y == b.y && a.cb == b.cb && a.cr == b.cr;
}

// A frame buffer inside a larger block whose other elements, the padding
// columns beyond `width` included, hold guard values. The odd front guard
// leaves the frame only 2-byte aligned, which the host is free to do.
struct HostBuffer {
    // Front guard, then buffer_width * height frame elements (padding columns included), then the
    // back guard.
    std::vector<PixelYC> storage;
    // Element offset of the frame in storage; run_case uses 61 for edit and 64 for work.
    size_t front_guard = 0;

    PixelYC* frame() {
        return storage.data() + front_guard;
    }
};

// `element` counts from the frame's first element. Dividing by the stride gives the row and
// column; a column at or beyond width is padding, and a row at or beyond height is the back guard.
// For example, with stride 8 and width 5, element 13 is row 1, column 5, so it is outside.
// buffer_width must be positive, which make_case ensures.
bool inside_frame(const BatteryCase& c, size_t element) {
    const size_t row = element / static_cast<size_t>(c.buffer_width);
    const size_t column = element % static_cast<size_t>(c.buffer_width);
    return row < static_cast<size_t>(c.height) && column < static_cast<size_t>(c.width);
}

template <typename PixelSource>
HostBuffer make_buffer(const BatteryCase& c, size_t front_guard, PixelSource source) {
    const size_t back_guard = 67;
    const size_t frame_elements =
        static_cast<size_t>(c.buffer_width) * static_cast<size_t>(c.height);
    HostBuffer buffer;
    buffer.front_guard = front_guard;
    // With height 0 the frame takes no elements; with width 0 and a positive height it is all
    // padding.
    buffer.storage.resize(front_guard + frame_elements + back_guard);
    // Every element gets its guard first and only the visible pixels are overwritten afterwards,
    // so the padding columns keep their guards.
    for (size_t k = 0; k < buffer.storage.size(); ++k) {
        buffer.storage[k] = guard_pixel(k);
    }
    for (int32_t row = 0; row < c.height; ++row) {
        for (int32_t column = 0; column < c.width; ++column) {
            buffer.frame()[static_cast<size_t>(row) * static_cast<size_t>(c.buffer_width) +
                           static_cast<size_t>(column)] = source(row, column);
        }
    }
    return buffer;
}

// Only the first stray element of each buffer is reported, and then the scan stops, so one bad
// case adds at most one line per buffer.
void check_guards(const BatteryCase& c, const HostBuffer& buffer, const char* which,
                  std::vector<std::string>& problems) {
    for (size_t k = 0; k < buffer.storage.size(); ++k) {
        const bool in_frame = k >= buffer.front_guard && inside_frame(c, k - buffer.front_guard);
        if (!in_frame && !same_pixel(buffer.storage[k], guard_pixel(k))) {
            // Negative when the stray element lies in the front guard.
            const long element = static_cast<long>(k) - static_cast<long>(buffer.front_guard);
            problems.push_back(c.name + ": " + which + " element " + std::to_string(element) +
                               " outside the frame was written");
            return;
        }
    }
}

// The host's FrameInfo followed by words of its own that no plug-in may touch.
struct HostFrameRecord {
    FrameInfo info;
    // Six host words right after FrameInfo, each with its own marker value.
    uint32_t beyond[6];
};

HostFrameRecord make_frame_record(const BatteryCase& c, PixelYC* edit, PixelYC* work) {
    HostFrameRecord record;
    // Every byte, padding included, is zeroed before the fields are set, so the whole-record byte
    // comparison in check_frame_record starts from a known state.
    std::memset(&record, 0, sizeof record);
    // A marker in the unused word; any change to it fails the whole-record comparison.
    record.info.unused_0 = 0x0badf00d;
    record.info.edit_frame = edit;
    record.info.work_frame = work;
    record.info.width = c.width;
    record.info.height = c.height;
    record.info.buffer_width = c.buffer_width;
    for (uint32_t k = 0; k < 6; ++k) {
        record.beyond[k] = 0xc0ffee00u + k;
    }
    return record;
}

// foreign means the two buffer words hold neither the original pair nor that pair swapped. The
// rest of the record is then compared by copying the original buffer words over the new ones and
// comparing all bytes, which catches a change to any other word whether or not the buffers were
// exchanged.
void check_frame_record(const BatteryCase& c, host_interface::BufferWords buffers,
                        const HostFrameRecord& before, const HostFrameRecord& after,
                        std::vector<std::string>& problems) {
    if (buffers == host_interface::BufferWords::foreign) {
        problems.push_back(c.name + ": edit_frame/work_frame neither kept nor exchanged");
    }
    HostFrameRecord rest = after;
    rest.info.edit_frame = before.info.edit_frame;
    rest.info.work_frame = before.info.work_frame;
    if (std::memcmp(&rest, &before, sizeof rest) != 0) {
        problems.push_back(c.name +
                           ": a FrameInfo word other than edit_frame/work_frame, or a "
                           "host word beyond word 5, was written");
    }
}

// Values followed by guard words the plug-in must not read as settings or write.
std::vector<int32_t> guarded_values(const std::vector<int32_t>& values) {
    std::vector<int32_t> guarded = values;
    // Three words far from any slider value follow the real values. run_case compares the whole
    // vector after the call, so a write past the values is reported.
    guarded.insert(guarded.end(), {0x3c3c3c3c, -0x3c3c3c3c, 0x7fffffff});
    return guarded;
}

// Reads the buffer that edit_frame names after the call and copies only the first width pixels of
// each row, so pixels holds width * height values in row order with the padding dropped. The
// caller must have checked that edit_frame is one of the two frames.
CaseResult read_result(const BatteryCase& c, const HostFrameRecord& before,
                       const HostFrameRecord& after) {
    CaseResult result;
    result.name = c.name;
    result.width = c.width;
    result.height = c.height;
    // True when edit_frame now names the buffer that was work_frame before the call.
    result.exchanged = after.info.edit_frame == before.info.work_frame;
    const PixelYC* frame = after.info.edit_frame;
    for (int32_t row = 0; row < c.height; ++row) {
        const PixelYC* line =
            frame + static_cast<size_t>(row) * static_cast<size_t>(c.buffer_width);
        result.pixels.insert(result.pixels.end(), line, line + c.width);
    }
    return result;
}

BatteryCase make_case(const std::string& label, int32_t width, int32_t height,
                      std::vector<int32_t> tracks, std::vector<int32_t> checks, uint32_t seed) {
    // Rows always carry a few padding pixels, as in the host's buffers.
    const int32_t buffer_width = width + 1 + static_cast<int32_t>(seed % 5);
    // For example, "defaults_17x9_stride21" for width 17 and seed 3 (17 + 1 + 3).
    return {label + "_" + std::to_string(width) + "x" + std::to_string(height) + "_stride" +
                std::to_string(buffer_width),
            width,
            height,
            buffer_width,
            std::move(tracks),
            std::move(checks),
            seed};
}

struct NamedSettings {
    const char* label;
    std::vector<int32_t> tracks;
    std::vector<int32_t> checks;
};

struct Size {
    int32_t width;
    int32_t height;
};

// The tiny sizes run only defaults and adjust, the medium sizes all ten settings, and the large
// sizes three, giving 24 + 20 + 9 = 53 cases. The seed rises with each case, so every case gets
// its own frame contents and stride.
std::vector<BatteryCase> line_sharpen_battery() {
    // Six track values and one check value per setting.
    const NamedSettings defaults{"defaults", {160, 60, 10, 64, 128, 0}, {0}};
    const NamedSettings adjust{"adjust", {160, 60, 10, 64, 128, 0}, {1}};
    const NamedSettings mixed{"mixed", {200, 30, 4, 200, 90, -40}, {0}};
    const std::vector<NamedSettings> all_settings = {
        defaults,
        adjust,
        mixed,
        {"adjust_check2", {200, 30, 4, 64, 128, 0}, {2}},
        {"adjust_check_minus1", {200, 30, 4, 64, 128, 0}, {-1}},
        {"slider_maxima", {255, 128, 64, 256, 256, 127}, {0}},
        {"slider_minima", {0, 0, 0, 0, 0, -128}, {0}},
        {"beyond_upper_limits", {300, 200, 200, 300, 300, 200}, {0}},
        {"beyond_lower_limits", {-1, -7, -3, -5, -5, -200}, {0}},
        {"bright_dark_offset", {230, 90, 2, 256, 0, 100}, {0}},
    };
    // Includes zero widths and heights, for which process still has to return 1 and write nothing
    // outside the frame.
    const std::vector<Size> tiny = {{0, 0}, {0, 4}, {5, 0}, {1, 1}, {2, 1}, {1, 2},
                                    {2, 2}, {3, 3}, {4, 3}, {3, 4}, {5, 5}, {8, 6}};
    const std::vector<Size> medium = {{17, 9}, {64, 33}};
    // 640x360 is large enough that the driver cuts it into bands for
    // several workers.
    const std::vector<Size> large = {{257, 145}, {320, 180}, {640, 360}};

    std::vector<BatteryCase> cases;
    uint32_t seed = 1;
    for (const Size& size : tiny) {
        for (const NamedSettings* s : {&defaults, &adjust}) {
            cases.push_back(
                make_case(s->label, size.width, size.height, s->tracks, s->checks, seed++));
        }
    }
    for (const Size& size : medium) {
        for (const NamedSettings& s : all_settings) {
            cases.push_back(
                make_case(s.label, size.width, size.height, s.tracks, s.checks, seed++));
        }
    }
    for (const Size& size : large) {
        for (const NamedSettings* s : {&defaults, &adjust, &mixed}) {
            cases.push_back(
                make_case(s->label, size.width, size.height, s->tracks, s->checks, seed++));
        }
    }
    return cases;
}

// Twelve sizes, three modes and the check on or off give 72 cases. Passes and coefficient cycle
// with the seed; seed 1 gives 2 passes and coefficient 1. Because 4 and 5 share no factor, the
// pairs vary across the run. The tracks are passes, coefficient, mode.
std::vector<BatteryCase> curvature_smooth_battery() {
    const std::vector<Size> sizes = {{1, 1}, {2, 1}, {1, 2}, {2, 2},  {3, 3},   {4, 3},
                                     {3, 4}, {5, 5}, {8, 6}, {17, 9}, {64, 33}, {257, 145}};
    const int32_t pass_cycle[] = {1, 2, 3, 4};
    const int32_t coefficient_cycle[] = {20, 1, 100, 37, 63};

    std::vector<BatteryCase> cases;
    uint32_t seed = 1;
    for (const Size& size : sizes) {
        for (int32_t mode = 0; mode < 3; ++mode) {
            for (int32_t luma_only : {1, 0}) {
                const int32_t passes = pass_cycle[seed % 4];
                const int32_t coefficient = coefficient_cycle[seed % 5];
                const std::string label =
                    "mode" + std::to_string(mode) + (luma_only ? "_luma" : "_full") + "_passes" +
                    std::to_string(passes) + "_coef" + std::to_string(coefficient);
                cases.push_back(make_case(label, size.width, size.height,
                                          {passes, coefficient, mode}, {luma_only}, seed++));
            }
        }
    }
    // Six more cases at 64x33 and two at 320x180 follow, making 80 in all.
    const std::vector<NamedSettings> extras = {
        {"defaults", {4, 20, 1}, {1}},
        {"mode1_full_passes32", {32, 20, 1}, {0}},
        {"mode0_luma_passes31", {31, 100, 0}, {1}},
        {"mode7_is_mode2", {3, 45, 7}, {0}},
        {"luma_check2", {2, 80, 2}, {2}},
        {"luma_check_minus1", {5, 10, 0}, {-1}},
    };
    for (const NamedSettings& s : extras) {
        cases.push_back(make_case(s.label, 64, 33, s.tracks, s.checks, seed++));
    }
    cases.push_back(make_case("defaults", 320, 180, {4, 20, 1}, {1}, seed++));
    cases.push_back(make_case("mode2_full_passes5", 320, 180, {5, 70, 2}, {0}, seed++));
    return cases;
}

// Every check off and on, at the defaults and at both ends of every track.
std::vector<BatteryCase> table_battery(const FilterTable& table) {
    // Used when no expected table is known: the values come from the table itself. Ten sizes, two
    // check states and three sets of track values give 60 cases.
    const std::vector<int32_t> defaults(table.track_defaults,
                                        table.track_defaults + table.track_count);
    const std::vector<int32_t> minima(table.track_minimums,
                                      table.track_minimums + table.track_count);
    const std::vector<int32_t> maxima(table.track_maximums,
                                      table.track_maximums + table.track_count);
    const std::vector<Size> sizes = {{1, 1}, {2, 1},  {1, 2},   {5, 2},     {3, 3},
                                     {8, 6}, {17, 9}, {64, 33}, {257, 145}, {640, 360}};
    std::vector<BatteryCase> cases;
    uint32_t seed = 1;
    for (const Size& size : sizes) {
        for (int32_t check : {0, 1}) {
            // Every check gets the same value. With a check count of 0 this is empty, and only the
            // guard words follow.
            const std::vector<int32_t> checks(static_cast<std::size_t>(table.check_count), check);
            const std::string on = check ? "_checks_on" : "_checks_off";
            cases.push_back(
                make_case("defaults" + on, size.width, size.height, defaults, checks, seed++));
            cases.push_back(
                make_case("minima" + on, size.width, size.height, minima, checks, seed++));
            cases.push_back(
                make_case("maxima" + on, size.width, size.height, maxima, checks, seed++));
        }
    }
    return cases;
}

}  // namespace

// A null expected table gives the generic battery, the plugin name "kerbastel" gives the
// line-sharpen battery, and any other expected table gives the curvature-smooth battery.
std::vector<BatteryCase> battery_for(const FilterTable& table, const ExpectedTable* expected) {
    if (expected == nullptr) {
        return table_battery(table);
    }
    if (std::string(expected->plugin) == "kerbastel") {
        return line_sharpen_battery();
    }
    return curvature_smooth_battery();
}

// Builds both host buffers, a guarded copy of the settings and a host record of the static table,
// takes snapshots of all of them, calls process through `call`, and adds one line to `problems`
// for each broken promise.
CaseResult run_case(const BatteryCase& c, const FilterTable& static_table, uint32_t stale_seed,
                    const ProcessCaller& call, std::vector<std::string>& problems) {
    HostBuffer edit =
        make_buffer(c, 61, [&](int32_t r, int32_t col) { return input_pixel(c.seed, r, col); });
    // The stale contents depend on both the case seed and stale_seed, so a caller can run one case
    // over different leftover work buffers.
    HostBuffer work = make_buffer(
        c, 64, [&](int32_t r, int32_t col) { return stale_pixel(c.seed ^ stale_seed, r, col); });

    std::vector<int32_t> tracks = guarded_values(c.track_values);
    std::vector<int32_t> checks = guarded_values(c.check_values);
    const std::vector<int32_t> tracks_before = tracks;
    const std::vector<int32_t> checks_before = checks;
    // Only the two value pointers differ from the static table; the call must leave this record
    // and both arrays byte-for-byte unchanged.
    FilterTable filter = static_table;
    filter.track_values = tracks.data();
    filter.check_values = checks.data();
    const FilterTable filter_before = filter;

    HostFrameRecord record = make_frame_record(c, edit.frame(), work.frame());
    const HostFrameRecord record_before = record;
    const host_interface::ProcessResult outcome =
        host_interface::call_process(static_table.process, filter, record.info, call);

    if (outcome.returned != 1) {
        problems.push_back(c.name + ": process returned " + std::to_string(outcome.returned) +
                           ", not 1");
    }
    if (std::memcmp(&filter, &filter_before, sizeof filter) != 0 || tracks != tracks_before ||
        checks != checks_before) {
        problems.push_back(c.name + ": the host's filter record or its value arrays were written");
    }
    check_frame_record(c, outcome.buffers, record_before, record, problems);
    check_guards(c, edit, "edit buffer", problems);
    check_guards(c, work, "work buffer", problems);
    // edit_frame is dereferenced by read_result only if it names one of the two frames; otherwise
    // the result has no pixels and exchanged is false.
    const bool pointers_valid =
        (record.info.edit_frame == edit.frame() || record.info.edit_frame == work.frame());
    if (!pointers_valid) {
        return CaseResult{c.name, c.width, c.height, false, {}};
    }
    return read_result(c, record_before, record);
}

}  // namespace win32_host
