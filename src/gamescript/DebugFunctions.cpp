// The debug functions of level scripts: values to the log, the debugger, markers, test points and
// directions.
#include "gamescript/DebugFunctions.h"

#include "gamescript/ConsoleCommands.h"
#include "gamescript/GameScriptBinding.h"

#include "services/ShellState.h"
#include "kmgen_lib/Diagnostics.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/record/Object.h"
#include "services/Log.h"
#include "services/MouseInput.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Gives level scripts their debugging aids: printing, stopping in the debugger, a heap check, map
// markers and turning the selection. Shape markers pack their size, colour or end point into one
// 32-bit word and go through AddMarker to a hook, while text markers have a hook of their own.
// Other areas fill the shared hooks through GetDebugFunctionHooks, and a call that finds its hook
// empty does no work and answers 0. Stopping in the debugger only sets state and returns; it does
// not block.
DebugFunctionHooks s_hooks;
// Shared by shape and text markers, so whichever finds its hook missing first writes the only
// note.
bool s_notedMarkers = false;
bool s_notedTracer = false;

// A full turn of 360 degrees divided into 64 steps.
constexpr float kDegreesPerStep = 5.625f;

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
    // The radius sits in the low 8 bits and must stay within 0 to 255, or it carries into the
    // colour. Colour 2 with radius 10 gives 192002 * 256 + 10 = 49152522.
    return ScriptAdd(ScriptShl(ScriptAdd(colorNo, 192000), 8), radius);
}

int32_t PackFrameMarker(int32_t colorNo, int32_t radius)
{
    return ScriptAdd(ScriptShl(ScriptAdd(colorNo, 64000), 8), radius);
}

int32_t PackLineMarker(int32_t x2, int32_t y2, int32_t colorNo)
{
    // The colour takes bits 0 to 3, y2 bits 4 to 17 and x2 the bits above. For x2 100, y2 200 and
    // colour 3 the word is (100 * 16384 + 200) * 16 + 3 = 26217603.
    return ScriptAdd(ScriptShl(ScriptAdd(ScriptShl(x2, 14), y2 & 0x3FFF), 4), colorNo & 0xF);
}

int32_t PackCircleMarker(int32_t radius, int32_t colorNo, int32_t filled)
{
    // Same layout as the line word, with the radius on top, the colour in the middle 14 bits and
    // the fill value in the low 4.
    return ScriptAdd(ScriptShl(ScriptAdd(ScriptShl(radius, 14), colorNo & 0x3FFF), 4), filled & 0xF);
}

int16_t DebugDirectionToward(float dx, float dy)
{
    const float angle = km::GetAngleOfVector(dx, dy);
    int32_t step = 0;
    // An angle of -1 means no direction; step then stays 0, which ends as direction 0.
    if (angle != -1.0f && std::isfinite(angle)) {
        step = static_cast<int32_t>(angle / kDegreesPerStep) % 64;
        if (step == -1)
            step = 0;
    }
    // Adding one step before halving centres each direction on its angle: steps 63 and 0 give 0,
    // steps 1 and 2 give 1. An angle of 90 is step 16, so (16 + 1) / 2 gives 8.
    return static_cast<int16_t>(((step + 1) % 64) / 2);
}

