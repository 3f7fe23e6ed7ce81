// Triggers and sub-missions: the tables, their waiter counts and their save forms.
#include "objects/commands/Triggers.h"

#include "kmgen_lib/StoredRecord.h"
#include "services/Log.h"
#include "services/SaveGameStream.h"

#include <algorithm>
#include <limits>

namespace km {

// Both tables are shared state of the running level, so ClearTriggersAndSubMissions empties them
// together.
CTriggerList gTriggers;
CSubMissionList gSubMissions;

namespace {

constexpr auto kTriggerEntryRecord = rec::record<CTriggerEntry>(
    "CTriggerEntry", rec::field("id", &CTriggerEntry::id), rec::field("waiters", &CTriggerEntry::waiters),
    rec::field("fired", &CTriggerEntry::fired));
// The size is part of the save form and read uses it to bound the entry count, so a changed entry
// stops the build here instead of misreading saves.
static_assert(kTriggerEntryRecord.size == 5);

// Being negative, this mark makes create refuse and cannot equal a real id, which runs from 0 to
// 32767.
constexpr int16_t kIdsUsedUp = std::numeric_limits<int16_t>::min();

// Up to n i32 values; false when the count promises more than the bytes left.
bool ReadInts(SaveReader& in, std::vector<int32_t>& out)
{
    uint32_t n = 0;
    // Checking the count first keeps a damaged one from sizing the vector: with 10 bytes left, at
    // most 2 values pass.
    if (!in.u32(n) || n > in.left() / 4)
        return false;
    out.resize(n);
    for (int32_t& v : out)
        if (!in.i32(v))
            return false;
    return true;
}

void WriteInts(SaveWriter& out, const std::vector<int32_t>& values)
{
    out.u32(static_cast<uint32_t>(values.size()));
    for (int32_t v : values)
        out.i32(v);
}

} // namespace

// Ids rise from 0 and are not reused when an entry goes, which lets isFired treat a missing id as
// done. The answer -1 means that none are left.
int16_t CTriggerList::create()
{
    if (nextId < 0) {
        log_printf("[E] trigger::create: all %d trigger ids of this level are used\n", 32768);
        return -1;
    }
    CTriggerEntry e;
    e.id = nextId;
    // After the last id the next one stays "used up" instead of wrapping to ids handed out before.
    nextId = nextId == std::numeric_limits<int16_t>::max() ? kIdsUsedUp : static_cast<int16_t>(nextId + 1);
    entries.push_back(e);
    return e.id;
}

// The pointer leads into the vector, so it holds only until an entry is added or erased.
CTriggerEntry* CTriggerList::find(int16_t id)
{
    for (CTriggerEntry& e : entries)
        if (e.id == id)
            return &e;
    return nullptr;
}

bool CTriggerList::remove(int16_t id)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->id == id) {
            entries.erase(it);
            return true;
        }
    return false;
}

void CTriggerList::addToCount(int16_t id, int16_t delta)
{
    CTriggerEntry* e = find(id);
    if (!e)
        return;
    e->waiters = static_cast<int16_t>(e->waiters + delta);
    // A count that comes to exactly 0 deletes the trigger, fired or not, and isFired then answers
    // true for its id. The pointer e must not be used after this.
    if (e->waiters == 0)
        remove(id);
}

void CTriggerList::erase(size_t first, size_t last)
{
    last = std::min(last, entries.size());
    if (first < last)
        entries.erase(entries.begin() + static_cast<long>(first), entries.begin() + static_cast<long>(last));
}

void CTriggerList::clear()
{
    erase(0, entries.size());
    nextId = 0;
}

void CTriggerList::fire(int16_t id)
{
    if (CTriggerEntry* e = find(id))
        e->fired = 1;
}

bool CTriggerList::isFired(int16_t id)
{
    const CTriggerEntry* e = find(id);
    // A missing id counts as fired, so a wait on a removed trigger, or on the -1 of a failed
    // create, does not hang.
    return !e || e->fired != 0;
}

void CTriggerList::write(SaveWriter& out) const
{
    out.u32(static_cast<uint32_t>(entries.size())).i16(nextId);
    for (const CTriggerEntry& e : entries) {
        const size_t at = out.bytes.size();
        out.bytes.resize(at + kTriggerEntryRecord.size);
        kTriggerEntryRecord.write(e, out.bytes.data() + at);
    }
}

// Entries are built in a local vector and moved in only after the last check, so a failed read, or
// one with apply false, leaves the table as it was.
bool CTriggerList::read(SaveReader& in, bool apply)
{
    uint32_t count = 0;
    int16_t next = 0;
    if (!in.u32(count) || !in.i16(next) || (next < 0 && next != kIdsUsedUp) || count > in.left() / kTriggerEntryRecord.size)
        return false;
    std::vector<CTriggerEntry> read(count);
    uint8_t buffer[kTriggerEntryRecord.size];
    for (CTriggerEntry& e : read) {
        if (!in.block(buffer, sizeof buffer) || !kTriggerEntryRecord.read(e, buffer, sizeof buffer))
            return false;
        // An id the next id has not reached yet would be handed out twice.
        if (e.id < 0 || (next != kIdsUsedUp && e.id >= next) || e.fired > 1)
            return false;
    }
    if (apply) {
        entries = std::move(read);
        nextId = next;
    }
    return true;
}

// A record is made on first request, so even a lookup can lengthen the saved list. Growing the
// vector moves only the owning pointers; records handed out earlier stay valid until clear or an
// applied read.
CSubMission* CSubMissionList::get(int32_t index)
{
    if (index < 0 || index > kMaxIndex)
        return nullptr;
    if (records.size() <= static_cast<size_t>(index))
        records.resize(static_cast<size_t>(index) + 1);
    if (!records[static_cast<size_t>(index)])
        records[static_cast<size_t>(index)] = std::make_unique<CSubMission>();
    return records[static_cast<size_t>(index)].get();
}

void CSubMissionList::clear()
{
    records.clear();
}

void CSubMissionList::write(SaveWriter& out) const
{
    out.i32(current).u32(static_cast<uint32_t>(records.size()));
    for (const auto& r : records) {
        // The byte marks the gaps that get leaves, so each record keeps its index after loading.
        out.u8(r ? 1 : 0);
        if (r) {
            WriteInts(out, r->parameters);
            WriteInts(out, r->results);
        }
    }
}

bool CSubMissionList::read(SaveReader& in, bool apply)
{
    int32_t cur = 0;
    uint32_t size = 0;
    // Each slot takes at least its presence byte, so a size above the bytes left cannot be right
    // and is refused before the vector is made.
    if (!in.i32(cur) || !in.u32(size) || size > static_cast<uint32_t>(kMaxIndex) + 1 || size > in.left())
        return false;
    std::vector<std::unique_ptr<CSubMission>> read(size);
    for (auto& r : read) {
        uint8_t present = 0;
        if (!in.u8(present) || present > 1)
            return false;
        if (!present)
            continue;
        r = std::make_unique<CSubMission>();
        if (!ReadInts(in, r->parameters) || !ReadInts(in, r->results))
            return false;
    }
    if (apply) {
        records = std::move(read);
        current = cur;
    }
    return true;
}

void ClearTriggersAndSubMissions()
{
    gTriggers.clear();
    gSubMissions.clear();
}

} // namespace km
