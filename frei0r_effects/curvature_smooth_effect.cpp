// The curvature smoother as a frei0r effect ("Velloran" to users): its controls in English.
#include "frei0r_effects/effect_description.h"

namespace frei0r_effects {
namespace {

const ParameterText tracks[] = {
    {"passes",
     "How many smoothing passes to run; more passes smooth more (0..1 maps onto 1..32, default 4)"},
    {"coefficient",
     "The strength of each pass, from 0.01 to 1.00 (0..1 maps onto 1..100, default 20)"},
    {"mode",
     "How the local gradient is estimated: 0 central differences, 1 corner/Sobel mix, 2 full Sobel "
     "(0..1 maps onto 0..2, default 1)"},
};

const ParameterText checks[] = {
    {"luminance only",
     "Smooth brightness only and leave colour untouched; off smooths Y, Cb and Cr alike (default "
     "on)"},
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
