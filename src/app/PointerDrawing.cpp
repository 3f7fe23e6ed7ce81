// The in-game pointer and its small companions: version text, replay feedback, destination markers.
#include "app/PointerDrawing.h"

#include "app/GameMouse.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/PlacementPreview.h"
#include "app/ResourceDisplay.h"
#include "control/PartyRelations.h"
#include "gamescript/GameScriptFunctions.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxList.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/StandardGfx.h"
#include "gui/GuiElement.h"
#include "gui/Illustrations.h"
#include "gui/MainMenu.h"
#include "gfx/Font.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "objects/events/EventLines.h"
#include "objects/commands/Formation.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/MouseCommands.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"
#include "units/RectSelection.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace km;

// Decides which cursor the mouse shows in a game frame and draws it with its previews, hover text
// and name box, beside some overlays called on their own. DrawGameScreen leads: it ends a finished
// building wait, picks the hovered object, lets drag, edge and text box rules override the cursor
// id in turn, then draws. LookOfCursor turns an id into sprite frames, which DrawCursor layers.
// The cursor globals, hover handle and highlight set are shared; DrawDestinationMarkers uses the
// hover that DrawGameScreen last stored. ConnectPointerDrawing hooks the drawing steps into the
// HUD.
int16_t sCursorId = 4;
// Set from bit 0x100 of the id that GetCursorAtMouse answers; while true the sprites turn dark and
// frame 22 is laid on top.
bool bCursorRefused = false;
int16_t sCursorAnim = 0;
// Milliseconds not yet turned into animation steps; DrawGameScreen keeps the remainder below
// kAnimStepMs here, so no time is lost between frames.
int32_t lCursorAnimAcc = 0;

