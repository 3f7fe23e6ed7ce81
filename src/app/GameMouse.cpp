// The game state's mouse commands: the game callback set, orders at the mouse, scrolling and drags.
#include "app/GameMouse.h"

#include "app/DragRectangle.h"
#include "app/GameView.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/PointerDrawing.h"
#include "control/ClickHandlers.h"
#include "control/ControlGroups.h"
#include "control/GroupOrders.h"
#include "control/Selection.h"
#include "gamescript/DebugFunctions.h"
#include "kmgen_lib/SharedHelpers.h"
#include "net/NetMessages.h"
#include "objects/ops/StateSync.h"
#include "services/ShellRoutines.h"
#include "units/DamageSmoke.h"
#include "units/DestinationMarkers.h"
#include "units/OrderClicks.h"
#include "units/RectSelection.h"
#include "objects/ObjectRender.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"
#include "gfx/GfxEngine.h"
#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "map/MapLayers.h"
#include "net/Multiplayer.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/events/EventLines.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/tick/WorldTick.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/FrameHooks.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "services/ScreenState.h"

#include <algorithm>
#include <cmath>

using namespace km;

namespace {

// Turns mouse events into selections, orders and camera moves. A press goes to the GUI first, then
// to a HUD object under the pointer, and only then to the map, where ResolveClickAt finds the
// order and, when merely asked, the cursor. The scheme in sMouseHandling decides which button
// orders and which one scrolls. A press records its map position, the start of a drag turns
// sDragAction into a pending flag, and the end of the drag uses that flag up. EdgeScrollStep reads
// the same flags each time it runs, and the connect functions at the end join all this to the
// other subsystems.
constexpr int16_t kGameDragDistance = 32;
// The sGroup of the map panel, by which a picked object is recognised as the panel.
constexpr int16_t kMiniMapRow = 81;
// Looked up for the first selected object's current weapon: only kind 1 takes an area order. The
// radius column below holds the least radius at index 0 and the greatest at index 1.
constexpr int16_t COL_WEAPON_AREA_KIND = 338;
constexpr int16_t COL_WEAPON_AREA_RADIUS = 136;
// Type flag of HUD objects that a right click takes off the selection's build list.
constexpr uint32_t kClassFlagRemovable = 0x8000000;
constexpr int32_t kFormationReleaseEvent = 306;
constexpr float kZoomStep = 0.95f;
constexpr float kZoomMax = 2.5f;
// Inside this border the scroll speed builds up, and a drag scrolls only here. Plain scrolling
// already starts at kEdgeScrollBorder, so between 15 and 20 pixels from the edge the view moves at
// the lowest speed.
constexpr int32_t kEdgeBorder = 15;
constexpr int32_t kEdgeScrollBorder = 20;
constexpr int32_t kFreeViewX = 320, kFreeViewY = 240;

int32_t ScreenW()
{
    return CGfxEngine::s_lScreenWidth;
}
int32_t ScreenH()
{
    return CGfxEngine::s_lScreenHeight;
}

bool IsClient()
{
    return gIsClient;
}

bool UserCanAct()
{
    // A paused game accepts orders even while user interaction is off.
    return g_bUserInteraction != 0 || g_bPaused;
}

// Any HUD object at the point, usable or greyed: a greyed button still holds the click, so a press
// on it neither orders nor deselects on the map below.
_OBJECT* ListedHudObjectAt(int16_t x, int16_t y)
{
    return FindListedObjectAt(x, y, 0, 0);
}

void PlaySound(int32_t id)
{
    PostGuiSoundEvent(id);
}

bool CloseTextBox()
{
    const GameMouseHooks& h = GetGameMouseHooks();
    // Without the textBoxShown hook no box counts as shown, so neither the hook to hide it nor the
    // sound runs.
    if (!h.textBoxShown || !h.textBoxShown())
        return false;
    if (h.hideTextBox)
        h.hideTextBox();
    PlaySound(kSoundTextBoxClose);
    return true;
}

ClickContext CurrentClickContext()
{
    // Filled afresh for each click or cursor query, because the selection, the order mode and the
    // modifier keys can change between two of them.
    ClickContext c;
    c.choice.forceGuiMouse = g_bGuiMouseOnly != 0;
    c.choice.orderMode = sOrderMode;
    c.choice.localParty = km::ObjLocalParty();
    c.firstSelected = FirstSelectedObject();
    c.firstLocked = c.firstSelected;
    c.modifiers = ModifierKeyState;
    return c;
}

// Forgets a pending building order and deselects everything.
void CancelOrder()
{
    const GameMouseHooks& h = GetGameMouseHooks();
    sOrderMode = 0;
    // A client has selection groups of its own, which are cleared in addition to the locks on the
    // objects.
    if (IsClient() && h.clientDeselectAll)
        h.clientDeselectAll();
    UnlockAllObjects();
    if (h.clearOrderMenu)
        h.clearOrderMenu();
}

// The same, and the order menu is marked changed.
void DeselectAllAndMarkMenu()
{
    CancelOrder();
    if (const auto& changed = GetGameMouseHooks().markOrderMenuChanged)
        changed();
}

bool MainGroupHasFormation()
{
    _OBJECT* first = FirstSelectedObject();
    if (!first)
        return false;
    const int16_t row = first->sGroup;
    // The count is checked first, so the value is read only where the row has one. The first
    // selected object answers for the whole selection.
    return g_ItemDb.getCount(row, COL_FORMATION) > 0 && g_ItemDb.getInt(row, COL_FORMATION) != 0;
}

bool IsScheme(int16_t a)
{
    // Scheme 1 orders with the left button and scrolls with the right; schemes 0 and 2 order with
    // the right button.
    return sMouseHandling == a;
}
bool IsScheme02()
{
    return sMouseHandling == 0 || sMouseHandling == 2;
}
bool AnyScheme()
{
    return sMouseHandling >= 0 && sMouseHandling <= 2;
}

// The map panel lies over the view in the screen's corner and the pick of the objects on the map
// does not find it there: a point inside the shown panel picks the panel first.
_OBJECT* PickAtMouse()
{
    // Negative while there is no panel.
    const int16_t number = g_sShellObjects[0];
    _OBJECT* panel = number >= 0 ? MainObject(number) : nullptr;
    if (panel && panel->sGroup == kMiniMapRow && panel->bSelectable) {
        const auto x = static_cast<float>(MouseMapX()), y = static_cast<float>(MouseMapY());
        // The right and lower edges lie outside: a panel at 800 with size 192 is hit from 800 up
        // to, but not including, 992. Both sides of the test are in map coordinates.
        if (x >= panel->fX && x < panel->fX + panel->sSize && y >= panel->fY && y < panel->fY + panel->sSize2)
            return panel;
    }
    return PickObjectAt(MouseMapX(), MouseMapY(), 1);
}

// While the left button holds the map panel, the view follows the panel point under the pointer;
// false when the panel does not hold it or an order cursor shows there.
bool MiniMapDragStep()
{
    if (!bMiniMapDrag)
        return false;
    // Asked only in scheme 1, where the same button also gives orders and an order on the panel
    // must not move the view.
    const int16_t cursor = IsScheme(1) ? GetCursorAtMouse(nullptr) : int16_t(0);
    if (IsScheme(1) && (cursor == 26 || cursor == 2))
        return false;
    const GameMouseHooks& h = GetGameMouseHooks();
    int32_t x = 0, y = 0;
    // The panel point is counted from a square of 192 pixels in the lower right corner: on a 1024
    // wide screen a pointer at 900 gives 900 - 1024 + 192 = 68.
    if (h.miniMapToMapPos &&
        h.miniMapToMapPos(MouseState.sX - ScreenW() + 192, MouseState.sY - ScreenH() + 192, x, y))
        do_view_centerOn(x, y);
    // True even when the point gives no map position: the button still holds the panel, so
    // EdgeScrollStep must not scroll.
    return true;
}

// A press in the map panel moves the view at once: a click that ends before the frame's step
// would leave it where it was.
void StartMiniMapDrag()
{
    // Keeps a drag that starts on the panel from opening a selection rectangle.
    sDragAction = DRAG_NOTHING;
    bMiniMapDrag = 1;
    const GameMouseHooks& h = GetGameMouseHooks();
    // While a camera move or a replay runs, the drag is only noted and the view stays where it is.
    if (!(h.cameraBusy && h.cameraBusy()) && !css_isReplaying())
        MiniMapDragStep();
}

// ---- left button ----

void OnLeftPress(int16_t x, int16_t y)
{
    GuiManager_postLeftDown(x, y);
    // Kept in map coordinates, so the start of a drag stays on its spot while the view scrolls
    // beneath it.
    sLeftPressMapX = static_cast<int16_t>(x + CameraPositionX);
    sLeftPressMapY = static_cast<int16_t>(y + CameraPositionY);
    const GameMouseHooks& h = GetGameMouseHooks();
    if ((bConsoleOpen || bDebuggerOpen) && h.focusDebugWindowAt)
        h.focusDebugWindowAt(x, y);
    CloseTextBox();
    // Any HUD object ends the press here, but only a selectable one is clicked and sounds.
    if (_OBJECT* hud = ListedHudObjectAt(x, y)) {
        if (hud->bSelectable) {
            pClickedHudObject = hud;
            PlaySound(kSoundHudClick);
            if (hud->pfnClick)
                hud->pfnClick(hud);
            sDragAction = DRAG_NOTHING;
        }
        return;
    }
    // A pending order is given before anything is picked, so this press does not change the
    // selection.
    if (IsScheme(2) && sOrderMode != 0) {
        IssueOrderAtMouse(nullptr);
        return;
    }
    _OBJECT* picked = PickAtMouse();
    const bool onMiniMap = picked && picked->sGroup == kMiniMapRow;
    if (IsScheme(1)) {
        // The order goes out before the panel drag starts, so one press on the panel can do both.
        IssueOrderAtMouse(picked);
        if (onMiniMap)
            StartMiniMapDrag();
        return;
    }
    if (!IsScheme02())
        return;
    if (onMiniMap) {
        StartMiniMapDrag();
        return;
    }
    // A press on an object that is already selected keeps the whole selection and starts no
    // rectangle.
    if (picked && picked->bSelected) {
        sDragAction = DRAG_NOTHING;
        return;
    }
    // The old selection goes before the new object is chosen; a press on empty ground ends with
    // nothing selected and a rectangle ready to open.
    DeselectAllAndMarkMenu();
    if (!picked) {
        sDragAction = DRAG_RECTANGLE;
        return;
    }
    // The routine may be missing; the press then only deselects.
    if (ClickRoutine select = GetClickRoutine(CLICK_OBJECT))
        select(picked, MouseMapX(), MouseMapY(), CLICKF_ORDER);
    // A drag from an object of class 3 draws no rectangle; from any other it does.
    sDragAction = g_ItemDb.getInt(picked->sGroup, COL_CLASS) == 3 ? DRAG_NOTHING : DRAG_RECTANGLE;
}

void OnLeftDoubleClick(int16_t x, int16_t y)
{
    // On the HUD the second click of a pair counts as a full press, so a button clicked quickly
    // answers each time. On the map only the flag is set, and no new press is handled.
    if (!ListedHudObjectAt(x, y)) {
        bViewDoubleClick = 1;
        return;
    }
    OnLeftPress(x, y);
}

void OnLeftRelease(int16_t x, int16_t y)
{
    GuiManager_postLeftUp(x, y);
    // Ends the panel drag under any scheme, while the flags below depend on the scheme in use.
    bMiniMapDrag = 0;
    if (IsScheme(1))
        bFormationDrag = bAreaDrag = 0;
    if (AnyScheme())
        bDragRectPending = 0;
}

void OnLeftDragStart(int16_t, int16_t)
{
    if (IsScheme(1)) {
        // sDragAction was chosen at the press, so the drag acts on what lay under the pointer
        // then, not on what lies there now. A formation drag also needs a first selected object
        // whose type has formations.
        if (sDragAction == DRAG_RECTANGLE)
            bDragRectPending = 1;
        else if (sDragAction == DRAG_FORMATION && MainGroupHasFormation())
            bFormationDrag = 1;
        else if (sDragAction == DRAG_AREA)
            bAreaDrag = 1;
    } else if (IsScheme02() && sDragAction == DRAG_RECTANGLE) {
        bDragRectPending = 1;
    }
}

void OnLeftDragMove(int16_t, int16_t)
{
    // Holds the pointer on the last column, 1023 on a 1024 wide screen, so that a drag cannot
    // leave the view on the right.
    if (MouseState.sX >= ScreenW())
        mouse_setCursorPos(nullptr, static_cast<int16_t>(ScreenW() - 1), MouseState.sY);
}

void OnLeftDragEnd(int16_t, int16_t)
{
    if (!AnyScheme())
        return;
    const GameMouseHooks& h = GetGameMouseHooks();
    // The hook gets the press position as the fixed corner. Without it the pending rectangle is
    // merely dropped.
    if (h.endDragRectangle)
        h.endDragRectangle(sLeftPressMapX, sLeftPressMapY);
    else
        bDragRectPending = 0;
    if (IsScheme(1))
        FinishFormationOrAreaDrag(sLeftPressMapX, sLeftPressMapY);
}

// ---- right button ----

void OnRightPress(int16_t x, int16_t y)
{
    GuiManager_postRightDown(x, y);
    CloseTextBox();
    sRightPressMapX = static_cast<int16_t>(x + CameraPositionX);
    sRightPressMapY = static_cast<int16_t>(y + CameraPositionY);
    // Greyed objects count too, so a right press on the HUD never orders on the map behind it.
    if (ListedHudObjectAt(x, y))
        return;
    // The press that drops a pending order gives none itself; the next one orders again.
    if (IsScheme(2) && sOrderMode != 0) {
        CancelOrder();
        return;
    }
    _OBJECT* picked = PickAtMouse();
    if (IsScheme02())
        IssueOrderAtMouse(picked);
    else if (IsScheme(1) && !(picked && picked->sGroup == kMiniMapRow))
        mouse_setRelativeMode();
}

void OnRightRelease(int16_t x, int16_t y)
{
    GuiManager_postRightUp(x, y);
    // Also runs after a press that did not enter relative mode, such as one on the HUD.
    if (IsScheme(1))
        mouse_clearRelativeMode();
}

void OnRightClick(int16_t x, int16_t y)
{
    _OBJECT* hud = ListedHudObjectAt(x, y);
    if (hud) {
        // The sound plays only when a unit really left the build list, but the order menu is
        // marked changed either way.
        if (GetTypeObjectFlags(hud->sGroup) & kClassFlagRemovable) {
            const GameMouseHooks& h = GetGameMouseHooks();
            if (h.subUnitFromBuildListOfSelection && h.subUnitFromBuildListOfSelection(hud->sGroup))
                PlaySound(kSoundBuildListRemoved);
            if (h.markOrderMenuChanged)
                h.markOrderMenuChanged();
        }
        return;
    }
    // In scheme 1 the right button scrolls when dragged, so only a click cancels the order and the
    // selection.
    if (IsScheme(1))
        CancelOrder();
}

void OnRightDragStart(int16_t, int16_t)
{
    if (!IsScheme02())
        return;
    // Mirrors the left button's drag start in scheme 1, without the rectangle, which stays with
    // the left button.
    if (sDragAction == DRAG_FORMATION && MainGroupHasFormation())
        bFormationDrag = 1;
    else if (sDragAction == DRAG_AREA)
        bAreaDrag = 1;
}

void OnRightDragMove(int16_t dx, int16_t dy)
{
    if (IsScheme(1))
        ScrollViewBy(dx, dy);
}

void OnRightDragEnd(int16_t, int16_t)
{
    // Measured from the right press here, since that is the button that orders in schemes 0 and 2.
    if (IsScheme02())
        FinishFormationOrAreaDrag(sRightPressMapX, sRightPressMapY);
}

// ---- middle button and wheel ----

void OnMiddlePress(int16_t, int16_t)
{
    CloseTextBox();
    if (AnyScheme())
        mouse_setRelativeMode();
}

void OnMiddleDragMove(int16_t dx, int16_t dy)
{
    if (AnyScheme())
        ScrollViewBy(dx, dy);
}

void OnMiddleRelease(int16_t, int16_t)
{
    if (AnyScheme())
        mouse_clearRelativeMode();
}

void OnWheel(int16_t, int16_t steps)
{
    MiniMapWheel(steps);
}

void OnFreeViewRightClick(int16_t, int16_t)
{
    // Puts the whole game set back, including the drag distance that EnterFreeViewMouse had set to
    // 0.
    InstallGameMouseCallbacks();
    mouse_clearRelativeMode();
}

// The pointer's position is known once it moved or pressed since the game set was installed;
// before that it reads (0, 0), which must not count as resting in the corner.
bool g_pointerKnown = false;

void OnPointerSeen(int16_t, int16_t)
{
    g_pointerKnown = true;
}

bool ViewDragButtonHeld()
{
    // While such a button is held the mouse already moves the view, and edge scrolling would add
    // to it.
    return MouseState.bDown[MOUSE_MIDDLE] || (IsScheme(1) && MouseState.bDown[MOUSE_RIGHT]);
}

bool InWaitingState(const _OBJECT* obj)
{
    // An object in one of these states stops TrimWaitingList when it stands at the head of the
    // list.
    switch (obj->sState) {
    case 20:
    case 22:
    case 30:
    case 31:
    case 32:
        return true;
    default:
        return false;
    }
}

} // namespace

