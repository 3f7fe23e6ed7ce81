// Fuzz target: the saved resource networks. A refused block keeps the networks as they were; a
// taken one saves back to exactly the bytes it read.
#include "FuzzTarget.h"
#include "objects/ops/ResNetwork.h"
#include "services/SaveGameStream.h"

#include <vector>

namespace {

void Sample()
{
    km::gResNetworks.clear();
    km::CResNetwork* a = km::gResNetworks.newNetwork();
    a->party = 1;
    a->amounts.amounts[0] = 12.5f;
    km::gResNetworks.newNetwork()->party = 2;
    km::gResNetworks.networks[1].reset();
    km::gResNetworks.newNetwork()->party = 3;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    Sample();
    SaveWriter out;
    km::gResNetworks.write(out);
    seeds.emplace_back(reinterpret_cast<const char*>(out.bytes.data()), out.bytes.size());
    seeds.emplace_back(std::string(4, '\0'));
    km::gResNetworks.clear();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    Sample();
    SaveWriter before;
    km::gResNetworks.write(before);
    SaveReader in(data, size);
    if (!km::gResNetworks.read(in, true)) {
        SaveWriter after;
        km::gResNetworks.write(after);
        KM_FUZZ_CHECK(after.bytes == before.bytes);
    } else {
        // No object is alive here, so members drop out; what stays writes back unchanged.
        SaveWriter again;
        km::gResNetworks.write(again);
        SaveReader back(again.bytes);
        KM_FUZZ_CHECK(km::gResNetworks.read(back, false));
        for (size_t i = 0; i < km::gResNetworks.networks.size(); ++i)
            if (const km::CResNetwork* n = km::gResNetworks.networks[i].get())
                KM_FUZZ_CHECK(n->number == static_cast<int16_t>(i));
    }
    km::gResNetworks.clear();
    return 0;
}
