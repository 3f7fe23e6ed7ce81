// Dynamic gfx lists: "DynGFX.ini" sections, sprite archives into the sprite table, packing, unloading.
#include "gfx/GfxList.h"
#include "gfx/GfxUtility.h"
#include "gfx/MtuArchive.h"
#include "gfx/TGAUtility.h"
#include "services/Log.h"

#include "support/SpriteArchiveFixture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// Feeds small ini texts and generated sprite archives to the list loader and reads back list
// fields, sprite table slots and log lines. A section becomes a GfxList of archives with their
// entries; LoadNumberedGfxSet puts the frames of one archive into table slots addressed by plane
// and index; CompactAnimTab4GFXList packs them into a block, which UnloadGFXList needs before it
// will release anything. The sprite table, loader settings and log writer are global, so the
// fixture resets them around a test. The captured lines are global too, because the writer lambda
// captures nothing.
std::vector<std::string> g_log;

class GfxListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The image folder set below is a relative path, so the temporary directory has to be the
        // working directory. If this fails, the rest of SetUp and the test body are skipped.
        ASSERT_TRUE(dir.entered());
        g_log.clear();
        log_close();
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { g_log.emplace_back(text); });
        SetGfxPixelFormat(3); // keep 0555, so pixels read back as written
        SetImageFolder("GFX\\");
        SetGfxShadowMinification(1);
        GfxTab_clear();
    }
    void TearDown() override
    {
        GfxTab_clear();
        SetImageFolder("");
        log_setConsoleWriter(nullptr);
        log_close();
    }

    void writeArchive(const std::string& name, const std::vector<MtuEntrySource>& entries)
    {
        // Building the string from iterators keeps the zero bytes inside the binary image, which a
        // C string conversion would cut at.
        const auto image = testsupport::MtuImage(entries);
        dir.write("GFX/" + name, std::string(image.begin(), image.end()));
    }
    bool logged(const std::string& part) const
    {
        for (const auto& line : g_log)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Returns 0 for an empty slot, an image without data or a compressed stream holding nothing
    // but zeros. Test frames therefore need non-zero colours, or a missing image could not be told
    // from a loaded one.
    static uint16_t firstPixel(int32_t plane, int32_t index)
    {
        const PureGfx* image = GfxTab_get(plane, index);
        if (!image || !image->pData)
            return 0;
        if (!image->isCompressed())
            return image->pixels16()[0];
        // First opaque pixel of a compressed stream.
        uint16_t found = 0;
        // The callback has no way to stop the walk, so it keeps the first non-zero value and
        // ignores what follows.
        pureGfx_forEachCompressedPixel(const_cast<PureGfx*>(image), [&](uint16_t p) {
            if (!found)
                found = p;
        });
        return found;
    }

    testsupport::TempWorkDir dir;
};

struct ListCase
{
    const char* name;
    const char* section;
    std::vector<std::string> expectPrefixes; // in list order over all archives
};

