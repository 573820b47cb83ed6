# SPDX-License-Identifier: GPL-2.0-or-later
# The zip for users of the 32-bit Windows host: `cpack` in the win32 build
# folder (scripts/lib/package.sh runs it) writes
# package/yc-filters_<version>_win32.zip holding, at its top,
#
#   <plug-in>.auf                 every shipped filter's plug-in (cmake/FilterPlugin.cmake),
#                                 without symbols (the code is what was tested)
#   readme_en.txt                 UTF-8 with a byte-order mark (it quotes the Japanese
#                                 slider names), Windows line ends
#   readme_ja.txt                 Shift-JIS (CP932), Windows line ends
#   COPYING.txt                   the licence, Windows line ends, so Notepad shows it as written
#
# The build writes these files to <build>/win32_package/; the readmes take each
# filter's version from the information text inside its .auf file, so they
# cannot drift from what was built.

set(staging ${PROJECT_BINARY_DIR}/win32_package)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
yc_filter_targets(shipped_plugins PLUGIN SHIPPED)
set(files ${staging}/readme_en.txt ${staging}/readme_ja.txt ${staging}/COPYING.txt)
set(strip_commands "")
set(plugin_files "")
foreach(plugin IN LISTS shipped_plugins)
    list(APPEND files ${staging}/${plugin}.auf)
    list(APPEND strip_commands
         COMMAND ${CMAKE_STRIP} --strip-unneeded $<TARGET_FILE:${plugin}> -o ${staging}/${plugin}.auf)
    list(APPEND plugin_files $<TARGET_FILE:${plugin}>)
endforeach()
list(JOIN plugin_files "," plugin_files)
# The plug-ins the zip must hold (scripts/lib/check_win32_zip.sh).
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/filters/shipped_plugins.txt
     CONTENT "$<JOIN:${shipped_plugins},\n>\n")
add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
    ${strip_commands}
    COMMAND ${CMAKE_COMMAND} "-DPLUGINS=${plugin_files}"
            -DSOURCE=${packaging} -DLICENCE=${PROJECT_SOURCE_DIR}/COPYING -DOUTPUT=${staging}
            -P ${PROJECT_SOURCE_DIR}/cmake/win32_texts.cmake
    DEPENDS ${shipped_plugins} ${packaging}/readme_en.txt ${packaging}/readme_ja.txt
            ${PROJECT_SOURCE_DIR}/COPYING ${PROJECT_SOURCE_DIR}/cmake/win32_texts.cmake
    COMMENT "Gathering the files of the Windows zip")
add_custom_target(win32_package_files ALL DEPENDS ${files})
install(FILES ${files} DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME yc-filters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME yc-filters_${PROJECT_VERSION}_win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
