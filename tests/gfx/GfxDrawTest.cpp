// Drawing as the device sees it: frames, lines, circles, text, sprites with hot spots, scale and
// grow, shadows, huge images, min tiles and their shading, and the deferred min tiles.
#include "EngineTestSupport.h"

#include "gfx/Font.h"
#include "kmgen_lib/_mrb.h"

#include <map>

using gfxtest::EngineFixture;
using gfxtest::GfxCall;
using gfxtest::ImagePtr;
using gfxtest::solidImage;

namespace {

// Gives a call's bounding box as text, so a test can compare geometry by string. %g drops the
// decimals of whole coordinates: 3.0 prints as 3, while 3.5 would show up in the string and fail
// the match.
std::string Box(const GfxCall& c)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%g,%g)-(%g,%g)", c.minX(), c.minY(), c.maxX(), c.maxY());
    return buf;
}

// Keeps the order in which the device received the calls, so comparing the result also checks
// drawing order.
std::vector<std::string> Boxes(const std::vector<GfxCall>& draws)
{
    std::vector<std::string> out;
    for (const auto& d : draws)
        out.push_back(Box(d));
    return out;
}

class GfxDraw : public EngineFixture
{
protected:
    // The base set-up has to run first; the caches then give sprites and both kinds of min tile
    // (plain and 1555) somewhere to be uploaded.
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesCreate(2, CT_NORMAL, 256, 256);
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        engine.gfxCachesMinTileCreate(1, CT_ALPHA1555, 256, 256);
    }
    // Takes ownership of the image, caches it and unlocks the cache so that it can be drawn at
    // once. The returned raw pointer stays valid when the vector grows, because only the owning
    // pointers move and not the images. Callers clear the recorded calls afterwards if they count
    // them.
    PureGfx* cached(ImagePtr image)
    {
        images.push_back(std::move(image));
        engine.cachePureGfx(images.back().get());
        engine.gfxCachesUnlock();
        return images.back().get();
    }
    std::vector<ImagePtr> images;
};

// Corners are inclusive, so 0 to 9 covers ten pixels and the boxes end at 10. The upright bars
// take the full height and the horizontal ones fill only the gap between them, 3 to 7, so no pixel
// is covered twice. In a frame 5 pixels wide, two bars of 3 overlap and leave no gap, and the
// horizontal bars are dropped.
TEST_F(GfxDraw, FramesOfWideLinesAreFourRectangles)
{
    const struct
    {
        const char* what;
        int32_t x1, y1, x2, y2;
        std::vector<std::string> want;
    } cases[] = {
        {"width 3", 0, 0, 9, 9, {"(0,0)-(3,10)", "(7,0)-(10,10)", "(3,0)-(7,3)", "(3,7)-(7,10)"}},
        {"corners swapped", 9, 9, 0, 0, {"(0,0)-(3,10)", "(7,0)-(10,10)", "(3,0)-(7,3)", "(3,7)-(7,10)"}},
        {"too narrow for top and bottom", 0, 0, 4, 9, {"(0,0)-(3,10)", "(2,0)-(5,10)"}},
    };
    engine.setLineWidth(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.calls.clear();
        EXPECT_TRUE(engine.drawFrame(c.x1, c.y1, c.x2, c.y2));
        EXPECT_EQ(Boxes(api.draws()), c.want);
    }
    // At width 1 the frame is a single line strip through the pixel corners, so its box ends at 9
    // and not at 10. The swapped corners show that it covers the same area whichever corner comes
    // first.
    engine.setLineWidth(1);
    api.calls.clear();
    engine.drawFrame(9, 9, 2, 3);
    ASSERT_EQ(api.draws().size(), 1u);
    EXPECT_EQ(api.draws()[0].value, KMG_PT_LINESTRIP);
    EXPECT_EQ(Box(api.draws()[0]), "(2,3)-(9,9)");
}

