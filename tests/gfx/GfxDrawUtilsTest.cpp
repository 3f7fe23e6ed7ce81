// The 2D drawing utilities and the text-window renderer: text boxes, the message line, line
// clipping, glyph sprites, 16-bit copies, renderer styles and markers.
#include "EngineTestSupport.h"

#include "gfx/Font.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/TxtRendererGfx.h"

using gfxtest::EngineFixture;
using gfxtest::GfxCall;
using gfxtest::ImagePtr;
using gfxtest::solidImage;

namespace {

// A system font whose every letter is a 5 x 7 glyph: rows 8 high (7 + line spacing 1), 6 wide.
class GfxDrawUtilsTest : public EngineFixture
{
protected:
    // All letters share one glyph, which the table only points to, so the fixture holds it for as
    // long as the font is in use. The utilities read a shared context; it is reset here so that
    // each test starts from defaults with only the font set.
    void SetUp() override
    {
        EngineFixture::SetUp();
        engine.gfxCachesCreate(1, CT_NORMAL, 256, 256);
        glyph = solidImage(5, 7);
        // In ASCII this run also takes in the signs between 'Z' and 'a', but no digits, which the
        // hasGlyph test relies on.
        for (int c = 'A'; c <= 'z'; ++c)
            table[c] = glyph.get();
        table[int('[')] = table[int(']')] = glyph.get();
        font.computeMetrics(table);
        engine.cachePureGfx(glyph.get());
        engine.gfxCachesUnlock();
        GfxDrawUtils() = GfxDrawUtilsContext{};
        GfxDrawUtils().systemFont = &font;
        api.calls.clear();
    }
    // The context outlives the fixture, and without this reset it would go on pointing to a
    // destroyed font.
    void TearDown() override { GfxDrawUtils() = GfxDrawUtilsContext{}; }

    // Keeps only the colour changes, in order, which is enough to follow the parts of a text box.
    std::vector<std::string> factors() const
    {
        std::vector<std::string> out;
        for (const auto& c : api.calls)
            if (c.kind == GfxCall::Factor)
                out.push_back(c.text());
        return out;
    }

    ImagePtr glyph;
    PureGfx* table[256] = {};
    km::CFont font;
};

// A semicolon starts a new row, and the widest row sets the width: 4 letters x 6 = 24, with 2 rows
// x 8 = 16 high. A backslash code takes no room, so the second text is 3 x 6 = 18 wide.
TEST_F(GfxDrawUtilsTest, TextBoxesMeasureTheirRows)
{
    int32_t w = 0, h = 0;
    gfx_measureDebugTextBox(0, "ab;abcd", &w, &h);
    EXPECT_EQ(w, 24);
    EXPECT_EQ(h, 16);
    gfx_measureDebugTextBox(0, "\\Rabc;x", &w, &h);
    EXPECT_EQ(w, 18);
    EXPECT_TRUE(api.draws().empty()); // measuring draws nothing
    // The size comes back packed, with the width in the low 16 bits and the height above it.
    // Without a system font the result is 0.
    EXPECT_EQ(gfx_drawDebugTextBox(0, 0, "abc", 8), uint32_t(18 | 8 << 16));
    GfxDrawUtils().systemFont = nullptr;
    EXPECT_EQ(gfx_drawDebugTextBox(0, 0, "abc", 0), 0u);
}

TEST_F(GfxDrawUtilsTest, TextBoxRowsWithCodesGetBands)
{
    gfx_drawDebugTextBox(10, 20, "\\Rab;\\xcd", 2);
    // darkened box, green frame, red band, row 1 text, row 2 text without band
    EXPECT_EQ(factors(), (std::vector<std::string>{"factor FF808080", "factor FF40FF00", "factor FFFF0000",
                                                   "factor FFFFFF00", "factor FFFFFF00"}));
    const auto draws = api.draws();
    // Box, frame and band, then two glyphs for each row. The codes produce no glyphs of their own.
    ASSERT_EQ(draws.size(), 1u + 1u + 1u + 2u + 2u);
    // The box is 2 x 6 = 12 wide and its far edge is inclusive, so the band ends at 10 + 12 + 1 =
    // 23, and in the same way at 20 + 8 + 1 = 29.
    EXPECT_EQ(draws[2].text(), "draw 0 4 (10,20)-(23,29)"); // the band: one row, the box's width
    EXPECT_EQ(draws[3].minX(), 10.0f);                      // "ab" without the code
}

// Positions are in character cells: column 2 is x 12 and row 3 is y 24. The result is the column
// after the text, and -1 carries on from there, so "c" lands in column 4 at x 24.
TEST_F(GfxDrawUtilsTest, MessageLineContinuesAndHighlightsWarnings)
{
    EXPECT_EQ(gfx_drawMessageLine(2, "ab", 3), 4);
    EXPECT_EQ(gfx_drawMessageLine(-1, "c", -1), 5);
    auto draws = api.draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].minX(), 12.0f);
    EXPECT_EQ(draws[0].minY(), 24.0f);
    EXPECT_EQ(draws[2].minX(), 24.0f);

    // With an effect hook installed, the highlighted piece's glyphs go through it.
    static int hooked;
    hooked = 0;
    engine.setDrawHook([](CGfxEngine*, PureGfx*, int32_t, int32_t, int32_t effect, intptr_t) {
        hooked += effect == 0x1000000;
    });
    api.calls.clear();
    EXPECT_EQ(gfx_drawMessageLine(1, "[W]x\nab", 0), 3);
    // The four characters "[W]x" go to the hook and not to the device. After the newline "ab" is
    // drawn normally, which leaves two draws.
    EXPECT_EQ(hooked, 4);
    draws = api.draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].minX(), 6.0f); // second row at the start column
    EXPECT_EQ(draws[0].minY(), 8.0f);
    EXPECT_EQ(engine.drawEffect(), 0);
    engine.setDrawHook(nullptr);

    // While suppressed, the call draws nothing and hands back the start column unchanged.
    GfxDrawUtils().messageLineSuppressed = true;
    api.calls.clear();
    EXPECT_EQ(gfx_drawMessageLine(7, "abc", 1), 7);
    EXPECT_TRUE(api.calls.empty());
}

