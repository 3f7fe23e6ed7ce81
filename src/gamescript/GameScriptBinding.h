// The binding protocol of the game's script functions: argument checks, usage texts, families.
#pragma once
#include "zaririvo_lib/ScriptFunctionTable.h"

#include <initializer_list>

// Answers SFC_CHECK and SFC_USAGE (and unknown kinds) for a game function: true only for
// SFC_EXECUTE, which the caller then runs; for the other kinds answer holds the callback's result.
// typeLists are tried in order ("" no parameters: any argument fails with "%d parameters
// expected..." and 0; null any number of any type). SFC_USAGE stores the usage text and answers
// true, also for functions that have none (usage null).
bool GameScriptPrelude(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                       std::initializer_list<const char*> typeLists, bool& answer);

// The name under which the running call was registered ("game::startMap", "vector2d.unify").
const char* GameScriptCallName(CScriptContext* context, CScriptLine* line);

// The families of game functions and classes. A family that is not built yet is represented by
// placeholders, so that the registration order (and with it every compiled index) is fixed.
enum GameFamily : int {
    FAM_RESOURCE,
    FAM_SCREEN,
    FAM_FLOW,
    FAM_SAVEDGAME,
    FAM_SESSION,
    FAM_PLAYER,
    FAM_SETTINGS,
    FAM_SHORTCUT,
    FAM_WORLD,
    FAM_RECORDFILTER,
    FAM_PARTY,
    FAM_WEAPON,
    FAM_PLACEMENT,
    FAM_MISSION,
    FAM_MAP,
    FAM_MARKER,
    FAM_SOUND,
    FAM_CAMERA,
    FAM_DATABASE,
    FAM_MATH,
    FAM_DEBUG,
    FAM_BATTLE,
    FAM_SAVEABLE,
    FAM_OLSS,
    FAM_SECTOR,
    FAM_PRICE,
    FAM_ILLO,
    FAM_SESSIONINFO,
    FAM_VECTOR,
    FAM_CLUSTER,
    FAM_GUIELEM,
    FAM_DISPLAYMODES,
    FAM_GFXENGINE,
    FAM_OBJECT,
    FAM_OBJECTARRAY,
    FAM_PATHPROBE,
    FAM_OBJECTMEMBER,
    FAM_CMDGROUP,
    FAM_CONSOLE,
    FAM_COUNT
};

// "game flow functions", ...
const char* GameFamilyName(GameFamily family);

// A function of a family not built yet: every argument list passes the check, the usage is
// none, and a run fails the line with "<name>: not built yet (<family>)".
bool GamePlaceholderCall(GameFamily family, CScriptContext* context, CScriptLine* line, int16_t kind);

template <GameFamily F>
bool GamePlaceholder(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return GamePlaceholderCall(F, context, line, kind);
}
