// Fuzz target: a save game's check and readers. A file the check refuses changes nothing; one it
// passes loads through every reader without a failure; our own save passes.
#include "FuzzTarget.h"
#include "FuzzScratch.h"
#include "app/SaveGame.h"
#include "services/GameClock.h"
#include "support/SaveGameFixture.h"

#include <string>

namespace {

std::string WrittenSave(const char* name)
{
    testsupport::ResetSaveState();
    testsupport::MakeSaveFixtureLevel();
    const std::string path = kmfuzz::ScratchFolder() + "/" + name;
    if (!SaveGame(path, "fuzz save"))
        KmFuzzFail(__FILE__, __LINE__, "SaveGame failed");
    testsupport::ResetSaveState();
    return kmfuzz::ReadAll(path);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(WrittenSave("seed.sg"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool baseline = [] {
        const std::string own = WrittenSave("baseline.sg");
        const std::string path = kmfuzz::Write("baseline-copy.sg", reinterpret_cast<const uint8_t*>(own.data()),
                                               own.size());
        KM_FUZZ_CHECK(testsupport::CheckAndReadSave(path));
        KM_FUZZ_CHECK(g_lGameTick == 123456);
        return true;
    }();
    (void)baseline;
    testsupport::ResetSaveState();
    g_lGameTick = 77;
    const std::string path = kmfuzz::Write("input.sg", data, size);
    km::CChunkFile f;
    std::string reason;
    const bool passed = f.open(path.c_str(), km::CChunkFile::kMemoryImage) && CheckSaveGame(f, reason);
    KM_FUZZ_CHECK(g_lGameTick == 77); // the check alone changes nothing
    if (passed)
        KM_FUZZ_CHECK(testsupport::CheckAndReadSave(path));
    testsupport::ResetSaveState();
    return 0;
}
