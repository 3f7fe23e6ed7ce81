// The tool modes of the command line.
#include "app/ToolModes.h"

#include "app/CommandLine.h"
#include "app/ScriptScrambler.h"
#include "gamescript/GameScriptContexts.h"
#include "gfx/GfxUtility.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "services/Settings.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Carries out the command line's tool modes, each from start to finish in one call that returns 1
// whether it succeeded or not; the outcome shows only in the printed text. The compile check
// stacks two contexts: the console context is compiled and started first, then the game context is
// linked to it and takes the file. The name search loads no script and reads the console context's
// function and class tables. The clean-up works on relative paths, so it must enter the program's
// folder before it deletes.
constexpr const char kConsoleScript[] = "scripts\\console.script";

void OpenToolConsole(bool open)
{
    if (open)
        km::ConsoleOpen();
}

// With "oc" the tools keep their output on screen until a key is pressed.
void CloseToolConsole(bool waitForKey)
{
    // Flushed before the wait, so that buffered lines are visible while the key is awaited.
    std::fflush(stdout);
    if (!waitForKey)
        return;
    platform::WaitForAnyKey();
    km::ConsoleClose();
}

void PrintCompileBanner(const char* file)
{
    std::printf("Tarvok v1.06 - Script Compiler v1.0\n");
    std::printf("%s\n", std::string(70, '-').c_str());
    std::printf("Based on kalmund-scripting technology.\n");
    std::printf("Checks a script file the way the game compiles it.\n");
    std::printf("File: %s\n", file);
}

// The console context's script: the file (or an empty direct script), compiled and run, so the
// game context can hang below its main thread.
bool PrepareConsoleContext(bool withConsoleScript)
{
    CScriptContext& console = *g_consoleScript;
    console.clearScript();
    bool ok;
    if (withConsoleScript) {
        // A file that cannot be loaded is not compiled; either failure shows the text the context
        // holds.
        ok = console.loadScriptFile(kConsoleScript) && console.compile();
        if (!ok)
            km::ErrorBox("Error in InitConsoleScript:\n%s", console.get());
    } else {
        ok = console.addDirectCode("") && console.compile();
    }
    // After a failed compile nothing is started, and RunCompileCheck then leaves the game context
    // unlinked.
    return ok && console.start(nullptr, CScriptContext::RUNSTATE_RUN);
}

// Prefers the members a live value of the class reports and falls back to the names in the class
// table when it gives no list. The value exists only for this question.
void PrintClassMembers(CScriptClassTable& table, int32_t index)
{
    const CScriptClassInfo* info = table.get(index);
    if (!info)
        return;
    CScriptValue* value = table.createValue(index, "___tmp");
    CScriptClassInfo described;
    if (value)
        value->getClassInfo(&described);
    if (described.members) {
        for (int32_t m = 0; m < described.members->getCount(); ++m)
            std::printf("%s.%s\n", info->name.c_str(), described.members->getName(m));
    } else {
        for (int32_t m = 0; m < table.getMemberCount(index); ++m)
            std::printf("%s.%s\n", info->name.c_str(), table.getMemberName(index, m));
    }
    // Released only after the printing, because the member list was obtained from this value.
    if (value)
        value->release();
}

// Null becomes an empty string. Only A to Z change, whatever the locale; other bytes stay as they
// are.
std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Only the name is lowered, so the prefix must already be in lower case, as RunNameSearch passes
// it. "CUnit" with "cun" compares "cun" to "cun" and matches; an empty prefix matches every name.
bool StartsWithNoCase(const std::string& name, const std::string& prefix)
{
    return Lower(name.c_str()).compare(0, prefix.size(), prefix) == 0 && name.size() >= prefix.size();
}

const char* const kCleanupFolders[] = {
    "readmes",      "css",          "screenshots",     "replays",          "tools",
    "levels\\sp_tutorial_tovrel", "levels\\test", "levels\\WIP", "levels\\gpelements1", "levels\\___OldMaps",
};

// Matched at any depth below the program's folder, so a pattern added here must not fit a file the
// program needs.
const char* const kCleanupPatterns[] = {
    "*.bup", "*.bak", "*.cs",  "*.ilk", "*.jpg", "*.map", "*.xls", "*.ppt", "*.doc",  "*.MMDBak", "*.nss",
    "*.obj", "*.sxc", "*.prj", "*.pdb", "*.rtf", "*.sg",  "*.bat", "*.user", "*.zip", "*.bsc",
};

} // namespace

int RunCompileCheck(const char* file, bool withConsoleScript)
{
    const bool consoleOutput = GetCommandLine().bConsoleOutput;
    OpenToolConsole(consoleOutput);
    PrintCompileBanner(file);
    CreateGameScriptContexts();
    if (PrepareConsoleContext(withConsoleScript))
        LinkGameScriptContexts(false);
    CScriptContext& game = *g_gameScript;
    game.clearScript();
    // Set after clearScript and before loading, so the flag is in place when the file is read.
    if (GetCommandLine().bListIncludes)
        game.wFlags |= CScriptContext::FLAG_ECHO_FILES;
    if (!game.loadScriptFile(file, platform::PathScope::Trusted)) {
        std::printf("[E] File: %s not found...\n", file);
        CloseToolConsole(false);
        return 1;
    }
    if (game.compile()) {
        std::printf("Success: 0 errors found.\n");
        CloseToolConsole(consoleOutput);
    } else {
        std::printf("%s\n", game.get());
        CloseToolConsole(false);
    }
    return 1;
}

