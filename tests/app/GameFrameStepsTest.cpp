// The game frame's view steps: the developer command file, the client's view report, the HUD panel
// modes, the fog refresh in a frame, and on a small object world the map shapes' vertex pools and
// the selection and group highlights.
#include "FrameFixture.h"

#include "app/GameFrameSteps.h"
#include "app/GameView.h"
#include "gfx/EngineTestSupport.h"
#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "map/3DShapeGrid.h"
#include "map/FogOfWarMap.h"
#include "map/LevelObjects.h"
#include "map/MapLayers.h"
#include "services/MouseInput.h"
#include "services/ScreenState.h"
#include "services/ShellRoutines.h"
#include "services/ShellState.h"
#include "support/NetMsgCallbacks.h"
#include "support/ObjectWorld.h"

#include <filesystem>

namespace {

// Runs the game frame's view steps one at a time, without the frame loop around them. Every test
// starts unlocked for developer commands, with the program active and no ticks pending, so a test
// changes only the condition it is about. Frame length is passed through the global g_lFrameTicks,
// which the steps read and which frameOf sets back to 0 afterwards.
class GameFrameSteps : public FrameFixture
{
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        ResetGameFrameStepsForTests();
        developerUnlockCount = kDeveloperUnlockThreshold;
        bAppActive = 1;
        g_lFrameTicks = 0;
    }
    void TearDown() override
    {
        // The unlock count is a global that the base fixture does not reset; left set, it would
        // unlock later tests as well.
        developerUnlockCount = 0;
        ResetGameFrameStepsForTests();
        FrameFixture::TearDown();
    }
    // A frame of that many real milliseconds (game ticks run at the speed factor).
    void frameOf(int32_t ms)
    {
        // Converts real time into ticks, which the step has to turn back: at a speed factor of 2,
        // 1000 ms become 2000 ticks.
        g_lFrameTicks = static_cast<int32_t>(static_cast<float>(ms) * speedFactor);
        RunCommandFile();
        g_lFrameTicks = 0;
    }
    // A second's worth of frames: the command file is checked once.
    void aSecond() { frameOf(1000); }
    bool exists(const char* name) const { return std::filesystem::exists(std::filesystem::path(dir.path()) / name); }
};

TEST_F(GameFrameSteps, TheCommandFileRunsOnceAndOnlyInDeveloperMode)
{
    write("cmd.script", "print(\"ran\\n\");\n");
    developerUnlockCount = 0;
    aSecond();
    EXPECT_TRUE(exists("cmd.script")) << "not read while developer mode is locked";
    EXPECT_EQ(printed, "");

    developerUnlockCount = kDeveloperUnlockThreshold;
    // The second spent locked is not carried over, or these 999 ms would already trigger the
    // check. The next single millisecond completes the 1000.
    frameOf(999);
    EXPECT_TRUE(exists("cmd.script")) << "checked once a second of real time";
    frameOf(1);
    EXPECT_FALSE(exists("cmd.script"));
    EXPECT_EQ(printed, "ran\n");
    aSecond();
    EXPECT_EQ(printed, "ran\n") << "a file runs once";

    // The closing bracket of print is missing, so the text does not compile. The file must still
    // go, or it would be tried again every second.
    write("cmd.script", "print(\"never\\n\";\n");
    aSecond();
    EXPECT_FALSE(exists("cmd.script")) << "a broken file is deleted too";
    EXPECT_EQ(printed, "ran\n") << "and none of it runs";
    EXPECT_NE(logText().find("<direct>"), std::string::npos) << logText();
}

// With g_lFrameTicks at 0 no time passes at all, so for an inactive program the calls are counted
// instead: four do nothing and the fifth reads the file.
TEST_F(GameFrameSteps, AnInactiveProgramChecksTheCommandFileEveryFifthCall)
{
    write("cmd.script", "print(\"ran\\n\");\n");
    bAppActive = 0;
    for (int i = 0; i < 4; ++i)
        RunCommandFile();
    EXPECT_TRUE(exists("cmd.script"));
    RunCommandFile();
    EXPECT_FALSE(exists("cmd.script"));
    bAppActive = 1;
}

