// Script functions for developing levels: printing values, stopping in the debugger, the heap
// check, debug markers on the map, the line tracer's test points and turning the selection.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace km {
struct _OBJECT;
}

GAME_SCRIPT_CALLBACK(gsf_con_print);
GAME_SCRIPT_CALLBACK(gsf_debug);
GAME_SCRIPT_CALLBACK(gsf_debugCheck);
GAME_SCRIPT_CALLBACK(gsf_dbgAddRectObject);
GAME_SCRIPT_CALLBACK(gsf_dbgAddFrameObject);
GAME_SCRIPT_CALLBACK(gsf_dbgAddStringObject);
GAME_SCRIPT_CALLBACK(gsf_dbgAddLineObject);
GAME_SCRIPT_CALLBACK(gsf_dbgAddCircleObject);
GAME_SCRIPT_CALLBACK(gsf_dbgCslSetTestPoint);
GAME_SCRIPT_CALLBACK(gsf_dbgSetDirections);


// The effect kinds of the debug markers; the effect draws itself from its packed word.
enum DebugMarkerKind : int16_t {
    DBG_MARKER_RECT = -32766,
    DBG_MARKER_FRAME = -32764,
    DBG_MARKER_TEXT = -32763,
    DBG_MARKER_LINE = -32762,
    DBG_MARKER_CIRCLE = -32755,
};

// The packed words (32-bit wrap-around arithmetic, as the markers decode them).
int32_t PackRectMarker(int32_t colorNo, int32_t radius);
int32_t PackFrameMarker(int32_t colorNo, int32_t radius);
int32_t PackLineMarker(int32_t x2, int32_t y2, int32_t colorNo);
int32_t PackCircleMarker(int32_t radius, int32_t colorNo, int32_t filled);

// The direction (0-31) that faces from an object to a map point offset (dx, dy); 0 when the
// point is the object's own.
int16_t DebugDirectionToward(float dx, float dy);

// What the debug functions need of the object model, the line tracer and unit control. Empty
// members are subsystems that are not there: markers and test points are then not made (the
// call answers 0 and says so once in the log), and the selection is empty.
// Filled by ConnectSelection (app/GameMouse.cpp), main (programs/Tarvok.cpp).
struct DebugFunctionHooks
{
    // Spawns a marker effect at a map position (AddOtao with a debug kind); true when made.
    std::function<bool(int32_t x, int32_t y, int16_t kind, int32_t packed)> addMarker;
    // A text marker: the effect keeps its own copy of the text, with every line break already
    // turned into ';'. Its word carries no address, so a host records nothing for it.
    std::function<bool(int32_t x, int32_t y, const std::string& text)> addTextMarker;
    // Sets test point 0 or 1 of the line tracer and traces between the two.
    std::function<void(int16_t point, int32_t x, int32_t y)> setTraceTestPoint;
    // The local player's current selection, in order.
    std::function<std::vector<km::_OBJECT*>()> selection;
};
DebugFunctionHooks& GetDebugFunctionHooks();
// No hooks, the missing-hook notes not yet written (tests).
void ResetDebugFunctionsForTests();
