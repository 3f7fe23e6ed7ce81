// The developer console's commands. Everything they print goes to the game log, which the console
// window shows.
#include "gamescript/ConsoleCommands.h"

#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContexts.h"

#include "services/ShellState.h"
#include "objects/data/GameDataLoading.h"
#include "objects/data/ObjectGfxDefs.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "platform/Process.h"
#include "services/CrashHandler.h"
#include "services/DebugSwitches.h"
#include "services/EventDispatcher.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptDebugViews.h"
#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// A log line holds at most this many characters of text.
constexpr size_t kLogPiece = static_cast<size_t>(kLogMessageSize) - 1;
// Script files that run script files: deeper nesting is refused rather than exhausting the stack.
constexpr int kMaxExecScriptDepth = 32;
// ReloadItemDb saves the references in this column and the next before a load and puts them back
// afterwards, unless the graphics are loaded anew.
constexpr int16_t kIdbColumnObject = IDB_COL_MESH_OBJECT;
constexpr int16_t kIdbColumnTexture = IDB_COL_MESH_TEXTURE;
// Number of the debug switch that ReloadItemDb reads: non-zero loads the graphics definitions
// again, zero keeps the references already held.
constexpr int32_t kReloadIdbGfxSwitch = 539;

// Counts the ExecScript calls now running inside one another. Each call that raises it lowers it
// again, on a raised error too, so it is back at 0 once the outermost file ends.
int s_execScriptDepth = 0;

// The context at the top of the parent chain: its own tables hold the game's registrations.
CScriptContext* RootContext(CScriptContext* context)
{
    // Climbs until a context has no parent. A null context comes back as null, which the callers
    // test for.
    while (context && context->getParentContext())
        context = context->getParentContext();
    return context;
}

bool StartsWith(const std::string& name, const char* prefix, bool ignoreCase)
{
    // The length test comes first, so both comparisons below work on n characters that the name
    // really has.
    const size_t n = std::strlen(prefix);
    if (name.size() < n)
        return false;
    // ScriptStrICmp is given whole strings, so the head of the name is cut out first: for the
    // prefix "con" and the name "Console" it compares "Con" with "con".
    return ignoreCase ? ScriptStrICmp(name.substr(0, n).c_str(), prefix) == 0
                      : name.compare(0, n, prefix) == 0;
}

void ListHeading(const char* title, const char* prefix)
{
    if (prefix)
        log_printf("%s: %s\n", title, prefix);
    else
        log_printf("%s:\n", title);
    log_printf("%s", kConsoleRuleLine);
}

// Run after a reload so that the objects already in the list pass through InitObjectFromType
// again. The next link is read after that call, so the call must leave the current node in the
// list.
void ReinitAllObjects()
{
    if (!km::gObjectList)
        return;
    for (km::CObjectList::Node* node = km::gObjectList->first(); node; node = node->pNext)
        if (node->pObj)
            km::InitObjectFromType(static_cast<km::_OBJECT*>(node->pObj));
}

// The context itself comes first and its parents follow, nearest first, with at most 64 entries.
// Null gives an empty list.
std::vector<CScriptContext*> Chain(CScriptContext* context)
{
    std::vector<CScriptContext*> chain;
    for (; context && chain.size() < 64; context = context->getParentContext())
        if (std::find(chain.begin(), chain.end(), context) == chain.end())
            chain.push_back(context);
    return chain;
}

// The loaded codepart whose file name (the text behind the argument's last folder separator)
// matches, searched in the contexts the debugger watches, then the caller's, then the program's.
CScriptCodepart* FindLoadedCodepart(CScriptContext* caller, const char* file)
{
    if (!file)
        return nullptr;
    // Each separator moves the start of the name behind it, and both slash kinds count:
    // scripts\ai/main.script ends as main.script. Without a separator the whole argument is the
    // name.
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    std::vector<CScriptContext*> contexts;
    // Contexts can share parents, so one that is already in the list is not added twice. A null
    // start adds nothing, which lets the globals below be passed without a test.
    auto add = [&contexts](CScriptContext* start) {
        for (CScriptContext* c : Chain(start))
            if (std::find(contexts.begin(), contexts.end(), c) == contexts.end())
                contexts.push_back(c);
    };
    if (CScriptDebugTarget* target = GetScriptDebugTarget())
        add(target->pContext);
    add(caller);
    add(g_gameScript);
    add(g_menuScript);
    add(g_consoleScript);
    add(g_loadScript);
    // The first match wins, so the order of the add calls decides between two loaded files of the
    // same name. The context keeps ownership of the codepart: callers must not release the pointer
    // or keep it beyond the context's own hold on it.
    for (CScriptContext* c : contexts)
        for (const auto& codepart : c->codeparts)
            if (codepart && ScriptStrICmp(codepart->strName.c_str(), name) == 0)
                return codepart.get();
    return nullptr;
}

