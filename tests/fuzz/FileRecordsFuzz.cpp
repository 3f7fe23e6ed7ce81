// Fuzz target: the typed file records (length-prefixed strings, counted blocks, expected marks).
// No read writes past the caller's block, a refused string read leaves an empty text, and a whole-file
// read returns exactly the file's bytes.
#include "FuzzScratch.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/csb.h"

#include <cstring>

using km::_file;
using km::csb;

namespace {
void IgnoreRaise(const km::_string&, bool) {}
} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    const std::string path = kmfuzz::ScratchFolder() + "/seed.rec";
    _file f;
    KM_FUZZ_CHECK(f.open(path.c_str(), "wb"));
    for (const char* text : {"first", "", "a string longer than the small buffer"})
        f.writeString(text);
    f.writeLong(7);
    csb payload(16);
    payload.writeText("payload bytes");
    f.writeCsb(payload);
    f.writeText("tail");
    f.writeShort(3);
    KM_FUZZ_CHECK(f.close());
    seeds.push_back(kmfuzz::ReadAll(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    const std::string path = kmfuzz::Write("input.rec", data, size);
    _file f;
    KM_FUZZ_CHECK(f.open(path.c_str(), "rb"));
    char* text = nullptr;
    if (f.readString(&text) && text)
        KM_FUZZ_CHECK(std::strlen(text) <= 32767u);
    char small[16];
    for (int i = 0; i < 2; ++i) {
        // Taken or refused, the buffer holds a terminated text and nothing past its end.
        const bool taken = f.readStringTo(small);
        KM_FUZZ_CHECK(std::strlen(small) < sizeof small);
        if (!taken)
            KM_FUZZ_CHECK(small[0] == 0);
    }
    int32_t n;
    f.readLong(n);
    csb grown(8);
    f.readToCsb(grown);
    KM_FUZZ_CHECK(grown.getPos() <= grown.getCapacity());
    csb fixed(4);
    fixed.reinit(0, 4, 0);
    f.readToCsb(fixed);
    KM_FUZZ_CHECK(fixed.getPos() <= fixed.getCapacity());
    f.expectText("tail");
    f.expectShort(3);
    f.clearError();
    for (int i = 0; i < 64 && f.readString(&text); ++i)
        ;
    delete[] text;
    f.seekSet(0);
    const uint8_t* all = f.readAll(size);
    KM_FUZZ_CHECK(all != nullptr);
    KM_FUZZ_CHECK(size == 0 || std::memcmp(all, data, size) == 0);
    f.seekSet(0);
    KM_FUZZ_CHECK(f.readAll(size + 1) == nullptr); // more than the file holds
    km::_exception::setErrorHook(nullptr);
    return 0;
}
