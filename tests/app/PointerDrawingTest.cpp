// What the game frame draws over the view, read back from the engine's recorded pipe: the resource
// display, the illustrations on their virtual screen, the version text and the pointer (hover
// events, the dark refused cursor, the cursor during drags, the script tooltip's formatting, the
// level script's hover text).
#include "app/PointerDrawing.h"

#include "app/GameMouse.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/MainNetworkRow.h"
#include "app/ResourceDisplay.h"
#include "control/ClickHandlers.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptFunctions.h"
#include "gui/GuiElement.h"
#include "gui/MainMenu.h"
#include "support/GuiCanvasRecorder.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/ResPtrList.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/StandardGfx.h"
#include "gui/Illustrations.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/events/EventLines.h"
#include "objects/FakeSectorGrids.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameClock.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "support/ObjectWorld.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace km;

namespace {

using apptest::ROW_MAIN;
// Opcodes of the recorded pipe commands that the tests look for: an image of a sprite set, a text
// and an illustration's frame.
constexpr int16_t kSet = 216, kText = 218, kFrame = 204;

// One sprite set of solid images, registered under a name for the named references.
std::unique_ptr<CGfxSet> SolidSet(int count, int16_t size)
{
    // Each image is released into the set, while the set itself stays with the caller until it is
    // released in turn.
    auto set = std::make_unique<CGfxSet>();
    for (int i = 0; i < count; ++i)
        set->set(i, gfxtest::solidImage(size, size).release());
    return set;
}

// Runs the drawing code on an engine with a null driver and reads the result from the commands
// left in the pipe. SetUp opens the pipe, so a test can draw at once; one that draws again and
// wants only the new commands calls resetPipe and beginPipe first.
class HudDrawing : public objtest::ObjectWorld
{
protected:
    HudDrawing() : driver(platform::render::DriverFactory([] { return platform::render::MakeNullDriver(); })) {}
    void SetUp() override
    {
        // The cells have to be in place before the base set-up; tests that change cells later call
        // rewriteTypes to make them count.
        extraCells[ROW_MAIN] = apptest::MainNetworkCells();
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1), 0);
        engine.gfxCachesCreate(4, CT_NORMAL, 256, 256);
        for (auto [name, count, size] : {std::tuple{"guiframe", 12, 8}, std::tuple{"GUI_ResIcons", 32, 4}}) {
            CGfxSet* set = SolidSet(count, static_cast<int16_t>(size)).release();
            gResGfx.add(name, set, 0);
            // The raw pointer is kept because icons() compares images with it and TearDown deletes
            // the set.
            sets[name] = set;
        }
        // References are reset after the sets are registered, and again in TearDown before the
        // sets are deleted, so that none keeps pointing at a set of another test.
        gGfxRefs.resetAll();
        grids.install();
        InstallResNetworks();
        gResNetworks.clear();
        // With -1 a party has no network, which is the state the resource display test starts
        // from.
        for (PartyRecord& p : g_Parties)
            p.sResNetwork = -1;
        net.local = 1;
        MouseState = MouseStateRecord{};
        ResetMouseCommands();
        CameraPositionX = CameraPositionY = 0;
        engine.beginPipe();
    }
    void TearDown() override
    {
        // The pipe is emptied before the sets are deleted, since its recorded commands hold
        // pointers to their images.
        engine.endPipe();
        engine.resetPipe();
        gResNetworks.clear();
        GetResNetworkGridHooks() = {};
        gGfxRefs.resetAll();
        for (const auto& [name, set] : sets) {
            gResGfx.remove(name.c_str()); // gives the set back
            delete set;
        }
        GetPointerHooks() = PointerHooks{};
        g_TooltipTexts = TooltipTexts{};
        ClearIllustrations();
        ResetMouseCommands();
        MouseState = MouseStateRecord{};
        engine.free();
        ObjectWorld::TearDown();
    }
    static void Send(int16_t x, int16_t y)
    {
        MouseState.sX = x;
        MouseState.sY = y;
    }
    // The commands still belong to the engine's pipe, so they must be read before resetPipe is
    // called.
    std::vector<const GfxCommand*> recorded(int16_t opcode) const
    {
        std::vector<const GfxCommand*> found;
        for (const GfxCommand* c : engine.commands())
            if (c->sOpcode == opcode)
                found.push_back(c);
        return found;
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> found;
        // A text command carries its characters in pA as a C string; the copies made here stay
        // valid after the pipe is reset.
        for (const GfxCommand* c : recorded(kText))
            found.emplace_back(static_cast<const char*>(c->pA));
        return found;
    }
    // Which icons of "GUI_ResIcons" were drawn, by number.
    std::vector<int> icons() const
    {
        std::vector<int> found;
        const CGfxSet& set = *sets.at("GUI_ResIcons");
        // An icon is recognised by the address of its image, which works because SolidSet makes a
        // separate image for each number. Images of other sets, such as the display's frame, match
        // nothing. The numbers come in drawing order, and an icon drawn twice is listed twice.
        for (const GfxCommand* c : recorded(kSet))
            for (int i = 0; i < set.size(); ++i)
                if (c->pB == set.get(i))
                    found.push_back(i);
        return found;
    }
    // Puts a building of party 1, which is also the local party, into the networks and returns the
    // one it joined. The number is read from the object after addObject, and callers check the
    // pointer before using it.
    CResNetwork* MainNetwork()
    {
        _OBJECT* b = NewMain(1, ROW_MAIN, 1000.0f, 1000.0f);
        b->sState = 2;
        gResNetworks.addObject(b);
        return gResNetworks.get(b->sResNetworkNr);
    }

    // Members are destroyed in reverse order, so the engine goes before the sub-API it draws on
    // and before the driver override.
    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver;
    gfxtest::RecordingSubApi api;
    CGfxEngine engine;
    std::map<std::string, CGfxSet*> sets;
    objtest::FakeSectorGrids grids{16, 16};
};