// The compiled line that begins on source line lineNo (counted from 1); null when none does.
CScriptLine* StatementOnLine(CScriptCodepart* codepart, int32_t lineNo)
{
    if (lineNo < 1 || static_cast<size_t>(lineNo) > codepart->lines.size())
        return nullptr;
    CScriptLine* line = codepart->lines[static_cast<size_t>(lineNo - 1)];
    return line && line->lSourceLine == lineNo ? line : nullptr;
}

// Every two-character sequence backslash, 'n' becomes a line break.
std::string ExpandLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has no successor and is copied as it is. There is no escape
        // for the backslash itself: two of them before an 'n' give one backslash and a line break.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

// Cuts the text into pieces that fit a log message, so a text one character longer than kLogPiece
// takes two calls. The "%s" keeps percent signs in the text from being read as conversions. Empty
// text logs nothing.
void LogLongText(const std::string& text)
{
    for (size_t at = 0; at < text.size(); at += kLogPiece)
        log_printf("%s", text.substr(at, kLogPiece).c_str());
}

namespace {

int32_t Info()
{
    log_printf("Tarvok debug console, revision %d\n", g_lRevisionExecutable);
    log_printf("%s", kConsoleRuleLine);
    return 1;
}

int32_t Done()
{
    return 1;
}

int32_t SetMaxLines(int32_t lines)
{
    // Without a console view the value is dropped, yet the command still returns 1. With one, 0 or
    // a negative number becomes 1 and anything above kMaxLines becomes kMaxLines.
    if (g_pConsoleView)
        g_pConsoleView->area.lines.setCount(std::clamp<int32_t>(lines, 1, km::_txtLines::kMaxLines));
    return 1;
}

int32_t ShowCommands(const GameScriptCall& call, std::optional<const char*> given)
{
    // An omitted argument becomes null, which switches the filter off and lists everything.
    const char* prefix = given.value_or(nullptr);
    ListHeading("Console commands", prefix);
    if (CScriptContext* root = RootContext(call.context)) {
        const CScriptFunctionTable& functions = root->functionTable;
        for (int32_t i = 0; i < functions.getCount(); ++i) {
            const CScriptFunctionInfo* info = functions.get(i);
            // Case counts here, unlike in ShowMembers: the prefix "Con" does not find a name that
            // starts with "con".
            if (!info || (prefix && !StartsWith(info->name, prefix, false)))
                continue;
            std::string text = info->name;
            // getUsage answers null unless this function's own usage call stored a text.
            if (const char* usage = functions.getUsage(i))
                text += std::string(" ") + usage;
            LogLongText(text + "\n");
        }
    }
    return 1;
}

int32_t ShowMembers(const GameScriptCall& call, std::optional<const char*> given)
{
    const char* prefix = given.value_or(nullptr);
    ListHeading("Class members", prefix);
    if (CScriptContext* root = RootContext(call.context)) {
        CScriptClassTable& classes = root->classTable;
        for (int32_t i = 0; i < classes.getCount(); ++i) {
            // The table's indices start at getBase(), not at 0: with a base of 100 the third class
            // has index 102. The other table calls below take this index, not i.
            const int32_t index = classes.getBase() + i;
            const CScriptClassInfo* info = classes.get(index);
            if (!info || (prefix && !StartsWith(info->name, prefix, true)))
                continue;
            // A temporary value is made only to ask it for its class description. It can be null,
            // hence the tests, and it is released once its members are printed.
            CScriptValue* value = classes.createValue(index, "___tmp");
            CScriptClassInfo described;
            if (value)
                value->getClassInfo(&described);
            // Members that the value itself reports take precedence; otherwise the names recorded
            // in the class table are printed.
            if (described.members) {
                for (int32_t m = 0; m < described.members->getCount(); ++m)
                    log_printf("%s.%s\n", info->name.c_str(), described.members->getName(m));
            } else {
                for (int32_t m = 0; m < classes.getMemberCount(index); ++m)
                    log_printf("%s.%s\n", info->name.c_str(), classes.getMemberName(index, m));
            }
            if (value)
                value->release();
        }
    }
    return 1;
}

int32_t Clear()
{
    if (g_pConsoleView)
        g_pConsoleView->area.lines.clear();
    return 1;
}

int32_t Exit()
{
    bConsoleOpen = false;
    bDebuggerOpen = false;
    return 1;
}

int32_t ExecScript(const char* name)
{
    // Tested before the counter is raised: the 32nd nested call sees 31 and runs, the 33rd sees 32
    // and is refused with 0.
    if (s_execScriptDepth >= kMaxExecScriptDepth) {
        log_printf("con_execscript: script files nest deeper than %d, '%s' not run\n", kMaxExecScriptDepth,
                   name ? name : "");
        return 0;
    }
    // The temporary context goes on every path, a raised error included.
    auto script = std::make_unique<CScriptContext>(0);
    // With the running thread as parent, RootContext can climb from the file's own context to the
    // registered commands. The context is destroyed before this function returns, so it does not
    // outlive the call.
    script->setParent(g_pCurrentThread);
    script->clearScript();
    // The name "test" becomes scripts\test.script. A null name is replaced here because it must
    // not be appended to a string; the load below is then skipped.
    const std::string file = std::string("scripts\\") + (name ? name : "") + ".script";
    bool ok = false;
    ++s_execScriptDepth;
    try {
        // A confined load refuses absolute names, drives, ".." and links that lead out of the folder.
        ok = name && *name && script->loadScriptFile(file.c_str(), platform::PathScope::Confined) &&
             script->compile() && script->execute(nullptr) == 0;
    } catch (...) {
        // Without this step every raised error would leave the counter one too high, and after 32
        // of them no script file would run any more.
        --s_execScriptDepth;
        throw;
    }
    --s_execScriptDepth;
    if (!ok) {
        // A missing name never reached the loader, so the context is given a message by hand. Both
        // kinds of failure then print the context's text.
        if (!name || !*name)
            script->set("No script-file given...");
        log_printf("%s\n", script->get() ? script->get() : "");
    }
    return ok ? 1 : 0;
}

GameScriptResult Print(const GameScriptCall& call)
{
    // Argument 0 is the format and the values start at argument 1. If the formatting fails, the
    // call fails with the reason and nothing is printed.
    const char* format = ScriptArgText(call.line, 0);
    const std::vector<CScriptFormatArg> args = ScriptFormatArgs(call.line, 1);
    std::string text, error;
    // The script's text is a format, so each conversion is checked against its argument.
    if (!ScriptFormatCut(format, args.data(), args.size(), kConsolePrintMax, text, error))
        return call.fail("cprint: %s...", error.c_str());
    // Expanded after formatting, so a backslash and 'n' inside an inserted string value also
    // become a line break.
    LogLongText(ExpandLineBreaks(text));
    return 0;
}

int32_t ItemDbChanged()
{
    return HasItemDbChanged() ? 1 : 0;
}

int32_t ReloadItemDb()
{
    // Read once, before the load, so that the saving above the load and the restoring below it
    // follow the same choice.
    const bool reloadGfx = GetDebugSwitch(kReloadIdbGfxSwitch) != 0;
    std::vector<void*> objects, textures;
    if (!reloadGfx) {
        idb_saveColumnRefs(objects, kIdbColumnObject);
        idb_saveColumnRefs(textures, kIdbColumnTexture);
    }
    // A failed load keeps the previous data base (its reason is in the log already).
    if (!LoadItemDb()) {
        // Nothing has to be restored on this path, and the objects are left alone. The command
        // returns 0 here as well as on success, so the log line is what tells the two apart.
        log_printf("[E] dbgreloadidb: the item data base was not reloaded, the previous one stays\n");
        return 0;
    }
    if (reloadGfx) {
        LoadTypeGfxSections();
        for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
            LoadObjectGfxDefs(row, true);
    } else {
        idb_restoreColumnRefs(objects, kIdbColumnObject);
        idb_restoreColumnRefs(textures, kIdbColumnTexture);
    }
    // Comes last, so the objects are set up from the new rows after either branch has filled in
    // the graphics.
    ReinitAllObjects();
    return 0;
}

int32_t TextDbChanged()
{
    return HasTextDbChanged() ? 1 : 0;
}

int32_t ReloadTextDb()
{
    LoadTextDatabases();
    return 0;
}

int32_t ReloadSounds()
{
    LoadSounds();
    ReinitAllObjects();
    return 0;
}

// Setting switch 539 to 1 with this command, for example, makes the next ReloadItemDb load the
// graphics definitions again.
int32_t SetVar(int32_t number, int32_t value)
{
    SetDebugSwitch(number, value);
    return 0;
}

int32_t GetVar(int32_t number)
{
    return GetDebugSwitch(number);
}

int32_t SetBreakMs(int32_t ms)
{
    if (CScriptDebugTarget* target = GetScriptDebugTarget())
        target->lBreakMs = ms;
    return 1;
}

// Flips the break flags of the statement that begins on the line, so a second call with the same
// arguments undoes the first. If the file is not loaded or no statement begins there, nothing
// changes and the result is still 1.
int32_t SetBreak(const GameScriptCall& call, const char* file, int32_t lineNo)
{
    if (CScriptCodepart* codepart = FindLoadedCodepart(call.context, file))
        if (CScriptLine* statement = StatementOnLine(codepart, lineNo))
            statement->wFlags ^= CScriptLine::FLAG_BREAK_ALL;
    return 1;
}

int32_t GotoLine(const GameScriptCall& call, const char* file, int32_t lineNo)
{
    CScriptCodepart* codepart = FindLoadedCodepart(call.context, file);
    CDbgSourceView* view = g_DebuggerViews.source;
    if (!codepart || !view)
        return 1;
    const int32_t shown = lineNo - 1;
    view->showCodepart(codepart);
    view->area.setCursorLine(shown);
    view->area.ensureVisible(shown);
    // The whole debugger, not the half-screen console.
    bDebuggerOpen = true;
    bConsoleOpen = false;
    return 1;
}

int32_t ActivateWindow(int32_t activate)
{
    const int32_t code = activate != 0 ? GCC_SHOWWINDOW : GCC_HIDEWINDOW;
    GetEventDispatcher().sendInts(EVENT_GAME_CONTROL, code, 0, 0);
    return 1;
}

GameScriptResult System(const GameScriptCall& call, const char* text)
{
    // Menu, GUI, level and extra scripts reach this function through their parents, and levels come
    // from other players: only a line the developer typed into the console may start a program.
    if (!call.context || !call.context->bTypedConsoleLine || !IsDeveloperModeUnlocked())
        return call.fail("system: only the developer console may run commands");
    const std::vector<std::string> args = platform::SplitCommandLine(text ? text : "");
    // Stays -1 unless a program was started. The empty test comes first, so SpawnProcess is not
    // called without a program name.
    int status = -1;
    if (args.empty() || platform::SpawnProcess(args, true, &status) == 0) {
        log_printf("[E] system: '%s' could not be started\n", args.empty() ? "" : args[0].c_str());
        // Set again so that a failed start reports -1 whatever SpawnProcess may have stored in
        // status.
        status = -1;
    }
    return status;
}

} // namespace

