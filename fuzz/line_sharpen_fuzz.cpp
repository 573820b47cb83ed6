// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer target for the line sharpener's process callback.
#include <cstddef>
#include <cstdint>

#include "fuzz/plugin_harness.h"
#include "line_sharpen/declaration.h"
#include "line_sharpen/process_frame.h"
#include "line_sharpen/row_kernels.h"

namespace {

// The result always goes to work_frame, so every call hands the buffers back
// exchanged.
bool always_exchanges(const fuzz::PluginCase&) {
    return true;
}

// The plug-in chooses its kernels once per process; the fuzz target's own
// copy of the table runs the same driver with the kernels of the variant
// (a cap above what the CPU has runs its widest path).
const line_sharpen::RowKernels* selected_kernels = &line_sharpen::scalar_row_kernels;

void cap_simd_path(int variant) {
    static const char* const caps[] = {"scalar", "sse2", "avx2", "avx512"};
    selected_kernels = &line_sharpen::row_kernels_under_cap(caps[variant & 3]);
}

int32_t process_with_selected_kernels(FilterTable* filter, FrameInfo* frame) {
    line_sharpen::filter_frame(line_sharpen::derive_settings(*filter), *frame, *selected_kernels);
    return 1;
}

FilterTable table_with_selected_kernels() {
    FilterTable table = filter_skeleton::declared_table<line_sharpen::declaration>;
    table.process = process_with_selected_kernels;
    return table;
}

// Every setting is limited by the driver, so no value makes a call slow.
void leave_settings(fuzz::PluginCase&) {}

// A pixel that the filter touched may only change as a line pixel can: into
// the highlight in adjustment mode, or in Y (within its range, clearing the
// chroma on overflow) when sharpening.
bool possible_line_pixel(const PixelYC& in, const PixelYC& out, bool adjust_mode) {
    if (adjust_mode) {
        using line_sharpen::highlight_value;
        return out.y == highlight_value && out.cb == highlight_value && out.cr == highlight_value;
    }
    if (out.y < luma_minimum || out.y > luma_maximum) {
        return false;
    }
    const bool chroma_kept = out.cb == in.cb && out.cr == in.cr;
    const bool chroma_cleared = out.y == luma_maximum && out.cb == 0 && out.cr == 0;
    return chroma_kept || chroma_cleared;
}

const char* check_result(const fuzz::PluginCase& input, const PixelYC* input_frame,
                         const PixelYC* result_frame, const PixelYC* other_frame) {
    const bool adjust_mode = input.checks[0] != 0;
    // Lines are found only where a pixel has neighbours on both sides, and
    // the cleanup never marks the last row.
    const bool can_mark = input.width >= 3 && input.height >= 3;
    for (int32_t r = 0; r < input.height; ++r) {
        for (int32_t c = 0; c < input.width; ++c) {
            const size_t i =
                static_cast<size_t>(r) * static_cast<size_t>(input.width) + static_cast<size_t>(c);
            if (!fuzz::same_pixel(other_frame[i], input_frame[i])) {
                return "the input buffer was written";
            }
            if (fuzz::same_pixel(result_frame[i], input_frame[i])) {
                continue;
            }
            if (!can_mark || r == input.height - 1) {
                return "a pixel that cannot be a line pixel changed";
            }
            if (!possible_line_pixel(input_frame[i], result_frame[i], adjust_mode)) {
                return "a line pixel changed in a way neither mode produces";
            }
        }
    }
    return nullptr;
}

const fuzz::PluginRules sharpener_rules{always_exchanges, cap_simd_path, leave_settings,
                                        check_result};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FilterTable table = table_with_selected_kernels();
    fuzz::run_plugin_case(table, sharpener_rules, fuzz::decode_plugin_case(table, data, size));
    return 0;
}
