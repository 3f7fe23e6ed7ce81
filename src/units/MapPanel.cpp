// The map panel: where it stands, when it shows, and what it draws over the mini-map picture.
#include "units/MapPanel.h"

#include "control/PartyRelations.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/color.h"
#include "map/MapLayers.h"
#include "objects/effects/Effects.h"
#include "objects/store/GameEvents.h"
#include "objects/ops/GroupQueries.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/SquadActions.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/ScreenState.h"
#include "units/HandlerTable.h"
#include "units/LinkLines.h"

namespace km {

namespace {

// Draws the mini-map corner of the screen in two passes that share one routine. The registered
// draw routine runs DrawMapPanel on a surface that discards its calls, so that pass only sets the
// panel's position, size and clickability. The HUD pass runs it again on the engine's surface.
// There a PanelView is built from the screen rectangle and the mini-map transform, and the helpers
// paint with it from back to front: objects with their links, grid, visible part, events. The
// hooks can suppress or extend the drawing, and the object list and event records are read afresh
// on each run.
constexpr int16_t COL_MAP_COLOUR = 122;
// A group leader with this bit in lAttrs3 gets no square, but its links are still considered,
// since DrawLinks runs after the class branches.
constexpr int32_t ATTR3_HIDDEN_FROM_MAP = 0x4000;
// The top bit of lCmdFlags, which is why the field is cast to unsigned before the test.
constexpr uint32_t CMDFLAG_ON_MAP = 0x80000000u;
constexpr uint32_t kDark = 0xff404040u;
constexpr uint32_t kLight = 0xff808080u;
constexpr uint32_t kBlack = 0xff202020u;
constexpr uint32_t kVisiblePartVeil = 0x40000000u;
// Length of one blink phase in game ticks; a full on-off cycle takes two of them, 250.
constexpr int32_t kBlinkMs = 125;
// Map units taken off y at both ends of a link, so the line sits higher than the objects'
// positions: 123 / 32 is a little under 4 pixels at the default scale.
constexpr int32_t kLinkLift = 123;
constexpr int32_t kGridStep = 512;
constexpr int32_t kTile = 32;
constexpr float kPictureScale = 1.0f / 32.0f;

// One set of hooks for the whole program; GetMapPanelHooks hands out this object itself, so a
// changed entry takes effect at the next draw.
MapPanelHooks g_panelHooks;

bool Asked(const std::function<bool()>& f)
{
    // Calling an empty std::function throws, so the entry is tested first and an empty one counts
    // as no.
    return f && f();
}

bool BlinkOn()
{
    // Integer division numbers the phases: ticks 0 to 124 are off, 125 to 249 on, 250 to 374 off
    // again. The phase hangs on the game tick alone, so all blinking marks change together.
    return (g_lGameTick / kBlinkMs) % 2 == 1;
}

// Map points to panel pixels.
struct PanelView
{
    // The panel's corner in screen pixels; originX and originY are the map point that falls on
    // that corner.
    int32_t left = 0;
    int32_t top = 0;
    float originX = 0.0f;
    float originY = 0.0f;
    float pixelsPerUnit = 1.0f / 32.0f;

