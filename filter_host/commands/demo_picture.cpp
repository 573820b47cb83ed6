// SPDX-License-Identifier: GPL-2.0-or-later
#include "filter_host/commands/demo_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "drawing/line_art.h"

namespace filter_host {
namespace {

using drawing::Canvas;
using drawing::Colour;
using drawing::Point;
using drawing::stroke;

// Copies the canvas's 8-bit RGB bytes one for one into the picture's wider samples, so each sample
// holds 0 to 255.
PngPicture to_picture(const Canvas& canvas) {
    PngPicture picture;
    picture.width = static_cast<uint32_t>(canvas.width());
    picture.height = static_cast<uint32_t>(canvas.height());
    picture.layout = PngLayout::rgb;
    picture.bit_depth = 8;
    const std::vector<uint8_t> rgb = canvas.rgb8();
    picture.samples.assign(rgb.begin(), rgb.end());
    return picture;
}

// Returns steps + 1 points, calling `at` at t = 0, 1/steps, ..., 1, so both ends are included.
// With steps 4 that is t = 0, 0.25, 0.5, 0.75 and 1.
std::vector<Point> sampled_curve(auto&& at, int steps) {
    std::vector<Point> points;
    for (int i = 0; i <= steps; ++i) {
        points.push_back(at(static_cast<double>(i) / steps));
    }
    return points;
}

// Visits every pixel of the canvas, not just the disc's bounds. The weight passed to blend is
// radius + 0.5 minus the distance from the pixel's centre. It is 0.5 exactly on the circle, rises
// by one per pixel inward, and drops below zero half a pixel outside.
void fill_disc(Canvas& canvas, Point centre, double radius, Colour colour) {
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            canvas.blend(x, y, colour,
                         radius + 0.5 - std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y));
        }
    }
}

// 96 steps give 97 points; the last equals the first, which closes the outline.
std::vector<Point> circle_points(Point centre, double radius) {
    return sampled_curve(
        [&](double t) {
            return Point{centre.x + radius * std::cos(2 * M_PI * t),
                         centre.y + radius * std::sin(2 * M_PI * t)};
        },
        96);
}

void draw_backgrounds(Canvas& canvas) {
    const int w = canvas.width(), h = canvas.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const double t = static_cast<double>(y) / h;
            // t runs from 0 at the top to just under 1 at the bottom. Red and green therefore grow
            // downward, from (150, 190, 235) towards (230, 240, 235).
            Colour sky{150 + 80 * t, 190 + 50 * t, 235};
            // Below 62% of the height, the floor colour replaces the gradient; for a height of 320
            // that is row 199 onward.
            if (y > h * 0.62) {
                sky = {222, 205, 170};  // flat floor
            }
            canvas.set(x, y, sky);
        }
    }
    // A graded panel, left to right from teal to violet.
    for (int y = static_cast<int>(h * 0.12); y < static_cast<int>(h * 0.55); ++y) {
        for (int x = static_cast<int>(w * 0.05); x < static_cast<int>(w * 0.32); ++x) {
            // t is 0 at the panel's left edge and approaches 1 at its right. For a width of 480
            // the panel spans x 24 to 152, with t = (x - 24) / 129.6.
            const double t = (x - w * 0.05) / (w * 0.27);
            canvas.set(x, y, {70 + 120 * t, 170 - 60 * t, 160 + 40 * t});
        }
    }
}

// Noise from a fixed linear congruential sequence: the same picture every run.
void draw_noise_patch(Canvas& canvas, int x0, int y0, int x1, int y1) {
    // The state restarts on every call, so the patch comes out identical on each run.
    uint32_t state = 12345;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top eight bits of the state give 0 to 255, mapped to -0.5 to 0.5. Each channel
            // therefore moves by at most 35 around its base, staying inside 0 to 255.
            const double n = static_cast<double>(state >> 24) / 255.0 - 0.5;
            canvas.set(x, y, {128 + 70 * n, 140 + 70 * n, 120 + 70 * n});
        }
    }
}