TEST_F(GfxListTest, KeysAreReadInBlocksOfTwenty)
{
    // Key 20 opens the second block. Without Load4 the reader gives up the first block, loses
    // Load5 and resumes at Load20. The archive extension matters for the first key of a block:
    // notes.txt drops Load2 with it, while other.dat at Load21 is accepted. A repeat is judged by
    // archive, prefix, range, target and Data line, ignoring case and shadow type, so Load2 goes
    // and Load3 with its Data3 stays.
    const std::vector<ListCase> cases = {
        {"gap jumps to the next block",
         "[S]\nLoad1=a.mtu A 0 0 ANIM_MAP 0 NO_SHADOW\nLoad2=a.mtu B 0 0 ANIM_MAP 1 NO_SHADOW\n"
         "Load3=a.mtu C 0 0 ANIM_MAP 2 NO_SHADOW\nLoad5=a.mtu LOST 0 0 ANIM_MAP 3 NO_SHADOW\n"
         "Load20=b.MTU D 0 0 ANIM_MAP 4 NO_SHADOW\n",
         {"A", "B", "C", "D"}},
        {"a block whose first key names no archive is skipped whole",
         "[S]\nLoad1=notes.txt X 0 0 ANIM_MAP 0 NO_SHADOW\nLoad2=a.mtu Y 0 0 ANIM_MAP 0 NO_SHADOW\n"
         "Load20=a.mtu Z 0 0 ANIM_MAP 0 NO_SHADOW\nLoad21=other.dat W 0 0 ANIM_MAP 1 NO_SHADOW\n",
         {"Z", "W"}},
        {"a repeated key adds nothing",
         "[S]\nLoad1=a.mtu A 0 3 ANIM_MAP 0 NO_SHADOW\nLoad2=A.MTU a 0 3 ANIM_MAP 0 GROUNDSHADOW 1 1\n"
         "Load3=a.mtu A 0 3 ANIM_MAP 0 NO_SHADOW\nData3=ANIMNR,2,2\n",
         {"A", "A"}},
        {"keys of the last block end the list",
         "[S]\nLoad240=a.mtu A 0 0 ANIM_MAP 0 NO_SHADOW\nLoad241=a.mtu B 0 0 ANIM_MAP 1 NO_SHADOW\n"
         "Load260=a.mtu C 0 0 ANIM_MAP 2 NO_SHADOW\n",
         {"A", "B"}},
        {"another section is not read", "[T]\nLoad1=a.mtu A 0 0 ANIM_MAP 0 NO_SHADOW\n", {}},
    };
    for (const ListCase& c : cases) {
        GfxList list;
        // The lower-case name has to find the section written as [S].
        LoadGFXListFromText(list, "s", c.section);
        std::vector<std::string> prefixes;
        for (const auto& file : list.files)
            for (const auto& entry : file.entries)
                prefixes.push_back(entry.prefix);
        EXPECT_EQ(prefixes, c.expectPrefixes) << c.name;
    }
}

TEST_F(GfxListTest, LoadLinesFillTheEntryFields)
{
    GfxList list;
    // Plus sign, tab, comma and colon work as separators just like the space. A DataN line refines
    // the LoadN line of the same number; its unknown word BOGUS is skipped, and since ANIMNR is
    // absent there the animation period and step stay at 1.
    LoadGFXListFromText(list, "S",
                        "[S]\n"
                        "Load1=units.mtu+tank\t10,12 ANIM_TANK 3 FLYINGSHADOW 4 -5 LM3D_SETGROUP_SMOKE 7\n"
                        "Data1=FILENR:2:3, DELTAANIMNR,5,6, BOGUS,1,1\n"
                        "Load2=units.mtu shadow 0 1 ANIM_TANK 0 RENDERSHADOW4 ANIM_TANK 3 // comment\n"
                        "Load3=units.mtu alpha 0 1 NO_SUCH_BASE 0 ALPHA4 ANIM_MOUSE 2\n"
                        "Load4=units.mtu alpha2 0 1 ANIM_MAP 0 ALPHA4 ANIM_MOUSE 2 50 LM3D_NORMAL 1\n"
                        "Load5=units.mtu delta 0 1 ANIM_MAP 0 DELTA2 ANIM_MAP 0\n"
                        "Load6=units.mtu odd 0 1 ANIM_MAP 0 WHATEVER\n");
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].name, "UNITS.MTU");
    const auto& e = list.files[0].entries;
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].prefix, "TANK");
    EXPECT_EQ(e[0].sFirst, 10);
    EXPECT_EQ(e[0].sLast, 12);
    EXPECT_EQ(e[0].lIndex, 15360 + 3);
    EXPECT_EQ(e[0].sType, GFXT_FLYINGSHADOW);
    EXPECT_EQ(e[0].lShadow, 1);
    EXPECT_EQ(e[0].lFlying, 1);
    EXPECT_EQ(e[0].sShadowX, 4);
    EXPECT_EQ(e[0].sShadowY, -5);
    EXPECT_EQ(e[0].l3DLoadMode, 4);
    EXPECT_EQ(e[0].l3DLoadParam, 7);
    EXPECT_EQ(e[0].sFilePeriod, 2);
    EXPECT_EQ(e[0].sFileStep, 3);
    EXPECT_EQ(e[0].sDeltaPeriod, 5);
    EXPECT_EQ(e[0].sDeltaStep, 6);
    EXPECT_EQ(e[0].sAnimPeriod, 1);
    EXPECT_EQ(e[0].sAnimStep, 1);
    // Shadow and alpha lines name a second base and number, the sprite they belong to. It goes
    // into lSourceIndex, and the trailing // comment does not disturb it.
    EXPECT_EQ(e[1].lSourceIndex, 15360 + 3);
    EXPECT_EQ(e[1].l3DLoadMode, -1);
    // An unknown base name or treatment word gives -1 in its field, but the entry stays in the
    // list.
    EXPECT_EQ(e[2].lIndex, -1);
    EXPECT_EQ(e[2].lSourceIndex, 768 + 2);
    // ALPHA4 falls back to 100 when the number is left out; the next line gives 50.
    EXPECT_EQ(e[2].sParam, 100);
    EXPECT_EQ(e[3].sParam, 50);
    EXPECT_EQ(e[3].l3DLoadMode, 0);
    EXPECT_EQ(e[3].l3DLoadParam, 1);
    EXPECT_EQ(e[4].sParam, 3);
    EXPECT_EQ(e[4].sDeltaStep, 0);
    EXPECT_EQ(e[5].sType, -1);
}

