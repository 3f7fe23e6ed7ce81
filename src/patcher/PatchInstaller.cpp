// Installing a patch: the checked payload, the patch script compiled and run, and Proceed's onProceed.
#include "patcher/PatchInstaller.h"

#include "kmgen_lib/DialogHelpers.h"

#include "zaririvo_lib/ScriptContext.h"

#include <cstdio>

namespace {

void PrintScriptError(const CScriptContext& context)
{
    std::printf("[E] error in script: \n%s\n\n", context.get());
    std::fflush(stdout);
}

// Proceed: "onProceed();" compiled in a fresh context below the thread that waits in the dialog,
// so the patch script's functions and variables are visible to it.
void RunProceed()
{
    PatchInstallerState& s = GetPatchInstaller();
    CScriptContext proceed(0);
    if (s.context && s.context->pRunningThread)
        proceed.setParent(s.context->pRunningThread);
    proceed.addDirectCode("onProceed();");
    if (!proceed.compile() || proceed.execute(nullptr) != 0)
        PrintScriptError(proceed);
}

bool LoadPayload(const char* ownFile)
{
    PatchInstallerState& s = GetPatchInstaller();
    switch (s.payload.open(ownFile ? ownFile : "", s.threads)) {
    case CPatchPayload::Status::Ok:
        return true;
    case CPatchPayload::Status::NoPayload:
        std::printf("[E] no patch data in '%s'...\n", ownFile ? ownFile : "");
        break;
    case CPatchPayload::Status::Unreadable:
        std::printf("[E] %s...\n", s.payload.errorText().c_str());
        break;
    default:
        std::printf("[E] file seems to be corrupt...\n[E] %s...\n", s.payload.errorText().c_str());
        break;
    }
    std::fflush(stdout);
    return false;
}

} // namespace

PatchInstallerState& GetPatchInstaller()
{
    static PatchInstallerState state;
    return state;
}

void ResetPatchInstaller()
{
    // The extraction reads from the payload: it goes first.
    GetPatchInstaller().extraction.reset();
    GetPatchInstaller() = PatchInstallerState();
}

bool InstallPatch(const char* ownFile)
{
    PatchInstallerState& s = GetPatchInstaller();
    if (!LoadPayload(ownFile))
        return false;
    std::string script;
    if (!s.payload.extract(s.payload.script(), script) || !s.payload.extract(s.payload.readme(), s.readme)) {
        std::printf("[E] file seems to be corrupt...\n");
        return false;
    }
    s.nextFile = 0;
    s.extraction.reset();
    s.stopped = false;
    s.extracted = 0;
    s.errors = 0;
    s.context = std::make_unique<CScriptContext>(0);
    RegisterPatchScriptFunctions(s.context.get(), s);
    s.context->addDirectCode(script.c_str());
    RegisterPatchDialogs();
    km::InitCommonControlsClasses();
    s.proceed = RunProceed;
    const bool ran = s.context->compile() && s.context->execute("main") == 0;
    if (!ran)
        PrintScriptError(*s.context);
    // Files the script stopped extracting before the last one never take their places.
    if (s.extraction && s.extraction->pending()) {
        s.extraction->abandon();
        std::printf("[E] the patch script ended before its last file; nothing was installed...\n");
        ++s.errors;
    }
    s.extraction.reset();
    // The script is done with: its context goes now, not among the static destructors at exit.
    s.proceed = nullptr;
    s.context.reset();
    if (!ran)
        return false;
    if (s.errors) {
        std::printf("[E] %d write(s) of the installation failed...\n", s.errors);
        std::fflush(stdout);
    }
    return s.errors == 0;
}
