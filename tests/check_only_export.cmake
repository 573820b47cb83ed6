# SPDX-License-Identifier: GPL-2.0-or-later
# Fails unless GetFilterTable (or the sorted list EXPORTS) is all that the
# plug-in defines in its dynamic symbol table. Run with -DNM=<nm>
# -DPLUGIN=<file> [-DEXPORTS=<name;name...>].
if(NOT DEFINED EXPORTS)
    set(EXPORTS GetFilterTable)
endif()
execute_process(
    COMMAND ${NM} -D --defined-only ${PLUGIN}
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${PLUGIN}")
endif()

string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(names "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>"
    string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
    list(APPEND names "${name}")
endforeach()

list(SORT names)
if(NOT names STREQUAL EXPORTS)
    message(FATAL_ERROR "expected exactly ${EXPORTS}, found: ${names}")
endif()
message(STATUS "exports: ${names}")
