// Tile set files: round trips through SaveTileSet, legacy record forms, damaged records, backups.
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "map/MapTestSupport.h"
#include "map/MinTiles.h"
#include "map/TileBones.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"

#include "support/TempDir.h"
#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace km;
using testsupport::LegacyTileSetWriter;
using testsupport::TileSetFixture;

namespace {

// These tests write tile set files, read them back and compare the result with the set in memory
// or with expected values. Whole sets go out through the fixture's save, while LegacyTileSetWriter
// puts together by hand the old and damaged records that a save would not produce. Reading goes
// through load, which also fills the min-tile table, bones, references and groups, or through
// CTiles::load when just the tiles matter. Later tests leave the files aside and check how
// references, choices and aliases resolve and how renumbering carries links along. Each test works
// in its own temporary directory, so the fixed file names do not collide.
class TileSetFile : public maptest::MapTest
{
protected:
    std::string path(const char* name) const { return dir.path() + "/" + name; }

    // Loads everything the file holds into a fresh set.
    bool load(const std::string& file, TileSetFixture& into, bool keepImages = true)
    {
        return LoadTileSet(file.c_str(), &into.tiles, &into.table, keepImages, &into.bones, &into.references,
                           &into.groups);
    }

    testsupport::TempDir dir;
};

// The OR with 0x0421 sets the lowest bit of each 5-bit channel and the mask keeps bit 15 clear, so
// no pixel is zero. Pixel (3, 2) gives 17, or 0x0011, and becomes 0x0431.
uint16_t Pattern0555(int x, int y)
{
    return static_cast<uint16_t>(((x * 5 + y) & 0x7FFF) | 0x0421);
}

// The top nibble, which is alpha in 4444, is kept at F, and the final 1 keeps the colour part from
// being zero. Pixel (2, 1) gives 5 and becomes 0xF005.
uint16_t Pattern4444(int x, int y)
{
    return static_cast<uint16_t>(0xF000 | ((x + y * 3) & 0x0FFF) | 1);
}

// The data of the sub-chunk of the n-th "[tile]".
std::vector<uint8_t> TileChunk(const std::string& file, int n, const char* sub)
{
    CChunkFile f;
    std::vector<uint8_t> out;
    // The tile records are the sub-chunks of "[TSTiles]", so the walk has to step down one level
    // before it can count them. A file that fails here yields an empty vector, which a caller sees
    // as size 0.
    if (!f.open(file.c_str(), CChunkFile::kMemoryImage) || !f.findChunk("[TSTiles]") || !f.gotoSubChunk())
        return out;
    // The result of each step is not checked, so n has to be smaller than the number of tile
    // chunks in the file.
    for (int i = 0; i < n; ++i)
        f.gotoNextChunk();
    // With a null sub the position stays on the tile chunk and its own record is returned.
    // Otherwise the search goes one level deeper, and a missing sub-chunk gives an empty vector.
    if (sub && (!f.gotoSubChunk() || !f.findChunk(sub)))
        return out;
    out.resize(static_cast<size_t>(f.getChunkDataSize()));
    if (!out.empty())
        f.readChunkData(static_cast<int32_t>(out.size()), out.data());
    return out;
}

// The chunk order in the file follows the order of creation: three image tiles at 0 to 2, then the
// reference at 3, the choice at 4 and the alias at 5. The TileChunk calls below rely on these
// positions, so a tile added in between shifts them.
TEST_F(TileSetFile, SavedSetOfEveryKindLoadsBackEqual)
{
    TileSetFixture set;
    // One tile for each pixel format, with different sizes and a positive or negative value in the
    // argument after the pattern, so that mixed-up fields show. The attribute function marks a
    // single cell, which makes a swap of x and y visible.
    _TILE* plain = set.addImageTile(0, 0, 64, 64, TileSetFixture::k0555, Pattern0555, 10,
                                    [](int x, int y) { return x == 1 && y == 2 ? 0x80000000u : 0u; });
    _TILE* alpha1 = set.addImageTile(64, 0, 32, 64, TileSetFixture::k1555, testsupport::OpaquePattern, -5);
    _TILE* alpha4 = set.addImageTile(0, 64, 64, 32, TileSetFixture::k4444, Pattern4444, 3);
    // Fields that the fixture does not need for a valid tile are given distinct values here, so a
    // field dropped by the writer or the reader fails the comparison below.
    plain->boneColumn(0) = 1;
    plain->boneRow(0) = 0;
    std::strcpy(plain->szText2, "second");
    plain->kept[7] = 0x5A;
    plain->ulFlags = 0x07000020;
    // The 64 x 64 tile has four min-tiles of 32 x 32, so the reference tile gets four entries.
    // Entry 1 is turned to another tile and entry 2 is emptied, which leaves used and unused
    // entries side by side.
    _TILE* ref = set.tiles.makeReferenceTile(plain);
    // Index 1 is valid because the 32 x 64 target has two min-tiles.
    ref->refs[1] = _MTREF{alpha1->lNumber, 1, 0, alpha1, 0};
    ref->refs[2] = _MTREF{};
    ref->setCircleAt(0, 2);
    ref->setCircleAt(1, 1);
    // This mark is set so that the check after loading can show that it does not come back.
    ref->minTileAttribs[0] = MTF_SELECTED;
    _TILE* choice = set.tiles.makeChoiceTile(*plain);
    choice->lChoiceCount = 2;
    choice->lChoices[0] = plain->lNumber;
    choice->lChoices[1] = alpha4->lNumber;
    // The current choice is the second one, so a reader that fell back to entry 0 would resolve to
    // the wrong tile.
    choice->lChoiceCurrent = 1;
    _TILE* alias = set.tiles.makeAliasTile(alpha1);
    set.bones.add(plain->lNumber, 0, alpha1->lNumber, 3);
    set.references.add(plain->lNumber, 0, alpha1->lNumber, 3);
    set.references.add(alpha4->lNumber, 2, alpha1->lNumber, 3);

    const std::string file = path("set.tsn");
    ASSERT_TRUE(set.save(file));
    // The first save finds no earlier file, so there is nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(path("backup.tsn")));
    // The bytes have to be read before the second save replaces the file, as they are what the
    // backup is compared with.
    const std::string first = testsupport::ReadFile(file);
    ASSERT_TRUE(set.save(file));
    EXPECT_EQ(testsupport::ReadFile(path("backup.tsn")), first) << "the backup is the file as it was";

    // Stored sizes by type, and the pointer slot of a reference in use written as 1.
    EXPECT_EQ(TileChunk(file, 0, nullptr).size(), 352u);
    EXPECT_EQ(TileChunk(file, 3, nullptr).size(), 168u);
    EXPECT_EQ(TileChunk(file, 4, nullptr).size(), 228u);
    EXPECT_EQ(TileChunk(file, 5, nullptr).size(), 160u);
    const std::vector<uint8_t> refs = TileChunk(file, 3, "[mtRefs]");
    ASSERT_EQ(refs.size(), 4u * kMtRefSize);
    // The slot lies at byte 8 of each entry. Entry 0 still points at its tile, while entry 2, at 2
    // * kMtRefSize, was emptied above and holds 0. An address would mean nothing in a later run,
    // so the slot serves as an in-use mark and the reader finds the tile by number.
    EXPECT_EQ(bytes::getU32(refs.data() + 8), 1u);
    EXPECT_EQ(bytes::getU32(refs.data() + 2 * kMtRefSize + 8), 0u);

    TileSetFixture back;
    ASSERT_TRUE(load(file, back));
    ASSERT_EQ(back.tiles.tiles.size(), set.tiles.tiles.size());
    // The alias was created last and holds the highest number, so the next free number is one
    // above it.
    EXPECT_EQ(back.tiles.nextNumber, alias->lNumber + 1);
    for (const auto& original : set.tiles.tiles) {
        SCOPED_TRACE(original->lNumber);
        // The two sets hold different objects, so tiles are matched by number and never by
        // address.
        _TILE* t = back.tiles.findByNumber(original->lNumber);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->sType, original->sType);
        EXPECT_EQ(t->ulFlags, original->ulFlags);
        EXPECT_EQ(t->sX, original->sX);
        EXPECT_EQ(t->sWidth, original->sWidth);
        EXPECT_EQ(t->sHeight, original->sHeight);
        EXPECT_EQ(std::memcmp(t->sBones, original->sBones, sizeof t->sBones), 0);
        if (t->sType == TILE_IMAGE) {
            EXPECT_STREQ(t->szText1, original->szText1);
            EXPECT_STREQ(t->szText2, original->szText2);
            EXPECT_EQ(std::memcmp(t->kept, original->kept, sizeof t->kept), 0);
            EXPECT_EQ(t->cellAttribs, original->cellAttribs);
            EXPECT_EQ(t->minTileAttribs, original->minTileAttribs);
            ASSERT_TRUE(t->image);
            EXPECT_EQ(
                std::memcmp(t->image->pData, original->image->pData, static_cast<size_t>(t->image->lSize)),
                0);
            EXPECT_EQ(t->sField18, original->sField18) << "min-tile records built";
        } else if (t->sType == TILE_REFERENCE) {
            ASSERT_EQ(t->refs.size(), original->refs.size());
            for (size_t i = 0; i < t->refs.size(); ++i) {
                EXPECT_EQ(t->refs[i].lTile, original->refs[i].lTile);
                EXPECT_EQ(t->refs[i].sIndex, original->refs[i].sIndex);
                // The original's pointer leads into the other set. The expected value is therefore
                // the loaded tile with the same number, or null where the original entry was
                // empty.
                EXPECT_EQ(t->refs[i].pTile, original->refs[i].pTile
                                                ? back.tiles.findByNumber(original->refs[i].lTile)
                                                : nullptr);
            }
            EXPECT_EQ(t->circles, original->circles);
            EXPECT_EQ(t->minTileAttribs, std::vector<uint16_t>(4, 0)) << "marks are not taken";
        } else if (t->sType == TILE_CHOICE) {
            EXPECT_EQ(t->lChoiceCount, 2);
            EXPECT_EQ(t->lChoiceCurrent, 1);
            // Choice 1 names the 4444 tile, so this covers both the list of choices and the
            // current index.
            EXPECT_EQ(back.tiles.resolve(t), back.tiles.findByNumber(alpha4->lNumber));
        } else {
            EXPECT_EQ(back.tiles.resolve(t), back.tiles.findByNumber(alpha1->lNumber));
        }
    }
    ASSERT_EQ(back.bones.bones.size(), 1u);
    // The bone was added from the first tile's side and is looked up here from the other end, so
    // the search has to match a pair in either order. The result is its index, 0.
    EXPECT_EQ(back.bones.find(alpha1->lNumber, 3, plain->lNumber, 0), 0);
    EXPECT_EQ(back.references.maxVertexId, 1);
    EXPECT_EQ(back.references.vertexOfPoint(alpha4->lNumber, 2), 1);
    EXPECT_EQ(back.table.count, set.table.count);
}

