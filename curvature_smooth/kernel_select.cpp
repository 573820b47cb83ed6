// SPDX-License-Identifier: GPL-2.0-or-later
// The rungs of the segment kernels: one variant for every instruction set.
#include "yc48_kernels/kernel_select.h"
#include "curvature_smooth/segment_kernels.h"

namespace curvature_smooth {

namespace {

const yc48_kernels::KernelSelector<SegmentKernels>& selector() {
#if defined(__x86_64__) || defined(__i386__)
    static const yc48_kernels::KernelSelector<SegmentKernels> kernels(
        {&scalar_segment_kernels, &sse2_segment_kernels, &avx2_segment_kernels,
         &avx512_segment_kernels});
#else
    static const yc48_kernels::KernelSelector<SegmentKernels> kernels(
        {&scalar_segment_kernels, nullptr, nullptr, nullptr});
#endif
    return kernels;
}

}  // namespace

const SegmentKernels& segment_kernels_under_cap(const char* cap) {
    return selector().under_cap(cap);
}

const SegmentKernels& process_segment_kernels() {
    return selector().for_process();
}

}  // namespace curvature_smooth