GameMouseHooks& GetGameMouseHooks()
{
    static GameMouseHooks hooks;
    return hooks;
}

void InstallGameMouseCallbacks()
{
    // Clears first, so no handler of another set stays on an event that the game leaves unset,
    // such as a left click.
    mouse_resetCallbacks();
    sDragDistance = kGameDragDistance;
    MouseButtonState& left = MouseState.buttons[MOUSE_LEFT];
    MouseButtonState& right = MouseState.buttons[MOUSE_RIGHT];
    MouseButtonState& middle = MouseState.buttons[MOUSE_MIDDLE];
    left.onPress = OnLeftPress;
    left.onDoubleClick = OnLeftDoubleClick;
    left.onRelease = OnLeftRelease;
    left.onDragStart = OnLeftDragStart;
    left.onDragMove = OnLeftDragMove;
    left.onDragEnd = OnLeftDragEnd;
    right.onPress = OnRightPress;
    // A second quick press counts as a press of its own, so two fast orders both go out.
    right.onDoubleClick = OnRightPress;
    right.onRelease = OnRightRelease;
    right.onClick = OnRightClick;
    right.onDragStart = OnRightDragStart;
    right.onDragMove = OnRightDragMove;
    right.onDragEnd = OnRightDragEnd;
    middle.onPress = OnMiddlePress;
    middle.onDragMove = OnMiddleDragMove;
    middle.onRelease = OnMiddleRelease;
    MouseState.onWheel = OnWheel;
    MouseState.onMove = OnPointerSeen;
    MouseState.onAnyPress = OnPointerSeen;
    // Edge scrolling waits until the pointer moves or a button is pressed under the new set.
    g_pointerKnown = false;
}

