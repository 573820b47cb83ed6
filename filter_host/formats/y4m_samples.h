// SPDX-License-Identifier: GPL-2.0-or-later
// Access to the samples of a Y4M plane in the bytes the file holds: one byte
// each at 8 bits, two little-endian bytes deeper.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filter_host/formats/y4m_io.h"

namespace filter_host {

// Samples in a plane's bytes as the file holds them: one byte each, or two
// little-endian bytes. The conversions read and write them in place, so no
// pass of their own widens samples after reading or narrows them before
// writing.
struct ByteSamples {
    static constexpr size_t bytes = 1;
    static uint16_t get(const uint8_t* plane, size_t i) {
        return plane[i];
    }
    static void put(uint8_t* plane, size_t i, uint16_t sample) {
        plane[i] = static_cast<uint8_t>(sample);
    }
};

struct WordSamples {
    static constexpr size_t bytes = 2;
    static uint16_t get(const uint8_t* plane, size_t i) {
        if constexpr (std::endian::native == std::endian::little) {
            uint16_t sample;
            std::memcpy(&sample, plane + 2 * i, sizeof sample);
            return sample;
        } else {
            return static_cast<uint16_t>(plane[2 * i] | plane[2 * i + 1] << 8);
        }
    }
    static void put(uint8_t* plane, size_t i, uint16_t sample) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(plane + 2 * i, &sample, sizeof sample);
        } else {
            plane[2 * i] = static_cast<uint8_t>(sample);
            plane[2 * i + 1] = static_cast<uint8_t>(sample >> 8);
        }
    }
};

// Calls `body` with the sample access of the format's depth.
template <typename Body>
void with_samples(const Y4mFormat& f, Body body) {
    if (f.bits > 8) {
        body(WordSamples{});
    } else {
        body(ByteSamples{});
    }
}

}  // namespace filter_host
