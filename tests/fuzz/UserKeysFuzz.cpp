// Fuzz target: the key file "user.keys" and the shortcut set blocks inside it. A refused block
// leaves its set as it was; a loaded set writes as many bytes as it read and reads back equal.
#include "FuzzTarget.h"
#include "kmgen_lib/ByteCodec.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/ShortcutSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string SetBytes(const CShortcutSet& set)
{
    km::_membuffer m(128);
    set.save(m);
    return std::string(reinterpret_cast<const char*>(m.getBuffer()), static_cast<size_t>(m.getPos()));
}

const std::string& ScratchFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/km-fuzz-keys-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            KmFuzzFail(__FILE__, __LINE__, "mkstemp");
        close(fd);
        std::atexit([] { std::remove(ScratchFile().c_str()); });
        return std::string(name);
    }();
    return path;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    SetDefaultKeyBindings();
    g_sLogMode = LOG_MODE_OFF;
    if (!SaveUserKeys(ScratchFile().c_str()))
        KmFuzzFail(__FILE__, __LINE__, "SaveUserKeys");
    FILE* f = std::fopen(ScratchFile().c_str(), "rb");
    std::string bytes;
    char buffer[4096];
    size_t n;
    while (f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    if (f)
        std::fclose(f);
    seeds.push_back(bytes);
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
    FILE* f = std::fopen(ScratchFile().c_str(), "wb");
    KM_FUZZ_CHECK(f != nullptr);
    KM_FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
    LoadUserKeys(ScratchFile().c_str());
    for (CShortcutSet* s :
         {&g_GameShortcuts, &g_CursorShortcuts, &g_ModifierQueryShortcuts, &g_ConfirmShortcuts}) {
        const std::string bytes = SetBytes(*s);
        CShortcutSet back;
        KM_FUZZ_CHECK(back.load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        KM_FUZZ_CHECK(SetBytes(back) == bytes);
    }
    return 0;
}
