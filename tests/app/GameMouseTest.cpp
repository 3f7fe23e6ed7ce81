// The game state's mouse commands fed through the gesture machine: schemes, scrolling by drag and
// at the edges, the mini-map zoom, orders at the mouse and the end of a client's formation drag.
#include "app/GameMouse.h"

#include "app/MainLoop.h"
#include "control/ClickHandlers.h"
#include "control/Selection.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/ShellServices.h"
#include "map/MapLayers.h"
#include "objects/store/BuildList.h"
#include "objects/ops/ResNetwork.h"
#include "net/Multiplayer.h"
#include "net/Session.h"
#include "platform/EventSource.h"
#include "services/GameClock.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "services/ScreenState.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "support/ObjectWorld.h"
#include "units/DamageSmoke.h"
#include "units/MapPanel.h"
#include "units/OrderMenu.h"

#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int16_t kLocal = 1;

// Messages go in through Send(), pass the gesture machine and reach the game state by the
// callbacks that SetUp installs. The tests then read the outcome from globals such as the camera
// position, sDragAction and bDragRectPending, or from hooks that count calls. Because that state
// outlives a test, SetUp saves the services, screen size, mouse scheme and edge-scroll values it
// finds, and TearDown puts them back.
class GameMouse : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which works on the item cells; a cell added later, as in
        // SelectedFactory, has to be followed by rewriteTypes().
        extraCells[objtest::ROW_UNIT][480] = ItemDbValue::Int(1);
        ObjectWorld::SetUp();
        m_shell = GetShellGame();
        m_net = GetShellNet();
        GetShellGame().objectParty = [](const _OBJECT* o, bool) { return o->sParty; };
        GetShellGame().relationCount = [] { return int16_t(9); };
        // A party's relation to itself is 16 and to any other party 1.
        GetShellGame().relationGet = [](int32_t a, int32_t b) { return uint8_t(a == b ? 16 : 1); };
        GetShellNet().localParty = [] { return kLocal; };
        net.local = kLocal;
        m_selection = CObjectList::create();
        // The hook reads m_selection at each call, so whatever Select() inserts is seen by the
        // code under test at once.
        GetObjectHooks().later.selectionList = [this] { return m_selection; };
        MouseState = MouseStateRecord{};
        mouse_tick(1000); // no press just before: the first one is no double click
        ResetMouseCommands();
        ResetClickRoutines();
        // Empty hooks first, so a test sees only the calls it has hooked itself.
        GetGameMouseHooks() = GameMouseHooks{};
        InstallGameMouseCallbacks();
        // Saved before the override. The tests count on 800 x 600: 799 is the right edge, (400,
        // 300) the centre and 3296 (4096 - 800) the largest view origin in x.
        m_screen = {CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight};
        CGfxEngine::s_lScreenWidth = 800;
        CGfxEngine::s_lScreenHeight = 600;
        gMapLayers.width = 4096;
        gMapLayers.height = 4096;
        // With the origin at (1000, 1000) a screen point lies at the map point 1000 higher on both
        // axes, so (200, 200) is (1200, 1200), and there is room to scroll in every direction.
        CameraPositionX = 1000;
        CameraPositionY = 1000;
        g_bUserInteraction = 1;
        g_bGuiMouseOnly = 0;
        g_lMiniMapShown = 1;
        m_handling = sMouseHandling;
        m_edge = g_EdgeScroll;
        // The client test compares the end of this package, so bytes left by an earlier test must
        // not stay in it.
        net_resetImmPackage();
    }
    void TearDown() override
    {
        mouse_resetCallbacks();
        MouseState = MouseStateRecord{};
        ResetMouseCommands();
        ResetClickRoutines();
        GetGameMouseHooks() = GameMouseHooks{};
        GetShellGame() = m_shell;
        GetShellNet() = m_net;
        m_selection->destroy();
        CGfxEngine::s_lScreenWidth = m_screen.first;
        CGfxEngine::s_lScreenHeight = m_screen.second;
        gMapLayers.width = gMapLayers.height = 0;
        CameraPositionX = CameraPositionY = 0;
        sMouseHandling = m_handling;
        g_EdgeScroll = m_edge;
        ResetScreenStateForTests();
        gIsClient = false;
        net_resetImmPackage();
        ObjectWorld::TearDown();
    }

    // Packs the position into the last argument as a window message does and leaves the first
    // parameter 0. The wheel carries its motion in that first parameter, which is why the wheel
    // test calls mouse_handleMessage itself.
    static void Send(uint32_t message, int16_t x, int16_t y)
    {
        mouse_handleMessage(message, 0, nullptr, platform::MakeLParam(x, y));
    }
    // Fills the list behind the selectionList hook, not the one GetSelectionList() returns;
    // SelectedFactory needs the object in both. Returns its argument so that creating and
    // selecting fit in one expression.
    _OBJECT* Select(_OBJECT* obj)
    {
        m_selection->insert(obj);
        return obj;
    }

    // The local party's finished factory, selected, whose order menu offers the unit at 50 paid
    // from a resource network holding `money`.
    _OBJECT* SelectedFactory(float money, CResNetwork*& network)
    {
        extraCells[objtest::ROW_COMPLEX][84] = Ints({objtest::ROW_UNIT, 0, 2, 0});
        // The price of the unit: a network of 80 is left with 30 after one order, and one of 120
        // pays for two and keeps 20.
        extraCells[objtest::ROW_UNIT][83] = ItemDbValue::Int(50);
        extraCells[ROW_ORDER_MENU_ITEM][115] = ItemDbValue::Int(6);
        rewriteTypes();
        // Every party gets one enabled flag for each item row, so only the money decides whether
        // the unit can be ordered. It comes after rewriteTypes() to take the row count of the
        // rewritten table.
        for (PartyRecord& p : g_Parties)
            p.enabledTypes.assign(static_cast<size_t>(g_ItemDb.getRowCount()), true);
        network = gResNetworks.newNetwork();
        network->party = kLocal;
        network->amounts.amounts[0] = money;
        // The party and the factory both refer to the network by its number; the caller gets the
        // pointer to check the amounts.
        g_Parties[kLocal].sResNetwork = network->number;
        _OBJECT* factory = NewMain(kLocal, objtest::ROW_COMPLEX, 1500.0f, 1500.0f);
        factory->sState = 2;
        factory->sResNetworkNr = network->number;
        // The services go in before the list is reset and filled. They point into the fixture, so
        // DropSelectedFactory() has to unset them before the test object goes away.
        SetSelectionServices(&m_selectionServices);
        ResetSelection();
        GetSelectionList()->insert(Select(factory));
        return factory;
    }
    // Undoes SelectedFactory and has to run at the end of each use, as TearDown does not do it. It
    // also empties gResNetworks, so the network's amounts must be read before this call.
    static void DropSelectedFactory()
    {
        ClearOrderMenu();
        ResetSelection();
        SetSelectionServices(nullptr);
        gResNetworks.clear();
    }

    CObjectList* m_selection = nullptr;

