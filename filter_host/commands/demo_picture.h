// SPDX-License-Identifier: GPL-2.0-or-later
// The demo's own pictures: a line-art test picture drawn from nothing, and a
// labelled contact sheet of equally sized 8-bit RGB panels.
#pragma once

#include <string>
#include <vector>

#include "filter_host/formats/png_io.h"

namespace filter_host {

// Thin dark anti-aliased strokes and curves over flat and graded colour
// fills, plus a noisy patch: what a line sharpener should find and what a
// smoother should calm. 8-bit RGB, the same on every run.
PngPicture draw_demo_picture(int width, int height);

struct SheetPanel {
    std::string label;  // upper-case ASCII letters, digits, space, '-', '(', ')'
    const PngPicture* picture;
};

// Panels in `columns` columns, each under its label, on a dark background;
// every cell takes the largest panel's size.
PngPicture compose_sheet(const std::vector<SheetPanel>& panels, int columns);

// |after - before| per RGB channel, times gain, on black.
PngPicture amplified_difference(const PngPicture& before, const PngPicture& after, int gain);

// A rectangle of a picture, in pixels.
struct Window {
    int x = 0, y = 0, width = 0, height = 0;
};

// The width x height window inside `within` (clamped to the picture) where
// `after` differs most from `before` (summed over the RGB samples); the
// leftmost of the topmost on a tie, so the same pictures give the same window.
Window busiest_window(const PngPicture& before, const PngPicture& after, int width, int height,
                      Window within);

// The window of an 8-bit RGB picture, each pixel repeated `scale` times
// across and down.
PngPicture enlarged_crop(const PngPicture& picture, Window window, int scale);

// A one-pixel frame in a bright colour just inside `window`, to mark the
// part that another panel enlarges.
void mark_window(PngPicture& picture, Window window);

}  // namespace filter_host
