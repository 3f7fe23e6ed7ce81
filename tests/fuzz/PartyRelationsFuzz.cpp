// Fuzz target: the saved party relation matrix ("prelations"). A refused load leaves the reset
// matrix; a taken one holds exactly the 81 bytes behind the count, which it saves again.
#include "FuzzTarget.h"
#include "control/PartyRelations.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include <cstring>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

bool IsReset()
{
    for (int i = 0; i < km::CPartyRelations::kParties; ++i)
        for (int j = 0; j < km::CPartyRelations::kParties; ++j)
            if (km::gPartyRelations.relation(i, j) != (i == j ? 16 : 1))
                return false;
    return true;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    km::gPartyRelations.reset();
    km::gPartyRelations.set(1, 2, 0);
    km::gPartyRelations.set(3, 7, 33);
    km::_datastream buffer(128);
    km::gPartyRelations.save(buffer);
    seeds.emplace_back(reinterpret_cast<const char*>(buffer.getBuffer()),
                       static_cast<size_t>(buffer.getPos()));
    km::gPartyRelations.reset();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    km::gPartyRelations.set(4, 5, 0);
    km::_datastream input(data, static_cast<int32_t>(size));
    if (!km::gPartyRelations.load(input)) {
        KM_FUZZ_CHECK(IsReset());
        return 0;
    }
    KM_FUZZ_CHECK(size >= 83 && data[0] == 9 && data[1] == 0);
    km::_datastream output(128);
    km::gPartyRelations.save(output);
    KM_FUZZ_CHECK(output.getPos() == 83 && std::memcmp(output.getBuffer(), data, 83) == 0);
    km::gPartyRelations.reset();
    return 0;
}
