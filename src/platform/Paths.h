// Maps the game's Windows-style paths onto the file system: separators, letter case, confinement.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Replaces every '\\' by '/'.
std::string ToSlashes(std::string_view path);

enum class PathScope {
    // The path comes from the program or the user: absolute paths and ".." are honoured.
    Trusted,
    // The path comes from outside input (a file, a package, a script): it must stay inside the
    // base folder, so absolute paths, drive letters, ".." and symbolic links that lead out are refused.
    Confined,
};

// Resolves a Windows-style path relative to a native base folder ("" = the current folder).
// Each component that exists is matched without regard to ASCII letter case inside the folder
// before it (an exact match wins; among several case variants the first in byte order); components
// that do not exist yet are kept as written, so names of files about to be created resolve too.
// The result is a native path without a trailing '/'; nullopt when a confined path is refused.
std::optional<std::string> ResolvePath(std::string_view path, std::string_view base, PathScope scope);

// Trusted resolution relative to the current folder; the form every library file operation uses.
std::string NativePath(std::string_view path);

// True when the native path, after following the symbolic links of its existing part, lies inside
// the native folder (or is the folder itself).
bool IsInsideFolder(const std::string& path, const std::string& folder);

// Windows file-name pattern match without regard to ASCII letter case: '*' is any run of characters,
// '?' one character; "*.*" matches every name, a pattern ending in '.' matches only names without '.'.
bool WildcardMatch(std::string_view pattern, std::string_view name);

struct FolderEntry
{
    std::string name;
    bool isFolder = false; // a real folder; a symbolic link is never one, whatever it points to
    bool isLink = false;
};

// The entries of a native folder without "." and "..", sorted by name in byte order so that every
// run sees the same order. Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder);

} // namespace platform
