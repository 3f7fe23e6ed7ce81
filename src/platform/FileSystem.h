// File and folder operations on native paths: status, attributes, copy, delete, temporary files.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

struct FileStatus
{
    bool exists = false;
    bool isFolder = false;
    bool isLink = false;   // the entry itself is a symbolic link (only when links are not followed)
    bool readOnly = false; // the owner may not write it
    bool hidden = false;   // the name starts with '.'
    uint64_t size = 0;
    // Last modification in 100-nanosecond steps since 1601-01-01 (UTC), so 0 never names a real time.
    uint64_t writeTime = 0;
};

// Status of the entry; followLinks false describes a symbolic link itself.
FileStatus GetFileStatus(const std::string& path, bool followLinks);

// True when the path names a file (not a folder) that this process can open for reading.
bool IsReadableFile(const std::string& path);

// Sets or clears the read-only state (the write permissions). Refused for symbolic links, so a
// change can never reach through a link.
bool SetReadOnly(const std::string& path, bool readOnly);

bool RemoveFile(const std::string& path);   // a file or a symbolic link, never a folder
bool RemoveFolder(const std::string& path); // an empty folder
bool MakeFolder(const std::string& path);

// Copies a file over the target: the copy is written beside the target and renamed over it, so
// the target is either the old or the complete new file. Refused when the target is read-only.
bool CopyFileOver(const std::string& source, const std::string& target);

// Renames a file over the target, replacing it in one step.
bool MoveFileOver(const std::string& source, const std::string& target);

// Gives the target the access permissions of the source (a file replaced through a temporary file
// keeps who may read and write it). False when either cannot be reached.
bool CopyFileMode(const std::string& source, const std::string& target);

// Creates a new, empty, uniquely named file beside the target (in the system's temporary folder
// when the target is empty) and returns its name; "" on failure. With keepExtension the name ends
// in the target's extension, so that whatever picks files by their extension takes it for one.
// Temporary files of the target that a writer left when it died are removed first.
std::string MakeTempFile(const std::string& besideTarget, bool keepExtension = false);

bool SetCurrentFolder(const std::string& path);
std::string GetCurrentFolder();
// Folder of the running program's file.
std::string GetProgramFolder();
// Absolute, lexically normalised form of the path (no file-system access).
std::string GetAbsolutePath(const std::string& path);

} // namespace platform
