// SPDX-License-Identifier: GPL-2.0-or-later
#include "bench/frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <tuple>

#include "colour/colour.h"
#include "drawing/line_art.h"
#include "filter_host/formats/png_frames.h"
#include "filter_host/formats/png_io.h"
#include "filter_host/yc_frame.h"

namespace bench {

using drawing::Canvas;
using drawing::Colour;
using drawing::Point;

namespace {

Frame to_frame(const Canvas& canvas) {
    const std::vector<uint8_t> rgb = canvas.rgb8();
    // rgb8() gives three bytes per pixel in row order, so the pixel count is size / 3, and each
    // triple is converted with colour::rgb8_to_yc.
    Frame frame{canvas.width(), canvas.height(), std::vector<PixelYC>(rgb.size() / 3)};
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        frame.pixels[i] = colour::rgb8_to_yc({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    }
    return frame;
}

// Strokes each segment on its own, like separate pen strokes: where two
// segments meet, the joint is inked twice.
void stroke_polyline(Canvas& canvas, const std::vector<Point>& points, double half_width,
                     Colour ink) {
    // Starting at 1 draws one stroke per pair of neighbours; a list of fewer than two points draws
    // nothing. Each stroke is 2 * half_width wide.
    for (size_t i = 1; i < points.size(); ++i) {
        drawing::stroke(canvas, {points[i - 1], points[i]}, 2 * half_width, ink);
    }
}

std::vector<Point> ellipse_outline(Point centre, double rx, double ry) {
    std::vector<Point> points;
    // There are at least 16 steps, otherwise about one per pixel of mean radius: rx 100 and ry 60
    // give 80 steps and 81 points. Because i reaches steps, the last point repeats the first and
    // closes the outline.
    const int steps = std::max(16, static_cast<int>((rx + ry) / 2));
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        points.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    return points;
}

std::vector<Point> bezier(Point p0, Point p1, Point p2, Point p3) {
    std::vector<Point> points;
    // This gives 49 points of a cubic Bézier in Bernstein form, t = 0, 1/48, ..., 1, so the curve
    // starts at p0 and ends at p3.
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0, u = 1 - t;
        points.push_back(
            {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
             u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    return points;
}

Colour random_fill(std::mt19937& rng) {
    // Each channel lies in 150..250, always lighter than the ink {35, 30, 40} drawn around the
    // shapes.
    std::uniform_real_distribution<double> light(150, 250);
    return {light(rng), light(rng), light(rng)};
}

}  // namespace

const char* content_name(Content content) {
    switch (content) {
        case Content::line_art:
            return "line_art";
        case Content::photo:
            return "photo";
        case Content::anime:
            return "anime";
    }
    // This is reached only for a value outside the three enumerators.
    return "?";
}

Frame make_line_art(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    Canvas canvas(width, height, {255, 255, 255});
    // Sizes scale with the shorter side against 1080: scale is 1 at 1080p and 2 at 2160p. Radii
    // therefore run 40..260 px at 1080p and 80..520 px at 4K.
    const double scale = std::min(width, height) / 1080.0;
    std::uniform_real_distribution<double> ux(0, width), uy(0, height);
    std::uniform_real_distribution<double> radius(40 * scale, 260 * scale);
    const Colour ink{35, 30, 40};

    // Background: a vertical sky-like gradient.
    for (int32_t y = 0; y < height; ++y) {
        // t runs from 0 on the top row to just under 1 on the bottom one, so the top row is (170,
        // 200, 240).
        const double t = static_cast<double>(y) / height;
        for (int32_t x = 0; x < width; ++x) {
            canvas.set(x, y, {170 + 60 * t, 200 + 30 * t, 240 - 20 * t});
        }
    }
    // Filled shapes, some flat and some shaded, each with a dark outline.
    std::vector<std::tuple<Point, double, double>> shapes;
    for (int i = 0; i < 60; ++i) {
        const Point c{ux(rng), uy(rng)};
        const double rx = radius(rng), ry = radius(rng);
        const Colour fill = random_fill(rng);
        // Every third shape, i % 3 == 0, is graded: 20 of the 60.
        const bool graded = i % 3 == 0;
        // The ellipse's bounding box is clamped to the frame, so shapes near an edge are cut off
        // rather than written out of range.
        const int32_t x0 = std::max(0, static_cast<int32_t>(c.x - rx)),
                      x1 = std::min(width - 1, static_cast<int32_t>(c.x + rx));
        const int32_t y0 = std::max(0, static_cast<int32_t>(c.y - ry)),
                      y1 = std::min(height - 1, static_cast<int32_t>(c.y + ry));
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                // The pixel centre (x + 0.5, y + 0.5) is tested against the unit ellipse.
                const double nx = (x + 0.5 - c.x) / rx, ny = (y + 0.5 - c.y) / ry;
                if (nx * nx + ny * ny <= 1.0) {
                    // shade is 1.0 at the top of the ellipse (ny = -1) and falls to 0.75 at the
                    // bottom (ny = 1).
                    const double shade = graded ? 0.75 + 0.25 * (1 - ny) / 2 : 1.0;
                    canvas.set(x, y, {fill.r * shade, fill.g * shade, fill.b * shade});
                }
            }
        }
        shapes.emplace_back(c, rx, ry);
    }
    // Outlines are drawn only after every fill, so a later fill never covers an earlier shape's
    // outline.
    for (const auto& [c, rx, ry] : shapes) {
        // At 1080p the outline is 2 × 0.6 = 1.2 px wide; at 4K it is 2.4 px.
        stroke_polyline(canvas, ellipse_outline(c, rx, ry), 0.6 * std::max(1.0, scale), ink);
    }
    // Free strokes, like hair strands and folds.
    for (int i = 0; i < 400; ++i) {
        const Point p0{ux(rng), uy(rng)};
        // Each control point lies within ±150 × scale px of p0 on each axis.
        std::uniform_real_distribution<double> step(-150 * scale, 150 * scale);
        const Point p1{p0.x + step(rng), p0.y + step(rng)}, p2{p0.x + step(rng), p0.y + step(rng)},
            p3{p0.x + step(rng), p0.y + step(rng)};
        stroke_polyline(canvas, bezier(p0, p1, p2, p3), 0.5 * std::max(1.0, scale), ink);
    }
    return to_frame(canvas);
}

Frame make_photo(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    Canvas canvas(width, height, {255, 255, 255});
    // fx and fy are one full cycle across the width and height, so 3 * fx * x makes three
    // horizontal cycles.
    const double fx = 2 * M_PI / width, fy = 2 * M_PI / height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double base = 120 + 50 * std::sin(3 * fx * x + 1.3) * std::cos(2 * fy * y) +
                                30 * std::sin(7 * fx * x + 5 * fy * y);
            // n is shared by all three channels, giving a grey grain, while each channel also adds
            // its own noise(rng) draw.
            const double n = noise(rng);
            canvas.set(x, y,
                       {base + 25 * std::sin(fy * y) + n + noise(rng), base + n + noise(rng),
                        base - 20 * std::cos(fx * x) + n + noise(rng)});
        }
    }
    return to_frame(canvas);
}