TEST_F(GfxListTest, FrameWalkFollowsPeriodsAndSteps)
{
    struct WalkCase
    {
        const char* name;
        int16_t first, last, animPeriod, animStep, filePeriod, fileStep;
        std::vector<int32_t> indices;
        std::vector<int32_t> frames;
    };
    // The index grows by 1 inside an animation period and by the step at its end: with period 4
    // and step 5, index 3 is followed by 3 + 5 = 8, and 11 by 16. The frame number follows the
    // file period in the same way: from 1 with period 2 and step 4 it runs 1, 2, 6, 7, and the
    // next value, 11, lies past the last frame 8.
    const std::vector<WalkCase> cases = {
        {"ANIMNR period 4 step 5", 0, 9, 4, 5, 1, 1, {0, 1, 2, 3, 8, 9, 10, 11, 16, 17},
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"anim period 1 steps after every frame", 0, 3, 1, 3, 1, 1, {0, 3, 6, 9}, {0, 1, 2, 3}},
        {"file period 1 steps after every frame", 0, 6, 1, 1, 1, 3, {0, 1, 2}, {0, 3, 6}},
        {"file period 2", 1, 8, 1, 1, 2, 4, {0, 1, 2, 3}, {1, 2, 6, 7}},
        {"a period of 0 counts as 1", 0, 2, 0, 2, 0, 1, {0, 2, 4}, {0, 1, 2}},
        {"an empty range", 5, 4, 1, 1, 1, 1, {}, {}},
    };
    for (const WalkCase& c : cases) {
        GfxListEntry entry;
        entry.sFirst = c.first;
        entry.sLast = c.last;
        entry.sAnimPeriod = c.animPeriod;
        entry.sAnimStep = c.animStep;
        entry.sFilePeriod = c.filePeriod;
        entry.sFileStep = c.fileStep;
        std::vector<int32_t> indices, frames;
        GfxListEntry_walk(entry, [&](int32_t frame, int32_t index, int32_t, int32_t) {
            frames.push_back(frame);
            indices.push_back(index);
        });
        EXPECT_EQ(indices, c.indices) << c.name;
        EXPECT_EQ(frames, c.frames) << c.name;
    }
    // A file step of 0 would never leave the frame: the walk stops at one plane's worth of frames.
    GfxListEntry stuck;
    stuck.sFirst = 0;
    stuck.sLast = 1;
    stuck.sFileStep = 0;
    int32_t count = 0;
    GfxListEntry_walk(stuck, [&](int32_t, int32_t, int32_t, int32_t) { ++count; });
    EXPECT_EQ(count, GFXTAB_PLANE_SIZE);
}

