// The object debug overlay.
#include "objects/ObjectDebugPanel.h"

#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gfx/StandardGfx.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "net/NetObjects.h"
#include "objects/combat/CombatEstimates.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/GroupOperations.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/ObjectRender.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/StateSync.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace km {

namespace {

// Column numbers for g_ItemDb.getInt, which takes the type row first. COL_WEAPON_SHOTS is read at
// index 1 for the reload time.
constexpr int16_t COL_UNITS_PER_ORDER = 27;
constexpr int16_t COL_WEAPON_SHOTS = 128;
// The mode switch state sits in lAttrs3 from bit 2 upward and is three bits wide, hence the mask 7
// where it is read.
constexpr int32_t ATTR3_AI_MODE_SHIFT = 2;
constexpr int32_t ATTR3_BRAKING_ROUTE = 1 << 17;
constexpr int32_t ATTR3_BRAKING_OBJECT = 1 << 18;
constexpr int32_t CMDFLAG_IGNORE_INVULNERABLES = 1 << 0;
constexpr int32_t CMDFLAG_LOADED = 1 << 13;
constexpr int16_t kModeAutoColor = 110;
constexpr int16_t kModeAutoAdd = 111;
constexpr int16_t kModeAutoSub = 112;

// One set of hooks for the whole overlay. An entry may be empty, so each use tests it before
// calling.
ObjectDebugPanelHooks g_hooks;

// printf-style appending to a text that grows as needed.
void Append(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Formats twice: the first pass only measures, the second writes. A negative result (format error)
// or an empty one leaves the text as it was.
void Append(std::string& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // vsnprintf uses up the argument list it is given, so the measuring pass works on a copy and
    // args stays fresh for the writing pass.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
        const size_t old = s.size();
        // The extra character makes room for the terminating zero that vsnprintf writes. The
        // second resize drops it again so that the next append joins directly to the text.
        s.resize(old + static_cast<size_t>(n) + 1);
        std::vsnprintf(s.data() + old, static_cast<size_t>(n) + 1, format, args);
        s.resize(old + static_cast<size_t>(n));
    }
    va_end(args);
}

// Asks the shell for the view on each call. Without the hook a default rectangle is used, so
// callers need no test of their own.
ObjectViewRect View()
{
    const auto& view = GetObjectHooks().shell.getView;
    return view ? view() : ObjectViewRect{};
}

// Early exit test for the whole overlay. It has to list each switch that DrawOne looks at: a layer
// missing here would stay hidden unless another layer happened to be on.
bool AnyLayerOn()
{
    const DebugSwitches& d = g_debugSwitches;
    return d.sObjectPanelMode != 0 || d.bObjectEvents || d.bPanel512 || d.bPanelHitPoints || d.bPanelWeapons ||
           d.bRouteRequests || d.bPanel532 || d.bPanel518;
}

// Does not return null, because the result goes straight into a %s of Append.
const char* TypeNameOf(int16_t row)
{
    const auto& name = GetObjectHooks().types.typeName;
    const char* n = name ? name(row) : nullptr;
    return n ? n : "";
}

// The hook's answer takes precedence; the party record is consulted only while no hook is set.
bool PartyExists(int16_t party)
{
    const auto& inPlay = GetObjectHooks().fog.isPartyInPlay;
    return inPlay ? inPlay(party) : g_Parties[party].bInUse;
}

void Frame(CGfxEngine* engine, int32_t x, int32_t y, int32_t r)
{
    engine->drawFrame(x - r, y - r, x + r, y + r);
}

void Point(CGfxEngine* engine, int32_t x, int32_t y)
{
    engine->drawRect(nullptr, x - 1, y - 1, x + 1, y + 1);
}

// A map point on the screen.
void ToScreen(int32_t mx, int32_t my, int32_t& x, int32_t& y)
{
    // Subtracts the view's origin: map x 500 with the view at 300 lands on screen x 200.
    // DrawObjectDebugPanel does the reverse for the pointer.
    const ObjectViewRect v = View();
    x = mx - v.x;
    y = my - v.y;
}

// Walks the selection in list order and stops at the first object of class 3. The result is null
// without the hook, without a list or when no such object is selected.
_OBJECT* FirstSelectedUnit()
{
    const auto& selection = GetObjectHooks().later.selectionList;
    CObjectList* list = selection ? selection() : nullptr;
    if (!list)
        return nullptr;
    for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o && GetObjectTypeInt(o, COL_CLASS) == 3)
            return o;
    }
    return nullptr;
}

