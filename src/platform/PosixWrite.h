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

// The mkstemps pattern of a temporary file beside the target: "<base>.tmp<pid>-XXXXXX<extension>",
// where the target is "<base><extension>". The writer's process id tells a leftover of a writer
// that died from a file another process is still writing.
std::string TempFilePattern(const std::string& target, std::string_view extension = {});

// Removes the temporary files beside the target (of either pattern form) whose writing process
// no longer runs: what a crash or a kill in the middle of a write left behind.
void RemoveStaleTemporaries(const std::string& target);
// The same for every temporary file in the folder, whatever target it was written for: a save
// killed under a name never written again would otherwise keep its temporary file for good.
void RemoveStaleTemporariesIn(const std::string& folder);

// Writes the bytes to a new file beside the target with the given permission bits, flushes it to
// disk when asked, and renames it over the target; with flushToDisk the folder is synced after the
// rename too, so the new name survives a power cut. On any failure the new file is removed and the
// target is untouched. Leftovers of earlier writers of the target that died are removed first.
bool WriteBesideAndRename(const std::string& target, std::string_view bytes, unsigned permissions,
                          bool flushToDisk);

// Syncs the folder that holds the path, so a rename or a new name in it is on disk.
bool SyncParentFolder(const std::string& path);

} // namespace platform
