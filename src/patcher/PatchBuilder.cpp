// Building a patch: the program image, the checked script, the readme and the listed files.
#include "patcher/PatchBuilder.h"

#include "patcher/PatchPayload.h"

#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/_file.h"

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/ProgramImage.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <thread>

// A file of the list line being walked, or a message that stands between two of them.
struct PatchBuildItem
{
    std::string path;    // empty for a message
    std::string name;    // as stored
    std::string message; // printed in the item's place
    bool error = false;  // the message counts as a failure
};

// The state of one build, handed through the file walk to AddPatchRecord as its user pointer. Only
// the building thread changes it; the workers of WriteBatch see just the items and their prepared
// records.
struct PatchBuild
{
    km::_file out;
    unsigned threads = 1;
    // Filled by AddPatchRecord during the walk of one list line and emptied by WriteBatch before
    // the next line.
    std::vector<PatchBuildItem> batch;
    std::string sourceFolder; // -d without trailing separators
    std::string outputPath;   // absolute native path of the patch being written (beside the output)
    std::string targetPath;   // absolute native path of the output it replaces when complete
    std::FILE* console = stdout;
    // Sum of the uncompressed sizes of the listed files; the script and the readme are not in it.
    uint32_t total = 0;
    int records = 0;
    // Failures that do not stop the build. BuildPatch still puts the patch in place but returns
    // false when this is not zero.
    int errors = 0;
};

namespace {

const char* const kDashLine =
    "-------------------------------------------------------------------------------";

// The attribute has the compiler check the arguments from the third on against the format in the
// second.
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

// AddPatchRecord compares paths as plain strings, so both sides need this absolute form.
std::string AbsoluteNative(const std::string& path)
{
    return platform::GetAbsolutePath(platform::NativePath(path));
}

// The name a path is stored under: relative to the source folder when it lies in it.
std::string StoredName(const PatchBuild& build, const std::string& path)
{
    const std::string& prefix = build.sourceFolder;
    std::string name = path;
    // The separator behind the prefix is checked as well, so with the folder "src" the path
    // "src/a/b.txt" becomes "a\b.txt" while "src2/b.txt" keeps its full name.
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        (path[prefix.size()] == '\\' || path[prefix.size()] == '/'))
        name = path.substr(prefix.size() + 1);
    for (char& c : name)
        if (c == '/')
            c = '\\';
    return name;
}

// A file read and compressed, ready to be appended in its place.
struct PreparedRecord
{
    enum class Outcome { Unreadable, TooLarge, NameTooLong, NotCompressed, Ready };
    Outcome outcome = Outcome::Unreadable;
    size_t size = 0;        // of the file
    std::string compressed; // its zlib stream
};

// The part of a record that needs no order, reading and compressing; runs on any thread.
void PrepareRecord(const std::string& path, const std::string& name, PreparedRecord& out)
{
    using Outcome = PreparedRecord::Outcome;
    // Prints nothing and changes only its out argument. The outcome is reported later by
    // CommitRecord, which keeps the messages in list order.
    std::string data;
    if (!platform::ReadWholeFile(platform::NativePath(path), data)) {
        out.outcome = Outcome::Unreadable;
        return;
    }
    out.size = data.size();
    // The first failing test wins. The size limit makes the later narrowing to 32 bits lossless,
    // and the + 1 leaves room for the name's terminating zero. A stream over the 32-bit limit
    // counts as not compressed.
    if (data.size() > UINT32_MAX)
        out.outcome = Outcome::TooLarge;
    else if (name.size() + 1 > kPatchNameBufferSize)
        out.outcome = Outcome::NameTooLong;
    else if (!CompressPatchData(data, out.compressed) || out.compressed.size() > UINT32_MAX)
        out.outcome = Outcome::NotCompressed;
    else
        out.outcome = Outcome::Ready;
}