    // With left 608, originX 320 and 1/32 pixel a unit, mapX 960 gives 608 + 20 = 628. The cast
    // cuts towards zero, so a point less than one pixel left of the origin still lands on the edge
    // column.
    int32_t x(float mapX) const { return left + static_cast<int32_t>((mapX - originX) * pixelsPerUnit); }
    int32_t y(float mapY) const { return top + static_cast<int32_t>((mapY - originY) * pixelsPerUnit); }
};

// Marks one object with a square of side a around its position. The party-coloured square has a
// dark one a pixel larger beneath it as a border; with mark false both are left out and only the
// attack frame can appear.
void Square(MapPanelSurface& s, const PanelView& v, const _OBJECT* obj, int32_t a, bool mark)
{
    // For a = 4 and a centre at 50 this gives 48: the coloured square takes corners 48 and 51, the
    // dark one 47 and 52.
    const int32_t sx = v.x(obj->fX) - a / 2;
    const int32_t sy = v.y(obj->fY) - a / 2;
    if (mark) {
        s.setDrawMode(112);
        s.setColor(kDark);
        s.rect(sx - 1, sy - 1, sx + a, sy + a);
        s.setDrawMode(110);
        s.setColor(GetPartyColorDark(obj->sParty));
        s.rect(sx, sy, sx + a - 1, sy + a - 1);
    }
    // Does not depend on mark, so an object without a square still blinks while its group is under
    // attack. The local party's frame is light, another party's nearly black.
    if (do_group_isUnderAttack(obj) && BlinkOn()) {
        s.setDrawMode(111);
        s.setColor(obj->sParty == ObjLocalParty() ? kLight : kBlack);
        s.frame(sx - 1, sy - 1, sx + a, sy + a);
    }
}

int32_t GroupMarkSide(int32_t members)
{
    // Steps of the side in pixels: 5 members give 2, 6 to 10 give 3, 11 or more give 4.
    return members <= 5 ? 2 : members <= 10 ? 3 : 4;
}

void DrawResource(MapPanelSurface& s, const PanelView& v, const _OBJECT* obj, float pictureScale)
{
    // The type's own colour from the item data base, brightened; in the dark blink phase of a
    // nearly empty field it is replaced. With a maximum of 1000, an energy of 299 blinks (2990 <
    // 3000) and 300 does not.
    uint32_t colour =
        do_color_scaleRgb(static_cast<uint32_t>(g_ItemDb.getInt(obj->sGroup, COL_MAP_COLOUR)), 2.0f);
    // Below 30 % of its maximum a field blinks; a field without a maximum never does.
    if (obj->usMaxEnergy > 0 && obj->usEnergy * 10 < obj->usMaxEnergy * 3 && BlinkOn())
        colour = kDark;
    s.setDrawMode(1);
    s.setColor(colour);
    // The position follows the zoom through the view, but the size follows the picture's scale
    // only, so a zoomed map does not enlarge the discs.
    s.disc(v.x(obj->fX), v.y(obj->fY), 10.0f * pictureScale);
}

void DrawLinks(MapPanelSurface& s, const PanelView& v, const _OBJECT* obj)
{
    if (!obj->pResLinks || !do_obj_isAttr96Type(obj))
        return;
    // A link is drawn from its lower-numbered end: between objects 5 and 9 it is drawn while 5 is
    // handled and passed over at 9. So it also depends on object 5 getting through the filter in
    // DrawObjects. A handle without an object is passed over.
    for (const CObjHandle& h : obj->pResLinks->members()) {
        const _OBJECT* other = h.getObject();
        if (!other || other->sObjNr <= obj->sObjNr)
            continue;
        s.setLineWidth(3);
        s.setDrawMode(111);
        s.setColor(do_color_scaleRgb(GetPartyColor(obj->sParty), 2.0f));
        s.line(v.x(obj->fX), v.y(obj->fY - kLinkLift), v.x(other->fX), v.y(other->fY - kLinkLift));
    }
    // The width is engine state and outlives this call; thin lines are restored for what is drawn
    // next.
    s.setLineWidth(1);
}

void DrawObjects(MapPanelSurface& s, const PanelView& v, float pictureScale)
{
    const int16_t local = ObjLocalParty();
    for (CObjectList::Node* n = gObjectList ? gObjectList->first() : nullptr; n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        const int32_t cls = g_ItemDb.getInt(obj->sGroup, COL_CLASS);
        // The party is checked before it indexes bVisibleTo; the short circuit keeps an invalid
        // local party from reading outside the array, and then nothing counts as seen.
        const bool seen = (static_cast<uint32_t>(obj->lCmdFlags) & CMDFLAG_ON_MAP) && IsValidParty(local) &&
                          obj->bVisibleTo[local];
        // Class 4 objects get past this test unseen; they are drawn without a square, so only an
        // attack frame or links can show.
        if (!seen && cls != 4)
            continue;
        if (cls == 1) {
            DrawResource(s, v, obj, pictureScale);
        } else if (cls == 3) {
            // One square stands for a whole group: members other than the leader are left out, and
            // their number sets the side.
            if (do_group_isLeader(obj) && !obj->bDead && !(obj->lAttrs3 & ATTR3_HIDDEN_FROM_MAP))
                Square(s, v, obj, GroupMarkSide(do_group_getMemberCount(obj)), true);
        } else if (cls == 4) {
            Square(s, v, obj, 4, false);
        }
        // Reached by the other classes too; DrawLinks itself picks out the types that have links.
        DrawLinks(s, v, obj);
    }
}

void DrawGrid(MapPanelSurface& s, const PanelView& v)
{
    // Two sets of lines, 512 units apart, the second shifted by half a step: k = 1 gives 512 in
    // the first pass and 768 in the second. Lines are 256 pixels long, more than the panel's 192,
    // and rely on the caller's clip to be cut off.
    s.setDrawMode(111);
    s.setLineWidth(1);
    const int32_t count = gMapLayers.width / kGridStep;
    for (int32_t half = 0; half < 2; ++half) {
        s.setDrawEffect(half == 0 ? 0x20000000 : 0x10000000);
        for (int32_t k = 0; k < count; ++k) {
            const auto at = static_cast<float>(kGridStep * k + half * kGridStep / 2);
            s.line(v.x(at), v.top, v.x(at), v.top + 256);
            s.line(v.left, v.y(at), v.left + 256, v.y(at));
        }
    }
    // The effect stays set in the engine until changed, so it is cleared for the later steps.
    s.setDrawEffect(0);
}

void DrawVisiblePart(MapPanelSurface& s, const PanelView& v, const ObjectViewRect& view)
{
    // The screen in whole tiles of the map.
    const auto tile = [](int32_t units) { return static_cast<float>(units / kTile * kTile); };
    // Both edges are rounded on their own, the far one after adding the size: x 1000 and width 800
    // give 992 and 1792. The rectangle therefore moves in whole tiles, and its size can change by
    // one tile while scrolling.
    const int32_t x1 = v.x(tile(view.x)), y1 = v.y(tile(view.y));
    const int32_t x2 = v.x(tile(view.x + view.w)), y2 = v.y(tile(view.y + view.h));
    // The draw effect reaches pictures only, and no colour of its own was set for the fill: it
    // took the last colour at full strength and hid the party's squares under the screen's part.
    // A quarter-strength veil keeps them seen.
    s.setDrawMode(113);
    s.setColor(kVisiblePartVeil);
    s.setDrawEffect(0x40000000);
    s.rect(x1, y1, x2, y2);
    s.setDrawEffect(0);
    s.setDrawMode(111);
    s.setColor(kLight);
    s.frame(x1 - 1, y1 - 1, x2 + 1, y2 + 1);
    s.setDrawMode(112);
    s.setColor(kDark);
    s.frame(x1, y1, x2, y2);
}

void DrawEvents(MapPanelSurface& s, const PanelView& v)
{
    // Event marks show every other second: ticks 0 to 999 draw nothing, 1000 to 1999 draw.
    if ((g_lGameTick / 1000) % 2 != 1)
        return;
    const int16_t local = ObjLocalParty();
    const LinkLineHooks& line = GetLinkLineHooks();
    // Either hook may be empty: the colour then falls back to the party's own and the brightness
    // to 1.
    const uint32_t colour = line.lineColour ? line.lineColour(local) : GetPartyColor(local);
    const float brightness = line.brightness ? line.brightness(local) : 1.0f;
    const uint32_t mark = do_color_scaleRgb(do_color_scaleRgb(colour, brightness), 4.0f);
    for (const GameEventRecord& record : gGameEvents.records()) {
        int32_t ex = 0, ey = 0;
        if (!GameEventGetPos(record, ex, ey))
            continue;
        // Shifts the picture's corner 10 pixels up and left of the event's point.
        const int32_t x = v.x(static_cast<float>(ex)) - 10, y = v.y(static_cast<float>(ey)) - 10;
        // Three layers, whose order matters: image 0 in near black as the base, then image 1 one
        // pixel further in, first in grey and then in the party's brightened colour under another
        // draw mode.
        s.setDrawMode(5);
        s.setColor(kBlack);
        s.eventMark(0, x, y);
        s.setColor(kLight);
        s.eventMark(1, x + 1, y + 1);
        s.setDrawMode(4);
        s.setColor(mark);
        s.eventMark(1, x + 1, y + 1);
    }
}

// The engine's side of the panel; each named picture is resolved once, until its list is reset.
class EngineSurface : public MapPanelSurface
{
public:
    explicit EngineSurface(CGameGfxEngine& engine) : m_e(engine) {}

