// POSIX implementation of the file and folder operations.
#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"
#include "platform/PosixWrite.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDelta = 11644473600ull;

// Trailing slashes are dropped first: "/a/b/" gives "b", while "/" alone gives an empty name.
std::string BaseName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Copies from both descriptors' current positions to the end of input. A failure can leave part of
// the data written, which is why CopyFileOver gives it a temporary file.
bool CopyContents(int from, int to)
{
    std::vector<char> block(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(from, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAllBytes(to, block.data(), static_cast<size_t>(n)))
            return false;
    }
}

} // namespace

FileStatus GetFileStatus(const std::string& path, bool followLinks)
{
    FileStatus status;
    struct stat st
    {
    };
    // With followLinks the link itself is never seen: isLink stays false, and a link to a missing
    // target counts as not existing.
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0)
        return status;
    status.exists = true;
    status.isFolder = S_ISDIR(st.st_mode);
    status.isLink = S_ISLNK(st.st_mode);
    // Looks at the owner's write bit alone, not at what this process may actually do.
    status.readOnly = (st.st_mode & S_IWUSR) == 0;
    const std::string name = BaseName(path);
    status.hidden = name.size() > 1 && name[0] == '.' && name != "..";
    status.size = static_cast<uint64_t>(st.st_size);
    // The result counts 100-nanosecond units since 1601. A file written 1 second and 500 ns after
    // 1970 gets 11644473601 * 10000000 + 5 = 116444736010000005. Times at or before the start of
    // 1601 leave writeTime untouched.
    const int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + static_cast<int64_t>(kEpochDelta);
    if (seconds > 0)
        status.writeTime =
            static_cast<uint64_t>(seconds) * 10'000'000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    return status;
}

bool IsReadableFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    // Opening a folder for reading succeeds on POSIX, so the type has to be checked as well.
    const bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    ::close(fd);
    return ok;
}

bool SetReadOnly(const std::string& path, bool readOnly)
{
    struct stat st
    {
    };
    // chmod follows links and would change the file behind one, so links are refused.
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    mode_t mode = st.st_mode & 07777;
    // The two directions are not mirror images: 0664 becomes 0444 when set, and 0644 when cleared,
    // because only the owner's bit returns.
    mode = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(path.c_str(), mode) == 0;
}

bool RemoveFile(const std::string& path)
{
    struct stat st
    {
    };
    // lstat looks at the link itself, so a link to a folder can be removed and its target stays.
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(path.c_str()) == 0;
}

bool RemoveFolder(const std::string& path)
{
    // rmdir removes only an empty folder.
    return ::rmdir(path.c_str()) == 0;
}

bool MakeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0;
}

// Fills a temporary file beside the target and renames it over the target as the last step, so a
// failure on the way leaves the old target as it was. The result takes the source's permissions,
// not those of the replaced file.
bool CopyFileOver(const std::string& source, const std::string& target)
{
    const FileStatus existing = GetFileStatus(target, true);
    // The rename needs write permission on the folder only and would replace a read-only file, so
    // that case is refused here.
    if (existing.exists && (existing.isFolder || existing.readOnly))
        return false;
    const int from = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    struct stat st
    {
    };
    if (::fstat(from, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(from);
        return false;
    }
    const std::string temp = MakeTempFile(target);
    if (temp.empty()) {
        ::close(from);
        return false;
    }
    const int to = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    bool ok = to >= 0 && !WriteStepFails(WriteStep::Write) && CopyContents(from, to) &&
              ::fchmod(to, st.st_mode & 07777) == 0;
    if (to >= 0 && WriteStepFails(WriteStep::Flush)) {
        LoseWrittenBytes(to);
        ok = false;
    }
    // close can report a write error that came late, so its result counts too.
    if (to >= 0 && ::close(to) != 0)
        ok = false;
    ::close(from);
    if (ok)
        ok = !WriteStepFails(WriteStep::Rename) && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

bool MoveFileOver(const std::string& source, const std::string& target)
{
    // rename works within one file system only; a move to another one fails and leaves the source
    // in place.
    return !WriteStepFails(WriteStep::Rename) && ::rename(source.c_str(), target.c_str()) == 0;
}

bool CopyFileMode(const std::string& source, const std::string& target)
{
    struct stat st
    {
    };
    return ::stat(source.c_str(), &st) == 0 && ::chmod(target.c_str(), st.st_mode & 07777) == 0;
}

// Creates an empty file and returns its name; the caller owns the file and must rename or remove
// it. An empty result means failure.
std::string MakeTempFile(const std::string& besideTarget, bool keepExtension)
{
    std::string pattern;
    std::string extension;
    if (besideTarget.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/km.XXXXXX";
    } else {
        // Finds whichever comes last, a dot or a slash: "a/game.sav" gives ".sav", and
        // "saves.d/game" stops at the slash and has no extension.
        const size_t dot = besideTarget.find_last_of("./");
        if (keepExtension && dot != std::string::npos && besideTarget[dot] == '.')
            extension = besideTarget.substr(dot);
        RemoveStaleTemporaries(besideTarget);
        pattern = TempFilePattern(besideTarget, extension);
    }
    if (WriteStepFails(WriteStep::Open))
        return {};
    // mkstemps writes the chosen name over the XXXXXX, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The second argument is the length of the suffix after the XXXXXX, 4 for ".sav" and 0 without
    // an extension.
    const int fd = ::mkstemps(name.data(), static_cast<int>(extension.size()));
    if (fd < 0)
        return {};
    ::close(fd);
    return std::string(name.data());
}

bool SetCurrentFolder(const std::string& path)
{
    // The current folder belongs to the whole process, so this changes what relative paths mean in
    // every thread.
    return ::chdir(path.c_str()) == 0;
}

std::string GetCurrentFolder()
{
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    return ec ? std::string() : current.string();
}

std::string GetProgramFolder()
{
    std::error_code ec;
    // On Linux this link names the running program, whatever the current folder or the command
    // line says.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string GetAbsolutePath(const std::string& path)
{
    std::error_code ec;
    // Works on the text alone: the path need not exist, and ".." is folded without resolving
    // links. From "/srv", "x/../y/" becomes "/srv/y/", and the loop below drops the last slash but
    // keeps a lone "/".
    std::string out = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec)
        return {};
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

} // namespace platform