void EnterFreeViewMouse()
{
    // The pointer is placed before relative mode begins.
    mouse_setCursorPos(nullptr, kFreeViewX, kFreeViewY);
    mouse_setRelativeMode();
    // With a distance of 0 the slightest movement counts as a drag.
    sDragDistance = 0;
    // Only this handler is replaced; the others keep working, and the right click is the way back
    // to the game set.
    MouseState.buttons[MOUSE_RIGHT].onClick = OnFreeViewRightClick;
}

int32_t MouseMapX()
{
    return CameraPositionX + MouseState.sX;
}

int32_t MouseMapY()
{
    return CameraPositionY + MouseState.sY;
}

_OBJECT* FirstSelectedObject()
{
    const auto& list = GetObjectHooks().later.selectionList;
    // Null without the hook or without a list, so callers must test the result before use.
    CObjectList* selection = list ? list() : nullptr;
    return selection ? static_cast<_OBJECT*>(selection->getFirst()) : nullptr;
}

int16_t GetCursorAtMouse(_OBJECT* target)
{
    if (g_bUserInteraction == 0)
        return kCursorPlain;
    // Over a greyed button too: the click stays there, so no order of the map below is shown.
    if (ListedHudObjectAt(MouseState.sX, MouseState.sY))
        return kCursorPlain;
    // The same resolution as an order, but with the query flag, so the cursor is chosen by the
    // rules that IssueOrderAtMouse follows.
    return ResolveClickAt(target, MouseMapX(), MouseMapY(), CLICKF_QUERY, CurrentClickContext());
}

