// SPDX-License-Identifier: GPL-2.0-or-later
// The rungs of the row kernels: AVX-512 has none of its own, its CPUs run
// the AVX2 ones.
#include "yc48_kernels/kernel_select.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

namespace {

constexpr yc48_kernels::KernelLadder<RowKernels> rungs = {
    &scalar_row_kernels, X86_RUNG(sse2_row_kernels), X86_RUNG(avx2_row_kernels), nullptr};

}  // namespace

const RowKernels& row_kernels_under_cap(const char* cap) {
    return yc48_kernels::selector<rungs>().under_cap(cap);
}

const RowKernels& process_row_kernels() {
    return yc48_kernels::selector<rungs>().for_process();
}

}  // namespace line_sharpen
