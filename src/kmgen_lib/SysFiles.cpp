// Folder, file and stream helpers.
#include "kmgen_lib/SysHelpers.h"

#include "kmgen_lib/_file.h"

#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <cstring>
#include <string>
#include <vector>

namespace km {
namespace {
// Wraps the platform's folder and file calls, and the C stream calls, in functions that take plain
// C strings. A search starts in FindFilesRecursive, which splits the pattern into folder and name;
// FindIn then lists one folder at a time and hands each match to the callback. The stream helpers
// work at the stream's current position, so marks have to be skipped or expected in the order they
// were written. GetFullPath and GetGfxFolder return pointers into static storage that all callers
// share.
constexpr size_t kMaxPath = 1023;

// Writable and shared: a change made through GetGfxFolder is seen by every later caller, and the
// array holds at most 63 characters plus the terminator.
char g_gfxFolder[64] = "GFX\\";

// Goes over one listing twice, so a folder's own matches are reported before anything from deeper
// down.
void FindIn(const std::string& folder, const std::string& pattern, void (*callback)(const char*, void*),
            void* user, bool recurse)
{
    const std::string native = platform::NativePath(folder.empty() ? "." : folder);
    const std::vector<platform::FolderEntry> entries = platform::ListFolder(native);
    for (const platform::FolderEntry& e : entries) {
        if (!platform::WildcardMatch(pattern, e.name))
            continue;
        const std::string path = folder + "\\" + e.name;
        // A path of exactly 1023 characters still passes. A longer one is dropped without notice
        // and the search goes on.
        if (path.size() <= kMaxPath)
            callback(path.c_str(), user);
    }
    if (!recurse)
        return;
    // Every real sub-folder, whatever its name; links are never entered, so no walk can loop.
    for (const platform::FolderEntry& e : entries) {
        const std::string path = folder + "\\" + e.name;
        // The same limit cuts off a sub-folder with everything below it.
        if (e.isFolder && !e.isLink && path.size() <= kMaxPath)
            FindIn(path, pattern, callback, user, recurse);
    }
}
} // namespace

_string GetCurrentDir()
{
    return GetCurrentFolder();
}

bool SetCurrentDirToExe()
{
    const _string folder = GetModuleFolder();
    return folder.length() > 0 && platform::SetCurrentFolder(folder.c_str());
}

const char* GetFullPath(const char* name)
{
    // Static so that the returned pointer outlives the call. A caller that needs two paths at once
    // has to copy the first.
    static _string full;
    full = GetFullPathString(name);
    return full.getText();
}

void FindFilesRecursive(const char* folder, const char* pattern,
                        void (*callback)(const char* path, void* user), void* user, bool recurse)
{
    if (!folder || !pattern || !callback)
        return;
    std::string base(folder, std::min(std::strlen(folder), kMaxPath));
    while (!base.empty() && base.back() == '\\')
        base.pop_back();
    // A pattern with a folder part ("sub\\*.txt") searches that sub-folder.
    std::string name = pattern;
    // With folder "data" and pattern "sub\\*.txt" the separator is at index 3, so base becomes
    // "data\\sub" and name "*.txt".
    const size_t sep = name.find_last_of("\\/");
    if (sep != std::string::npos) {
        base += (base.empty() ? "" : "\\") + name.substr(0, sep);
        name = name.substr(sep + 1);
    }
    FindIn(base, name, callback, user, recurse);
}

bool RemoveFile(const char* name)
{
    return DeleteFileAt(name);
}

bool CopyFileOver(const char* destination, const char* source)
{
    return CopyFileTo(destination, source);
}

bool IsFileWriteTime(const char* name, uint64_t time)
{
    // Tests for equality only: a newer file gives false just as an older one does.
    return GetFileWriteTime(name) == time;
}

_string GetTempFileNameString()
{
    return MakeTempFileName();
}

void FileSkipText(const char* text, std::FILE* stream)
{
    if (!text || !stream)
        return;
    // The bytes are read and dropped without being compared, and a stream that ends early is not
    // reported.
    const size_t n = std::strlen(text);
    std::vector<char> scratch(n);
    if (n)
        (void)std::fread(scratch.data(), 1, n, stream);
}

bool FileExpectText(const char* text, std::FILE* stream)
{
    if (!text || !stream)
        return false;
    // Taken before the read, because even a failed or short read moves the position.
    const long at = std::ftell(stream);
    const size_t n = std::strlen(text);
    std::vector<char> read(n);
    if (std::fread(read.data(), 1, n, stream) == n && std::memcmp(read.data(), text, n) == 0)
        return true;
    std::fseek(stream, at, SEEK_SET);
    return false;
}

void FileWriteText(const char* text, std::FILE* stream)
{
    // Writes exactly strlen bytes, the same count that FileSkipText and FileExpectText read back.
    if (text && stream)
        std::fwrite(text, 1, std::strlen(text), stream);
}

char* GetGfxFolder()
{
    return g_gfxFolder;
}

} // namespace km
