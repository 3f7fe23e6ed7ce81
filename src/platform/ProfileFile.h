// Ini files with private-profile semantics: case-insensitive sections and keys, writes keep the rest.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The value of the first key of that name in the first section of that name, blanks trimmed
// from both ends and one pair of enclosing quotes (" or ') removed; the default, with its
// trailing blanks removed, when the file, the section or the key is missing. The file is read
// on every call.
std::string ProfileReadString(const std::string& file, std::string_view section, std::string_view key,
                              std::string_view defaultValue);

// The same into a caller's buffer of size bytes: at most size - 1 characters and a terminator.
// Returns the number of characters copied.
size_t ProfileReadString(const std::string& file, std::string_view section, std::string_view key,
                         std::string_view defaultValue, char* buffer, size_t size);

// Sets key=value in the section, creating the section (at the end) and the file when needed.
// A null value deletes the key, a null key deletes the whole section. Every other line of the
// file, comments included, stays as it was. The file is replaced atomically; false when it could
// not be written.
bool ProfileWriteString(const std::string& file, std::string_view section, const char* key,
                        const char* value);

// The section names of the file in file order (empty when it cannot be read).
std::vector<std::string> ProfileSectionNames(const std::string& file);

} // namespace platform