private:
    // Lets the selection code look up objects by position in the global list and types in the
    // test's item table. Held as a member, it lives as long as the test that registers its
    // address.
    class SelectionOfTheList : public SelectionServices
    {
    public:
        CTrackedObject* getSelected(int32_t position) override { return GetSelectionList()->getAt(position); }
        const CItemDb* getItemDb() override { return &g_ItemDb; }
    } m_selectionServices;
    ShellGameServices m_shell;
    ShellNetServices m_net;
    std::pair<int32_t, int32_t> m_screen;
    int16_t m_handling = 0;
    EdgeScrollParams m_edge;
};

// One entry for each call of the recorder, as "x,y flags" in map coordinates. It is global because
// the recorder is a plain function without captures, and it keeps its entries between tests, so
// each test that reads it clears it first.
std::vector<std::string> g_orders;
// Records queries as well as real orders; the flags at the end of the entry tell them apart. A
// query is answered with 2, which GetCursorAtMouse passes on as the cursor, so a result of 2
// proves that the routine was asked.
int16_t RecordGroundOrder(_OBJECT*, int32_t x, int32_t y, int32_t flags)
{
    g_orders.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(flags));
    return (flags & CLICKF_QUERY) ? 2 : 0;
}

TEST_F(GameMouse, SchemeOneRightDragScrollsByTwiceTheMotionAndItsClickCancelsTheOrder)
{
    using namespace platform;
    sMouseHandling = 1;
    Send(kMessageMouseMove, 400, 300);
    Send(kMessageRButtonDown, 400, 300);
    EXPECT_TRUE(MouseState.bRelative) << "the right press pins the cursor";
    Send(kMessageMouseMove, 420, 310); // 30 pixels: not yet a drag
    Send(kMessageMouseMove, 420, 310); // pinned, so another 30: the drag starts
    EXPECT_EQ(CameraPositionX, 1000);
    // The pinned cursor makes each move count from the press at (400, 300): here 5 and 3 pixels,
    // doubled to 10 and 6. The move that started the drag did not scroll by itself, as the camera
    // was still at 1000 after it.
    Send(kMessageMouseMove, 405, 303);
    EXPECT_EQ(CameraPositionX, 1010);
    EXPECT_EQ(CameraPositionY, 1006);
    Send(kMessageRButtonUp, 400, 300);
    EXPECT_FALSE(MouseState.bRelative);

    sOrderMode = 7;
    int cleared = 0;
    GetGameMouseHooks().clearOrderMenu = [&] { ++cleared; };
    // A press and release without motion between them is a click, not a drag, so this takes the
    // cancelling path rather than the scrolling one.
    Send(kMessageRButtonDown, 400, 300);
    Send(kMessageRButtonUp, 400, 300);
    EXPECT_EQ(sOrderMode, 0) << "the right click cancels the pending building";
    EXPECT_EQ(cleared, 1);

    // Scheme 0 gives the order with the right press instead.
    sMouseHandling = 0;
    g_orders.clear();
    SetClickRoutine(CLICK_GROUND_ORDER, RecordGroundOrder);
    Select(NewMain(kLocal, objtest::ROW_UNIT));
    Send(kMessageRButtonDown, 100, 50);
    Send(kMessageRButtonUp, 100, 50);
    // The view stands at (1010, 1006) after the drag above, so the press at (100, 50) means (1110,
    // 1056). The single entry shows that the press and its release together give one order.
    EXPECT_EQ(g_orders, (std::vector<std::string>{"1110,1056 2"})) << "the mouse over the scrolled view";
}

