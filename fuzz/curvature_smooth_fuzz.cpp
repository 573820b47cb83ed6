// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target for the curvature smoother's process callback.
#include <cstddef>
#include <cstdint>

#include "curvature_smooth/declaration.h"
#include "curvature_smooth/process_frame.h"
#include "fuzz/plugin_harness.h"

namespace {

// Every pass rewrites the interior once, so a call costs `passes` passes
// however large the count is; a host slider stops at 32, but the track value
// is used unchanged. Counts above this are replaced by one of the same
// parity: beyond a few passes nothing new can happen, while parity decides
// which buffer holds the result.
constexpr int32_t most_passes_run = 8;

int32_t passes_of(const fuzz::PluginCase& input) {
    return input.tracks[0];
}

bool luma_only(const fuzz::PluginCase& input) {
    return input.checks[0] != 0;
}

// An odd number of passes ends in work_frame; no pass at all (zero or a
// negative count) leaves the frame where it was.
bool exchanges_on_odd_pass_count(const fuzz::PluginCase& input) {
    const int32_t passes = passes_of(input);
    return passes >= 1 && passes % 2 == 1;
}

// The plug-in chooses its kernels once per process; the fuzz target's own
// copy of the table runs the same driver with the kernels of the variant
// (a cap above what the CPU has runs its widest path).
const curvature_smooth::SegmentKernels* selected_kernels =
    &curvature_smooth::scalar_segment_kernels;

void cap_simd_path(int variant) {
    static const char* const caps[] = {"scalar", "sse2", "avx2", "avx512"};
    selected_kernels = &curvature_smooth::segment_kernels_under_cap(caps[variant & 3]);
}

int32_t process_with_selected_kernels(FilterTable* filter, FrameInfo* frame) {
    const curvature_smooth::Settings settings = curvature_smooth::derive_settings(*filter);
    curvature_smooth::filter_frame(settings, *frame, *selected_kernels,
                                   curvature_smooth::frame_bands(*frame, settings));
    return 1;
}

FilterTable table_with_selected_kernels() {
    FilterTable table = filter_skeleton::declared_table<curvature_smooth::declaration>;
    table.process = process_with_selected_kernels;
    return table;
}

// A frame without interior pixels (at most two rows or two columns) has
// nothing for a pass to do, and the driver skips the passes, so there the
// count is handed over whole, up to INT32_MAX: a driver that spun through
// empty passes would show up as a timeout.
void bound_pass_count(fuzz::PluginCase& input) {
    int32_t& passes = input.tracks[0];
    const bool has_interior = input.width > 2 && input.height > 2;
    if (has_interior && passes > most_passes_run) {
        passes = most_passes_run + (passes & 1);
    }
}

bool in_range(const PixelYC& p, bool with_chroma) {
    const bool luma_ok = p.y >= luma_minimum && p.y <= luma_maximum;
    const bool chroma_ok = p.cb >= chroma_minimum && p.cb <= chroma_maximum &&
                           p.cr >= chroma_minimum && p.cr <= chroma_maximum;
    return luma_ok && (!with_chroma || chroma_ok);
}

const char* check_result(const fuzz::PluginCase& input, const PixelYC* input_frame,
                         const PixelYC* result_frame, const PixelYC*) {
    const bool any_pass = passes_of(input) >= 1;
    for (int32_t r = 0; r < input.height; ++r) {
        for (int32_t c = 0; c < input.width; ++c) {
            const size_t i =
                static_cast<size_t>(r) * static_cast<size_t>(input.width) + static_cast<size_t>(c);
            const PixelYC& in = input_frame[i];
            const PixelYC& out = result_frame[i];
            const bool interior = r > 0 && r < input.height - 1 && c > 0 && c < input.width - 1;
            if (!any_pass || !interior) {
                if (!fuzz::same_pixel(in, out)) {
                    return any_pass ? "a border pixel changed"
                                    : "a call without passes changed the frame";
                }
                continue;
            }
            if (luma_only(input) && (out.cb != in.cb || out.cr != in.cr)) {
                return "luminance-only smoothing changed Cb or Cr";
            }
            // Every interior sample a pass writes is clamped to its plane.
            if (!in_range(out, !luma_only(input))) {
                return "a smoothed sample lies outside its plane's range";
            }
        }
    }
    return nullptr;
}

const fuzz::PluginRules smoother_rules{exchanges_on_odd_pass_count, cap_simd_path, bound_pass_count,
                                       check_result};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FilterTable table = table_with_selected_kernels();
    fuzz::run_plugin_case(table, smoother_rules, fuzz::decode_plugin_case(table, data, size));
    return 0;
}
