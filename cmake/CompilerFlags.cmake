# SPDX-License-Identifier: GPL-2.0-or-later
# Flags shared by every target. Results must be bit-exact across builds, so
# floating point is never contracted or reassociated, and 32-bit x86 keeps
# doubles in SSE2 registers instead of the x87 unit's extended precision.
add_compile_options(
    -Wall -Wextra
    -ffp-contract=off
    -fno-fast-math
)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
    add_compile_options(-msse2 -mfpmath=sse)
endif()

option(YC_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(YC_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

option(YC_SANITIZE_THREAD "Build with ThreadSanitizer (the worker pool and the frame driver's stage)" OFF)
if(YC_SANITIZE_THREAD)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# The test command builds with warnings as errors; a build of one's own may
# meet a newer compiler's new warnings without stopping.
option(YC_WARNINGS_AS_ERRORS "Stop the build at the first warning" OFF)
if(YC_WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()
