// The shell's state that scripts and subsystems read and set.
#include "services/ShellState.h"

// Plain shared state with start values, read and written directly; only the script debug target
// goes through functions.
std::string g_strLevelName;
std::string g_strMapDisplayName;
int32_t g_lLevelStartWait = 0;
uint8_t g_bForceGUI = 0;
bool bDebuggerOpen = false;
bool bConsoleOpen = false;
int16_t developerUnlockCount = 0;
ScriptDebuggerViews g_DebuggerViews;
CDbgConsoleView* g_pConsoleView = nullptr;
CDisplayModeList* g_pDisplayModes = nullptr;

namespace {
CScriptDebugTarget* s_debugTarget = nullptr;
}

bool IsDeveloperModeUnlocked()
{
    return developerUnlockCount >= kDeveloperUnlockThreshold;
}

CScriptDebugTarget* GetScriptDebugTarget()
{
    return s_debugTarget;
}

void SetScriptDebugTarget(CScriptDebugTarget* target)
{
    // Only the pointer is kept and the old target is not deleted, so whoever sets one should pass
    // null before destroying it.
    s_debugTarget = target;
}
