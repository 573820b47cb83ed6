# SPDX-License-Identifier: GPL-2.0-or-later
# Writes the user readmes for Linux (UTF-8, Unix line ends) with each filter's
# version taken from its plug-in's information text, as filter-host shows it.
# The readmes name each filter's version as @<DISPLAY NAME>_VERSION@.
# cmake -DHOST=… -DPLUGINS=<plug-in>,<plug-in>… -DSOURCE=… -DOUTPUT=… -P render_readmes.cmake
function(version_of name out)
    string(REPLACE "," ";" plugins "${PLUGINS}")
    foreach(plugin IN LISTS plugins)
        execute_process(COMMAND ${HOST} info ${plugin} OUTPUT_VARIABLE text RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "filter-host info ${plugin} failed")
        endif()
        if(text MATCHES "${name}[^\n]* version ([0-9][0-9.]*)")
            set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "no \"${name} ... version\" information text in ${PLUGINS}")
endfunction()

version_of(Dravik DRAVIK_VERSION)
version_of(Velloran VELLORAN_VERSION)
foreach(readme readme_en.txt readme_ja.txt)
    configure_file(${SOURCE}/${readme} ${OUTPUT}/${readme} @ONLY)
endforeach()
