// The demo's unit pictures: every sprite set the item rows name loads from the written file through
// the game's reader, with a frame for each direction and walking step the rows promise, and the
// pictures show a body that turns with the direction.
#include "tools/DemoUnits.h"
#include "tools/ItemDbText.h"

#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/itemDb.h"
#include "support/TempDir.h"

#include "TestSourceDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Builds the item database from its text rows, writes the sprite file next to it in a temporary
// directory, and checks the unit pictures from two sides. One test follows every row of class 3
// from its sprite columns through the chunk file into a loaded CGfxSet, so rows, writer and reader
// must agree on set names, frame counts and anchor points. The other tests need no files and
// compare the drawn canvases pixel by pixel. The constants are the column numbers the rows are
// read by.
constexpr int16_t kSpriteFile = 160, kSpriteSets = 162, kDrawColumn = 242, kDeployDrawColumn = 243,
                  kClass = 98;

// The three products depend on SetUp's order: the text becomes tkdb.idb, that file is loaded into
// db, and the sprites go into the same directory, where load() looks for them.
class DemoUnitSprites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxPixelFormat(3); // keep 0555 as written
        std::string error;
        ASSERT_TRUE(demo::BuildItemDbFile(std::string(KM_TEST_SOURCE_DIR) + "/../../data/items/tkdb.txt",
                                          dir / "tkdb.idb", &error))
            << error;
        ASSERT_TRUE(db.load((dir / "tkdb.idb").c_str())) << db.getErrorText();
        ASSERT_TRUE(demo::WriteDemoUnits(dir.path(), &error)) << error;
    }
    // The pixel format is global to the process. GoogleTest runs TearDown even after a failed
    // ASSERT in SetUp, so later tests do not inherit format 3.
    void TearDown() override { SetGfxPixelFormat(2); }

    // Opens the file again on each call and returns false both when it cannot be opened and when
    // the named set does not load. The chunk file closes on return, while callers go on reading
    // the images in set.
    bool load(const char* name, CGfxSet& set)
    {
        km::CChunkFile file;
        return file.open((dir / "GFX/DemoUnits.tgc").c_str(), km::CChunkFile::kMemoryImage) &&
               LoadTGAsChunk(file, set, name, false);
    }

    testsupport::TempDir dir;
    km::CItemDb db;
};

// Pixels at least half opaque, as the writer keeps them.
int Opaque(const demo::Canvas& c)
{
    // Alpha is the top byte, so 0x80FFFFFF gives 128 and counts, while 0x7FFFFFFF gives 127 and
    // does not.
    int n = 0;
    for (const uint32_t p : c.pixels())
        n += (p >> 24) >= 128;
    return n;
}

} // namespace

TEST_F(DemoUnitSprites, EveryUnitRowDrawsSetsThatLoadWithAFrameForEachDirectionAndStep)
{
    // Counted so that the loop cannot pass by finding no unit rows at all.
    int units = 0;
    for (int16_t row = 0; row < db.getRowCount(); ++row) {
        if (db.getInt(row, kClass) != 3)
            continue;
        SCOPED_TRACE(db.getRowName(row));
        ++units;
        ASSERT_NE(db.getStringOrNull(row, kSpriteFile), nullptr) << "a unit without pictures";
        EXPECT_STREQ(db.getString(row, kSpriteFile), "DemoUnits.tgc");
        const km::CItemDbCell* sets = db.getCell(row, kSpriteSets);
        ASSERT_NE(sets, nullptr);
        // Each set takes five cells: name, layer, frame range, direction divisor and one this test
        // does not read. With 15 cells there are three sets, the last starting at cell 10.
        ASSERT_EQ(sets->getCount() % 5, 0);
        const int count = sets->getCount() / 5;
        std::set<int> layers;
        for (int m = 0; m < count; ++m) {
            const char* name = sets->getString(static_cast<int16_t>(5 * m));
            SCOPED_TRACE(name);
            layers.insert(sets->getInt(static_cast<int16_t>(5 * m + 1)));
            const km::CItemDbCell* range = sets->getElement(static_cast<int16_t>(5 * m + 2));
            ASSERT_NE(range, nullptr);
            ASSERT_EQ(range->getCount(), 2);
            // Both ends of the range belong to it: 0 to 4 is five frames.
            const int perDirection = range->getInt(1) - range->getInt(0) + 1;
            const int divisor = sets->getInt(static_cast<int16_t>(5 * m + 3));
            // Guards the division below. As an example, divisor 4 with five frames per direction
            // needs 32 / 4 * 5 = 40 frames, and the highest one asked for is 4 + 31 / 4 * 5 = 39.
            ASSERT_GT(divisor, 0);
            CGfxSet set;
            ASSERT_TRUE(load(name, set));
            // The drawing asks for frame step + (direction / divisor) * steps, direction 0-31.
            ASSERT_EQ(set.size(), 32 / divisor * perDirection);
            for (int i = 0; i < set.size(); ++i) {
                const PureGfx* image = set.get(i);
                ASSERT_NE(image, nullptr) << i;
                EXPECT_EQ(image->sWidth, demo::kUnitPictureSize);
                // The hot spot is the foot point with its sign turned. Being the same in every
                // set, it keeps shadow, body and party colour aligned when they are drawn at one
                // point.
                EXPECT_EQ(image->sHotX, -demo::kUnitFootX);
                EXPECT_EQ(image->sHotY, -demo::kUnitFootY);
            }
        }
        // Shadow, body and party colour; the draw columns (draw set 0, and 1 of a type that
        // deploys) name each set once, in order.
        EXPECT_EQ(layers, (std::set<int>{0, 1, 2}));
        const km::CItemDbCell* draw = db.getCell(row, kDrawColumn);
        ASSERT_NE(draw, nullptr);
        // Draw entries come in threes, led by the index of a sprite set. The deploy column may be
        // missing, which the loop condition allows for.
        std::vector<int> named;
        for (const km::CItemDbCell* column :
             {draw, static_cast<const km::CItemDbCell*>(db.getCell(row, kDeployDrawColumn))})
            for (int t = 0; column && t < column->getCount() / 3; ++t)
                named.push_back(column->getInt(static_cast<int16_t>(3 * t)));
        // Must stop the test on a mismatch, because the loop below indexes named up to count.
        ASSERT_EQ(static_cast<int>(named.size()), count);
        for (int t = 0; t < count; ++t)
            EXPECT_EQ(named[t], t);
    }
    EXPECT_EQ(units, 12);
}

