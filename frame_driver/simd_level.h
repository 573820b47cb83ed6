// SPDX-License-Identifier: GPL-2.0-or-later
// Which SIMD path this CPU runs: the widest instruction set that the CPU has
// and the operating system saves across thread switches. Shared by both
// filters' kernel selectors and the test hosts, so that a test of a path the
// CPU (or an emulator) does not offer can say it was skipped.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace frame_driver {

enum class SimdLevel { scalar, sse2, avx2, avx512 };

inline const char* simd_level_name(SimdLevel level) {
    switch (level) {
        case SimdLevel::avx512:
            return "avx512";
        case SimdLevel::avx2:
            return "avx2";
        case SimdLevel::sse2:
            return "sse2";
        case SimdLevel::scalar:
            break;
    }
    return "scalar";
}

// The cap named by YC_SIMD_CAP. No cap (or an empty one) allows everything;
// a value that names no level caps at the plain code, so that a mistyped cap
// never passes for a forced path.
inline SimdLevel simd_level_cap(const char* cap) {
    if (cap == nullptr || cap[0] == '\0') {
        return SimdLevel::avx512;
    }
    for (SimdLevel level : {SimdLevel::sse2, SimdLevel::avx2, SimdLevel::avx512}) {
        if (std::strcmp(cap, simd_level_name(level)) == 0) {
            return level;
        }
    }
    return SimdLevel::scalar;
}

#if defined(__x86_64__) || defined(__i386__)

// XCR0: which register states the OS saves. Bits 1 and 2 are the XMM and YMM
// halves; bits 5 to 7 the AVX-512 opmask and the upper ZMM registers.
inline constexpr uint64_t xcr0_ymm_state = 0x6;
inline constexpr uint64_t xcr0_zmm_state = 0xE6;

inline uint64_t os_saved_register_state() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) {
        return 0;
    }
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t{high} << 32) | low;
}

inline SimdLevel cpu_simd_level() {
    __builtin_cpu_init();
    const uint64_t saved = os_saved_register_state();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && (saved & xcr0_zmm_state) == xcr0_zmm_state) {
        return SimdLevel::avx512;
    }
    if (__builtin_cpu_supports("avx2") && (saved & xcr0_ymm_state) == xcr0_ymm_state) {
        return SimdLevel::avx2;
    }
    if (__builtin_cpu_supports("sse2")) {
        return SimdLevel::sse2;
    }
    return SimdLevel::scalar;
}

#else

inline SimdLevel cpu_simd_level() {
    return SimdLevel::scalar;
}

#endif

// The level a kernel selector uses: the CPU's, lowered to the cap named by
// `cap` (YC_SIMD_CAP's text).
inline SimdLevel simd_level_under_cap(const char* cap) {
    const SimdLevel cpu = cpu_simd_level();
    const SimdLevel limit = simd_level_cap(cap);
    return limit < cpu ? limit : cpu;
}

}  // namespace frame_driver