// Reports and appends a prepared record; false (with an "[E]" line, nothing written) on failure.
bool CommitRecord(PatchBuild& build, const std::string& path, const std::string& name, const PreparedRecord& record,
                  bool counted)
{
    using Outcome = PreparedRecord::Outcome;
    // The first three outcomes end here with one error line. NotCompressed goes on, because its
    // error follows the size line that is begun below.
    switch (record.outcome) {
    case Outcome::Unreadable:
        Print(build.console, "[E] error opening file: '%s'...\n", path.c_str());
        return false;
    case Outcome::TooLarge:
        Print(build.console, "[E] file too large: '%s'...\n", path.c_str());
        return false;
    case Outcome::NameTooLong:
        Print(build.console, "[E] name longer than %zu characters: '%s'...\n", kPatchNameBufferSize - 1,
              path.c_str());
        return false;
    case Outcome::NotCompressed:
    case Outcome::Ready:
        break;
    }
    Print(build.console, "%-40s ", path.c_str());
    // Whole kilobytes, rounded down: a file of 1023 bytes shows as 0 kb.
    Print(build.console, "%u kb ->", static_cast<unsigned>(record.size / 1024));
    if (record.outcome == Outcome::NotCompressed) {
        Print(build.console, "\n[E] cannot compress '%s'; file skipped...\n", path.c_str());
        return false;
    }
    Print(build.console, " %u kb\n", static_cast<unsigned>(record.compressed.size() / 1024));
    const uint32_t size = static_cast<uint32_t>(record.size);
    if (!WritePatchRecord(build.out, name.c_str(), record.compressed, size)) {
        Print(build.console, "[E] error writing '%s'...\n", build.targetPath.c_str());
        return false;
    }
    // The script and the readme come with counted false, so they do not add to the total or to the
    // record count that AddListLine compares.
    if (counted) {
        build.total += size;
        ++build.records;
    }
    return true;
}

// Reads, compresses and appends one record on this thread.
bool WriteRecord(PatchBuild& build, const std::string& path, const std::string& name, bool counted)
{
    PreparedRecord record;
    PrepareRecord(path, name, record);
    return CommitRecord(build, path, name, record, counted);
}

// Appends the walked items in their order while worker threads compress the ones ahead. At most
// a window of prepared records waits in memory at once.
void WriteBatch(PatchBuild& build)
{
    // Takes the items out of the build; the clear then gives the moved-from vector a known empty
    // state for the next line.
    std::vector<PatchBuildItem> items = std::move(build.batch);
    build.batch.clear();
    const size_t count = items.size();
    // Sized once and not resized while workers run, so each worker can fill its own element
    // without holding the lock.
    std::vector<PreparedRecord> prepared(count);
    std::vector<char> ready(count, 0);
    // No more threads than files to read: with 8 allowed, three files and one message give 3
    // threads and a window of 6. With 0 or 1 no worker starts, and the loop below prepares each
    // item itself.
    const unsigned threads =
        static_cast<unsigned>(std::min<size_t>(build.threads, std::count_if(items.begin(), items.end(), [](auto& i) {
                                                   return !i.path.empty();
                                               })));
    const size_t window = size_t(threads) * 2;
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0, written = 0;
    bool stop = false;
    // Each worker claims the next index under the lock, prepares that record without it, then
    // takes the lock again to mark it ready.
    auto work = [&] {
        for (;;) {
            std::unique_lock<std::mutex> guard(lock);
            // Holds workers back once they are a window ahead of the writer. With a window of 6
            // and nothing written, items 0 to 5 can be claimed and item 6 waits for item 0. The
            // item the writer waits for is inside the window, so the two sides cannot block each
            // other.
            changed.wait(guard, [&] { return stop || next >= count || next < written + window; });
            if (stop || next >= count)
                return;
            const size_t i = next++;
            guard.unlock();
            if (!items[i].path.empty())
                PrepareRecord(items[i].path, items[i].name, prepared[i]);
            guard.lock();
            // Set for messages too, since the writer waits for each index in turn. Setting it
            // under the lock also makes the finished record visible to the writer.
            ready[i] = 1;
            // Writer and workers wait on the same condition variable, so all are woken and each
            // checks its own condition.
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    if (threads > 1)
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(work);
    // Only this thread prints and appends, in index order, so the patch and the messages do not
    // depend on which worker finishes first.
    for (size_t i = 0; i < count; ++i) {
        PatchBuildItem& item = items[i];
        if (workers.empty()) {
            if (!item.path.empty())
                PrepareRecord(item.path, item.name, prepared[i]);
        } else {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return ready[i] != 0; });
        }
        if (item.path.empty()) {
            Print(build.console, "%s", item.message.c_str());
            if (item.error)
                ++build.errors;
        } else if (!CommitRecord(build, item.path, item.name, prepared[i], true)) {
            ++build.errors;
        }
        PreparedRecord done = std::move(prepared[i]); // frees its bytes now (assigning would keep them)
        std::lock_guard<std::mutex> guard(lock);
        // Moves the window on by one item, which may free a waiting worker.
        written = i + 1;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stop = true;
        changed.notify_all();
    }
    // The workers use this function's locals by reference, so they must have ended before it
    // returns.
    for (std::thread& worker : workers)
        worker.join();
}