TEST(DemoUnitPictures, TheBodyTurnsWithTheDirectionAndItsFeetMoveWhileItWalks)
{
    using demo::UnitLayer;
    for (const demo::UnitLook& look : demo::UnitLooks()) {
        SCOPED_TRACE(look.setPrefix);
        // Equal pictures collapse in a set, so its size is the number of different ones.
        // Directions are collected at step 0 and steps at direction 0, so only one thing varies in
        // each.
        std::set<std::vector<uint32_t>> directions, steps;
        for (int d = 0; d < demo::kUnitDirections; ++d)
            for (int s = 0; s < demo::kUnitWalkSteps; ++s)
                for (const UnitLayer layer : {UnitLayer::Shadow, UnitLayer::Body, UnitLayer::Party}) {
                    const demo::Canvas c = demo::UnitFrame(look, layer, d, s);
                    ASSERT_GT(Opaque(c), 8) << "direction " << d << ", step " << s << " is empty";
                    if (layer == UnitLayer::Body && s == 0)
                        directions.insert(c.pixels());
                    if (layer == UnitLayer::Body && d == 0)
                        steps.insert(c.pixels());
                    // The party layer is white, so the party colour tints it alone.
                    if (layer == UnitLayer::Party) {
                        for (const uint32_t p : c.pixels()) {
                            // Fainter pixels are skipped, as their colour is not held to the rule.
                            if ((p >> 24) >= 128) {
                                ASSERT_EQ(p & 0xFFFFFFu, 0xFFFFFFu);
                            }
                        }
                    }
                }
        EXPECT_EQ(directions.size(), static_cast<size_t>(demo::kUnitDirections));
        // Steps may share a picture, so three different ones are enough, whereas no two directions
        // may look alike.
        EXPECT_GE(steps.size(), 3u);
    }
}

// The artillery's deployment starts from its rolling picture and changes with every frame, so the
// switch animation shows in each direction.
TEST(DemoUnitPictures, TheDeploymentStartsFromTheRollingPictureAndChangesEveryFrame)
{
    using demo::UnitLayer;
    int deploying = 0;
    for (const demo::UnitLook& look : demo::UnitLooks()) {
        // Also keeps deployFrames - 1 below from becoming -1.
        if (look.deployFrames == 0)
            continue;
        SCOPED_TRACE(look.setPrefix);
        ++deploying;
        for (int d = 0; d < demo::kUnitDirections; ++d) {
            EXPECT_EQ(demo::DeployFrame(look, UnitLayer::Body, d, 0).pixels(),
                      demo::UnitFrame(look, UnitLayer::Body, d, 0).pixels())
                << d;
            std::set<std::vector<uint32_t>> frames;
            for (int f = 0; f < look.deployFrames; ++f)
                frames.insert(demo::DeployFrame(look, UnitLayer::Body, d, f).pixels());
            // Stricter than comparing neighbours: no picture may come back later in the sequence
            // either.
            EXPECT_EQ(frames.size(), static_cast<size_t>(look.deployFrames)) << d;
            EXPECT_GT(Opaque(demo::DeployFrame(look, UnitLayer::Body, d, look.deployFrames - 1)),
                      Opaque(demo::UnitFrame(look, UnitLayer::Body, d, 0)))
                << "deployed, the gun spreads its legs and plate";
        }
    }
    // Fails if every look was skipped above, which would otherwise pass unnoticed.
    EXPECT_EQ(deploying, 1);
}