TEST_F(HudDrawing, ResourceDisplayShowsTheColumnsInStorageOrderWithClampedIcons)
{
    DrawResourceDisplay(engine);
    EXPECT_TRUE(engine.commands().empty()) << "no network: no display at all, no frame either";

    CResNetwork* network = MainNetwork();
    ASSERT_NE(network, nullptr);
    ASSERT_EQ(network->getCapacity(), 800);
    network->amounts.amounts[0] = 100.0f;  // column 1
    network->amounts.amounts[1] = 0.0f;    // column 3
    network->amounts.amounts[2] = 800.0f;  // column 0: full
    network->amounts.amounts[3] = 5000.0f; // column 2: above the capacity
    g_Parties[1].sSupplyUsed = 3;
    g_Parties[1].sSupplyReserved = 2;
    DrawResourceDisplay(engine);
    const std::vector<std::string> shown = texts();
    ASSERT_GE(shown.size(), 7u);
    // Amounts 0 to 3 belong to columns 1, 3, 0 and 2, so the texts in column order are amounts 2,
    // 0, 3 and 1. The text shows the full 5000 although the icon is clamped.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"800", "100", "5000", "0"}));
    EXPECT_EQ(shown[4], "800") << "the capacity";
    // Used and reserved supply are added: 3 + 2 = 5.
    EXPECT_EQ(shown[6], "5") << "supply used and reserved";
    // Each column has eight icons, numbered from column * 8. Column 0 is full and takes 0 + 7 = 7,
    // column 1 holds 100 of 800 and takes 8 + 0 = 8, and column 2 is clamped to 16 + 7 = 23.
    // Column 3 is empty and draws none.
    EXPECT_EQ(icons(), (std::vector<int>{7, 8, 23})) << "full, one eighth, clamped to the column; none for 0";
    const auto frames = recorded(kSet);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()->pB, sets["guiframe"]->get(11)) << "the frame is image 11";
    EXPECT_EQ(frames.front()->y, 768 - 252);

    // A network without capacity shows its numbers but no icon.
    engine.resetPipe();
    engine.beginPipe();
    // The amounts stay as they were, so the missing icons can only come from the capacity of 0, by
    // which no fill level can be worked out.
    network->members.clear();
    ASSERT_EQ(network->getCapacity(), 0);
    DrawResourceDisplay(engine);
    EXPECT_TRUE(icons().empty());
}

