# SPDX-License-Identifier: GPL-2.0-or-later
# The zip for users of the 32-bit Windows host: `cpack` in the win32 build
# folder (scripts/lib/package.sh runs it) writes
# package/yc-filters_<version>_win32.zip holding, at its top,
#
#   kerbastel.auf, velloran.auf   the plug-ins, without symbols (the code is what was tested)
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
set(files ${staging}/kerbastel.auf ${staging}/velloran.auf ${staging}/readme_en.txt ${staging}/readme_ja.txt
          ${staging}/COPYING.txt)
add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${staging}
    COMMAND ${CMAKE_STRIP} --strip-unneeded $<TARGET_FILE:kerbastel> -o ${staging}/kerbastel.auf
    COMMAND ${CMAKE_STRIP} --strip-unneeded $<TARGET_FILE:velloran> -o ${staging}/velloran.auf
    COMMAND ${CMAKE_COMMAND} -DLINE_SHARPEN=$<TARGET_FILE:kerbastel> -DCURVATURE_SMOOTH=$<TARGET_FILE:velloran>
            -DSOURCE=${packaging} -DLICENCE=${PROJECT_SOURCE_DIR}/COPYING -DOUTPUT=${staging}
            -P ${PROJECT_SOURCE_DIR}/cmake/win32_texts.cmake
    DEPENDS kerbastel velloran ${packaging}/readme_en.txt ${packaging}/readme_ja.txt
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
