// Writing a file named by outside input below a folder it must not leave.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

enum class ConfinedWriteResult {
    Written,
    NoFolder, // the folder is empty, missing or not a folder
    Refused,  // the name would leave the folder (absolute, a drive, "..", a link leading out)
    Failed,   // a folder could not be created or the file could not be written
};

// Writes the bytes to the Windows-style relative name below the native folder. Existing components
// match without regard to letter case; missing folders are created inside the folder only. The
// file is written beside its final name and renamed over it, so a symbolic link at that name is
// replaced, never followed, and a failed write leaves the old file. A replaced file keeps its
// permissions; a new one gets the user's default.
ConfinedWriteResult WriteFileInsideFolder(const std::string& folder, std::string_view name,
                                          std::string_view bytes);

// One file of a StagedWrites, written beside its final name; one thread at a time may write it.
class StagedFile
{
public:
    bool write(const char* data, size_t size);
    // Closes it; false when a write or the close failed.
    bool finish();
    // The name it takes on commit.
    const std::string& target() const { return m_target; }

private:
    friend class StagedWrites;
    std::string m_target;
    std::string m_temp;
    int m_fd = -1;
    bool m_ok = true;
    bool m_discarded = false;
};

// Files written below folders they must not leave, each beside its final name, that take their
// final names together. What is not committed, and every folder made for it, is removed when the
// staging is abandoned or destroyed, so the folders are left exactly as they were.
class StagedWrites
{
public:
    StagedWrites() = default;
    ~StagedWrites();
    StagedWrites(const StagedWrites&) = delete;
    StagedWrites& operator=(const StagedWrites&) = delete;

    // Resolves the name below the folder as WriteFileInsideFolder does, makes its missing folders
    // and creates an empty file beside it (with the permissions of the file it will replace). A
    // name that differs only in letter case from one staged before gets that one's final name.
    ConfinedWriteResult stage(const std::string& folder, std::string_view name, StagedFile*& file);
    // Takes one file out of the staging and removes it.
    void discard(StagedFile* file);
    // Puts every finished file in place in the order staged (of two with one final name the later
    // stays) and keeps the folders made; returns the final names that could not be written.
    std::vector<std::string> commit();
    // Removes every staged file and the folders made for them.
    void abandon();
    size_t size() const { return m_files.size(); }

private:
    std::vector<std::unique_ptr<StagedFile>> m_files;
    std::vector<std::string> m_madeFolders;                    // in the order made
    std::unordered_map<std::string, std::string> m_finalNames; // by the name in lower case
};

} // namespace platform