// The switch has to work on both paths: drawn directly, a line sends nothing to the device, and
// inside the pipe it leaves no command behind. Both report false.
TEST_F(GfxDraw, LinesAreSwitchedOffByTheDebugSwitch)
{
    EXPECT_TRUE(engine.drawLine(5, 6, 1, 20));
    EXPECT_EQ(api.draws()[0].text(), "draw 3 2 (1,6)-(5,20)");
    CGfxEngine::s_ucDebugSwitches |= CGfxEngine::DBG_NOLINES;
    api.calls.clear();
    EXPECT_FALSE(engine.drawLine(0, 0, 10, 10));
    engine.beginPipe();
    EXPECT_FALSE(engine.drawLine(0, 0, 10, 10));
    engine.endPipe();
    EXPECT_TRUE(engine.commands().empty());
    EXPECT_TRUE(api.draws().empty());
}

// The fourth argument n sets the fineness of the mesh: the rim has 4n + 5 points, 17 for n = 3. A
// disc puts the centre in front, giving 18. A wide circle is a ring with two points for each rim
// point, giving 34.
TEST_F(GfxDraw, CirclesAndDiscsUseTheirOwnMeshes)
{
    engine.setColor(0xFF00FF00);
    engine.drawCircle(100, 100, 20, 3, 1.0f);
    engine.drawDisc(100, 100, 20, 3, 1.0f);
    engine.setLineWidth(4);
    engine.drawCircle(100, 100, 20, 3, 0.5f);
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].value, KMG_PT_LINESTRIP);
    EXPECT_EQ(draws[0].points.size(), 17u); // 4n + 5
    EXPECT_EQ(draws[1].value, KMG_PT_TRIANGLEFAN);
    EXPECT_EQ(draws[1].points.size(), 18u); // centre + 4n + 5
    EXPECT_EQ(draws[2].value, KMG_PT_TRIANGLESTRIP);
    EXPECT_EQ(draws[2].points.size(), 34u);
    EXPECT_EQ(Box(draws[1]), "(80,80)-(120,120)");
    // The line width is centred on the radius: 20 + 4/2 = 22. The last argument scales only the
    // height, 22 x 0.5 = 11, so y runs from 89 to 111.
    EXPECT_EQ(Box(draws[2]), "(78,89)-(122,111)"); // radius 22 outside, flattened to half height
    // A radius of zero or less and a negative fineness are refused with false.
    EXPECT_FALSE(engine.drawCircle(0, 0, 0, 3, 1.0f));
    EXPECT_FALSE(engine.drawDisc(0, 0, -4, 3, 1.0f));
    EXPECT_FALSE(engine.drawCircle(0, 0, 5, -1, 1.0f));

    engine.beginPipe();
    engine.drawDisc(50, 60, 10, 2, 1.0f);
    engine.endPipe();
    // A recorded disc stores its bounding square: x is 50 - 10 = 40, and the width is 2 x 10 + 1 =
    // 21 because the centre pixel counts too.
    const GfxCommand* c = engine.commands()[0];
    EXPECT_EQ(c->sOpcode, 209);
    EXPECT_EQ(c->x, 40);
    EXPECT_EQ(c->width, 21);
}

class GfxDrawText : public GfxDraw
{
protected:
    // The glyph must be in the table before the metrics are computed, and the caches from the
    // parent set-up must exist before it is cached. Its hot spot of (0,1) puts every glyph one
    // pixel below the y given to drawText. Clearing the calls keeps the caching out of the tests'
    // counts.
    void SetUp() override
    {
        GfxDraw::SetUp();
        a = cached(solidImage(4, 6, 0x7FFF, 0, 1));
        table[int('a')] = a;
        font.computeMetrics(table);
        engine.setFont(&font);
        api.calls.clear();
    }
    PureGfx* a = nullptr;
    PureGfx* table[256] = {};
    km::CFont font;
};

TEST_F(GfxDrawText, TabsNewlinesAndMissingGlyphs)
{
    // 'a' at 10; a tab at column 1 goes to column 4 (three average widths); the missing 'z'
    // advances but draws nothing; the newline returns to x 10 one line lower.
    EXPECT_TRUE(engine.drawText("a\tza\na", 10, 20));
    EXPECT_EQ(Boxes(api.draws()),
              (std::vector<std::string>{"(10,21)-(14,27)", "(32,21)-(36,27)", "(10,29)-(14,35)"}));
}

