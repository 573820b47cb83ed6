# SPDX-License-Identifier: GPL-2.0-or-later
# The SIMD segment kernels against the plain reference; included from this
# folder's CMakeLists.txt.
add_executable(segment_kernels_simd_tests ${CMAKE_CURRENT_LIST_DIR}/segment_kernels_simd_test.cpp)
target_link_libraries(segment_kernels_simd_tests PRIVATE curvature_smooth_core GTest::gtest_main)
gtest_discover_tests(segment_kernels_simd_tests TEST_PREFIX "curvature_smooth.")

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$" AND CMAKE_OBJDUMP)
    add_test(NAME curvature_smooth.simd_code_stays_in_simd_kernels
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPLUGIN=$<TARGET_FILE:velloran>
                -P ${PROJECT_SOURCE_DIR}/tests/support/check_simd_isolation.cmake)
endif()