// Five stored forms of the same reference tile have to load alike. Tile 7 is 64 x 32 and so has
// two entries: the first is in use and names min-tile 1 of tile 1, the second names tile 1 too but
// is not marked as in use.
TEST_F(TileSetFile, LegacyReferenceForms)
{
    // Image tile 1 (64 x 32, no sub-chunks: loaded without images) is the target of every reference.
    _TILE image;
    image.sType = TILE_IMAGE;
    image.sWidth = 64;
    image.sHeight = 32;
    image.lNumber = 1;
    std::vector<uint8_t> imageRecord(352);
    WriteTileRecord(image, imageRecord.data());

    struct Case
    {
        const char* name;
        size_t recordSize;
        size_t refStride; // 0: old 5276-byte layout
        // The reader has to tell the entry size from the chunk size. For two entries 24 bytes mean
        // 12 each and 32 bytes mean 16 each. With 4 extra bytes the chunk has 28, which fits
        // neither, and the entries are still expected at a stride of 12.
        size_t extraBytes;
    };
    const Case cases[] = {{"164-byte record", 164, 12, 0},
                          {"168-byte record", 168, 12, 0},
                          {"mtRefs of count x 16", 168, 16, 0},
                          {"mtRefs of another size", 168, 12, 4},
                          {"5276-byte record", 5276, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = LegacyTileSetWriter::referenceRecord(7, 64, 32);
        // This cuts or zero-pads the record to the length of the form under test.
        record.resize(c.recordSize, 0);
        std::vector<std::pair<std::string, std::vector<uint8_t>>> subs;
        if (c.refStride == 0) {
            // In the old layout the entries lie inside the record itself, 16 bytes apart from
            // offset 1180, so the second one starts at 1196. No sub-chunks are written for this
            // form.
            LegacyTileSetWriter::putRef(record.data() + 1180, 1, 1, true);
            LegacyTileSetWriter::putRef(record.data() + 1196, 1, 0, false);
        } else {
            std::vector<uint8_t> refs(2 * c.refStride + c.extraBytes, 0);
            LegacyTileSetWriter::putRef(refs.data(), 1, 1, true);
            LegacyTileSetWriter::putRef(refs.data() + c.refStride, 1, 0, false);
            // The attributes are stored as 0x8000 for both min-tiles, low byte first, and are
            // expected to read as zero. The circles are expected to be kept.
            subs = {
                {"[mtAttribs]", {0x00, 0x80, 0x00, 0x80}}, {"[mtRefs]", refs}, {"[mtCircles]", {0x21, 0, 0}}};
        }
        const std::string file = path("legacy.tsn");
        ASSERT_TRUE(LegacyTileSetWriter(file).tile(imageRecord).tile(record, subs).close());

        CTiles tiles;
        ASSERT_TRUE(tiles.load(file.c_str(), false, nullptr));
        _TILE* ref = tiles.findByNumber(7);
        ASSERT_NE(ref, nullptr);
        ASSERT_EQ(ref->refs.size(), 2u);
        EXPECT_EQ(ref->refs[0].pTile, tiles.findByNumber(1));
        EXPECT_EQ(ref->refs[0].sIndex, 1);
        // The entry names an existing tile, so it is the in-use mark and not the number that
        // decides whether a pointer is set.
        EXPECT_EQ(ref->refs[1].pTile, nullptr) << "a reference not in use stays unresolved";
        EXPECT_EQ(ref->minTileAttribs, std::vector<uint16_t>(2, 0));
        // The old form has no "[mtCircles]" chunk, so its circles stay at 0.
        EXPECT_EQ(ref->circles[0], c.refStride == 0 ? 0 : 0x21);
        // The next number follows the highest one in the file, 7, and not the count of two tiles.
        EXPECT_EQ(tiles.nextNumber, 8);
    }
}

// The inline array has room for 256 entries: 1180 + 256 * 16 is exactly 5276, the record size. A
// larger tile must not make the reader go past the end of the record.
TEST_F(TileSetFile, OldLayoutTakesAtMost256References)
{
    std::vector<uint8_t> record = LegacyTileSetWriter::referenceRecord(2, 576, 512); // 288 min-tiles
    record.resize(5276, 0);
    // Each entry stores its own position as the index, so entry 255 proves that the last slot, at
    // offset 5260, was read. The tile refers to itself, which spares the file a second tile.
    for (int i = 0; i < 256; ++i)
        LegacyTileSetWriter::putRef(record.data() + 1180 + i * 16, 2, static_cast<int16_t>(i), true);
    const std::string file = path("old.tsn");
    ASSERT_TRUE(LegacyTileSetWriter(file).tile(record).close());
    CTiles tiles;
    ASSERT_TRUE(tiles.load(file.c_str(), false, nullptr));
    _TILE* ref = tiles.findByNumber(2);
    ASSERT_NE(ref, nullptr);
    // The list is sized by the tile, 18 x 16 min-tiles, and not by what the record could hold.
    ASSERT_EQ(ref->refs.size(), 288u);
    EXPECT_EQ(ref->refs[255].sIndex, 255);
    EXPECT_TRUE(ref->refs[256].isEmpty());
}

// A 32 x 96 tile has three min-tiles, one above the other. Without stored attributes their heights
// come from the row and fall by 8 each time: 12, 4, -4. The below-ground flag is set in the record
// and has to be clear once the tile is loaded.
TEST_F(TileSetFile, DefaultHeightsWithoutMinTileAttributes)
{
    _TILE image;
    image.sType = TILE_IMAGE;
    image.sWidth = 32;
    image.sHeight = 96;
    image.lNumber = 3;
    image.ulFlags = TF_BELOWGROUND;
    std::vector<uint8_t> record(352);
    WriteTileRecord(image, record.data());
    const std::string file = path("heights.tsn");
    ASSERT_TRUE(LegacyTileSetWriter(file).tile(record).close());
    CTiles tiles;
    ASSERT_TRUE(tiles.load(file.c_str(), false, nullptr));
    _TILE* t = tiles.findByNumber(3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(GetMinTileHeight(&tiles, t, 0), 12);
    EXPECT_EQ(GetMinTileHeight(&tiles, t, 1), 4);
    EXPECT_EQ(GetMinTileHeight(&tiles, t, 2), -4);
    EXPECT_EQ(t->ulFlags & TF_BELOWGROUND, 0u);
}

TEST_F(TileSetFile, DamagedRecordsAreSkippedWithAReport)
{
    TileSetFixture set;
    set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, Pattern0555);
    const std::string good = path("good.tsn");
    ASSERT_TRUE(set.save(good));
    // The damaged cases are built from parts of a valid file, so each record is wrong only in the
    // way its name tells.
    const std::vector<uint8_t> tga = TileChunk(good, 0, "[tga]");
    const std::vector<uint8_t> record = TileChunk(good, 0, nullptr);

    // Width and height are 16-bit values at offsets 12 and 14 of the record.
    auto withSize = [&](int16_t w, int16_t h) {
        std::vector<uint8_t> r = record;
        bytes::putI16(r.data() + 12, w);
        bytes::putI16(r.data() + 14, h);
        return r;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> record;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> subs;
        const char* report;
    };
    // The huge size is 1023 * 32 on each side, so it is positive and a multiple of 32, and just
    // its extent can be the reason to refuse it. The short record begins with type 3, a choice
    // tile, and ends after 4 bytes. 200 bytes is none of the reference record sizes that load,
    // which are 164, 168 and 5276.
    const Case cases[] = {
        {"width not a multiple of 32", withSize(48, 32), {{"[tga]", tga}}, "has the size 48 x 32"},
        {"negative height", withSize(32, -32), {{"[tga]", tga}}, "has the size 32 x -32"},
        {"huge tile", withSize(32736, 32736), {{"[tga]", tga}}, "has the size"},
        {"image of another size", withSize(64, 32), {{"[tga]", tga}}, "does not match its size"},
        {"no image", record, {}, "has no image"},
        {"min-tile attributes of another size",
         record,
         {{"[tga]", tga}, {"[minTileAttribs]", {0, 0, 0, 0}}},
         "do not match its 1 min-tiles"},
        {"short choice record", std::vector<uint8_t>{3, 0, 0, 0}, {}, "has 4 bytes"},
        {"reference record of 200 bytes",
         [] {
             std::vector<uint8_t> r = LegacyTileSetWriter::referenceRecord(9, 32, 32);
             r.resize(200);
             return r;
         }(),
         {},
         "reference tile record of 200 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines of the previous case would otherwise satisfy the check for this one.
        hooks.lines.clear();
        const std::string file = path("bad.tsn");
        // An intact tile follows the damaged one. The load still returns true, and finding tile 5
        // shows that the reader moved on to the right chunk.
        std::vector<uint8_t> other = LegacyTileSetWriter::referenceRecord(5, 32, 32);
        ASSERT_TRUE(LegacyTileSetWriter(file).tile(c.record, c.subs).tile(other).close());
        TileSetFixture back;
        ASSERT_TRUE(load(file, back));
        EXPECT_EQ(back.tiles.tiles.size(), 1u) << "the damaged record is skipped, the next one read";
        EXPECT_NE(back.tiles.findByNumber(5), nullptr);
        ASSERT_TRUE(hooks.logged(c.report)) << (hooks.lines.empty() ? "" : hooks.lines[0]);
        EXPECT_TRUE(hooks.logged("[E] " + file));
    }
}

// A 32 x 32 tile has four cell attributes of 32 bits, but the chunk holds 8 bytes, which is just
// the values 1 and 2. The missing two become 0 both in the tile and in its min-tile record in the
// table.
TEST_F(TileSetFile, ShortCellAttributesReadAsZero)
{
    TileSetFixture set;
    set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, Pattern0555);
    const std::string good = path("good.tsn");
    ASSERT_TRUE(set.save(good));
    const std::string file = path("short.tsn");
    ASSERT_TRUE(LegacyTileSetWriter(file)
                    .tile(TileChunk(good, 0, nullptr),
                          {{"[tga]", TileChunk(good, 0, "[tga]")}, {"[attribs]", {1, 0, 0, 0, 2, 0, 0, 0}}})
                    .close());
    TileSetFixture back;
    ASSERT_TRUE(load(file, back));
    ASSERT_EQ(back.tiles.tiles.size(), 1u);
    EXPECT_EQ(back.tiles.tiles[0]->cellAttribs, (std::vector<uint32_t>{1, 2, 0, 0}));
    EXPECT_EQ(back.table.at(0)->ulCellAttribs[3], 0u);
}

TEST_F(TileSetFile, ChoiceAndAliasChainsResolveSafely)
{
    CTiles tiles;
    _TILE* image = tiles.createTile(TILE_IMAGE, 32, 32, true);
    _TILE* choice = tiles.makeChoiceTile(*image);
    choice->lChoiceCount = 1;
    choice->lChoices[0] = image->lNumber;
    EXPECT_EQ(tiles.resolve(choice), image);
    // With one choice, 0 is the only valid index. -1 and 1 lie just outside it, and 17 lies beyond
    // the 16 choices a tile may have.
    for (int32_t current : {-1, 1, 17}) {
        choice->lChoiceCurrent = current;
        EXPECT_EQ(tiles.resolve(choice), nullptr) << current;
    }
    choice->lChoiceCurrent = 0;
    // The current index and its entry are valid here, so the count alone makes the tile
    // unresolvable.
    choice->lChoiceCount = 17;
    EXPECT_EQ(tiles.resolve(choice), nullptr) << "more than 16 choices";

    // A choice naming an alias that names the choice again.
    _TILE* alias = tiles.createTile(TILE_ALIAS, 32, 32, true);
    // This closes a ring from choice to alias and back to the choice. Resolving has to notice it
    // and give null, as following the links would never end.
    alias->lAliasTarget = choice->lNumber;
    choice->lChoiceCount = 1;
    choice->lChoices[0] = alias->lNumber;
    EXPECT_EQ(tiles.resolve(alias), nullptr);
    EXPECT_EQ(ResolveMinTile(choice, 0, &tiles).first, nullptr);
    // The override leads out of the ring: the choice goes to the alias, and the alias now goes to
    // the image.
    alias->setOverride(image->lNumber);
    EXPECT_EQ(tiles.resolve(choice), image) << "the override number wins over the target";

    // A reference whose index lies outside the referenced tile is empty.
    _TILE* ref = tiles.createTile(TILE_REFERENCE, 32, 32, true);
    // The 32 x 32 image has a single min-tile, so index 1 is one past its end although the pointer
    // itself is good.
    ref->refs[0] = _MTREF{image->lNumber, 1, 0, image, 0};
    EXPECT_EQ(ResolveMinTile(ref, 0, &tiles).first, nullptr);
    EXPECT_EQ(GetMinTileNumber(ref, 0, &tiles), kNoMinTile);
    ref->refs[0].sIndex = 0;
    EXPECT_EQ(ResolveMinTile(ref, 0, &tiles).first, image);
    // Freeing the target leaves the reference without a pointer to it.
    tiles.deleteTile(image);
    EXPECT_EQ(ref->refs[0].pTile, nullptr);
    EXPECT_EQ(ResolveMinTile(ref, 0, &tiles).first, nullptr);
}

// The save fails after the first one has succeeded, so there is a good file to lose. Its bytes
// must be unchanged afterwards.
TEST_F(TileSetFile, FailedSaveKeepsTheOldFile)
{
    TileSetFixture set;
    set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, Pattern0555);
    const std::string file = path("kept.tsn");
    ASSERT_TRUE(set.save(file));
    const std::string before = testsupport::ReadFile(file);
    set.tiles.tiles[0]->image->uFormat = PGA_FORMAT16BIT | PGA_FORMAT0565; // the image writer refuses it
    EXPECT_FALSE(set.save(file));
    EXPECT_EQ(testsupport::ReadFile(file), before);
    // The two files are the set and the backup. The first save makes no backup, so the backup
    // comes from the failed save, which got that far before the image was refused.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2u) << "the set and its backup, no temporary file left";
    EXPECT_FALSE(
        SaveTileSet((dir.path() + "/missing/set.tsn").c_str(), &set.tiles, nullptr, nullptr, nullptr));
}