TEST_F(HudDrawing, IllustrationsSitOnTheScaledVirtualScreenWithTheirFrames)
{
    // (768 - 200) / 760: the virtual screen is 837 x 550 pixels on a 1024 x 768 screen.
    EXPECT_NEAR(IllustrationScale(768), 0.74737f, 0.0001f);
    EXPECT_EQ(static_cast<int>(IllustrationScale(768) * kVirtualScreenWidth), 837);
    EXPECT_EQ(static_cast<int>(IllustrationScale(768) * kVirtualScreenHeight), 550);

    // At m = 1 (a screen 960 high) a frame width of 3 gives the black frame, coloured ones grown
    // by 1 to 3 and a black one grown by 4.
    CGfxEngine::s_lScreenWidth = 1120;
    // (960 - 200) / 760 is exactly 1, so the expected positions below need no rounding. The screen
    // size is static and shared by all engines, which is why the test puts 1024 x 768 back at its
    // end.
    CGfxEngine::s_lScreenHeight = 960;
    auto illo = std::make_unique<CIllustration>();
    illo->bVisible = 1;
    illo->sFrameWidth = 3;
    illo->sX = 180;
    illo->sY = 212;
    illo->sWidth = 50;
    illo->sHeight = 40;
    illo->ulColour = 0x80FF0000;
    illo->sScrollSpeedX = 100;
    illo->sTileColumns = 2;
    illo->sTileSize = 64;
    // The global list takes over the illustration, so from here on it is reached through
    // g_Illustrations[0]; TearDown clears the list.
    g_Illustrations.push_back(std::move(illo));
    g_Illustrations.push_back(std::make_unique<CIllustration>()); // invisible: not drawn
    DrawIllustrations(engine, 500);
    const auto frames = recorded(kFrame);
    // A frame width of 3 gives 3 coloured frames and 2 black ones, 5 in all. They are recorded
    // from the inside out, each one pixel further on every side, so x and y drop by 1 and the
    // width grows by 2.
    ASSERT_EQ(frames.size(), 5u);
    // dx = 180 + 0 - 80 = 100, dy = 212 + 112 - 112 = 212.
    for (int e = 0; e < 5; ++e) {
        EXPECT_EQ(frames[static_cast<size_t>(e)]->x, 100 - e);
        EXPECT_EQ(frames[static_cast<size_t>(e)]->y, 212 - e);
        EXPECT_EQ(frames[static_cast<size_t>(e)]->width, 50 + 2 * e);
    }
    EXPECT_EQ(g_Illustrations[0]->sScrollX, 50) << "100 pixels a second for 500 ms";
    g_Illustrations[0]->sFrameWidth = 0;
    engine.resetPipe();
    engine.beginPipe();
    DrawIllustrations(engine, 1000);
    // At this speed the scroll would reach at least 100 by now, but it stops at 2 * 64 - 50 = 78,
    // where the right edge of the picture meets the end of the tiles.
    EXPECT_EQ(g_Illustrations[0]->sScrollX, 78) << "stopped at two tiles of 64 less the width, without wrap";
    EXPECT_TRUE(recorded(kFrame).empty()) << "frame width 0: no frame";
    CGfxEngine::s_lScreenWidth = 1024;
    CGfxEngine::s_lScreenHeight = 768;
}

TEST_F(HudDrawing, VersionTextSitsAtTheBottomRight)
{
    DrawVersionText(engine);
    const auto drawn = recorded(kText);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_STREQ(static_cast<const char*>(drawn[0]->pA), "Tarvok v1.06");
    const CFont* font = FindStandardFont("fnt_small");
    // The place is worked out from the font's own measures at size 12, leaving 5 pixels free to
    // the right and below. The height includes the line spacing.
    EXPECT_EQ(drawn[0]->x, 1024 - font->getTextWidth(12, "Tarvok v1.06") - 5);
    EXPECT_EQ(drawn[0]->y, 768 - (font->sMaxHeight + font->sLineSpacing) - 5);
}

