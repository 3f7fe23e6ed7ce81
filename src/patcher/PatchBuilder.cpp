// Building a patch: the program image, the checked script, the readme and the listed files.
#include "patcher/PatchBuilder.h"

#include "patcher/PatchPayload.h"

#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/_file.h"

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProgramImage.h"
#include "platform/TextFile.h"

#include <cstdarg>
#include <cstring>

struct PatchBuild
{
    km::_file out;
    std::string sourceFolder; // -d without trailing separators
    std::string outputPath;   // absolute native path of the patch being written (beside the output)
    std::string targetPath;   // absolute native path of the output it replaces when complete
    std::FILE* console = stdout;
    uint32_t total = 0;
    int records = 0;
    int errors = 0;
};

namespace {

const char* const kDashLine =
    "-------------------------------------------------------------------------------";

void Print(std::FILE* console, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Print(std::FILE* console, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(console, format, args);
    va_end(args);
    std::fflush(console);
}

void PrintUsage(std::FILE* console)
{
    Print(console, "%s\n kalmund patcher 1.0\n builds a self-extracting patch from a folder\n%s\n\n",
          kDashLine, kDashLine);
    Print(console,
          "Usage: kmpatcher[.exe] -d:<src-dirc> [-o:<outfile>] [-f:<fileslistfile>] [-c:<scriptfile>] "
          "[-r:<readme-file>]\n\n");
}

std::string AbsoluteNative(const std::string& path)
{
    return platform::GetAbsolutePath(platform::NativePath(path));
}

// The name a path is stored under: relative to the source folder when it lies in it.
std::string StoredName(const PatchBuild& build, const std::string& path)
{
    const std::string& prefix = build.sourceFolder;
    std::string name = path;
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        (path[prefix.size()] == '\\' || path[prefix.size()] == '/'))
        name = path.substr(prefix.size() + 1);
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// Reads, compresses and appends one record; false (with an "[E]" line, nothing written) on failure.
bool WriteRecord(PatchBuild& build, const std::string& path, const std::string& name, bool counted)
{
    std::string data;
    if (!platform::ReadWholeFile(platform::NativePath(path), data)) {
        Print(build.console, "[E] error opening file: '%s'...\n", path.c_str());
        return false;
    }
    if (data.size() > UINT32_MAX) {
        Print(build.console, "[E] file too large: '%s'...\n", path.c_str());
        return false;
    }
    if (name.size() + 1 > kPatchNameBufferSize) {
        Print(build.console, "[E] name longer than %zu characters: '%s'...\n", kPatchNameBufferSize - 1,
              path.c_str());
        return false;
    }
    Print(build.console, "%-40s ", path.c_str());
    Print(build.console, "%u kb ->", static_cast<unsigned>(data.size() / 1024));
    std::string compressed;
    if (!CompressPatchData(data, compressed) || compressed.size() > UINT32_MAX) {
        Print(build.console, "\n[E] cannot compress '%s'; file skipped...\n", path.c_str());
        return false;
    }
    Print(build.console, " %u kb\n", static_cast<unsigned>(compressed.size() / 1024));
    if (!WritePatchRecord(build.out, name.c_str(), compressed, static_cast<uint32_t>(data.size()))) {
        Print(build.console, "[E] error writing '%s'...\n", build.targetPath.c_str());
        return false;
    }
    if (counted) {
        build.total += static_cast<uint32_t>(data.size());
        ++build.records;
    }
    return true;
}

bool CheckSourceFolder(const PatcherOptions& options, std::FILE* console)
{
    if (options.sourceFolder.empty()) {
        Print(console, "[E] no source folder given (-d:<src-dirc>)...\n");
        return false;
    }
    const platform::FileStatus status =
        platform::GetFileStatus(platform::NativePath(options.sourceFolder), true);
    if (!status.exists || !status.isFolder) {
        Print(console, "[E] source folder '%s' not found...\n", options.sourceFolder.c_str());
        return false;
    }
    return true;
}

// The file the patch is built in, beside the output and with its extension (so the file list's
// masks see it as the patch being written); removed unless the build renamed it into place.
class PendingOutput
{
public:
    explicit PendingOutput(const std::string& target) : m_path(platform::MakeTempFile(target, true)) {}
    ~PendingOutput()
    {
        if (!m_path.empty())
            platform::RemoveFile(m_path);
    }
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    const std::string& path() const { return m_path; }
    bool moveTo(const std::string& target)
    {
        if (!platform::MoveFileOver(m_path, target))
            return false;
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

// The builder's own program without any payload it may carry, written over the output.
bool CopyProgramImage(const PatchBuildEnvironment& environment, const std::string& output)
{
    const size_t payload = FindPatchPayload(environment.programBytes);
    const size_t size = payload == std::string::npos ? environment.programBytes.size() : payload;
    km::_file copy;
    if (size == 0 || !copy.open(output.c_str(), "wb"))
        return false;
    const bool written = copy.writeBlock(environment.programBytes.data(), size);
    return copy.close() && written;
}

// Walks one line of the file list.
void AddListLine(PatchBuild& build, std::string line, const PatchBuildEnvironment& environment)
{
    const bool recursive = line.compare(0, 2, "r:") == 0;
    if (recursive)
        line.erase(0, 2);
    const int before = build.records;
    km::FindFilesRecursive(build.sourceFolder.c_str(), line.c_str(), AddPatchRecord, &build, recursive);
    if (build.records == before) {
        Print(build.console, "[W] no files found for: %s...\npress any key...\n", line.c_str());
        if (environment.waitForKey)
            environment.waitForKey();
    }
}

void AddFileList(PatchBuild& build, platform::TextReader& list, const PatchBuildEnvironment& environment)
{
    std::string line;
    while (list.readLine(line)) {
        const size_t first = line.find_first_not_of("\t \n\r");
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of("\t \n\r") - first + 1);
        if (line.size() >= kPatcherOptionSize) {
            Print(build.console, "[E] file list line longer than %zu characters skipped...\n",
                  kPatcherOptionSize - 1);
            ++build.errors;
            continue;
        }
        AddListLine(build, line, environment);
    }
}

} // namespace

bool ParsePatcherOptions(const std::vector<std::string>& words, PatcherOptions& options, std::FILE* console)
{
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() < 3 || word[0] != '-' || word[2] != ':')
            continue;
        std::string* value = nullptr;
        switch (word[1]) {
        case 'c':
            value = &options.scriptFile;
            break;
        case 'd':
            value = &options.sourceFolder;
            break;
        case 'f':
            value = &options.fileList;
            break;
        case 'o':
            value = &options.outputFile;
            break;
        case 'r':
            value = &options.readmeFile;
            break;
        default:
            continue;
        }
        if (word.size() - 3 >= kPatcherOptionSize) {
            Print(console, "[E] the value of -%c is longer than %zu characters...\n", word[1],
                  kPatcherOptionSize - 1);
            return false;
        }
        *value = word.substr(3);
    }
    // "src\\" names the same folder as "src"; stored names start behind its one separator.
    std::string& folder = options.sourceFolder;
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return true;
}