TEST_F(GfxListTest, ArchiveFramesLandInTheirSlots)
{
    // Frame 3 is missing from the archive and takes the last entry; the last entry itself is
    // found only that way.
    auto entries = testsupport::MakeFrameEntries("UNIT", 0, 2, 0x100);
    entries.push_back({"ZLAST.TGA", testsupport::MakeTgaFrame(4, 4, 0x7777)});
    writeArchive("Units.MTU", entries);
    // ANIM_MAP stands for base 1024, so frame 2 of the first line lands at 1024 + 10 + 2. The same
    // frames go to three places to compare treatments: a shadow line also fills plane 1, and
    // UNCOMPRESSED keeps plain pixels.
    dir.write("DynGFX.ini", "[S]\nLoad1=units.mtu unit 0 3 ANIM_MAP 10 NO_SHADOW\n"
                            "Load2=units.mtu unit 0 1 ANIM_MAP 20 GROUNDSHADOW 0 0\n"
                            "Load3=units.mtu unit 0 0 ANIM_MAP 30 UNCOMPRESSED\n");
    GfxList list;
    LoadGFXList(list, "S");
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(LoadNumberedGfxSet(list.files[0]), 0);
    EXPECT_EQ(firstPixel(0, 1024 + 10), 0x100);
    EXPECT_EQ(firstPixel(0, 1024 + 12), 0x102);
    EXPECT_EQ(firstPixel(0, 1024 + 13), 0x7777);
    EXPECT_TRUE(GfxTab_get(0, 1024 + 10)->isCompressed());
    EXPECT_EQ(GfxTab_get(1, 1024 + 10), nullptr);
    ASSERT_NE(GfxTab_get(1, 1024 + 20), nullptr); // the ground shadow's mask
    EXPECT_FALSE(GfxTab_get(0, 1024 + 30)->isCompressed());
    EXPECT_EQ(firstPixel(0, 1024 + 30), 0x100);
}

TEST_F(GfxListTest, ShadowAlphaAndRefusedTreatments)
{
    auto entries = testsupport::MakeFrameEntries("S", 0, 1, 0x0000 + 0x2108);
    auto alpha = testsupport::MakeFrameEntries("A", 0, 1, 0x1000);
    entries.insert(entries.end(), alpha.begin(), alpha.end());
    auto sprites = testsupport::MakeFrameEntries("P", 0, 1, 0x300);
    entries.insert(entries.end(), sprites.begin(), sprites.end());
    // A closing entry is needed because the last one is not found by name, only used as the
    // fallback; without it P0001 would be in that position.
    entries.push_back({"END", testsupport::MakeTgaFrame(4, 4, 1)});
    writeArchive("fx.mtu", entries);
    // The shadow pictures come before the sprites they belong to: each shadow is built from its
    // picture alone.
    dir.write("DynGFX.ini", "[S]\nLoad1=fx.mtu S 0 1 ANIM_MAP 0 RENDERSHADOW4 ANIM_MAP 100\n"
                            "Load2=fx.mtu P 0 1 ANIM_MAP 100 NO_SHADOW\n"
                            "Load3=fx.mtu A 0 1 ANIM_MAP 200 ALPHA4 ANIM_MAP 100\n"
                            "Load4=fx.mtu P 0 1 ANIM_MAP 300 DELTA2 ANIM_MAP 100\n"
                            "Load5=fx.mtu P 0 1 NO_ANIM 0 NO_SHADOW\n");
    GfxList list;
    LoadGFXList(list, "S");
    LoadNumberedGfxSet(list.files[0]);
    // The shadow is stored under the index of its sprite, 1024 + 100, in plane 1, and the alpha
    // picture under the same index in plane 2. Plane 0 keeps the sprite itself.
    EXPECT_NE(GfxTab_get(1, 1124), nullptr);
    EXPECT_NE(GfxTab_get(1, 1125), nullptr);
    EXPECT_EQ(firstPixel(0, 1124), 0x300);
    ASSERT_NE(GfxTab_get(2, 1124), nullptr);
    EXPECT_EQ(firstPixel(2, 1125), 0x1001);
    EXPECT_EQ(GfxTab_get(0, 1024 + 300), nullptr);
    EXPECT_TRUE(logged("DELTA2"));
    EXPECT_TRUE(logged("targets index -255 outside the sprite table"));
}

