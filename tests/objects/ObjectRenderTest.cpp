// The object render pass as the engine's recorded pipe shows it: which objects are drawn and get
// the selection feedback, the bars' sizes, colours and labels, the control-group box fading out
// after a selection click, and the end of the masking.
#include "objects/ObjectRender.h"

#include "gfx/EngineTestSupport.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/combat/Damage.h"
#include "objects/store/ObjectSet.h"
#include "objects/ops/PartyColors.h"
#include "services/DebugSwitches.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "objects/RecordedPipe.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

using objtest::Drawn;

std::vector<int32_t>& DrawCalls()
{
    static std::vector<int32_t> calls;
    return calls;
}

void CountingDraw(_OBJECT* obj)
{
    DrawCalls().push_back(obj->sObjNr);
}

constexpr uint32_t kBuildingColour = 0xff10c020u;

class ObjectRender : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Bracket width, bar length and offset; the building's energy bar colour.
        extraCells[objtest::ROW_BUILDING][36] = Ints({40, 64, 0});
        extraCells[objtest::ROW_BUILDING][120] = V::Int(static_cast<int32_t>(kBuildingColour));
        extraCells[objtest::ROW_UNIT][36] = Ints({20, 32, 0});
        extraCells[objtest::ROW_UNIT][480] = V::Int(1);
        extraCells[objtest::ROW_UNIT][97] = Ints({1});
        extraCells[objtest::ROW_UNIT][346] = V::Int(50);
        extraCells[objtest::ROW_WEAPON][423] = V::Int(1);
        extraCells[524][406] = V::Int(static_cast<int32_t>(0xff0000a0u));
        extraCells[524][407] = V::Int(static_cast<int32_t>(0xff00a000u));
        extraCells[objtest::ROW_LEADER][36] = Ints({0, 32, 0});
        extraCells[objtest::ROW_PLAIN3][36] = Ints({24, 32, 0});
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        ASSERT_EQ(engine.init(nullptr, false, 640, 480, 0, 0, false, 32, 1), 0);
        SetObjectDrawEngine(&engine);
        ResetObjectRenderHooks();
        g_debugSwitches = DebugSwitches{};
        net.local = 1;
        GetShellNet().localParty = [] { return int16_t(1); };
        GetShellGame().objectParty = [](const _OBJECT* obj, bool) { return obj->sParty; };
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{0, 0, 640, 480, 1.0f}; };
        selection = CObjectList::create(kMainObjects, CObjectList::Untracked);
        GetObjectHooks().later.selectionList = [this] { return selection; };
        DrawCalls().clear();
    }
    void TearDown() override
    {
        ResetObjectRenderHooks();
        SetObjectDrawEngine(nullptr);
        selection->destroy();
        ObjectWorld::TearDown();
        engine.free();
        SetPartyRelationTable(0, nullptr);
        GetShellNet().localParty = [] { return int16_t(0); };
        GetShellGame() = ShellGameServices{};
    }

    _OBJECT* selected(int16_t row, float x, float y, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        obj->bSelected = 1;
        obj->pfnDraw = CountingDraw;
        selection->insert(obj);
        return obj;
    }

    // Runs the pass on the main drawing list into a fresh pipe and decodes what it recorded.
    std::vector<Drawn> run(bool clearMask = true)
    {
        engine.resetPipe();
        engine.beginPipe();
        DrawObjectList(gDrawList, false, clearMask);
        std::vector<Drawn> out = objtest::RecordedDraws(engine);
        engine.endPipe();
        return out;
    }

    static std::vector<Drawn> only(const std::vector<Drawn>& all, int16_t op) { return objtest::OnlyOp(all, op); }
    // The filled rectangles of a given height (a bar's fill is as high as its thickness).
    static std::vector<Drawn> fills(const std::vector<Drawn>& all, int32_t height, int32_t mode = 111)
    {
        std::vector<Drawn> out;
        for (const Drawn& d : all)
            if (d.op == 203 && d.h == height && d.mode == mode)
                out.push_back(d);
        return out;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })};
    CGfxEngine engine;
    CObjectList* selection = nullptr;
};

