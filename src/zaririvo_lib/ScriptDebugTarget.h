// The debugger's hook into a context: the selected thread, the run-to line and the stopped flag.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

#include <cstdint>

class CScriptDebugTarget
{
public:
    explicit CScriptDebugTarget(CScriptContext* context) : pContext(context) {}
    virtual ~CScriptDebugTarget() = default;
    CScriptDebugTarget(const CScriptDebugTarget&) = delete;
    CScriptDebugTarget& operator=(const CScriptDebugTarget&) = delete;

    CScriptContext* pContext;
    int32_t lSelectedThread = -1;
    // Where the selected thread stops next (step over, step out); SCRIPT_NONE for nowhere.
    int32_t lRunToLine = SCRIPT_NONE;
    // Set whenever a thread stopped, so the views refresh.
    bool bStopped = false;
    // The break time in ms that the console sets for the debugger.
    int32_t lBreakMs = 0;
};
