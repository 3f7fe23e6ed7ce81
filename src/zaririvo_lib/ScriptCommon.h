// Constants, forward declarations and small helpers shared by the whole script library.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>

class CScriptValue;
class CScriptClassInfo;
class CScriptClassTable;
class CScriptFunctionTable;
class CScriptDefineTable;
class CScriptScope;
class CScriptContext;
class CScriptLine;
class CScriptThread;

// "None" for every lookup of the library: class, function, variable, member, label.
constexpr int32_t SCRIPT_NONE = INT32_MIN;

// Variable indices 0x8000000 + i name entry i of a stack that has no block marker at or below it.
constexpr int32_t SCRIPT_LOOSE_INDEX = 0x8000000;
constexpr int32_t SCRIPT_LOOSE_INDEX_END = 0x9000000;

// Names of functions, classes, variables and members compare without regard to letter case
// (C locale, so the result does not depend on the machine's settings).
int ScriptStrICmp(const char* a, const char* b);

// The report of a failed internal check: source file, function and line. The game installs its
// assertion box; without a hook the report goes to stderr. Callers go on behind the report.
using ScriptAssertionHook = void (*)(const char* source, const char* function, int line);
void SetScriptAssertionHook(ScriptAssertionHook hook);
void ReportScriptAssertion(const char* source, const char* function, int line);

// Raises a km::_exception with the formatted text: thrown inside an open km try, otherwise
// reported through the error hook, after which the caller goes on.
void ScriptRaiseError(const char* fmt, ...) KM_PRINTF(1, 2);
