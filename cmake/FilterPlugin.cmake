# SPDX-License-Identifier: GPL-2.0-or-later
# yc_add_filter(<folder> PLUGIN <file name> EFFECT <frei0r name> [NOT_SHIPPED])
#
# Registers a filter: the one line that names it outside its folder. <folder>
# (relative to the calling list file) builds the OBJECT library
# <name>_core, <name> being the folder's last part and the filter's
# namespace, with <folder>/declaration.h declaring <name>::declaration
# (filter_skeleton/filter_declaration.h) and <folder>/controls.h its
# <name>::description. From that the build makes:
#
#   - the loadable plug-in <file name> ("<file name>.so" natively, ".auf" for
#     Windows), whose only dynamic export, GetFilterTable, is written here;
#   - the frei0r effect <frei0r name> (natively, with the frei0r adapter);
#   - filter-host's knowledge of the controls' English names.
#
# Install rules, the Debian package, the Windows zip, dist/, the packaging
# checks, the Win32 tests, and the fuzz and benchmark targets go over the
# list of registered filters (yc_filters() and yc_filter_property()). A
# NOT_SHIPPED filter is built and tested like the others but installed and
# packaged nowhere.
set(YC_FILTER_SOURCES ${CMAKE_CURRENT_LIST_DIR}/filter_sources)

# The plug-in's module: its code, and the export written from the template.
function(yc_add_plugin_module target core export_source)
    add_library(${target} MODULE ${export_source})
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

function(yc_add_filter folder)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NOT_SHIPPED" "PLUGIN;EFFECT" "")
    if(NOT arg_PLUGIN OR NOT arg_EFFECT OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "yc_add_filter(${folder} PLUGIN <file name> EFFECT <frei0r name> [NOT_SHIPPED])")
    endif()
    get_filename_component(source_dir ${folder} ABSOLUTE)
    get_filename_component(name ${folder} NAME)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source_dir})
    set_property(GLOBAL APPEND PROPERTY YC_FILTERS ${name})
    set_property(GLOBAL PROPERTY YC_FILTER_${name}_FOLDER ${relative})
    set_property(GLOBAL PROPERTY YC_FILTER_${name}_PLUGIN ${arg_PLUGIN})
    set_property(GLOBAL PROPERTY YC_FILTER_${name}_EFFECT ${arg_EFFECT})
    set(shipped ON)
    if(arg_NOT_SHIPPED)
        set(shipped OFF)
    endif()
    set_property(GLOBAL PROPERTY YC_FILTER_${name}_SHIPPED ${shipped})
    add_subdirectory(${source_dir} ${PROJECT_BINARY_DIR}/filters/${name})

    set(YC_FOLDER ${relative})
    set(YC_NAMESPACE ${name})
    set(YC_PLUGIN ${arg_PLUGIN})
    set(YC_EFFECT ${arg_EFFECT})
    set(generated ${PROJECT_BINARY_DIR}/filters/${name})
    configure_file(${YC_FILTER_SOURCES}/plugin_export.cpp.in ${generated}/plugin_export.cpp @ONLY)
    yc_add_plugin_module(${arg_PLUGIN} ${name}_core ${generated}/plugin_export.cpp)
    if(TARGET frei0r_effects_core)
        configure_file(${YC_FILTER_SOURCES}/frei0r_effect.cpp.in ${generated}/frei0r_effect.cpp @ONLY)
        add_frei0r_effect(${arg_EFFECT} ${generated}/frei0r_effect.cpp ${name}_core)
    endif()

endfunction()

# yc_filters(<variable> [SHIPPED]): the registered filters' names, in the
# order of registration; SHIPPED: only those that are installed and packaged.
function(yc_filters out)
    get_property(all GLOBAL PROPERTY YC_FILTERS)
    set(filters "")
    foreach(name IN LISTS all)
        get_property(shipped GLOBAL PROPERTY YC_FILTER_${name}_SHIPPED)
        if(shipped OR NOT "${ARGN}" STREQUAL "SHIPPED")
            list(APPEND filters ${name})
        endif()
    endforeach()
    set(${out} ${filters} PARENT_SCOPE)
endfunction()

# yc_filter_property(<variable> <name> FOLDER|PLUGIN|EFFECT|SHIPPED)
function(yc_filter_property out name property)
    get_property(value GLOBAL PROPERTY YC_FILTER_${name}_${property})
    set(${out} ${value} PARENT_SCOPE)
endfunction()

# yc_filter_targets(<variable> PLUGIN|EFFECT [SHIPPED]): the plug-ins' or the
# frei0r effects' targets, in the order of registration.
function(yc_filter_targets out kind)
    yc_filters(filters ${ARGN})
    set(targets "")
    foreach(name IN LISTS filters)
        yc_filter_property(file ${name} ${kind})
        if(kind STREQUAL "EFFECT")
            set(file frei0r_${file})
        endif()
        list(APPEND targets ${file})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

# filter-host's list of every registered filter's description, written once
# all are registered (the list file that includes this one ends).
set(YC_REGISTERED_FILTERS_SOURCE ${PROJECT_BINARY_DIR}/filters/registered_filters.cpp)
function(yc_write_registered_filters)
    yc_filters(filters)
    set(YC_INCLUDES "")
    set(descriptions "")
    foreach(name IN LISTS filters)
        yc_filter_property(folder ${name} FOLDER)
        string(APPEND YC_INCLUDES "#include \"${folder}/controls.h\"\n")
        list(APPEND descriptions "&${name}::description")
    endforeach()
    list(JOIN descriptions ", " YC_DESCRIPTIONS)
    configure_file(${YC_FILTER_SOURCES}/registered_filters.cpp.in ${YC_REGISTERED_FILTERS_SOURCE} @ONLY)
endfunction()
cmake_language(DEFER CALL yc_write_registered_filters)