void IssueOrderAtMouse(_OBJECT* target)
{
    if (!UserCanAct())
        return;
    // In scheme 1 the left button both selects and orders, so the click may end in a selection
    // instead of an order.
    const int32_t flags = IsScheme(1) ? (CLICKF_ORDER | CLICKF_SELECT_INSTEAD) : CLICKF_ORDER;
    ResolveClickAt(target, MouseMapX(), MouseMapY(), flags, CurrentClickContext());
}

void ScrollViewBy(int32_t dx, int32_t dy)
{
    // A map smaller than the screen would give a negative limit, and clamp needs its upper bound
    // not to be below the lower one; 800 on a 1024 wide screen gives 0.
    const int32_t maxX = std::max(0, gMapLayers.width - ScreenW());
    const int32_t maxY = std::max(0, gMapLayers.height - ScreenH());
    // The view moves twice the mouse's distance: 10 pixels scroll it by 20.
    CameraPositionX = std::clamp(CameraPositionX + 2 * dx, 0, maxX);
    CameraPositionY = std::clamp(CameraPositionY + 2 * dy, 0, maxY);
}

void MiniMapWheel(int16_t steps)
{
    if (g_lMiniMapShown == 0)
        return;
    // The wheel ends a panel drag, so the view no longer follows the pointer while the zoom
    // changes.
    bMiniMapDrag = 0;
    // Without a map the lower bound is unknown: the zoom stays where it is.
    const float lower = MiniMapFillZoom();
    if (lower <= 0.0f)
        return;
    // Negative steps zoom out: two of them from 1.0 give 0.95 and then 0.9025, held at the lower
    // bound. Positive steps run only the second loop, which divides by the same factor up to 2.5.
    for (int16_t i = 0; i < -steps; ++i)
        fMiniMapZoom = std::max(fMiniMapZoom * kZoomStep, lower);
    for (int16_t i = 0; i < steps; ++i)
        fMiniMapZoom = std::min(fMiniMapZoom / kZoomStep, kZoomMax);
}