TEST_F(ObjectRender, MarkedOrInactiveObjectsAreNeitherDrawnNorOverlaid)
{
    _OBJECT* plain = selected(objtest::ROW_BUILDING, 100, 100);
    _OBJECT* marked = selected(objtest::ROW_BUILDING, 200, 100);
    _OBJECT* inactive = selected(objtest::ROW_BUILDING, 300, 100);
    marked->bDeleteMark = 1;
    inactive->lAttrs3 |= ATTR3_INACTIVE;
    const std::vector<Drawn> drawn = run();
    EXPECT_EQ(DrawCalls(), std::vector<int32_t>{plain->sObjNr});
    // Brackets only around the plain one: four lines within its 40 pixels.
    const std::vector<Drawn> lines = only(drawn, 205);
    ASSERT_EQ(lines.size(), 4u);
    for (const Drawn& l : lines)
        EXPECT_TRUE(l.x >= 80 && l.x <= 120) << l.x;
}

TEST_F(ObjectRender, ABuildingShowsItsEnergyAsAThickBarWithTheFigureBelow)
{
    _OBJECT* b = selected(objtest::ROW_BUILDING, 100, 100);
    b->usMaxEnergy = 1000;
    b->usEnergy = 250;
    const std::vector<Drawn> drawn = run();
    const std::vector<Drawn> bar = fills(drawn, 4);
    ASSERT_EQ(bar.size(), 1u);
    EXPECT_EQ(bar[0].colour, kBuildingColour);
    EXPECT_EQ(bar[0].x, 100 - 32);
    EXPECT_EQ(bar[0].w, 16); // a quarter of 64
    EXPECT_EQ(bar[0].y, 100);
    const std::vector<Drawn> texts = only(drawn, 218);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "250");
    EXPECT_EQ(texts[0].y, 100 + 4 + 1) << "the label line starts at the bar frame's old bottom";
    EXPECT_EQ(texts[0].colour, 0xff808080u);
}

TEST_F(ObjectRender, EnergyBarsShowTheLostPartAndWarnByTheirFrame)
{
    _OBJECT* u = selected(objtest::ROW_UNIT, 100, 100);
    // The bar measures a unit against its type's maximum energy.
    const int32_t max = do_obj_getMaxEnergy(u);
    ASSERT_EQ(max % 5, 0);
    u->usMaxEnergy = static_cast<uint16_t>(max);
    u->usEnergy = static_cast<uint16_t>(max / 5);
    u->sShownEnergy = static_cast<uint16_t>(2 * max / 5);
    const std::vector<Drawn> drawn = run();
    // Thickness min(32 / 8, 7) = 4; the first frame is the energy bar's.
    const std::vector<Drawn> parts = fills(drawn, 4);
    ASSERT_GE(parts.size(), 2u);
    EXPECT_EQ(parts[0].x, 89); // 100 and the type's offset 5, less half the length
    EXPECT_EQ(parts[0].w, 6); // 32 x 0.2 = 6.4 to the nearest pixel
    EXPECT_EQ(parts[0].colour, ColorBlend(0xff400000u, 0xff004000u, 0.2f));
    EXPECT_EQ(parts[1].colour, 0xffffffffu);
    EXPECT_EQ(parts[1].x, 89 + 5);
    EXPECT_EQ(parts[1].x + parts[1].w - 1, 89 + 13 - 1) << "the lost fifth follows the filled part";
    const std::vector<Drawn> frames = only(drawn, 204);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].colour, 0xff400000u) << "dark red below a third";

    struct Case
    {
        uint16_t energy;
        uint32_t frame;
    } cases[] = {{50, 0xff404000u}, {90, 0xff404040u}};
    for (const Case& c : cases) {
        u->usEnergy = u->sShownEnergy = static_cast<uint16_t>(max * c.energy / 100);
        const std::vector<Drawn> f = only(run(), 204);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[0].colour, c.frame) << c.energy;
    }
}