TEST_F(GameMouse, DoubleClickOffTheHudOnlyMarksTheViewAndForcedGuiMouseGivesNoOrder)
{
    using namespace platform;
    int cleared = 0;
    GetGameMouseHooks().clearOrderMenu = [&] { ++cleared; };
    Send(kMessageLButtonDown, 200, 200);
    Send(kMessageLButtonUp, 200, 200);
    EXPECT_EQ(cleared, 1) << "the first press deselects";
    EXPECT_EQ(sDragAction, DRAG_RECTANGLE) << "a press on empty ground starts a rectangle";
    // The mouse clock has not advanced since the first press, so this one at the same point counts
    // as a double click.
    Send(kMessageLButtonDown, 200, 200);
    Send(kMessageLButtonUp, 200, 200);
    EXPECT_EQ(bViewDoubleClick, 1);
    EXPECT_EQ(cleared, 1) << "the double click does nothing else";

    g_orders.clear();
    SetClickRoutine(CLICK_GROUND_ORDER, RecordGroundOrder);
    Select(NewMain(kLocal, objtest::ROW_UNIT));
    // This query leaves the entry "1200,1200 1" in g_orders. The two calls under g_bGuiMouseOnly
    // below must add none, which the comparison after them checks.
    EXPECT_EQ(GetCursorAtMouse(nullptr), 2);
    g_bGuiMouseOnly = 1;
    EXPECT_EQ(GetCursorAtMouse(nullptr), kCursorPlain);
    IssueOrderAtMouse(nullptr);
    EXPECT_EQ(g_orders, (std::vector<std::string>{"1200,1200 1"})) << "only the first, unforced query ran";
    g_bGuiMouseOnly = 0;
    g_bUserInteraction = 0;
    EXPECT_EQ(GetCursorAtMouse(nullptr), kCursorPlain) << "no interaction: the plain cursor";
}

