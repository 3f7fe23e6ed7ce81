// Golden images of object drawing on the software back-end through the engine's pipe: a unit's
// shadow, body and party-colour layers, draw-mode effects half way through, status flashes, the
// time line's rings, and the render pass's brackets, bars and control-group box over two selected
// units. The clock is the game tick set here and the drawing sequence is seeded.
#include "objects/effects/UnitDrawing.h"

#include "gfx/EngineTestSupport.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "gfx/StandardGfx.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/TerrainBlockCache.h"
#include "objects/effects/AnimStates.h"
#include "objects/combat/Damage.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ObjectRender.h"
#include "objects/ops/PartyColors.h"
#include "services/GameClock.h"
#include "services/Settings.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "support/GoldenImage.h"
#include "support/MapGround.h"
#include "support/ObjectWorld.h"

#include "TestSourceDir.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr uint32_t kGround = 0x5A7A48;
constexpr int16_t kStateColumn = 400;
constexpr int16_t kDmeFade = 590, kDmeRings = 591, kDmeRed = 592;

// A 16-bit image from rows of characters: '.' transparent, '#' white, 'o' dark grey, '+' light grey
// (the cache's 1555 texels: the top bit is the opaque one).
gfxtest::ImagePtr Picture(const std::vector<std::string>& rows, int16_t hotX, int16_t hotY)
{
    const auto w = static_cast<int16_t>(rows[0].size()), h = static_cast<int16_t>(rows.size());
    std::vector<uint16_t> pixels;
    for (const std::string& row : rows)
        for (const char c : row)
            pixels.push_back(c == '#' ? 0xFFFF : c == 'o' ? 0x98C6 : c == '+' ? 0xD6B5 : 0);
    gfxtest::ImagePtr image = gfxtest::image16(w, h, pixels);
    image->sHotX = hotX;
    image->sHotY = hotY;
    return image;
}

CGfxSet* SetOf(gfxtest::ImagePtr image)
{
    auto* set = new CGfxSet();
    set->set(0, image.release());
    return set;
}

class UnitDrawingGolden : public objtest::ObjectWorld
{
protected:
    static constexpr int kWidth = 192, kHeight = 40;

    explicit UnitDrawingGolden(int width = kWidth, int height = kHeight) : m_width(width), m_height(height) {}