// The rectangle covers pixels 0 to 7. A line that misses it returns 0 and keeps its end points.
// Through the right edge, (2,2)-(12,7) reaches x 7 at y 2 + 5 x 5 / 10 = 4.5, which is cut to 4.
TEST(GfxClipLine, ToRectangle)
{
    const struct
    {
        int32_t in[4];
        int32_t result;
        int32_t out[4];
    } cases[] = {
        {{-10, 5, 10, 5}, 1, {0, 5, 7, 5}},      // both ends outside, crossing
        {{1, 1, 6, 6}, 1, {1, 1, 6, 6}},         // inside
        {{-5, -5, -1, 20}, 0, {-5, -5, -1, 20}}, // missing it
        {{4, 4, 4, 20}, 1, {4, 4, 4, 7}},        // vertical, one end below
        {{2, 2, 12, 7}, 1, {2, 2, 7, 4}},        // through the right edge
        {{3, -9, 3, 3}, 1, {3, 0, 3, 3}},        // from above
    };
    for (const auto& c : cases) {
        int32_t x1 = c.in[0], y1 = c.in[1], x2 = c.in[2], y2 = c.in[3];
        EXPECT_EQ(gfx_clipLineToRect(&x1, &y1, &x2, &y2, 0, 0, 8, 8), c.result) << c.in[0] << "," << c.in[1];
        EXPECT_EQ((std::vector<int32_t>{x1, y1, x2, y2}), (std::vector<int32_t>(c.out, c.out + 4)));
    }
}

// A character with a sprite advances by the sprite's width, 5 here. One without a sprite draws
// nothing but still advances, by 15 for big characters and by 8 for small ones.
TEST_F(GfxDrawUtilsTest, GlyphSpritesAdvanceByWidthOrDefault)
{
    static PureGfx* big;
    big = glyph.get();
    GfxDrawUtils().sprite = [](int32_t index) -> PureGfx* {
        return index == ANIM_BIGCHARS + 'a' ? big : nullptr;
    };
    EXPECT_EQ(gfx_drawGlyphText(0, 0, "ab", true), 5 + 15);
    EXPECT_EQ(gfx_drawGlyphText(0, 0, "b", false), 8);
    EXPECT_EQ(api.draws().size(), 1u);
}

TEST_F(GfxDrawUtilsTest, FixedModeSprites)
{
    // The odd x of 11 is moved down to 10; the second helper keeps its x of 3. Each sets its own
    // colour and preset, whatever was set before.
    gfx_drawPureGfxAddPointEven(11, glyph.get(), 4);
    gfx_drawPureGfxNone(glyph.get(), 3, 4);
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"factor FFFFFFFF", "preset 23", "texture set",
                                                     "draw 0 4 (10,4)-(15,11)", "factor FFFFFFFF",
                                                     "preset 12", "texture set", "draw 0 4 (3,4)-(8,11)"}));
}