void DrawMarks(CGfxEngine* engine, _OBJECT* obj, int32_t sx, int32_t sy)
{
    if (obj->lAttrs4 & 1)
        gfx_drawDebugTextBox(sx, sy, "A", 0);
    if (!obj->bSelectable) {
        // This mode applies only to the grey box of unselectable objects. The marks that follow
        // need the add mode, which is why it is set after this block and not before it.
        engine->setDrawMode(kModeAutoSub);
        engine->setColor(0xff808080u);
        engine->drawRect(nullptr, sx - 5, sy - 5, sx + 5, sy + 5);
        Frame(engine, sx, sy, 5);
    }
    engine->setDrawMode(kModeAutoAdd);
    engine->setColor(0xffff0000u);
    Point(engine, sx, sy);
    int32_t x = 0, y = 0;
    ToScreen(obj->ptDestination[0], obj->ptDestination[1], x, y);
    engine->setColor(0xff00ff00u);
    Frame(engine, x, y, 1);
    // Path points are stored as x, y pairs, so indices 0 and 1 are the first point. Both the
    // pointer and the count are checked before reading.
    if (obj->aPathPoints && obj->sPathPoints > 0) {
        ToScreen(obj->aPathPoints[0], obj->aPathPoints[1], x, y);
        engine->setColor(0xff0000ffu);
        Frame(engine, x, y, 1);
    }
    if (obj->lAttrs4 & ATTR4_PROBE) {
        // The rating needs a unit to be rated against, and that comes from the selection only in
        // panel mode 1. In mode 2 the probe gets its ordinary marks but no disc.
        _OBJECT* unit = g_debugSwitches.sObjectPanelMode == 1 ? FirstSelectedUnit() : nullptr;
        if (unit) {
            const float rating = do_stat_rateGroup(obj, unit->sGroup, do_obj_isAirborne(unit));
            engine->setColor(0xffff0000u);
            // The radius is capped at 80 pixels while the text keeps the full figure: a rating of
            // 123.4 draws a disc of 80 and prints 123.40.
            engine->drawDisc(sx, sy, static_cast<int32_t>(std::min(rating, 80.0f)), 16, 1.0f);
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", static_cast<double>(rating));
            engine->drawText(text, sx, sy);
        }
    }
}

// Draws the path in two passes, first a small frame on each point, then the connecting lines.
// Splitting them means draw mode and colour are set once per pass instead of once per point.
void DrawPath(CGfxEngine* engine, _OBJECT* obj, int32_t sx, int32_t sy)
{
    if (!obj->aPathPoints || obj->sPathPoints <= 0)
        return;
    int32_t x = 0, y = 0;
    ToScreen(obj->aPathPoints[0], obj->aPathPoints[1], x, y);
    engine->setDrawMode(kModeAutoAdd);
    engine->setColor(0xff4040ffu);
    Frame(engine, x, y, 3);
    if (g_hooks.markPath)
        g_hooks.markPath(obj);
    const PixelFormatMasks& masks = GetPixelFormatMasks();
    engine->setDrawMode(kModeAutoColor);
    // The value 28 is moved into the red bits of the current 16-bit pixel format, so the shift
    // must come from the masks and not be fixed. The unshifted 28 below lands in the lowest bits
    // instead.
    engine->setColor(Color16ToARGB(static_cast<uint16_t>(28u << masks.redShift)));
    Frame(engine, sx, sy, 1);
    engine->setColor(Color16ToARGB(28));
    for (int16_t i = 0; i < obj->sPathPoints; ++i) {
        ToScreen(obj->aPathPoints[2 * i], obj->aPathPoints[2 * i + 1], x, y);
        Frame(engine, x, y, 1);
    }
    engine->setDrawMode(kModeAutoAdd);
    engine->setColor(0xff202080u);
    int32_t px = 0, py = 0;
    for (int16_t i = 0; i < obj->sPathPoints; ++i) {
        ToScreen(obj->aPathPoints[2 * i], obj->aPathPoints[2 * i + 1], x, y);
        // The first point has no predecessor, and px and py are still 0 there, so a line would
        // start at the screen corner.
        if (i > 0)
            engine->drawLine(px, py, x, y);
        px = x;
        py = y;
    }
    // px and py now hold the last point, which is joined to the object itself. The path therefore
    // reads from point 0 at the far end of the chain to the object. The early return guarantees at
    // least one point.
    engine->drawLine(px, py, sx, sy);
}

