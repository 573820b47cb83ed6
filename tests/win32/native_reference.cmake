# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the native build's plugin_host on the native plug-in and leaves its
# results where the Win32 tests read them as the reference.
# Arguments: NATIVE_BUILD_DIR, PLUGIN (kerbastel or velloran), RESULTS.
cmake_policy(VERSION 3.25)
set(host ${NATIVE_BUILD_DIR}/tests/win32/plugin_host)
set(library ${NATIVE_BUILD_DIR}/plugins/${PLUGIN}.so)
foreach(needed IN ITEMS "${host}" "${library}")
    if(NOT EXISTS "${needed}")
        message(FATAL_ERROR "${needed} is missing: the reference comes from the native build, "
                            "so build it first (cmake --preset native && cmake --build --preset native) "
                            "or point YC_NATIVE_BUILD_DIR at another native build")
    endif()
endforeach()

file(REMOVE "${RESULTS}")
execute_process(COMMAND "${host}" ${PLUGIN} "${library}" "${RESULTS}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${RESULTS}")
    message(FATAL_ERROR "the native plugin_host failed on ${library} (${status})")
endif()
