// The library's own script functions (pfunc, print, dump, setMaxExecutionMs) and the variable dump.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"
#include "kmgen_lib/_string.h"

// Dump sections of CScriptContext::dump.
constexpr int32_t SDI_ALL = 0;
constexpr int32_t SDI_CODEPARTS = 1;
constexpr int32_t SDI_THREADS = 2;
constexpr int32_t SDI_STACKS = 3;

// Registers the four functions in their order; stops at the first refused registration.
bool RegisterScriptLibraryFunctions(CScriptFunctionTable& functions);

// One variable of a stack dump with everything inside it, indented by indent levels.
km::_string formatVariable(const char* name, CScriptValue* variable, int32_t indent);