void DirectionLine(CGfxEngine* engine, int32_t sx, int32_t sy, int16_t dir, int32_t length, int32_t offset,
                   uint32_t colour)
{
    // A full circle has 32 directions, so one step is pi / 16. The double modulo brings negative
    // values into range: -1 becomes 31. Because x uses the sine and y the cosine, direction 0
    // points along positive y and direction 8 along positive x.
    const double a = static_cast<double>(((dir % 32) + 32) % 32) * 3.14159265358979 / 16.0;
    const double dx = std::sin(a), dy = std::cos(a);
    engine->setColor(colour);
    // The line begins offset pixels away from the centre and is length pixels long from there:
    // offset 5 and length 32 cover distances 5 to 37.
    engine->drawLine(sx + static_cast<int32_t>(dx * offset), sy + static_cast<int32_t>(dy * offset),
                     sx + static_cast<int32_t>(dx * (offset + length)), sy + static_cast<int32_t>(dy * (offset + length)));
}

void DrawFirePositions(CGfxEngine* engine, _OBJECT* obj, int32_t sx, int32_t sy)
{
    engine->setDrawMode(kModeAutoAdd);
    const auto& frameBox = GetObjectHooks().types.getObjectFrameBox;
    TypePoint p;
    // The point is delivered through p and is valid only when the hook returns true. Its
    // coordinates are in tenths of a pixel, so 125 is drawn 12 pixels from the object.
    if (frameBox && frameBox(obj, obj->sADir, p)) {
        engine->setColor(0xffff0000u);
        Point(engine, sx + static_cast<int32_t>(p.x / 10.0f), sy + static_cast<int32_t>(p.y / 10.0f));
    }
    // Each current direction is drawn darker and shorter than its wanted one. While the object is
    // still turning the pair spreads apart; once it has turned, the two lines coincide.
    DirectionLine(engine, sx, sy, obj->sDDir, 48, 0, 0xff008000u);
    DirectionLine(engine, sx, sy, obj->sDDWanted, 64, 0, 0xff00ff00u);
    DirectionLine(engine, sx, sy, obj->sADir, 32, 5, 0xff800000u);
    DirectionLine(engine, sx, sy, obj->sADWanted, 64, 0, 0xffff0000u);
}

void DrawFireTables(CGfxEngine* engine, _OBJECT* obj, int32_t sx, int32_t sy)
{
    const auto& pointSet = GetObjectHooks().types.pointSet;
    if (!pointSet)
        return;
    engine->setDrawMode(kModeAutoAdd);
    const struct
    {
        const char* key;
        uint32_t colour;
    } sets[] = {{"ShotDps", 0xffffff00u}, {"HitPts", 0xffff0000u}};
    // The lookup takes only sGroup and the key, not a direction, so these points keep their place
    // around the object while it turns. Coordinates are tenths of a pixel here too.
    for (const auto& set : sets) {
        engine->setColor(set.colour);
        for (const TypePoint& p : pointSet(obj->sGroup, set.key))
            Point(engine, sx + static_cast<int32_t>(p.x / 10.0f), sy + static_cast<int32_t>(p.y / 10.0f));
    }
}

