// SPDX-License-Identifier: GPL-2.0-or-later
#include "yc48_kernels/kernel_select.h"

#include "yc48_kernels/x86/simd_tables.h"

namespace yc48_kernels {

// The level's number indexes the ladder directly, so its entries keep SimdLevel's order: scalar,
// sse2, avx2, avx512.
const PlaneKernels& plane_kernels_for(SimdLevel level) {
#if defined(YC48_KERNELS_HAVE_X86)
    static constexpr std::array<const PlaneKernels*, simd_level_count> ladder = {
        &scalar_plane_kernels, &sse2_plane_kernels, &avx2_plane_kernels, &avx512_plane_kernels};
    return *ladder[static_cast<int>(level)];
#else
    (void)level;
    // Without the x86 kernels, every level gets the plain loops.
    return scalar_plane_kernels;
#endif
}

}  // namespace yc48_kernels
