// Tile drawing in the editor views: shade codes, min-tiles row by row, the editor frames.
#include "map/MapTestSupport.h"
#include "map/TileActionData.h"
#include "map/TileDrawing.h"
#include "map/TileGroupPreview.h"
#include "map/TileGroups.h"

#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace km;
using testsupport::TileSetFixture;

namespace {

// Records every drawing operation as one text line.
class RecordingTarget : public MapDrawTarget
{
public:
    // Taken from a field so that a test can switch to another zoom by assigning scale before it
    // draws.
    float viewScale() override { return scale; }
    void drawMinTileShaded(_MINTILE* tile, int32_t x, int32_t y, int16_t shade, float) override
    {
        // The low byte of uFlags is how the tests recognise a min-tile: the number passed last to
        // addImageTile turns up here, so 3 is recorded as "tile 3".
        add("tile " + std::to_string(tile->uFlags & 0xFF) + " " + std::to_string(x) + "," +
            std::to_string(y) + " shade " + std::to_string(shade));
    }
    // The grid's values and size are left out of the record; only its position is kept.
    void drawValueGrid(const uint32_t*, int32_t, int32_t, int32_t x, int32_t y, float) override
    {
        add("grid " + std::to_string(x) + "," + std::to_string(y));
    }
    void setColor(uint32_t argb) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "colour %08X", argb);
        add(text);
    }
    void setDrawMode(int32_t mode) override { add("mode " + std::to_string(mode)); }
    void setLineWidth(int32_t width) override { add("width " + std::to_string(width)); }
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        add("rect " + box(x1, y1, x2, y2));
    }
    void drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        add("frame " + box(x1, y1, x2, y2));
    }
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        add("line " + box(x1, y1, x2, y2));
    }
    // Shares the four-number format of the boxes, so a circle of radius 15 at (132, 0) reads
    // "circle 132,0,15,0" with a filler 0 at the end.
    void drawCircle(int32_t x, int32_t y, int32_t r) override { add("circle " + box(x, y, r, 0)); }
    void setMinTileShadeOverride(int16_t code) override { add("override " + std::to_string(code)); }

    std::vector<std::string> ops;
    float scale = 1.0f;

private:
    static std::string box(int32_t a, int32_t b, int32_t c, int32_t d)
    {
        return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d);
    }
    void add(std::string op) { ops.push_back(std::move(op)); }
};

class TileDrawing : public maptest::MapTest
{
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        SetMapDrawTarget(&target);
    }
    // The global must let go of target before the fixture is destroyed, or later drawing would go
    // through a dangling pointer.
    void TearDown() override
    {
        SetMapDrawTarget(nullptr);
        MapTest::TearDown();
    }
    RecordingTarget target;
};

TEST_F(TileDrawing, TileWithShadeCodeAndEditorFrames)
{
    TileSetFixture set;
    // With the flags used below, position (70, 40) is snapped down to the 32-pixel grid, so
    // everything is drawn from (64, 32).
    _TILE* tile = set.addImageTile(70, 40, 64, 32, TileSetFixture::k0555, testsupport::OpaquePattern, 3);
    // The top byte carries the shade code: 0x2A is 42, the shade expected for both min-tiles.
    tile->ulFlags = 0x2A000000u | TF_SELECTED | TF_MARK1 | TF_BELOWGROUND;
    // Index 1 is the right-hand min-tile of this 64 x 32 tile, so just the cell at (96, 32) gets a
    // selection frame of its own.
    tile->minTileAttribs[1] |= MTF_SELECTED;
    DrawTile(&set.tiles, tile, -1, -1, TDF_FRAME | TDF_MARKS);
    // The order is part of the check, since later operations paint over earlier ones. The filled
    // rectangle comes before the min-tiles, each min-tile is followed by its own marker, and the
    // frames come last. The first marker is centred at (80, 60), 16 right and 28 down from the
    // corner of its min-tile.
    const std::vector<std::string> expected = {"colour FF200000",
                                               "rect 64,32,128,64",
                                               "tile 3 64,32 shade 42",
                                               "colour FF202080",
                                               "mode 111",
                                               "rect 79,59,81,61",
                                               "tile 3 96,32 shade 42",
                                               "colour FF202080",
                                               "mode 111",
                                               "rect 111,59,113,61",
                                               "colour FF400000",
                                               "frame 96,32,128,64",
                                               "width 1",
                                               "mode 111",
                                               "colour FF808000",
                                               "frame 64,32,128,64",
                                               "width 5",
                                               "colour FFFF00FF",
                                               "frame 64,32,128,64",
                                               "colour FF008000",
                                               "width 1",
                                               "frame 64,32,128,64",
                                               "mode 111",
                                               "frame 64,32,128,64"};
    EXPECT_EQ(target.ops, expected);
    EXPECT_EQ(gMinTileShade, 0) << "the shade code goes back to 0";

    target.ops.clear();
    // The other flags stay set, so the empty record shows that TF_HIDDEN wins over selection,
    // marks and the requested frame.
    tile->ulFlags |= TF_HIDDEN;
    DrawTile(&set.tiles, tile, -1, -1, TDF_FRAME);
    EXPECT_TRUE(target.ops.empty()) << "a hidden tile is not drawn";
}