// The shadow lies two pixels right and two down, and goes first so that the text covers it.
// Drawing it needs another state for a moment, so the effect, the colour and the state stack are
// checked to be as the caller left them.
TEST_F(GfxDrawText, ShadowedTextDrawsTheShadowFirst)
{
    engine.setDrawEffect(CGfxEngine::EFFECT_SHADOWTEXT, 1);
    engine.setColor(0xFF00FF00);
    engine.drawText("a", 10, 20);
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(Box(draws[0]), "(12,23)-(16,29)");
    EXPECT_EQ(Box(draws[1]), "(10,21)-(14,27)");
    EXPECT_EQ(engine.drawEffect(), CGfxEngine::EFFECT_SHADOWTEXT);
    EXPECT_EQ(engine.color(0), 0xFF00FF00u);
    EXPECT_TRUE(engine.stateStack().empty());
}

// The pool counts as full from three quarters of its size: 65536 x 3 / 4 = 49152, and one vertex
// fewer is not full. The test moves the fill mark directly instead of drawing that many vertices.
// Index 7 answers false.
TEST_F(GfxDraw, VertexPoolFillThreshold)
{
    kmgVCPool* pool = engine.subApi().vcp_get(0);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->m_lVertices, 65536);
    pool->m_lVertexNext = 49152;
    EXPECT_TRUE(engine.isVertexPoolFull(0));
    pool->m_lVertexNext = 49151;
    EXPECT_FALSE(engine.isVertexPoolFull(0));
    EXPECT_FALSE(engine.isVertexPoolFull(7));
}

// A direct draw uses the position as given. Recording adds the hot spot, 100 - 5 = 95 and 100 - 7
// = 93, and replay must not add it again. drawRect with an image follows the same rule, so its
// command starts at -5.
TEST_F(GfxDraw, HotSpotsApplyWhenRecordingOnly)
{
    PureGfx* image = cached(solidImage(10, 10, 0x7FFF, -5, -7));
    api.calls.clear();
    engine.drawPureGfx(image, 100, 100);
    engine.beginPipe();
    engine.drawPureGfx(image, 100, 100);
    engine.drawRect(image, 0, 0, 9, 9);
    engine.endPipe();
    EXPECT_EQ(engine.commands()[0]->fx, 95.0f);
    EXPECT_EQ(engine.commands()[0]->y, 93);
    EXPECT_EQ(engine.commands()[1]->x, -5);
    engine.replayPipe();
    // The first box comes from the direct draw, the other two from the replay.
    EXPECT_EQ(Boxes(api.draws()),
              (std::vector<std::string>{"(100,100)-(110,110)", "(95,93)-(105,103)", "(-5,-7)-(5,3)"}));
}

// Scale and grow replace each other, and the one set last counts. Grow 3 adds three pixels on each
// side: 47 to 63. Scale 2 about the centre 55 gives 45 to 65; if the two were combined, the box
// would be larger than that. With a corner or a pivot at 50, the top-left stays in place.
TEST_F(GfxDraw, ScaleAndGrowOfImages)
{
    PureGfx* image = cached(solidImage(10, 10));
    const struct
    {
        const char* what;
        // Stored as a function so that the settings are made inside the loop, one row at a time,
        // and not while the table is being built.
        std::function<void()> set;
        std::string want;
    } cases[] = {
        {"grow set last",
         [&] {
             engine.setScale(2, 2);
             engine.setGrow(3, 3);
         },
         "(47,47)-(63,63)"},
        {"scale set last, about the centre",
         [&] {
             engine.setGrow(3, 3);
             engine.setScale(2, 2);
         },
         "(45,45)-(65,65)"},
        {"about the corner", [&] { engine.pushScale(2, 2, true); }, "(50,50)-(70,70)"},
        {"about a pivot",
         [&] {
             engine.setScale(2, 2);
             engine.setPivot(50, 50);
         },
         "(50,50)-(70,70)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pivot is cleared before each row and the scale set back after it, because both stay
        // in the engine and would otherwise reach the next row.
        engine.clearPivot();
        c.set();
        api.calls.clear();
        engine.drawPureGfx(image, 50, 50);
        ASSERT_EQ(api.draws().size(), 1u);
        EXPECT_EQ(Box(api.draws()[0]), c.want);
        engine.setScale(1, 1);
    }
}

// At level 0 the call returns false and records nothing. Otherwise the level becomes the grey of
// the shadow, 128 giving FF808080.
TEST_F(GfxDraw, ShadowsNeedAShadowLevel)
{
    PureGfx* image = cached(solidImage(4, 3, 0x7FFF, 1, 1));
    engine.setShadowLevel(0);
    engine.beginPipe();
    EXPECT_FALSE(engine.drawPureGfxShadow(image, 10, 10));
    engine.endPipe();
    EXPECT_TRUE(engine.commands().empty());

    engine.setShadowLevel(128);
    engine.beginPipe();
    EXPECT_TRUE(engine.drawPureGfxShadow(image, 10, 10));
    engine.endPipe();
    const GfxCommand* c = engine.commands()[0];
    // The shadow is three times the image's size, and its hot spot is scaled along: 10 + 3 x 1 =
    // 13. The stored width is the extent less one, 3 x 4 - 1 = 11, so on replay the box is 12 wide
    // and 9 high.
    EXPECT_EQ(c->x, 13);
    EXPECT_EQ(c->width, 11);
    api.calls.clear();
    engine.replayPipe();
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"preset 22", "factor FF808080", "texture set",
                                                     "draw 0 4 (13,13)-(25,22)"}));
    // The enlargement must not stay behind in the engine.
    EXPECT_EQ(engine.scaleX(), 1.0f);
}

