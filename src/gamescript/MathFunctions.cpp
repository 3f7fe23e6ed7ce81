// Script functions for random numbers, minimum and maximum, angles, easing, local time and colours.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarVector2d.h"

#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/SysHelpers.h"
#include "services/TransFunc.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cmath>

namespace {

int32_t Rand()
{
    return km::ProjectRand();
}

// The least or greatest argument as a float; a text counts as 0.
template <bool Largest> float Extremum(const GameScriptCall& call)
{
    float result = 0.0f;
    for (int32_t i = 0; i < call.count(); ++i) {
        const GameScriptArg arg{call.line, i};
        const float v = arg.isText() ? 0.0f : arg.asFloat();
        if (i == 0 || (Largest ? v > result : v < result))
            result = v;
    }
    return result;
}

float Sqrt(float value)
{
    return std::sqrt(value);
}

// Angles are taken as 16-bit whole numbers of degrees.
float Degrees(int32_t angle)
{
    return static_cast<float>(static_cast<int16_t>(angle));
}

float Sin(int32_t angle)
{
    return km::SinDeg(Degrees(angle));
}

float Cos(int32_t angle)
{
    return km::CosDeg(Degrees(angle));
}

float Angle(float dx, float dy)
{
    // The library measures from +y clockwise; scripts measure from +x towards -y.
    const float a = km::GetAngleOfVector(dx, dy);
    return std::fmod(a - 90.0f + 360.0f, 360.0f);
}

float Distance(float dx, float dy)
{
    return std::sqrt(dx * dx + dy * dy);
}

int32_t CircularXY(int32_t index)
{
    // The library's spiral walks its first coordinate first; the scripts' spiral starts upwards,
    // so the library's second coordinate is x and its first y. Outside the spiral: (0, 0).
    const km::_ipoint* step = km::GetSpiralOffset(index);
    return step ? PackPt2d(step->y, step->x) : 0;
}

float TransFuncGet(float from, float to, float factor, int32_t curve)
{
    return TransFunc(static_cast<int16_t>(curve), from, to, factor);
}

int32_t DateTimeGet(int32_t part)
{
    return km::GetLocalTimePart(part);
}

int32_t Rgba(int32_t r, int32_t g, int32_t b, int32_t a)
{
    // Unsigned, so that channels above 255 overlap as the formula says, without overflow.
    const auto ur = static_cast<uint32_t>(r), ug = static_cast<uint32_t>(g);
    const auto ub = static_cast<uint32_t>(b), ua = static_cast<uint32_t>(a);
    return static_cast<int32_t>((ua << 24) | (ur << 16) | (ug << 8) | ub);
}

int32_t RgbaFade(int32_t from, int32_t to, float factor)
{
    return static_cast<int32_t>(km::ColorBlend(static_cast<uint32_t>(from), static_cast<uint32_t>(to), factor));
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_rand, Rand, "()", "")
GAME_SCRIPT_FUNCTION(gsf_min, Extremum<false>, "(...)\t\t\t// returns float", nullptr)
GAME_SCRIPT_FUNCTION(gsf_max, Extremum<true>, "(...)\t\t\t// returns float", nullptr)
GAME_SCRIPT_FUNCTION(gsf_sqrt, Sqrt, "(fVal)", "*")
GAME_SCRIPT_FUNCTION(gsf_math_sin, Sin, "(sAngle)", "*")
GAME_SCRIPT_FUNCTION(gsf_math_cos, Cos, "(sAngle)", "*")
GAME_SCRIPT_FUNCTION(gsf_math_angle, Angle, "(fDx,fDy)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_math_distance, Distance, "(fDx,fDy)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_circularXY, CircularXY, "(iIndex)\t\t// returns the pt2d", "*")
GAME_SCRIPT_FUNCTION(gsf_transfunc_get, TransFuncGet, "(fVal1,fVal2,fFactor,sTransFunc)\t\t// factor going from 0-1",
                     "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_datetime_get, DateTimeGet, "(dt_defines)", "*")
GAME_SCRIPT_FUNCTION(gsf_rgba, Rgba, "(r,g,b,a)", "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_rgba_fade, RgbaFade, "(rgba1,rgba2,fFactor)", "*,*,*")