TEST_F(TileDrawing, ChoicesReferencesAndForcedShade)
{
    TileSetFixture set;
    _TILE* image = set.addImageTile(0, 0, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern, 9);
    // The reference tile stands for the image: drawing it has to end at min-tile 9 of the image.
    _TILE* ref = set.tiles.makeReferenceTile(image);
    ref->ulFlags = 0;
    _TILE* choice = set.tiles.makeChoiceTile(*image);
    choice->ulFlags = TF_SHADE88 | TF_MARK1;
    // With a single entry the choice can only fall on ref, which keeps the result the same in each
    // run.
    choice->lChoiceCount = 1;
    choice->lChoices[0] = ref->lNumber;
    target.scale = 2.0f;
    DrawTile(&set.tiles, choice, 10, 20, 0);
    // Drawing goes from the choice to the reference to the image, while shade 88 and the mark come
    // from the choice's own flags. The scale of 2 turns position (10, 20) into (20, 40) and the
    // 32-pixel tile into a frame 64 pixels wide, from 20 to 84.
    EXPECT_EQ(target.ops, (std::vector<std::string>{"tile 9 20,40 shade 88", "width 5", "colour FFFF00FF",
                                                    "frame 20,40,84,104"}));
    target.ops.clear();
    // The flags of ref are 0, so shade 88 can only come from the draw flag here. TDF_NOMINTILES
    // then suppresses the one thing there would be to draw.
    DrawTile(&set.tiles, ref, 0, 0, TDF_SHADE88 | TDF_NOMINTILES);
    EXPECT_TRUE(target.ops.empty());
    DrawTile(&set.tiles, ref, 0, 0, TDF_SHADE88);
    EXPECT_EQ(target.ops, (std::vector<std::string>{"tile 9 0,0 shade 88"}));
}

TEST_F(TileDrawing, BonesAndPoints)
{
    CTiles tiles;
    _TILE* a = tiles.createTile(TILE_REFERENCE, 64, 64, true);
    _TILE* b = tiles.createTile(TILE_REFERENCE, 64, 64, true);
    // Points are given as column and row in steps of 32 pixels, so point (1, 0) of b lies at x =
    // 100 + 32 = 132, where the line ends and the circle is centred.
    b->sX = 100;
    AddPoint(a, 0, 0);
    AddPoint(b, 1, 0);
    CTileBones bones;
    CTileBoneVertexReferences refs;
    bones.tiles = &tiles;
    bones.references = &refs;
    refs.tiles = &tiles;
    refs.add(b->lNumber, 0, a->lNumber, 0);
    bones.add(a->lNumber, 0, b->lNumber, 0);
    // No tile has the number 99. DrawBones therefore changes the table it draws from: it empties
    // slot 1 and records a line for slot 0 only.
    bones.add(a->lNumber, 0, 99, 0);
    DrawBones(bones, 50, 1);
    EXPECT_EQ(target.ops,
              (std::vector<std::string>{"mode 111", "width 3", "colour FFC400C4", "line 0,0,132,0"}));
    EXPECT_EQ(bones.bones[1], nullptr) << "a bone to a missing tile is freed";
    target.ops.clear();
    DrawBonePoint(bones, b, 0);
    EXPECT_EQ(target.ops,
              (std::vector<std::string>{"mode 1", "width 5", "colour FF000080", "circle 132,0,15,0"}));
}

