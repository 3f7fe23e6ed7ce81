// Fuzz target: the saved game event notifications. A refused chunk keeps the records and the
// lifetime as they were; a taken one saves back to exactly the bytes it read.
#include "FuzzTarget.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "objects/store/GameEvents.h"

#include <vector>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

// Serves both as a seed and as the state held before each load. Being non-empty with a set
// lifetime, it lets a refused load that changed anything show up.
km::CGameEvents Sample()
{
    km::CGameEvents events;
    events.setLifetime(20000);
    events.append({10, 20, -1, 2, 5, 1000});
    events.append({-1, -1, 66001, 1, 7, 1500});
    events.append({300, 400, -1, 3, 12, 9000});
    return events;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    km::_datastream saved(64);
    Sample().state_get(saved);
    seeds.emplace_back(reinterpret_cast<const char*>(saved.getBuffer()), static_cast<size_t>(saved.getPos()));
    km::_datastream empty(64);
    km::CGameEvents().state_get(empty);
    seeds.emplace_back(reinterpret_cast<const char*>(empty.getBuffer()), static_cast<size_t>(empty.getPos()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped, which also keeps the size within the int32_t cast below.
    if (size > (1u << 20))
        return 0;
    km::_exception::setErrorHook(IgnoreRaise);
    km::CGameEvents events = Sample();
    // A copy, not a reference, so it still holds the old records after state_set has run.
    const std::vector<km::GameEventRecord> before = events.records();
    km::_datastream in(data, static_cast<int32_t>(size));
    if (!events.state_set(in)) {
        KM_FUZZ_CHECK(events.records() == before);
        KM_FUZZ_CHECK(events.lifetime() == 20000);
    } else {
        km::_datastream again(64);
        events.state_get(again);
        // Compared with the bytes consumed, not with size, so trailing input is allowed: if 40 of
        // 50 bytes are read, 40 must be written.
        KM_FUZZ_CHECK(again.getPos() == in.getPos());
        KM_FUZZ_CHECK(again.equalsBlock(again.getPos(), data));
        for (const km::GameEventRecord& r : events.records()) {
            // The result is ignored; the call only has to cope with whatever record was loaded.
            int32_t x = 0, y = 0;
            (void)km::GameEventGetPos(r, x, y);
        }
        // Comes after the byte comparison, so whatever it does to the records cannot disturb that
        // check.
        events.expire();
    }
    km::_exception::setErrorHook(nullptr);
    return 0;
}