namespace {

constexpr uint32_t kDark = 0xFF202020;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr int32_t kShadowEffect = 0x7000000;
// Frame numbers from here up are looked up directly in GfxTab by DrawSprite; lower ones go to
// DrawBigCursor.
constexpr int32_t kStandardTableFirst = 768;
constexpr int32_t kAnimStepMs = 105; // (2 + 1) x 0.5 x 70
constexpr int16_t kEventPointerEnters = 564;
constexpr int16_t kEventPointerLeaves = 565;
constexpr int16_t COL_WEAPON_RANGE = 129;
constexpr int16_t kRingSegments = 30;
constexpr int32_t kTextBoxW = 103, kTextBoxH = 23;

// A handle rather than a pointer, because the object may die between two frames; getAliveObject
// then answers null.
CObjHandle g_hover;
// The id drawn last frame, kept so that leaving cursor 3 can be noticed.
int16_t g_previousCursor = 0;

int32_t ScreenW()
{
    return CGfxEngine::s_lScreenWidth;
}
int32_t ScreenH()
{
    return CGfxEngine::s_lScreenHeight;
}

// Null while the selection hook is not filled, so callers check the list before using it.
CObjectList* SelectionList()
{
    const auto& list = GetObjectHooks().later.selectionList;
    return list ? list() : nullptr;
}

// The first selected object, or the second when the first is a commander.
_OBJECT* OrderObject()
{
    CObjectList* selection = SelectionList();
    // An empty selection gives null, which DrawWeaponRings takes as no rings to draw.
    if (!selection || !selection->first())
        return nullptr;
    auto* first = static_cast<_OBJECT*>(selection->first()->pObj);
    if (g_ItemDb.getInt(first->sGroup, COL_GROUP_LEADER) != 0 && selection->first()->pNext)
        return static_cast<_OBJECT*>(selection->first()->pNext->pObj);
    return first;
}

// A building waiting to be placed stops waiting once one was placed without the append key, or
// when the party can neither pay for another nor take a free one.
void EndBuildingWait()
{
    // Order mode 0 means that no building type is waiting.
    if (sOrderMode == 0)
        return;
    const int16_t party = km::ObjLocalParty();
    const PointerHooks& h = GetPointerHooks();
    const bool placedOne = h.buildingsPlaced && h.buildingsPlaced() > 0;
    if (!(ModifierKeyState & 0x20) && placedOne) {
        sOrderMode = 0;
        return;
    }
    // The party must be valid before it indexes g_Parties, and a party without a resource network
    // has no total to pay from.
    if (!IsValidParty(party) || g_Parties[party].sResNetwork == -1) {
        sOrderMode = 0;
        return;
    }
    const CPrice cost = GetTypeCost(sOrderMode);
    // Being short of a single resource is enough to end the wait, unless a free unit of this type
    // is left.
    if (gResNetworks.getPartyTotal(party).anyLess(cost) && party_countFreeUnits(party, sOrderMode) == 0)
        sOrderMode = 0;
}

// Fires the events only when the hovered object changes, leave before enter. An object that died
// under the pointer gets no leave event, since its handle no longer yields it.
void UpdateHover(_OBJECT* now)
{
    _OBJECT* before = g_hover.getAliveObject();
    if (before == now)
        return;
    if (before)
        do_event_fire(before, kEventPointerLeaves, false);
    if (now)
        do_event_fire(now, kEventPointerEnters, false);
    if (now)
        g_hover.set(now);
    else
        g_hover = CObjHandle{};
}

// Mouse handling 1 gives orders with the left button, the other settings with the right one.
bool OrderButtonDragging()
{
    const MouseButtonIndex button = sMouseHandling == 1 ? MOUSE_LEFT : MOUSE_RIGHT;
    return MouseState.buttons[button].bDragging;
}

// Replaces the id while a drag runs; the selection rectangle goes before the order drags. A
// formation drag needs at least two selected objects, otherwise the area drag is tried and then
// the id stays as it was.
int16_t DragCursor(int16_t id)
{
    if (MouseState.buttons[MOUSE_LEFT].bDragging && bDragRectPending)
        return 18;
    if (OrderButtonDragging()) {
        CObjectList* selection = SelectionList();
        if (bFormationDrag && selection && selection->lObjectCnt > 1)
            return 16;
        if (bAreaDrag)
            return 17;
    }
    return id;
}

uint32_t LocalColour()
{
    return GetPartyColor(km::ObjLocalParty());
}

// Draws the rectangle in the local party's colour and adds the objects it would select to
// HighlightedObjects, which DrawGameScreen empties at the start of each frame.
void DrawRectanglePreview(CGfxEngine& engine)
{
    // The press point is kept in map pixels, so this corner stays on its spot of ground when the
    // camera moves during the drag; the other corner is the mouse on screen.
    const int32_t x1 = sLeftPressMapX - CameraPositionX, y1 = sLeftPressMapY - CameraPositionY;
    const int32_t x2 = MouseState.sX, y2 = MouseState.sY;
    const uint32_t colour = LocalColour();
    engine.setDrawMode(111);
    engine.setColor(colour);
    engine.drawFrame(x1, y1, x2, y2);
    engine.setColor(do_color_scaleRgb(colour, 0.25f));
    // The drag may run in any direction, so the corners are sorted for the filled area.
    engine.drawRect(nullptr, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
    // One list is reused for all frames; it must be cleared at the end or the objects of earlier
    // rectangles would stay highlighted.
    static CObjectList* taken = CObjectList::create(kMainObjects);
    FilterRectSelectionBestParty(taken, sLeftPressMapX, sLeftPressMapY, MouseMapX(), MouseMapY(),
                                 km::ObjLocalParty());
    CObjectSet& highlight = HighlightedObjects();
    for (CObjectList::Node* n = taken->first(); n; n = n->pNext)
        highlight.add(static_cast<_OBJECT*>(n->pObj));
    taken->clear();
}

// The arcs of a formation drag around its press point: one at the drag's pivot radius, and for a
// longer drag the line on to the mouse and four fainter arcs at half the row spacing apart, all
// turned to face along the drag.
void DrawFormationDragArcs(CGfxEngine& engine)
{
    constexpr int32_t kPivot = 130;
    constexpr float kArc = 45.0f, kRingWidth = 1.0f;
    constexpr int16_t kArcSegments = 10;
    constexpr int16_t COL_FORMATION_SPACING = 26;
    CObjectList* selection = SelectionList();
    if (!selection || !selection->first())
        return;
    const auto* first = static_cast<const _OBJECT*>(selection->first()->pObj);
    const int32_t spacing = g_ItemDb.getInt(first->sGroup, COL_FORMATION_SPACING);
    int32_t px = 0, py = 0;
    GetOrderPressPos(px, py);
    const int32_t mx = MouseMapX(), my = MouseMapY();
    const double length = std::hypot(static_cast<double>(mx - px), static_cast<double>(my - py));
    // A negative direction counts as 0.
    const int32_t angle = std::max(GetDirectionTo(mx, my, px, py), 0);
    const int32_t cx = px - CameraPositionX, cy = py - CameraPositionY;
    uint32_t colour = ColorBlend(LocalColour(), kDark, 0.5f);
    engine.setDrawMode(111);
    // 337.5 is a full turn less 22.5, half of the 45 degree arc, so the arc lies evenly about the
    // drag's direction.
    engine.setShapeRotation(337.5f - static_cast<float>(angle), 0.0f);
    engine.setColor(colour);
    engine.drawEllipse(cx, cy, kPivot, kArc, kArcSegments, kRingWidth);
    // The line starts where the first arc ends: for a drag of 260 pixels t is 0.5, so it begins
    // 130 pixels from the press point. The test also keeps a zero length out of the division.
    if (length > kPivot) {
        const double t = kPivot / length;
        engine.drawLine(cx + static_cast<int32_t>((mx - px) * t), cy + static_cast<int32_t>((my - py) * t),
                        mx - CameraPositionX, my - CameraPositionY);
        for (int32_t k = 1; k <= 4; ++k) {
            // The fading adds up from arc to arc: 0.66, 0.44, 0.29 and 0.19 of the first arc's
            // colour.
            colour = do_color_scaleRgb(colour, 0.66f);
            engine.setColor(colour);
            // The product is taken before halving: a spacing of 25 puts the arcs 12, 25, 37 and 50
            // pixels outside the pivot radius.
            engine.drawEllipse(cx, cy, kPivot + k * spacing / 2, kArc, kArcSegments, kRingWidth);
        }
    }
    // The rotation is engine state and would otherwise turn the shapes drawn later.
    engine.setShapeRotation(0.0f, 0.0f);
}

// Shows the order object's weapon range around the mouse, not around the object. A range of zero
// or less draws no ring.
void DrawWeaponRings(CGfxEngine& engine, const _OBJECT* orderObject)
{
    if (!orderObject)
        return;
    const int16_t weapon = orderObject->sCurrentWeapon;
    const int32_t inner = static_cast<int32_t>(g_ItemDb.getFloat(weapon, COL_WEAPON_RANGE, 0));
    const int32_t outer = static_cast<int32_t>(g_ItemDb.getFloat(weapon, COL_WEAPON_RANGE, 1));
    // The outer ring is drawn inside the range by half of this width: range 400 gives radius 320,
    // range 100 gives radius 50.
    const int32_t width = std::min(outer, 160);
    engine.setDrawMode(111);
    engine.setColor(LocalColour());
    if (inner > 0)
        engine.drawCircle(MouseState.sX, MouseState.sY, inner + 40, kRingSegments, 1.0f);
    if (outer > 0)
        engine.drawCircle(MouseState.sX, MouseState.sY, outer - width / 2, kRingSegments, 1.0f);
}

// Draws one frame with its top left corner at the point. Images from GfxTab ignore the pulse
// colour and are plain white, or dark when refused; a frame past the table's end has no image.
void DrawSprite(CGfxEngine& engine, int16_t frame, int32_t x, int32_t y, uint32_t pulse)
{
    if (frame >= kStandardTableFirst) {
        PureGfx* image = frame < GFXTAB_PLANE_SIZE ? GfxTab[frame] : nullptr;
        engine.setDrawMode(4);
        engine.setColor(bCursorRefused ? kDark : kWhite);
        engine.drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
        return;
    }
    DrawBigCursor(frame, x, y, pulse, kShadowEffect);
}

// Cursors 28 to 31 carry the cursor's animated frame 35 pixels to either side and, between two
// vertical lines 100 pixels long through those sprites, a shaded bar above the cursor (29, 31) or
// below it (28, 30).
void DrawSideSprites(CGfxEngine& engine, int16_t id, const CursorLook& look, int32_t cx, int32_t cy, uint32_t pulse)
{
    // Called for every cursor; ids outside 28 to 31 end here.
    if (id < 28 || id > 31)
        return;
    constexpr int32_t kSide = 35, kLine = 100, kBar = 8;
    const int32_t half = look.size / 2;
    const int32_t left = cx - kSide, right = cx + kSide;
    DrawBigCursor(look.frame, left - half, cy - half, pulse, kShadowEffect);
    DrawBigCursor(look.frame, right - half, cy - half, pulse, kShadowEffect);
    const int32_t top = cy - kLine / 2, bottom = cy + kLine / 2;
    engine.setDrawMode(111);
    engine.setColor(pulse);
    engine.setLineWidth(1);
    engine.drawLine(left, top, left, bottom);
    engine.drawLine(right, top, right, bottom);
    const bool above = id == 29 || id == 31;
    // The bar lies within the lines' length, 8 pixels high: from 50 to 42 pixels above the centre,
    // or from 42 to 50 below it.
    const int32_t y1 = above ? top : bottom - kBar, y2 = above ? top + kBar : bottom;
    engine.setColor(do_color_scaleRgb(pulse, 0.5f));
    engine.drawRect(nullptr, left, y1, right, y2);
}

// Stacks the sprites from bottom to top: underlay, main frame, overlay, side sprites, the extra of
// cursor 37, the countdown and last the refused mark, which so covers the others.
void DrawCursor(CGfxEngine& engine, int16_t id, int32_t cx, int32_t cy, bool hovered)
{
    const CursorLook look = LookOfCursor(id, g_lGameTick, hovered);
    const int32_t half = look.size / 2;
    const float sine = SinDeg(static_cast<float>((g_lGameTick / 5) % 360));
    // The sine runs through a full turn in 1800 game ticks, so the party colour is scaled by a
    // factor between 0 and 4.
    const uint32_t pulse = bCursorRefused ? kDark : do_color_scaleRgb(LocalColour(), (sine + 1.0f) * 16.0f / 8.0f);
    if (look.underlay)
        DrawBigCursor(10 + (g_lGameTick / 50) % 10, cx - half, cy - half, pulse, kShadowEffect);
    DrawSprite(engine, look.frame, cx - half, cy - half, pulse);
    if (look.overlay >= 0)
        DrawBigCursor(look.overlay, cx - half, cy - half, pulse, kShadowEffect);
    DrawSideSprites(engine, id, look, cx, cy, pulse);
    if (id == 37)
        DrawBigCursor(81, cx - 20, cy - 20, pulse, kShadowEffect);
    if (const auto& countdown = GetPointerHooks().countdownMs) {
        const int32_t ms = countdown();
        // A negative time means no countdown. The frame climbs from 32 by one for each 3750 ms
        // left: 15000 ms gives 32 + 4 = 36.
        if (ms >= 0)
            DrawBigCursor(32 + 8 * ms / 30000, cx - 20, cy - 20, pulse, kShadowEffect);
    }
    if (bCursorRefused)
        DrawBigCursor(22, cx - half, cy - half, kDark, kShadowEffect);
}

// The level script's hover text: its hover script, formatted with the goid of the object under
// the pointer (-1 for none), runs in a line context under the game script each frame; what it
// handed back shows, or the compiler's or the run's error text.
void DrawPointerText(CGfxEngine& engine, _OBJECT* hovered)
{
    const std::string code = FormatHoverScript(hovered ? hovered->goid : -1);
    if (code.empty())
        return;
    // The script runs before the font is looked up, so its effects happen even when no text can be
    // drawn.
    const std::vector<std::string> errors = ExecScriptText(code.c_str());
    const std::string text = errors.empty() ? HoverResult() : errors.front();
    CFont* font = FindStandardFont("fnt_small");
    if (!font)
        return;
    const int32_t x = MouseState.sX + 30, y = MouseState.sY + 80;
    engine.setDrawMode(52);
    engine.setColor(kWhite);
    // The box has a fixed size whatever the text's length; the corners are inclusive, hence the
    // -1.
    engine.drawRect(nullptr, x, y, x + kTextBoxW - 1, y + kTextBoxH - 1);
    engine.setFont(font);
    engine.setDrawMode(4);
    engine.drawText(text.c_str(), x + 2, y + 2);
}

// Opens the text box on a double-clicked object unless column 567 of its group is set.
void DoubleClickDescription(_OBJECT* hovered)
{
    if (!bViewDoubleClick)
        return;
    const PointerHooks& h = GetPointerHooks();
    if (hovered && g_ItemDb.getInt(hovered->sGroup, 567) == 0 && h.openTextBox) {
        h.openTextBox(hovered, MouseState.sX, MouseState.sY);
        PostGuiSoundEvent(kSoundTextBoxOpen);
    }
    // The double click is used up even when nothing was opened, so it can't open a box for an
    // object hovered later.
    bViewDoubleClick = 0;
}

} // namespace

PointerHooks& GetPointerHooks()
{
    // Created on first use, so other areas can fill the hooks in any order at startup.
    static PointerHooks hooks;
    return hooks;
}

CObjectSet& HighlightedObjects()
{
    static CObjectSet set;
    return set;
}

// Maps a cursor id to its frames; ids without a case share the default. Some frames follow the
// game tick, others sCursorAnim, which the caller must already have brought into 0 to 7.
CursorLook LookOfCursor(int16_t id, int32_t tick, bool objectHovered)
{
    const auto anim = [&](int16_t first, int16_t count, int32_t period) {
        // Steps once per period and wraps after count: anim(50, 5, 600) at tick 1300 gives 50 + 2
        // = 52.
        return static_cast<int16_t>(first + (tick / period) % count);
    };
    switch (id) {
    case 1: return {21, 80, true, true};
    case 2: return {anim(0, 10, 50), 80};
    case 3: return {24, 80, true};
    case 4: return {20, 80, false, true};
    case 5: return {31, 80, true};
    case 6: case 29: case 31: return {anim(40, 10, 100), 80, true};
    case 7: case 8: case 9: case 10: case 11: case 12: return {23, 80};
    case 13: case 16: case 18: return {21, 80};
    case 14: case 28: return {anim(50, 5, 600), 80, true, true};
    case 15: case 37: return {25, 80, true};
    case 17: return {static_cast<int16_t>(792 + sCursorAnim), 40, false, true};
    case 19: case 36: return {22, 80, true, true};
    case 20: return {2, 40, false, true};
    case 21: case 30: return {anim(26, 5, 150), 80, true};
    // This and the next three cursors use neighbouring rows of eight images, so an animation step
    // above 7 would show the next cursor's picture.
    case 22: return {static_cast<int16_t>(932 + sCursorAnim), 40};
    case 23: return {static_cast<int16_t>(940 + sCursorAnim), 40};
    case 24: return {static_cast<int16_t>(948 + sCursorAnim), 40};
    case 25: return {static_cast<int16_t>(956 + sCursorAnim), 40};
    case 26: return {anim(58, 16, 50), 80, objectHovered, true, anim(74, 5, 150)};
    case 27: return {4, 40};
    case 32: return {55, 80, true};
    case 33: return {56, 80, true, true};
    case 34: return {79, 80};
    case 35: return {80, 80};
    default: return {static_cast<int16_t>(792 + sCursorAnim), 40};
    }
}

int16_t SetEdgeCursor(int16_t id)
{
    // Under mouse handling 1 the right button gives no orders and drags the view, as the middle
    // button does in every setting.
    const bool viewDrag = MouseState.bDown[MOUSE_MIDDLE] || (sMouseHandling == 1 && MouseState.bDown[MOUSE_RIGHT]);
    const int32_t x = MouseState.sX, y = MouseState.sY;
    if (viewDrag)
        return x < ScreenW() ? 12 : 11;
    // A running drag keeps its own cursor at the screen's edge.
    if (bFormationDrag || bAreaDrag || bDragRectPending)
        return id;
    if (x < 21)
        id = 7;
    if (x >= ScreenW() - 20)
        id = 8;
    // The vertical tests come last, so in a corner the top or bottom cursor wins over the left or
    // right one.
    if (y < 21)
        id = 9;
    if (y >= ScreenH() - 20)
        id = 10;
    return id;
}

// Copies the text and puts uid in place of its first integer conversion; later ones stay as they
// are. For uid 42, "%05ld" is rebuilt as "%05d" and becomes 00042.
std::string FormatTooltipCode(const std::string& code, int32_t uid)
{
    std::string out;
    bool replaced = false;
    for (size_t i = 0; i < code.size(); ++i) {
        if (code[i] != '%' || replaced) {
            out += code[i];
            continue;
        }
        // A conversion: flags, width and length letters, then its kind. Only an integer one takes
        // the number; anything else is copied as it stands.
        size_t j = i + 1;
        while (j < code.size() && std::strchr("-+ #0", code[j]))
            ++j;
        while (j < code.size() && std::isdigit(static_cast<unsigned char>(code[j])))
            ++j;
        while (j < code.size() && std::strchr("hlL", code[j]))
            ++j;
        if (j < code.size() && std::strchr("diuxX", code[j])) {
            const std::string flags = code.substr(i + 1, j - i - 1);
            std::string conversion = "%";
            for (char c : flags)
                if (c != 'h' && c != 'l' && c != 'L')
                    conversion += c;
            conversion += code[j] == 'u' ? 'u' : (code[j] == 'x' || code[j] == 'X' ? code[j] : 'd');
            char number[64];
            // A very large width is cut to the 63 characters the buffer holds.
            std::snprintf(number, sizeof number, conversion.c_str(), uid);
            out += number;
            replaced = true;
            // Continues after the conversion's kind letter, once the loop has stepped on.
            i = j;
            continue;
        }
        out += code[i];
    }
    return out;
}

int16_t DrawGameScreen(CGfxEngine& engine)
{
    const PointerHooks& h = GetPointerHooks();
    HighlightedObjects().clear();
    // Runs before the cursor is chosen, so a wait that ends now no longer affects this frame's
    // cursor.
    EndBuildingWait();
    // In panel mode 6 nothing is drawn; hover, animation and cursor id keep their last values.
    if (h.hudPanelMode && h.hudPanelMode() == 6)
        return sCursorId;

    _OBJECT* hovered = PickObjectAt(MouseMapX(), MouseMapY(), 1);
    UpdateHover(hovered);
    _OBJECT* orderObject = OrderObject();
    const int32_t cx = std::clamp<int32_t>(MouseState.sX, 0, ScreenW() - 20);
    const int32_t cy = std::clamp<int32_t>(MouseState.sY, 0, ScreenH() - 20);

    int16_t id = GetCursorAtMouse(hovered);
    // The refused flag must be taken out before the id is compared: 0x105 becomes cursor 5,
    // refused.
    bCursorRefused = (id & 0x100) != 0;
    id = static_cast<int16_t>(id & ~0x100);
    id = DragCursor(id);
    // The step may have grown past 7 after a long frame; it is wrapped here, before LookOfCursor
    // adds it to a frame number.
    sCursorAnim = static_cast<int16_t>(sCursorAnim % 8);
    id = SetEdgeCursor(id);
    // From here on the later test wins: a listed object under the mouse overrides drag and edge
    // cursors, and an open text box overrides that too. Their previews then stay away as well, as
    // those depend on the final id.
    if (FindListedObjectAt(MouseState.sX, MouseState.sY, 0, 0))
        id = 4;
    if (h.textBoxShown && h.textBoxShown())
        id = 13;

    if (id == 18)
        DrawRectanglePreview(engine);
    if (id == 16)
        DrawFormationDragArcs(engine);
    if (id == 5 && sOrderMode > 0)
        DrawPlacementPreview(engine, sOrderMode, MouseMapX(), MouseMapY());
    DrawCursor(engine, id, cx, cy, hovered != nullptr);
    if (!bCursorRefused && (id == 2 || id == 12))
        DrawWeaponRings(engine, orderObject);
    DrawPointerText(engine, hovered);
    DoubleClickDescription(hovered);
    // The text box is asked about again because DoubleClickDescription may have opened it just
    // now.
    if (!(h.textBoxShown && h.textBoxShown()) && hovered && LookOfCursor(id, g_lGameTick, true).nameBox &&
        h.drawNameBox)
        h.drawNameBox(hovered, MouseState.sX, MouseState.sY + 50);

    lCursorAnimAcc += g_lFrameTicks;
    if (lCursorAnimAcc >= kAnimStepMs) {
        // Whole steps are taken and the rest is kept: 250 ms give 2 steps and leave 40 ms.
        sCursorAnim = static_cast<int16_t>(sCursorAnim + lCursorAnimAcc / kAnimStepMs);
        lCursorAnimAcc %= kAnimStepMs;
    }
    if (g_previousCursor == 3 && id != 3 && h.restoreHudPanel)
        h.restoreHudPanel();
    g_previousCursor = id;
    sCursorId = id;
    return id;
}

// Measures all lines first, then draws them left-aligned as a block whose widest line ends 5
// pixels from the right edge and whose last line ends 5 pixels from the bottom.
void DrawVersionText(CGfxEngine& engine)
{
    static const char* const kVersion = "Tarvok v1.06";
    CFont* font = FindStandardFont("fnt_small");
    if (!font)
        return;
    const int32_t lineHeight = font->sMaxHeight + font->sLineSpacing;
    int32_t widest = 0, lines = 0;
    for (const char* line = kVersion; line;) {
        const char* end = std::strchr(line, '\n');
        const auto length = static_cast<int32_t>(end ? end - line : static_cast<ptrdiff_t>(std::strlen(line)));
        widest = std::max(widest, font->getTextWidth(length, line));
        ++lines;
        line = end ? end + 1 : nullptr;
    }
    engine.setFont(font);
    engine.setDrawMode(4);
    engine.setColor(kGrey);
    const int32_t x = ScreenW() - widest - 5;
    int32_t y = ScreenH() - lines * lineHeight - 5;
    for (const char* line = kVersion; line; y += lineHeight) {
        const char* end = std::strchr(line, '\n');
        // drawText takes a terminated string, so each line is copied out of the whole text.
        const std::string text = end ? std::string(line, end) : std::string(line);
        engine.drawText(text.c_str(), x, y);
        line = end ? end + 1 : nullptr;
    }
}

void DrawReplayFeedback(CGfxEngine& engine)
{
    static CNamedRef buttons("GUI_RplButtons");
    _cyclicCounter& fade = g_ReplayFeedbackFade;
    // A fade that doesn't loop stops showing once its position reaches the period.
    if (fade.isStarted() && (fade.looped || fade.position < fade.period)) {
        auto* set = dynamic_cast<CGfxSet*>(buttons.resolveGfx(&gGfxRefs, true));
        if (set && set->size() > 2) {
            const float alpha = 1.0f - static_cast<float>(fade.position) / static_cast<float>(fade.period);
            engine.setDrawMode(6);
            // White with the fade in the top byte: position 250 of 1000 gives alpha 0.75, which is
            // 191.
            engine.setColor(0x00FFFFFFu | static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24);
            engine.drawPureGfx(set->get(2), static_cast<float>(MouseState.sX - 20),
                               static_cast<float>(MouseState.sY + 35));
        }
    }
    // Advances even when the image is missing, so the fade ends on time.
    fade.advance(g_lFrameTicks);
}

void DrawDestinationMarkers(CGfxEngine&)
{
    const auto& rally = GetPointerHooks().rallyPoint;
    if (!rally)
        return;
    // Marks one object's rally point; objects whose group has 0 in column 101, or that have no
    // rally point, are passed over.
    const auto mark = [&](const _OBJECT* obj) {
        if (!obj || g_ItemDb.getInt(obj->sGroup, 101) == 0)
            return;
        int32_t x = 0, y = 0;
        if (!rally(obj, x, y))
            return;
        x -= CameraPositionX;
        y -= CameraPositionY;
        const int32_t cx = std::clamp(x, 5, ScreenW() - 26), cy = std::clamp(y, 45, ScreenH() - 6);
        const uint32_t colour = GetPartyColor(obj->sParty);
        // An unchanged point is on screen and gets a bright, animated marker. One that was clamped
        // lies outside, so a single dim sprite at the edge shows which way it is.
        if (cx == x && cy == y) {
            const uint32_t doubled = do_color_scaleRgb(colour, 2.0f);
            DrawBigCursor(58 + (g_lGameTick / 50) % 16, cx, cy, doubled, kShadowEffect);
            DrawBigCursor(58, cx, cy, doubled, kShadowEffect);
        } else {
            DrawBigCursor(58, cx, cy, do_color_scaleRgb(colour, 0.5f), kShadowEffect);
        }
    };
    if (CObjectList* selection = SelectionList())
        for (CObjectList::Node* n = selection->first(); n; n = n->pNext)
            mark(static_cast<_OBJECT*>(n->pObj));
    if (_OBJECT* hovered = g_hover.getAliveObject(); hovered && hovered->sLockParty == -1) {
        // A hovered member of a command group shows the markers of the whole group, otherwise just
        // its own.
        if (CObjectList* group = hovered->cmdGroupMembership.pCmdGroupList) {
            for (CObjectList::Node* n = group->first(); n; n = n->pNext)
                mark(static_cast<_OBJECT*>(n->pObj));
        } else {
            mark(hovered);
        }
    }
}

void ConnectPointerDrawing()
{
    FrameHooks::Hud& hud = GetFrameHooks().hud;
    // Wraps a drawing function as a hook without arguments. The engine is looked up at each call,
    // so a step does nothing while there is no primary engine.
    const auto onEngine = [](auto draw) {
        return [draw] {
            if (CGfxEngine* engine = CGfxEngine::primary())
                draw(*engine);
        };
    };
    hud.drawVersionText = onEngine([](CGfxEngine& e) { DrawVersionText(e); });
    hud.drawGameScreen = onEngine([](CGfxEngine& e) { DrawGameScreen(e); });
    hud.drawReplayFeedback = onEngine([](CGfxEngine& e) { DrawReplayFeedback(e); });
    hud.drawDestinationMarkers = onEngine([](CGfxEngine& e) { DrawDestinationMarkers(e); });
    hud.drawResourceInfo = onEngine([](CGfxEngine& e) { DrawResourceDisplay(e); });
    hud.drawIllustrations = onEngine([](CGfxEngine& e) { DrawIllustrations(e, g_lFrameTicks); });
}
