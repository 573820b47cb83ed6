// SPDX-License-Identifier: GPL-2.0-or-later
// The line sharpener as a frei0r effect ("Dravik" to users): its controls in English; the
// ranges and defaults that hosts show come from the filter table.
#include "frei0r_effects/effect_description.h"

namespace frei0r_effects {
namespace {

const ParameterText tracks[] = {
    {"brightness threshold", "Only pixels darker than this count as possible line pixels"},
    {"colour-difference threshold",
     "How grey a pixel must be; higher values also accept more colourful pixels"},
    {"difference threshold",
     "How much brighter the pixels on both sides must be for a pixel to count as part of a line"},
    {"bright gain",
     "How strongly line pixels brighter than their surroundings are pushed brighter, 128 being a "
     "gain of 1"},
    {"dark gain",
     "How strongly line pixels darker than their surroundings are pushed darker, 128 being a gain "
     "of 1"},
    {"offset", "Makes all line pixels lighter (positive) or darker (negative)"},
};

const ParameterText checks[] = {
    {"adjustment mode",
     "Paints the detected line pixels in a bright highlight instead of sharpening them, for tuning "
     "the thresholds"},
};

const EffectDescription line_sharpen = {
    "Dravik", "Sharpens thin dark lines (line art, outlines) and leaves everything else alone",
    tracks,   sizeof tracks / sizeof tracks[0],
    checks,   sizeof checks / sizeof checks[0],
};

}  // namespace

const EffectDescription& effect_description() {
    return line_sharpen;
}

}  // namespace frei0r_effects