TEST_F(GfxDraw, RepeatedHugeImagesSkipNegativeTiles)
{
    CGfxSet set;
    set.sRows = set.sColumns = 2;
    set.sTileSize = 8;
    for (int i = 0; i < 4; ++i) {
        auto tile = solidImage(8, 8, static_cast<uint16_t>(0x7FFF - i));
        // The tile flag is set before caching, so the cache sees it. After that the set is handed
        // the raw pointer and this loop no longer owns the tile.
        tile->uFormat |= PGA_TILE;
        engine.cachePureGfx(tile.get());
        set.set(i, tile.release());
    }
    engine.setClipRect(0, 0, 64, 64, 0);
    api.calls.clear();
    EXPECT_TRUE(engine.drawHugeImage(&set, 12, 0, true));
    const auto draws = api.draws();
    EXPECT_EQ(draws.size(), 9u * 10u); // the first grid column lies left of the image
    float minX = 1e9f;
    for (const auto& d : draws)
        minX = std::min(minX, d.minX());
    EXPECT_EQ(minX, 8.0f);

    api.calls.clear();
    EXPECT_TRUE(engine.drawHugeImage(&set, 3, 4, false));
    // Without repetition the last tile is column 1, row 1: 3 + 8 = 11 and 4 + 8 = 12.
    EXPECT_EQ(Boxes(api.draws()).back(), "(11,12)-(19,20)");
    // A tile size of zero and a null set are both refused with false.
    set.sTileSize = 0;
    EXPECT_FALSE(engine.drawHugeImage(&set, 0, 0, true));
    EXPECT_FALSE(engine.drawHugeImage(nullptr, 0, 0, true));
}

// ---- min tiles ----

class GfxMinTiles : public GfxDraw
{
protected:
    // Builds a white 32 x 32 tile with its own copy of the pixels. The tiles are held by pointer,
    // so a reference returned earlier stays good when more tiles are added.
    GfxMinTile& tile(uint16_t flags)
    {
        tiles.push_back(std::make_unique<GfxMinTile>());
        tiles.back()->uFlags = flags;
        tiles.back()->pPixels = std::make_unique<uint16_t[]>(pixels.size());
        std::copy(pixels.begin(), pixels.end(), tiles.back()->pPixels.get());
        return *tiles.back();
    }
    std::vector<uint16_t> pixels = std::vector<uint16_t>(32 * 32, 0xFFFF);
    std::vector<std::unique_ptr<GfxMinTile>> tiles;
};