Frame load_png_tiled(const std::string& path, int32_t width, int32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error("cannot open PNG " + path);
    }
    filter_host::PngPicture picture;
    try {
        // If the read throws, the file is closed before the exception goes on; on success it is
        // closed after the read.
        picture = filter_host::read_png(file, path, filter_host::default_max_pixels);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    const filter_host::YcFrame tile = filter_host::picture_to_frame(picture);
    Frame frame{width, height, std::vector<PixelYC>(static_cast<size_t>(width) * height)};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Coordinates wrap modulo the tile size. For example, a 1920-wide tile at width 3840
            // makes x = 2000 read tile column 80; a smaller target simply crops the tile.
            frame.pixels[static_cast<size_t>(y) * width + x] =
                tile.at(y % tile.height, x % tile.width);
        }
    }
    return frame;
}

std::string samples_dir() {
    const char* dir = std::getenv("YC_SAMPLES_DIR");
    // An empty YC_SAMPLES_DIR counts as unset and falls back to the build default.
    return dir != nullptr && dir[0] != '\0' ? dir : YC_DEFAULT_SAMPLES_DIR;
}

const Frame& cached_frame(Content content, int32_t width, int32_t height) {
    static std::map<std::tuple<Content, int32_t, int32_t>, std::unique_ptr<Frame>> frames;
    // operator[] creates an empty slot on first use. If building the frame throws, the slot stays
    // empty and the next call tries again. unique_ptr keeps each Frame at a fixed address, so
    // references handed out stay valid as the map grows.
    auto& slot = frames[{content, width, height}];
    if (!slot) {
        switch (content) {
            case Content::line_art:
                // Fixed seeds (11 for line art, 12 for photo) make every run draw the same
                // pictures.
                slot = std::make_unique<Frame>(make_line_art(width, height, 11));
                break;
            case Content::photo:
                slot = std::make_unique<Frame>(make_photo(width, height, 12));
                break;
            case Content::anime:
                slot = std::make_unique<Frame>(
                    load_png_tiled(samples_dir() + "/anime_concert.png", width, height));
                break;
        }
    }
    return *slot;
}

}  // namespace bench
