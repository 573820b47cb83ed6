# SPDX-License-Identifier: GPL-2.0-or-later
# What `cmake --install` puts where, in the usual GNU folders, and the Debian
# package CPack makes of the same files (`cpack` in the build folder, which
# scripts/lib/package.sh runs).
#
#   bin/filter-host                          the command-line host
#   <libdir>/filter-host/                    the native plug-ins, found by the host
#                                            relative to its own folder
#   lib/frei0r-1/                            the frei0r effects, where ffmpeg, MLT and
#                                            GStreamer look by default
#   share/kdenlive/effects/                  Kdenlive's descriptions of the effects
#   share/shotcut/qml/filters/<effect>/      Shotcut's filter folders
#   share/man/man1/filter-host.1.gz          the manual page, made from the help texts
#   share/bash-completion/completions/       completion of commands, options, plug-ins
#                                            and control names
#   share/doc/yc-filters/                    the readmes, the licence (copyright) and
#                                            the changelog
set(YC_PACKAGE_NAME yc-filters)
set(CMAKE_INSTALL_DOCDIR "share/doc/${YC_PACKAGE_NAME}" CACHE PATH "Documentation (DOCDIR)")
include(GNUInstallDirs)

set(YC_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/filter-host" CACHE PATH
    "Folder of the native plug-ins, relative to the prefix")
# Every frei0r host on Debian searches <prefix>/lib/frei0r-1 for /usr and
# /usr/local (the multiarch folder only some of them).
set(YC_INSTALL_FREI0RDIR "lib/frei0r-1" CACHE PATH
    "Folder of the frei0r effects, relative to the prefix")

# The host finds the plug-ins from its own folder, so the whole tree can move.
file(RELATIVE_PATH YC_PLUGIN_DIR_FROM_HOST "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${YC_INSTALL_PLUGINDIR}")