    void setDrawMode(int16_t mode) override { m_e.setDrawMode(mode); }
    void setColor(uint32_t argb) override { m_e.setColor(argb); }
    void setLineWidth(int32_t width) override { m_e.setLineWidth(width); }
    void setDrawEffect(int32_t effect) override { m_e.setDrawEffect(effect, 0); }
    void pushClip(int32_t x, int32_t y, int32_t w, int32_t h) override { m_e.pushClipRect(x, y, w, h, 0); }
    void popClip() override { m_e.popClipRect(0); }
    void rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        m_e.drawRect(nullptr, x1, y1, x2, y2);
    }
    void frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override { m_e.drawFrame(x1, y1, x2, y2); }
    void line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override { m_e.drawLine(x1, y1, x2, y2); }
    void disc(int32_t x, int32_t y, float scale) override
    {
        // A missing resource or one of another kind fails the cast, and no disc is drawn.
        if (auto* set = dynamic_cast<GfxShapeSet*>(EffectResource("Gen_WhiteCircle_Smooth"))) {
            m_e.setShapeScale(scale);
            m_e.drawShapeSetItem(set, 0, x, y);
        }
    }
    void miniMap(int32_t x, int32_t y, float zoom, float mapX, float mapY) override
    {
        m_e.drawMiniMapImage(x, y, zoom, mapX, mapY);
    }
    void overlay(int32_t x, int32_t y, float scale, float mapX, float mapY) override
    {
        m_e.drawMiniMapOverlay(x, y, scale, mapX, mapY);
    }
    void eventMark(int32_t frame, int32_t x, int32_t y) override
    {
        // Static, so the found picture outlives this surface, which is built anew for each HUD
        // draw.
        static CNamedRef icons("GUI_SmallIcons");
        if (PureGfx* image = Image(icons, frame))
            m_e.drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
    }
    void panelFrame(int32_t x, int32_t y) override
    {
        static CNamedRef frames("guiframe");
        if (PureGfx* image = Image(frames, 0))
            m_e.drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
    }

private:
    // Registered before the first lookup, so a lookup that failed is tried again after a reset of
    // the graphics list's references, as a found one is.
    static PureGfx* Image(CNamedRef& ref, int32_t frame)
    {
        if (!ref.getRegistry())
            ref.registerIn(&gGfxRefs);
        // The cast gives null for a failed lookup as well as for a resource that is no picture
        // set; callers then draw nothing.
        auto* set = dynamic_cast<CGfxSet*>(ref.resolveGfx(&gGfxRefs, true));
        return set ? set->get(frame) : nullptr;
    }