// Accepts null, so the callers can pass the result of resolve() unchecked.
void LinkLine(CGfxEngine* engine, int32_t sx, int32_t sy, const _OBJECT* other, uint32_t colour, int32_t width)
{
    if (!other)
        return;
    float ox = 0.0f, oy = 0.0f;
    ObjectScreenPoint(other, ox, oy);
    engine->setLineWidth(width);
    engine->setColor(colour);
    engine->drawLine(sx, sy, static_cast<int32_t>(ox), static_cast<int32_t>(oy));
    // The width goes back to 1 before the frame, which keeps the end mark thin and leaves the
    // engine with the width that the other layers expect.
    engine->setLineWidth(1);
    Frame(engine, static_cast<int32_t>(ox), static_cast<int32_t>(oy), 4);
}

void DrawLinks(CGfxEngine* engine, _OBJECT* obj, int32_t sx, int32_t sy)
{
    engine->setDrawMode(kModeAutoAdd);
    LinkLine(engine, sx, sy, obj->hTarget.resolve(), 0xff404040u, 3);
    LinkLine(engine, sx, sy, obj->hAimedOn.resolve(), 0xff800000u, 1);
    LinkLine(engine, sx, sy, obj->hParent.resolve(), 0xff800080u, 3);
    LinkLine(engine, sx, sy, obj->hOwner.resolve(), 0xff800080u, 3);
    engine->setLineWidth(1);
    static constexpr uint32_t kColours[3] = {0xff808000u, 0xff646400u, 0xff505000u};
    for (int c = 0; c < 3; ++c) {
        const CObjectSet* set = obj->collections[c].pSet;
        if (!set)
            continue;
        engine->setColor(kColours[c]);
        for (const CObjHandle& h : set->members()) {
            // Handles that resolve to nothing are skipped, so the number of lines can be smaller
            // than the size of the set.
            if (const _OBJECT* m = h.resolve()) {
                float mx = 0.0f, my = 0.0f;
                ObjectScreenPoint(m, mx, my);
                engine->drawLine(sx, sy, static_cast<int32_t>(mx), static_cast<int32_t>(my));
            }
        }
    }
}

// Runs the layers for one object, each behind its own switch. The screen point is computed once
// here and handed to the layers; DrawRouteRequests works out its own because it can also be called
// directly.
void DrawOne(CGfxEngine* engine, _OBJECT* obj, const _OBJECT* picked)
{
    const DebugSwitches& d = g_debugSwitches;
    float fx = 0.0f, fy = 0.0f;
    ObjectScreenPoint(obj, fx, fy);
    const auto sx = static_cast<int32_t>(fx), sy = static_cast<int32_t>(fy);
    // Mode 2 marks each object it is given, mode 1 leaves out those of class 0.
    if (d.sObjectPanelMode == 2 || (d.sObjectPanelMode == 1 && GetObjectTypeInt(obj, COL_CLASS) != 0))
        DrawMarks(engine, obj, sx, sy);
    if (d.bPanel532 && obj->pCmdOwner != 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(obj->pCmdOwner));
        engine->setColor(0xffffffffu);
        engine->drawText(text, sx, sy);
    }
    // Only the lowest bit of bSelected counts. The detailed layers are limited to selected objects
    // and the one under the pointer.
    if ((obj->bSelected & 1) || obj == picked) {
        if (d.bRouteRequests)
            DrawRouteRequests(obj);
        if (d.bPanelWeapons)
            gfx_drawDebugTextBox(sx, sy - 10, BuildObjectDebugText(obj).c_str(), 0);
    }
    if (d.bObjectEvents)
        DrawPath(engine, obj, sx, sy);
    if (d.bPanel518 && (obj->bSelectable || (obj->lAttrs4 & ATTR4_PROBE)))
        DrawFirePositions(engine, obj, sx, sy);
    if (d.bPanelHitPoints)
        DrawFireTables(engine, obj, sx, sy);
    if (d.bPanel512)
        DrawLinks(engine, obj, sx, sy);
}

} // namespace