// Shapes are placed as fractions of the canvas size, so any size draws the same scene; for 480x320
// the face centre is (249.6, 121.6) with radius 64. Later strokes cover earlier fills, so the disc
// is filled before its outline is stroked.
void draw_line_art(Canvas& canvas) {
    const double w = canvas.width(), h = canvas.height();
    const Colour ink{28, 24, 30};
    const Point face{w * 0.52, h * 0.38};
    fill_disc(canvas, face, h * 0.2, {250, 214, 180});
    stroke(canvas, circle_points(face, h * 0.2), 1.2, ink);
    fill_disc(canvas, {face.x - h * 0.07, face.y - h * 0.03}, h * 0.025, ink);
    fill_disc(canvas, {face.x + h * 0.07, face.y - h * 0.03}, h * 0.025, ink);
    // The mouth is half a sine period, lowest in the middle because y grows downward.
    stroke(canvas,
           sampled_curve(
               [&](double t) {
                   return Point{face.x - h * 0.08 + t * h * 0.16,
                                face.y + h * 0.07 + std::sin(M_PI * t) * h * 0.04};
               },
               24),
           1.0, ink);
    // Hair: long thin curves of slowly growing width.
    for (int i = 0; i < 9; ++i) {
        // Each of the nine curves is shifted right by 2.2% of the height. It arches up by up to
        // 10% of the height and drifts 6 pixels down along its length. Widths go 0.6, 0.7, ...
        // 1.4.
        const double shift = i * h * 0.022;
        stroke(canvas,
               sampled_curve(
                   [&](double t) {
                       return Point{face.x - h * 0.2 + shift + t * h * 0.25,
                                    face.y - h * 0.2 - std::sin(M_PI * t) * h * 0.1 + t * 6};
                   },
                   40),
               0.6 + 0.1 * i, ink);
    }
    // A sine wave and a spiral across the flat floor.
    stroke(
        canvas,
        sampled_curve(
            [&](double t) {
                // Three full periods (6π as t goes from 0 to 1) across 55% of the width, swinging
                // 6% of the height around 80% of the way down, on the floor.
                return Point{w * 0.05 + t * w * 0.55, h * 0.8 + std::sin(6 * M_PI * t) * h * 0.06};
            },
            160),
        1.0, ink);
    const Point spiral{w * 0.82, h * 0.3};
    stroke(canvas,
           sampled_curve(
               [&](double t) {
                   // Four turns (8π), with the radius growing from 4 to 4 + 0.18 h, which is 61.6
                   // pixels at a height of 320. The 400 steps give 100 points per turn.
                   const double a = 8 * M_PI * t, r = 4 + t * h * 0.18;
                   return Point{spiral.x + r * std::cos(a), spiral.y + r * std::sin(a)};
               },
               400),
           0.9, ink);
    // Straight hatching of several widths and angles.
    for (int i = 0; i < 6; ++i) {
        const double x = w * 0.07 + i * w * 0.04;
        stroke(canvas, {{x, h * 0.14}, {x + w * 0.03, h * 0.53}}, 0.5 + 0.3 * i, ink);
    }
}

