// Writing a file named by outside input below a folder it must not leave.
#pragma once
#include <string>
#include <string_view>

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

} // namespace platform