ObjectDebugPanelHooks& GetObjectDebugPanelHooks()
{
    return g_hooks;
}

void DrawObjectDebugPanel(CObjectList* list, bool backward)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!list || !engine || !AnyLayerOn())
        return;
    const ObjectRenderHooks& render = GetObjectRenderHooks();
    _OBJECT* picked = nullptr;
    // The pointer is in screen coordinates and the pick needs map coordinates, so the view origin
    // is added. The pick happens once before the walk; without the pointer hook picked stays null
    // and only the selection gets the detailed layers.
    if (render.pointer) {
        int32_t px = 0, py = 0;
        render.pointer(px, py);
        const ObjectViewRect v = View();
        picked = PickObjectAt(px + v.x, py + v.y, g_debugSwitches.sObjectPanelMode != 0 ? 3 : 1);
    }
    // Starting state that the layers rely on: they draw with width 1 and the small font unless
    // they set something else.
    engine->setLineWidth(1);
    engine->setFont(&GetStandardFont(FNT_SMALL));
    // The direction decides which object's marks end up on top, since later ones are drawn over
    // earlier ones.
    for (CObjectList::Node* n = backward ? list->last() : list->first(); n; n = backward ? n->pPrev : n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        // Objects without a draw routine or already marked for deletion get no overlay.
        if (obj && obj->pfnDraw && !obj->bDeleteMark)
            DrawOne(engine, obj, picked);
    }
}

// Follows the queue with a pen position that starts at the object. Kind 3 moves the pen without
// drawing, kind 4 draws a numbered leg and advances it, kind 16 puts it back on the current path,
// and other kinds leave it alone. A queue of 3, 4, 4 gives two legs numbered 0 and 1, the first
// leaving from the point of kind 3.
void DrawRouteRequests(_OBJECT* obj)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine || !obj || !g_hooks.routeRequests)
        return;
    float fx = 0.0f, fy = 0.0f;
    ObjectScreenPoint(obj, fx, fy);
    int32_t px = static_cast<int32_t>(fx), py = static_cast<int32_t>(fy);
    int32_t number = 0;
    engine->setDrawMode(kModeAutoAdd);
    for (const RouteRequestView& r : g_hooks.routeRequests(obj)) {
        int32_t x = 0, y = 0;
        switch (r.kind) {
        case 3: // the start point is the request's own
            ToScreen(r.x, r.y, px, py);
            break;
        case 4: {
            ToScreen(r.x, r.y, x, y);
            // Only the first leg is grey. The count runs through the whole queue and is not
            // restarted by kinds 3 or 16.
            engine->setColor(number == 0 ? 0xff808080u : 0xff800000u);
            Frame(engine, x, y, 2);
            engine->drawLine(px, py, x, y);
            char text[16];
            std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
            engine->drawText(text, x + 3, y + 3);
            px = x;
            py = y;
            ++number;
            break;
        }
        case 16:
            // The next leg continues from path point 0, or from the object itself when it has no
            // path.
            if (obj->aPathPoints && obj->sPathPoints > 0) {
                ToScreen(obj->aPathPoints[0], obj->aPathPoints[1], px, py);
            } else {
                px = static_cast<int32_t>(fx);
                py = static_cast<int32_t>(fy);
            }
            break;
        default: break;
        }
    }
}

