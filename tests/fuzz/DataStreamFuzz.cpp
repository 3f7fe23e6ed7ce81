// Fuzz target: the serial buffer's typed reads. Every read stays inside the buffer, a refused
// string read consumes nothing and writes nothing past the caller's block, and an owned copy
// of the bytes reads exactly as the borrowed block does.
#include "FuzzTarget.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <cstring>
#include <string>

using km::_datastream;

namespace {

void IgnoreRaise(const km::_string&, bool) {}

// Reads the whole buffer as the typed records a save block holds, and returns a fingerprint of
// what came out, so two readings of the same bytes can be compared.
std::string ReadRecords(_datastream& in)
{
    std::string trace;
    auto note = [&](int64_t v) { trace += std::to_string(v) + ","; };
    int32_t l = 0;
    int16_t s = 0;
    int8_t c = 0;
    uint8_t uc = 0;
    bool b = false;
    float f = 0;
    uint32_t ul = 0;
    uint16_t us = 0;
    char small[16] = {};
    char block[8] = {};
    km::_string text;
    note(in.checkMark("hdr"));
    note(in.readLong(l) ? l : -1);
    note(in.readShort(s) ? s : -1);
    note(in.readChar(c) ? c : -1);
    note(in.readUChar(uc) ? uc : -1);
    note(in.readBool(b) ? b : -1);
    note(in.readFloat(f) ? 1 : -1);
    for (int i = 0; i < 64; ++i) {
        const int32_t before = in.getPos();
        const bool taken = in.readStringTo(small);
        KM_FUZZ_CHECK(std::strlen(small) < sizeof small);
        if (!taken)
            KM_FUZZ_CHECK(in.getPos() == before); // a refused string consumes nothing
        note(in.getPos());
        if (!in.readBlock(block, sizeof block) || !in.readStringTo(text))
            break;
        note(in.readULong(ul) ? 1 : -1);
        note(in.readUShort(us) ? us : -1);
        KM_FUZZ_CHECK(in.getPos() <= in.getCapacity());
    }
    note(in.checkMark("/hdr"));
    KM_FUZZ_CHECK(in.getPos() <= in.getCapacity());
    return trace;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    _datastream s(64);
    s.writeString("hdr");
    s.writeLong(-123456).writeShort(-5).writeChar('x').writeUChar(200).writeBool(true).writeFloat(1.5f);
    s.writeString("hello");
    s.writeBlock("12345678", 8);
    s.writeString("a text longer than sixteen characters");
    s.writeULong(0xDEADBEEF).writeUShort(0xBEEF);
    s.writeString("/hdr");
    seeds.emplace_back(reinterpret_cast<const char*>(s.getBuffer()), static_cast<size_t>(s.getPos()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    const auto length = static_cast<int32_t>(size);
    _datastream borrowed(data, length);
    const std::string first = ReadRecords(borrowed);
    if (length > 0) {
        _datastream owned(length);
        owned.writeBlock(data, length);
        owned.rewind();
        KM_FUZZ_CHECK(ReadRecords(owned) == first);
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}
