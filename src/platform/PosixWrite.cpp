// Whole descriptor writes and rename-into-place replacement on POSIX.
#include "platform/PosixWrite.h"

#include "platform/FaultInjection.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// "<dir>/<base>", the extension apart.
void SplitTarget(const std::string& target, std::string_view extension, std::string& folder, std::string& base)
{
    // The extension must be the actual end of the target, or empty; a longer one would make the
    // subtraction wrap. "/a/b.txt" with ".txt" gives folder "/a" and base "b".
    const std::string stem = target.substr(0, target.size() - extension.size());
    const size_t slash = stem.rfind('/');
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : stem.substr(0, slash));
    base = slash == std::string::npos ? stem : stem.substr(slash + 1);
}

// The writer's process id of a temporary file name "<base>.tmp<pid>-XXXXXX<extension>"; 0 when the
// name is not one.
long TempWriterOf(std::string_view name, std::string_view base, std::string_view extension)
{
    const std::string_view head = ".tmp";
    // The 2 + 6 stand for at least one digit, the '-' and the six-character mark. Checking the
    // length first keeps the later cuts in range and stops the extension from overlapping the
    // head.
    if (name.size() < base.size() + head.size() + 2 + 6 + extension.size() || name.substr(0, base.size()) != base ||
        name.substr(base.size(), head.size()) != head ||
        name.substr(name.size() - extension.size()) != extension)
        return 0;
    std::string_view rest = name.substr(base.size() + head.size());
    rest.remove_suffix(extension.size());
    long pid = 0;
    size_t i = 0;
    // The bound ends the loop before pid can overflow; digits left over then fail the test for '-'
    // below.
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < 100000000; ++i)
        pid = pid * 10 + (rest[i] - '0');
    // Exactly seven characters must follow the digits: "123-abcdef" has i = 3 and size 10.
    if (i == 0 || i + 7 != rest.size() || rest[i] != '-')
        return 0;
    return pid;
}

// The writer of any temporary file name, whatever its base: each ".tmp" in the name is tried as the
// end of the base, the rest then being the process id, the six-character mark and either nothing
// or the target's extension.
long AnyTempWriterOf(std::string_view name)
{
    // The search starts at 1, so the base is never empty.
    for (size_t at = name.find(".tmp", 1); at != std::string_view::npos; at = name.find(".tmp", at + 1)) {
        size_t digits = at + 4;
        while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9')
            ++digits;
        // Skips the '-' and the mark. In "a.tmp12-abcdef.txt" the digits end at 7, so the
        // extension starts at 14.
        const size_t extension = digits + 7;
        if (extension > name.size() || (extension < name.size() && name[extension] != '.'))
            continue;
        if (const long pid = TempWriterOf(name, name.substr(0, at), name.substr(extension)))
            return pid;
    }
    return 0;
}

// Removes the folder's temporary files that the writer of their name left when it died.
template <class WriterOf> void RemoveStaleIn(const std::string& folder, WriterOf writerOf)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = writerOf(std::string_view(entry->d_name));
        // Zero means the name is not a temporary file's. This process's own files are left alone,
        // as they may still be in use.
        if (pid <= 0 || pid == self)
            continue;
        // Signal 0 delivers nothing and only tests whether the process exists. Failing with EPERM
        // means that it runs under another user, so only ESRCH allows the removal.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        ::unlink((folder + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
}

void RemoveStaleOf(const std::string& target, std::string_view extension)
{
    std::string folder, base;
    SplitTarget(target, extension, folder, base);
    RemoveStaleIn(folder, [&](std::string_view name) { return TempWriterOf(name, base, extension); });
}

} // namespace

bool WriteAllBytes(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, since retrying without progress could loop forever.
        if (n <= 0)
            return false;
        // write may accept only part of the bytes; the loop goes on with the remainder.
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

unsigned DefaultFileMode()
{
    // The mask can only be read by setting it, so the second call puts it back. A mask of 022
    // gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string TempFilePattern(const std::string& target, std::string_view extension)
{
    // For "/s/a.sav" with ".sav" and process id 12 this gives "/s/a.tmp12-XXXXXX.sav".
    return target.substr(0, target.size() - extension.size()) + ".tmp" + std::to_string(::getpid()) + "-XXXXXX" +
           std::string(extension);
}

void RemoveStaleTemporaries(const std::string& target)
{
    RemoveStaleOf(target, {});
    // Whichever of '.' and '/' comes last decides: in "/a.b/c" it is the '/', so the dot belongs
    // to a folder and there is no extension to try.
    const size_t dot = target.find_last_of("./");
    if (dot != std::string::npos && target[dot] == '.')
        RemoveStaleOf(target, std::string_view(target).substr(dot));
}

void RemoveStaleTemporariesIn(const std::string& folder)
{
    RemoveStaleIn(folder.empty() ? std::string(".") : folder, AnyTempWriterOf);
}

bool SyncParentFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (WriteStepFails(WriteStep::Sync))
        return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool WriteBesideAndRename(const std::string& target, std::string_view bytes, unsigned permissions,
                          bool flushToDisk)
{
    RemoveStaleTemporaries(target);
    if (WriteStepFails(WriteStep::Open))
        return false;
    std::string temp = TempFilePattern(target);
    // mkstemp replaces the X's inside temp, so from here on temp names the real file for rename
    // and unlink.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp creates the file for its owner alone; fchmod sets the exact bits asked for,
    // unaffected by the umask.
    bool ok = ::fchmod(fd, static_cast<mode_t>(permissions)) == 0;
    // Once ok is false the later steps are skipped, but control still reaches the close and the
    // unlink.
    ok = ok && !WriteStepFails(WriteStep::Write) && WriteAllBytes(fd, bytes.data(), bytes.size());
    if (flushToDisk)
        ok = ok && !WriteStepFails(WriteStep::Sync) && ::fsync(fd) == 0;
    if (WriteStepFails(WriteStep::Flush)) {
        LoseWrittenBytes(fd);
        ok = false;
    }
    // close stands first so that the descriptor is released even after a failure; it can also
    // report a write error that came late.
    ok = ::close(fd) == 0 && ok;
    // The temporary file lies in the target's folder, so the rename stays within one file system
    // and replaces the target in one step.
    if (ok && !WriteStepFails(WriteStep::Rename) && ::rename(temp.c_str(), target.c_str()) == 0)
        return !flushToDisk || SyncParentFolder(target);
    ::unlink(temp.c_str());
    return false;
}

} // namespace platform
