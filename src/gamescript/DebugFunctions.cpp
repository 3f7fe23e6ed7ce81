// The debug functions of level scripts: values to the log, the debugger, markers, test points and
// directions.
#include "gamescript/DebugFunctions.h"

#include "gamescript/ConsoleCommands.h"
#include "gamescript/GameScriptBinding.h"

#include "app/Log.h"
#include "app/MainWindow.h"
#include "app/MouseInput.h"
#include "kmgen_lib/Diagnostics.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/geometry.h"
#include "objects/Object.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

DebugFunctionHooks s_hooks;
bool s_notedMarkers = false;
bool s_notedTracer = false;

constexpr float kDegreesPerStep = 5.625f;

bool NoArgs(int16_t kind, CScriptContext* context, CScriptLine* line, bool& answer)
{
    return GameScriptPrelude(kind, context, line, "()", {""}, answer);
}

void NoteOnce(bool& noted, const char* what)
{
    if (noted)
        return;
    noted = true;
    log_printf("(i) %s are not made: the object model does not provide them in this build\n", what);
}

bool AddMarker(int32_t x, int32_t y, int16_t kind, int32_t packed)
{
    if (!s_hooks.addMarker) {
        NoteOnce(s_notedMarkers, "debug markers");
        return false;
    }
    return s_hooks.addMarker(x, y, kind, packed);
}

// The rectangle and frame markers share their arguments.
bool RadiusMarker(CScriptContext* context, CScriptLine* line, int16_t kind, int16_t markerKind, int32_t base)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(x,y,radius,colorno)", {"*,*,*,*"}, answer))
        return answer;
    const int32_t colorNo = ScriptArgLong(line, 3), radius = ScriptArgLong(line, 2);
    const int32_t packed =
        base == 192000 ? PackRectMarker(colorNo, radius) : PackFrameMarker(colorNo, radius);
    line->setResultLong(AddMarker(ScriptArgLong(line, 0), ScriptArgLong(line, 1), markerKind, packed) ? 1
                                                                                                      : 0);
    return true;
}

} // namespace

DebugFunctionHooks& GetDebugFunctionHooks()
{
    return s_hooks;
}

void ResetDebugFunctionsForTests()
{
    s_hooks = {};
    s_notedMarkers = s_notedTracer = false;
}

int32_t PackRectMarker(int32_t colorNo, int32_t radius)
{
    return ScriptAdd(ScriptShl(ScriptAdd(colorNo, 192000), 8), radius);
}

int32_t PackFrameMarker(int32_t colorNo, int32_t radius)
{
    return ScriptAdd(ScriptShl(ScriptAdd(colorNo, 64000), 8), radius);
}

int32_t PackLineMarker(int32_t x2, int32_t y2, int32_t colorNo)
{
    return ScriptAdd(ScriptShl(ScriptAdd(ScriptShl(x2, 14), y2 & 0x3FFF), 4), colorNo & 0xF);
}

int32_t PackCircleMarker(int32_t radius, int32_t colorNo, int32_t filled)
{
    return ScriptAdd(ScriptShl(ScriptAdd(ScriptShl(radius, 14), colorNo & 0x3FFF), 4), filled & 0xF);
}

int16_t DebugDirectionToward(float dx, float dy)
{
    const float angle = km::GetAngleOfVector(dx, dy);
    int32_t step = 0;
    if (angle != -1.0f && std::isfinite(angle)) {
        step = static_cast<int32_t>(angle / kDegreesPerStep) % 64;
        if (step == -1)
            step = 0;
    }
    return static_cast<int16_t>(((step + 1) % 64) / 2);
}

#define DEBUG_FUNCTION(name)                                                                                 \
    bool name(CScriptValue* /*object*/, CScriptContext* context, CScriptLine* line, int16_t kind)

DEBUG_FUNCTION(gsf_con_print)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(...)", {nullptr}, answer))
        return answer;
    std::string text;
    char number[64];
    for (int32_t i = 0; i < line->getParamCount(); ++i) {
        CScriptParam* param = line->getParam(i);
        if (ScriptParamIsText(param)) {
            const char* value = param->getText();
            text += value ? value : "";
            text += ' ';
            continue;
        }
        if (param->isFloat())
            std::snprintf(number, sizeof number, "%0.3f ", static_cast<double>(param->getFloat()));
        else
            std::snprintf(number, sizeof number, "%d ", param->getLong());
        text += number;
    }
    LogLongText(text + "\n");
    line->setResultLong(line->getParamCount());
    return true;
}

