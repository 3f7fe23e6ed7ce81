// The in-game pointer: the cursor a click would show, the hover events, the rectangle preview,
// the cursor sprite with its animation and the pointer text; and the small overlays beside it
// (the menu's version text, the replay feedback and the factories' destination markers).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class CGfxEngine;
namespace km {
struct _OBJECT;
class CObjectSet;
} // namespace km

// What the pointer reaches of areas built elsewhere; an empty entry is skipped.
// Filled by ConnectHudPanels (app/HudPanelsConnect.cpp), ConnectSelection (app/GameMouse.cpp).
struct PointerHooks
{
    // The object text box (a GUI panel): it shows text, hide it, open on an object.
    std::function<bool()> textBoxShown;
    std::function<void()> hideTextBox;
    std::function<void(km::_OBJECT* obj, int32_t x, int32_t y)> openTextBox;
    // The hovered object's name box centred at the point.
    std::function<void(km::_OBJECT* obj, int32_t x, int32_t y)> drawNameBox;
    // A factory's rally point in map pixels; false when it has none.
    std::function<bool(const km::_OBJECT* factory, int32_t& x, int32_t& y)> rallyPoint;
    // The HUD panel: its mode 6 is the free view; restore its stored mode after cursor 3.
    std::function<int32_t()> hudPanelMode;
    std::function<void()> restoreHudPanel;
    // Buildings placed since the building type was chosen for placement.
    std::function<int16_t()> buildingsPlaced;
    // The local player's countdown (state 1 of its record): ms left, or -1 without one.
    std::function<int32_t()> countdownMs;
};
PointerHooks& GetPointerHooks();

// Sounds of the pointer's text boxes.
constexpr int32_t kSoundTextBoxOpen = 1370;

// The cursor state.
extern int16_t sCursorId;
extern bool bCursorRefused;
extern int16_t sCursorAnim;
extern int32_t lCursorAnimAcc;

// The objects the rectangle preview highlights this frame.
km::CObjectSet& HighlightedObjects();

// How one cursor id is drawn: the frame (animated over frames ids every period ms of the game
// tick, or by sCursorAnim), its size (80: the big cursor set, 40: small) and its extras.
struct CursorLook
{
    int16_t frame = 0;
    int16_t size = 80;
    bool underlay = false;
    bool nameBox = false;
    int16_t overlay = -1; // a frame drawn over it; -1 none
};
CursorLook LookOfCursor(int16_t id, int32_t gameTick, bool objectHovered);

// The edge and view-drag cursors over the one given.
int16_t SetEdgeCursor(int16_t id);

// The script tooltip formatted with the object's unique id: one integer conversion takes the
// number, the rest of the text is copied as it is (a "%s" stays "%s").
std::string FormatTooltipCode(const std::string& code, int32_t uid);

// Once per game frame: decides, previews and draws the cursor and the level script's hover text
// (its hover script run for the object under the pointer); answers the cursor's id.
int16_t DrawGameScreen(CGfxEngine& engine);
void DrawVersionText(CGfxEngine& engine);
void DrawReplayFeedback(CGfxEngine& engine);
void DrawDestinationMarkers(CGfxEngine& engine);

// The menu and game frames' pointer and HUD steps (filled by the program).
void ConnectPointerDrawing();