TEST_F(ObjectRender, TheControlGroupBoxFadesAfterTheSelectionClickWhileBracketsStay)
{
    _OBJECT* u = selected(objtest::ROW_UNIT, 200, 200);
    u->usMaxEnergy = u->usEnergy = 100;
    int32_t now = 0;
    ObjectRenderHooks& hooks = GetObjectRenderHooks();
    hooks.lastSelectionClick = [] { return 1000; };
    hooks.now = [&now] { return now; };
    hooks.findControlGroupOfObject = [u](int32_t goid) { return goid == u->goid ? 3 : -1; };
    hooks.objectScreenBox = [](const _OBJECT* obj, RenderBox& box) {
        box = {static_cast<int32_t>(obj->fX) - 10, static_cast<int32_t>(obj->fY) - 10,
               static_cast<int32_t>(obj->fX) + 10, static_cast<int32_t>(obj->fY) + 10, true};
    };
    const auto boxFrame = [](const std::vector<Drawn>& drawn) {
        for (const Drawn& d : drawn)
            if (d.op == 204 && d.mode == 111 && d.x == 200 - 35)
                return d;
        return Drawn{};
    };
    now = 1000;
    std::vector<Drawn> drawn = run();
    EXPECT_EQ(boxFrame(drawn).colour, 0xff404040u);
    std::vector<Drawn> texts = only(drawn, 218);
    ASSERT_EQ(texts.size(), 2u) << "the number at the cluster and at the whole box";
    EXPECT_EQ(texts[0].text, "3");
    EXPECT_EQ(texts[0].x, 165 + 35 - 5);
    EXPECT_EQ(texts[0].y, 165 - 10);

    now = 2000;
    drawn = run();
    EXPECT_EQ(boxFrame(drawn).colour, do_color_scaleRgb(0xff404040u, 0.5f)) << "half strength after a second";
    const std::vector<Drawn> groupFill = fills(drawn, 67);
    ASSERT_EQ(groupFill.size(), 1u) << "the cluster's box inset by 2";
    EXPECT_EQ(groupFill[0].colour, do_color_scaleRgb(GetPartyColor(1), 0.125f));

    now = 3000;
    drawn = run();
    EXPECT_EQ(boxFrame(drawn).op, 0) << "gone two seconds after the click";
    EXPECT_TRUE(only(drawn, 218).empty());
    EXPECT_EQ(only(drawn, 205).size(), 4u) << "the brackets stay";
}

TEST_F(ObjectRender, TheShowAllKeyOverlaysEverySelectableVisibleObjectInView)
{
    CObjectList* inView = CObjectList::create(kMainObjects, CObjectList::Untracked);
    _OBJECT* seen = NewMain(1, objtest::ROW_UNIT, 100, 100);
    _OBJECT* unseen = NewMain(1, objtest::ROW_UNIT, 200, 100);
    _OBJECT* notSelectable = NewMain(1, objtest::ROW_UNIT, 300, 100);
    _OBJECT* offScreen = NewMain(1, objtest::ROW_UNIT, 2000, 100);
    for (_OBJECT* o : {seen, unseen, notSelectable, offScreen}) {
        o->bSelectable = 1;
        o->bVisibleTo[1] = 1;
        inView->insert(o);
    }
    unseen->bVisibleTo[1] = 0;
    notSelectable->bSelectable = 0;
    bool held = false;
    GetObjectRenderHooks().showAllPressed = [&held] { return held; };
    GetObjectRenderHooks().objectsInView = [inView] { return inView; };
    EXPECT_TRUE(only(run(), 205).empty()) << "nothing selected, key up";
    held = true;
    const std::vector<Drawn> lines = only(run(), 205);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[0].x >= 90 && lines[0].x <= 110);
    inView->destroy();
}

TEST_F(ObjectRender, BracketWidthZeroGivesBarsOnlyAndNoMaximumEnergyBracketsOnly)
{
    _OBJECT* leader = selected(objtest::ROW_LEADER, 100, 100); // width 0
    leader->usMaxEnergy = leader->usEnergy = 80;
    std::vector<Drawn> drawn = run();
    EXPECT_TRUE(only(drawn, 205).empty());
    EXPECT_FALSE(only(drawn, 204).empty());

    leader->bSelected = 0;
    selection->remove(leader);
    _OBJECT* plain = selected(objtest::ROW_PLAIN3, 100, 100);
    plain->usMaxEnergy = 0;
    drawn = run();
    EXPECT_EQ(only(drawn, 205).size(), 4u);
    EXPECT_TRUE(only(drawn, 204).empty());
}

TEST_F(ObjectRender, AHiddenFoeGetsNoOverlay)
{
    // Parties 1 and 2 are not allied (entries 0).
    static const uint8_t table[9 * 9] = {};
    SetPartyRelationTable(9, table);
    _OBJECT* foe = selected(objtest::ROW_UNIT, 100, 100, 2);
    foe->bSelected = 0;
    foe->bHighlighted = 1;
    foe->usMaxEnergy = foe->usEnergy = 100;
    foe->lAttrs3 |= ATTR3_INVISIBLEFORFOE;
    EXPECT_TRUE(run().size() <= 1u) << "at most the end of the masking";
    foe->lAttrs3 &= ~ATTR3_INVISIBLEFORFOE;
    EXPECT_EQ(only(run(), 205).size(), 4u);
}