TEST_F(GameMouse, LeftDragEndsTheRectangleFromThePressPoint)
{
    using namespace platform;
    std::vector<std::string> ends;
    // The hook notes the flag along with the point, because the flag must still be set while the
    // hook runs and be cleared only afterwards. The point is the press at (100, 100) plus the view
    // origin, not the release at (150, 140).
    GetGameMouseHooks().endDragRectangle = [&](int16_t x, int16_t y) {
        ends.push_back(std::to_string(x) + "," + std::to_string(y) + (bDragRectPending ? " pending" : ""));
    };
    Send(kMessageMouseMove, 100, 100);
    Send(kMessageLButtonDown, 100, 100);
    Send(kMessageMouseMove, 150, 140);
    EXPECT_EQ(bDragRectPending, 1);
    Send(kMessageLButtonUp, 150, 140);
    EXPECT_EQ(ends, (std::vector<std::string>{"1100,1100 pending"}));
    EXPECT_EQ(bDragRectPending, 0) << "the release clears the rectangle";
}

TEST_F(GameMouse, EdgeScrollingGrowsPerStepAndFallsBackAwayFromTheEdge)
{
    // The scroll step starts at 8, grows by 8 up to 32, and one step is due every 100 ms.
    g_EdgeScroll = {8, 32, 8, 100};
    speedFactor = 1.0f;
    CameraPositionX = 0;
    g_lGameTick = 50;
    EdgeScrollStep(4096, 4096);
    EXPECT_EQ(lLastScrollTick, 0) << "nothing before the pointer has shown where it is";
    Send(platform::kMessageMouseMove, 799, 300);
    // Starts at the maximum, so the 64 pixels expected below are two full steps of 32: four calls
    // 50 ms apart must not give four steps.
    sScrollSpeed = 32;
    lLastScrollTick = 0;
    g_lGameTick = 50;
    EdgeScrollStep(4096, 4096);
    EXPECT_EQ(lLastScrollTick, 50) << "the first call only remembers the tick";
    for (int32_t tick : {50, 100, 150, 200}) {
        g_lGameTick = tick;
        EdgeScrollStep(4096, 4096);
    }
    EXPECT_EQ(CameraPositionX, 64) << "one step per 100 ms at the right edge";

    // Written straight into the state, as the step reads the pointer's position from there and
    // needs no further message.
    MouseState.sX = 400;
    g_lGameTick = 250;
    EdgeScrollStep(4096, 4096);
    EXPECT_EQ(sScrollSpeed, 8) << "away from the edge the step falls back to sMin";
    MouseState.sX = 799;
    // Each step is applied before it grows: 64 + 8 = 72, then + 16 = 88, + 24 = 112, + 32 = 144
    // and again + 32 = 176.
    const int32_t expected[] = {72, 88, 112, 144, 176};
    int32_t tick = 300;
    for (int32_t x : expected) {
        g_lGameTick = tick;
        tick += 100;
        EdgeScrollStep(4096, 4096);
        EXPECT_EQ(CameraPositionX, x);
    }
    EXPECT_EQ(sScrollSpeed, 32) << "the growth stops at sMax";

    // During a rectangle drag the view moves by half a step, and a delay of 0 counts as 1.
    g_EdgeScroll.sDelay = 0;
    // Half of the full step of 32 takes the view from 176 to 192.
    bDragRectPending = 1;
    g_lGameTick = tick;
    EdgeScrollStep(4096, 4096);
    EXPECT_EQ(CameraPositionX, 192);
    CameraPositionX = 4096 - 800;
    // One tick later is enough for the next step to be due with a delay of 0. The view already
    // stands at 3296, the last origin inside the map, so this step must leave it there.
    g_lGameTick = tick + 1;
    EdgeScrollStep(4096, 4096);
    EXPECT_EQ(CameraPositionX, 4096 - 800) << "kept inside the map";
}

TEST_F(GameMouse, WheelZoomStaysWithinItsBounds)
{
    using namespace platform;
    gMapLayers.width = gMapLayers.height = 16384; // 512 cells: the lower bound is 0.375
    // The motion sits in the upper half of the first parameter as a signed 16-bit value. At the
    // usual 120 per notch, 100 notches make 12000, which fits; more than 273 would overflow.
    const auto wheel = [](int steps) {
        mouse_handleMessage(kMessageMouseWheel,
                            static_cast<uintptr_t>(MakeLParam(0, static_cast<int16_t>(steps * kWheelDelta))), nullptr,
                            MakeLParam(10, 10));
    };
    wheel(-1);
    EXPECT_FLOAT_EQ(fMiniMapZoom, 0.95f);
    // Far more notches than the way down needs, so the value rests on the lower bound whatever the
    // last step was.
    for (int i = 0; i < 60; ++i)
        wheel(-1);
    EXPECT_FLOAT_EQ(fMiniMapZoom, 0.375f);
    // One message with a large motion is held to the upper bound just as many small ones are.
    wheel(100);
    EXPECT_FLOAT_EQ(fMiniMapZoom, 2.5f);

    g_lMiniMapShown = 0;
    wheel(-3);
    EXPECT_FLOAT_EQ(fMiniMapZoom, 2.5f) << "with the mini map hidden the wheel does nothing";
    g_lMiniMapShown = 1;
    gMapLayers.width = gMapLayers.height = 0;
    wheel(-3);
    EXPECT_FLOAT_EQ(fMiniMapZoom, 2.5f) << "without a map the zoom stays";
}