// The strings after the usage text are the accepted argument lists, one for each form of the call.
// A command with an optional parameter therefore has two, "" and "string" for con_showcmds, and
// the first leaves the optional empty. The argument count of cprint is open, so a check function
// takes the place of the lists.
GAME_SCRIPT_FUNCTION(gsf_con_info, Info, "()", "")
GAME_SCRIPT_FUNCTION(gsf_con_setlines, Done, "(lines)", "*")
GAME_SCRIPT_FUNCTION(gsf_con_setmaxlines, SetMaxLines, "(lines)", "*")
GAME_SCRIPT_FUNCTION(gsf_con_showcmds, ShowCommands, "([string])", "", "string")
GAME_SCRIPT_FUNCTION(gsf_con_showmembers, ShowMembers, "([string])", "", "string")
GAME_SCRIPT_FUNCTION(gsf_con_clear, Clear, "()", "")
GAME_SCRIPT_FUNCTION(gsf_con_exit, Exit, "()", "")
GAME_SCRIPT_FUNCTION(gsf_con_execscript, ExecScript, "(string|var(int))", "string")
GAME_SCRIPT_FUNCTION_CHECK(gsf_cprint, Print, "(strFormat[,value ...])", ScriptCheckFormatCall)
GAME_SCRIPT_FUNCTION(gsf_dbgHasIdbChanged, ItemDbChanged, "()", "")
GAME_SCRIPT_FUNCTION(gsf_dbgreloadidb, ReloadItemDb, "()", "")
GAME_SCRIPT_FUNCTION(gsf_dbgHasTdbChanged, TextDbChanged, "()", "")
GAME_SCRIPT_FUNCTION(gsf_dbgreloadtdb, ReloadTextDb, "()", "")
GAME_SCRIPT_FUNCTION(gsf_dbgreloadsounds, ReloadSounds, "()", "")
GAME_SCRIPT_FUNCTION(gsf_dbgsetvar, SetVar, "(varnr,value)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_dbggetvar, GetVar, "(varnr)", "*")
GAME_SCRIPT_FUNCTION(gsf_dbgsetbreakMs, SetBreakMs, "(lBreakMs)", "*")
GAME_SCRIPT_FUNCTION(gsf_dbgsetbreak, SetBreak, "(strFile, lLineNo)", "string,*")
GAME_SCRIPT_FUNCTION(gsf_dbggotoLine, GotoLine, "(strFile, lLineNo)", "string,*")
GAME_SCRIPT_FUNCTION(gsf_wndActivate, ActivateWindow, "(bActivate)", "*")
GAME_SCRIPT_FUNCTION(gsf_system, System, "(strSysCmd)", "string")