std::vector<std::string> g_events;
// Notes the event number and the object number in order of arrival, so a test can check which
// events came and also their sequence.
bool RecordEvent(_OBJECT* obj, int32_t event)
{
    g_events.push_back(std::to_string(event) + " " + std::to_string(obj->sObjNr));
    return true;
}

TEST_F(HudDrawing, PointerFiresLeaveAndEnterInOneFrameAndKeepsTheRectangleCursorAtTheBorder)
{
    g_events.clear();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT, 600.0f, 300.0f);
    a->bSelectable = b->bSelectable = 1;
    // Whatever handler number is asked for, the answer is RecordEvent, so the events of both units
    // end up in one list.
    GetObjectHooks().types.eventRoutineOfHandler = [](int32_t) -> EventRoutine { return RecordEvent; };
    extraCells[objtest::ROW_UNIT][326] = ItemDbValue::Int(1);
    // The types were written in SetUp, so the changed cell has no effect until they are written
    // again.
    rewriteTypes();
    Send(300, 300);
    DrawGameScreen(engine);
    // The first frame only brings the pointer onto a. Its events are dropped, so that what follows
    // is the change from a to b alone.
    g_events.clear();
    Send(600, 300);
    DrawGameScreen(engine);
    // Both events come from a single frame, and the leave event 565 of the old object has to come
    // before the enter event 564 of the new one.
    EXPECT_EQ(g_events, (std::vector<std::string>{"565 " + std::to_string(a->sObjNr),
                                                  "564 " + std::to_string(b->sObjNr)}));
    g_events.clear();
    Send(900, 600);
    DrawGameScreen(engine);
    EXPECT_EQ(g_events, (std::vector<std::string>{"565 " + std::to_string(b->sObjNr)})) << "onto empty ground";

    // During a rectangle drag the border shows no edge arrow.
    MouseState.buttons[MOUSE_LEFT].bDragging = true;
    bDragRectPending = 1;
    // x = 5 lies in the border zone at the left edge, where the arrow cursor 7 would show if the
    // drag did not take precedence.
    Send(5, 300);
    EXPECT_EQ(DrawGameScreen(engine), 18);
    // TearDown does not reset this flag, so the test has to clear it itself.
    bDragRectPending = 0;
    MouseState.buttons[MOUSE_LEFT].bDragging = false;
    EXPECT_EQ(DrawGameScreen(engine), 7) << "without the drag the left edge's arrow";
}

TEST_F(HudDrawing, RefusedOrderDrawsTheCursorDarkWithFrame22)
{
    testsupport::GuiCanvasRecorder canvas;
    auto big = SolidSet(100, 8);
    // The canvas writes each image under the name given here, so a recorded line tells the frame
    // number.
    for (int i = 0; i < big->size(); ++i)
        canvas.names[big->get(i)] = "f" + std::to_string(i);
    g_gui.pCanvas = &canvas;
    // This and the selection hook capture local variables by reference. They are put back at the
    // end of the test, before those variables go out of scope.
    GetMainMenuServices().findGfxSet = [&](const char* name) -> CPureGfxList* {
        return std::string(name) == "GUI_BigCursors" ? big.get() : nullptr;
    };
    CObjectList* selection = CObjectList::create();
    selection->insert(NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f));
    GetObjectHooks().later.selectionList = [&] { return selection; };
    g_bUserInteraction = 1;
    ResetClickRoutines();
    // The low byte is the cursor, here 2, and the bit 0x100 marks the order as refused. Both
    // routines answer alike, so the result does not depend on which of them is asked.
    SetClickRoutine(CLICK_NO_ORDER, [](_OBJECT*, int32_t, int32_t, int32_t) -> int16_t { return 0x100 | 2; });
    SetClickRoutine(CLICK_GROUND_ORDER, [](_OBJECT*, int32_t, int32_t, int32_t) -> int16_t { return 0x100 | 2; });
    Send(400, 300);
    EXPECT_EQ(DrawGameScreen(engine), 2);
    EXPECT_TRUE(bCursorRefused);
    const auto& lines = canvas.lines;
    // The cursor is centred on the pointer: 400 - 40 and 300 - 40 give its top left corner.
    const auto at = std::find(lines.begin(), lines.end(), "image f22 at 360,260");
    ASSERT_NE(at, lines.end()) << "frame 22 over the cursor";
    // The search ends at the image, because a colour set after it would not affect it.
    EXPECT_NE(std::find(lines.begin(), at, "color FF202020"), at) << "in the dark colour";

    ResetClickRoutines();
    GetObjectHooks().later.selectionList = nullptr;
    selection->destroy();
    GetMainMenuServices().findGfxSet = FindNamedGfxSet;
    g_gui.pCanvas = nullptr;
}

