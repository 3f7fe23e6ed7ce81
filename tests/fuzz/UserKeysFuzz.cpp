// Fuzz target: the key file "user.keys" and the shortcut set blocks inside it. A refused block
// leaves its set as it was; a loaded set writes as many bytes as it read and reads back equal.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "kmgen_lib/ByteCodec.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/ShortcutSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string SetBytes(const CShortcutSet& set)
{
    km::_membuffer m(128);
    set.save(m);
    return std::string(reinterpret_cast<const char*>(m.getBuffer()), static_cast<size_t>(m.getPos()));
}

// The scratch file, in the process's scratch folder (removed at exit).
const std::string& ScratchFile()
{
    static const std::string path = kmfuzz::ScratchFolder() + "/keys.bin";
    return path;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    SetDefaultKeyBindings();
    g_sLogMode = LOG_MODE_OFF;
    if (!SaveUserKeys(ScratchFile().c_str()))
        KmFuzzFail(__FILE__, __LINE__, "SaveUserKeys");
    seeds.push_back(kmfuzz::ReadAll(ScratchFile()));
    seeds.push_back(SetBytes(g_CursorShortcuts));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_sLogMode = LOG_MODE_OFF;
    // One block alone: refused means unchanged, loaded means it writes back what it read.
    SetDefaultKeyBindings();
    CShortcutSet set = g_CursorShortcuts;
    const std::string before = SetBytes(set);
    if (set.load(data, size)) {
        const std::string after = SetBytes(set);
        KM_FUZZ_CHECK(after.size() <= size);
        CShortcutSet back;
        KM_FUZZ_CHECK(back.load(reinterpret_cast<const uint8_t*>(after.data()), after.size()));
        KM_FUZZ_CHECK(SetBytes(back) == after);
    } else {
        KM_FUZZ_CHECK(SetBytes(set) == before);
    }
    // The whole file: every set ends either as its default or as a set that reads back.
    LoadUserKeys(kmfuzz::Write("keys.bin", data, size).c_str());
    for (CShortcutSet* s :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts, &g_ConfirmShortcuts}) {
        const std::string bytes = SetBytes(*s);
        CShortcutSet back;
        KM_FUZZ_CHECK(back.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        KM_FUZZ_CHECK(SetBytes(back) == bytes);
    }
    return 0;
}
