// Whole writes to POSIX descriptors and replacing a file by a complete new one; platform use only.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Writes every byte, going on after interruptions; false on an error.
bool WriteAllBytes(int fd, const char* data, size_t size);

// The mode a newly created file gets: 0666 less the process's umask.
unsigned DefaultFileMode();

// Writes the bytes to a new file beside the target ("<target>.tmpXXXXXX") with the given
// permission bits, flushes it to disk when asked, and renames it over the target. On any failure
// the new file is removed and the target is untouched.
bool WriteBesideAndRename(const std::string& target, std::string_view bytes, unsigned permissions,
                          bool flushToDisk);

} // namespace platform