TEST_F(GameMouse, ClientFormationDragSendsTheLineAndChangesNothing)
{
    gIsClient = true;
    const int16_t player = sThisPlayer;
    sThisPlayer = 2;
    _OBJECT* a = Select(NewMain(kLocal, objtest::ROW_UNIT));
    Select(NewMain(kLocal, objtest::ROW_UNIT));
    // With the view at (1000, 1000) the pointer is over map point (1300, 1200), the end of the
    // line.
    MouseState.sX = 300;
    MouseState.sY = 200;
    bFormationDrag = 1;
    FinishFormationOrAreaDrag(517, 733);
    // Restored before the checks, since a failing ASSERT leaves the test at once.
    sThisPlayer = player;
    EXPECT_EQ(bFormationDrag, 0);
    const std::vector<uint8_t> bytes(net_immPackageBytes().begin(), net_immPackageBytes().end());
    // Pairs of bytes with the low one first. After the leading 201 comes player 2; then 517 and
    // 733 rounded down to multiples of 16, 512 (0x0200) and 720 (0x02D0); then the mouse's 1300
    // (0x0514) and 1200 (0x04B0).
    const std::vector<uint8_t> message = {201, 0, 2, 0, 0x00, 0x02, 0xD0, 0x02, 0x14, 0x05, 0xB0, 0x04};
    // Only the tail of the package is compared, so what precedes the message does not matter. The
    // size check keeps the iterator below from going before the beginning.
    ASSERT_GE(bytes.size(), message.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - static_cast<long>(message.size()), bytes.end()), message)
        << "player, the press point on the 16 grid and the mouse's map point";
    EXPECT_EQ(a->cmdGroupMembership.pCmdList, nullptr) << "the client's own lists stay as they were";
}

TEST_F(GameMouse, WaitingListLosesItsFrontUntilAWaitingState)
{
    CObjectList* list = CObjectList::create();
    _OBJECT* moving = NewMain(kLocal, objtest::ROW_UNIT);
    _OBJECT* waiting = NewMain(kLocal, objtest::ROW_UNIT);
    _OBJECT* last = NewMain(kLocal, objtest::ROW_UNIT);
    moving->sState = 5;
    moving->lRouteQueueMark = 1;
    waiting->sState = 31;
    last->sState = 5;
    for (_OBJECT* o : {moving, waiting, last})
        list->insert(o);
    // Trimming goes from the front and stops at the first object in state 31. The last one
    // therefore stays although its state 5 is the same as that of the removed one, whose route
    // queue mark is cleared on the way out.
    TrimWaitingList(list);
    EXPECT_EQ(list->lObjectCnt, 2);
    EXPECT_EQ(list->getFirst(), waiting);
    EXPECT_EQ(moving->lRouteQueueMark, 0);
    // With the object in front no longer waiting, nothing stops the trimming and the list runs
    // empty.
    waiting->sState = 1;
    TrimWaitingList(list);
    EXPECT_EQ(list->lObjectCnt, 0);
    list->destroy();
}

} // namespace