void EdgeScrollStep(int32_t mapW, int32_t mapH)
{
    const GameMouseHooks& h = GetGameMouseHooks();
    // Nothing scrolls while something else moves the view or before the pointer's position is
    // known.
    if (!g_pointerKnown || (h.cameraBusy && h.cameraBusy()) || ViewDragButtonHeld() || css_isReplaying())
        return;
    // A tick of 0 stands for "not started": the first call only records the time, so that no jump
    // is made.
    if (lLastScrollTick == 0) {
        lLastScrollTick = g_lGameTick;
        return;
    }
    const int32_t mx = MouseState.sX, my = MouseState.sY;
    // A held panel has already moved the view, so the edges are not looked at.
    if (MiniMapDragStep())
        return;
    const float scale = MouseState.fScale > 0.0f ? MouseState.fScale : 1.0f;
    // The pointer is divided by its scale before it is compared with the borders: at scale 2 a
    // position of 30 counts as 15.
    const int32_t sx = static_cast<int32_t>(static_cast<float>(mx) / scale);
    const int32_t sy = static_cast<int32_t>(static_cast<float>(my) / scale);
    const int32_t w = ScreenW(), hgt = ScreenH();
    // Away from the edges the speed falls back to its lowest, so each new visit to an edge starts
    // slowly.
    if (sx >= kEdgeBorder && sy >= kEdgeBorder && sx < w - kEdgeBorder && sy < hgt - kEdgeBorder)
        sScrollSpeed = g_EdgeScroll.sMin;

    // A delay of 0 or less (the script takes any value) counts as 1.
    const int32_t delay = std::max<int32_t>(1, g_EdgeScroll.sDelay);
    const float speed = speedFactor > 0.0f ? speedFactor : 1.0f;
    const auto slot = [&](int32_t tick) {
        // The time is cut into slots of the delay's length, after division by the game speed. With
        // a delay of 20 at speed 1, ticks 39 and 41 lie in slots 1 and 2 and a step is due; 41 and
        // 55 both lie in slot 2 and none is.
        return static_cast<int32_t>(static_cast<float>(tick) / speed) / delay;
    };
    const bool due = slot(lLastScrollTick) != slot(g_lGameTick);
    // Stored even when no step is due, so the comparison is between neighbouring calls, and a long
    // pause gives one step rather than several.
    lLastScrollTick = g_lGameTick;
    if (!due)
        return;

    const int32_t oldX = CameraPositionX, oldY = CameraPositionY;
    if (bFormationDrag || bAreaDrag || bDragRectPending) {
        // During a drag the view moves at half speed, which makes the far end easier to place: a
        // speed of 10 moves it by 5.
        const int32_t half = sScrollSpeed / 2;
        const int32_t dx = mx < kEdgeBorder ? -half : (mx > w - kEdgeBorder ? half : 0);
        const int32_t dy = my < kEdgeBorder ? -half : (my > hgt - kEdgeBorder ? half : 0);
        CameraPositionX += dx;
        CameraPositionY += dy;
    } else if (!(h.edgeDebugModeOn && h.edgeDebugModeOn())) {
        // The two sides are tested separately and each axis on its own, so a corner scrolls
        // diagonally.
        if (sx <= kEdgeScrollBorder)
            CameraPositionX -= sScrollSpeed;
        if (sx >= w - kEdgeScrollBorder)
            CameraPositionX += sScrollSpeed;
        if (sy <= kEdgeScrollBorder)
            CameraPositionY -= sScrollSpeed;
        if (sy >= hgt - kEdgeScrollBorder)
            CameraPositionY += sScrollSpeed;
    }
    CameraPositionX = std::clamp(CameraPositionX, 0, std::max(0, mapW - w));
    CameraPositionY = std::clamp(CameraPositionY, 0, std::max(0, mapH - hgt));
    // The speed grows only if the view really moved; at the map's edge the clamp undoes the step
    // and the speed stays. With an increase of 2, a speed of 8 becomes 10, up to sMax.
    if (CameraPositionX != oldX || CameraPositionY != oldY)
        sScrollSpeed = static_cast<int16_t>(std::min<int32_t>(sScrollSpeed + g_EdgeScroll.sIncrease, g_EdgeScroll.sMax));
}

