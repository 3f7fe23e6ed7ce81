// Min-tile tables: the build of a min-tile from its tile, global numbers, colours, conversions, marks.
#include "gfx/GfxUtility.h"
#include "map/MapTestSupport.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"

#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using namespace km;
using testsupport::TileSetFixture;

namespace {

// Checks how a tile's image, attribute words and cell attributes become min-tile records, and what
// is then done with those records: numbering across slots, mean colours, conversion to 4444,
// heights, marks and erasing. A tile points to its records by index, with kNoMinTile where there
// is none. TileSetFixture supplies tiles and a table; addImageTile creates and builds a tile in
// one step, while two tests build by hand to control the attribute words. MapTest sets display
// format 2 beforehand, so plain pixels gain the bit 0x8000 in the build unless a test picks
// another format.
class MinTiles : public maptest::MapTest
{
};

// One row gives the input of a build and the record expected from it. Where hasRecord is false,
// the fields after it are not looked at.
struct BuildCase
{
    const char* name;
    TileSetFixture::Kind kind;
    // Called with x and y inside the tile; null stands for an image of zero pixels.
    std::function<uint16_t(int, int)> pixel;
    // Signed, and stored in the low byte of the attribute word.
    int8_t height;
    uint32_t attrib;    // every cell attribute
    uint16_t extraWord; // further attribute word bits
    bool hasRecord;
    bool hasPixels;
    uint16_t flagsSet;   // bits the record must have
    uint16_t flagsClear; // bits it must not have
    uint16_t firstPixel; // record pixel 0 after the build (when it has pixels)
};

TEST_F(MinTiles, BuildOfOneMinTile)
{
    // The inner function holds v by value, since it is called long after solid has returned.
    auto solid = [](uint16_t v) { return [v](int, int) { return v; }; };
    // A zero 1555 pixel only costs the record MTF_OPAQUE. A non-zero one without the alpha bit is
    // also replaced by 0x7FFF and marked MTF_FIXED1555. For 4444, opaque means alpha 15: 0xF123
    // qualifies, 0x8123 does not. Plain 0x1234 becomes 0x9234 in the 1555 display format.
    const BuildCase cases[] = {
        {"empty without attributes", TileSetFixture::k0555, nullptr, 0, 0, 0, false, false, 0, 0, 0},
        {"empty with attributes", TileSetFixture::k0555, nullptr, 0, 0x20, 0, true, false,
         MTF_EMPTY | MTF_ATTRIBS, MTF_OPAQUE, 0},
        {"1555 opaque", TileSetFixture::k1555, solid(0x8123), 4, 0, 0, true, true, MTF_OPAQUE | MTF_1555,
         MTF_FIXED1555 | MTF_EMPTY, 0x8123},
        {"1555 with one zero pixel", TileSetFixture::k1555,
         [](int x, int y) { return uint16_t(x == 5 && y == 6 ? 0 : 0x8123); }, 4, 0, 0, true, true, MTF_1555,
         MTF_OPAQUE | MTF_FIXED1555, 0x8123},
        {"1555 pixel without the alpha bit", TileSetFixture::k1555,
         [](int x, int y) { return uint16_t(x == 0 && y == 0 ? 0x0123 : 0x8123); }, 4, 0, 0, true, true,
         MTF_1555 | MTF_FIXED1555, MTF_OPAQUE, 0x7FFF},
        {"height -113 with pixels", TileSetFixture::k0555, solid(0x1234), kNoHeight, 0, 0, true, true,
         MTF_EMPTY, MTF_OPAQUE, 0x9234},
        {"4444 opaque", TileSetFixture::k4444, solid(0xF123), 0, 0, 0, true, true, MTF_OPAQUE | MTF_4444, 0,
         0xF123},
        {"4444 translucent", TileSetFixture::k4444, solid(0x8123), 0, 0, 0, true, true, MTF_4444, MTF_OPAQUE,
         0x8123},
        {"no pixels of its own", TileSetFixture::k0555, solid(0x1234), 0, 0, MTF_NOPIXELS, true, false,
         MTF_NOPIXELS, 0, 0},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh set for each row, so the record number under test is 0 every time.
        TileSetFixture set;
        _TILE* tile = set.tiles.createTile(TILE_IMAGE, 32, 32, true);
        tile->image.reset(pureGfx_create(2, 32, 32, nullptr));
        for (int i = 0; i < kMinTilePixels; ++i)
            tile->image->pixels16()[i] = c.pixel ? c.pixel(i % 32, i / 32) : 0;
        // The cast to uint8_t stops the sign from spreading: -113 becomes 0x008F. Widened with its
        // sign it would be 0xFF8F and set every flag in the upper byte.
        tile->minTileAttribs[0] =
            static_cast<uint16_t>(c.kind | c.extraWord | static_cast<uint8_t>(c.height));
        for (uint32_t& cell : tile->cellAttribs)
            cell = c.attrib;
        set.table.buildTileMinTiles(tile, false, false);
        // A min-tile with neither pixels nor attributes takes no room in the table. Attributes
        // alone are enough for a record, but then without pixels.
        if (!c.hasRecord) {
            EXPECT_EQ(tile->minTileIndex[0], kNoMinTile);
            EXPECT_EQ(set.table.count, 0);
            continue;
        }
        ASSERT_EQ(tile->minTileIndex[0], 0);
        _MINTILE* record = set.table.at(0);
        ASSERT_NE(record, nullptr);
        // Comparing with the whole mask demands every listed bit, not just one of them.
        EXPECT_EQ(record->uFlags & c.flagsSet, c.flagsSet);
        EXPECT_EQ(record->uFlags & c.flagsClear, 0);
        EXPECT_EQ(record->sCacheSlot, -1);
        EXPECT_EQ(record->pPixels != nullptr, c.hasPixels);
        if (c.hasPixels) {
            EXPECT_EQ(record->pPixels[0], c.firstPixel);
        }
        EXPECT_EQ(record->ulCellAttribs[3], c.attrib);
        EXPECT_EQ(tile->sField18, 1);
    }
}

TEST_F(MinTiles, PlainPixelsTakeTheDisplayFormat)
{
    // Full green is 0x03E0 in 555. Format 1 shifts it up one bit to 0x07C0, format 2 adds 0x8000,
    // and formats 0 and 3 leave it as it is.
    const struct
    {
        int32_t format;
        uint16_t green;
    } cases[] = {{0, 0x03E0}, {1, 0x07C0}, {2, 0x83E0}, {3, 0x03E0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Must come before the tile is added, because the build converts the pixels.
        SetGfxPixelFormat(c.format);
        TileSetFixture set;
        set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, [](int, int) { return uint16_t(0x03E0); });
        ASSERT_NE(set.table.at(0), nullptr);
        EXPECT_EQ(set.table.at(0)->pPixels[100], c.green);
        EXPECT_TRUE(set.table.at(0)->uFlags & MTF_OPAQUE);
    }
}

TEST_F(MinTiles, GlobalNumbersAcrossSlots)
{
    // The lookup is given no slot count, so it needs an array of the full kTileSetSlots even
    // though two slots are filled.
    auto slots = std::make_unique<CMinTiles[]>(kTileSetSlots);
    TileSetFixture a, b;
    a.addImageTile(0, 0, 320, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    b.addImageTile(0, 0, 160, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    slots[0].takeFrom(a.table);
    slots[1].takeFrom(b.table);
    // Global numbers run on from slot to slot: 320 / 32 = 10 records make slot 1 start at 10, and
    // its 160 / 32 = 5 records end at 14.
    slots[1].first = slots[0].first + slots[0].count;
    ASSERT_EQ(slots[0].count, 10);
    ASSERT_EQ(slots[1].count, 5);
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(GetTilePtr(n, slots.get()), slots[0].at(n));
    // Number 12, for example, is record 12 - 10 = 2 of slot 1.
    for (int n = 10; n < 15; ++n)
        EXPECT_EQ(GetTilePtr(n, slots.get()), slots[1].at(n - 10));
    EXPECT_EQ(GetTilePtr(15, slots.get()), nullptr);
    EXPECT_EQ(GetTilePtr(-1, slots.get()), nullptr);
    slots[0].clear();
    slots[1].clear();
}

TEST_F(MinTiles, MeanColours)
{
    TileSetFixture set;
    // Record 0: bit 9 (no pixels); record 1: 1555 half opaque red, half zero; record 2: plain white.
    _TILE* t = set.tiles.createTile(TILE_IMAGE, 96, 32, true);
    t->image.reset(pureGfx_create(2, 96, 32, nullptr));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x)
            t->image->pixels16()[y * 96 + x] = x < 32 ? 0x1234 : x < 64 ? (y < 16 ? 0xFC00 : 0) : 0x7FFF;
    t->minTileAttribs = {MTF_NOPIXELS, MTF_1555, 0};
    set.table.buildTileMinTiles(t, false, false);
    ASSERT_EQ(set.table.count, 3);
    // Shifts the output: records 0 to 2 write colours 2 to 4, and colour 5 keeps its zero because
    // no record has that number.
    set.table.first = 2;
    uint32_t colours[6] = {};
    set.table.computeMeanColours(colours, 6);
    EXPECT_EQ(colours[2], 0x80000000u);
    // Alpha: trunc(0.5 x 512 x 255) / 1024 = 63; red: 512 x 248 / 1024 = 124.
    EXPECT_EQ(colours[3], 0x3F7C0000u);
    // Five-bit white is 31 in each channel, and 31 x 8 = 248 = 0xF8. A plain record counts as
    // fully opaque.
    EXPECT_EQ(colours[4], 0xFFF8F8F8u);
    EXPECT_EQ(colours[5], 0u);
}

TEST_F(MinTiles, ConvertAndCheck4444)
{
    TileSetFixture set;
    // Column 0 is transparent and the rest opaque white, so pixels 0 and 1 show both outcomes of
    // the conversion.
    set.addImageTile(0, 0, 32, 32, TileSetFixture::k1555,
                     [](int x, int) { return uint16_t(x == 0 ? 0 : 0xFFFF); });
    set.addImageTile(32, 0, 32, 32, TileSetFixture::k4444, [](int, int) { return uint16_t(0xF000); });
    set.table.convertTo4444();
    _MINTILE* converted = set.table.at(0);
    // The format bits must change together with the pixels, or the record would be read in the
    // wrong format.
    EXPECT_EQ(converted->uFlags & (MTF_1555 | MTF_4444), MTF_4444);
    EXPECT_EQ(converted->pPixels[0], 0);
    EXPECT_EQ(converted->pPixels[1], 0xFFFF);
    // Opaque black, 0xF000, gets the lowest blue bit and becomes 0xF001.
    set.table.check4444();
    EXPECT_EQ(set.table.at(1)->pPixels[0], 0xF001) << "visible black never reads as transparent";
}

TEST_F(MinTiles, LevelStartPreparation)
{
    auto slots = std::make_unique<CMinTiles[]>(kTileSetSlots);
    TileSetFixture a;
    a.addImageTile(0, 0, 32, 32, TileSetFixture::k1555, [](int, int) { return uint16_t(0xFFFF); });
    slots[3].takeFrom(a.table);
    // With first at 1, the slot's only record writes its mean colour to colours[1].
    slots[3].first = 1;
    uint32_t colours[3] = {};
    // The first call must leave the colours untouched, so it runs while they are still zero.
    hooks.dedicated = true;
    sMinTileTransparency = 1;
    PrepareMinTilesForLevel(slots.get(), colours, 3);
    EXPECT_EQ(colours[1], 0u) << "nothing on a dedicated server";
    hooks.dedicated = false;
    PrepareMinTilesForLevel(slots.get(), colours, 3);
    // This is a global, so it has to be put back for the tests that follow.
    sMinTileTransparency = 0;
    EXPECT_TRUE(slots[3].at(0)->uFlags & MTF_4444);
    // The four alpha bits are widened by 15 x 16 = 240, which is 0xF0 and not 0xFF.
    EXPECT_EQ(colours[1] >> 24, 0xF0u) << "4444 alpha 15 of every pixel";
    slots[3].clear();
}

TEST_F(MinTiles, LookupsHeightsMarksAndErase)
{
    TileSetFixture set;
    _TILE* image = set.addImageTile(
        0, 0, 64, 32, TileSetFixture::k0555, [](int x, int) { return uint16_t(x < 32 ? 0x1234 : 0); }, 7);
    // The reference tile has no picture of its own here: numbers and heights asked through it come
    // from the image tile, while marks stay in its own attribute words.
    _TILE* ref = set.tiles.makeReferenceTile(image);
    EXPECT_EQ(GetMinTileNumber(ref, 0, &set.tiles), 0);
    EXPECT_EQ(GetMinTileNumber(ref, 1, &set.tiles), kNoMinTile) << "the empty min-tile has no record";
    EXPECT_FALSE(IsMinTileEmpty(ref, 0, &set.table));
    EXPECT_TRUE(IsMinTileEmpty(ref, 1, &set.table));
    // 40 / 32 = 1 picks the second min-tile; x = 64 is the first column outside the 64 pixel
    // width.
    EXPECT_EQ(GetMinTileIndexAt(image, 40, 5), 1);
    EXPECT_EQ(GetMinTileIndexAt(image, 64, 5), -1);

    // Set through the reference, the height lands in the image tile, so its attribute word and the
    // shared record both gain MTF_BELOW.
    SetMinTileHeight(&set.tiles, ref, 0, -120);
    EXPECT_EQ(GetMinTileHeight(&set.tiles, image, 0), -120);
    EXPECT_TRUE(image->minTileAttribs[0] & MTF_BELOW);
    EXPECT_TRUE(set.table.at(0)->uFlags & MTF_BELOW) << "the record is refreshed";
    EXPECT_EQ(GetBelowGroundLevel(&set.tiles, image), 8);

    MarkMinTile(ref, 0, 1, &set.table);
    MarkMinTile(ref, 1, 1, &set.table);
    EXPECT_EQ(ref->minTileAttribs[0], MTF_SELECTED);
    EXPECT_EQ(ref->minTileAttribs[1], 0) << "an empty min-tile is never marked";

    // Fetched before the erase, since at(0) returns null afterwards and the address is needed to
    // check which record was uncached.
    _MINTILE* record = set.table.at(0);
    // Erasing clears all three places together: the table entry, the tile's index and the pixels
    // in the tile's image.
    EraseMinTile(image, &set.table, 0, false);
    EXPECT_EQ(set.table.at(0), nullptr);
    EXPECT_EQ(image->minTileIndex[0], kNoMinTile);
    EXPECT_EQ(image->image->pixels16()[0], 0);
    ASSERT_EQ(hooks.count("uncache"), 1);
    EXPECT_EQ(hooks.calls[0].pointer, record);

    // Drops earlier messages, so the one found below comes from getDataPtr. The tile has min-tiles
    // 0 and 1, so 2 is the first number out of range.
    hooks.lines.clear();
    EXPECT_EQ(CMinTiles::getDataPtr(image, 2), nullptr);
    EXPECT_TRUE(hooks.logged("CMinTiles::getDataPtr: sMinTileNr out of range: 2"));
}

TEST_F(MinTiles, CompareAndOwner)
{
    TileSetFixture set;
    // 0x4210 is 16 in each of the three channels. The first two min-tiles are that grey all over,
    // the third is red.
    _TILE* t = set.addImageTile(0, 0, 96, 32, TileSetFixture::k0555,
                                [](int x, int) { return uint16_t(x < 64 ? 0x4210 : 0x7C00); });
    EXPECT_TRUE(set.table.compare(0, 1));
    EXPECT_FALSE(set.table.compare(0, 2));
    // 1024 pixels of 16 each; the alpha bit added for the display adds nothing to the sum.
    EXPECT_EQ(set.table.channelSum(0, 0), 1024 * 16);
    // The owner comes back with the min-tile's position inside it. A record that no tile uses
    // gives a null tile.
    EXPECT_EQ(FindMinTileOwner(set.tiles, 2), std::make_pair(t, 2));
    EXPECT_EQ(FindMinTileOwner(set.tiles, 3).first, nullptr);
}

TEST(TileCellSet, BoundsRejectDuplicatesAndOutsiders)
{
    CTileCellSet set;
    set.add(1, 1);
    set.add(1, 1);
    EXPECT_EQ(set.cells().size(), 2u) << "without bounds every cell is kept";
    // Setting bounds also drops the cells held so far: only (1, 1) and (3, 3) are there at the
    // end. The upper corner belongs to the area, so (3, 3) is kept and (0, 4) refused.
    set.setBounds(0, 0, 3, 3);
    set.add(1, 1);
    set.add(1, 1);
    set.add(3, 3);
    set.add(0, 4);
    set.add(-1, 0);
    ASSERT_EQ(set.cells().size(), 2u);
    EXPECT_EQ(set.cells()[1].x, 3);
}

} // namespace
