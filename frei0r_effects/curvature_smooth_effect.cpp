// SPDX-License-Identifier: GPL-2.0-or-later
// The curvature smoother as a frei0r effect ("Velloran" to users): its controls in English; the
// ranges and defaults that hosts show come from the filter table.
#include "frei0r_effects/effect_description.h"

namespace frei0r_effects {
namespace {

const ParameterText tracks[] = {
    {"passes", "How many smoothing passes to run; more passes smooth more"},
    {"coefficient", "The strength of each pass, from 0.01 to 1.00"},
    {"mode",
     "How the local gradient is estimated: 0 central differences, 1 corner/Sobel mix, 2 full "
     "Sobel "},
};

const ParameterText checks[] = {
    {"luminance only",
     "Smooth brightness only and leave colour untouched; off smooths Y, Cb and Cr alike"},
};

const EffectDescription curvature_smooth = {
    "Velloran",
    "Smooths along edges (curvature-driven diffusion): removes jaggies and noise without blurring "
    "across edges",
    tracks,
    sizeof tracks / sizeof tracks[0],
    checks,
    sizeof checks / sizeof checks[0],
};

}  // namespace

const EffectDescription& effect_description() {
    return curvature_smooth;
}

}  // namespace frei0r_effects
