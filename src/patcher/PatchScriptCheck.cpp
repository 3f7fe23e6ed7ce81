// The builder's check of a patch script: compiled with the patch script functions, never run.
#include "patcher/PatchInstaller.h"

#include "zaririvo_lib/ScriptContext.h"

bool CheckPatchScriptFile(const char* file, std::string& error)
{
    CScriptContext context(0);
    PatchInstallerState unused; // only compiled: no function runs
    // The builder's user names the script: a path of theirs, not outside input.
    if (!RegisterPatchScriptFunctions(&context, unused) ||
        !context.loadScriptFile(file, platform::PathScope::Trusted) || !context.compile()) {
        error = context.get();
        return false;
    }
    return true;
}