namespace {

// Every argument followed by a blank: texts as they are, floats with three decimals.
int32_t ConsolePrint(const GameScriptCall& call)
{
    std::string text;
    // Large enough for the largest float, which prints 39 digits before the point.
    char number[64];
    for (int32_t i = 0; i < call.count(); ++i) {
        CScriptParam* param = call.line->getParam(i);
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
    return call.count();
}

int32_t Debug(const GameScriptCall& call)
{
    CScriptContext* context = call.context;
    if (!context)
        return 1;
    context->sRunState = CScriptContext::RUNSTATE_PAUSED;
    if (CScriptDebugTarget* target = context->pDebugHook) {
        target->bStopped = true;
        // The selection changes only if the current thread belongs to this context; otherwise the
        // target keeps the thread it had.
        if (g_pCurrentThread && g_pCurrentThread->pContext == context)
            target->lSelectedThread = g_pCurrentThread->lId;
    }
    bDebuggerOpen = true;
    bConsoleOpen = false;
    return 1;
}

int32_t DebugCheck()
{
    // A failed check raises a script error; the function itself still returns 1.
    if (!km::CheckHeap())
        ScriptRaiseError("debugCheck() failed...");
    return 1;
}

int32_t AddRect(int32_t x, int32_t y, int32_t radius, int32_t colorNo)
{
    return AddMarker(x, y, DBG_MARKER_RECT, PackRectMarker(colorNo, radius)) ? 1 : 0;
}

int32_t AddFrame(int32_t x, int32_t y, int32_t radius, int32_t colorNo)
{
    return AddMarker(x, y, DBG_MARKER_FRAME, PackFrameMarker(colorNo, radius)) ? 1 : 0;
}

int32_t AddString(int32_t x, int32_t y, const char* value)
{
    std::string text = value ? value : "";
    for (char& c : text)
        if (c == '\n')
            c = ';';
    bool made = false;
    if (s_hooks.addTextMarker)
        made = s_hooks.addTextMarker(x, y, text);
    else
        NoteOnce(s_notedMarkers, "debug markers");
    return made ? 1 : 0;
}

int32_t AddLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colorNo)
{
    // Negative ends are refused before packing, because the 14-bit mask would turn a y2 of -1 into
    // 16383.
    if (x2 < 0 || y2 < 0)
        return 0;
    return AddMarker(x1, y1, DBG_MARKER_LINE, PackLineMarker(x2, y2, colorNo)) ? 1 : 0;
}

int32_t AddCircle(int32_t x, int32_t y, int32_t radius, int32_t colorNo, std::optional<int32_t> filled)
{
    // Leaving out the last argument draws the circle filled.
    const int32_t packed = PackCircleMarker(radius, colorNo, filled.value_or(1));
    return AddMarker(x, y, DBG_MARKER_CIRCLE, packed) ? 1 : 0;
}

int32_t SetTestPoint(int32_t point, int32_t x, int32_t y)
{
    if (!s_hooks.setTraceTestPoint) {
        NoteOnce(s_notedTracer, "line tracer test points");
        return 0;
    }
    s_hooks.setTraceTestPoint(static_cast<int16_t>(point), x, y);
    return 1;
}

int32_t SetDirections()
{
    if (!s_hooks.selection)
        return 0;
    // Adding the camera position turns the mouse's screen position into a map position, comparable
    // with the objects' coordinates.
    const float mouseX = static_cast<float>(MouseState.sX) + static_cast<float>(km::CameraPositionX);
    const float mouseY = static_cast<float>(MouseState.sY) + static_cast<float>(km::CameraPositionY);
    // A developer aid on the local view only: nothing is recorded for the network.
    for (km::_OBJECT* obj : s_hooks.selection()) {
        if (!obj)
            continue;
        const int16_t d =
            DebugDirectionToward(mouseX - obj->fX - obj->sOffsetX, mouseY - obj->fY - obj->sOffsetY);
        // All four fields get the same value, so the current and wanted directions agree at once.
        obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = d;
    }
    return 0;
}

} // namespace

// ConsolePrint reads its arguments from the call itself, so no argument pattern is given here.
GAME_SCRIPT_FUNCTION(gsf_con_print, ConsolePrint, "(...)", nullptr)
GAME_SCRIPT_FUNCTION(gsf_debug, Debug, "()", "")
GAME_SCRIPT_FUNCTION(gsf_debugCheck, DebugCheck, "()", "")
GAME_SCRIPT_FUNCTION(gsf_dbgAddRectObject, AddRect, "(x,y,radius,colorno)", "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_dbgAddFrameObject, AddFrame, "(x,y,radius,colorno)", "*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_dbgAddStringObject, AddString, "(x,y,string)", "*,*,string")
GAME_SCRIPT_FUNCTION(gsf_dbgAddLineObject, AddLine, "(x1,y1,x2,y2,colorno)", "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_dbgAddCircleObject, AddCircle, "(x,y,r,colorno[,bFilled=true])", "*,*,*,*", "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_dbgCslSetTestPoint, SetTestPoint, "(sPoint(0/1), x, y)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_dbgSetDirections, SetDirections, "()", "")