TEST_F(GameFrameSteps, AClientReportsItsViewInMessage221)
{
    NetMsgByteSink queued, immediate;
    std::vector<uint8_t>& bytes = immediate.out;
    ShellNetServices& net = GetShellNet();
    testsupport::RouteShellNet(net, queued, immediate);
    // Player 3 plays party 1: the message names the player.
    GetFrameHooks().net.localPlayer = [] { return int16_t(3); };
    net.localParty = [] { return int16_t(1); };
    // The screen size is static engine state that outlives the test, so it is kept here and put
    // back at the end.
    const int32_t w = CGfxEngine::s_lScreenWidth, h = CGfxEngine::s_lScreenHeight;
    CGfxEngine::s_lScreenWidth = 640;
    CGfxEngine::s_lScreenHeight = 480;
    km::CameraPositionX = 1000;
    km::CameraPositionY = -2;
    SendClientViewRect();
    EXPECT_TRUE(bytes.empty()) << "only a client reports";
    net.isClient = [] { return true; };
    SendClientViewRect();
    // Shorts with the low byte first: 221, player 3, left 1000, top -2, right 1640 (1000 + 640)
    // and bottom 478 (-2 + 480). The negative top shows that the values are signed and not clipped
    // to the map.
    const std::vector<uint8_t> want = {0xDD, 0x00, 0x03, 0x00, 0xE8, 0x03, 0xFE, 0xFF, 0x68, 0x06, 0xDE, 0x01};
    EXPECT_EQ(bytes, want);
    km::CameraPositionX = km::CameraPositionY = 0;
    CGfxEngine::s_lScreenWidth = w;
    CGfxEngine::s_lScreenHeight = h;
}

TEST_F(GameFrameSteps, TheSixPanelModesPlaceThePanelAndStartItsSlides)
{
    struct Case
    {
        int32_t mode, x;
        float offset;
        int32_t icon;
    };
    const int32_t w = CGfxEngine::s_lScreenWidth;
    CGfxEngine::s_lScreenWidth = 800;
    // At a width of 800 the panel's base place is 544, 256 from the right edge. Modes 1 and 4
    // shift it by the negated offset: 544 + 66 = 610 and 544 + 50 = 594.
    const Case cases[] = {{1, 610, -66.0f, 6944}, {2, 544, 0.0f, 6944}, {3, 544, 0.0f, 6945},
                          {4, 594, -50.0f, 6944}, {6, 544, 0.0f, 6945}};
    int warps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ResetHudState();
        GetGameViewHooks().enterCapturedMouse = [&warps] { ++warps; };
        // At 256 both panels are fully out. Only then does a mode take effect at once and send the
        // slide targets back to 0; the last part of the test shows the other case.
        g_fHudSlidePos[0] = g_fHudSlidePos[1] = 256.0f;
        SetHudPanelMode(c.mode);
        EXPECT_EQ(g_lHudPanelMode, c.mode);
        EXPECT_EQ(g_lHudPanelX, c.x);
        EXPECT_EQ(g_fHudPanelOffset, c.offset);
        EXPECT_EQ(g_lHudPanelIcon, c.icon);
        EXPECT_EQ(g_lHudShownIcon, c.icon);
        EXPECT_EQ(g_ucHudPanelState, c.mode);
        EXPECT_EQ(g_fHudSlideTarget[0], 0.0f);
        EXPECT_EQ(g_fHudSlideTarget[1], 0.0f);
    }
    EXPECT_EQ(warps, 1) << "mode 6 captures the mouse";
    // Mode 5 keeps the place; panels still sliding only aim out.
    ResetHudState();
    g_ucHudPanelState = 0;
    g_lHudPanelX = 123;
    // The panels are not at 256 here, so the mode only sets their targets to 256. The panel state
    // stays 0 until they have arrived.
    SetHudPanelMode(5);
    EXPECT_EQ(g_lHudPanelX, 123);
    EXPECT_EQ(g_fHudSlideTarget[0], 256.0f);
    EXPECT_EQ(g_fHudSlideTarget[1], 256.0f);
    EXPECT_EQ(g_ucHudPanelState, 0);
    CGfxEngine::s_lScreenWidth = w;
}