// Called before the temporary file is made, so a wrong folder leaves nothing to remove.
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
    // Runs on each early return of BuildPatch and removes the unfinished file; after a successful
    // moveTo the path is empty and nothing is removed.
    ~PendingOutput()
    {
        if (!m_path.empty())
            platform::RemoveFile(m_path);
    }
    // Two copies would both remove the same file.
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    const std::string& path() const { return m_path; }
    bool moveTo(const std::string& target)
    {
        if (!platform::MoveFileOver(m_path, target))
            return false;
        // Gives up ownership, so that the destructor does not touch the file under its old name.
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

// The builder's own program without any payload it may carry, written over the output.
bool CopyProgramImage(const PatchBuildEnvironment& environment, const std::string& output)
{
    // A payload found at offset 500000 of a 700000-byte program means the first 500000 bytes are
    // copied; npos means there is none and the whole program is copied.
    const size_t payload = FindPatchPayload(environment.programBytes);
    const size_t size = payload == std::string::npos ? environment.programBytes.size() : payload;
    km::_file copy;
    if (size == 0 || !copy.open(output.c_str(), "wb"))
        return false;
    const bool written = copy.writeBlock(environment.programBytes.data(), size);
    // close stands first so that it runs even after a failed write, and its own failure counts as
    // well.
    return copy.close() && written;
}

// Walks one line of the file list.
void AddListLine(PatchBuild& build, std::string line, const PatchBuildEnvironment& environment)
{
    // A leading "r:" asks for subfolders too: "r:*.txt" becomes the mask "*.txt" with recursive
    // set.
    const bool recursive = line.compare(0, 2, "r:") == 0;
    if (recursive)
        line.erase(0, 2);
    const int before = build.records;
    // The walk only queues items through AddPatchRecord; reading, compressing and appending happen
    // in WriteBatch afterwards.
    km::FindFilesRecursive(build.sourceFolder.c_str(), line.c_str(), AddPatchRecord, &build, recursive);
    WriteBatch(build);
    // Compares appended records, not matches, so a line whose files were all skipped or failed is
    // reported here too. The warning does not raise the error count.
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
        // Blank lines are skipped and the others lose the white space at both ends, so "  r:*.dat
        // \r" becomes "r:*.dat".
        const size_t first = line.find_first_not_of("\t \n\r");
        if (first == std::string::npos)
            continue;
        line = line.substr(first, line.find_last_not_of("\t \n\r") - first + 1);
        // An overlong line is left out and counted as an error, while the lines after it are still
        // handled.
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

// Starts at 1 because the first word is the program's own name. Words without the form "-x:" and
// unknown letters are passed over, and a repeated option keeps its last value. Only an overlong
// value makes it fail.
bool ParsePatcherOptions(const std::vector<std::string>& words, PatcherOptions& options, std::FILE* console)
{
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Three characters are the minimum for reading word[2]; "-o:" passes and gives an empty
        // value.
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
    // One character is left standing, so the root folder "/" stays "/".
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return true;
}

// The callback of the file walk. It writes nothing itself but queues a file or a message, so that
// messages come out between the files in walk order.
void AddPatchRecord(const char* path, void* user)
{
    PatchBuild& build = *static_cast<PatchBuild*>(user);
    const std::string native = platform::NativePath(path);
    if (platform::GetFileStatus(native, true).isFolder)
        return; // files only
    const std::string absolute = platform::GetAbsolutePath(native);
    PatchBuildItem item;
    // The output may lie in the source folder and match a mask. Both the growing temporary file
    // and an older patch under the final name are kept out.
    if (absolute == build.outputPath || absolute == build.targetPath) {
        item.message = std::string("[W] skipping the patch being written: '") + path + "'...\n";
        build.batch.push_back(std::move(item));
        return;
    }
    item.name = StoredName(build, path);
    std::string relative;
    // Only the verdict counts here; relative is not used afterwards. A rejected name raises the
    // error count through the queued message, and the walk goes on.
    if (!CheckStoredName(item.name, relative)) {
        item.message = std::string("[E] '") + path + "' lies outside the source folder; not stored...\n";
        item.error = true;
        build.batch.push_back(std::move(item));
        return;
    }
    // Set last, for items that passed the checks: WriteBatch takes an empty path as the sign of a
    // message.
    item.path = path;
    build.batch.push_back(std::move(item));
}

// Copies the program image to a temporary file, appends header, script, readme and listed files,
// then renames it over the output. False has two meanings: before the rename the old output is
// untouched, while after it the new patch is in place but some listed entry failed.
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
    // Declared before build and therefore destroyed after it, so the file is removed only once
    // build and its open handle are gone.
    PendingOutput pending(target);
    if (pending.path().empty() || !CopyProgramImage(environment, pending.path())) {
        Print(console, "[E] cannot write '%s'...\n", output.c_str());
        return false;
    }
    PatchBuild build;
    build.console = console;
    // A thread count of 0 leaves the choice to the number of usable processors.
    build.threads = environment.threads != 0 ? environment.threads : platform::UsableProcessors();
    build.sourceFolder = options.sourceFolder;
    build.outputPath = platform::GetAbsolutePath(pending.path());
    build.targetPath = target;
    // "r+b" keeps the program image just copied, where "wb" would empty the file; the seek to the
    // end then places the payload behind it.
    if (!build.out.open(pending.path().c_str(), "r+b")) {
        Print(console, "[E] cannot open '%s' for writing ...\n", output.c_str());
        return false;
    }
    build.out.seekEnd(0);

    std::string error;
    // A script check is required: without the callback the build stops here as if the script were
    // wrong, with an empty error text.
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
    // Carried from WritePatchHeader to FinishPatchPayload, because the total is known only after
    // the listed files are written. The conditions below run in payload order and stop at the
    // first failure: header, script, readme mark, readme.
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
    // close comes before ok so that the file is closed even when finishing the payload failed.
    ok = build.out.close() && ok;
    // The file is made a program before the rename, so the target name does not show a patch that
    // cannot yet be run. If either step fails, pending removes the temporary file.
    if (!ok || !platform::MakeProgramFile(pending.path()) || !pending.moveTo(target)) {
        Print(console, "[E] error writing '%s'...\n", output.c_str());
        return false;
    }
    Print(console, "[i] total size: %u...\n", static_cast<unsigned>(build.total));
    return build.errors == 0;
}