int RunNameSearch(const char* text)
{
    const bool consoleOutput = GetCommandLine().bConsoleOutput;
    OpenToolConsole(consoleOutput);
    g_lPixelFormat = 2;
    SetGfxPixelFormat(2);
    CreateGameScriptContexts();
    CScriptContext& console = *g_consoleScript;
    const std::string wanted = Lower(text);
    for (int32_t i = 0; i < console.functionTable.getCount(); ++i) {
        const char* name = console.functionTable.getName(i);
        // Functions match anywhere in the name, classes below only at the start: "obj" finds a
        // function "GetObjPos" but not a class "CObj".
        if (!name || Lower(name).find(wanted) == std::string::npos)
            continue;
        std::printf("%s", name);
        if (const char* usage = console.functionTable.getUsage(i))
            std::printf(" %s", usage);
        std::printf("\n");
    }
    CScriptClassTable& classes = console.classTable;
    for (int32_t i = 0; i < classes.getCount(); ++i) {
        // Class indices start at the table's base, not at 0: with base 100 and three classes the
        // loop asks for 100, 101 and 102.
        const int32_t index = classes.getBase() + i;
        const CScriptClassInfo* info = classes.get(index);
        if (info && StartsWithNoCase(info->name, wanted))
            PrintClassMembers(classes, index);
    }
    CloseToolConsole(consoleOutput);
    return 1;
}

int RunScramblerTool(bool deleteSources)
{
    // Opened whatever the command line says, since this mode always waits for a key and closes the
    // console at the end.
    km::ConsoleOpen();
    RunScriptScrambler(deleteSources);
    std::printf("\n\npress any key...\n");
    CloseToolConsole(true);
    return 1;
}

int RunCleanup()
{
    km::ConsoleOpen();
    std::printf("\n\ndeleting all unnecessary stuff now...\n");
    // Every path below is relative: if the folder change failed, the walks from "." would delete
    // in whatever folder happens to be current.
    if (!km::SetCurrentDirToExe()) {
        std::printf("[E] cannot enter the program's folder, nothing deleted\n");
    } else {
        for (const char* folder : kCleanupFolders) {
            if (!(km::GetFileAttr(folder) & km::FILEATTR_FOLDER))
                continue;
            // Refuses "levels\\test", for example, when "levels" itself is a link; the loop then
            // goes on with the next folder.
            if (IsReachedWithoutLinks(folder))
                DeleteFolderCallback(folder, nullptr);
            else
                std::printf("[E] %s is reached through a link, not deleted\n", folder);
        }
        // The walks start in the program's folder and never enter a link.
        km::EnumFiles(".", ".svn", {DeleteFolderCallback, nullptr, km::ENUMFILES_RECURSE | km::ENUMFILES_FOLDERS});
        // Runs after the folder deletions, so these walks need not visit what is already gone.
        for (const char* pattern : kCleanupPatterns)
            km::EnumFiles(".", pattern, {DeleteFileCallback, nullptr, km::ENUMFILES_RECURSE | km::ENUMFILES_FILES});
    }
    std::printf("\n\npress any key...\n");
    CloseToolConsole(true);
    return 1;
}

void StartDedicatedConsoleScript()
{
    CreateGameScriptContexts();
    CScriptContext& console = *g_consoleScript;
    console.clearScript();
    // Loading or compiling that fails ends here with the message, and the context is not started.
    if (!console.loadScriptFile(kConsoleScript) || !console.compile()) {
        km::ErrorBox("Error in InitConsoleScript:\n%s", console.get());
        return;
    }
    console.start(nullptr, CScriptContext::RUNSTATE_RUN);
}

bool IsReachedWithoutLinks(const char* relativePath)
{
    if (!relativePath || !*relativePath || relativePath[0] == '\\' || relativePath[0] == '/')
        return false;
    std::string current = platform::GetCurrentFolder();
    std::string rest = relativePath;
    while (!rest.empty()) {
        // Takes one component per round: "levels\\test" gives "levels" with "test" left over, then
        // "test" with nothing left, which ends the loop.
        const size_t sep = rest.find_first_of("\\/");
        const std::string part = rest.substr(0, sep);
        rest = sep == std::string::npos ? std::string() : rest.substr(sep + 1);
        // A doubled separator gives an empty part and is refused, as are "." and "..", which could
        // lead back out of the folder.
        if (part.empty() || part == "." || part == "..")
            return false;
        // Resolved against the folder reached so far, so that each step of the path is checked on
        // its own.
        const std::optional<std::string> next = platform::ResolvePath(part, current, platform::PathScope::Confined);
        if (!next)
            return false;
        const platform::FileStatus status = platform::GetFileStatus(*next, false);
        // Every component must exist. While more of the path follows, it must also be a real
        // folder and no link; the last one may be a file or a link.
        if (!status.exists || (!rest.empty() && (status.isLink || !status.isFolder)))
            return false;
        current = *next;
    }
    return true;
}