TEST_F(GfxListTest, DamagedArchivesAreRefusedEntryByEntry)
{
    auto entries = testsupport::MakeFrameEntries("F", 0, 3, 0x200);
    entries.push_back({"LAST", testsupport::MakeTgaFrame(4, 4, 0x55)});
    std::vector<uint8_t> image = testsupport::MtuImage(entries);
    // Entry 1: name without its terminator; entry 2: data offset past the end of the file.
    std::fill(image.begin() + 4 + 264, image.begin() + 4 + 264 + 256, 'N');
    // The table starts after a 4-byte count and has 264 bytes per entry: 256 for the name, with
    // the data offset at byte 260, low byte first. The bytes written here make 0x7FFFFFFF, the
    // largest positive 32-bit value, so adding a size to it would overflow.
    const size_t offset2 = 4 + 2 * 264 + 260;
    image[offset2] = 0xFF;
    image[offset2 + 1] = 0xFF;
    image[offset2 + 2] = 0xFF;
    image[offset2 + 3] = 0x7F;
    dir.write("GFX/bad.mtu", std::string(image.begin(), image.end()));
    // A huge count: the table is cut short after the entries the file holds.
    std::vector<uint8_t> cut = testsupport::MtuImage(testsupport::MakeFrameEntries("G", 0, 1, 0x400));
    // The low two bytes of the count become 65535 while the file holds two entries.
    cut[0] = 0xFF;
    cut[1] = 0xFF;
    dir.write("GFX/cut.mtu", std::string(cut.begin(), cut.end()));
    dir.write("DynGFX.ini", "[S]\nLoad1=bad.mtu F 0 3 ANIM_MAP 0 NO_SHADOW\n"
                            "Load2=cut.mtu G 0 1 ANIM_MAP 10 NO_SHADOW\n"
                            "Load3=missing.mtu G 0 1 ANIM_MAP 20 NO_SHADOW\n"
                            "Load4=..\\escape.mtu G 0 1 ANIM_MAP 30 NO_SHADOW\n");
    GfxList list;
    LoadGFXList(list, "S");
    // The missing archive and the one outside the folder stay in the list; they are turned down at
    // loading, with a log line and no sprites.
    ASSERT_EQ(list.files.size(), 4u);
    for (const auto& file : list.files)
        LoadNumberedGfxSet(file);
    EXPECT_EQ(firstPixel(0, 1024), 0x200);
    // Frames 1 and 2 fall back to the last entry, whose name is not searched.
    EXPECT_EQ(firstPixel(0, 1025), 0x55);
    EXPECT_EQ(firstPixel(0, 1026), 0x55);
    EXPECT_EQ(firstPixel(0, 1027), 0x203);
    EXPECT_TRUE(logged("sprite archive 'BAD.MTU': entry 1 has an unterminated name"));
    EXPECT_TRUE(logged("sprite archive 'BAD.MTU': entry 2 ('F0002.tga') lies outside the file"));
    EXPECT_TRUE(logged("'CUT.MTU': the table of 65535 entries is cut short after entry"));
    EXPECT_TRUE(logged("sprite archive 'MISSING.MTU' could not be read"));
    EXPECT_TRUE(logged("'..\\ESCAPE.MTU' does not name a file inside the game folder"));
    EXPECT_EQ(firstPixel(0, 1035), 0x401);
    // The range spans the targets of both refused archives, 1024 + 20 and 1024 + 30 onwards.
    for (int32_t i = 1044; i < 1060; ++i)
        EXPECT_EQ(GfxTab_get(0, i), nullptr) << i;
}