// 5x7 glyphs, one byte per row, bit 4 leftmost.
const std::array<uint8_t, 7>* glyph(char c) {
    // letters[c - 'A'] and digits[c - '0'] pick the entry, so both tables follow character order.
    static const std::array<uint8_t, 7> letters[26] = {
        {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
        {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
        {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
        {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
        {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
        {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
        {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
        {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
        {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
        {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
        {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
        {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
        {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}};
    static const std::array<uint8_t, 7> digits[10] = {
        {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
        {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
        {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
        {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
        {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}};
    static const std::array<uint8_t, 7> dash = {0, 0, 0, 0x1F, 0, 0, 0};
    static const std::array<uint8_t, 7> open = {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02};
    static const std::array<uint8_t, 7> close = {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08};
    // Lower-case letters, spaces and any other characters return nullptr. draw_label skips them
    // but still advances to the next character cell.
    if (c >= 'A' && c <= 'Z') {
        return &letters[c - 'A'];
    }
    if (c >= '0' && c <= '9') {
        return &digits[c - '0'];
    }
    if (c == '-') {
        return &dash;
    }
    if (c == '(') {
        return &open;
    }
    if (c == ')') {
        return &close;
    }
    return nullptr;
}

constexpr int glyph_scale = 2;
// Seven glyph rows at scale 2 take 14 pixels, and the band adds 10 for 24 in all. The label is
// drawn 2 pixels below the band's top.
constexpr int label_band = 7 * glyph_scale + 10;
constexpr int gap = 8;

void put_sample(PngPicture& sheet, int x, int y, Colour c) {
    // Samples are stored three per pixel in row order. There is no bounds check here, so callers
    // keep x and y inside the picture. The colour's components are truncated to integers.
    uint16_t* s = &sheet.samples[(static_cast<size_t>(y) * sheet.width + x) * 3];
    s[0] = static_cast<uint16_t>(c.r), s[1] = static_cast<uint16_t>(c.g),
    s[2] = static_cast<uint16_t>(c.b);
}

// Each character takes six columns of glyph_scale pixels (five for the glyph, one gap), which is
// 12 pixels at scale 2. Bit 4 - c of a row byte is column c. Only the right edge is clipped, so a
// long label is cut at the sheet's edge instead of wrapping onto the next pixel row.
void draw_label(PngPicture& sheet, const std::string& text, int x0, int y0) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto* rows = glyph(text[i]);
        if (!rows) {
            continue;
        }
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 5; ++c) {
                if (!((*rows)[r] >> (4 - c) & 1)) {
                    continue;
                }
                for (int dy = 0; dy < glyph_scale; ++dy) {
                    for (int dx = 0; dx < glyph_scale; ++dx) {
                        const int x =
                            x0 + static_cast<int>(i) * 6 * glyph_scale + c * glyph_scale + dx;
                        const int y = y0 + r * glyph_scale + dy;
                        if (x < static_cast<int>(sheet.width)) {
                            put_sample(sheet, x, y, {235, 235, 235});
                        }
                    }
                }
            }
        }
    }
}

}  // namespace

// The background comes first, then the noise patch on the lower right (68% to 95% across, 66% to
// 95% down), then the line art over both.
PngPicture draw_demo_picture(int width, int height) {
    Canvas canvas(width, height, {0, 0, 0});
    draw_backgrounds(canvas);
    draw_noise_patch(canvas, static_cast<int>(width * 0.68), static_cast<int>(height * 0.66),
                     static_cast<int>(width * 0.95), static_cast<int>(height * 0.95));
    draw_line_art(canvas);
    return to_picture(canvas);
}

PngPicture compose_sheet(const std::vector<SheetPanel>& panels, int columns) {
    // Each panel in a cell of the largest panel's size, from its top left.
    int panel_w = 0, panel_h = 0;
    for (const auto& panel : panels) {
        panel_w = std::max(panel_w, static_cast<int>(panel.picture->width));
        panel_h = std::max(panel_h, static_cast<int>(panel.picture->height));
    }
    // Rows round up: 12 panels in 4 columns make 3 rows, and 13 would make 4.
    const int rows = (static_cast<int>(panels.size()) + columns - 1) / columns;
    PngPicture sheet;
    sheet.layout = PngLayout::rgb;
    sheet.bit_depth = 8;
    // With 4 columns of 192x144 panels, the sheet is 8 + 4 * 200 = 808 wide. With three rows it is
    // 8 + 3 * (24 + 144 + 8) = 536 high.
    sheet.width = static_cast<uint32_t>(gap + columns * (panel_w + gap));
    sheet.height = static_cast<uint32_t>(gap + rows * (label_band + panel_h + gap));
    // Every sample starts at 40, the dark grey that stays around the panels and beside any smaller
    // ones.
    sheet.samples.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);
    for (size_t i = 0; i < panels.size(); ++i) {
        const int x0 = gap + static_cast<int>(i % columns) * (panel_w + gap);
        const int y0 = gap + static_cast<int>(i / columns) * (label_band + panel_h + gap);
        draw_label(sheet, panels[i].label, x0, y0 + 2);
        const PngPicture& p = *panels[i].picture;
        for (int y = 0; y < static_cast<int>(p.height); ++y) {
            for (int x = 0; x < static_cast<int>(p.width); ++x) {
                const uint16_t* s = &p.samples[(static_cast<size_t>(y) * p.width + x) * 3];
                // Samples are copied without scaling, so panels are expected to be 8-bit RGB like
                // the sheet.
                put_sample(sheet, x0 + x, y0 + label_band + y,
                           {double(s[0]), double(s[1]), double(s[2])});
            }
        }
    }
    return sheet;
}

// Starts as a copy of `before` to keep its size and layout, then replaces every sample, so `after`
// is expected to match it. A sample going from 100 to 110 with gain 8 becomes 80; a change of 32
// or more saturates at 255.
PngPicture amplified_difference(const PngPicture& before, const PngPicture& after, int gain) {
    PngPicture out = before;
    for (size_t i = 0; i < out.samples.size(); ++i) {
        out.samples[i] = static_cast<uint16_t>(
            std::min(255, gain * std::abs(static_cast<int>(after.samples[i]) -
                                          static_cast<int>(before.samples[i]))));
    }
    return out;
}

Window busiest_window(const PngPicture& before, const PngPicture& after, int width, int height,
                      Window within) {
    const int pw = static_cast<int>(before.width), ph = static_cast<int>(before.height);
    // `within` is clamped to the picture first, and the window is then shrunk to fit `within`. A
    // 192x144 request on a 100x80 picture therefore yields a 100x80 window.
    within.x = std::clamp(within.x, 0, pw);
    within.y = std::clamp(within.y, 0, ph);
    within.width = std::clamp(within.width, 0, pw - within.x);
    within.height = std::clamp(within.height, 0, ph - within.y);
    width = std::min(width, within.width);
    height = std::min(height, within.height);
    // Summed-area table of the differences: any window's sum in four reads.
    const int stride = pw + 1;
    // An extra leading row and column of zeros let every window sum use the same four reads, even
    // at the picture's top and left edges.
    std::vector<uint64_t> sums(static_cast<size_t>(stride) * (ph + 1), 0);
    for (int y = 0; y < ph; ++y) {
        uint64_t row = 0;
        for (int x = 0; x < pw; ++x) {
            const size_t at = (static_cast<size_t>(y) * pw + x) * 3;
            for (int c = 0; c < 3; ++c) {
                row += static_cast<uint64_t>(std::abs(static_cast<int>(after.samples[at + c]) -
                                                      static_cast<int>(before.samples[at + c])));
            }
            // `row` is this row's running total up to x, added to the total stored above. For
            // example, differences 3 and 5 over stored sums 0 and 2 above give 3 and then 2 + 8 =
            // 10.
            sums[static_cast<size_t>(y + 1) * stride + x + 1] =
                sums[static_cast<size_t>(y) * stride + x + 1] + row;
        }
    }
    const auto sum_at = [&](int x, int y) { return sums[static_cast<size_t>(y) * stride + x]; };
    // If nothing differs, best_sum stays 0 and the top-left window of `within` is returned. Only a
    // strictly larger sum replaces the best, and rows form the outer loop, so ties keep the
    // topmost, then leftmost window.
    Window best{within.x, within.y, width, height};
    uint64_t best_sum = 0;
    for (int y = within.y; y + height <= within.y + within.height; ++y) {
        for (int x = within.x; x + width <= within.x + within.width; ++x) {
            const uint64_t s = sum_at(x + width, y + height) - sum_at(x, y + height) -
                               sum_at(x + width, y) + sum_at(x, y);
            if (s > best_sum) {
                best_sum = s;
                best = {x, y, width, height};
            }
        }
    }
    return best;
}

PngPicture enlarged_crop(const PngPicture& picture, Window window, int scale) {
    PngPicture out;
    out.layout = PngLayout::rgb;
    out.bit_depth = 8;
    // Output pixel (x, y) copies source pixel (window.x + x / scale, window.y + y / scale); at
    // scale 4, output columns 0 to 3 all take the window's first column. Reads are unchecked, so
    // the window must lie inside the picture, as busiest_window's results do.
    out.width = static_cast<uint32_t>(window.width * scale);
    out.height = static_cast<uint32_t>(window.height * scale);
    out.samples.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            const size_t from =
                (static_cast<size_t>(window.y + static_cast<int>(y) / scale) * picture.width +
                 window.x + static_cast<int>(x) / scale) *
                3;
            const size_t to = (static_cast<size_t>(y) * out.width + x) * 3;
            std::copy_n(&picture.samples[from], 3, &out.samples[to]);
        }
    }
    return out;
}

void mark_window(PngPicture& picture, Window window) {
    const auto mark = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(picture.width) &&
            y < static_cast<int>(picture.height)) {
            put_sample(picture, x, y, {255, 214, 0});
        }
    };
    // Marks the window's own top and bottom rows, then its left and right columns, so the frame
    // covers its outermost pixels. Points outside the picture are dropped.
    for (int x = window.x; x < window.x + window.width; ++x) {
        mark(x, window.y);
        mark(x, window.y + window.height - 1);
    }
    for (int y = window.y; y < window.y + window.height; ++y) {
        mark(window.x, y);
        mark(window.x + window.width - 1, y);
    }
}

}  // namespace filter_host