// A code is a mode times 32 plus a darkness from 0 to 31: 40 is mode 1 with darkness 8, 66 is mode
// 2 with darkness 2. Modes 1 and 2 turn darkness into grey, 255 - 8 x 8 = 191 (BF) and 255 - 2 x 8
// = 239 (EF). Mode 0 puts it into the alpha instead: 255 - 4 x 8 = 223 (DF). As an unsigned byte
// -1 is 255, which falls in the range that draws nothing.
TEST_F(GfxMinTiles, ShadeCodes)
{
    const struct
    {
        const char* what;
        uint16_t flags;
        int16_t code;
        std::vector<std::string> want;
    } cases[] = {
        {"192 and above draw nothing", 0, 192, {}},
        {"-1 is 255", 0, -1, {}},
        {"mode 1: darkness 8 is grey 191", 0, 40, {"factor FFBFBFBF", "preset 24", "draw"}},
        {"mode 1 hidden by 0x02", 0x0200, 40, {}},
        {"mode 2", 0, 66, {"factor FFEFEFEF", "preset 23", "draw"}},
        {"mode 0: alpha from the darkness", 0, 4, {"factor DFFFFFFF", "preset 25", "draw"}},
        {"mode 0 with extra darkening",
         0x4400,
         0,
         {"factor FF404040", "preset 16", "draw", "factor FFFFFFFF", "preset 25", "draw"}},
        {"mode 3 of a 1555 tile",
         0x4000,
         96 + 20,
         {"factor FF181818", "preset 16", "draw", "factor A7FFFFFF", "preset 25", "draw", "factor FF004200",
          "preset 23", "draw"}},
        {"mode 4 without party colours is white", 0, 128 + 2, {"factor FFFFFFFF", "preset 23", "draw"}},
        {"mode 5", 0, 160, {"factor FFFF0000", "preset 23", "draw"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GfxMinTile& t = tile(c.flags);
        ASSERT_TRUE(engine.cacheMinTile(&t));
        // No row expects this colour, so each row starts from the same known state and not from
        // what the last one left.
        engine.setColor(0xFF000001);
        engine.setDrawMode(52);
        api.calls.clear();
        // True does not mean that something was drawn: the rows with an empty list return it as
        // well.
        EXPECT_TRUE(engine.drawMinTileShaded(&t, 0, 0, c.code, 1.0f, false));
        std::vector<std::string> got;
        // Texture calls are left out and draws shortened to one word, since only the order of
        // colours, presets and passes matters here.
        for (const auto& call : api.calls)
            if (call.kind != GfxCall::Texture)
                got.push_back(call.kind == GfxCall::Draw ? "draw" : call.text());
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(GfxMinTiles, OverrideHeightAndHiddenTiles)
{
    GfxMinTile& plain = tile(0);
    engine.cacheMinTile(&plain);
    engine.setMinTileShade(40);
    api.calls.clear();
    engine.drawMinTileShaded(&plain, 0, 0, 160, 1, false); // the override wins
    EXPECT_EQ(api.calls[0].text(), "factor FFBFBFBF");
    api.calls.clear();
    engine.drawMinTileShaded(&plain, 0, 0, 160, 1, true); // unless forced
    EXPECT_EQ(api.calls[0].text(), "factor FFFF0000");
    // Puts the override back, so that shade 40 does not reach the draws below.
    engine.setMinTileShade(-1);

    GfxMinTile& none = tile(GfxMinTile::kNoHeight);
    engine.cacheMinTile(&none);
    api.calls.clear();
    EXPECT_TRUE(engine.drawMinTile(&none, 0, 0, 1));
    EXPECT_TRUE(api.draws().empty());

    // drawMinTile still marks a tile with the 0x0200 flag by one translucent rectangle, whereas
    // the shaded call in the table above draws nothing for it. The caller's colour is kept.
    GfxMinTile& hidden = tile(0x0200);
    engine.setColor(0xFF123456);
    api.calls.clear();
    EXPECT_TRUE(engine.drawMinTile(&hidden, 64, 32, 1));
    ASSERT_EQ(api.draws().size(), 1u);
    EXPECT_EQ(Box(api.draws()[0]), "(64,32)-(96,64)");
    EXPECT_EQ(api.calls.front().text(), "factor 40000008");
    EXPECT_EQ(engine.color(0), 0xFF123456u);
    EXPECT_FALSE(engine.drawMinTile(nullptr, 0, 0, 1));
    EXPECT_FALSE(engine.drawMinTile(&plain, 900, 0, 1)); // outside the clip
    api.calls.clear();
    engine.drawMinTile(&plain, 10, 10, 2);
    EXPECT_EQ(Box(api.draws()[0]), "(10,10)-(74,74)");
}

// Two layers everywhere; the tiles of layer 1 stand higher than those of layer 0.
class FakeMap : public GfxMapSource
{
public:
    // Keyed by layer and column only: the row is ignored, so a tile appears in every row of its
    // column.
    std::map<std::pair<int, int>, GfxMinTile*> tiles;
    int16_t cellValue(int32_t, int32_t row) override { return row == 5 ? -1 : 0; }
    int32_t countLayersAt(int32_t, int32_t) override { return 2; }
    int32_t getFlaggedLayerAt(int32_t, int32_t) override { return 0; }
    GfxMinTile* minTileAt(int32_t layer, int32_t column, int32_t, int16_t* flag) override
    {
        *flag = 0;
        auto it = tiles.find({layer, column});
        return it == tiles.end() ? nullptr : it->second;
    }
};

// Layer 0 gets the higher tile, so the order of the layers is the reverse of the depth order and
// only sorting puts low first. Depths 32 and 40 both lie between the object layers 10 and 50, so
// the tiles must come out after the first object and before the second.
TEST_F(GfxMinTiles, DeferredTilesAreDrawnInDepthOrderBetweenLayers)
{
    FakeMap map;
    GfxMinTile& low = tile(0x0000);  // height 0: depth (0 + 8) x 4 = 32 in row 1
    GfxMinTile& high = tile(0x0002); // height 2: depth 40
    map.tiles[{0, 0}] = &high;
    map.tiles[{1, 0}] = &low;
    engine.setMapSource(&map);
    engine.createMaskBuffer(10, 10);
    engine.clearMaskBuffer(true);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_MASKACTIVE);

    engine.beginPipe();
    engine.setLayer(10);
    engine.setFlags(CGfxEngine::F_MARKDRAWN);
    engine.drawRect(nullptr, 0, 32, 19, 63); // an object in cell (0, 1)
    // Only the first object marks the cells it covers; the second is drawn without the flag.
    engine.clearFlags(CGfxEngine::F_MARKDRAWN);
    engine.setLayer(50);
    engine.drawRect(nullptr, 100, 100, 101, 101);
    engine.endPipe();
    engine.flushLayers();
    engine.sortDeferredMinTiles();
    ASSERT_EQ(engine.deferredMinTiles().size(), 2u);
    EXPECT_EQ(engine.deferredMinTiles().front().pTile, &low);
    EXPECT_EQ(engine.maskBuffer()->cell_get(0, 1), 255u);
    // This must come after the sort, because the labels below tell the tiles apart by their cache
    // slot.
    for (const auto& d : engine.deferredMinTiles())
        engine.cacheMinTile(d.pTile);
    api.calls.clear();
    engine.finishFrame();
    engine.finishLayers();
    // The tiles were cached low first, so low sits in slot 0 of the cache texture.
    std::vector<std::string> order;
    for (const auto& d : api.draws()) {
        const bool isTile = Box(d) == "(0,32)-(32,64)";
        order.push_back(isTile ? (d.uvs[0][0] == 0 ? "low" : "high") : Box(d));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"(0,32)-(20,64)", "low", "high", "(100,100)-(102,102)"}));
    EXPECT_TRUE(engine.deferredMinTiles().empty());
    EXPECT_EQ(engine.layer(), -512);

    // setLayer with the current layer draws nothing.
    api.calls.clear();
    engine.setLayer(-512);
    EXPECT_TRUE(api.calls.empty());
    // The map is a local variable, so the engine must let go of it before the test ends.
    engine.setMapSource(nullptr);
}

TEST_F(GfxMinTiles, CellsWithoutLayeringAreExaminedOnce)
{
    FakeMap map;
    engine.setMapSource(&map);
    engine.createMaskBuffer(4, 8);
    engine.clearMaskBuffer(true);
    // The rectangle is 64 wide and starts at y 160, so it touches columns 0 and 1 of row 5. Those
    // cells become 254, which marks them as done, while column 2 keeps the 1 left by clearing.
    engine.deferTilesOverRect(0, 5 * 32, 64, 10, 0); // row 5 has no layering
    EXPECT_EQ(engine.maskBuffer()->cell_get(0, 5), 254u);
    EXPECT_EQ(engine.maskBuffer()->cell_get(1, 5), 254u);
    EXPECT_EQ(engine.maskBuffer()->cell_get(2, 5), 1u);
    // Rectangles outside the mask buffer are ignored.
    engine.deferTilesOverRect(-500, -500, 10000, 10, 0);
    engine.setMapSource(nullptr);
}

} // namespace
