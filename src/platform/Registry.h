// Per-user registry store: case-insensitive keys and values in one text file, written atomically.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Both roots live in the same per-user file, each under its own prefix.
enum class RegistryRoot {
    LocalMachine,
    CurrentUser,
};

// Value types keep the Windows numbers, so imported values read back the same.
enum class RegistryType : uint32_t {
    String = 1,
    Binary = 3,
    Dword = 4,
};

struct RegistryValue
{
    RegistryType type = RegistryType::String;
    std::string bytes; // the value's raw bytes (no terminator for strings)
};

// $KM_REGISTRY_FILE, else $XDG_CONFIG_HOME/kalmund/registry.ini, else ~/.config/kalmund/registry.ini.
std::string RegistryFilePath();

// Reads a value; false when the key or the value does not exist or the file cannot be read.
bool RegistryGet(RegistryRoot root, std::string_view subkey, std::string_view name, RegistryValue& out);

// Stores a value, creating the key; the file is replaced atomically under an exclusive lock so that
// several processes can write at once without losing each other's values. False on any failure.
bool RegistrySet(RegistryRoot root, std::string_view subkey, std::string_view name,
                 const RegistryValue& value);

} // namespace platform
