// Fuzz target: the "[info]" reader of the saved-games list. A refused file leaves the list as it
// was; an accepted one appends exactly one record with bounded texts; what the writer wrote reads
// back equal.
#include "FuzzTarget.h"
#include "FuzzScratch.h"
#include "services/SavedGames.h"
#include "support/SaveInfoFixture.h"

#include <string>

namespace {

// The first seed and the baseline both use these values, so a change here must be matched in the
// texts the baseline checks below.
testsupport::SaveInfoFixture Fixture()
{
    testsupport::SaveInfoFixture f;
    f.name = "fuzz save";
    f.date = testsupport::SaveInfoFixture::Date{2026, 12, 14, 13, 7};
    // Reads back as "1h 01m": 3660 seconds at 2000 ticks a second.
    f.gameTick = 7320000;
    return f;
}

std::string WrittenBytes(const testsupport::SaveInfoFixture& fixture, const char* name)
{
    const std::string path = kmfuzz::ScratchFolder() + "/" + name;
    if (!fixture.write(path))
        KmFuzzFail(__FILE__, __LINE__, "the fixture writer failed");
    return kmfuzz::ReadAll(path);
}

// Compares field by field, so a field added to SavedGameInfo goes unchecked until it is listed
// here.
bool SameRecord(const SavedGameInfo& a, const SavedGameInfo& b)
{
    return a.strFileName == b.strFileName && a.strLevelFileName == b.strLevelFileName && a.strName == b.strName &&
           a.strDate == b.strDate && a.strTimePlayed == b.strTimePlayed && a.strVersion == b.strVersion;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(WrittenBytes(Fixture(), "seed1.sg"));
    // The second seed has no date, version or game tick, so mutants also start from a file without
    // these optional entries.
    testsupport::SaveInfoFixture bare;
    bare.date.reset();
    bare.version.reset();
    bare.gameTick.reset();
    seeds.push_back(WrittenBytes(bare, "seed2.sg"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The writer's own file reads back as written.
    static const SavedGameInfo baseline = [] {
        // Runs once, on the first input. The lambda returns a copy of the record, so the baseline
        // outlives the list, which is refilled for each input.
        const std::string path = kmfuzz::ScratchFolder() + "/baseline.sg";
        KM_FUZZ_CHECK(Fixture().write(path));
        g_SavedGames.clear();
        KM_FUZZ_CHECK(ReadSavedGameInfo(path.c_str()));
        KM_FUZZ_CHECK(g_SavedGames.size() == 1);
        const SavedGameInfo& info = g_SavedGames[0];
        KM_FUZZ_CHECK(info.strName == "fuzz save");
        KM_FUZZ_CHECK(info.strDate == "2026/12/14 13:07");
        KM_FUZZ_CHECK(info.strTimePlayed == "1h 01m");
        KM_FUZZ_CHECK(info.strVersion == "1.06");
        KM_FUZZ_CHECK(info.strLevelFileName == "levels\\l01");
        return info;
    }();

    const std::string path = kmfuzz::Write("input.sg", data, size);
    // Drops what the previous input appended and leaves one known record, so a new one must land
    // at index 1.
    g_SavedGames.assign(1, baseline);
    const bool listed = ReadSavedGameInfo(path.c_str());
    // Checked before the result is looked at, because neither a refused nor an accepted file may
    // alter an existing entry.
    KM_FUZZ_CHECK(SameRecord(g_SavedGames[0], baseline));
    if (!listed) {
        KM_FUZZ_CHECK(g_SavedGames.size() == 1);
        return 0;
    }
    KM_FUZZ_CHECK(g_SavedGames.size() == 2);
    const SavedGameInfo& info = g_SavedGames[1];
    // The name comes from the path handed in, not from the file's bytes, so it must match exactly
    // whatever the input holds.
    KM_FUZZ_CHECK(info.strFileName == path);
    KM_FUZZ_CHECK(info.strName.size() <= kSavedGameTextMax);
    KM_FUZZ_CHECK(info.strLevelFileName.size() <= kSavedGameTextMax);
    KM_FUZZ_CHECK(info.strVersion.size() <= kSavedGameTextMax);
    KM_FUZZ_CHECK(info.strDate.size() <= 30 && info.strTimePlayed.size() <= 20);
    return 0;
}
