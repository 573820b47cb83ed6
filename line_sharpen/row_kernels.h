// SPDX-License-Identifier: GPL-2.0-or-later
// The single-threaded kernels of the three passes, each over one row or a
// stretch of one, gathered in a table per instruction set: the band driver
// and the row passes call them through a RowKernels. The plain entry is the
// model: every SIMD entry must give its bits for every input.
#pragma once

#include <algorithm>
#include <cstdint>

#include "host_interface/filter_plugin.h"
#include "line_sharpen/settings.h"
#include "yc48_kernels/kernel_select.h"
#include "yc48_kernels/plane_kernels.h"

namespace line_sharpen {

// The adjustment-mode highlight, written into all three components.
inline constexpr int16_t highlight_value = 3200;

// The sharpening window: 5 x 5 pixels around the sharpened one.
inline constexpr int32_t window_radius = 2;
inline constexpr int32_t window_size = 2 * window_radius + 1;

// Mirrors a window index into 0..n-1 without repeating the end sample.
constexpr int32_t reflect_index(int32_t k, int32_t n) {
    if (k < 0) {
        return -k;
    }
    if (k > n - 1) {
        return 2 * (n - 1) - k;
    }
    return k;
}

// A window index mirrored into 0..n-1 and, for n < 3, where mirroring alone
// leaves the range, held inside it.
constexpr int32_t window_index(int32_t k, int32_t n) {
    return std::clamp(reflect_index(k, n), 0, n - 1);
}

// The colour test of the detection: a colour difference is close to zero
// when it lies in the band -limit..limit, both ends included.
constexpr bool within(int32_t value, int32_t limit) {
    return -limit <= value && value <= limit;
}

// Luminance of the rows above, at and below the examined row, and chroma of
// the examined row, as planes whose element i is column first - 1 + i.
struct DetectionRows {
    const int16_t* above;
    const int16_t* centre;
    const int16_t* below;
    const int16_t* cb;
    const int16_t* cr;
};

// One variant of every row kernel.
struct RowKernels {
    const char* name;  // "scalar", "sse2", "avx2"

    // The kernel layer's plane split of the same level (kernel_select.h).
    const yc48_kernels::PlaneKernels* planes;

    // Raises flags[i] (sets its lowest bit) for each line pixel at column
    // first + i, 0 <= i < count; reads elements 0 .. count + 1 of each plane.
    // Never clears a flag. The thresholds are within the limits that
    // DetectionThresholds states.
    void (*mark_line_pixels)(const DetectionRows& rows, int32_t count, const DetectionThresholds& t,
                             uint8_t* flags);

    // The cleaned flags of one mask row from the three detected rows d0..d2
    // that its blocks cover (width >= 3): out[c] is 1 when the block of
    // columns b .. b + 2, b = min(c, width - 3), holds at least two marks,
    // the flags of a block summed modulo 256. `out` may not alias the
    // detected rows.
    void (*block_verdicts)(const uint8_t* d0, const uint8_t* d1, const uint8_t* d2, int32_t width,
                           uint8_t* out);

    // Copies `count` pixels from source to target and gives each marked one
    // its sharpened value. `luma` is the luminance of the source pixels as a
    // plane; window_columns[i .. i + 4] are the luminance sums over the
    // window's five rows of the five (mirrored) columns of pixel i.
    void (*sharpen_pixels)(const PixelYC* source, const int16_t* luma, PixelYC* target,
                           const uint8_t* flags, const int32_t* window_columns, int32_t count,
                           const SharpenGains& gains);

    // Copies `count` pixels from source to target, the marked ones painted
    // in the adjustment-mode highlight.
    void (*paint_pixels)(const PixelYC* source, PixelYC* target, const uint8_t* flags,
                         int32_t count);
};

// The plain C++ kernels, written the straight way: the model that every
// SIMD variant must match byte for byte.
extern const RowKernels scalar_row_kernels;

// The SIMD variants, one per instruction set that has its own (x86 only);
// their planes are filled by the selector.
extern const RowKernels sse2_row_kernels;
extern const RowKernels avx2_row_kernels;

// The rungs of the kernel ladder (yc48_kernels/kernel_select.h). AVX-512 has
// no row kernels of its own: its CPUs run the AVX2 ones.
inline constexpr yc48_kernels::KernelLadder<RowKernels> kernel_rungs = {
    &scalar_row_kernels, X86_RUNG(sse2_row_kernels), X86_RUNG(avx2_row_kernels), nullptr};

// The widest variant this CPU runs under the cap `cap`, and the one this
// process uses (yc48_kernels::KernelSelector): tests and benchmarks reach
// every path through the first.
inline const RowKernels& row_kernels_under_cap(const char* cap) {
    return yc48_kernels::selector<kernel_rungs>().under_cap(cap);
}

inline const RowKernels& process_row_kernels() {
    return yc48_kernels::selector<kernel_rungs>().for_process();
}

}  // namespace line_sharpen
