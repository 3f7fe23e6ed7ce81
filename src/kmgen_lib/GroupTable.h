// GroupTable: groups of 16-byte entries with texture coordinates, read from a binary file.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

class GroupTable
{
public:
    // 16 bytes in the file, in this order: three int16, float u, float v, int16.
    struct Entry
    {
        int16_t a = 0;
        int16_t b = 0;
        int16_t c = 0;
        float u = 0.0f; // kept as 1 - the file's value
        float v = 0.0f; // kept as 1 - the file's value
        int16_t d = 0;
    };
    static constexpr int32_t kEntryFileBytes = 16;

    struct Group
    {
        int32_t first = 0; // index of the group's first entry
        int16_t count = 0;
    };

    // Reads a file opened "rb": int16 group count, int16 entry count, then per group an int16
    // count and that many entries. Frees the previous tables and resets the settings first.
    // False, with empty tables, for a missing file or one whose counts do not match its data.
    bool read(const char* fileName);
    // Writes the tables in the same layout (u and v turned back), replacing the file atomically.
    bool write(const char* fileName) const;
    void clear();

    void setPair(int32_t first, int32_t second);
    // The angle is kept modulo 360.
    void setValueAndAngle(int32_t value, int16_t angle);

    const std::vector<Group>& groups() const { return m_groups; }
    const std::vector<Entry>& entries() const { return m_entries; }
    int32_t pairFirst() const { return m_pairFirst; }
    int32_t pairSecond() const { return m_pairSecond; }
    int32_t value() const { return m_value; }
    int16_t angle() const { return m_angle; }

    float factor = 1.0f;

private:
    std::vector<Group> m_groups;
    std::vector<Entry> m_entries;
    int32_t m_pairFirst = 0;
    int32_t m_pairSecond = 0;
    int32_t m_value = 0;
    int16_t m_angle = 0;
};

} // namespace km