    // Borrowed, not owned; the engine must outlive the surface.
    CGameGfxEngine& m_e;
};

// Draws nothing: the panel of a program without a screen.
struct NoSurface : MapPanelSurface
{
    void setDrawMode(int16_t) override {}
    void setColor(uint32_t) override {}
    void setLineWidth(int32_t) override {}
    void setDrawEffect(int32_t) override {}
    void pushClip(int32_t, int32_t, int32_t, int32_t) override {}
    void popClip() override {}
    void rect(int32_t, int32_t, int32_t, int32_t) override {}
    void frame(int32_t, int32_t, int32_t, int32_t) override {}
    void line(int32_t, int32_t, int32_t, int32_t) override {}
    void disc(int32_t, int32_t, float) override {}
    void miniMap(int32_t, int32_t, float, float, float) override {}
    void overlay(int32_t, int32_t, float, float, float) override {}
    void eventMark(int32_t, int32_t, int32_t) override {}
    void panelFrame(int32_t, int32_t) override {}
};

} // namespace

MapPanelHooks& GetMapPanelHooks()
{
    return g_panelHooks;
}

void DrawMapPanel(MapPanelSurface& s, _OBJECT* panel, float pictureScale)
{
    // Returns before anything is placed, so during a screenshot the panel object keeps its last
    // position and clickability.
    if (!panel || Asked(g_panelHooks.takingScreenshot))
        return;
    const auto& getView = GetObjectHooks().shell.getView;
    const ObjectViewRect view = getView ? getView() : ObjectViewRect{};
    // The object stands in map coordinates, while v.left below is in screen pixels: with view.x
    // 1000 and view.w 800 the panel object gets 1608 and the drawing starts at 608.
    panel->fX = static_cast<float>(view.x + view.w - kMapPanelSize);
    panel->fY = static_cast<float>(view.y + view.h - kMapPanelSize);
    panel->sSize = panel->sSize2 = static_cast<int16_t>(kMapPanelSize);
    panel->sObjHeight = kMapPanelHeight;
    // Follows the toggle alone: a panel shown through the display setting is visible but not
    // clickable.
    panel->bSelectable = g_lMiniMapShown != 0 ? 1 : 0;
    const bool shown =
        g_lMiniMapShown != 0 || (g_panelHooks.displaySetting && g_panelHooks.displaySetting() == 1);
    // Placement above has already happened, so a hidden panel still follows the screen.
    if (!shown || g_cinescope.fPosition > 0.0f || Asked(g_panelHooks.cinescopeHold))
        return;
    // Must come before DrawObjects, whose squares read the dark party colours.
    UpdateAllPartyColorsDark();
    const MiniMapTransform t = do_minimap_getTransform();
    PanelView v;
    v.left = view.w - kMapPanelSize;
    v.top = view.h - kMapPanelSize;
    v.originX = static_cast<float>(t.originX);
    v.originY = static_cast<float>(t.originY);
    // Pixels per unit is the reciprocal of the transform's scale, guarded against division by
    // zero. With 16 units a pixel and a picture at 1/32, this gives 1/16 and a zoom of 2.
    v.pixelsPerUnit = t.unitsPerPixel > 0.0f ? 1.0f / t.unitsPerPixel : pictureScale;
    const float zoom = pictureScale > 0.0f ? v.pixelsPerUnit / pictureScale : 1.0f;
    const float extent = static_cast<float>(kMapPanelSize) * t.unitsPerPixel;

    s.pushClip(v.left, v.top, kMapPanelSize, kMapPanelSize);
    // Extent is the stretch of map the panel covers, for instance 192 * 32 = 6144 units. A map
    // smaller than that in either direction cannot fill the panel, so the ground is painted first.
    if (static_cast<float>(gMapLayers.width) < extent || static_cast<float>(gMapLayers.height) < extent) {
        s.setDrawMode(110);
        s.setColor(0);
        s.rect(v.left, v.top, v.left + kMapPanelSize, v.top + kMapPanelSize);
    }
    s.miniMap(v.left, v.top, zoom, v.originX, v.originY);
    s.popClip();
    s.pushClip(v.left, v.top, kMapPanelSize, kMapPanelSize);
    DrawObjects(s, v, pictureScale);
    // The overlay's picture has a quarter of the map picture's scale.
    if (Asked(g_panelHooks.overlayOn))
        s.overlay(v.left, v.top, 4.0f * zoom, v.originX, v.originY);
    DrawGrid(s, v);
    DrawVisiblePart(s, v, view);
    DrawEvents(s, v);
    s.popClip();
    s.setDrawMode(6);
    s.setColor(0xffffffffu);
    // Drawn after the clip is popped, because the frame picture starts 32 pixels outside the panel
    // and would be cut.
    s.panelFrame(v.left - 32, v.top - 32);
}

void DrawMap(_OBJECT* panel)
{
    // The object pass only places the panel: drawn there, the fog of war would cover it.
    NoSurface none;
    DrawMapPanel(none, panel, kPictureScale);
}

void DrawMapOnHud(_OBJECT* panel)
{
    // The cast gives null when there is no engine or one of another kind, and the panel is then
    // not drawn.
    auto* engine = dynamic_cast<CGameGfxEngine*>(GetObjectDrawEngine());
    // The draw routine identifies a map panel, so the function registered in InstallMapPanel and
    // the one compared here must stay the same.
    if (!engine || !panel || panel->pfnDraw != &DrawMap)
        return;
    EngineSurface surface(*engine);
    // An engine without a usable picture scale falls back to 1/32, which also keeps the zoom
    // division meaningful.
    DrawMapPanel(surface, panel, engine->miniMapScale() > 0.0f ? engine->miniMapScale() : kPictureScale);
}

void InstallMapPanel()
{
    RegisterHandlerRoutine("DrawMap", &DrawMap);
}

} // namespace km
