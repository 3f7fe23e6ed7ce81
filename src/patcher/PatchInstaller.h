// The installer: its state, the patch script functions and the two patch dialogs.
#pragma once
#include "patcher/PatchExtraction.h"
#include "patcher/PatchPayload.h"

#include "platform/dialog/Dialog.h"
#include "zaririvo_lib/ScriptContext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Dialog templates and their items.
constexpr int kPatchDialogMain = 101;  // message, notes, Proceed and Cancel, progress bar
constexpr int kPatchDialogShort = 102; // message and one button
constexpr int kPatchItemProceed = 1;
constexpr int kPatchItemCancel = 2;
constexpr int kPatchItemMessage = 1008;
constexpr int kPatchItemNotes = 1010;
constexpr int kPatchItemProgress = 1013;

// What one installation knows, for the whole run. The installer owns it and hands it to the patch
// script functions through the context they run in.
struct PatchInstallerState : public CScriptHost
{
    CPatchPayload payload;
    // Threads that check and inflate the payload's data; 0 for one per processor.
    unsigned threads = 0;
    size_t nextFile = 0; // the next record kmp::nextFile extracts
    // The files kmp::nextFile wrote beside their targets, put in place with the last one.
    std::unique_ptr<CPatchExtraction> extraction;
    // The extraction found damage or was cancelled: nothing more is extracted or written.
    bool stopped = false;
    std::unique_ptr<CScriptContext> context;
    std::string title;
    std::string message;
    std::string notes;
    std::string cancelText = "Cancel";
    std::string targetFolder;
    std::string readme;
    uint32_t extracted = 0; // the sizes written so far, against payload.total()
    platform::DialogHandle dialog = nullptr;
    std::string registryResult;
    // Failed file, registry and ini writes; the patch script reads it through kmp::errorCount and
    // the program's exit status reports it.
    int32_t errors = 0;
    // What the Proceed button runs: the patch script's onProceed.
    std::function<void()> proceed;
};

// The installer's state for the program's run.
PatchInstallerState& GetPatchInstaller();
// Back to the state before any installation.
void ResetPatchInstaller();

// Registers the patch script functions in their fixed order, then kmp::errorCount, and makes the
// state their host in the context; false when a name was already known to the context.
bool RegisterPatchScriptFunctions(CScriptContext* context, PatchInstallerState& state = GetPatchInstaller());

// Registers the templates of dialogs 101 and 102.
void RegisterPatchDialogs();
// The procedure of both patch dialogs; the creator's parameter is the PatchInstallerState shown.
intptr_t PatchDialogProc(platform::DialogHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Checks that a patch script file compiles with the patch script functions, without running it.
bool CheckPatchScriptFile(const char* file, std::string& error);

// Installs the patch carried by the program file (a native path): checks the whole payload,
// compiles the patch script and runs it from "main". False when the payload is missing or
// damaged, the script does not compile, or any write of the installation failed.
bool InstallPatch(const char* ownFile);