std::string BuildObjectDebugText(const _OBJECT* obj)
{
    std::string s;
    if (!obj)
        return s;
    // The offset is added before the conversion, which cuts toward zero, so the text shows whole
    // map units.
    const auto x = static_cast<int32_t>(obj->fX + static_cast<float>(obj->sOffsetX));
    const auto y = static_cast<int32_t>(obj->fY + static_cast<float>(obj->sOffsetY));
    if (ObjIsClient()) {
        const int16_t host = obj->sHostObjNr;
        // The host number is checked against the table's bounds before it is used as an index; -1
        // stands for no mapping.
        const int32_t mapped = host >= 0 && host < kMaxHostObjects ? gClientObjNrs[host] : -1;
        Append(s, "\\BsObjNr: %d (PT%d) (pos: %d/%d);\\BsHostObjNr: %d;\\gClientObjNrs[sHostObjNr]: %d;\\bsDDWanted: "
                  "%d;\\bsADWanted: %d",
               obj->sObjNr, obj->sParty, x, y, host, mapped, obj->sDDWanted, obj->sADWanted);
    } else {
        Append(s, "\\BsObjNr: %d (PT%d) (pos: %d/%d);\\bsDDWanted: %d;\\bsADWanted: %d", obj->sObjNr, obj->sParty, x, y,
               obj->sDDWanted, obj->sADWanted);
    }
    if (obj->sCurrentWeapon > 0) {
        const int32_t reload = g_ItemDb.getInt(obj->sCurrentWeapon, COL_WEAPON_SHOTS, 1);
        // Guards the division below: a weapon without a reload time gets no loading row.
        if (reload != 0) {
            // A loaded weapon shows the raw lReloadTimeB, any other a percentage: 1500 of 3000
            // gives 50 %. The product is formed in 64 bits because times 100 would overflow 32
            // bits from about 21.5 million on.
            if (obj->lCmdFlags & CMDFLAG_LOADED)
                Append(s, ";\\R%d: LOADED / %d", obj->lReloadTimeB, obj->sLoaded);
            else
                Append(s, ";%d %% / %d", static_cast<int32_t>(int64_t(obj->lReloadTimeB) * 100 / reload), obj->sLoaded);
        }
    }
    // Cross-check of the uid map: the number it finds for goid is printed next to the object's
    // own, so a wrong mapping shows as two different sObjNr values.
    if (const _OBJECT* found = gObjectUidMap.getObject(obj->goid))
        Append(s, ";\\goid: %d, uid: %d, oid->getObject()->sObjNr:%d", obj->goid, static_cast<int32_t>(obj->uid),
               found->sObjNr);
    else
        Append(s, ";\\goid: %d, uid: %d;\\roid->getObject()->sObjNr: OUCH, not there !!!", obj->goid,
               static_cast<int32_t>(obj->uid));
    if (const _OBJECT* target = obj->hTarget.resolve())
        Append(s, ";\\Rtarget: oid: %d", target->goid);
    Append(s, ";\\rspeeds: n: %.2f, gpeboost: %.2f", static_cast<double>(obj->fNormalSpeed),
           static_cast<double>(obj->fGpeBoost));
    if (GpeSlotsHas(13, obj->aStatusEffects))
        s += ";in BUILD";
    if (GpeSlotsHas(8, obj->aStatusEffects))
        s += ";gpe speedboost";
    if (GpeSlotsHas(14, obj->aStatusEffects))
        s += ";in BUILD";
    // Up to here a row brings its separator in front; after the two party lists each row closes
    // with its own. A new row has to follow the style of its place, or two rows run together.
    // Parties 1 and 3 give "VISIBLE FOR:1,3,;".
    s += ";\\BVISIBLE FOR:";
    for (int16_t p = 1; p <= 8; ++p)
        if (PartyExists(p) && obj->bVisibleTo[p])
            Append(s, "%d,", p);
    s += ";";
    s += ";\\BHEARABLE FOR:";
    for (int16_t p = 1; p <= 8; ++p)
        if (obj->sRevealedTo[p] != 0)
            Append(s, "%d,", p);
    s += ";";
    if (obj->lAttrs3 & ATTR3_INVISIBLEFORFOE)
        s += "\\bATTR3_INVISIBLEFORFOE;";
    if (obj->lAttrs3 & ATTR3_AIMING_ON_PLAYERSPARTY)
        s += "\\bATTR3_AIMING_ON_PLAYERSPARTY;";
    if (obj->sAimedOnByPP != 0)
        Append(s, "\\bsAimedOnByPP: %d;", obj->sAimedOnByPP);
    const CCmdGroupMembership& m = obj->cmdGroupMembership;
    // The row is left out when no command is current. The index is the command's place in the
    // group's list.
    if (const CCmdNode* current = m.pCurrentCmd) {
        const char* name = GroupCmdName(current->sCmd);
        Append(s, "\\b%d:%s;", IndexOfCommand(m.pCmdList, current), name ? name : "");
    }
    if (g_hooks.stateName) {
        if (const char* state = g_hooks.stateName(obj->sState))
            Append(s, "\\B%s;", state);
        if (const char* state = g_hooks.stateName(obj->sStateB))
            Append(s, "\\b%s;", state);
    }
    Append(s, "cg: fcol:%d,frow:%d;", m.sFormationCol, m.sFormationRow);
    static const char* const kAiModes[5] = {"ams_init", "ams_waittoswitch", "ams_changedirections", "ams_waitforgroup",
                                            "ams_finishgroup"};
    // States 1 to 5 of the mode switch; idle and done show nothing.
    const int32_t aiMode = (obj->lAttrs3 >> ATTR3_AI_MODE_SHIFT) & 7;
    // The three bits can hold 0 to 7 but the table has five names, so the range test also protects
    // the index. A value of 0x0C in lAttrs3 gives 3, which is "ams_changedirections".
    if (aiMode >= 1 && aiMode <= 5)
        Append(s, "\\gAMS: %s;", kAiModes[aiMode - 1]);
    // An object without a command group shows 0x00000000, the same as a group with no attributes
    // set.
    Append(s, "\\gCGA: 0x%08X;", m.pCmdGroup ? m.pCmdGroup->lAttrs : 0u);
    if (obj->lCmdFlags & CMDFLAG_COMPLETED)
        s += "completed all commands;";
    if (obj->lCmdFlags & CMDFLAG_PATROL)
        s += "patrol;";
    if (obj->lCmdFlags & CMDFLAG_IGNORE_INVULNERABLES)
        s += "ignore invulnerables;";
    if (obj->lCmdFlags & CMDFLAG_FREEZE_INTERACTION)
        s += "freeze group interaction;";
    if (obj->lAttrs3 & ATTR3_BRAKING_OBJECT)
        s += "\\rbrakingForOtherObject;";
    if (obj->lAttrs3 & ATTR3_BRAKING_ROUTE)
        s += "\\rbrakingForRoute;";
    if (obj->lAttrs3 & ATTR3_AIMPOS_LOCKED)
        s += "\\raimPositionLocked;";
    Append(s, "astate: %d, ddir: %d, adir: %d;animFrames: %d %d %d;", obj->sAnimState, obj->sDDir, obj->sADir,
           obj->sLayerFrame[0], obj->sLayerFrame[1], obj->sLayerFrame[2]);
    const int32_t cls = GetObjectTypeInt(obj, COL_CLASS);
    // Only classes 1, 4 and 5 show a build list, and only when one is attached.
    if ((cls == 1 || cls == 4 || cls == 5) && obj->pBuildList) {
        const CBuildList& list = *obj->pBuildList;
        s += "units2build:;";
        // A type row of 0 ends the list early. The bound is tested first, so a completely filled
        // list is not read past its end.
        for (int32_t i = 0; i < kBuildListEntries && list.asTypeRows[i] != 0; ++i)
            Append(s, "n:%d gr:%s un:%d;", list.asCounts[i], TypeNameOf(list.asTypeRows[i]),
                   g_ItemDb.getInt(list.asTypeRows[i], COL_UNITS_PER_ORDER));
        Append(s, "workload: %d s;", do_obj_getFactoryWorkload(obj));
    }
    return s;
}

} // namespace km
