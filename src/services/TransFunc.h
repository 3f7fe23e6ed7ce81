// Easing curves: a start value blended into an end value along one of five curves. Shared by the
// object animation, the graphics engine and the script function "transfunc::get".
#pragma once
#include <cstdint>

enum TransFuncKind : int16_t {
    TRANSFUNC_LINEAR = 0,
    TRANSFUNC_LINEAR_AFTER_4_5THS = 1,
    TRANSFUNC_SINUS = 2,
    TRANSFUNC_EASEOUT = 3,
    TRANSFUNC_EASEIN = 4,
};

// start + (end - start) f(t), computed in extended precision; 0 for a kind outside 0 to 4. The
// sine curve reads the whole-degree table at the integer part of 360 t brought into 0 to 359
// (a t that is not finite reads entry 0).
float TransFunc(int16_t kind, float start, float end, float t);