// Cursors 28 to 31 repeat their frame 35 pixels to either side; the neighbours 27 and 32 do not.
TEST_F(HudDrawing, CursorsTwentyEightToThirtyOneCarrySideSprites)
{
    testsupport::GuiCanvasRecorder canvas;
    auto big = SolidSet(100, 8);
    for (int i = 0; i < big->size(); ++i)
        canvas.names[big->get(i)] = "f" + std::to_string(i);
    g_gui.pCanvas = &canvas;
    GetMainMenuServices().findGfxSet = [&](const char* name) -> CPureGfxList* {
        return std::string(name) == "GUI_BigCursors" ? big.get() : nullptr;
    };
    CObjectList* selection = CObjectList::create();
    selection->insert(NewMain(1, objtest::ROW_UNIT, 100.0f, 100.0f));
    GetObjectHooks().later.selectionList = [&] { return selection; };
    g_bUserInteraction = 1;
    // The tick is pinned so that the frames expected in the table cannot vary with the game time.
    g_lGameTick = 0;
    // The lambdas below capture nothing, so the cursor they return has to be static for the loop
    // to change it.
    static int16_t s_cursor = 0;
    ResetClickRoutines();
    SetClickRoutine(CLICK_NO_ORDER, [](_OBJECT*, int32_t, int32_t, int32_t) { return s_cursor; });
    SetClickRoutine(CLICK_GROUND_ORDER, [](_OBJECT*, int32_t, int32_t, int32_t) { return s_cursor; });
    // half is the distance from the cursor's centre to its top left corner. Cursor 27 is the small
    // one, drawn from 380, 280, while the others start at 360, 260.
    const struct
    {
        int16_t id;
        const char* frame;
        int half; // of the cursor's size
        bool sides;
    } cases[] = {{27, "f4", 20, false}, {28, "f50", 40, true}, {29, "f40", 40, true},
                 {30, "f26", 40, true}, {31, "f40", 40, true}, {32, "f55", 40, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        s_cursor = c.id;
        // Lines of the previous cursor would otherwise satisfy the checks, as 29 and 31 share
        // frame f40.
        canvas.lines.clear();
        Send(400, 300);
        ASSERT_EQ(DrawGameScreen(engine), c.id);
        const auto has = [&](const std::string& line) {
            return std::find(canvas.lines.begin(), canvas.lines.end(), line) != canvas.lines.end();
        };
        // Takes the centre of a sprite and gives the line expected for its corner. For cursor 28
        // the left sprite is centred at 365 and recorded at 325,260, the right one at 435 and
        // recorded at 395,260.
        const auto at = [&](int x) {
            return std::string("image ") + c.frame + " at " + std::to_string(x - c.half) + "," +
                   std::to_string(300 - c.half);
        };
        EXPECT_TRUE(has(at(400))) << "the cursor itself";
        // Comparing with sides checks both directions: 28 to 31 must have the sprite, and 27 and
        // 32 must not.
        EXPECT_EQ(has(at(365)), c.sides) << "left";
        EXPECT_EQ(has(at(435)), c.sides) << "right";
    }
    ResetClickRoutines();
    GetObjectHooks().later.selectionList = nullptr;
    selection->destroy();
    GetMainMenuServices().findGfxSet = FindNamedGfxSet;
    g_gui.pCanvas = nullptr;
}

// A formation drag draws an arc at 130 pixels around its press point turned along the drag; a drag
// longer than that adds the line on to the mouse and four arcs at half the row spacing apart.
TEST_F(HudDrawing, AFormationDragDrawsItsArcsAroundThePressPoint)
{
    // This is the row spacing. Half of it, 20, is the step between the arcs of a long drag: 130,
    // 150, 170, 190, 210.
    extraCells[objtest::ROW_UNIT][26] = ItemDbValue::Int(40);
    rewriteTypes();
    CObjectList* selection = CObjectList::create();
    for (int i = 0; i < 3; ++i)
        selection->insert(NewMain(1, objtest::ROW_UNIT, 100.0f + 20.0f * static_cast<float>(i), 100.0f));
    GetObjectHooks().later.selectionList = [&] { return selection; };
    // The view is shifted so that map and screen coordinates differ. The press point at map x 300
    // appears at 200 in the view, and a mouse at screen x 500 is at map x 600, 300 pixels away.
    CameraPositionX = 100;
    sRightPressMapX = 300;
    sRightPressMapY = 300;
    MouseState.buttons[MOUSE_RIGHT].bDragging = true;
    bFormationDrag = 1;
    struct Case
    {
        int16_t mouseX, mouseY; // on the screen; the view starts at map x 100
        std::vector<int16_t> radii;
        size_t lines;
        int16_t rotation;
    };
    // The first drag of 300 pixels is longer than 130 and gets the line and the extra arcs; the
    // second of 100 is shorter and gets one arc only. The rotation is 337 less the direction: 337
    // - 90 = 247 and 337 - 0 = 337.
    const Case cases[] = {
        {500, 300, {130, 150, 170, 190, 210}, 1, 247}, // 300 pixels along +x: direction 90
        {200, 400, {130}, 0, 337},                     // 100 pixels along +y: direction 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouseX);
        engine.resetPipe();
        engine.beginPipe();
        Send(c.mouseX, c.mouseY);
        ASSERT_EQ(DrawGameScreen(engine), 16);
        std::vector<int16_t> radii;
        for (const GfxCommand* arc : recorded(222)) {
            // The arc's block starts with the centre's x and y, followed by the radius, all as 16
            // bit numbers.
            const auto* block = static_cast<const int16_t*>(arc->pB);
            EXPECT_EQ(block[0], 200) << "the press point in the view";
            EXPECT_EQ(block[1], 300);
            EXPECT_EQ(arc->fx, 45.0f);
            radii.push_back(block[2]);
        }
        EXPECT_EQ(radii, c.radii);
        EXPECT_EQ(recorded(205).size(), c.lines);
        const auto turns = recorded(13);
        ASSERT_GE(turns.size(), 2u);
        // The angle is in the low 16 bits of lA, so the rest is masked off. The first rotation
        // command turns the arcs and the last has to return to 0, or whatever is drawn afterwards
        // would be turned as well.
        EXPECT_EQ(static_cast<int16_t>(turns.front()->lA & 0xFFFF), c.rotation);
        EXPECT_EQ(turns.back()->lA, 0) << "the rotation is reset";
    }
    bFormationDrag = 0;
    MouseState.buttons[MOUSE_RIGHT].bDragging = false;
    GetObjectHooks().later.selectionList = nullptr;
    selection->destroy();
}

TEST_F(HudDrawing, TooltipCodeTakesTheUidInOneIntegerConversionOnly)
{
    struct Case
    {
        const char* code;
        int32_t uid;
        const char* expected;
    };
    // Only the first integer conversion is filled, keeping its width: %5d makes 42 into three
    // spaces and 42, and the second %d stays as text. Other conversions and a lone percent sign
    // come back as written, since the uid is the only argument there is for them.
    const Case cases[] = {
        {"obj::info(%d)", 1234, "obj::info(1234)"},
        {"s = \"%s\"; obj::info(%d)", 7, "s = \"%s\"; obj::info(7)"},
        {"a(%5d) b(%d)", 42, "a(   42) b(%d)"},
        {"x(%ld)", -1, "x(-1)"},
        {"100%", 3, "100%"},
        {"%n%p%s", 3, "%n%p%s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTooltipCode(c.code, c.uid), c.expected) << c.code;
}

// A level script's hover text shows at the pointer: its script runs each frame with the goid of the
// object under the pointer (-1 over open ground) and what it hands back is drawn; a script that
// does not compile shows the compiler's text; without a hover script nothing is drawn.
TEST_F(HudDrawing, TheLevelScriptsHoverTextShowsWithTheHoveredObjectsGoid)
{
    // The hover script runs under a thread of the level's script, which sees the game's functions
    // through the console's context.
    CreateGameScriptContexts();
    // A failed ASSERT leaves the test at once, so the clean-up sits in a destructor that runs on
    // every way out. The hover script is reset first because it runs under the level's script,
    // which goes away with the contexts.
    struct Contexts
    {
        ~Contexts()
        {
            ResetHoverScript();
            DestroyGameScriptContexts();
        }
    } contexts;
    // The console's script has to be compiled and started before the contexts are linked, and the
    // level's script is compiled only after the link, as it finds the game's functions that way.
    // The && chain stops at the first step that fails.
    ASSERT_TRUE(g_consoleScript->addDirectCode("int consoleIdle;") && g_consoleScript->compile() &&
                g_consoleScript->start(nullptr, CScriptContext::RUNSTATE_RUN));
    ASSERT_TRUE(LinkGameScriptContexts(false));
    // The endless loop keeps the level's script alive, sleeping most of the time, so there is a
    // running script for the hover script to run under.
    ASSERT_TRUE(g_gameScript->addDirectCode("while (1) { thread::sleep (2000); }") && g_gameScript->compile() &&
                g_gameScript->start(nullptr, CScriptContext::RUNSTATE_RESUME))
        << g_gameScript->get();
    _OBJECT* depot = NewMain(1, objtest::ROW_UNIT, 300.0f, 300.0f);
    depot->goid = 4711;
    depot->bSelectable = 1;
    // Draws one frame from an empty pipe and returns all its texts, so an empty result means that
    // nothing at all was written.
    const auto frame = [this](int16_t x, int16_t y) {
        engine.resetPipe();
        engine.beginPipe();
        Send(x, y);
        DrawGameScreen(engine);
        std::vector<std::string> shown = texts();
        return shown;
    };
    EXPECT_TRUE(frame(300, 300).empty()) << "no hover script";

    // The hover script is itself a string inside a script, hence the double escaping. For the
    // depot the %d becomes its goid, so what runs is cb_setResult("object 4711"); and the result
    // is drawn.
    const auto set = ExecScriptText("cb_setForOpsIdHover(\"cb_setResult(\\\"object %d\\\");\");");
    ASSERT_TRUE(set.empty()) << set.front();
    EXPECT_EQ(frame(300, 300), (std::vector<std::string>{"object 4711"}));
    EXPECT_EQ(frame(900, 600), (std::vector<std::string>{"object -1"}));

    // The closing bracket is missing only in the inner text. Setting it therefore succeeds, and
    // the error appears when the next frame compiles the hover script.
    ASSERT_TRUE(ExecScriptText("cb_setForOpsIdHover(\"cb_setResult(%d\");").empty());
    const std::vector<std::string> broken = frame(300, 300);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0], "object 4711") << "the compiler's text, not the last result";
    EXPECT_FALSE(broken[0].empty());

    ASSERT_TRUE(ExecScriptText("cb_setForOpsIdHover(\"\");").empty());
    EXPECT_TRUE(frame(300, 300).empty()) << "an empty hover script turns the text off";
}

} // namespace