void TrimWaitingList(CObjectList* list)
{
    if (!list)
        return;
    // Works from the head and stops at the first waiting object, so those behind it stay in the
    // list whatever their state.
    while (_OBJECT* first = static_cast<_OBJECT*>(list->getFirst())) {
        if (InWaitingState(first))
            return;
        // The mark is cleared on each object that leaves, or it would still count as queued.
        first->lRouteQueueMark = 0;
        list->remove(first);
    }
}

void GetOrderPressPos(int32_t& x, int32_t& y)
{
    // The press of the button that orders under the current scheme.
    x = IsScheme(1) ? sLeftPressMapX : sRightPressMapX;
    y = IsScheme(1) ? sLeftPressMapY : sRightPressMapY;
}

void FinishFormationOrAreaDrag(int32_t px, int32_t py)
{
    const int32_t mx = MouseMapX(), my = MouseMapY();
    if (bFormationDrag) {
        // Taken back before the work, so a second call for the same drag does nothing.
        bFormationDrag = 0;
        const auto& list = GetObjectHooks().later.selectionList;
        CObjectList* locked = list ? list() : nullptr;
        // A line needs at least two objects; with fewer the drag ends without an order.
        if (locked && locked->lObjectCnt > 1) {
            // Without the append key each selected object is sent the event before the new move is
            // given; with it, the event is left out.
            if (!(ModifierKeyState & kAppendOrderModifier))
                for (CObjectList::Node* n = locked->first(); n; n = n->pNext)
                    do_event_fire(static_cast<_OBJECT*>(n->pObj), kFormationReleaseEvent, true);
            if (IsClient()) {
                // A client only asks for the move and the host carries it out. The line's start is
                // rounded down to a multiple of 16, so 1000 becomes 992, while its end is sent as
                // it is.
                net_sendImm(NetMsg<NETMSG_ITIF_NEWDESTINATION_LINE>{
                    .player = sThisPlayer,
                    .px = static_cast<int16_t>(px & ~15),
                    .py = static_cast<int16_t>(py & ~15),
                    .mx = static_cast<int16_t>(mx),
                    .my = static_cast<int16_t>(my)});
            } else {
                CGroupOrders::addFormationMove(static_cast<_OBJECT*>(locked->getFirst()), px & ~15, py & ~15,
                                               mx, my);
            }
        }
    }
    if (!bAreaDrag)
        return;
    bAreaDrag = 0;
    _OBJECT* first = FirstSelectedObject();
    if (!first || g_ItemDb.getInt(first->sCurrentWeapon, COL_WEAPON_AREA_KIND) != 1)
        return;
    // The drag's length is the wished radius: 30 across and 40 down give 50.
    const float length = std::sqrt(static_cast<float>((px - mx) * (px - mx) + (py - my) * (py - my)));
    const float least = g_ItemDb.getFloat(first->sCurrentWeapon, COL_WEAPON_AREA_RADIUS, 0);
    const float most = g_ItemDb.getFloat(first->sCurrentWeapon, COL_WEAPON_AREA_RADIUS, 1);
    // Held between the weapon's limits: with 64 and 200, a drag of 50 gives 64 and one of 300
    // gives 200.
    const auto radius = static_cast<int16_t>(std::max(least, std::min(length, most)));
    // A client names the object by the host's number, the host by its own.
    NetMsg<NETMSG_SETGROUNDTARGET> area{.objNr = first->sHostObjNr,
                                        .uid = static_cast<int32_t>(first->uid),
                                        .x = static_cast<int16_t>(px),
                                        .y = static_cast<int16_t>(py),
                                        .radius = radius};
    // The client stops after sending; the target is set below only where the game itself runs.
    if (IsClient()) {
        net_sendImm(area);
        return;
    }
    CCmdGroup::setPtA(GetOrCreateCmdGroup(first, &first->cmdGroupMembership), static_cast<int16_t>(px),
                      static_cast<int16_t>(py), radius);
    if (gIsHost) {
        // The message was filled with the host's number for a client's use; the host puts in its
        // own before it tells the others.
        area.objNr = first->sObjNr;
        net_send(area);
    }
}