TEST_F(TileDrawing, ActionTilesHighlighted)
{
    // The global slot 4 is used because the actions below name a tile set by its slot and the
    // drawing looks the tile up there. The slot is cleared before and after, so nothing passes
    // between tests.
    LinkTileSetSlots();
    ClearTileSetSlot(4);
    _TILE* image = gTiles[4].createTile(TILE_IMAGE, 32, 32, true);
    image->image.reset(pureGfx_create(2, 32, 32, nullptr));
    // The pixels must not be 0: clear pixels would give no min-tile, and so nothing to record.
    std::fill_n(image->image->pixels16(), 32 * 32, uint16_t(0x0421));
    gMinTiles[4].buildTileMinTiles(image, false, false);
    CTileActionData data;
    // A BEGIN entry opens the list of one action and the next BEGIN ends it. The tile placed at
    // (5, 5) belongs to action 9 and must not show up when action 8 is drawn.
    data.actions.push_back({TILEACTION_BEGIN, 8, 4, 0, {}});
    data.actions.push_back({TILEACTION_PLACE, image->lNumber, 2, 1, {}});
    data.actions.push_back({TILEACTION_BEGIN, 9, 4, 0, {}});
    data.actions.push_back({TILEACTION_PLACE, image->lNumber, 5, 5, {}});
    DrawActionTiles(data, 8, 10, 0);
    // Cell (2, 1) lies at pixel (64, 32), and the view offset of 10 moves it to (54, 32). After
    // the frames the tile is drawn four times in shade 88, shifted one pixel left, right, up and
    // down.
    const std::vector<std::string> expected = {
        "width 1",           "mode 111",         "colour FF101010",
        "frame 54,32,86,64", "mode 111",         "frame 54,32,86,64",
        "colour FF200000",   "rect 53,32,85,64", "tile 0 53,32 shade 88",
        "colour FF200000",   "rect 55,32,87,64", "tile 0 55,32 shade 88",
        "colour FF200000",   "rect 54,31,86,63", "tile 0 54,31 shade 88",
        "colour FF200000",   "rect 54,33,86,65", "tile 0 54,33 shade 88"};
    EXPECT_EQ(target.ops, expected);
    EXPECT_EQ(gMinTileShade, 0);
    ClearTileSetSlot(4);
}

