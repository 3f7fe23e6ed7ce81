// Sprite archives: reading with a checked table, and the writer used by tests and the demo data.
#include "gfx/MtuArchive.h"

#include "kmgen_lib/StoredRecord.h"
#include "platform/FileReplace.h"
#include "services/Log.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Reads a sprite archive into memory, checks its table entry by entry, and builds and writes
// archives of the same layout. Reading runs from load() through parse(), which fills the entry
// list and the name index that findFrame() searches; the index it returns is then passed to
// entryData() for the bytes. Writing runs from WriteMtuArchive() through BuildMtuArchive(). Both
// directions share the two record descriptions below, so a layout change there affects reader and
// writer alike.
struct MtuHeader
{
    uint16_t usCount = 0;
};

struct MtuTableRecord
{
    uint8_t abName[MTU_NAME_SIZE] = {};
    uint32_t ulOffset = 0;
};

constexpr auto kMtuHeader = km::rec::record<MtuHeader>("mtu header", km::rec::field("usCount", &MtuHeader::usCount),
                                                        km::rec::pad<2>());
// The 2-byte count and 2 pad bytes must come to 4, the distance by which reader and writer step
// over the header.
static_assert(kMtuHeader.size == MTU_HEADER_SIZE);

constexpr auto kMtuTableRecord =
    km::rec::record<MtuTableRecord>("mtu entry", km::rec::field("abName", &MtuTableRecord::abName),
                                    km::rec::pad<4>(), km::rec::field("ulOffset", &MtuTableRecord::ulOffset));
// 256 + 4 + 4 = 264. Record i is placed at 4 + i * 264 on both sides, so a different size would
// shift each record after the first.
static_assert(kMtuTableRecord.size == MTU_ENTRY_SIZE);

