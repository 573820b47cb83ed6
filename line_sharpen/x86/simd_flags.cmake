# SPDX-License-Identifier: GPL-2.0-or-later
# Each SIMD kernel file is compiled with its own instruction set and nothing
# wider, so that the plug-in still loads and runs on an SSE2-only CPU; the
# choice among them is made at run time (kernel_select.cpp). No FMA: the
# single-precision steps of the sharpening must round as the SSE2 ones do.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
    set(_simd_dir ${CMAKE_CURRENT_LIST_DIR})
    set_source_files_properties(${_simd_dir}/row_sse2.cpp PROPERTIES COMPILE_OPTIONS "-msse2")
    set_source_files_properties(${_simd_dir}/row_avx2.cpp PROPERTIES COMPILE_OPTIONS "-mavx2;-mno-fma")
endif()