DEBUG_FUNCTION(gsf_debug)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    line->setResultLong(1);
    if (!context)
        return true;
    context->sRunState = CScriptContext::RUNSTATE_PAUSED;
    if (CScriptDebugTarget* target = context->pDebugHook) {
        target->bStopped = true;
        if (g_pCurrentThread && g_pCurrentThread->pContext == context)
            target->lSelectedThread = g_pCurrentThread->lId;
    }
    bDebuggerOpen = true;
    bConsoleOpen = false;
    return true;
}

DEBUG_FUNCTION(gsf_debugCheck)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    if (!km::CheckHeap())
        ScriptRaiseError("debugCheck() failed...");
    line->setResultLong(1);
    return true;
}

DEBUG_FUNCTION(gsf_dbgAddRectObject)
{
    return RadiusMarker(context, line, kind, DBG_MARKER_RECT, 192000);
}

DEBUG_FUNCTION(gsf_dbgAddFrameObject)
{
    return RadiusMarker(context, line, kind, DBG_MARKER_FRAME, 64000);
}

DEBUG_FUNCTION(gsf_dbgAddStringObject)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(x,y,string)", {"*,*,string"}, answer))
        return answer;
    const char* value = ScriptArgText(line, 2);
    std::string text = value ? value : "";
    for (char& c : text)
        if (c == '\n')
            c = ';';
    bool made = false;
    if (s_hooks.addTextMarker)
        made = s_hooks.addTextMarker(ScriptArgLong(line, 0), ScriptArgLong(line, 1), text);
    else
        NoteOnce(s_notedMarkers, "debug markers");
    line->setResultLong(made ? 1 : 0);
    return true;
}

DEBUG_FUNCTION(gsf_dbgAddLineObject)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(x1,y1,x2,y2,colorno)", {"*,*,*,*,*"}, answer))
        return answer;
    const int32_t x2 = ScriptArgLong(line, 2), y2 = ScriptArgLong(line, 3);
    line->setResultLong(0);
    if (x2 < 0 || y2 < 0)
        return true;
    const int32_t packed = PackLineMarker(x2, y2, ScriptArgLong(line, 4));
    line->setResultLong(
        AddMarker(ScriptArgLong(line, 0), ScriptArgLong(line, 1), DBG_MARKER_LINE, packed) ? 1 : 0);
    return true;
}

DEBUG_FUNCTION(gsf_dbgAddCircleObject)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(x,y,r,colorno[,bFilled=true])", {"*,*,*,*", "*,*,*,*,*"},
                           answer))
        return answer;
    const int32_t filled = line->getParamCount() > 4 ? ScriptArgLong(line, 4) : 1;
    const int32_t packed = PackCircleMarker(ScriptArgLong(line, 2), ScriptArgLong(line, 3), filled);
    line->setResultLong(
        AddMarker(ScriptArgLong(line, 0), ScriptArgLong(line, 1), DBG_MARKER_CIRCLE, packed) ? 1 : 0);
    return true;
}

DEBUG_FUNCTION(gsf_dbgCslSetTestPoint)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sPoint(0/1), x, y)", {"*,*,*"}, answer))
        return answer;
    if (!s_hooks.setTraceTestPoint) {
        NoteOnce(s_notedTracer, "line tracer test points");
        line->setResultLong(0);
        return true;
    }
    s_hooks.setTraceTestPoint(static_cast<int16_t>(ScriptArgLong(line, 0)), ScriptArgLong(line, 1),
                              ScriptArgLong(line, 2));
    line->setResultLong(1);
    return true;
}

DEBUG_FUNCTION(gsf_dbgSetDirections)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    line->setResultLong(0);
    if (!s_hooks.selection)
        return true;
    const float mouseX = static_cast<float>(MouseState.sX) + static_cast<float>(km::CameraPositionX);
    const float mouseY = static_cast<float>(MouseState.sY) + static_cast<float>(km::CameraPositionY);
    // A developer aid on the local view only: nothing is recorded for the network.
    for (km::_OBJECT* obj : s_hooks.selection()) {
        if (!obj)
            continue;
        const int16_t d =
            DebugDirectionToward(mouseX - obj->fX - obj->sOffsetX, mouseY - obj->fY - obj->sOffsetY);
        obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = d;
    }
    return true;
}
