// Fuzz target: the saved control groups ("[qs]"). Any record loads: exactly ten goids wait for the
// next frame, those of the record's first whole values and -1 for the rest; the next frame, with
// no objects in the world, leaves every group empty.
#include "FuzzTarget.h"
#include "control/ControlGroups.h"
#include "services/SaveGameStream.h"

#include <cstring>

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    SaveWriter out;
    for (int32_t goid : {17, -1, -1, -1, -1, 4242, -1, -1, -1, -1})
        out.i32(goid);
    seeds.emplace_back(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size());
    seeds.emplace_back(reinterpret_cast<const char*>(out.bytes.data()), 12);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::CControlGroups groups;
    SaveReader in(data, size);
    KM_FUZZ_CHECK(groups.load(in));
    KM_FUZZ_CHECK(groups.pending().size() == 10u);
    for (size_t i = 0; i < 10; ++i) {
        int32_t stored = -1;
        if ((i + 1) * 4 <= size)
            std::memcpy(&stored, data + i * 4, 4);
        KM_FUZZ_CHECK(groups.pending()[i] == stored);
    }
    groups.update(1);
    for (int32_t n = 0; n < km::CControlGroups::kGroups; ++n)
        KM_FUZZ_CHECK(groups.getFirstObjectId(n) == -1);
    return 0;
}
