// Whole-file reads, atomic replacement and cross-process file locks on POSIX.
#include "platform/FileReplace.h"

#include "platform/FaultInjection.h"
#include "platform/PosixWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
void CreateParentFolders(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
}
} // namespace

bool ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Read straight into the string, sized by the file; a file that grows meanwhile (or reports
    // no size, as some device and proc files do) is read on in doubling steps.
    struct stat st
    {
    };
    size_t capacity = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 65536;
    size_t size = 0;
    bool ok = true;
    for (;;) {
        if (size == capacity)
            capacity *= 2;
        out.resize(capacity);
        const ssize_t n = ::read(fd, out.data() + size, capacity - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        size += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(ok ? size : 0);
    return ok;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes)
{
    // Keep the permissions of the file we replace; a new file gets the mode any created file gets.
    // The folder must exist: a write to a wrong place fails instead of making folders.
    struct stat st
    {
    };
    return WriteBesideAndRename(path, bytes,
                                ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode(), true);
}

bool CommitTempFile(const std::string& temp, const std::string& target)
{
    struct stat st
    {
    };
    const unsigned mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultFileMode();
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    ok = ok && !WriteStepFails(WriteStep::Sync) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || WriteStepFails(WriteStep::Rename) || ::rename(temp.c_str(), target.c_str()) != 0)
        return false;
    return SyncParentFolder(target);
}

void RemoveStaleTemporaryFiles(const std::string& path)
{
    RemoveStaleTemporaries(path);
}

void RemoveStaleTemporaryFilesIn(const std::string& folder)
{
    RemoveStaleTemporariesIn(folder);
}

// The lock guards a file in a folder of our own (the registry), so the folder is made here.
FileLock::FileLock(const std::string& path)
{
    CreateParentFolders(path);
    const std::string lockPath = path + ".lock";
    m_fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

FileLock::~FileLock()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
    }
}

} // namespace platform
