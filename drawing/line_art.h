// SPDX-License-Identifier: GPL-2.0-or-later
// Anti-aliased line art on a floating-point RGB canvas: the one rasterizer
// behind the synthetic test pictures (the demo's picture, the benchmarks'
// frames). The same arguments give the same pixels on every run and build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace drawing {

// One pixel in 8-bit RGB units (0..255 per channel), before rounding.
struct Colour {
    double r, g, b;
};

struct Point {
    double x, y;
};

class Canvas {
public:
    Canvas(int32_t width, int32_t height, Colour fill);

    int32_t width() const {
        return width_;
    }
    int32_t height() const {
        return height_;
    }

    void set(int32_t x, int32_t y, Colour c) {
        pixels_[index(x, y)] = c;
    }

    // Moves the pixel toward `c` by `coverage`, taken as 1 above 1. Pixels
    // outside the canvas and coverage of 0 or less leave it as it is.
    void blend(int32_t x, int32_t y, Colour c, double coverage);

    // The pixels row by row as 8-bit RGB triples, rounded and limited to 0..255.
    std::vector<uint8_t> rgb8() const;

private:
    size_t index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + x;
    }

    int32_t width_, height_;
    std::vector<Colour> pixels_;
};

double distance_to_segment(Point p, Point a, Point b);

// Strokes the path through `points` with a pen `width` pixels wide: a pixel
// whose centre lies within half the width of the nearest segment is covered,
// with one pixel of linear fall-off for the anti-aliasing. Each pixel is
// blended once, so the joints are no darker than the segments.
void stroke(Canvas& canvas, const std::vector<Point>& points, double width, Colour ink);

}  // namespace drawing