TEST_F(GfxListTest, PackingAndUnloading)
{
    writeArchive("a.mtu", testsupport::MakeFrameEntries("F", 0, 2, 0x200));
    dir.write("DynGFX.ini", "[S]\nLoad1=a.mtu F 0 2 ANIM_MAP 0 GROUNDSHADOW 0 0\n"
                            "Load2=a.mtu F 0 1 NO_ANIM 0 NO_SHADOW\n");
    GfxList list;
    // Without a block the list stays as it is.
    LoadGFXList(list, "S");
    UnloadGFXList(list);
    EXPECT_TRUE(logged("[W] UnloadGFXList : no memblock to free...\n"));
    EXPECT_EQ(list.files.size(), 1u);

    LoadNumberedGfxSet(list.files[0]);
    // Only the three frames and their shadows count; the NO_ANIM entry adds nothing.
    const auto roundUp = [](size_t n) { return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t); };
    size_t expected = 0;
    for (int32_t plane = 0; plane < 2; ++plane)
        for (int32_t i = 1024; i <= 1026; ++i) {
            const PureGfx* image = GfxTab_get(plane, i);
            ASSERT_NE(image, nullptr);
            expected += roundUp(sizeof(PureGfx)) + roundUp(static_cast<size_t>(image->lSize));
        }
    CompactAnimTab4GFXList(list);
    EXPECT_EQ(list.lMemBlockSize, static_cast<int32_t>(expected));
    EXPECT_TRUE(logged("CompactAnimTab4GFXList needs: " + std::to_string(expected) + "\n"));
    // A slot given a new image after packing keeps it.
    PureGfx* replacement = pureGfx_create(2, 1, 1, nullptr);
    // The replacement does not belong to the packed block, so unloading has to leave slot 1026
    // alone while it empties the slots that still show packed images.
    GfxTab_set(0, 1026, replacement);
    // Cleared so that the two lines expected below are those of this unload and not the earlier
    // warning.
    g_log.clear();
    UnloadGFXList(list);
    EXPECT_EQ(g_log.size(), 2u);
    EXPECT_NE(g_log[0].find("UnloadGFXList frees : "), std::string::npos);
    EXPECT_EQ(g_log[1], "... Accumulated size: 0\n");
    EXPECT_EQ(GfxTab_get(0, 1024), nullptr);
    EXPECT_EQ(GfxTab_get(1, 1024), nullptr);
    EXPECT_EQ(GfxTab_get(0, 1026), replacement);
    EXPECT_TRUE(list.files.empty());
    EXPECT_EQ(list.lMemBlockSize, 0);
}

TEST_F(GfxListTest, AnUnsetShadowMinificationHalvesTheShadows)
{
    writeArchive("s.mtu", testsupport::MakeFrameEntries("F", 0, 0, 0x200, 8));
    dir.write("DynGFX.ini", "[S]\nLoad1=s.mtu F 0 0 ANIM_MAP 0 GROUNDSHADOW 0 0\n");
    struct Case
    {
        int32_t setting;
        int16_t shadowWidth; // shrunk, plus a one-pixel border on each side
    };
    // The 8-pixel picture is divided by the setting and gets 2 pixels of border: 8 / 1 + 2 = 10
    // and 8 / 4 + 2 = 4. Zero and negative settings count as 2, hence 8 / 2 + 2 = 6.
    for (const Case c : {Case{0, 6}, Case{-4, 6}, Case{1, 10}, Case{4, 4}}) {
        SetGfxShadowMinification(c.setting);
        GfxList list;
        LoadGFXList(list, "S");
        LoadNumberedGfxSet(list.files[0]);
        ASSERT_NE(GfxTab_get(1, 1024), nullptr);
        EXPECT_EQ(GfxTab_get(1, 1024)->sWidth, c.shadowWidth) << c.setting;
    }
}

TEST_F(GfxListTest, ArchiveWriterRefusesWhatTheFormatCannotHold)
{
    std::string error;
    std::vector<uint8_t> image;
    // The name field has 256 bytes including the terminator, so 256 characters are one too many.
    EXPECT_FALSE(BuildMtuArchive({{std::string(256, 'x'), {}}}, image, &error));
    EXPECT_NE(error.find("does not fit"), std::string::npos);
    ASSERT_TRUE(BuildMtuArchive(testsupport::MakeFrameEntries("R", 0, 1), image, &error));
    CMtuArchive archive;
    ASSERT_TRUE(archive.parse(image, "r"));
    EXPECT_EQ(archive.storedCount(), 2);
    EXPECT_EQ(archive.validCount(), 2);
    EXPECT_EQ(archive.findFrame("R0000"), 0);
    EXPECT_EQ(archive.findFrame("R0000.TGA"), 0);
    // A name that is not found gives the last entry, here index 1 of two, and no error value. A
    // caller cannot tell from the result that the frame was missing; the extension may be left out
    // of the name.
    EXPECT_EQ(archive.findFrame("NONE"), 1);
    size_t size = 0;
    ASSERT_NE(archive.entryData(1, &size), nullptr);
    EXPECT_EQ(size, testsupport::MakeTgaFrame(4, 4, 0x101).size());
}

} // namespace
