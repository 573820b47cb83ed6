# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the user readmes for Linux (UTF-8, Unix line ends) with each filter's
# version taken from its plug-in's information text, as filter-host shows it.
# cmake -DHOST=… -DLINE_SHARPEN=… -DCURVATURE_SMOOTH=… -DSOURCE=… -DOUTPUT=… -P render_readmes.cmake
function(version_of plugin name out)
    execute_process(COMMAND ${HOST} info ${plugin} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "filter-host info ${plugin} failed")
    endif()
    if(NOT text MATCHES "${name}[^\n]* version ([0-9][0-9.]*)")
        message(FATAL_ERROR "no \"${name} ... version\" information text in ${plugin}")
    endif()
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

version_of(${LINE_SHARPEN} Dravik DRAVIK_VERSION)
version_of(${CURVATURE_SMOOTH} Velloran VELLORAN_VERSION)
foreach(readme readme_en.txt readme_ja.txt)
    configure_file(${SOURCE}/${readme} ${OUTPUT}/${readme} @ONLY)
endforeach()