// In the running game mode 6 is the free view: relative mouse, no drag distance, and a right click
// that gives the game's mouse set back.
TEST_F(GameFrameSteps, PanelModeSixHandsTheMouseToTheFreeView)
{
    // Installs the game's own view hooks, so this runs the real mouse change rather than the
    // counter used in the test above.
    ConnectGameFrameSteps();
    ResetHudState();
    MouseState = MouseStateRecord{};
    sDragDistance = 32;
    g_fHudSlidePos[0] = g_fHudSlidePos[1] = 256.0f;
    SetHudPanelMode(6);
    EXPECT_TRUE(MouseState.bRelative);
    EXPECT_EQ(sDragDistance, 0);
    // Calling an empty std::function throws, so the handler must exist before the click is made.
    ASSERT_TRUE(MouseState.buttons[MOUSE_RIGHT].onClick);
    MouseState.buttons[MOUSE_RIGHT].onClick(320, 240);
    EXPECT_FALSE(MouseState.bRelative) << "the right click leaves the free view";
    EXPECT_EQ(sDragDistance, 32) << "and installs the game set again";
    MouseState = MouseStateRecord{};
    GetGameViewHooks() = GameViewHooks{};
}

// The fog fades once for each 100 ticks gathered, but at most once a frame. 250 ticks give one
// step and leave 50; 49 more make 99, still too few, and one more makes 100 and the second step.
TEST_F(GameFrameSteps, A250TickFrameRunsOneFogRefreshAndKeeps50)
{
    ConnectGameFrameSteps();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
    CFogOfWarMap party;
    party.create(128, 512, 512);
    party.cell_set(2, 2, 100);
    g_Parties[1].pFogOfWar = &party;
    ResetFogOfWarTick();
    g_lFrameTicks = 250;
    GetFrameHooks().view.refreshFogOfWar();
    const uint32_t once = party.cell_get(2, 2);
    EXPECT_NE(once, 100u) << "one fade step";
    g_lFrameTicks = 49;
    GetFrameHooks().view.refreshFogOfWar();
    EXPECT_EQ(party.cell_get(2, 2), once) << "50 + 49 stays below 100";
    g_lFrameTicks = 1;
    GetFrameHooks().view.refreshFogOfWar();
    EXPECT_NE(party.cell_get(2, 2), once) << "the kept 50 count";
    // The fog map is a local of this test, so the global party record must let go of it before it
    // is destroyed.
    g_Parties[1].pFogOfWar = nullptr;
    g_lFrameTicks = 0;
    ResetFogOfWarTick();
}

// ---- on a small object world with the game's engine ----

class GameViewWorld : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gfxtest::ResetEngineStatics();
        // The recording interface goes in before init, so that the engine is set up on it and the
        // tests can read its pools and draw calls.
        engine.useSubApi(&api);
        ASSERT_EQ(engine.init(nullptr, false, 320, 240, 0, 0, false, 32, 1), 0);
        km::gMapLayers.width = 2048;
        km::gMapLayers.height = 2048;
        selection = km::CObjectList::create();
        sight = km::CObjectList::create();
        g_WorldLists.sightList = sight;
        // The hook reads the member at each call, so it follows this fixture's list.
        km::GetObjectHooks().later.selectionList = [this] { return selection; };
        g_lHighlightGoid = -1;
        ResetGameFrameStepsForTests();
    }
    void TearDown() override
    {
        selection->destroy();
        sight->destroy();
        km::gMapLayers.width = km::gMapLayers.height = 0;
        g_lHighlightGoid = -1;
        // The engine is freed while the object world still exists; the base class takes that down
        // last.
        engine.free();
        ObjectWorld::TearDown();
    }
    // A map-shape object whose mesh uploads count indices, in the dynamic pool or the static one.
    km::_OBJECT* mapShape(int32_t count, bool dynamic)
    {
        km::_OBJECT* obj = NewMain(0, km::GROUP_3DSHAPE, 100, 100);
        EXPECT_NE(obj, nullptr);
        auto* shape = new km::C3DShapeGrid;
        shape->mesh.vertices.resize(3);
        // The indices repeat 0, 1, 2 over the three vertices, so count can grow freely without
        // more vertices. The -1 after them ends the list and is not part of count.
        for (int32_t i = 0; i < count; ++i)
            shape->mesh.indices.entries.push_back(static_cast<int16_t>(i % 3));
        shape->mesh.indices.entries.push_back(-1);
        shape->mesh.sPool = dynamic ? GfxMapShape::kPoolDynamic : GfxMapShape::kPoolStatic;
        obj->pShape = shape;
        return obj;
    }
    // The pool's vertices; a pool of none is not made at all.
    int32_t poolSize(int16_t pool)
    {
        const kmgVCPool* p = api.vcp_get(pool);
        return p ? p->m_lVertices : 0;
    }

    gfxtest::LogCapture log;
    gfxtest::ErrorBoxes boxes;
    gfxtest::DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    gfxtest::RecordingSubApi api;
    CGameGfxEngine engine;
    km::CObjectList* selection = nullptr;
    km::CObjectList* sight = nullptr;
};

