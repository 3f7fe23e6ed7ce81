// Fuzz target: level ini files as the level list, the level settings and the party start
// resources read them. Texts stay within their 255 characters, numbers within int32, the list
// holds the level once; values read are what the ini writer stores and reads back.
#include "FuzzScratch.h"
#include "map/Level.h"
#include "map/MapHooks.h"
#include "platform/FileSystem.h"
#include "platform/ProfileFile.h"

#include <cstring>
#include <string>

using namespace km;

namespace {

struct QuietHooks : MapHooks
{
    void logLine(const char*) override {}
};

void Prepare()
{
    static const bool done = [] {
        static QuietHooks hooks;
        SetMapHooks(&hooks);
        platform::MakeFolder(kmfuzz::ScratchFolder() + "/Levels");
        platform::SetCurrentFolder(kmfuzz::ScratchFolder());
        GetLevelHooks().currentLevel = [] { return std::string("level"); };
        GetLevelHooks().addResources = [](int16_t party, const CPrice& price) {
            KM_FUZZ_CHECK(party >= 1 && party <= 8);
            for (float amount : price.amounts)
                KM_FUZZ_CHECK(amount >= -2147483648.0f && amount <= 2147483648.0f);
        };
        return true;
    }();
    (void)done;
}

std::string Seed(const char* const (&keys)[2][2], const char* name)
{
    const std::string file = kmfuzz::ScratchFolder() + "/seed.ini";
    std::remove(file.c_str());
    platform::ProfileWriteString(file, "General", "Name", name);
    for (const auto& kv : keys)
        platform::ProfileWriteString(file, "General", kv[0], kv[1]);
    return kmfuzz::ReadAll(file);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    Prepare();
    const char* const a[2][2] = {{"MaxTechPoints", "120"}, {"ResourcesParty3", "G500 R200"}};
    const char* const b[2][2] = {{"script", "Levels\\m1.script"}, {"ChipOccurence", "-7"}};
    seeds.push_back(Seed(a, "Arena"));
    seeds.push_back(Seed(b, "Mission"));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Prepare();
    if (size > 65536)
        return 0;
    kmfuzz::Write("Levels/level.ini", data, size);
    gMaxTechPoints = 5;
    LoadLevelIni("level");
    KM_FUZZ_CHECK(std::strlen(gLevelScript) < 256 && std::strlen(gLevelViewableGroups) < 256);
    KM_FUZZ_CHECK(gLevelPath == "Levels\\level");
    const int32_t points = gMaxTechPoints;
    const std::string script = gLevelScript;
    LoadLevelPartyResources();
    int32_t count = 0;
    BuildLevelList("Levels\\", count);
    KM_FUZZ_CHECK(count == 1 && std::strcmp(gLevelIds[0], "level") == 0 && std::strlen(gLevelNames[0]) < 256);
    ClearLevelList();

    // What was read, written back through the ini writer, reads the same.
    const std::string file = kmfuzz::ScratchFolder() + "/Levels/level.ini";
    std::remove(file.c_str());
    platform::ProfileWriteString(file, "General", "MaxTechPoints", std::to_string(points).c_str());
    platform::ProfileWriteString(file, "General", "script", script.c_str());
    gMaxTechPoints = 0;
    LoadLevelIni("level");
    KM_FUZZ_CHECK(gMaxTechPoints == points);
    // A value the reader unquoted would be unquoted again; such values are not written back.
    const bool quoted = script.size() >= 2 && (script.front() == '"' || script.front() == '\'') &&
                        script.back() == script.front();
    if (!quoted)
        KM_FUZZ_CHECK(script == gLevelScript);
    return 0;
}
