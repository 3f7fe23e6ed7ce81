// Sprite archives (".MTU"): a table of named entries, each a whole TGA file image inside the archive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Layout: u16 entry count, 2 unused bytes, then one 264-byte table record per entry (a 256-byte
// zero-terminated name, 4 unused bytes, u32 offset of the entry's data from the file start).
constexpr size_t MTU_HEADER_SIZE = 4;
constexpr size_t MTU_ENTRY_SIZE = 264;
constexpr size_t MTU_NAME_SIZE = 256;
// The smallest data an entry can hold: a TGA header.
constexpr size_t MTU_MIN_ENTRY_DATA = 18;

// An archive read into memory with its table checked. Entries whose name is unterminated or whose
// data lies outside the file are refused one by one (each with an "[E]" log line naming the archive
// and the entry) and never found; the rest stay usable.
class CMtuArchive
{
public:
    // Reads and checks the whole file; false (logged) when it cannot be read or is shorter than
    // its header. `label` names the archive in log lines.
    bool load(const std::string& nativePath, const char* label);
    // The same on bytes already in memory (tests, fuzzing).
    bool parse(std::vector<uint8_t> bytes, const char* label);

    // Entry count as stored, and how many of those entries passed the checks.
    int32_t storedCount() const { return m_storedCount; }
    int32_t validCount() const { return m_validCount; }

    // The index of the first entry among 0 .. n-2 whose upper-cased name equals `upperName` or
    // `upperName` followed by ".TGA"; else the last entry n-1. -1 when that entry was refused.
    int32_t findFrame(const std::string& upperName) const;
    // Data of a valid entry: from its offset to the end of the file (a TGA decoder stops where its
    // header says); null for a refused or absent entry.
    const uint8_t* entryData(int32_t entry, size_t* size) const;
    const char* entryName(int32_t entry) const;

private:
    struct Entry
    {
        std::string name;
        uint32_t offset = 0;
        bool valid = false;
    };

    std::string m_label;
    std::vector<uint8_t> m_bytes;
    std::vector<Entry> m_entries;
    // Upper-cased names of the valid entries 0 .. n-2 to their first index.
    std::unordered_map<std::string, int32_t> m_byName;
    int32_t m_storedCount = 0;
    int32_t m_validCount = 0;
};

// One entry to write: its name (at most 255 bytes) and its data (a TGA file image).
struct MtuEntrySource
{
    std::string name;
    std::vector<uint8_t> data;
};

// Builds the archive image, entries' data in table order right after the table. False with a
// reason when a name is too long, the count passes 65535 or the data passes 4 GiB.
bool BuildMtuArchive(const std::vector<MtuEntrySource>& entries, std::vector<uint8_t>& out, std::string* error);
// Builds and writes it beside the target, then renames it over the target.
bool WriteMtuArchive(const std::string& nativePath, const std::vector<MtuEntrySource>& entries, std::string* error);
