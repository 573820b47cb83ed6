# SPDX-License-Identifier: GPL-2.0-or-later
# Install rules for the folders named in cmake/Install.cmake, the files made
# for them at build time (manual page, readmes) and the Debian package.

# Every shipped filter (cmake/FilterPlugin.cmake): its plug-in, its frei0r
# effect, and Kdenlive's and Shotcut's descriptions of the effect.
yc_filter_targets(shipped_plugins PLUGIN SHIPPED)
yc_filter_targets(shipped_effects EFFECT SHIPPED)
install(TARGETS filter-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ${shipped_plugins} LIBRARY DESTINATION ${YC_INSTALL_PLUGINDIR})
install(TARGETS ${shipped_effects} LIBRARY DESTINATION ${YC_INSTALL_FREI0RDIR})

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
yc_filters(shipped SHIPPED)
set(effect_files "")
foreach(name IN LISTS shipped)
    yc_filter_property(effect ${name} EFFECT)
    install(FILES ${packaging}/kdenlive/${effect}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/effects)
    install(DIRECTORY ${packaging}/shotcut/${effect} DESTINATION ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters)
    list(APPEND effect_files $<TARGET_FILE:frei0r_${effect}>)
endforeach()
set(plugin_files "")
foreach(plugin IN LISTS shipped_plugins)
    list(APPEND plugin_files $<TARGET_FILE:${plugin}>)
endforeach()
list(JOIN plugin_files "," plugin_files)
# The effects that dist/ holds beside the package (scripts/build.sh).
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/filters/shipped_effects.txt
     CONTENT "$<JOIN:${effect_files},\n>\n")

# Completion looks for plug-in names where the installed host does.
configure_file(${packaging}/filter-host.bash-completion.in
               ${PROJECT_BINARY_DIR}/packaging/filter-host @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/filter-host
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The manual page from the help texts of the host and of each command.
find_program(HELP2MAN_EXECUTABLE help2man)
# Installed gzipped, as Debian keeps manual pages (-n: no name or time stamp,
# so the same page gives the same bytes).
set(man_page ${PROJECT_BINARY_DIR}/packaging/filter-host.1)
if(HELP2MAN_EXECUTABLE)
    add_custom_command(OUTPUT ${man_page}.gz
        COMMAND bash ${packaging}/make_man_page.sh ${HELP2MAN_EXECUTABLE} $<TARGET_FILE:filter-host>
                ${packaging}/filter-host.h2m ${man_page}
        COMMAND gzip -9nf ${man_page}
        DEPENDS filter-host ${packaging}/make_man_page.sh ${packaging}/filter-host.h2m
        COMMENT "Writing the manual page filter-host(1)")
    add_custom_target(man_page ALL DEPENDS ${man_page}.gz)
    install(FILES ${man_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(WARNING "help2man not found: no manual page (install Debian's help2man)")
endif()

# The user readmes, UTF-8, with the versions the plug-ins' tables give.
set(readmes ${PROJECT_BINARY_DIR}/packaging/readme_en.txt ${PROJECT_BINARY_DIR}/packaging/readme_ja.txt)
add_custom_command(OUTPUT ${readmes}
    COMMAND ${CMAKE_COMMAND} -DHOST=$<TARGET_FILE:filter-host>
            "-DPLUGINS=${plugin_files}"
            -DSOURCE=${packaging} -DOUTPUT=${PROJECT_BINARY_DIR}/packaging
            -P ${packaging}/render_readmes.cmake
    DEPENDS filter-host ${shipped_plugins} ${packaging}/readme_en.txt ${packaging}/readme_ja.txt
            ${packaging}/render_readmes.cmake
    COMMENT "Writing the user readmes")
add_custom_target(readmes ALL DEPENDS ${readmes})
install(FILES ${readmes} ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The project's licence (the samples are not installed) and the package's
# changelog, gzipped as Debian keeps it.
install(FILES ${packaging}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
configure_file(${packaging}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
set(changelog ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog >${changelog}
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
    COMMENT "Compressing the package changelog")
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/kdenlive_effects.png ${PROJECT_SOURCE_DIR}/docs/shotcut_effects.png
        ${PROJECT_SOURCE_DIR}/docs/demo_sheet.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs OPTIONAL)

# The Debian package: `cpack` in the build folder (scripts/lib/package.sh) writes
# yc-filters_<version>_<arch>.deb, installing under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${YC_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "yc_filters developers")
set(CPACK_PACKAGE_CONTACT "yc_filters developers <yc-filters@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Dravik and Velloran video filters: command-line host and frei0r effects")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two video filters: Dravik sharpens thin dark lines (line art, outlines) and\n\
leaves everything else alone; Velloran smooths along edges (curvature-driven\n\
diffusion), removing jaggies and noise without blurring across edges.\n\
.\n\
The package holds filter-host, which runs the filters' plug-ins on PNG\n\
pictures, Y4M streams, raw frames and video files (read and written with the\n\
FFmpeg libraries, every frame's time and every other stream kept), and both\n\
filters as frei0r effects for ffmpeg, MLT (melt, Kdenlive, Shotcut) and\n\
GStreamer, with Kdenlive's and Shotcut's descriptions of them.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg, melt, kdenlive, shotcut, gstreamer1.0-plugins-bad")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