    void SetUp() override
    {
        // Draw set 0: the shadow, the body and the party colour, all on channel 0 facing 0.
        extraCells[objtest::ROW_UNIT][242] = Ints({1, 0, 0, 0, 0, 0, 2, 0, 0});
        extraCells[objtest::ROW_UNIT][162] =
            V::List({V::String("gbody"), V::Int(LAYER_BODY), Ints({0, 0}), V::Int(0), V::Int(0),
                     V::String("gshadow"), V::Int(LAYER_SHADOW), Ints({0, 0}), V::Int(0), V::Int(0),
                     V::String("gparty"), V::Int(LAYER_PARTY), Ints({0, 0}), V::Int(0), V::Int(0)});
        extraCells[objtest::ROW_UNIT][kStateColumn] =
            V::List({Ints({0}), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(100), V::Int(0),
                     V::Int(0), V::Int(0), V::Int(0), V::Int(0)});
        // Kind, duration, end event, auto reset.
        extraCells[objtest::ROW_UNIT][kDmeFade] = Ints({1, 1000, 0, 0});
        extraCells[objtest::ROW_UNIT][kDmeRings] = Ints({5, 1000, 0, 0});
        extraCells[objtest::ROW_UNIT][kDmeRed] = Ints({11, 1000, 0, 0});
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        ResetPartyColorTables();
        m_savedFormat = g_lPixelFormat;
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, m_width, m_height, 0, 0, false, 32, 1), 0);
        engine.sceneBegin();
        engine.setDrawMode(7);
        engine.setColor(0xFF000000u | kGround);
        engine.drawRect(nullptr, 0, 0, m_width - 1, m_height - 1);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        engine.setDrawHook(DrawObjectEffectsSprite);
        SetObjectDrawEngine(&engine);
        const int width = m_width, height = m_height;
        GetObjectHooks().shell.getView = [width, height] { return ObjectViewRect{0, 0, width, height, 1.0f}; };
        gResGfx.add("gbody", SetOf(Picture({"..oooooo..", ".o++++++o.", "o++++++++o", "o++####++o", "o++####++o",
                                            "o++++++++o", "o++++++++o", ".o++++++o.", ".o+o..o+o.", ".ooo..ooo."},
                                           -5, -14)),
                    0);
        gResGfx.add("gshadow", SetOf(Picture({"####", "####"}, -2, -1)), 0);
        gResGfx.add("gparty", SetOf(Picture({"######", "######"}, -3, -11)), 0);
    }
    void TearDown() override
    {
        SetObjectDrawEngine(nullptr);
        engine.sceneEnd();
        g_lPixelFormat = m_savedFormat;
        gGfxRefs.resetAll();
        gResGfx.clear();
        ObjectWorld::TearDown();
        ResetPartyColorTables();
    }

    _OBJECT* unitAt(float x, float y)
    {
        _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, x, y);
        unit->fFogFade = 1.0f;
        do_animstate_set(false, unit, kStateColumn);
        do_animstate_advance(unit, true);
        return unit;
    }

    // Draws through the engine's pipe as the game frame does, then replays it into the frame.
    template <class F> void drawFrame(F draw)
    {
        engine.beginPipe();
        draw();
        engine.endPipe();
        engine.finishFrame();
    }

    uint32_t px(int x, int y) const { return gfxtest::Recorder()->frameBuffer().at(x, y) & 0x00FFFFFFu; }
    std::string picture() const
    {
        return testsupport::EncodeRuns(m_width, m_height, [this](int x, int y) { return px(x, y); });
    }
    static std::string golden(const char* name) { return std::string(KM_TEST_SOURCE_DIR) + "/golden/" + name; }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return std::make_unique<gfxtest::FakeDriver>(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;

private:
    int m_width, m_height;
    int32_t m_savedFormat = 0;
};

// Six units 32 pixels apart standing at y 32: plain; a white fade (kind 1), the white and blue
// rings (kind 5) and the red tint (kind 11) each half way through a second; the red-to-white flash
// (status 0x2) and the fade-in (status 0x20) 700 ms after they were assigned, as the pipe kept them.
TEST_F(UnitDrawingGolden, LayersDrawModeEffectsAndStatusFlashes)
{
    std::vector<_OBJECT*> units;
    for (int i = 0; i < 6; ++i)
        units.push_back(unitAt(16.0f + 32.0f * static_cast<float>(i), 32.0f));
    const int16_t dme[3] = {kDmeFade, kDmeRings, kDmeRed};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(do_dme_set(false, units[1 + i], dme[i], 0, false));
        do_dme_advance(units[1 + i], 500);
    }
    AssignObjectEffects(0x2, units[4]);
    AssignObjectEffects(0x20, units[5]);
    for (_OBJECT* u : {units[4], units[5]})
        ProcessObjectEffects(u, 700);
    ASSERT_EQ(units[4]->effectState.bCounterB, 100);
    ASSERT_EQ(units[5]->effectState.bFade, 100);
    drawFrame([&] {
        for (_OBJECT* u : units)
            EXPECT_EQ(do_draw_defaultUnit(u), 3);
        // The pipe is replayed after the frame's processing has moved on: it draws the flashes as
        // they were when the units were drawn.
        units[4]->effectState.bCounterB = 250;
        units[5]->effectState.bFade = 0;
    });

    // Each layer shows where only it lies: the shadow at the feet, the party colour on the chest,
    // the body's outline.
    EXPECT_NE(px(16 + 5, 32 + 1), kGround) << "the plain unit's shadow";
    EXPECT_NE(px(16, 32 - 10), px(16 - 3, 32 - 8)) << "the party colour over the body";
    EXPECT_NE(px(16 - 5, 32 - 10), kGround) << "the body's outline";
    for (int i = 1; i < 6; ++i)
        EXPECT_NE(px(16 + 32 * i - 3, 32 - 8), px(16 - 3, 32 - 8)) << "unit " << i << " looks like the plain one";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), golden("unit_layers_effects.txt")));
}

