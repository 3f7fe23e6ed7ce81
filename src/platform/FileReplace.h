// Whole-file reads and atomic replacement (temporary file beside the target, then rename).
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Reads the whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes the bytes to a temporary file in the target's folder, flushes it to disk and renames it
// over the target, so readers see either the old or the new file, never a partial one.
// The parent folder must exist; a new file gets 0666 less the umask, a replaced one keeps its
// mode. False on any failure (the target is then unchanged).
// The folder is synced after the rename, so the new file survives a power cut.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Puts a temporary file that a writer has finished (made by MakeTempFile beside the target) in the
// target's place for good: its bytes are synced to disk, it takes the target's permissions (a new
// file those any created file gets), it is renamed over the target and the folder is synced, so the
// new file survives a power cut. False on any failure; the temporary file is then the caller's to
// remove and the target is as it was, unless only the folder's sync failed.
bool CommitTempFile(const std::string& temp, const std::string& target);

// Removes the temporary files beside the target that a writer left when it died in the middle of
// a write (the program's start-up calls it for the files it keeps; every write does it too).
void RemoveStaleTemporaryFiles(const std::string& path);
// The same for every file of the folder (the saved games, whose names come and go).
void RemoveStaleTemporaryFilesIn(const std::string& folder);

// An exclusive advisory lock on "<path>.lock", held for the object's lifetime; serialises
// read-modify-write cycles of several processes on one file.
class FileLock
{
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool locked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace platform