// The source is numbered from 1 and the target starts at zero, so every pixel that is not zero was
// copied. A negative start shortens the copy: from -2 and -1, a 4 x 3 block keeps 2 x 2 = 4
// pixels. In pairs, a width of 5 becomes 4.
TEST(GfxBlit16, CopiesOnlyWhatLiesInsideBothBuffers)
{
    std::vector<uint16_t> src(6 * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint16_t>(i + 1);
    const struct
    {
        const char* what;
        bool pairs;
        int32_t dx, dy, sx, sy, w, h;
        int changed;
    } cases[] = {
        {"inside", false, 1, 1, 0, 0, 3, 2, 6},
        {"pairs drop the odd pixel", true, 0, 0, 0, 0, 5, 1, 4},
        {"negative destination", false, -2, -1, 0, 0, 4, 3, 4},
        {"negative source", false, 0, 0, -3, 0, 5, 1, 2},
        {"past the source", false, 0, 0, 4, 3, 10, 10, 2},
        {"past the destination", false, 4, 4, 0, 0, 10, 10, 1},
        {"nothing", false, 9, 0, 0, 0, 3, 3, 0},
        {"negative size", false, 0, 0, 0, 0, -3, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint16_t> dst(5 * 5, 0);
        (c.pairs ? gfx_blitClippedPairs16 : gfx_blitClipped16)(dst.data(), 5, 5, c.dx, c.dy, src.data(), 6, 4,
                                                               c.sx, c.sy, c.w, c.h);
        EXPECT_EQ(static_cast<int>(std::count_if(dst.begin(), dst.end(), [](uint16_t v) { return v != 0; })),
                  c.changed);
    }
}

// ---- the text-window renderer ----

TEST_F(GfxDrawUtilsTest, RendererStyles)
{
    CTxtRendererGfx renderer(&engine);
    EXPECT_EQ(renderer.style(), -1);
    renderer.setStyle(1);
    EXPECT_EQ(api.texts(), (std::vector<std::string>{"preset 8", "factor F580C4FF"}));
    api.calls.clear();
    renderer.setStyle(1000);
    EXPECT_TRUE(api.calls.empty());
    EXPECT_EQ(renderer.style(), 1000);
    renderer.setStyle(0);
    EXPECT_TRUE(engine.flags() & CGfxEngine::F_GRADIENT4);
    EXPECT_EQ(engine.color(2), 0xDCA0C8C8u);
    renderer.setStyle(258);
    EXPECT_EQ(engine.color(0), 0xFF808080u);
}

// Style 257 draws the glyph three times, the second copy one pixel higher and the third one pixel
// further left. The neutral style draws it once.
TEST_F(GfxDrawUtilsTest, RendererDrawsShadowTextThreeTimes)
{
    CTxtRendererGfx renderer(&engine);
    renderer.setFont(&font);
    renderer.setStyle(1000);
    api.calls.clear();
    renderer.drawText("a", 10, 10);
    EXPECT_EQ(api.draws().size(), 1u);
    renderer.setStyle(257);
    api.calls.clear();
    renderer.drawText("a", 10, 10);
    const auto draws = api.draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[1].minY(), 9.0f);
    EXPECT_EQ(draws[2].minX(), 9.0f);
}

TEST_F(GfxDrawUtilsTest, RendererMeasuresMarksAndClips)
{
    CTxtRendererGfx renderer(&engine);
    EXPECT_EQ(renderer.getLineHeight(&font), 8);
    // The last argument limits the count of characters: only "ab" is measured, 2 x 6 = 12.
    EXPECT_EQ(renderer.getTextWidth(&font, "abc", 2), 12);
    EXPECT_TRUE(renderer.hasGlyph(&font, 'a'));
    EXPECT_FALSE(renderer.hasGlyph(&font, '1'));
    km::CFont empty;
    EXPECT_FALSE(renderer.hasGlyph(&empty, 'a'));

    renderer.drawMarker(&font, 0, 0);
    EXPECT_EQ(factors(), (std::vector<std::string>{"factor FF808080"}));
    EXPECT_EQ(api.draws().size(), 3u);
    EXPECT_EQ(api.draws()[0].text(), "draw 3 2 (0,0)-(8,4)");

    // Clip corners are inclusive: 29 - 10 + 1 = 20. Popping brings back the full width of 800.
    renderer.pushClip(10, 20, 29, 39);
    EXPECT_EQ(engine.clipRect().width, 20);
    renderer.popClip();
    EXPECT_EQ(engine.clipRect().width, 800);
    // These are inclusive corners too, and not a size: y ends at 4 + 1 = 5, whereas a height of 4
    // would end at 6.
    renderer.fillRect(1, 2, 3, 4);
    EXPECT_EQ(api.draws().back().text(), "draw 0 4 (1,2)-(4,5)");
}

} // namespace