// The view's visible area: the list leaves out what lies outside it.
class ClippedTarget : public RecordingTarget
{
public:
    bool visibleArea(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override
    {
        left = 0;
        top = 0;
        right = 199;
        bottom = 99;
        return true;
    }
};

TEST_F(TileDrawing, TileListInTheView)
{
    TileSetFixture set;
    // Snapping turns (40, 8) into (32, 0), and the view offset of 10 gives (22, 0). The next tile
    // goes from (100, 40) to (96, 32) and then to (86, 32).
    _TILE* heights = set.addImageTile(40, 8, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern, 2);
    heights->ulFlags = TF_SHOWHEIGHTS;
    _TILE* plain = set.addImageTile(100, 40, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern, 1);
    set.addImageTile(300, 0, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern, 3); // off the view
    plain->ulFlags = 0;
    // Keeps the lines that tell position and order and drops colours, widths and rectangles. rfind
    // with position 0 matches only at the start of a line.
    auto placed = [](const std::vector<std::string>& ops) {
        std::vector<std::string> out;
        for (const std::string& op : ops)
            if (op.rfind("tile ", 0) == 0 || op.rfind("frame ", 0) == 0 || op.rfind("mode ", 0) == 0)
                out.push_back(op);
        return out;
    };

    // Snapped positions minus the view; marks only for the tile that shows heights, which lowers
    // its height marker (mode 111) by 4 x 2 pixels.
    ClippedTarget clipped;
    // clipped is a local object, so the global has to be pointed back at the fixture's target
    // before this test ends.
    SetMapDrawTarget(&clipped);
    DrawTiles(&set.tiles, 10, 0, TDF_FRAME | TDF_MARKS);
    EXPECT_EQ(placed(clipped.ops),
              (std::vector<std::string>{"tile 2 22,0 shade 0", "mode 111", "mode 111", "frame 22,0,54,32",
                                        "mode 111", "frame 22,0,54,32", "tile 1 86,32 shade 0", "mode 111",
                                        "frame 86,32,118,64", "mode 111", "frame 86,32,118,64"}));
    // The filter above drops rectangles, so the height marker is looked up in the full record. It
    // is centred at (38, 24), 16 right and 24 down from the tile's corner at (22, 0).
    EXPECT_NE(std::find(clipped.ops.begin(), clipped.ops.end(), "rect 37,23,39,25"), clipped.ops.end());

    // Flags 0: own positions, nothing clipped by a target that does not clip.
    SetMapDrawTarget(&target);
    // Without the frame and mark flags nothing is snapped: 40 - 10 gives 30 and 8 stays 8. The
    // third tile at 300 - 10 = 290 is now drawn too, because the plain recorder sets no visible
    // area.
    DrawTiles(&set.tiles, 10, 0, 0);
    EXPECT_EQ(placed(target.ops), (std::vector<std::string>{"tile 2 30,8 shade 0", "tile 1 90,40 shade 0",
                                                            "tile 3 290,0 shade 0"}));
}

TEST_F(TileDrawing, AllBonePointsOfATile)
{
    CTiles tiles;
    _TILE* tile = tiles.createTile(TILE_REFERENCE, 64, 64, true);
    tile->sX = 10;
    // Column 0, row 0 is the tile's corner at (10, 0). Column 2, row 1 lies at 10 + 64 = 74 and
    // 32.
    AddPoint(tile, 0, 0);
    AddPoint(tile, 2, 1);
    CTileBones bones;
    bones.tiles = &tiles;
    DrawBonePoints(bones, tile);
    std::vector<std::string> circles;
    for (const std::string& op : target.ops)
        if (op.rfind("circle ", 0) == 0)
            circles.push_back(op);
    EXPECT_EQ(circles, (std::vector<std::string>{"circle 10,0,15,0", "circle 74,32,15,0"}));
}

// Only the min-tile positions and the shade overrides, in order.
std::vector<std::string> TilesAndOverrides(const std::vector<std::string>& ops)
{
    std::vector<std::string> kept;
    // A tile line is cut down to its position: in "tile 9 20,40 shade 0" the search from index 5
    // finds the space behind the 9, and the text from there up to " shade" is "20,40".
    for (const std::string& op : ops)
        if (op.starts_with("override"))
            kept.push_back(op);
        else if (op.starts_with("tile "))
            kept.push_back(op.substr(op.find(' ', 5) + 1, op.find(" shade") - op.find(' ', 5) - 1));
    return kept;
}

TEST_F(TileDrawing, GroupPreviewDrawsTheTreeAtItsBoxCornerInEveryMode)
{
    TileSetFixture set;
    _TILE* top = set.addImageTile(96, 64, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    // The nested tile lies 64 right of and 32 below the top one. With the box corner drawn at (10,
    // 20) it must appear at (74, 52).
    _TILE* nested = set.addImageTile(160, 96, 32, 32, TileSetFixture::k0555, testsupport::OpaquePattern);
    CTileGroup group, sub;
    group.addTile(top);
    sub.addTile(nested);
    // subGroups holds plain pointers, so sub has to stay alive as long as group lists it.
    group.subGroups.push_back(&sub);

    // The override is set once before the whole tree and put back to -1 after it, so the shade
    // does not leak into later drawing.
    DrawTileGroupPreview(&group, &set.tiles, 10, 20, TGP_DIMMED);
    EXPECT_EQ(TilesAndOverrides(target.ops),
              (std::vector<std::string>{"override 80", "10,20", "74,52", "override -1"}))
        << "the sub-group keeps its place relative to the group's box";

    target.ops.clear();
    DrawTileGroupPreview(&group, &set.tiles, 10, 20, TGP_BRIGHT);
    EXPECT_EQ(TilesAndOverrides(target.ops),
              (std::vector<std::string>{"override 32", "10,20", "74,52", "override -1"}));

    // The glow: rings at 3 and 2 pixels in the outer shade, at 1 pixel and the group in the inner.
    auto glow = [&] {
        target.ops.clear();
        DrawTileGroupPreview(&group, &set.tiles, 10, 20, TGP_GLOW);
        return TilesAndOverrides(target.ops);
    };
    const std::vector<std::string> first = glow();
    // Three rings of four shifted copies and the group itself make 13 copies of two tiles, 26
    // lines. The outer shade, the inner shade and the final reset add three more.
    ASSERT_EQ(first.size(), 3u + 13 * 2);
    // Entry 0 sets the outer shade. Two rings of eight lines follow in entries 1 to 16, so the
    // inner shade is set in entry 17. The first 9 characters are the word "override" and its
    // space.
    const int outer = std::stoi(first[0].substr(9)), inner = std::stoi(first[17].substr(9));
    EXPECT_GE(outer, 32);
    EXPECT_LT(outer, 64);
    EXPECT_GE(inner, 64);
    EXPECT_LT(inner, 96);
    // Each ring goes left, right, up, down, with both tiles drawn at each step: 10 - 3 = 7 first,
    // then 10 + 3 = 13, then 17 and 23 for y.
    const std::vector<std::string> ring3 = {"7,20", "71,52", "13,20", "77,52", "10,17", "74,49", "10,23", "74,55"};
    EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.begin() + 9), ring3);
    EXPECT_EQ(first[9], "8,20") << "then the ring at 2 pixels";
    EXPECT_EQ(first[18], "9,20") << "then the ring at 1 pixel";
    EXPECT_EQ(std::vector<std::string>(first.end() - 3, first.end()),
              (std::vector<std::string>{"10,20", "74,52", "override -1"}));
    const std::vector<std::string> second = glow();
    EXPECT_NE(second[0], first[0]) << "the glow pulses from one frame to the next";

    target.ops.clear();
    CTileGroup empty;
    DrawTileGroupPreview(&empty, &set.tiles, 10, 20, TGP_GLOW);
    DrawTileGroupPreview(nullptr, &set.tiles, 10, 20, TGP_GLOW);
    EXPECT_TRUE(target.ops.empty()) << "a group without tiles draws nothing and sets no shade";
    // sub is declared after group and is destroyed first, so the pointer to it is dropped here.
    group.subGroups.clear();
}

} // namespace
