// Callbacks of the game's script functions, by family, as the registration tables name them.
#pragma once
#include "zaririvo_lib/ScriptFunctionTable.h"

#define GAME_SCRIPT_CALLBACK(name)                                                                           \
    bool name(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)

// Math, time and colour.
GAME_SCRIPT_CALLBACK(gsf_rand);
GAME_SCRIPT_CALLBACK(gsf_min);
GAME_SCRIPT_CALLBACK(gsf_max);
GAME_SCRIPT_CALLBACK(gsf_sqrt);
GAME_SCRIPT_CALLBACK(gsf_circularXY);
GAME_SCRIPT_CALLBACK(gsf_math_sin);
GAME_SCRIPT_CALLBACK(gsf_math_cos);
GAME_SCRIPT_CALLBACK(gsf_math_angle);
GAME_SCRIPT_CALLBACK(gsf_math_distance);
GAME_SCRIPT_CALLBACK(gsf_datetime_get);
GAME_SCRIPT_CALLBACK(gsf_transfunc_get);
GAME_SCRIPT_CALLBACK(gsf_rgba);
GAME_SCRIPT_CALLBACK(gsf_rgba_fade);

// Data base queries.
GAME_SCRIPT_CALLBACK(gsf_idb_getLong);
GAME_SCRIPT_CALLBACK(gsf_idb_getValueCnt);
GAME_SCRIPT_CALLBACK(gsf_idb_getFloat);
GAME_SCRIPT_CALLBACK(gsf_idb_getItemCnt);
GAME_SCRIPT_CALLBACK(gsf_idb_getItemName);
GAME_SCRIPT_CALLBACK(gsf_idb_containsValue);
GAME_SCRIPT_CALLBACK(gsf_tdb_getValueCnt);
GAME_SCRIPT_CALLBACK(gsf_tdb_getString);
GAME_SCRIPT_CALLBACK(gsf_tdb_getItemCnt);
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getValueCnt);
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getString);
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getItemCnt);

#undef GAME_SCRIPT_CALLBACK