void ConnectGameMouse()
{
    // The map's size is read at each call, so the step follows a newly loaded level.
    GetFrameHooks().view.edgeScrollStep = [] { EdgeScrollStep(gMapLayers.width, gMapLayers.height); };
    GetWorldTickServices().trimWaitingList = TrimWaitingList;
    GetLevelStartHooks().installGameMouseCallbacks = InstallGameMouseCallbacks;
    GetGameMouseHooks().endDragRectangle = EndDragRectangle;
    GetGameMouseHooks().miniMapToMapPos = do_minimap_toMapPos;
    // A scripted camera that glides on both axes, or follows a group, keeps the edges still.
    GetGameMouseHooks().cameraBusy = [] {
        return (g_camera.fPosX != g_camera.fTargetX && g_camera.fPosY != g_camera.fTargetY) || g_camera.isFollowing();
    };
    ConnectPointerDrawing();
    GetMainWindowHooks().debugKeyCommand = [](uint32_t message, uintptr_t key) { DebugKeyCommands(message, key); };
    ConnectControlGroups();
    ConnectSelection();
}

void ConnectControlGroups()
{
    // The local party is looked up at each call, not once when the hook is filled.
    GetFrameHooks().units.removeDeadFromControlGroups = [] { gControlGroups.update(km::ObjLocalParty()); };
    SaveGameHooks& save = GetSaveGameHooks();
    save.controlGroups.write = [](SaveWriter& out) { gControlGroups.save(out); };
    save.controlGroups.read = [](SaveReader& in) { return gControlGroups.load(in); };
    save.controlGroups.check = [](SaveReader&) { return true; }; // any length reads: short ones as -1
    save.clearControlGroups = [] { gControlGroups.clear(); };
    GetLevelStartHooks().clearControlGroups = [] { gControlGroups.clear(); };
    GetObjectRenderHooks().findControlGroupOfObject = [](int32_t goid) {
        return gControlGroups.findGroupOfObject(goid);
    };
    GetObjectRenderHooks().lastSelectionClick = [] { return gLastSelectionTime; };
    ControlGroupKeyHooks& keys = GetControlGroupKeyHooks();
    keys.nowMs = [] { return g_lGameTick; };
    keys.selectAsClick = [](_OBJECT* obj) {
        // Recalling a group goes through the same routine as a click on the object, with no real
        // mouse position, hence the zeros.
        if (ClickRoutine select = GetClickRoutine(CLICK_OBJECT))
            select(obj, 0, 0, CLICKF_ORDER);
    };
    keys.centerView = [](int32_t x, int32_t y) { CallStep(GetFrameHooks().view.centerView, x, y); };
    keys.playSound = PostGuiSoundEvent;
}

