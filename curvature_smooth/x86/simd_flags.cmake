# SPDX-License-Identifier: GPL-2.0-or-later
# Each SIMD kernel file is compiled with its own instruction set and nothing
# wider, so that the plug-in still loads and runs on an SSE2-only CPU; the
# choice among them is made at run time (kernel_select.cpp). A fused
# multiply-add would round differently from the reference: -ffp-contract=off,
# set for every file, keeps the compiler from fusing, and no kernel uses an
# FMA intrinsic. The AVX2 file also turns FMA off outright; the AVX-512 one
# cannot, as clang takes -mno-fma after -mavx512f to turn AVX-512F off again.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    set(_simd_dir ${CMAKE_CURRENT_LIST_DIR})
    set_source_files_properties(${_simd_dir}/segment_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msse2")
    set_source_files_properties(${_simd_dir}/segment_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mno-fma")
    set_source_files_properties(${_simd_dir}/segment_avx512.cpp PROPERTIES
        COMPILE_OPTIONS "-mavx512f;-mavx512bw;-mavx512vl")
endif()