class TimeLineGolden : public UnitDrawingGolden
{
protected:
    TimeLineGolden() : UnitDrawingGolden(352, 200) {}
};

// The time line of a kind-1 object at game time 2000 ms: the party-coloured band 48 wide and the
// two grey rings 32 wide at their places of the ring table, flattened to half their height and
// pulsed to 1.09 of their radius. The pictures' columns tell where along a ring they lie.
TEST_F(TimeLineGolden, AKindOneRingIsTheBandAndTwoGreyRings)
{
    extraCells[objtest::ROW_UNIT][355] = V::Int(1);
    rewriteTypes();
    // Lines and rings take their coordinates in a whole texture: the picture fills one, a checker
    // of 32-pixel squares in two greys.
    std::vector<uint16_t> checker(256 * 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            checker[static_cast<size_t>(y * 256 + x)] = (x / 32 + y / 32) % 2 ? 0xFFFF : 0xC210;
    gResGfx.add("tmline", SetOf(gfxtest::image16(256, 256, checker)), 0);
    _OBJECT* unit = unitAt(176.0f, 275.0f);
    g_lGameTick = 2000;
    // The ring table is made from the drawing sequence on the first kind-1 ring of the run; this
    // is the only test that draws one.
    DrawSeedRand(54);
    drawFrame([&] { do_draw_timeLine(unit); });
    EXPECT_EQ(unit->sCnt[7], 136) << "125 pulsed by 1 + 15 sin 50 / 125";
    EXPECT_EQ(px(176, 100), kGround) << "the middle stays clear";
    EXPECT_NE(px(176 - 136, 100), kGround) << "the band at the left";
    EXPECT_NE(px(176 + 136, 100), kGround) << "the band at the right";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), golden("time_line_ring.txt")));
}

// Glyphs of the ten digits, 3 x 5 pixels each, at their character codes.
CGfxSet* DigitGlyphs()
{
    static const char* const kDigits[10][5] = {
        {"###", "#.#", "#.#", "#.#", "###"}, {".#.", "##.", ".#.", ".#.", "###"}, {"###", "..#", "###", "#..", "###"},
        {"###", "..#", ".##", "..#", "###"}, {"#.#", "#.#", "###", "..#", "..#"}, {"###", "#..", "###", "..#", "###"},
        {"###", "#..", "###", "#.#", "###"}, {"###", "..#", "..#", ".#.", ".#."}, {"###", "#.#", "###", "#.#", "###"},
        {"###", "#.#", "###", "..#", "###"}};
    auto* set = new CGfxSet();
    for (int d = 0; d < 10; ++d)
        set->set('0' + d, Picture({kDigits[d][0], kDigits[d][1], kDigits[d][2], kDigits[d][3], kDigits[d][4]}, 0, 0)
                              .release());
    return set;
}

void DrawUnit(_OBJECT* obj)
{
    do_draw_defaultUnit(obj);
}

class ObjectRenderGolden : public UnitDrawingGolden
{
protected:
    ObjectRenderGolden() : UnitDrawingGolden(128, 112) {}

