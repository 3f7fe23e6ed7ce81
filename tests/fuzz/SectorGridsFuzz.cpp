// Fuzz target: the saved sector grids ("[sectors]"). A refused chunk leaves the grids as they were;
// a taken one saves again into an image that loads and saves back to itself.
#include "FuzzTarget.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"

#include <vector>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

std::vector<uint8_t> Image()
{
    km::_datastream out(4096);
    km::SaveSectorGrids(out);
    return {out.getBuffer(), out.getBuffer() + out.getPos()};
}

// A 600 x 300 map's grids with a member in a party grid and a counted entry.
void Prepare()
{
    static bool ready = false;
    if (!ready) {
        km::InitObjectStore();
        ready = true;
    }
    km::CreateGlobalSectorGrids(600, 300);
    km::_OBJECT* obj = km::MainObject(5);
    obj->uid = 1234;
    obj->goid = 42;
    obj->fX = 300.0f;
    obj->fY = 100.0f;
    km::GetSectorGrid(km::SECTORS_PARTY, 2).addObject(obj);
    km::GetSectorGrid(km::SECTORS_OBJECTS).addObjectRef(obj);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    Prepare();
    const std::vector<uint8_t> image = Image();
    seeds.emplace_back(reinterpret_cast<const char*>(image.data()), image.size());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    Prepare();
    const std::vector<uint8_t> before = Image();
    km::_datastream in(data, static_cast<int32_t>(size));
    if (!km::LoadSectorGrids(in)) {
        KM_FUZZ_CHECK(Image() == before);
        return 0;
    }
    const std::vector<uint8_t> taken = Image();
    km::_datastream again(taken.data(), static_cast<int32_t>(taken.size()));
    KM_FUZZ_CHECK(km::LoadSectorGrids(again));
    KM_FUZZ_CHECK(Image() == taken);
    return 0;
}
