// The patch script functions: boxes, dialogs, readme, registry, ini keys and file extraction.
#include "patcher/PatchInstaller.h"

#include "kmgen_lib/DialogHelpers.h"
#include "kmgen_lib/SysHelpers.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

namespace {

// Gives a patch script its host functions: a table pairs each script name with parameter types and
// a handler, and a callback per row checks a call when the script is compiled and runs the handler
// later. The handlers work on one PatchInstallerState, reached through the context's host pointer,
// which carries the target folder, the dialog, the counters and the stop flag between calls. A
// script names the folder first, then calls kmp::nextFile until the result is 0. Failed writes do
// not end the script; they are printed and added to a count it can ask for.
constexpr size_t kRegistryResultSize = 4096;

// The argument's text; the empty text for arguments that carry none.
const char* Text(CScriptLine* line, int32_t index)
{
    // A missing parameter and a null text both become "", so the handlers can build strings from
    // the result without testing it.
    CScriptParam* param = line->getParam(index);
    const char* text = param ? param->getText() : nullptr;
    return text ? text : "";
}

// A failed write: told on the standard output and counted.
void ReportFailure(PatchInstallerState& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ReportFailure(PatchInstallerState& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed at once, since standard output may be buffered when it goes to a pipe or file and
    // the message would otherwise show up late.
    std::fflush(stdout);
    ++s.errors;
}

// Every call that touches the patch dialog addresses it through the dialog helpers.
void UsePatchDialog(const PatchInstallerState& s)
{
    km::SetCurrentDialog(s.dialog);
}

// Ends the dialog's work with one button left: RunNextFile hid the cancel button while files were
// written, so it is relabelled and shown again here.
void EndWithCancelButton(const PatchInstallerState& s, const char* text)
{
    UsePatchDialog(s);
    km::DlgShowItem(kPatchItemProgress, false);
    km::DlgShowItem(kPatchItemProceed, false);
    km::DlgSetItemText(kPatchItemCancel, text);
    km::DlgShowItem(kPatchItemCancel, true);
}

void RunMsgBox(PatchInstallerState&, CScriptLine* line)
{
    platform::ShowMessageBox(Text(line, 0), "Message", platform::BoxButtons::Ok, platform::BoxIcon::Info);
    line->setResultLong(1);
}

void RunErrMsgBox(PatchInstallerState&, CScriptLine* line)
{
    platform::ShowMessageBox(Text(line, 0), "Message", platform::BoxButtons::Ok, platform::BoxIcon::Error);
    line->setResultLong(1);
}

void RunSetTitle(PatchInstallerState& s, CScriptLine* line)
{
    s.title = Text(line, 0);
    line->setResultLong(1);
}

void RunDialog(PatchInstallerState& s, CScriptLine* line)
{
    // The texts go into the state before the dialog is created, because the dialog procedure gets
    // nothing but the state's address.
    s.message = Text(line, 0);
    s.notes = Text(line, 1);
    km::DialogFromResource(kPatchDialogMain, PatchDialogProc, reinterpret_cast<intptr_t>(&s));
    line->setResultLong(1);
}

void RunDialogShort(PatchInstallerState& s, CScriptLine* line)
{
    s.message = Text(line, 0);
    // The second argument is the button text here, not the notes as in RunDialog; notes keeps
    // whatever an earlier call put there.
    s.cancelText = Text(line, 1);
    km::DialogFromResource(kPatchDialogShort, PatchDialogProc, reinterpret_cast<intptr_t>(&s));
    line->setResultLong(1);
}

void RunGetReadme(PatchInstallerState& s, CScriptLine* line)
{
    line->setResultText(s.readme.c_str());
}

void RunGetRegKey(PatchInstallerState& s, CScriptLine* line)
{
    const km::_string value =
        km::ReadRegistryString(platform::RegistryRoot::LocalMachine, Text(line, 0), Text(line, 1));
    // The converted value is local and ends with this call, so the text is kept in the state and
    // the result is taken from there.
    std::string& result = s.registryResult;
    result = value.getText() ? value.getText() : "";
    // Cuts the text to 4095 characters, which with the terminating zero fill the 4096 bytes; a
    // value of 5000 characters loses its last 905.
    if (result.size() >= kRegistryResultSize)
        result.resize(kRegistryResultSize - 1);
    line->setResultText(result.c_str());
}

void RunSetRegKey(PatchInstallerState& s, CScriptLine* line)
{
    const char* key = Text(line, 0);
    const char* name = Text(line, 1);
    // Once an extraction was damaged or cancelled, no registry value is written, so the registry
    // does not describe files that were never installed. The refusal counts as an error, yet the
    // result is still 1: a script learns of it through kmp::errorCount.
    if (s.stopped)
        ReportFailure(s, "[E] the installation stopped; the registry value '%s' of '%s' is not written...\n",
                      name, key);
    else if (!km::WriteRegistryString(Text(line, 2), platform::RegistryRoot::LocalMachine, key, name))
        ReportFailure(s, "[E] cannot write the registry value '%s' of '%s'...\n", name, key);
    line->setResultLong(1);
}

void RunSetIniKey(PatchInstallerState& s, CScriptLine* line)
{
    const char* file = Text(line, 0);
    const char* key = Text(line, 2);
    // Tested before the ini helpers are touched, so a stopped installation does not even select
    // the file.
    if (s.stopped) {
        ReportFailure(s, "[E] the installation stopped; the key '%s' of '%s' is not written...\n", key, file);
        line->setResultLong(1);
        return;
    }
    // File and section are selections the write below relies on, so both must be set before it.
    // The script's argument order is file, section, key, value.
    km::IniSetFile(file);
    km::IniSetSection(Text(line, 1));
    if (!km::IniWriteString(key, Text(line, 3)))
        ReportFailure(s, "[E] cannot write the key '%s' of '%s'...\n", key, file);
    line->setResultLong(1);
}

// How writing a record's file fared, told as the single writes were.
void ReportWritten(PatchInstallerState& s, const PatchRecord& record, platform::ConfinedWriteResult written)
{
    switch (written) {
    case platform::ConfinedWriteResult::Written:
        break;
    case platform::ConfinedWriteResult::NoFolder:
        // NoFolder covers two cases, told apart here: the script never set a folder, or the one it
        // set does not exist.
        if (s.targetFolder.empty())
            ReportFailure(s, "[E] no target folder set; '%s' not written...\n", record.name.c_str());
        else
            ReportFailure(s, "[E] target folder '%s' not found; '%s' not written...\n",
                          s.targetFolder.c_str(), record.name.c_str());
        break;
    case platform::ConfinedWriteResult::Refused:
        ReportFailure(s, "[E] '%s' would leave the target folder; not written...\n", record.name.c_str());
        break;
    case platform::ConfinedWriteResult::Failed:
        ReportFailure(s, "[E] cannot write '%s' in '%s'...\n", record.name.c_str(), s.targetFolder.c_str());
        break;
    }
}

// The next record, written beside its target; with the last one every file takes its place. Damage
// found on the way or an interrupt leaves the target folder as it was and ends the extraction.
void RunNextFile(PatchInstallerState& s, CScriptLine* line)
{
    using Kind = CPatchExtraction::Step::Kind;
    // A result of 0 tells the script's loop to finish. This exit adds no error: whatever set the
    // stop flag below has already reported its own.
    if (s.payload.status() != CPatchPayload::Status::Ok || s.stopped) {
        line->setResultLong(0);
        return;
    }
    if (!s.extraction)
        s.extraction = std::make_unique<CPatchExtraction>(s.payload, s.threads);
    // An empty target would put the files at the root of the file system: never.
    const std::string folder = s.targetFolder.empty() ? std::string() : platform::NativePath(s.targetFolder);
    // The extraction is created on the first call and kept in the state, so each call continues
    // after the record of the previous one.
    const CPatchExtraction::Step step = s.extraction->next(folder);
    switch (step.kind) {
    // The regular end leaves the stop flag clear, so registry and ini writes that follow the loop
    // still go through, unlike after damage or a cancel.
    case Kind::End:
        line->setResultLong(0);
        return;
    case Kind::Damaged:
        ReportFailure(
            s, "[E] file seems to be corrupt...\n[E] the data of '%s' is damaged; nothing was installed...\n",
            step.record->name.c_str());
        // Makes later kmp::nextFile calls return 0 at once and later registry and ini writes
        // refuse.
        s.stopped = true;
        line->setResultLong(0);
        return;
    case Kind::Cancelled:
        ReportFailure(s, "[E] installation cancelled; nothing was installed...\n");
        s.stopped = true;
        line->setResultLong(0);
        return;
    case Kind::File:
        break;
    }
    ++s.nextFile;
    // Counted even when the write failed, so the progress still reaches its full length; the
    // failure shows only in the error count.
    s.extracted += step.record->size;
    ReportWritten(s, *step.record, step.written);
    // Files that were staged well but could not be moved to their final names; each adds one error
    // of its own.
    for (const std::string& target : step.notPlaced)
        ReportFailure(s, "[E] cannot write '%s'...\n", target.c_str());
    UsePatchDialog(s);
    km::DlgShowItem(kPatchItemProgress, true);
    km::DlgShowItem(kPatchItemProceed, false);
    km::DlgShowItem(kPatchItemCancel, false);
    // A patch of empty files has a total of 0: then every file completes it.
    const uint32_t total = s.payload.total();
    // The total is the sum of the installed files' sizes: with files of 100 and 300 bytes the bar
    // stands at 0.25 after the first and at 1.0 after the second.
    km::DlgSetProgress(kPatchItemProgress, total ? static_cast<double>(s.extracted) / total : 1.0);
    line->setResultLong(1);
}

void RunProcessFile(PatchInstallerState&, CScriptLine*) {}

void RunSetDir(PatchInstallerState& s, CScriptLine* line)
{
    s.targetFolder = Text(line, 0);
}

void RunDialogSetText(PatchInstallerState& s, CScriptLine* line)
{
    UsePatchDialog(s);
    km::DlgSetItemText(kPatchItemMessage, Text(line, 0));
    line->setResultLong(1);
}

void RunDialogSuccess(PatchInstallerState& s, CScriptLine* line)
{
    EndWithCancelButton(s, "OK");
    line->setResultLong(1);
}

void RunDialogFailure(PatchInstallerState& s, CScriptLine* line)
{
    EndWithCancelButton(s, "Quit");
    line->setResultLong(1);
}

void RunDialogShowNotes(PatchInstallerState& s, CScriptLine* line)
{
    UsePatchDialog(s);
    int width = 0, height = 0;
    const platform::DialogItem* notes = platform::FindDialogItem(s.dialog, kPatchItemNotes);
    // Takes the height of the notes item off the dialog: one 300 high with notes of 120 becomes
    // 180. Without such an item, or when the size cannot be read, the dialog keeps its size.
    if (notes && platform::GetDialogSize(s.dialog, width, height))
        platform::SetDialogSize(s.dialog, width, height - notes->layout.height);
    EndWithCancelButton(s, "Quit");
    line->setResultLong(1);
}

void RunErrorCount(PatchInstallerState& s, CScriptLine* line)
{
    line->setResultLong(s.errors);
}

// One row of the function table. The types and the count serve the compile-time check, and run is
// called only when the script executes.
struct PatchFunction
{
    const char* name;
    const char* types; // null: no parameters
    // Must agree with the types: "string,string" goes with 2, null with 0. Handlers read their
    // arguments by index on the strength of this.
    int32_t count;
    void (*run)(PatchInstallerState& state, CScriptLine* line);
};

// The order fixes each function's index; kmp::errorCount comes last, so the sixteen before it
// keep theirs.
constexpr PatchFunction kPatchFunctions[] = {
    {"msgBox", "string", 1, RunMsgBox},
    {"errMsgBox", "string", 1, RunErrMsgBox},
    {"setTitle", "string", 1, RunSetTitle},
    {"dialog", "string,string", 2, RunDialog},
    {"dialogShort", "string,string", 2, RunDialogShort},
    {"getReadme", nullptr, 0, RunGetReadme},
    {"getRegKeyHKLM", "string,string", 2, RunGetRegKey},
    {"setRegKeyHKLM", "string,string,string", 3, RunSetRegKey},
    {"setIniFileKey", "string,string,string,string", 4, RunSetIniKey},
    {"kmp::nextFile", nullptr, 0, RunNextFile},
    {"kmp::processFile", nullptr, 0, RunProcessFile},
    {"kmp::setDir", "*", 1, RunSetDir},
    {"dialog::setText", "string", 1, RunDialogSetText},
    {"dialog::success", nullptr, 0, RunDialogSuccess},
    {"dialog::failure", nullptr, 0, RunDialogFailure},
    {"dialog::showNotes", "*", 1, RunDialogShowNotes},
    {"kmp::errorCount", nullptr, 0, RunErrorCount},
};

// One binding callback per function: checks at compile time, runs, and gives no usage text.
template <size_t I> bool Bind(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    const PatchFunction& f = kPatchFunctions[I];
    // Answered before the host is looked up, so checking a call needs no installer state.
    if (kind == SFC_CHECK)
        return ScriptCheckParams(f.types, context, line, f.count);
    // The cast yields null when the host is absent or of another type, and the call then fails
    // instead of running a handler on a foreign object.
    auto* state = context ? dynamic_cast<PatchInstallerState*>(context->findHost()) : nullptr;
    if (kind != SFC_EXECUTE || !line || !state)
        return false;
    f.run(*state, line);
    return true;
}

// Expands to one registration per row, from first to last, and stops at the first that fails. The
// row number is a template argument because the callback receives no table index at run time.
template <size_t... I> bool RegisterAll(CScriptContext* context, std::index_sequence<I...>)
{
    return (context->registerFunction(kPatchFunctions[I].name, Bind<I>, false) && ...);
}

} // namespace

bool RegisterPatchScriptFunctions(CScriptContext* context, PatchInstallerState& state)
{
    if (!context)
        return false;
    // Only the address is stored, so the state must outlive every run of the script.
    context->pHost = &state;
    // The sequence takes its length from the table, so a new row is registered without a change
    // here.
    return RegisterAll(context, std::make_index_sequence<std::size(kPatchFunctions)>());
}
