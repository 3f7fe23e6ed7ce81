// The game state's mouse commands: the callback set of every gesture by the player's scheme, the
// order a click at the mouse gives, view scrolling by drag and at the screen edges, the mini-map
// zoom, and the end of formation and area drags.
#pragma once
#include <cstdint>
#include <functional>

namespace km {
struct _OBJECT;
class CObjectList;
} // namespace km

// What the mouse commands reach of areas built elsewhere; an empty entry is skipped (its part of
// the gesture does nothing).
// Filled by ConnectHudPanels (app/HudPanelsConnect.cpp), ConnectGameMouse (app/GameMouse.cpp),
// ConnectSelection (app/GameMouse.cpp).
struct GameMouseHooks
{
    // The object text box (the description a double click opens).
    std::function<bool()> textBoxShown;
    std::function<void()> hideTextBox;
    // A press inside the debug console's or debugger's text windows moves their focus mark.
    std::function<void(int16_t x, int16_t y)> focusDebugWindowAt;
    // The client's local selection is cleared (cui_deselectAll).
    std::function<void()> clientDeselectAll;
    // The order menu loses its objects and is marked changed.
    std::function<void()> clearOrderMenu;
    std::function<void()> markOrderMenuChanged;
    // Removes one unit of the type from the build list of every selected object; true when any was.
    std::function<bool(int16_t row)> subUnitFromBuildListOfSelection;
    // A scripted camera move is under way in both axes, or the camera is locked to an object.
    std::function<bool()> cameraBusy;
    // The map point of a mini-map point (relative to the mini map's corner); false outside it.
    std::function<bool(int32_t x, int32_t y, int32_t& mapX, int32_t& mapY)> miniMapToMapPos;
    // The mouse-driven debug views that take the screen edges.
    std::function<bool()> edgeDebugModeOn;
    // The rectangle drag ended (the selection or, while paused, the screenshot).
    std::function<void(int16_t startX, int16_t startY)> endDragRectangle;
};
GameMouseHooks& GetGameMouseHooks();

// Sounds of the mouse commands.
constexpr int32_t kSoundHudClick = 1273;
constexpr int32_t kSoundTextBoxClose = 1371;
constexpr int32_t kSoundBuildListRemoved = 107;

// The game set: resets the callbacks, sets the drag distance to 32 and installs every gesture.
void InstallGameMouseCallbacks();
// The free view of the HUD panel: cursor warped to (320, 240), relative mode, no drag distance,
// and a right click that installs the game set again.
void EnterFreeViewMouse();

// The mouse's map position (the view origin plus the mouse position).
int32_t MouseMapX();
int32_t MouseMapY();
// The first object of the selection list, null without one.
km::_OBJECT* FirstSelectedObject();

// The cursor a click at the mouse would show: 4 over a clickable HUD object or with user
// interaction off, else the click handler's answer for the target.
int16_t GetCursorAtMouse(km::_OBJECT* target);
// Gives the order at the mouse while user interaction is on or the game is paused.
void IssueOrderAtMouse(km::_OBJECT* target);
// The view moves by twice the motion, kept inside the map.
void ScrollViewBy(int32_t dx, int32_t dy);
// Once per frame while user interaction is on or the game is paused.
void EdgeScrollStep(int32_t mapW, int32_t mapH);
// Wheel steps (negative: down) zoom the mini map while it is shown.
void MiniMapWheel(int16_t steps);
// Objects leave the front of the waiting list while they are in none of the waiting states.
void TrimWaitingList(km::CObjectList* list);
// The press map position of the button that gives orders in the scheme.
void GetOrderPressPos(int32_t& x, int32_t& y);
// Ends a formation or area drag that started at (px, py).
void FinishFormationOrAreaDrag(int32_t px, int32_t py);

// Client user interaction on or off (g_bUserInteraction); nothing happens without a change. Off:
// the mouse is blocked with its held buttons ended, the drag and the building order dropped and
// everything deselected. On: the mouse is free again and the cursor goes to the window centre.
void cui_enable(bool on);
// The cut-scene bars are showing.
bool IsFadeActive();

// The game frame's edge-scroll step and the world tick's waiting list (filled by the program).
void ConnectGameMouse();
// The control groups' frame step, keys, save-game part and level-start clearing.
void ConnectControlGroups();
// The selection list, the click routines and the seams that select, lock and deselect.
void ConnectSelection();
