# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when any function of the plug-in outside the AVX2 and AVX-512 kernels
# (the template instances over the filters' Avx2 and Avx512 instruction-set
# classes, matched by their names) holds a VEX/EVEX instruction. Such an
# instruction would crash the plug-in on a CPU with SSE2 only, and it is what an inline function shared between a SIMD file and the
# rest of the code leaves behind when the linker keeps the copy compiled for
# the wider instruction set.
#
# usage: cmake -DOBJDUMP=<objdump> -DPLUGIN=<file> -P check_simd_isolation.cmake
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${PLUGIN}
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not disassemble ${PLUGIN}")
endif()
# Only functions that hold such instructions matter: find their starts.
string(REGEX MATCHALL "\n[0-9a-f]+ <[^>]+>:|\t(v[a-z0-9]+|k[a-z]+[bwdq]) [^\n]*" items "${listing}")
set(function "")
set(offenders "")
set(wide 0)
foreach(item IN LISTS items)
    if(item MATCHES "^\n[0-9a-f]+ <([^>]+)>:")
        set(function ${CMAKE_MATCH_1})
    elseif(NOT function MATCHES "Avx2|Avx512")
        list(APPEND offenders ${function})
    else()
        math(EXPR wide "${wide} + 1")
    endif()
endforeach()
if(wide EQUAL 0)
    message(FATAL_ERROR "no AVX instruction in ${PLUGIN} at all: the SIMD kernels are missing")
endif()
if(offenders)
    list(REMOVE_DUPLICATES offenders)
    message(FATAL_ERROR "VEX/EVEX instructions outside the AVX kernels, in: ${offenders}")
endif()
