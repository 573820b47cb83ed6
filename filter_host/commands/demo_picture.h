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

// Panels in `columns` columns, each under its label, on a dark background.
PngPicture compose_sheet(const std::vector<SheetPanel>& panels, int columns);

// |after - before| per RGB channel, times gain, on black.
PngPicture amplified_difference(const PngPicture& before, const PngPicture& after, int gain);

}  // namespace filter_host
