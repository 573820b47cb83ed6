// SPDX-License-Identifier: GPL-2.0-or-later
#include "drawing/line_art.h"

#include <algorithm>
#include <cmath>

namespace drawing {

Canvas::Canvas(int32_t width, int32_t height, Colour fill)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

// A coverage of 0.5 moves each channel halfway, so 0 toward 255 gives 127.5; coverage above 1
// counts as 1, which makes the pixel exactly `c`.
void Canvas::blend(int32_t x, int32_t y, Colour c, double coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) {
        return;
    }
    Colour& p = pixels_[index(x, y)];
    const double a = std::min(coverage, 1.0);
    p = {p.r + (c.r - p.r) * a, p.g + (c.g - p.g) * a, p.b + (c.b - p.b) * a};
}

std::vector<uint8_t> Canvas::rgb8() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels_.size() * 3);
    for (const Colour& c : pixels_) {
        for (double v : {c.r, c.g, c.b}) {
            bytes.push_back(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))));
        }
    }
    return bytes;
}

// Projects p onto the line through a and b, clamps the fraction t to the segment and measures to
// that point. For p=(1,1), a=(0,0), b=(2,0): t=0.5, the nearest point is (1,0) and the distance is
// 1. A zero-length segment measures to a.
double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t =
        length2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

void stroke(Canvas& canvas, const std::vector<Point>& points, double width, Colour ink) {
    // With no points the box stays inverted and no pixel is visited. With one point there is no
    // segment, so the distance stays 1e9 and blend ignores the negative coverage.
    double min_x = 1e9, min_y = 1e9, max_x = -1e9, max_y = -1e9;
    for (const Point& p : points) {
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    // No pixel centre farther than `reach` from the path is covered; the box
    // is cut to the canvas before it is turned into pixel numbers.
    const double reach = width / 2 + 1;
    const int32_t x0 = static_cast<int32_t>(std::max(std::floor(min_x - reach), 0.0));
    const int32_t y0 = static_cast<int32_t>(std::max(std::floor(min_y - reach), 0.0));
    const int32_t x1 =
        static_cast<int32_t>(std::min(std::ceil(max_x + reach), canvas.width() - 1.0));
    const int32_t y1 =
        static_cast<int32_t>(std::min(std::ceil(max_y + reach), canvas.height() - 1.0));
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            double nearest = 1e9;
            for (size_t i = 0; i + 1 < points.size(); ++i) {
                nearest = std::min(
                    nearest, distance_to_segment({x + 0.5, y + 0.5}, points[i], points[i + 1]));
            }
            // Full coverage reaches out to half the width minus half a pixel and falls to zero at
            // half the width plus half a pixel; with width 2, a centre 1 away gets 0.5.
            canvas.blend(x, y, ink, width / 2 + 0.5 - nearest);
        }
    }
}

}  // namespace drawing
