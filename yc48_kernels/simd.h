// SPDX-License-Identifier: GPL-2.0-or-later
// What every SIMD kernel file of every filter starts from.
//
// A kernel template is written once over a vector class V and instantiated
// in one file per instruction set, each compiled with that set's flags
// (simd_flags.cmake). Templates and V classes live in unnamed namespaces, so
// that no function compiled for a wide instruction set shares a linker
// symbol with code the SSE2-only path runs; the V classes of the wide sets
// carry "Avx2" or "Avx512" in their names, which the test of the plug-ins'
// code (tests/support/check_simd_isolation.cmake) looks for.
#pragma once

#include "host_interface/filter_plugin.h"

// Kernels are called through pointers from any worker, whose stack 32-bit
// Windows does not promise to keep 16-byte aligned: each entry re-aligns it
// as the plug-in's own entry points do.
#define SIMD_KERNEL_ENTRY FILTER_PLUGIN_ENTRY

// The per-vector steps must melt into the loops: as calls they would pass
// every vector through memory, and as functions of their own they would be
// code of the wide set outside the kernels.
#define SIMD_INLINE [[gnu::always_inline]] inline
#define SIMD_LAMBDA_INLINE __attribute__((always_inline))
