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

// Creates the missing folders between the folder and the file, noting each one made when asked;
// false when one cannot be made or an existing entry on the way is not a folder.
bool MakeParents(const std::string& folder, const fs::path& relativeParent,
                 std::vector<std::string>* made = nullptr)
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
        if (errno != ENOENT)
            return false;
        if (::mkdir(current.c_str(), 0777) == 0) {
            if (made)
                made->push_back(current);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// The mode a file written at the target gets: the replaced file's, or the default of a new one.
unsigned TargetMode(const std::string& target)
{
    struct stat st
    {
    };
    const bool replacing = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return replacing ? (st.st_mode & 07777) : DefaultFileMode();
}

// Resolves the name below the folder and makes the folders on its way (noting them when asked).
ConfinedWriteResult ResolveInside(const std::string& folder, std::string_view name, std::string& target,
                                  std::vector<std::string>* made)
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
    if (!MakeParents(base, relative.parent_path(), made))
        return ConfinedWriteResult::Failed;
    // A link on the way that the creation above walked through must still end inside.
    if (!IsInsideFolder(fs::path(*resolved).parent_path().string(), base))
        return ConfinedWriteResult::Refused;
    target = *resolved;
    return ConfinedWriteResult::Written;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

ConfinedWriteResult WriteFileInsideFolder(const std::string& folder, std::string_view name,
                                          std::string_view bytes)
{
    std::string target;
    const ConfinedWriteResult resolved = ResolveInside(folder, name, target, nullptr);
    if (resolved != ConfinedWriteResult::Written)
        return resolved;
    return WriteBesideAndRename(target, bytes, TargetMode(target), false) ? ConfinedWriteResult::Written
                                                                          : ConfinedWriteResult::Failed;
}

bool StagedFile::write(const char* data, size_t size)
{
    m_ok = m_ok && m_fd >= 0 && WriteAllBytes(m_fd, data, size);
    return m_ok;
}

bool StagedFile::finish()
{
    if (m_fd >= 0) {
        m_ok = ::close(m_fd) == 0 && m_ok;
        m_fd = -1;
    }
    return m_ok;
}

StagedWrites::~StagedWrites()
{
    abandon();
}

ConfinedWriteResult StagedWrites::stage(const std::string& folder, std::string_view name, StagedFile*& file)
{
    file = nullptr;
    std::string target;
    const ConfinedWriteResult resolved = ResolveInside(folder, name, target, &m_madeFolders);
    if (resolved != ConfinedWriteResult::Written)
        return resolved;
    // Files staged earlier do not stand at their names yet, so the resolution cannot see them.
    const auto known = m_finalNames.emplace(Lower(target), target);
    if (!known.second)
        target = known.first->second;
    auto staged = std::make_unique<StagedFile>();
    staged->m_target = target;
    staged->m_temp = target + ".tmpXXXXXX";
    staged->m_fd = ::mkstemp(staged->m_temp.data());
    if (staged->m_fd < 0)
        return ConfinedWriteResult::Failed;
    if (::fchmod(staged->m_fd, static_cast<mode_t>(TargetMode(target))) != 0) {
        ::close(staged->m_fd);
        ::unlink(staged->m_temp.c_str());
        return ConfinedWriteResult::Failed;
    }
    file = staged.get();
    m_files.push_back(std::move(staged));
    return ConfinedWriteResult::Written;
}

void StagedWrites::discard(StagedFile* file)
{
    if (!file || file->m_discarded)
        return;
    file->finish();
    ::unlink(file->m_temp.c_str());
    file->m_discarded = true;
}

std::vector<std::string> StagedWrites::commit()
{
    std::vector<std::string> failed;
    for (const auto& file : m_files) {
        if (file->m_discarded)
            continue;
        if (!file->finish() || ::rename(file->m_temp.c_str(), file->m_target.c_str()) != 0) {
            ::unlink(file->m_temp.c_str());
            failed.push_back(file->m_target);
        }
    }
    m_files.clear();
    m_madeFolders.clear();
    m_finalNames.clear();
    return failed;
}

void StagedWrites::abandon()
{
    for (const auto& file : m_files)
        discard(file.get());
    // Latest first, so a folder is empty of the ones made inside it; a folder something else
    // filled meanwhile stays.
    for (auto folder = m_madeFolders.rbegin(); folder != m_madeFolders.rend(); ++folder)
        ::rmdir(folder->c_str());
    m_files.clear();
    m_madeFolders.clear();
    m_finalNames.clear();
}

} // namespace platform
