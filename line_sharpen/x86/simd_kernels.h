// SPDX-License-Identifier: GPL-2.0-or-later
// The SIMD variants of the row kernels, one table per instruction set. Only
// x86 builds have them; call a table only when the CPU (and the OS's saving
// of its registers) supports it: row_kernels_under_cap does that.
#pragma once

#include "line_sharpen/row_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#define LINE_SHARPEN_HAS_X86_KERNELS 1

namespace line_sharpen {

extern const RowKernels sse2_row_kernels;
extern const RowKernels avx2_row_kernels;  // AVX2

}  // namespace line_sharpen
#endif