void cui_enable(bool on)
{
    // A call that changes nothing returns here; otherwise a repeated "on" would throw the pointer
    // back to the middle.
    if ((g_bUserInteraction != 0) == on)
        return;
    if (!on) {
        mouse_resetButtons(true);
        // A rectangle or building order left half done must not go on once interaction returns.
        bDragRectPending = 0;
        sOrderMode = 0;
        if (IsClient())
            cui_deselectAll();
        UnlockAllObjects();
        if (const auto& clear = GetGameMouseHooks().clearOrderMenu)
            clear();
        // Cleared last, after the selection and the order menu are gone.
        g_bUserInteraction = 0;
        return;
    }
    mouse_resetButtons(false);
    // The pointer starts from the middle, 512 and 384 on a 1024 by 768 screen, and so away from
    // the scrolling edges.
    mouse_setCursorPos(nullptr, static_cast<int16_t>(ScreenW() / 2), static_cast<int16_t>(ScreenH() / 2));
    g_bUserInteraction = 1;
}

bool IsFadeActive()
{
    // Counts as active as soon as the position has left 0, not only once it has reached its end.
    return g_cinescope.fPosition > 0.0f;
}

namespace {

// The selection list as the shared helpers read it (GetFirstSelectedObject).
class SelectionListServices : public SelectionServices
{
public:
    CTrackedObject* getSelected(int32_t position) override { return GetSelectionList()->getAt(position); }
    const CItemDb* getItemDb() override { return &g_ItemDb; }
};

} // namespace

void ConnectSelection()
{
    InstallSelection();
    InstallOrderClicks();
    SelectionHooks& sel = GetSelectionHooks();
    sel.buildOrderMenu = [](_OBJECT*) { CallStep(GetStateSyncHooks().BuildOrderMenu); };
    sel.clearOrderMenu = ClearOrderMenu;
    // The level's start and end take the order menu down with the user interaction.
    GetLevelStartHooks().clearOrderMenu = ClearOrderMenu;
    sel.collectRectObjects = [](CObjectList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        FilterRectSelectionBestParty(list, x1, y1, x2, y2, km::ObjLocalParty());
    };
    sel.displaySetting = [] { return static_cast<int16_t>(gSelectionOverlayMode); };
    DragRectangleHooks& drag = GetDragRectangleHooks();
    drag.clientDeselectAll = cui_deselectAll;
    drag.clientRectSelect = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        cui_rectSelect(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2));
    };
    drag.selectObject = SelectObject;
    drag.clearOrderMenu = ClearOrderMenu;
    GameMouseHooks& mouse = GetGameMouseHooks();
    mouse.clientDeselectAll = cui_deselectAll;
    mouse.clearOrderMenu = ClearOrderMenu;
    ShellGameServices& shell = GetShellGame();
    // The relation to the player reads the object's party; with the flag, the party the object is
    // locked for (what weapons that aim at the lock party take as its side).
    shell.objectParty = [](const _OBJECT* obj, bool second) { return second ? obj->sLockParty : obj->sParty; };
    // The variant that also marks the order menu changed, so a deselection from outside is shown
    // there.
    shell.deselectAll = DeselectAllAndMarkMenu;
    shell.userInteractionOn = [] { return g_bUserInteraction != 0; };
    shell.handleSelectClick = [](_OBJECT* obj) { HandleObjectClick(obj, 0, 0, CLICKF_ORDER); };
    GetObjectHooks().shell.HandleObjectClick = [](_OBJECT* obj, int32_t, int32_t flags) {
        HandleObjectClick(obj, 0, 0, flags);
    };
    GetFrameHooks().units.enableUserInteraction = cui_enable;
    GetFrameHooks().hud.drawCommandQueueMarkers = [] { DrawCommandQueueMarkers(GetFirstSelected()); };
    GetFrameHooks().dev.drawCommandQueue = [] { DrawCommandQueueDebug(GetFirstSelected()); };
    PointerHooks& pointer = GetPointerHooks();
    pointer.buildingsPlaced = [] { return gBuildingsPlaced; };
    pointer.rallyPoint = [](const _OBJECT* factory, int32_t& x, int32_t& y) {
        // Returns false and leaves x and y untouched when the rally mode is not a point.
        if (factory->sRallyMode != kRallyModePoint)
            return false;
        x = factory->sRallyX;
        y = factory->sRallyY;
        return true;
    };
    GetOrderClickHooks().miniMapToMapPos = [](int32_t x, int32_t y, int32_t& mapX, int32_t& mapY) {
        // The hook is read when a click comes, so it may be filled or replaced after this function
        // has run.
        const auto& toMap = GetGameMouseHooks().miniMapToMapPos;
        return toMap && toMap(x, y, mapX, mapY);
    };
    // Static because only its address is handed over; a local object would be gone when the
    // helpers call it.
    static SelectionListServices services;
    SetSelectionServices(&services);
    GetDebugFunctionHooks().selection = [] {
        // The pointers are copied out, so the caller can go through them even if the selection
        // changes meanwhile; the objects themselves are not held.
        std::vector<_OBJECT*> out;
        for (CObjectList::Node* n = GetSelectionList()->first(); n; n = n->pNext)
            out.push_back(static_cast<_OBJECT*>(n->pObj));
        return out;
    };
}
