// Fuzz target: sprite archives (".MTU") and "DynGFX.ini" sections. The first byte picks the reader.
// An archive's table answers only inside the file and loading it fills only the slots its list
// names; a section read twice into one list adds nothing the second time.
#include "FuzzScratch.h"
#include "GfxFuzzSupport.h"
#include "gfx/GfxList.h"
#include "gfx/MtuArchive.h"
#include "gfx/TGAUtility.h"
#include "support/SpriteArchiveFixture.h"

#include <filesystem>
#include <unistd.h>

namespace {

// The parity of the first byte sends the rest down one of two paths. The archive path parses the
// bytes in memory, then stores them as the file this list names, loads its numbered sets into the
// global GfxTab and compares the filled slots with those the list permits. The section path takes
// the bytes as list text and reads it twice. World runs before both, because it sets the working
// directory and the image folder. GfxTab outlives an input, so the archive path clears it before
// and after use.
constexpr const char kList[] = "[S]\n"
                               "Load1=fuzz.mtu F 0 5 ANIM_MAP 0 GROUNDSHADOW 1 1\n"
                               "Load2=fuzz.mtu F 0 3 ANIM_MAP 10 RENDERSHADOW4 ANIM_MAP 0\n"
                               "Load3=fuzz.mtu G 0 3 ANIM_MAP 20 ALPHA4 ANIM_MAP 0\n"
                               "Data3=ANIMNR,2,3\n"
                               "Load4=fuzz.mtu F 1 2 ANIM_MAP 30 UNCOMPRESSED\n";

void World()
{
    // The initialiser of the static runs on the first call and not again, so the folder is changed
    // once per process.
    static const bool done = [] {
        kmfuzz::GfxWorld();
        std::filesystem::create_directories(kmfuzz::ScratchFolder() + "/GFX");
        KM_FUZZ_CHECK(chdir(kmfuzz::ScratchFolder().c_str()) == 0);
        SetImageFolder("GFX\\");
        return true;
    }();
    (void)done;
}

// Marks the permitted slots first and then looks for a filled one outside them. A permitted slot
// that stays empty is no failure, since a damaged archive may deliver fewer frames than the list
// asks for.
bool TouchedOnlyListedSlots(const GfxList& list)
{
    std::vector<bool> allowed(GFXTAB_PLANES * GFXTAB_PLANE_SIZE, false);
    for (const GfxListFile& file : list.files)
        for (const GfxListEntry& entry : file.entries)
            GfxListEntry_walk(entry, [&](int32_t, int32_t index, int32_t k, int32_t) {
                // Both the target and the source position count: a source index of 10 at step 2
                // permits 12, in each plane. Positions outside the table are dropped before they
                // can index the vector.
                for (int32_t at : {index, entry.lSourceIndex + k})
                    if (GfxTab_isIndex(at))
                        for (int32_t plane = 0; plane < GFXTAB_PLANES; ++plane)
                            allowed[static_cast<size_t>(plane * GFXTAB_PLANE_SIZE + at)] = true;
            });
    for (size_t slot = 0; slot < allowed.size(); ++slot)
        if (GfxTab[slot] && !allowed[slot])
            return false;
    return true;
}

void FuzzArchive(const uint8_t* data, size_t size)
{
    CMtuArchive archive;
    if (archive.parse(std::vector<uint8_t>(data, data + size), "fuzz")) {
        KM_FUZZ_CHECK(archive.validCount() <= archive.storedCount());
        // Asks one position before the table and one behind it: with 5 stored entries i runs from
        // -1 to 5, and data may come back for 0 to 4.
        for (int32_t i = -1; i <= archive.storedCount(); ++i) {
            size_t n = 0;
            if (archive.entryData(i, &n)) {
                KM_FUZZ_CHECK(i >= 0 && i < archive.storedCount());
                KM_FUZZ_CHECK(n >= MTU_MIN_ENTRY_DATA && n <= size);
            }
        }
        const int32_t found = archive.findFrame("F0000");
        KM_FUZZ_CHECK(found >= -1 && found < archive.storedCount());
    }
    // The file is written even when the parse above refused the bytes, so the loader meets broken
    // archives too.
    kmfuzz::Write("GFX/fuzz.mtu", data, size);
    GfxList list;
    LoadGFXListFromText(list, "S", kList);
    GfxTab_clear();
    for (const GfxListFile& file : list.files)
        LoadNumberedGfxSet(file);
    // The check stands before compaction and unloading, while the table is still as the loader
    // left it.
    KM_FUZZ_CHECK(TouchedOnlyListedSlots(list));
    CompactAnimTab4GFXList(list);
    UnloadGFXList(list);
    GfxTab_clear();
}

// Sums over the files, so an entry added twice to a file already in the list is noticed as well as
// a new file.
size_t EntryCount(const GfxList& list)
{
    size_t n = 0;
    for (const GfxListFile& file : list.files)
        n += file.entries.size();
    return n;
}

void FuzzSection(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    GfxList list;
    LoadGFXListFromText(list, "S", text);
    const size_t entries = EntryCount(list);
    for (const GfxListFile& file : list.files) {
        KM_FUZZ_CHECK(!file.name.empty());
        // Entries and keys are parallel lists; a difference in length would pair entries with the
        // wrong keys.
        KM_FUZZ_CHECK(file.entries.size() == file.keys.size());
        for (const GfxListEntry& entry : file.entries) {
            int32_t frames = 0;
            // Counting the steps shows that the walk ends and covers no more than one plane.
            GfxListEntry_walk(entry, [&](int32_t, int32_t, int32_t, int32_t) { ++frames; });
            KM_FUZZ_CHECK(frames <= GFXTAB_PLANE_SIZE);
        }
    }
    LoadGFXListFromText(list, "S", text);
    KM_FUZZ_CHECK(EntryCount(list) == entries);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    auto entries = testsupport::MakeFrameEntries("F", 0, 5, 0x100);
    const auto more = testsupport::MakeFrameEntries("G", 0, 3, 0x300, 6);
    entries.insert(entries.end(), more.begin(), more.end());
    const auto image = testsupport::MtuImage(entries);
    // The count form of the constructor is needed for the zero byte, as a plain literal would end
    // at it. Even 0 selects the archive path, odd 1 the section path.
    seeds.push_back(std::string(1, '\0') + std::string(image.begin(), image.end()));
    seeds.push_back(std::string(1, '\1') + kList);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World();
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        FuzzArchive(data + 1, size - 1);
    else
        FuzzSection(data + 1, size - 1);
    return 0;
}
