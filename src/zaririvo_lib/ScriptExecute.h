// Statement execution helpers shared with thread creation and prepared calls.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

class CScriptParamPfc;

// Makes the current thread continue after the block that begins on the line after its current one.
void jumpOverBlock(CScriptThread* thread);
// Enters the script-defined function of the call line in the target thread: evaluates the
// arguments in the current thread, pushes the function marker and the parameters and moves the
// target to the function's body. With capture, the target first receives references to the
// current thread's global variables (a new thread). False, with the call line's error text set,
// when the call cannot be made.
bool callScriptFunction(CScriptLine* call, CScriptThread* target, bool capture);

// Enters a prepared call in the thread (the member "call" of "pfc"); false when it cannot.
bool ScriptEnterPreparedCall(CScriptThread* thread, CScriptParamPfc* call);
