// Run-time choice of the segment kernels: the widest instruction set that the
// CPU has and the operating system saves across thread switches, capped by
// the environment variable YC_SIMD_CAP so that tests can force each path.
#include <cstdlib>
#include <cstring>

#include "curvature_smooth/segment_kernels.h"
#include "curvature_smooth/x86/simd_kernels.h"

#if defined(CURVATURE_SMOOTH_HAS_X86_KERNELS)
#include <cpuid.h>
#endif

namespace curvature_smooth {
namespace {

enum class SimdLevel { scalar, sse2, avx2, avx512 };

// No cap (or an empty one) allows everything; a value that names no level
// caps at the plain code, so that a mistyped cap never passes for a forced
// path.
SimdLevel level_cap_from(const char* cap) {
    if (cap == nullptr || cap[0] == '\0' || std::strcmp(cap, "avx512") == 0) {
        return SimdLevel::avx512;
    }
    if (std::strcmp(cap, "avx2") == 0) {
        return SimdLevel::avx2;
    }
    if (std::strcmp(cap, "sse2") == 0) {
        return SimdLevel::sse2;
    }
    return SimdLevel::scalar;
}

#if defined(CURVATURE_SMOOTH_HAS_X86_KERNELS)

// XCR0: which register states the OS saves. Bits 1 and 2 are the XMM and YMM
// halves; bits 5 to 7 the AVX-512 opmask and the upper ZMM registers.
constexpr uint64_t xcr0_ymm_state = 0x6;
constexpr uint64_t xcr0_zmm_state = 0xE6;

uint64_t os_saved_register_state() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) {
        return 0;
    }
    uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (uint64_t{high} << 32) | low;
}

SimdLevel cpu_level() {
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

const SegmentKernels& kernels_for(SimdLevel level) {
    switch (level) {
        case SimdLevel::avx512:
            return avx512_segment_kernels;
        case SimdLevel::avx2:
            return avx2_segment_kernels;
        case SimdLevel::sse2:
            return sse2_segment_kernels;
        case SimdLevel::scalar:
            break;
    }
    return scalar_segment_kernels;
}

#else

SimdLevel cpu_level() {
    return SimdLevel::scalar;
}

const SegmentKernels& kernels_for(SimdLevel) {
    return scalar_segment_kernels;
}

#endif

}  // namespace

const SegmentKernels& segment_kernels_under_cap(const char* cap) {
    const SimdLevel cpu = cpu_level();
    const SimdLevel limit = level_cap_from(cap);
    return kernels_for(limit < cpu ? limit : cpu);
}

// The choice is made once: the CPU and the cap do not change while the
// process runs, and the frame path never asks the CPU again.
const SegmentKernels& process_segment_kernels() {
    static const SegmentKernels& kernels = segment_kernels_under_cap(std::getenv("YC_SIMD_CAP"));
    return kernels;
}

}  // namespace curvature_smooth
