// Run-time choice of the row kernels: the widest instruction set that the CPU
// has and the operating system saves across thread switches, capped by the
// environment variable YC_SIMD_CAP so that tests can force each path.
#include <cstdlib>

#include "frame_driver/simd_level.h"
#include "line_sharpen/pixel_planes.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

const RowKernels sse2_row_kernels = {
    "sse2", copy_planes, mark_line_pixels, block_verdicts, sharpen_pixels, paint_pixels,
};

const RowKernels& row_kernels_under_cap(const char* cap) {
    using frame_driver::SimdLevel;
    const SimdLevel cpu = frame_driver::cpu_simd_level();
    const SimdLevel limit = frame_driver::simd_level_cap(cap);
    if (cpu >= SimdLevel::avx2 && limit >= SimdLevel::avx2) {
        return avx2_row_kernels;
    }
    return sse2_row_kernels;
}

// The choice is made once: the CPU and the cap do not change while the
// process runs, and the frame path never asks the CPU again.
const RowKernels& process_row_kernels() {
    static const RowKernels& kernels = row_kernels_under_cap(std::getenv("YC_SIMD_CAP"));
    return kernels;
}

}  // namespace line_sharpen