// Pool sizes follow the index counts, not the three vertices of each mesh. The dynamic pool takes
// four times its sum: 4 x (12000 + 8000) = 80000, cut to 65536. The static pool takes its 600 as
// they are.
TEST_F(GameViewWorld, TheMapShapePoolsAreSizedByTheirShapes)
{
    CreateMapShapePools();
    EXPECT_EQ(poolSize(1), 0) << "no shapes";
    EXPECT_EQ(poolSize(2), 0);

    mapShape(12000, true);
    mapShape(8000, true);
    km::_OBJECT* fits = mapShape(600, false);
    CreateMapShapePools();
    EXPECT_EQ(poolSize(2), 65536) << "4 x 20000 dynamic indices, capped";
    EXPECT_EQ(poolSize(1), 600);
    EXPECT_FALSE(fits->pShape->mesh.runs.empty()) << "built into its pool";
}

// 60000 and 6000 together make 66000, more than the 65536 vertices a pool can address. The second
// shape is left out whole, and the pool is sized for the first alone.
TEST_F(GameViewWorld, AStaticShapeBeyondTheVertexHandlesRangeStaysUnbuilt)
{
    mapShape(60000, false);
    km::_OBJECT* big = mapShape(6000, false);
    log_open();
    CreateMapShapePools();
    EXPECT_EQ(poolSize(1), 60000);
    EXPECT_TRUE(big->pShape->mesh.runs.empty());
}

TEST_F(GameViewWorld, HighlightsFlagTheSelectionOrNothingAndAnUnknownGoidDrawsNothing)
{
    km::_OBJECT* a = NewMain(1, objtest::ROW_UNIT, 300, 300);
    km::_OBJECT* b = NewMain(1, objtest::ROW_UNIT, 340, 300);
    selection->insert(a);
    HighlightSelection();
    EXPECT_TRUE(a->bHighlighted);
    EXPECT_FALSE(b->bHighlighted);
    UnhighlightSelection();
    EXPECT_FALSE(a->bHighlighted);

    selection->clear();
    // With the selection empty the highlight falls back to what is under the mouse; 5, 5 is far
    // from both units.
    MouseState.sX = MouseState.sY = 5;
    HighlightSelection();
    EXPECT_FALSE(a->bHighlighted || b->bHighlighted) << "nothing under the mouse flags nothing";
    UnhighlightSelection();

    a->goid = 9;
    sight->insert(a);
    engine.sceneBegin();
    // Beginning the scene may record calls of its own, so the list is emptied to leave only those
    // of DrawGroupHighlight.
    api.calls.clear();
    // The sight list holds one object, with goid 9, so 4 matches nothing in it.
    g_lHighlightGoid = 4;
    DrawGroupHighlight();
    EXPECT_TRUE(api.draws().empty()) << "a goid naming nothing";
    engine.sceneEnd();
}

} // namespace
