// The save-file registry of memory blocks: ids given at save time, blocks resolved at load time.
#include "kmgen_lib/PtrRecords.h"

#include "kmgen_lib/_file.h"

#include <cstdlib>
#include <list>

namespace km {
namespace {

std::list<PtrRecord> g_records; // appended at the end; a list keeps record addresses stable
uint32_t g_nextId = 1;

int64_t BytesLeft(_file& file)
{
    const int64_t here = file.tell();
    if (here < 0 || !file.seekEnd(0))
        return -1;
    const int64_t end = file.tell();
    file.seekSet(here);
    return end < here ? 0 : end - here;
}

} // namespace

PtrRecord* FindPtrRecord(const void* pointer)
{
    if (!pointer)
        return nullptr;
    for (PtrRecord& r : g_records)
        if (r.pointer == pointer)
            return &r;
    return nullptr;
}

PtrRecord* SavePtrRecord(const void* pointer, int32_t size, void* data)
{
    if (PtrRecord* found = FindPtrRecord(pointer))
        return found;
    g_records.push_back({g_nextId++, pointer, data, size});
    return &g_records.back();
}

PtrRecord* FindPtrRecordById(uint32_t id)
{
    for (PtrRecord& r : g_records)
        if (r.id == id)
            return &r;
    return nullptr;
}

PtrRecord* SavePtrRecordById(uint32_t id, int32_t size, void* data)
{
    if (PtrRecord* found = FindPtrRecordById(id))
        return found;
    g_records.push_back({id, nullptr, data, size});
    if (id >= g_nextId)
        g_nextId = id + 1;
    return &g_records.back();
}

uint32_t WritePointerRecordOnce(int32_t size, const void* pointer, _file& file)
{
    if (!pointer || size < 0)
        return 0;
    if (const PtrRecord* found = FindPtrRecord(pointer))
        return found->id;
    const PtrRecord* record = SavePtrRecord(pointer, size, nullptr);
    if (!file.writeULong(record->id) || !file.writeLong(size) ||
        !file.writeBlock(pointer, static_cast<size_t>(size))) {
        // Not written, so not registered: the next call must try again.
        g_records.pop_back();
        --g_nextId;
        return 0;
    }
    return record->id;
}

bool ReadPtrRecords(_file& file)
{
    int16_t count = 0;
    if (!file.readShort(count) || count < 0)
        return false;
    for (int16_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        int32_t size = 0;
        if (!file.readULong(id) || !file.readLong(size) || size < 0 || size > BytesLeft(file))
            return false;
        void* block = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
        if (!block || !file.readBlock(block, static_cast<size_t>(size))) {
            std::free(block);
            return false;
        }
        // A second record of an id would never be found: its block is not kept.
        if (FindPtrRecordById(id))
            std::free(block);
        else
            SavePtrRecordById(id, size, block);
    }
    return true;
}

void FreePtrRecords()
{
    g_records.clear();
    g_nextId = 1;
}

} // namespace km