    void SetUp() override
    {
        // Bracket width 24, bar length 32, the bracket line 2 below the feet; the player's own
        // units show their own side's bars; the weapon reloads.
        extraCells[objtest::ROW_UNIT][36] = Ints({24, 32, 2});
        extraCells[objtest::ROW_UNIT][480] = V::Int(1);
        extraCells[objtest::ROW_WEAPON][423] = V::Int(1);
        UnitDrawingGolden::SetUp();
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        ground.create(128, 112);
        m_savedFont = GetStandardFont(FNT_SMALL);
        m_digits = DigitGlyphs();
        GetStandardFont(FNT_SMALL) = CFont(m_digits);
        ResetObjectRenderHooks();
        net.local = 1;
        GetShellNet().localParty = [] { return int16_t(1); };
        GetShellGame().objectParty = [](const _OBJECT* obj, bool) { return obj->sParty; };
        selection = CObjectList::create(kMainObjects, CObjectList::Untracked);
        GetObjectHooks().later.selectionList = [this] { return selection; };
    }
    void TearDown() override
    {
        ResetObjectRenderHooks();
        selection->destroy();
        ground.destroy();
        GetStandardFont(FNT_SMALL) = m_savedFont;
        delete m_digits;
        GetShellNet().localParty = [] { return int16_t(0); };
        GetShellGame() = ShellGameServices{};
        UnitDrawingGolden::TearDown();
    }

    CObjectList* selection = nullptr;
    testsupport::MapGround ground;

private:
    CFont m_savedFont;
    CGfxSet* m_digits = nullptr;
};

// Two selected units of control group 3 on the map's ground, drawn a second after the selection
// click: each with its brackets and, below them, the energy bar (the lost part in white behind the
// first) and the half reloaded weapon's thin bar; around both the group's box at half strength with
// its number.
TEST_F(ObjectRenderGolden, TwoSelectedUnitsWithBracketsBarsAndTheirGroupBox)
{
    _OBJECT* a = unitAt(44.0f, 72.0f);
    _OBJECT* b = unitAt(84.0f, 72.0f);
    const int32_t max = do_obj_getMaxEnergy(a);
    ASSERT_GT(max, 0);
    for (_OBJECT* u : {a, b}) {
        u->pfnDraw = DrawUnit;
        u->bSelected = 1;
        u->usMaxEnergy = static_cast<uint16_t>(max);
        u->sCurrentWeapon = objtest::ROW_WEAPON;
        u->lReloadTime = 1000;
        selection->insert(u);
    }
    a->usEnergy = static_cast<uint16_t>(max / 4);
    a->sShownEnergy = static_cast<uint16_t>(max / 2);
    b->usEnergy = b->sShownEnergy = static_cast<uint16_t>(max * 3 / 4);
    Group({a, b});
    ObjectRenderHooks& hooks = GetObjectRenderHooks();
    hooks.lastSelectionClick = [] { return 5000; };
    hooks.now = [] { return 6000; };
    hooks.findControlGroupOfObject = [a](int32_t goid) { return goid == a->goid ? 3 : -1; };
    // The screen box the unit drawing left, in map units.
    hooks.objectScreenBox = [](const _OBJECT* obj, RenderBox& box) {
        const RenderBox own{obj->rcScreen[0], obj->rcScreen[1], obj->rcScreen[2], obj->rcScreen[3], true};
        if (!box.valid) {
            box = own;
            return;
        }
        box.left = std::min(box.left, own.left);
        box.top = std::min(box.top, own.top);
        box.right = std::max(box.right, own.right);
        box.bottom = std::max(box.bottom, own.bottom);
    };
    // The blocks render into their own targets: the frame's scene begins again in the pipe.
    testsupport::MapGround::renderBlocks(engine, 0, 0);
    drawFrame([this] {
        engine.sceneBegin();
        CTerrainBlockCache::draw();
        engine.sceneEnd();
    });
    const uint32_t groundUnderBracket = px(44 - 12, 72 + 2 - 3), groundUnderBox = px(6, 72);
    drawFrame([this] {
        engine.sceneBegin();
        CTerrainBlockCache::draw();
        DrawObjectList(gDrawList, false, true);
        engine.sceneEnd();
    });

    EXPECT_NE(px(44 - 12, 72 + 2 - 3), groundUnderBracket) << "the left bracket's upright";
    EXPECT_NE(px(6, 72), groundUnderBox) << "the group box's left side";
    EXPECT_TRUE(testsupport::MatchesGolden(picture(), golden("render_pass_selection.txt")));
}

} // namespace
