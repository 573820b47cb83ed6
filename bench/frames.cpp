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

#include "filter_host/colour.h"
#include "filter_host/png_frames.h"
#include "filter_host/png_io.h"
#include "filter_host/yc_frame.h"

namespace bench {
namespace {

struct Rgb {
    double r, g, b;
};

struct Point {
    double x, y;
};

// A picture under construction in linear 8-bit RGB (0..255 per channel).
struct Canvas {
    int32_t width, height;
    std::vector<Rgb> rgb;

    Canvas(int32_t w, int32_t h) : width(w), height(h), rgb(static_cast<size_t>(w) * h, Rgb{255, 255, 255}) {}
    Rgb& at(int32_t x, int32_t y) { return rgb[static_cast<size_t>(y) * width + x]; }
};

Frame to_frame(const Canvas& canvas) {
    Frame frame{canvas.width, canvas.height, std::vector<PixelYC>(canvas.rgb.size())};
    for (size_t i = 0; i < canvas.rgb.size(); ++i) {
        const Rgb& c = canvas.rgb[i];
        auto channel = [](double v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
        frame.pixels[i] = filter_host::rgb8_to_yc(
            {static_cast<uint8_t>(channel(c.r)), static_cast<uint8_t>(channel(c.g)), static_cast<uint8_t>(channel(c.b))});
    }
    return frame;
}

double distance_to_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// Darkens toward `ink` by the pixel's coverage of a stroke `half_width`
// around segment a-b (one pixel of anti-aliasing ramp).
void stroke_segment(Canvas& canvas, Point a, Point b, double half_width, Rgb ink) {
    const int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(std::min(a.x, b.x) - half_width - 1)));
    const int32_t x1 = std::min(canvas.width - 1, static_cast<int32_t>(std::ceil(std::max(a.x, b.x) + half_width + 1)));
    const int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(std::min(a.y, b.y) - half_width - 1)));
    const int32_t y1 = std::min(canvas.height - 1, static_cast<int32_t>(std::ceil(std::max(a.y, b.y) + half_width + 1)));
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            const double d = distance_to_segment({x + 0.5, y + 0.5}, a, b);
            const double coverage = std::clamp(half_width + 0.5 - d, 0.0, 1.0);
            if (coverage > 0) {
                Rgb& c = canvas.at(x, y);
                // Keep the darkest coverage where strokes overlap.
                c.r = std::min(c.r, c.r + (ink.r - c.r) * coverage);
                c.g = std::min(c.g, c.g + (ink.g - c.g) * coverage);
                c.b = std::min(c.b, c.b + (ink.b - c.b) * coverage);
            }
        }
    }
}

void stroke_polyline(Canvas& canvas, const std::vector<Point>& points, double half_width, Rgb ink) {
    for (size_t i = 1; i < points.size(); ++i) {
        stroke_segment(canvas, points[i - 1], points[i], half_width, ink);
    }
}

std::vector<Point> ellipse_outline(Point centre, double rx, double ry) {
    std::vector<Point> points;
    const int steps = std::max(16, static_cast<int>((rx + ry) / 2));
    for (int i = 0; i <= steps; ++i) {
        const double a = 2 * M_PI * i / steps;
        points.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
    }
    return points;
}

std::vector<Point> bezier(Point p0, Point p1, Point p2, Point p3) {
    std::vector<Point> points;
    for (int i = 0; i <= 48; ++i) {
        const double t = i / 48.0, u = 1 - t;
        points.push_back({u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y});
    }
    return points;
}

Rgb random_fill(std::mt19937& rng) {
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
    return "?";
}

Frame make_line_art(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    Canvas canvas(width, height);
    const double scale = std::min(width, height) / 1080.0;
    std::uniform_real_distribution<double> ux(0, width), uy(0, height);
    std::uniform_real_distribution<double> radius(40 * scale, 260 * scale);
    const Rgb ink{35, 30, 40};

    // Background: a vertical sky-like gradient.
    for (int32_t y = 0; y < height; ++y) {
        const double t = static_cast<double>(y) / height;
        for (int32_t x = 0; x < width; ++x) {
            canvas.at(x, y) = {170 + 60 * t, 200 + 30 * t, 240 - 20 * t};
        }
    }
    // Filled shapes, some flat and some shaded, each with a dark outline.
    std::vector<std::tuple<Point, double, double>> shapes;
    for (int i = 0; i < 60; ++i) {
        const Point c{ux(rng), uy(rng)};
        const double rx = radius(rng), ry = radius(rng);
        const Rgb fill = random_fill(rng);
        const bool graded = i % 3 == 0;
        const int32_t x0 = std::max(0, static_cast<int32_t>(c.x - rx)), x1 = std::min(width - 1, static_cast<int32_t>(c.x + rx));
        const int32_t y0 = std::max(0, static_cast<int32_t>(c.y - ry)), y1 = std::min(height - 1, static_cast<int32_t>(c.y + ry));
        for (int32_t y = y0; y <= y1; ++y) {
            for (int32_t x = x0; x <= x1; ++x) {
                const double nx = (x + 0.5 - c.x) / rx, ny = (y + 0.5 - c.y) / ry;
                if (nx * nx + ny * ny <= 1.0) {
                    const double shade = graded ? 0.75 + 0.25 * (1 - ny) / 2 : 1.0;
                    canvas.at(x, y) = {fill.r * shade, fill.g * shade, fill.b * shade};
                }
            }
        }
        shapes.emplace_back(c, rx, ry);
    }
    for (const auto& [c, rx, ry] : shapes) {
        stroke_polyline(canvas, ellipse_outline(c, rx, ry), 0.6 * std::max(1.0, scale), ink);
    }
    // Free strokes, like hair strands and folds.
    for (int i = 0; i < 400; ++i) {
        const Point p0{ux(rng), uy(rng)};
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
    Canvas canvas(width, height);
    const double fx = 2 * M_PI / width, fy = 2 * M_PI / height;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const double base = 120 + 50 * std::sin(3 * fx * x + 1.3) * std::cos(2 * fy * y) +
                                30 * std::sin(7 * fx * x + 5 * fy * y);
            const double n = noise(rng);
            canvas.at(x, y) = {base + 25 * std::sin(fy * y) + n + noise(rng), base + n + noise(rng),
                               base - 20 * std::cos(fx * x) + n + noise(rng)};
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
            frame.pixels[static_cast<size_t>(y) * width + x] = tile.at(y % tile.height, x % tile.width);
        }
    }
    return frame;
}

std::string samples_dir() {
    const char* dir = std::getenv("YC_SAMPLES_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : YC_DEFAULT_SAMPLES_DIR;
}

const Frame& cached_frame(Content content, int32_t width, int32_t height) {
    static std::map<std::tuple<Content, int32_t, int32_t>, std::unique_ptr<Frame>> frames;
    auto& slot = frames[{content, width, height}];
    if (!slot) {
        switch (content) {
            case Content::line_art:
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
