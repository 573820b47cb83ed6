# SPDX-License-Identifier: GPL-2.0-or-later
# Cross build of the 32-bit Windows plug-ins with the POSIX-threads MinGW-w64
# compiler (std::thread needs winpthreads, linked into each plug-in).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# The host keeps only the 4-byte stack alignment of 32-bit Windows, while SSE
# code wants 16 bytes. Every function that needs more than 4 re-aligns its own
# stack, entry points, worker threads and load-time code alike. Debian's
# compiler does this by default; saying so keeps it true for any other build.
set(CMAKE_C_FLAGS_INIT "-mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-mstackrealign")
