# SPDX-License-Identifier: GPL-2.0-or-later
# yc48_simd_sources(<variable> <folder>)
#
# Sets <variable> to the SIMD kernel files of <folder>/x86 and compiles each
# with its own instruction set and nothing wider, named by the end of its
# file name (_sse2.cpp, _avx2.cpp, _avx512.cpp), so that a plug-in still
# loads and runs on an SSE2-only CPU; the choice among them is made at run
# time (kernel_select.h). A fused multiply-add would round differently from
# the plain code: -ffp-contract=off, set for every file, keeps the compiler
# from fusing, and no kernel uses an FMA intrinsic. The AVX2 files also turn
# FMA off outright; the AVX-512 ones cannot, as clang takes -mno-fma after
# -mavx512f to turn AVX-512F off again.
function(yc48_simd_sources variable folder)
    set(sources "")
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
        file(GLOB sources CONFIGURE_DEPENDS ${folder}/x86/*.cpp)
        foreach(source IN LISTS sources)
            if(source MATCHES "_sse2\\.cpp$")
                set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-msse2")
            elseif(source MATCHES "_avx2\\.cpp$")
                set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "-mavx2;-mno-fma")
            elseif(source MATCHES "_avx512\\.cpp$")
                set_source_files_properties(${source} PROPERTIES
                    COMPILE_OPTIONS "-mavx512f;-mavx512bw;-mavx512vl")
            else()
                message(FATAL_ERROR "${source}: a SIMD file's name ends in _sse2, _avx2 or _avx512")
            endif()
        endforeach()
    endif()
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()