// The backup replaces the file name and keeps the directory, with either kind of separator. A bare
// name stays without a directory.
TEST(TileSetBackup, LiesBesideTheFile)
{
    EXPECT_EQ(TileSetBackupPath("set.tsn"), "backup.tsn");
    EXPECT_EQ(TileSetBackupPath("Maps\\Sets\\set.tsn"), "Maps\\Sets\\backup.tsn");
    EXPECT_EQ(TileSetBackupPath("/tmp/x/set.tsn"), "/tmp/x/backup.tsn");
}

TEST_F(TileSetFile, MissingFileAndMissingTilesChunk)
{
    CTiles tiles;
    // This tile is there beforehand so that the checks can show that even a failed load empties
    // the set.
    tiles.createTile(TILE_IMAGE, 32, 32, true);
    EXPECT_FALSE(tiles.load(path("none.tsn").c_str(), false, nullptr));
    EXPECT_TRUE(tiles.tiles.empty());
    const std::string file = path("empty.tsn");
    // A readable file without "[TSTiles]" counts as an empty set and not as an error, and
    // numbering starts again at 1.
    ASSERT_TRUE(LegacyTileSetWriter(file).top("[Other]", {1, 2}).close());
    EXPECT_TRUE(tiles.load(file.c_str(), false, nullptr));
    EXPECT_TRUE(tiles.tiles.empty());
    EXPECT_EQ(tiles.nextNumber, 1);
}