namespace {

// Switching user interaction: off ends the held buttons and the order, a second off does nothing;
// on frees the mouse and puts the cursor at the window's centre.
TEST_F(GameMouse, UserInteractionSwitchesOnlyOnAChange)
{
    Send(platform::kMessageMouseMove, 100, 100);
    Send(platform::kMessageLButtonDown, 100, 100);
    ASSERT_TRUE(MouseState.buttons[MOUSE_LEFT].bPressed);
    int cleared = 0;
    // The counter tells a real switch from a repeated one: the flags would look the same after a
    // second call, the count would not.
    GetGameMouseHooks().clearOrderMenu = [&cleared] { ++cleared; };
    sOrderMode = 12;
    bDragRectPending = 1;

    cui_enable(false);
    EXPECT_EQ(g_bUserInteraction, 0);
    EXPECT_FALSE(MouseState.buttons[MOUSE_LEFT].bPressed);
    EXPECT_TRUE(MouseState.bBlocked);
    EXPECT_EQ(sOrderMode, 0);
    EXPECT_EQ(bDragRectPending, 0);
    EXPECT_EQ(cleared, 1);
    cui_enable(false);
    EXPECT_EQ(cleared, 1) << "no change, nothing done";

    cui_enable(true);
    EXPECT_EQ(g_bUserInteraction, 1);
    EXPECT_FALSE(MouseState.bBlocked);
    EXPECT_EQ(MouseState.sX, 400);
    EXPECT_EQ(MouseState.sY, 300);
    // A position that is not the centre, so that a second switch-on which moved the cursor again
    // would show.
    MouseState.sX = 10;
    cui_enable(true);
    EXPECT_EQ(MouseState.sX, 10);
}

} // namespace

// The player's part through the mouse callbacks: a left press on an order menu button runs its
// click routine through the HUD click step (the unit is queued and paid), and a left press inside
// the shown map panel picks the panel (the view follows the pointer) instead of starting a
// selection rectangle.
TEST_F(GameMouse, ALeftPressOnAMenuButtonOrInTheMapPanelReachesIt)
{
    using namespace platform;
    CResNetwork* network = nullptr;
    _OBJECT* factory = SelectedFactory(80.0f, network);
    BuildOrderMenu(factory);
    // Does the per-frame step by hand, as no frame runs here; it sets whether the button can be
    // pressed.
    UpdateOrderMenuAvailability();
    Send(kMessageMouseMove, 60, 30);
    Send(kMessageLButtonDown, 60, 30);
    Send(kMessageLButtonUp, 60, 30);
    EXPECT_EQ(CountInBuildList(factory, objtest::ROW_UNIT), 1);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 30.0f);
    // Taken away before the second half, so that neither the menu nor the factory's selection
    // affects the press on the panel.
    DropSelectedFactory();

    GetObjectHooks().shell.getView = [] { return ObjectViewRect{CameraPositionX, CameraPositionY, 800, 600, 1.0f}; };
    _OBJECT* panel = NewMain(0, 81, 0.0f, 0.0f);
    const int16_t shellMap = g_sShellObjects[0];
    // The panel is found through its object number in this slot. The old number is put back at the
    // end; there is no ASSERT in between that could skip that.
    g_sShellObjects[0] = panel->sObjNr;
    DrawMap(panel);
    Send(kMessageMouseMove, 700, 500);
    Send(kMessageLButtonDown, 700, 500);
    EXPECT_EQ(bMiniMapDrag, 1) << "the press picked the panel";
    EXPECT_NE(sDragAction, DRAG_RECTANGLE);
    Send(kMessageLButtonUp, 700, 500);
    g_sShellObjects[0] = shellMap;
}

