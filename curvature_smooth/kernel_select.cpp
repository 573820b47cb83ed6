// SPDX-License-Identifier: GPL-2.0-or-later
// The rungs of the segment kernels: a variant for every instruction set.
#include "yc48_kernels/kernel_select.h"
#include "curvature_smooth/segment_kernels.h"

namespace curvature_smooth {

namespace {

constexpr yc48_kernels::KernelLadder<SegmentKernels> rungs = {
    &scalar_segment_kernels, X86_RUNG(sse2_segment_kernels), X86_RUNG(avx2_segment_kernels),
    X86_RUNG(avx512_segment_kernels)};

}  // namespace

const SegmentKernels& segment_kernels_under_cap(const char* cap) {
    return yc48_kernels::selector<rungs>().under_cap(cap);
}

const SegmentKernels& process_segment_kernels() {
    return yc48_kernels::selector<rungs>().for_process();
}

}  // namespace curvature_smooth