void AddPatchRecord(const char* path, void* user)
{
    PatchBuild& build = *static_cast<PatchBuild*>(user);
    const std::string native = platform::NativePath(path);
    if (platform::GetFileStatus(native, true).isFolder)
        return; // files only
    const std::string absolute = platform::GetAbsolutePath(native);
    if (absolute == build.outputPath || absolute == build.targetPath) {
        Print(build.console, "[W] skipping the patch being written: '%s'...\n", path);
        return;
    }
    const std::string name = StoredName(build, path);
    std::string relative;
    if (!CheckStoredName(name, relative)) {
        Print(build.console, "[E] '%s' lies outside the source folder; not stored...\n", path);
        ++build.errors;
        return;
    }
    if (!WriteRecord(build, path, name, true))
        ++build.errors;
}

bool BuildPatch(const std::vector<std::string>& words, const PatchBuildEnvironment& environment)
{
    std::FILE* console = environment.console;
    PrintUsage(console);
    PatcherOptions options;
    if (!ParsePatcherOptions(words, options, console) || !CheckSourceFolder(options, console))
        return false;

    // The patch grows in a file beside the output: a failed build leaves any old output untouched.
    const std::string& output = options.outputFile;
    const std::string target = AbsoluteNative(output);
    PendingOutput pending(target);
    if (pending.path().empty() || !CopyProgramImage(environment, pending.path())) {
        Print(console, "[E] cannot write '%s'...\n", output.c_str());
        return false;
    }
    PatchBuild build;
    build.console = console;
    build.sourceFolder = options.sourceFolder;
    build.outputPath = platform::GetAbsolutePath(pending.path());
    build.targetPath = target;
    if (!build.out.open(pending.path().c_str(), "r+b")) {
        Print(console, "[E] cannot open '%s' for writing ...\n", output.c_str());
        return false;
    }
    build.out.seekEnd(0);

    std::string error;
    if (!environment.checkScript || !environment.checkScript(options.scriptFile.c_str(), error)) {
        Print(console, "[E] error in script: \n%s\n\n", error.c_str());
        return false;
    }
    platform::TextReader list;
    if (!list.open(platform::NativePath(options.fileList))) {
        Print(console, "[E] cannot open '%s' for reading...\n", options.fileList.c_str());
        return false;
    }
    // Without a readme the payload would lack its record and every install would fail.
    if (!platform::IsReadableFile(platform::NativePath(options.readmeFile))) {
        Print(console, "[E] cannot open '%s' for reading...\n", options.readmeFile.c_str());
        return false;
    }
    int64_t totalAt = 0;
    if (!WritePatchHeader(build.out, totalAt) ||
        !WriteRecord(build, options.scriptFile, StoredName(build, options.scriptFile), false) ||
        !WritePatchMark(build.out, kPatchReadmeMark) ||
        !WriteRecord(build, options.readmeFile, StoredName(build, options.readmeFile), false)) {
        Print(console, "[E] the patch '%s' is incomplete...\n", output.c_str());
        return false;
    }
    build.total = 0;
    AddFileList(build, list, environment);
    bool ok = FinishPatchPayload(build.out, totalAt, build.total);
    ok = build.out.close() && ok;
    if (!ok || !platform::MakeProgramFile(pending.path()) || !pending.moveTo(target)) {
        Print(console, "[E] error writing '%s'...\n", output.c_str());
        return false;
    }
    Print(console, "[i] total size: %u...\n", static_cast<unsigned>(build.total));
    return build.errors == 0;
}