// Eight quick clicks on a unit button with money for two: two orders are paid and queued, the
// button greys, and the presses on the greyed button stay on it: the factory stays selected with
// its menu, and neither the map below nor a double click sees them.
TEST_F(GameMouse, AGreyedMenuButtonHoldsItsClicksAndOrdersNothing)
{
    using namespace platform;
    CResNetwork* network = nullptr;
    _OBJECT* factory = SelectedFactory(120.0f, network);
    int32_t cleared = 0;
    // Counts and also clears the menu for real, so a deselection would show twice: in the count
    // and as a missing button.
    GetGameMouseHooks().clearOrderMenu = [&] {
        ++cleared;
        ClearOrderMenu();
    };
    g_orders.clear();
    // Every routine but slot 0 becomes the recorder, so an order of any kind that reached the map
    // would leave an entry.
    for (int16_t id = 1; id < CLICK_ROUTINE_COUNT; ++id)
        SetClickRoutine(id, RecordGroundOrder);
    BuildOrderMenu(factory);
    // Searches the interface list afresh at each call instead of keeping a pointer, and gives null
    // once the menu is gone.
    const auto button = [] {
        for (CObjectList::Node* node = gInterfaceList->first(); node; node = node->pNext)
            if (IsOrderMenuButton(static_cast<_OBJECT*>(node->pObj)))
                return static_cast<_OBJECT*>(node->pObj);
        return static_cast<_OBJECT*>(nullptr);
    };
    ASSERT_NE(button(), nullptr);
    button()->sSize = 128;
    button()->sSize2 = 64;
    Send(kMessageMouseMove, 60, 30);
    // The first four between two frames, the rest after the frame's availability step; every
    // second press comes quickly enough to be a double click.
    for (int32_t click = 0; click < 8; ++click) {
        // Clicks 0 to 3 see the button as enabled, though two orders take the money from 120 to
        // 20: clicks 2 and 3 must be refused for lack of money alone. The step before click 4
        // greys the button, and clicks 4 to 7 test that state.
        if (click == 0 || click == 4)
            UpdateOrderMenuAvailability();
        Send(kMessageLButtonDown, 60, 30);
        Send(kMessageLButtonUp, 60, 30);
    }
    EXPECT_EQ(CountInBuildList(factory, objtest::ROW_UNIT), 2);
    EXPECT_FLOAT_EQ(network->amounts.amounts[0], 20.0f) << "only what was paid for";
    ASSERT_NE(button(), nullptr) << "the menu stays open";
    EXPECT_EQ(button()->bSelectable, 0);
    EXPECT_EQ(GetSelectionList()->getFirst(), factory) << "the factory stays selected";
    EXPECT_EQ(bViewDoubleClick, 0);
    EXPECT_EQ(GetCursorAtMouse(nullptr), kCursorPlain) << "no order of the map below is offered there";
    EXPECT_TRUE(g_orders.empty()) << "nothing reached the map below";
    EXPECT_EQ(cleared, 0) << "nothing deselected the factory";
    Send(kMessageRButtonDown, 60, 30);
    Send(kMessageRButtonUp, 60, 30);
    EXPECT_TRUE(g_orders.empty()) << "nor does a right press on the greyed button";
    DropSelectedFactory();
}

// A click in the map panel that begins and ends between two frames (a slow frame, a quick click)
// still moves the view: the press centres it on the panel's point before any frame's step.
TEST_F(GameMouse, AClickInTheMapPanelMovesTheViewWithoutAFrameStep)
{
    using namespace platform;
    GetObjectHooks().shell.getView = [] { return ObjectViewRect{CameraPositionX, CameraPositionY, 800, 600, 1.0f}; };
    // Sends the view's move to the camera globals, where the checks below read it.
    GetObjectHooks().shell.setViewOrigin = [](int32_t x, int32_t y) {
        CameraPositionX = x;
        CameraPositionY = y;
    };
    gMapLayers.cellsX = gMapLayers.cellsY = 256;
    int32_t panelX = -1, panelY = -1;
    // Notes the panel point it is asked for and answers with a fixed map point, so the conversion
    // of the pointer and the centring of the view are checked apart from each other.
    GetGameMouseHooks().miniMapToMapPos = [&](int32_t x, int32_t y, int32_t& mapX, int32_t& mapY) {
        panelX = x, panelY = y;
        mapX = 3000, mapY = 2500;
        return true;
    };
    _OBJECT* panel = NewMain(0, 81, 0.0f, 0.0f);
    const int16_t shellMap = g_sShellObjects[0];
    g_sShellObjects[0] = panel->sObjNr;
    DrawMap(panel);
    Send(kMessageMouseMove, 700, 500);
    Send(kMessageLButtonDown, 700, 500);
    Send(kMessageLButtonUp, 700, 500);
    // The panel is a square of 192 pixels in the lower right corner, so its own origin is at (608,
    // 408) and the press at (700, 500) is its point (92, 92).
    EXPECT_EQ(panelX, 700 - 800 + 192);
    EXPECT_EQ(panelY, 500 - 600 + 192);
    // Half the 800 x 600 view is taken off the map point, which gives (2600, 2200).
    EXPECT_EQ(CameraPositionX, 3000 - 400);
    EXPECT_EQ(CameraPositionY, 2500 - 300);
    EXPECT_EQ(bMiniMapDrag, 0) << "the release ends the drag";
    g_sShellObjects[0] = shellMap;
    gMapLayers.cellsX = gMapLayers.cellsY = 0;
    GetObjectHooks().shell.setViewOrigin = nullptr;
}
