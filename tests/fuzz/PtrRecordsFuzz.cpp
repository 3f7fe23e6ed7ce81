// Fuzz target: the pointer-record table of save files. Every record read back is a block of its
// stated size holding exactly the file's bytes, and a record that does not fit ends the table
// with the records before it kept.
#include "FuzzScratch.h"
#include "kmgen_lib/PtrRecords.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

uint32_t Word(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kmfuzz::ScratchFolder() + "/seed.ptr";
    const int32_t first[3] = {1, 2, 3};
    const char second[] = "block";
    km::_file f;
    KM_FUZZ_CHECK(f.open(path.c_str(), "wb"));
    f.writeShort(3);
    KM_FUZZ_CHECK(km::WritePointerRecordOnce(sizeof first, first, f) == 1u);
    KM_FUZZ_CHECK(km::WritePointerRecordOnce(sizeof second, second, f) == 2u);
    KM_FUZZ_CHECK(km::WritePointerRecordOnce(0, &second[1], f) == 3u);
    KM_FUZZ_CHECK(f.close());
    km::FreePtrRecords();
    seeds.push_back(kmfuzz::ReadAll(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    const std::string path = kmfuzz::Write("input.ptr", data, size);
    km::_file f;
    KM_FUZZ_CHECK(f.open(path.c_str(), "rb"));
    const bool whole = km::ReadPtrRecords(f);
    // Walk the table as it is laid out: the first whole record of each id is registered with its
    // bytes (a later one of the same id is dropped).
    const int16_t count = size >= 2 ? static_cast<int16_t>(data[0] | data[1] << 8) : -1;
    std::set<uint32_t> ids;
    size_t at = 2;
    int read = 0;
    for (; read < count && at + 8 <= size; ++read) {
        const uint32_t id = Word(data + at);
        const uint32_t length = Word(data + at + 4);
        if (length > size - at - 8)
            break;
        km::PtrRecord* record = km::FindPtrRecordById(id);
        KM_FUZZ_CHECK(record != nullptr);
        if (ids.insert(id).second) {
            KM_FUZZ_CHECK(record->size == static_cast<int32_t>(length));
            KM_FUZZ_CHECK(length == 0 || std::memcmp(record->data, data + at + 8, length) == 0);
        }
        at += 8 + length;
    }
    KM_FUZZ_CHECK(whole == (count >= 0 && read == count));
    // The blocks belong to whoever resolves the ids; here that is the target.
    for (uint32_t id : ids) {
        km::PtrRecord* record = km::FindPtrRecordById(id);
        std::free(record->data);
        record->data = nullptr;
    }
    km::FreePtrRecords();
    km::_exception::setErrorHook(nullptr);
    return 0;
}
