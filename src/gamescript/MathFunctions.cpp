// Script functions for random numbers, minimum and maximum, angles, easing, local time and colours.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarVector2d.h"

#include "app/TransFunc.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cmath>

namespace {

// Reads an argument for min and max: a text counts as 0.
float numberArg(CScriptLine* line, int32_t index)
{
    return ScriptParamIsText(line->getParam(index)) ? 0.0f : ScriptArgFloat(line, index);
}

bool extremum(CScriptContext* context, CScriptLine* line, int16_t kind, bool largest)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(...)\t\t\t// returns float", {nullptr}, answer))
        return answer;
    float result = 0.0f;
    for (int32_t i = 0; i < line->getParamCount(); ++i) {
        const float v = numberArg(line, i);
        if (i == 0 || (largest ? v > result : v < result))
            result = v;
    }
    line->setResultFloat(result);
    return true;
}

// An angle argument taken as a 16-bit whole number of degrees.
float degreesArg(CScriptLine* line)
{
    return static_cast<float>(static_cast<int16_t>(ScriptArgLong(line, 0)));
}

} // namespace

bool gsf_rand(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    line->setResultLong(km::ProjectRand());
    return true;
}

bool gsf_min(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return extremum(context, line, kind, false);
}

bool gsf_max(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return extremum(context, line, kind, true);
}

bool gsf_sqrt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(fVal)", {"*"}, answer))
        return answer;
    line->setResultFloat(std::sqrt(ScriptArgFloat(line, 0)));
    return true;
}

bool gsf_math_sin(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sAngle)", {"*"}, answer))
        return answer;
    line->setResultFloat(km::SinDeg(degreesArg(line)));
    return true;
}

bool gsf_math_cos(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sAngle)", {"*"}, answer))
        return answer;
    line->setResultFloat(km::CosDeg(degreesArg(line)));
    return true;
}

bool gsf_math_angle(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(fDx,fDy)", {"*,*"}, answer))
        return answer;
    // The library measures from +y clockwise; scripts measure from +x towards -y.
    const float a = km::GetAngleOfVector(ScriptArgFloat(line, 0), ScriptArgFloat(line, 1));
    line->setResultFloat(std::fmod(a - 90.0f + 360.0f, 360.0f));
    return true;
}

bool gsf_math_distance(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(fDx,fDy)", {"*,*"}, answer))
        return answer;
    const float dx = ScriptArgFloat(line, 0);
    const float dy = ScriptArgFloat(line, 1);
    line->setResultFloat(std::sqrt(dx * dx + dy * dy));
    return true;
}

bool gsf_circularXY(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(iIndex)\t\t// returns the pt2d", {"*"}, answer))
        return answer;
    // The library's spiral walks its first coordinate first; the scripts' spiral starts upwards,
    // so the library's second coordinate is x and its first y. Outside the spiral: (0, 0).
    const km::_ipoint* step = km::GetSpiralOffset(ScriptArgLong(line, 0));
    line->setResultLong(step ? PackPt2d(step->y, step->x) : 0);
    return true;
}

bool gsf_transfunc_get(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line,
                           "(fVal1,fVal2,fFactor,sTransFunc)\t\t// factor going from 0-1", {"*,*,*,*"},
                           answer))
        return answer;
    const auto curve = static_cast<int16_t>(ScriptArgLong(line, 3));
    line->setResultFloat(
        TransFunc(curve, ScriptArgFloat(line, 0), ScriptArgFloat(line, 1), ScriptArgFloat(line, 2)));
    return true;
}

bool gsf_datetime_get(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(dt_defines)", {"*"}, answer))
        return answer;
    line->setResultLong(km::GetLocalTimePart(ScriptArgLong(line, 0)));
    return true;
}

bool gsf_rgba(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(r,g,b,a)", {"*,*,*,*"}, answer))
        return answer;
    // Unsigned, so that channels above 255 overlap as the formula says, without overflow.
    const auto r = static_cast<uint32_t>(ScriptArgLong(line, 0));
    const auto g = static_cast<uint32_t>(ScriptArgLong(line, 1));
    const auto b = static_cast<uint32_t>(ScriptArgLong(line, 2));
    const auto a = static_cast<uint32_t>(ScriptArgLong(line, 3));
    line->setResultLong(static_cast<int32_t>((a << 24) | (r << 16) | (g << 8) | b));
    return true;
}

bool gsf_rgba_fade(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(rgba1,rgba2,fFactor)", {"*,*,*"}, answer))
        return answer;
    const uint32_t blended =
        km::ColorBlend(static_cast<uint32_t>(ScriptArgLong(line, 0)),
                       static_cast<uint32_t>(ScriptArgLong(line, 1)), ScriptArgFloat(line, 2));
    line->setResultLong(static_cast<int32_t>(blended));
    return true;
}
