// SPDX-License-Identifier: GPL-2.0-or-later
// Between PNG samples and the host's pixels. RGB goes through the host's
// colour formulas (8 or 16 bits); grey enters as R = G = B and leaves as the
// BT.601 luma of the result; palette entries enter as their colours. Alpha
// and transparency never reach the filter and are written back unchanged.
// A pixel the filter left as it was given is written back as it was read, at
// either depth; metadata chunks are carried through.
#pragma once

#include "filter_host/formats/png_io.h"
#include "filter_host/yc_frame.h"

namespace filter_host {

YcFrame picture_to_frame(const PngPicture& picture);
void picture_to_frame(const PngPicture& picture, YcFrame& frame);

// The filtered frame in the layout and depth of original, with three
// exceptions. A palette picture stays one while every result colour is in its
// palette; otherwise it becomes 8-bit RGB (RGBA when the palette carries
// transparency). A grey picture becomes RGB when the filter made colour. A
// transparent colour (tRNS) that would no longer mark exactly the pixels it
// marked becomes an alpha channel.
PngPicture frame_to_picture(const YcFrame& frame, const PngPicture& original);

// An RGB picture of frame at 8 or 16 bits, for inputs that are not PNG.
PngPicture frame_to_rgb_picture(const YcFrame& frame, int depth);

}  // namespace filter_host
