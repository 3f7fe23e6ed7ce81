// The patch builder: options, the file list, and a copy of the program with the payload behind it.
#pragma once
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Option values hold at most 1023 characters.
constexpr size_t kPatcherOptionSize = 1024;

struct PatcherOptions
{
    std::string sourceFolder;                   // -d
    std::string outputFile = "__kmpatcher.exe"; // -o
    std::string fileList = "files.txt";         // -f
    std::string scriptFile = "patch.script";    // -c
    std::string readmeFile = "readme.txt";      // -r
};

// Compiles a patch script as the installer would, without running it; false with the error text.
using PatchScriptChecker = std::function<bool(const char* scriptFile, std::string& error)>;

struct PatchBuildEnvironment
{
    std::string programBytes; // the builder's own program file
    PatchScriptChecker checkScript;
    std::FILE* console = stdout;
    std::function<void()> waitForKey; // "press any key"; nothing when empty
    unsigned threads = 0;             // threads compressing files; 0 for one per processor
};

// Words from the second on: "-c:", "-d:", "-f:", "-o:" and "-r:" set their option (a later one
// wins); other words are ignored. False, with a message, for a value of more than 1023 characters.
bool ParsePatcherOptions(const std::vector<std::string>& words, PatcherOptions& options, std::FILE* console);

// Builds the patch the words describe; false when anything failed (each failure has an "[E]" line).
bool BuildPatch(const std::vector<std::string>& words, const PatchBuildEnvironment& environment);

// Queues one file of the list line being walked; the callback of the folder walk, whose user value
// is the build in progress. The line's files are compressed and appended, in walk order, after the walk.
struct PatchBuild;
void AddPatchRecord(const char* path, void* build);