TEST_F(ObjectRender, EmptyMeasuresDrawNoLoadOrReloadBarAndFractionsAreClamped)
{
    _OBJECT* u = selected(objtest::ROW_UNIT, 100, 100);
    u->usMaxEnergy = u->usEnergy = 100;
    u->sCurrentWeapon = objtest::ROW_WEAPON;
    u->lReloadTime = 1000;
    u->sCnt[2] = 25; // load 1: half of 50
    u->sCnt[3] = 99; // load 2: beyond the capacity
    std::vector<Drawn> drawn = run();
    std::vector<Drawn> thin = fills(drawn, 2);
    ASSERT_EQ(thin.size(), 3u) << "reload bar and two load bars";
    EXPECT_EQ(thin[0].colour, 0xff808040u);
    EXPECT_EQ(thin[0].w, 16);
    EXPECT_EQ(thin[1].colour, 0xff0000a0u);
    EXPECT_EQ(thin[1].w, 16);
    EXPECT_EQ(thin[2].w, 32) << "clamped to the whole bar";

    extraCells[objtest::ROW_UNIT][346] = V::Int(0);
    extraCells[objtest::ROW_WEAPON][128] = Ints({1, 0, 0, 0});
    rewriteTypes();
    EXPECT_TRUE(fills(run(), 2).empty());
}

TEST_F(ObjectRender, TheMaskingEndsInThePipeAndTheServerDrawsNoFeedback)
{
    engine.createMaskBuffer(64, 64);
    _OBJECT* b = selected(objtest::ROW_BUILDING, 100, 100);
    b->usMaxEnergy = b->usEnergy = 10;
    std::vector<Drawn> drawn = run();
    ASSERT_GE(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].op, 11);
    EXPECT_EQ(drawn[0].x, 1) << "cleared first";
    EXPECT_EQ(drawn[1].op, 11);
    EXPECT_EQ(drawn[1].x, 0) << "ended after the draw routines, before the feedback";
    EXPECT_TRUE(only(run(false), 11).empty());

    GetObjectRenderHooks().isDedicated = [] { return true; };
    drawn = run();
    EXPECT_EQ(DrawCalls().size(), 3u);
    ASSERT_EQ(drawn.size(), 1u) << "the draw routines only";
}

} // namespace

namespace {

TEST_F(ObjectRender, LinkLinesJoinAnObjectToWhatItWaitsForOncePerPair)
{
    _OBJECT* site = NewMain(1, objtest::ROW_BUILDING, 200, 200);
    _OBJECT* early = NewMain(1, objtest::ROW_BUILDING, 100, 100); // smaller y: pairs toward site
    _OBJECT* late = NewMain(1, objtest::ROW_BUILDING, 300, 300);
    _OBJECT* other = NewMain(1, objtest::ROW_BUILDING, 150, 150);
    other->goid = site->goid;
    std::vector<OrderLine> lines;
    ObjectRenderHooks& hooks = GetObjectRenderHooks();
    hooks.waitList = [&](const _OBJECT* obj) {
        std::vector<CObjHandle> list(3);
        if (obj == site) {
            list[0].set(early);
            list[1].set(late);
            list[2].set(other);
        }
        return list;
    };
    hooks.drawOrderLine = [&lines](const OrderLine& line) { lines.push_back(line); };
    // None of them is built, so no line flickers.
    for (_OBJECT* o : {site, early, late, other})
        o->lAttrs4 &= ~(1 << 25);
    do_draw_orderLine(site);
    ASSERT_EQ(lines.size(), 1u) << "the later one pairs the other way round, the same goid never";
    EXPECT_EQ(lines[0].x1, 100);
    EXPECT_EQ(lines[0].y1, 100);
    EXPECT_EQ(lines[0].x2, 200);
    EXPECT_EQ(lines[0].style, 56);
    EXPECT_GE(lines[0].dotScale, 0.75f);
    EXPECT_LE(lines[0].dotScale, 1.24f);
    // The line's jitter draws from the drawing's sequence, never from the game's.
    ProjectSeedRand(7);
    const int32_t a = ProjectRand();
    ProjectSeedRand(7);
    do_draw_orderLine(site);
    EXPECT_EQ(ProjectRand(), a);
}

} // namespace
