// SPDX-License-Identifier: GPL-2.0-or-later
// The rungs of the row kernels: AVX-512 has none of its own, its CPUs run
// the AVX2 ones.
#include "yc48_kernels/kernel_select.h"
#include "line_sharpen/row_kernels.h"

namespace line_sharpen {

namespace {

const yc48_kernels::KernelSelector<RowKernels>& selector() {
#if defined(__x86_64__) || defined(__i386__)
    static const yc48_kernels::KernelSelector<RowKernels> kernels(
        {&scalar_row_kernels, &sse2_row_kernels, &avx2_row_kernels, nullptr});
#else
    static const yc48_kernels::KernelSelector<RowKernels> kernels(
        {&scalar_row_kernels, nullptr, nullptr, nullptr});
#endif
    return kernels;
}

}  // namespace

const RowKernels& row_kernels_under_cap(const char* cap) {
    return selector().under_cap(cap);
}

const RowKernels& process_row_kernels() {
    return selector().for_process();
}

}  // namespace line_sharpen
