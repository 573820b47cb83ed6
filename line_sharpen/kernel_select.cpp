// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time choice of the row kernels: the widest instruction set that the CPU
// has and the operating system saves across thread switches, capped by the
// environment variable YC_SIMD_CAP so that tests can force each path.
#include <cstdlib>

#include "frame_driver/simd_level.h"
#include "line_sharpen/row_kernels.h"
#include "line_sharpen/x86/simd_kernels.h"

namespace line_sharpen {

using frame_driver::SimdLevel;

namespace {

#if defined(LINE_SHARPEN_HAS_X86_KERNELS)

// AVX-512 has no row kernels of its own: its CPUs run the AVX2 ones.
const RowKernels& kernels_for(SimdLevel level) {
    switch (level) {
        case SimdLevel::avx512:
        case SimdLevel::avx2:
            return avx2_row_kernels;
        case SimdLevel::sse2:
            return sse2_row_kernels;
        case SimdLevel::scalar:
            break;
    }
    return scalar_row_kernels;
}

#else

const RowKernels& kernels_for(SimdLevel) {
    return scalar_row_kernels;
}

#endif

}  // namespace

const RowKernels& row_kernels_under_cap(const char* cap) {
    return kernels_for(frame_driver::simd_level_under_cap(cap));
}

// The choice is made once: the CPU and the cap do not change while the
// process runs, and the frame path never asks the CPU again.
const RowKernels& process_row_kernels() {
    static const RowKernels& kernels = row_kernels_under_cap(std::getenv("YC_SIMD_CAP"));
    return kernels;
}

}  // namespace line_sharpen
