// SPDX-License-Identifier: GPL-2.0-or-later
/*
 * The records that cross the boundary between a filter plug-in and its host.
 *
 * The host is a 32-bit program: every record is a sequence of 32-bit words
 * without padding. A 64-bit build keeps the same word order with 32-bit
 * integer words and 64-bit pointer words, aligned naturally.
 *
 * This header is plain C so that a host written in C can include it too.
 */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define FILTER_PLUGIN_EXPORT __declspec(dllexport)
#else
#define FILTER_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* The host calls in with whatever stack alignment its own compiler keeps;
 * 32-bit x86 promises only 4 bytes, while SSE spills assume 16. Every entry
 * point re-aligns its stack on that target: the export, the process
 * callback, and every SIMD kernel, which workers call through pointers. */
#if defined(__i386__)
#define FILTER_PLUGIN_ENTRY __attribute__((force_align_arg_pointer))
#else
#define FILTER_PLUGIN_ENTRY
#endif

/* One pixel: luminance 0..4096, colour differences -2048..2048 (the
 * constants below name these ranges for C++). */
typedef struct PixelYC {
    int16_t y;
    int16_t cb;
    int16_t cr;
} PixelYC;

typedef struct FilterTable FilterTable;
typedef struct FrameInfo FrameInfo;

/* Filters one frame; returns 1. */
typedef int32_t (*FilterProcessFunc)(FilterTable* filter, FrameInfo* frame);

/* The filter definition (35 words). A plug-in hands out its static table;
 * the host passes its own copy, with track_values and check_values filled,
 * to every process call. */
struct FilterTable {
    uint32_t flags;                 /* word 0 */
    int32_t unused_1;               /* word 1 */
    int32_t unused_2;               /* word 2 */
    const char* display_name;       /* word 3 */
    int32_t track_count;            /* word 4 */
    const char* const* track_names; /* word 5 */
    const int32_t* track_defaults;  /* word 6 */
    const int32_t* track_minimums;  /* word 7 */
    const int32_t* track_maximums;  /* word 8 */
    int32_t check_count;            /* word 9 */
    const char* const* check_names; /* word 10 */
    const int32_t* check_defaults;  /* word 11 */
    FilterProcessFunc process;      /* word 12 */
    int32_t unused_13;              /* word 13 */
    int32_t unused_14;              /* word 14 */
    int32_t unused_15;              /* word 15 */
    int32_t unused_16;              /* word 16 */
    int32_t* track_values;          /* word 17: host's record only */
    int32_t* check_values;          /* word 18: host's record only */
    int32_t unused_19;              /* word 19 */
    int32_t unused_20;              /* word 20 */
    const char* info_text;          /* word 21 */
    int32_t unused_22_34[13];       /* words 22..34 */
};

/* Set in flags when info_text (word 21) is filled. */
#define FILTER_FLAG_HAS_INFO_TEXT 0x00040000u

/* The frame record (words 0..5; the host may keep more after word 5). */
struct FrameInfo {
    int32_t unused_0;     /* word 0 */
    PixelYC* edit_frame;  /* word 1: input, and the result on return */
    PixelYC* work_frame;  /* word 2: scratch buffer of the same geometry */
    int32_t width;        /* word 3 */
    int32_t height;       /* word 4 */
    int32_t buffer_width; /* word 5: row stride in pixels */
};

/* The one export of each plug-in: the address of its static table. */
FILTER_PLUGIN_EXPORT FILTER_PLUGIN_ENTRY FilterTable* GetFilterTable(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#define FILTER_PLUGIN_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define FILTER_PLUGIN_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

FILTER_PLUGIN_STATIC_ASSERT(sizeof(PixelYC) == 6, "PixelYC is three packed 16-bit samples");
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
FILTER_PLUGIN_STATIC_ASSERT(sizeof(FilterTable) == 140, "FilterTable is 35 words");
FILTER_PLUGIN_STATIC_ASSERT(sizeof(FrameInfo) == 24, "FrameInfo words 0..5 are 24 bytes");
#endif

#ifdef __cplusplus
// The nominal range of each component of a PixelYC. What a filter computes
// stays inside it; a host may still hand over samples anywhere in 16 bits.
inline constexpr int16_t luma_minimum = 0;
inline constexpr int16_t luma_maximum = 4096;
inline constexpr int16_t chroma_minimum = -2048;
inline constexpr int16_t chroma_maximum = 2048;
#endif
