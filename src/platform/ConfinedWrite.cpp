// Confined file writes on POSIX: case-insensitive resolution, folders created inside, rename into place.
#include "platform/ConfinedWrite.h"

#include "platform/Paths.h"
#include "platform/PosixWrite.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Creates the missing folders between the folder and the file; false when one cannot be made or an
// existing entry on the way is not a folder.
bool MakeParents(const std::string& folder, const fs::path& relativeParent)
{
    std::string current = folder;
    for (const fs::path& part : relativeParent) {
        current += "/" + part.string();
        struct stat st
        {
        };
        if (::stat(current.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        if (errno != ENOENT || (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST))
            return false;
    }
    return true;
}

bool WriteBeside(const std::string& target, std::string_view bytes)
{
    struct stat st
    {
    };
    const bool replacing = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return WriteBesideAndRename(target, bytes, replacing ? (st.st_mode & 07777) : DefaultFileMode(), false);
}

} // namespace

ConfinedWriteResult WriteFileInsideFolder(const std::string& folder, std::string_view name,
                                          std::string_view bytes)
{
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    struct stat st
    {
    };
    if (base.empty() || ::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return ConfinedWriteResult::NoFolder;
    const std::optional<std::string> resolved = ResolvePath(name, base, PathScope::Confined);
    if (!resolved || *resolved == base)
        return ConfinedWriteResult::Refused;
    const fs::path relative = fs::path(*resolved).lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..")
        return ConfinedWriteResult::Refused;
    if (!MakeParents(base, relative.parent_path()))
        return ConfinedWriteResult::Failed;
    // A link on the way that the creation above walked through must still end inside.
    if (!IsInsideFolder(fs::path(*resolved).parent_path().string(), base))
        return ConfinedWriteResult::Refused;
    return WriteBeside(*resolved, bytes) ? ConfinedWriteResult::Written : ConfinedWriteResult::Failed;
}

} // namespace platform
