# SPDX-License-Identifier: GPL-2.0-or-later
# add_filter_plugin(<target> <core>)
#
# Builds the loadable plug-in <target> from the OBJECT library <core> that
# holds the filter's code and its GetFilterTable. The file is "<target>.so"
# natively and "<target>.auf" for Windows, and its only dynamic export is
# GetFilterTable. Tests link <core> directly to reach the driver and its kernels.
function(add_filter_plugin target core)
    add_library(${target} MODULE)
    target_link_libraries(${target} PRIVATE ${core})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/plugins)
    if(WIN32)
        set_target_properties(${target} PROPERTIES SUFFIX ".auf")
        # Self-contained: the C++ runtime, libgcc and winpthreads are
        # linked in, so only DLLs that every Windows has are needed.
        target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/plugin_resident_win32.c)
    else()
        set_target_properties(${target} PROPERTIES SUFFIX ".so")
        set(map ${PROJECT_SOURCE_DIR}/cmake/plugin_exports.map)
        # The workers sleep in the plug-in's code between frames; if a host
        # unloaded the plug-in, the code would go from under them. Staying
        # resident after the first load avoids that.
        target_link_options(${target} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined
                            -Wl,-z,nodelete)
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    endif()
endfunction()
