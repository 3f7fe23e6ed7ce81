// Fuzz target: the "kbind" section of a save game. A damaged section leaves the table empty with
// a reason; a loaded one writes a section that reads back equal.
#include "FuzzTarget.h"
#include "services/KeyBindings.h"

#include <cstring>
#include <string>

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    CKeyBindings bindings;
    bindings.bind(4, 'x', "a();", false);
    bindings.bind(0, '7', "b(\"text\");", true);
    km::_datastream out(64);
    bindings.save(out);
    seeds.emplace_back(reinterpret_cast<const char*>(out.getBuffer()), static_cast<size_t>(out.getPos()));
    CKeyBindings empty;
    km::_datastream none(16);
    empty.save(none);
    seeds.emplace_back(reinterpret_cast<const char*>(none.getBuffer()), static_cast<size_t>(none.getPos()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    CKeyBindings bindings;
    bindings.bind(1, 'q', "keep", false);
    km::_datastream in(data, static_cast<int32_t>(size));
    if (bindings.load(in)) {
        km::_datastream out(64);
        bindings.save(out);
        CKeyBindings back;
        km::_datastream again(out.getBuffer(), out.getPos());
        KM_FUZZ_CHECK(back.load(again));
        km::_datastream out2(64);
        back.save(out2);
        KM_FUZZ_CHECK(out2.getPos() == out.getPos());
        KM_FUZZ_CHECK(std::memcmp(out2.getBuffer(), out.getBuffer(), static_cast<size_t>(out.getPos())) == 0);
    } else {
        KM_FUZZ_CHECK(bindings.bindings.empty());
        KM_FUZZ_CHECK(bindings.getErrorText()[0] != '\0');
    }
    return 0;
}