std::string UpperCase(std::string text)
{
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which bytes above 127 become where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool CMtuArchive::load(const std::string& nativePath, const char* label)
{
    std::string text;
    if (!platform::ReadWholeFile(nativePath, text)) {
        log_printf("[E] sprite archive '%s' could not be read, its frames are skipped\n", label);
        return false;
    }
    return parse(std::vector<uint8_t>(text.begin(), text.end()), label);
}

// Returns true even when entries were refused; validCount() tells how many passed.
bool CMtuArchive::parse(std::vector<uint8_t> bytes, const char* label)
{
    m_label = label ? label : "";
    m_bytes = std::move(bytes);
    // Clearing before the header check means a failed parse leaves no entries or names from an
    // earlier archive to be found.
    m_entries.clear();
    m_byName.clear();
    m_storedCount = 0;
    m_validCount = 0;
    MtuHeader header;
    if (!kMtuHeader.read(header, m_bytes.data(), m_bytes.size())) {
        log_printf("[E] sprite archive '%s' is shorter than its header, its frames are skipped\n", m_label.c_str());
        return false;
    }
    m_storedCount = header.usCount;
    // Whole table records that the bytes can hold: with 632 bytes, (632 - 4) / 264 gives 2,
    // whatever count the header claims.
    const size_t fits = (m_bytes.size() - MTU_HEADER_SIZE) / MTU_ENTRY_SIZE;
    const size_t count = std::min<size_t>(m_storedCount, fits);
    if (count < static_cast<size_t>(m_storedCount))
        log_printf("[E] sprite archive '%s': the table of %d entries is cut short after entry %d, the rest are "
                   "skipped\n",
                   m_label.c_str(), m_storedCount, static_cast<int>(count));
    // Sized by the stored count, not by the records present, so the entries cut off exist as
    // invalid ones and findFrame() can index the last one.
    m_entries.resize(static_cast<size_t>(m_storedCount));
    for (size_t i = 0; i < count; ++i) {
        MtuTableRecord record;
        const size_t at = MTU_HEADER_SIZE + i * MTU_ENTRY_SIZE;
        kMtuTableRecord.read(record, m_bytes.data() + at, m_bytes.size() - at);
        Entry& entry = m_entries[i];
        const auto* end = static_cast<const uint8_t*>(std::memchr(record.abName, 0, MTU_NAME_SIZE));
        // Without a zero byte within the 256 the name has no end; the entry stays invalid with an
        // empty name.
        if (!end) {
            log_printf("[E] sprite archive '%s': entry %d has an unterminated name, skipped\n", m_label.c_str(),
                       static_cast<int>(i));
            continue;
        }
        entry.name.assign(reinterpret_cast<const char*>(record.abName), end - record.abName);
        entry.offset = record.ulOffset;
        // The offset is compared first because the unsigned subtraction after it would wrap for an
        // offset past the end.
        if (entry.offset > m_bytes.size() || m_bytes.size() - entry.offset < MTU_MIN_ENTRY_DATA) {
            log_printf("[E] sprite archive '%s': entry %d ('%s') lies outside the file, skipped\n", m_label.c_str(),
                       static_cast<int>(i), entry.name.c_str());
            continue;
        }
        entry.valid = true;
        ++m_validCount;
        // The last entry is left out of the index because findFrame() uses it as the fallback.
        // emplace keeps an existing key, so the lowest index wins among duplicate names.
        if (static_cast<int32_t>(i) + 1 < m_storedCount)
            m_byName.emplace(UpperCase(entry.name), static_cast<int32_t>(i));
    }
    return true;
}

int32_t CMtuArchive::findFrame(const std::string& upperName) const
{
    int32_t found = -1;
    if (auto it = m_byName.find(upperName); it != m_byName.end())
        found = it->second;
    // Both spellings are tried and the lower index wins: "TREE" at 5 and "TREE.TGA" at 2 give 2.
    if (auto it = m_byName.find(upperName + ".TGA"); it != m_byName.end())
        found = found < 0 ? it->second : std::min(found, it->second);
    if (found >= 0)
        return found;
    const int32_t last = m_storedCount - 1;
    return last >= 0 && m_entries[static_cast<size_t>(last)].valid ? last : -1;
}

// The pointer leads into m_bytes, so it is good only until the next parse or the end of the
// archive object. *size is written only on success.
const uint8_t* CMtuArchive::entryData(int32_t entry, size_t* size) const
{
    if (entry < 0 || entry >= static_cast<int32_t>(m_entries.size()) || !m_entries[static_cast<size_t>(entry)].valid)
        return nullptr;
    const uint32_t offset = m_entries[static_cast<size_t>(entry)].offset;
    *size = m_bytes.size() - offset;
    return m_bytes.data() + offset;
}

const char* CMtuArchive::entryName(int32_t entry) const
{
    if (entry < 0 || entry >= static_cast<int32_t>(m_entries.size()))
        return "";
    return m_entries[static_cast<size_t>(entry)].name.c_str();
}

bool BuildMtuArchive(const std::vector<MtuEntrySource>& entries, std::vector<uint8_t>& out, std::string* error)
{
    auto fail = [&](std::string reason) {
        if (error)
            *error = std::move(reason);
        return false;
    };
    if (entries.size() > 0xFFFF)
        return fail("more than 65535 entries");
    // Data starts right after the table: two entries give 4 + 2 * 264 = 532, so a first entry of
    // 100 bytes puts the second at 632. The sum is 64-bit so that it can pass 4 GiB and be caught
    // below.
    uint64_t offset = MTU_HEADER_SIZE + MTU_ENTRY_SIZE * entries.size();
    std::vector<uint8_t> image(static_cast<size_t>(offset));
    kMtuHeader.write(MtuHeader{static_cast<uint16_t>(entries.size())}, image.data());
    for (size_t i = 0; i < entries.size(); ++i) {
        const MtuEntrySource& source = entries[i];
        // A name of 256 bytes is refused since one byte must remain for the terminator, and an
        // inner zero would cut the name short on reading.
        if (source.name.size() >= MTU_NAME_SIZE || source.name.find('\0') != std::string::npos)
            return fail("entry name '" + source.name.substr(0, 64) + "' does not fit its 256 bytes");
        if (offset + source.data.size() > 0xFFFFFFFFull)
            return fail("the archive passes 4 GiB");
        MtuTableRecord record;
        std::memcpy(record.abName, source.name.data(), source.name.size());
        record.ulOffset = static_cast<uint32_t>(offset);
        kMtuTableRecord.write(record, image.data() + MTU_HEADER_SIZE + i * MTU_ENTRY_SIZE);
        offset += source.data.size();
    }
    image.reserve(static_cast<size_t>(offset));
    // The data must be appended in the same order as the loop above assigned the offsets.
    for (const MtuEntrySource& source : entries)
        image.insert(image.end(), source.data.begin(), source.data.end());
    // The caller's vector is replaced only here, so a failure leaves it unchanged.
    out = std::move(image);
    return true;
}

bool WriteMtuArchive(const std::string& nativePath, const std::vector<MtuEntrySource>& entries, std::string* error)
{
    std::vector<uint8_t> image;
    if (!BuildMtuArchive(entries, image, error))
        return false;
    if (platform::ReplaceFileAtomically(nativePath,
                                        std::string_view(reinterpret_cast<const char*>(image.data()), image.size())))
        return true;
    if (error)
        *error = "cannot write '" + nativePath + "'";
    return false;
}