TEST_F(TileSetFile, RenumberingKeepsEveryReference)
{
    TileSetFixture set;
    _TILE* a = set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, Pattern0555);
    _TILE* b = set.addImageTile(32, 0, 32, 32, TileSetFixture::k0555, Pattern0555);
    _TILE* ref = set.tiles.makeReferenceTile(b);
    _TILE* alias = set.tiles.makeAliasTile(a);
    set.bones.add(a->lNumber, 0, b->lNumber, 1);
    set.references.add(b->lNumber, 1, a->lNumber, 0);
    // The four tiles have the numbers 1 to 4. Base 1 moves them to 2 to 5, which makes 6 the next
    // number. Bones and references store tile numbers too, so both tables are passed in to be
    // changed in the same step.
    set.tiles.renumberFromBase(&set.bones, 1, &set.references);
    EXPECT_EQ(a->lNumber, 2);
    EXPECT_EQ(b->lNumber, 3);
    EXPECT_EQ(ref->refs[0].lTile, 3);
    EXPECT_EQ(ref->refs[0].pTile, b);
    EXPECT_EQ(alias->lAliasTarget, 2);
    EXPECT_EQ(set.bones.find(2, 0, 3, 1), 0);
    EXPECT_EQ(set.references.vertexOfPoint(3, 1), 0);
    EXPECT_EQ(set.tiles.nextNumber, 6);
    // Compacting closes the gap at the bottom, so the tiles are 1 to 4 again and 5 is next. It is
    // given neither table, so the checks after it look at the tiles only.
    set.tiles.compactNumbers();
    EXPECT_EQ(a->lNumber, 1);
    EXPECT_EQ(alias->lAliasTarget, 1);
    EXPECT_EQ(set.tiles.nextNumber, 5);
}

} // namespace
