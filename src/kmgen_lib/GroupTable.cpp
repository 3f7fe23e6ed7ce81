// GroupTable files, read and written through one table of the entry's fields.
#include "kmgen_lib/GroupTable.h"

#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/csb.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include <string_view>

namespace km {
namespace {

// The file keeps u and v as 1 - the value in memory.
constexpr float Flipped(float x)
{
    // Applying it twice gives the value back apart from rounding, so one function serves both
    // directions: 0.25 in the file is 0.75 in memory and 0.25 again when written.
    return 1.0f - x;
}

// 16 bytes in the file; reading and writing follow this one table.
constexpr auto kEntryRecord = rec::record<GroupTable::Entry>(
    "group table entry", rec::field("a", &GroupTable::Entry::a), rec::field("b", &GroupTable::Entry::b),
    rec::field("c", &GroupTable::Entry::c), rec::converted<float>("u", &GroupTable::Entry::u, Flipped, Flipped),
    rec::converted<float>("v", &GroupTable::Entry::v, Flipped, Flipped), rec::field("d", &GroupTable::Entry::d));
// Four 16-bit fields and two floats; a change to the table that alters the file layout stops the
// build here.
static_assert(kEntryRecord.size == 16);

} // namespace

void GroupTable::clear()
{
    m_groups.clear();
    m_entries.clear();
    m_pairFirst = m_pairSecond = 0;
    m_value = 0;
    m_angle = 0;
    factor = 1.0f;
}

bool GroupTable::read(const char* fileName)
{
    clear();
    _file file;
    if (!file.open(fileName, "rb"))
        return false;
    int16_t groupCount = 0;
    int16_t entryCount = 0;
    // The tables are still empty at this point, so no clear is needed before leaving.
    if (!file.readShort(groupCount) || !file.readShort(entryCount) || groupCount < 0 || entryCount < 0)
        return false;

    m_groups.reserve(static_cast<size_t>(groupCount));
    m_entries.reserve(static_cast<size_t>(entryCount));
    for (int16_t g = 0; g < groupCount; ++g) {
        int16_t k = 0;
        // The groups together may not use more entries than announced: with 5 announced and 3
        // read, a count of 3 would make 6 and is refused. The sum is formed in 32 bits and cannot
        // overflow.
        if (!file.readShort(k) || k < 0 || static_cast<int32_t>(m_entries.size()) + k > entryCount) {
            clear();
            return false;
        }
        // Must come before the group's entries are appended, as the current size is the index of
        // its first one.
        m_groups.push_back({static_cast<int32_t>(m_entries.size()), k});
        for (int16_t i = 0; i < k; ++i) {
            Entry e;
            if (!rec::readRecord(file, kEntryRecord, e)) {
                clear();
                return false;
            }
            m_entries.push_back(e);
        }
    }
    // The entries are kept at the size the file announced, whether or not the groups use all.
    m_entries.resize(static_cast<size_t>(entryCount));
    return true;
}

bool GroupTable::write(const char* fileName) const
{
    if (!fileName)
        return false;
    // The whole file is built in memory first, so the old one is replaced in a single step.
    csb out(256);
    out.writeShort(static_cast<int16_t>(m_groups.size())).writeShort(static_cast<int16_t>(m_entries.size()));
    for (const Group& g : m_groups) {
        out.writeShort(g.count);
        for (int32_t i = 0; i < g.count; ++i)
            rec::writeRecord(out, kEntryRecord, m_entries[static_cast<size_t>(g.first + i)]);
    }
    // Refers to the buffer of out without copying, so out has to live until the replacement is
    // done.
    const std::string_view bytes(reinterpret_cast<const char*>(out.getBuffer()),
                                 static_cast<size_t>(out.getPos()));
    return platform::ReplaceFileAtomically(platform::NativePath(fileName), bytes);
}

void GroupTable::setPair(int32_t first, int32_t second)
{
    m_pairFirst = first;
    m_pairSecond = second;
}

void GroupTable::setValueAndAngle(int32_t value, int16_t angle)
{
    m_value = value;
    // The remainder keeps the sign: 450 becomes 90 and -450 becomes -90, so the range is -359 to
    // 359.
    m_angle = static_cast<int16_t>(angle % 360);
}

} // namespace km
