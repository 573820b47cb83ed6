# The SIMD segment kernels against the plain reference; included from this
# folder's CMakeLists.txt.
add_executable(segment_kernels_simd_tests ${CMAKE_CURRENT_LIST_DIR}/segment_kernels_simd_test.cpp)
target_link_libraries(segment_kernels_simd_tests PRIVATE curvature_smooth_core GTest::gtest_main)
gtest_discover_tests(segment_kernels_simd_tests TEST_PREFIX "velloran.")
