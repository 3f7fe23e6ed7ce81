// The script scrambler, the syntax word file and the clean-up's deletion callbacks.
#include "app/ScriptScrambler.h"

#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/_file.h"
#include "platform/Console.h"
#include "platform/Paths.h"
#include "zaririvo_lib/ScriptCodepart.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns script sources into scrambled copies beside them, builds a syntax word list for an editor
// and deletes single files and folders on request. RunScriptScrambler asks at most once, then each
// file found passes through ScrambleFound to ScrambleScriptFile, which reads it whole, scrambles
// it in memory and hands it to WriteWholeFile. The word file goes out through WriteWholeFile as
// well. A failure is printed for its file, and the callbacks have no result to report it with.
constexpr size_t kSourceExtensionLength = 6; // "script"

void PrintToolHeader()
{
    std::printf("Tarvok v1.06 - Script Crypter v1.0\n");
    std::printf("%s\n", std::string(70, '-').c_str());
    std::printf("Based on kalmund-scripting technology.\n");
}

// Y or N from the keyboard (or standard input); any other key is ignored, the end of input is No.
bool AskToProceed()
{
    std::printf("This will generate crypted scripts, and delete the originals, do you want to proceed [Y/N] ?");
    // The prompt has no line end, so without the flush it could stay in the buffer while the loop
    // waits for a key.
    std::fflush(stdout);
    for (;;) {
        const int key = platform::ReadKeyPress();
        if (key < 0 || key == 'n' || key == 'N') {
            std::printf("\n");
            return false;
        }
        if (key == 'y' || key == 'Y') {
            std::printf("\n");
            return true;
        }
    }
}

// Reads in blocks until fread gives 0, which can mean the end or an error; ferror tells them
// apart. An empty file succeeds with no bytes.
bool ReadWholeFile(const std::string& native, std::vector<char>& bytes)
{
    std::FILE* in = std::fopen(native.c_str(), "rb");
    if (!in)
        return false;
    bytes.clear();
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

// Written beside the target and renamed over it, so the target is either old or complete.
bool WriteWholeFile(const char* target, const std::vector<char>& bytes)
{
    const km::_string temp = km::MakeTempFileName(target);
    if (temp.length() == 0)
        return false;
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    bool ok = out && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose writes what is still buffered and can fail after a good fwrite, so its result counts
    // too. It stands first in the condition so that the file is closed even when ok is already
    // false.
    if (out)
        ok = std::fclose(out) == 0 && ok;
    ok = ok && km::MoveFileTo(target, temp.c_str());
    if (!ok)
        std::remove(temp.c_str());
    return ok;
}

// user points to the deleteSources flag of RunScriptScrambler, which has to outlive the search.
void ScrambleFound(const char* path, void* user)
{
    ScrambleScriptFile(path, *static_cast<bool*>(user));
}

void AppendNames(std::string& out, const km::_string& names)
{
    out += names.c_str();
    out += "\n";
}

} // namespace

void RunScriptScrambler(bool deleteSources)
{
    PrintToolHeader();
    if (deleteSources && !AskToProceed())
        return;
    km::FindFilesRecursive("scripts", "*.script", ScrambleFound, &deleteSources, true);
    km::FindFilesRecursive("levels", "*.script", ScrambleFound, &deleteSources, true);
}

bool ScrambleScriptFile(const char* path, bool deleteSource)
{
    std::printf("%s  ... ", path);
    const std::string source = platform::NativePath(path);
    std::vector<char> bytes;
    const size_t length = std::strlen(path);
    // The length test comes first because the subtraction further down is unsigned. The ending
    // itself is not compared: the last six characters are cut whatever they are, so callers have
    // to pass a "*.script" path.
    if (length < kSourceExtensionLength || (km::GetFileAttr(path) & km::FILEATTR_FOLDER) ||
        !ReadWholeFile(source, bytes)) {
        std::printf("failed.\n");
        return false;
    }
    // "scripts/ai.script" has 17 characters; the first 11, "scripts/ai.", are kept and give
    // "scripts/ai.scry".
    const std::string target = std::string(path, length - kSourceExtensionLength) + "scry";
    std::vector<char> scrambled(SCRIPT_SCRAMBLED_HEADER, SCRIPT_SCRAMBLED_HEADER + SCRIPT_SCRAMBLED_HEADER_SIZE);
    scrambled.insert(scrambled.end(), bytes.begin(), bytes.end());
    // Only the bytes behind the header are scrambled, in place. The pointer is taken after the
    // insert, which may move the buffer.
    ScrambleBuffer(SCRIPT_SCRAMBLE_KEY, scrambled.data() + SCRIPT_SCRAMBLED_HEADER_SIZE, bytes.size());
    // The source goes only once its copy is complete, so no script is ever lost.
    if (!WriteWholeFile(target.c_str(), scrambled)) {
        std::printf("failed.\n");
        return false;
    }
    std::printf("ok ");
    if (deleteSource) {
        km::ClearFileAttr(path, km::FILEATTR_READONLY);
        // A source that cannot be deleted is only reported; the result stays true because the copy
        // is complete.
        if (km::DeleteFileAt(path))
            std::printf(" & deleted");
        else
            std::printf(" (source not deleted)");
    }
    std::printf(".\n");
    return true;
}

bool WriteSyntaxWordFile(const char* path)
{
    std::string text =
        "/L10\"km game script\" Line Comment = // Nocase Block Comment On = /* Block Comment Off = */ "
        "Escape Char = \\ String Chars = \"' File Extensions = SCRIPT\n"
        "/Function String = \"%^{function^}*(\"\n"
        "/Delimiters = ~!@%^&*()-+=|\\/{}[];\"'<> ,\t.?\n"
        "/Indent Strings = \"{\"\n"
        "/Unindent Strings = \"}\"\n"
        "/C1\"Commands\"\n";
    for (const char* word : {"function", "while", "for", "if", "#skipif", "#include", "#define", "#breakpoint",
                             "pfunc"})
        text += std::string(word) + "\n";
    text += "\n";
    // The contexts have to exist before g_consoleScript and g_gameScript are asked for their
    // names.
    CreateGameScriptContexts();
    km::_string names;
    g_consoleScript->listFunctions(names);
    AppendNames(text, names);
    names = "";
    g_gameScript->listFunctions(names);
    AppendNames(text, names);
    text += "/C2\"Vartypes\"\n";
    names = "";
    g_consoleScript->listClasses(names);
    AppendNames(text, names);
    names = "";
    g_gameScript->listClasses(names);
    AppendNames(text, names);
    // The path is tested before it is converted. The whole text was built in memory first, so a
    // failed write leaves an older word file as it was.
    if (!path || !*path || !WriteWholeFile(platform::NativePath(path).c_str(), std::vector<char>(text.begin(), text.end()))) {
        std::fprintf(stderr, "[E] could not write the word file '%s'\n", path ? path : "");
        return false;
    }
    return true;
}

void DeleteFileCallback(const char* path, void*)
{
    std::printf("deleting %s ...\n", path);
    // Windows refuses to delete a read-only file, so the attribute has to go first.
    km::ClearFileAttr(path, km::FILEATTR_READONLY);
    if (!km::DeleteFileAt(path))
        std::printf("[E] could not delete %s\n", path);
}

void DeleteFolderCallback(const char* path, void*)
{
    std::printf("deleting dir %s ...\n", path);
    if (!km::DeleteFolder(path))
        std::printf("[E] could not delete %s\n", path);
}
