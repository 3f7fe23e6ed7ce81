// The object render pass, the selection overlays and the link lines.
#include "objects/ObjectRender.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/StandardGfx.h"
#include "services/PartyRecord.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "objects/combat/Damage.h"
#include "objects/ops/GroupQueries.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/queries/ObjectRelation.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/PartyColors.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace km {

// Draws a list of objects through their own draw routines and, when the list is gDrawList, lays
// the selection feedback on top: brackets, a stack of bars and boxes around control groups.
// DrawObjectList calls DrawFeedback, which picks the candidates and an alpha for the boxes, and
// DrawSelectionOverlay then runs for those that pass WantsFeedback. Each bar routine takes a y and
// returns the y for the next bar, so the order of calls is the order on screen. Link lines take a
// separate path through do_draw_orderLine. Both paths reach outside code through g_hooks, whose
// optional entries are tested before use.
int32_t gSelectionOverlayMode = 0;

namespace {

constexpr int16_t COL_OFFSET = 9;
constexpr int16_t COL_BRACKETS = 36; // [0] bracket width, [1] bar length, [2] vertical offset
constexpr int16_t COL_TYPE_ROW_OFFSET = 92;
constexpr int16_t COL_EXTRA_BARS = 97;
constexpr int16_t COL_COMMANDER = 102;
constexpr int16_t COL_ENERGY_COLOUR = 120;
constexpr int16_t COL_WEAPON_SHOTS = 128; // [1] reload time in ms
constexpr int16_t COL_LINK_KIND = 355;
constexpr int16_t COL_CAPACITY = 346;
constexpr int16_t COL_COLOUR_KIND = 399;
constexpr int16_t COL_RELOAD_BAR = 423;
constexpr int16_t COL_BAR_COLOURS = 406; // 406, 407, 408, 409 of the settings row

// Counters (sCnt 1-9 at indexes 0-8): 3-6 the loads, 8 the link line's inset, 9 links shown.
constexpr int kCountLoads = 2;
constexpr int kCountLinkInset = 7;
constexpr int kCountLinkOn = 8;
constexpr int32_t kFeedbackBorder = 128;
constexpr int32_t kFreshSelectionMs = 2000;
constexpr int32_t kBoxMargin = 25;
// Heights are divided by this to get map units on screen: a height of 64 lifts the drawn point by
// about 54.
constexpr float kIsoLift = 1.176f;
constexpr uint32_t kBarBackground = 0xff404040u;
constexpr uint32_t kGrey = 0xff404040u;
constexpr int32_t kDrawEffectOff = 0x20000000;
constexpr int16_t kModeAddSource = 1;
constexpr int16_t kModeAddSourcePoint = 4;
constexpr int16_t kModeGradient = 52;
constexpr int16_t kModeAutoAdd = 111;
constexpr int16_t kModeAutoSub = 112;

ObjectRenderHooks g_hooks;

struct ViewOrigin
{
    int32_t x = 0;
    int32_t y = 0;
};

// Without a view hook the origin stays at 0, 0, so map and screen positions coincide.
ViewOrigin View()
{
    const auto& view = GetObjectHooks().shell.getView;
    if (!view)
        return {};
    const ObjectViewRect v = view();
    return {v.x, v.y};
}

int32_t TypeInt(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}

// The type's list in column 97 says which extra bars it shows. The kinds asked for here are 1
// (loads), 2 (count of carried units) and 4 (the parent's energy).
bool HasBarKind(const _OBJECT* obj, int32_t kind)
{
    return g_ItemDb.findInList(obj->sGroup, COL_EXTRA_BARS, kind) >= 0;
}

float Clamp01(float f)
{
    // Written as a negated test so that NaN also ends up as 0, since comparisons with NaN are
    // false.
    if (!(f > 0.0f))
        return 0.0f;
    return f < 1.0f ? f : 1.0f;
}

// a / b, 0 for a divisor of 0.
float Ratio(float a, float b)
{
    return b != 0.0f ? a / b : 0.0f;
}

int32_t Nearest(float f)
{
    // Rounds halves away from zero, so 2.5 gives 3, where a plain cast would cut it to 2.
    return static_cast<int32_t>(std::lround(f));
}

// The maximum energy the bars measure against: the object's own for class 1, the type's else.
int32_t MaxEnergyOf(const _OBJECT* obj)
{
    return TypeInt(obj, COL_CLASS) == 1 ? obj->usMaxEnergy : do_obj_getMaxEnergy(obj);
}

// The four bar colours of the settings row by a kind 0-3 (406, 407, 409, 408); 0 for others.
uint32_t SettingsBarColour(int32_t kind)
{
    // Kinds 2 and 3 take columns 409 and 408, out of numeric order, so 406 + kind would swap their
    // colours.
    static constexpr int16_t kColumns[4] = {406, 407, 409, 408};
    if (kind < 0 || kind > 3)
        return 0;
    return static_cast<uint32_t>(g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, kColumns[kind]));
}

// Image 5 of "GUI_sgef", looked up once; null when the set or the image is missing.
PureGfx* CommanderIcon()
{
    // The first call settles the answer, found or not, so the set has to be loaded before the
    // first icon is drawn.
    static bool looked = false;
    static CGfxSet* set = nullptr;
    if (!looked) {
        looked = true;
        set = dynamic_cast<CGfxSet*>(FindGfxByName("GUI_sgef"));
    }
    return set ? set->get(5) : nullptr;
}

CFont* BarFont()
{
    return &GetStandardFont(FNT_SMALL);
}

int32_t LineHeight(const CFont* font)
{
    return font ? font->sMaxHeight + font->sLineSpacing : 0;
}

void DrawBrackets(CGfxEngine* engine, int32_t sx, int32_t sy, int32_t width)
{
    // The grey level is 64 plus a debug tuning value, held to 0-255. Multiplying by 0x10101 copies
    // it into red, green and blue: 64 gives 0xff404040.
    const int32_t g = std::clamp(64 + static_cast<int32_t>(g_debugSwitches.sTune0), 0, 255);
    engine->setDrawMode(kModeAutoAdd);
    engine->setColor(0xff000000u + static_cast<uint32_t>(g) * 0x10101u);
    engine->setLineWidth(1);
    // Each bracket is a tick 5 high with an arm of 5 pointing inward. The half width is cut to a
    // whole number, so a width of 31 puts the two ticks 30 apart.
    const int32_t left = sx - width / 2;
    const int32_t right = sx + width / 2;
    engine->drawLine(left, sy, left, sy - 5);
    engine->drawLine(left, sy - 5, left + 5, sy - 5);
    engine->drawLine(right, sy, right, sy - 5);
    engine->drawLine(right, sy - 5, right - 5, sy - 5);
}

// The carried units: their count, and whether one of them is a commander.
void CarriedUnits(const _OBJECT* obj, int32_t& count, bool& commander)
{
    count = 0;
    commander = false;
    const CObjectSet* set = obj->collections[0].pSet;
    if (!set)
        return;
    for (const CObjHandle& h : set->members()) {
        // Slot 0 of the collections holds the carried units. A handle that no longer resolves is
        // left out of the count, so the label shows live units and not the set's size.
        if (const _OBJECT* member = h.resolve()) {
            ++count;
            if (TypeInt(member, COL_COMMANDER) != 0)
                commander = true;
        }
    }
}

// Class 1 gets a bar of fixed thickness 4 in its type's own colour, with the energy as a number
// below. The other classes use thickness t and colours that follow the energy fraction, and a
// carrier with units aboard gets a label such as 3/8 above the bar.
int32_t DrawEnergyBar(CGfxEngine* engine, const _OBJECT* obj, int32_t x, int32_t y, int32_t len, int32_t t)
{
    const bool class1 = TypeInt(obj, COL_CLASS) == 1;
    const float max = static_cast<float>(MaxEnergyOf(obj));
    BarStyle style;
    style.background = kBarBackground;
    style.fraction = Ratio(obj->usEnergy, max);
    // While the shown energy is still above the real one, the difference follows the fill as a
    // white part: shown 80, real 60 and maximum 100 give a fill of 0.6 and a white part of 0.2.
    if (obj->sShownEnergy > obj->usEnergy) {
        style.secondFill = 0xffffffffu;
        style.secondFraction = Ratio(static_cast<float>(std::max(obj->sShownEnergy - obj->usEnergy, 1)), max);
    }
    // The style keeps only a pointer to this buffer, so it has to live until DrawBar has returned.
    char label[32];
    if (class1) {
        style.fill = static_cast<uint32_t>(TypeInt(obj, COL_ENERGY_COLOUR));
        style.frame = kGrey;
        std::snprintf(label, sizeof label, "%d", static_cast<int>(obj->usEnergy));
        style.label = label;
        style.labelPlacement = 1;
        return DrawBar(engine, style, 4, x, y, len);
    }
    // Clamped here as well as in DrawBar, because the colours below depend on it. Of a maximum of
    // 100, energy 20 gives a 0xff400000 frame, 50 gives 0xff404000 and 80 gives grey.
    const float f = Clamp01(style.fraction);
    style.frame = f < 0.33f ? 0xff400000u : f < 0.66f ? 0xff404000u : kGrey;
    style.fill = ColorBlend(0xff400000u, 0xff004000u, f);
    if (HasBarKind(obj, 2)) {
        int32_t carried = 0;
        bool commander = false;
        CarriedUnits(obj, carried, commander);
        if (carried > 0) {
            std::snprintf(label, sizeof label, "%d/%d", static_cast<int>(carried),
                          static_cast<int>(TypeInt(obj, COL_CAPACITY)));
            style.label = label;
            style.labelPlacement = -1;
            style.icon = commander;
        }
    }
    return DrawBar(engine, style, t, x, y, len);
}

int32_t DrawPlainBar(CGfxEngine* engine, float fraction, int32_t thickness, uint32_t fill, int32_t x, int32_t y,
                     int32_t len)
{
    BarStyle style;
    style.background = kBarBackground;
    style.frame = kGrey;
    style.fill = fill;
    style.fraction = fraction;
    return DrawBar(engine, style, thickness, x, y, len);
}

// Progress, build and reload bars of an object of the local player's side.
int32_t DrawOwnSideBars(CGfxEngine* engine, const _OBJECT* obj, int32_t x, int32_t y, int32_t len)
{
    if (obj->fProgress > 0.0f)
        y = DrawPlainBar(engine, obj->fProgress, 4, kGrey, x, y, len);
    const float build = do_obj_getBuildFraction(obj);
    // An unfinished object ends its own-side bars here, so a reload bar waits until the build
    // fraction has reached 1.
    if (build < 1.0f)
        return DrawPlainBar(engine, build, 4, kGrey, x, y, len);
    const int16_t weapon = obj->sCurrentWeapon;
    if (weapon > 0 && g_ItemDb.getInt(weapon, COL_RELOAD_BAR) != 0) {
        // The fill is the object's lReloadTime over the weapon's reload time, so 500 against 2000
        // fills a quarter of the bar.
        const int32_t reload = g_ItemDb.getInt(weapon, COL_WEAPON_SHOTS, 1);
        // Without a reload time there is nothing to wait for: no bar.
        if (reload != 0)
            y = DrawPlainBar(engine, Ratio(static_cast<float>(obj->lReloadTime), static_cast<float>(reload)), 2,
                             0xff808040u, x, y, len);
    }
    return y;
}

// Shows the parent's energy under the object's own bars, in the settings colour chosen by the
// parent type's column 399. A kind outside 0-3 leaves the fill at 0.
int32_t DrawParentBar(CGfxEngine* engine, const _OBJECT* parent, int32_t x, int32_t y, int32_t len)
{
    BarStyle style;
    style.background = kBarBackground;
    style.frame = kGrey;
    style.fill = SettingsBarColour(TypeInt(parent, COL_COLOUR_KIND));
    style.fraction = Ratio(parent->usEnergy, static_cast<float>(MaxEnergyOf(parent)));
    char label[16];
    std::snprintf(label, sizeof label, "%d", static_cast<int>(parent->usEnergy));
    style.label = label;
    style.labelPlacement = 1;
    return DrawBar(engine, style, 4, x, y, len);
}

int32_t DrawLoadBars(CGfxEngine* engine, const _OBJECT* obj, int32_t x, int32_t y, int32_t len)
{
    const int32_t capacity = TypeInt(obj, COL_CAPACITY);
    // Load i sits at sCnt index 2 + i and takes bar colour i. A skipped load leaves no gap,
    // because y moves on only after a drawn bar. A load of 30 with a capacity of 120 fills a
    // quarter.
    for (int32_t i = 0; i < 4; ++i) {
        const int16_t value = obj->sCnt[kCountLoads + i];
        // A capacity of 0 measures nothing: no bar.
        if (value == 0 || capacity == 0)
            continue;
        y = DrawPlainBar(engine, static_cast<float>(value) / static_cast<float>(capacity), 2, SettingsBarColour(i), x,
                         y, len);
    }
    return y;
}

void AddBox(RenderBox& box, const RenderBox& other)
{
    if (!other.valid)
        return;
    // The first valid box replaces the empty one; taking the minimum with its zeroed corners would
    // stretch the union to 0, 0.
    if (!box.valid) {
        box = other;
        return;
    }
    box.left = std::min(box.left, other.left);
    box.top = std::min(box.top, other.top);
    box.right = std::max(box.right, other.right);
    box.bottom = std::max(box.bottom, other.bottom);
}

// The screen box of a set of objects, shifted by the view and widened by the margin.
RenderBox ScreenBoxOf(const std::vector<_OBJECT*>& objects)
{
    RenderBox box;
    for (_OBJECT* o : objects) {
        if (!o || o->bDeleteMark)
            continue;
        RenderBox own;
        // Called without a test: calling an empty std::function throws, so the hook must be known
        // to be filled before ScreenBoxOf is used, as DrawControlGroupBox makes sure.
        g_hooks.objectScreenBox(o, own);
        AddBox(box, own);
    }
    if (!box.valid)
        return box;
    const ViewOrigin v = View();
    RenderBox out;
    // The edges are put in order before the margin is added, so a box with swapped edges still
    // grows outward: left 300 and right 200 with the view at x 100 give 75 and 225.
    out.left = std::min(box.left, box.right) - v.x - kBoxMargin;
    out.right = std::max(box.left, box.right) - v.x + kBoxMargin;
    out.top = std::min(box.top, box.bottom) - v.y - kBoxMargin;
    out.bottom = std::max(box.top, box.bottom) - v.y + kBoxMargin;
    out.valid = true;
    return out;
}

bool AloneOrFirstMember(const _OBJECT* obj)
{
    // The group box covers the whole command group, so only the first member draws it; otherwise
    // five selected units would draw the same box five times.
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    return !list || list->lObjectCnt == 0 || list->getFirst() == obj;
}

void DrawGroupNumber(CGfxEngine* engine, int32_t number, int32_t x, int32_t y, float alpha)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(number));
    engine->setFont(BarFont());
    engine->setDrawEffect(kDrawEffectOff, 0);
    engine->setDrawMode(kModeAddSourcePoint);
    engine->setColor(do_color_scaleRgb(0xffa0a0a0u, alpha));
    engine->drawText(text, x, y);
}

void DrawControlGroupBox(CGfxEngine* engine, _OBJECT* obj, float alpha)
{
    if (!g_hooks.objectScreenBox || !g_hooks.findControlGroupOfObject)
        return;
    const RenderBox whole = ScreenBoxOf(GroupMembers(obj));
    if (!whole.valid)
        return;
    const int32_t centre = whole.left + (whole.right - whole.left + 1) / 2;
    const int32_t group = g_hooks.findControlGroupOfObject(obj->goid);
    // Group 0 is a valid number, so only a negative answer means that the object heads no control
    // group and gets no box.
    if (group < 0)
        return;
    const int32_t tuneX = g_debugSwitches.sTune0, tuneY = g_debugSwitches.sTune1;
    std::vector<std::vector<_OBJECT*>> clusters;
    // A command group may be spread over the map, so each cluster gets its own frame and number
    // instead of one frame across the gaps.
    do_group_buildClusters(obj, clusters);
    int32_t lastTop = whole.top;
    for (const std::vector<_OBJECT*>& cluster : clusters) {
        const RenderBox box = ScreenBoxOf(cluster);
        if (!box.valid)
            continue;
        engine->setDrawMode(kModeAutoAdd);
        engine->setColor(do_color_scaleRgb(GetPartyColor(ObjLocalParty()), alpha * 0.25f));
        engine->drawRect(nullptr, box.left + 2, box.top + 2, box.right - 2, box.bottom - 2);
        engine->setColor(do_color_scaleRgb(kGrey, alpha));
        engine->setLineWidth(1);
        engine->drawFrame(box.left, box.top, box.right, box.bottom);
        engine->setDrawMode(kModeAutoSub);
        engine->drawFrame(box.left + 2, box.top + 2, box.right + 2, box.bottom + 2);
        DrawGroupNumber(engine, group, box.left + (box.right - box.left + 1) / 2 + tuneX - 5, box.top + tuneY - 10,
                        alpha);
        lastTop = box.top;
    }
    // One more number goes at the horizontal centre of the whole group, level with the last
    // cluster drawn, or with the top of the whole box when no cluster had a valid one.
    DrawGroupNumber(engine, group, centre + tuneX - 5, lastTop + tuneY - 10, alpha);
    // DrawGroupNumber leaves the draw effect at kDrawEffectOff, so it is put back to 0 once the
    // numbers are done.
    engine->setDrawEffect(0, 0);
}

bool WantsFeedback(const _OBJECT* obj, bool showAll, int16_t local)
{
    if (!do_obj_isOnScreen(obj, 0, kFeedbackBorder))
        return false;
    // The range test comes first because the local party indexes bVisibleTo. Visibility matters
    // only for the show-all key: a highlighted object, or one with bit 0 of bSelected set, passes
    // without it.
    const bool visible = local >= 0 && local < kParties && obj->bVisibleTo[local] != 0;
    if (!((showAll && obj->bSelectable && visible) || obj->bHighlighted || (obj->bSelected & 1)))
        return false;
    if (obj->bDeleteMark || (obj->lAttrs3 & ATTR3_INACTIVE))
        return false;
    // Hidden from foes: no overlay betrays it.
    return !((obj->lAttrs3 & ATTR3_INVISIBLEFORFOE) && IsMapCellFree(obj->sParty, local));
}

// Three sources are tried in order: the show-all key takes everything in view, an object under the
// pointer also takes the view list, and otherwise the current selection is used with a fading
// alpha.
void DrawFeedback(CGfxEngine* engine)
{
    int32_t px = 0, py = 0;
    if (g_hooks.pointer)
        g_hooks.pointer(px, py);
    const bool overInterface = g_hooks.pointerOverInterface && g_hooks.pointerOverInterface();
    _OBJECT* picked = nullptr;
    if (!overInterface && g_hooks.pointer) {
        const ViewOrigin v = View();
        // Picking works in map units, so the view origin is added back: a pointer at screen x 100
        // with the view at x 500 asks for map x 600.
        picked = PickObjectAt(px + v.x, py + v.y, 1);
    }
    CObjectList* candidates = nullptr;
    float alpha = 0.0f;
    bool showAll = false;
    CObjectList* inView = g_hooks.objectsInView ? g_hooks.objectsInView() : nullptr;
    if (g_hooks.showAllPressed && g_hooks.showAllPressed()) {
        candidates = inView;
        alpha = 1.0f;
        showAll = true;
    } else if (picked) {
        // The view list is walked with showAll still false, so only highlighted or selected
        // objects pass WantsFeedback; the full alpha brings the group boxes back while the pointer
        // rests on something.
        candidates = inView;
        alpha = 1.0f;
    } else {
        const auto& selection = GetObjectHooks().later.selectionList;
        candidates = selection ? selection() : nullptr;
        if (g_hooks.lastSelectionClick) {
            const int32_t now = g_hooks.now ? g_hooks.now() : g_lGameTick;
            const int32_t since = now - g_hooks.lastSelectionClick();
            // The alpha falls from 1 to 0 over two seconds: 500 ms after the click it is 0.75.
            // Past that span, or with a click time ahead of the clock, it stays 0, which drops the
            // group boxes but keeps brackets and bars.
            if (since >= 0 && since <= kFreshSelectionMs)
                alpha = 1.0f - static_cast<float>(since) / static_cast<float>(kFreshSelectionMs);
        }
    }
    if (!candidates)
        return;
    // The overlays are drawn with F_MARKDRAWN off, and the flag comes back only if it was set on
    // entry, so callers find the engine's flag as they left it.
    const bool marked = engine->testFlags(CGfxEngine::F_MARKDRAWN);
    engine->clearFlags(CGfxEngine::F_MARKDRAWN);
    const int16_t local = ObjLocalParty();
    for (CObjectList::Node* n = candidates->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj && WantsFeedback(obj, showAll, local) && gSelectionOverlayMode == 0)
            DrawSelectionOverlay(obj, alpha);
    }
    if (marked)
        engine->setFlags(CGfxEngine::F_MARKDRAWN);
}

// Where a link line meets an object: its position plus its type's offsets (columns 9 and 92).
void LinkEnd(const _OBJECT* obj, float& x, float& y)
{
    x = obj->fX + static_cast<float>(TypeInt(obj, COL_OFFSET, 0) + TypeInt(obj, COL_TYPE_ROW_OFFSET, 0));
    y = obj->fY + static_cast<float>(TypeInt(obj, COL_OFFSET, 1) + TypeInt(obj, COL_TYPE_ROW_OFFSET, 1));
}

bool SilentLinkType(const _OBJECT* obj)
{
    // These three type rows join link lines only while their sCnt index 8 is non-zero. Both ends
    // are tested, so one silent end suppresses the line.
    return (obj->sGroup == 20 || obj->sGroup == 332 || obj->sGroup == 685) && obj->sCnt[kCountLinkOn] == 0;
}

// The pairing order: a w of type row 1 comes before an object of another row; else the smaller
// y first; at equal y the smaller object number.
bool ComesBefore(const _OBJECT* w, const _OBJECT* obj)
{
    if (w->sGroup == 1 && obj->sGroup != 1)
        return true;
    if (obj->sGroup == 1 && w->sGroup != 1)
        return false;
    if (w->fY != obj->fY)
        return w->fY < obj->fY;
    return w->sObjNr < obj->sObjNr;
}

} // namespace

ObjectRenderHooks& GetObjectRenderHooks()
{
    return g_hooks;
}

void ResetObjectRenderHooks()
{
    g_hooks = ObjectRenderHooks{};
    gSelectionOverlayMode = 0;
}

int32_t DrawBar(CGfxEngine* engine, const BarStyle& style, int32_t thickness, int32_t x, int32_t y, int32_t length)
{
    if (!engine)
        return y;
    const float fraction = Clamp01(style.fraction);
    // The end is the last position filled, hence the 1 taken off: x 100, length 40 and fraction
    // 0.5 end at 119. Fraction 0 ends at 99, left of x, and the fill is then skipped.
    const int32_t fillEnd = Nearest(static_cast<float>(length) * fraction + static_cast<float>(x) - 1.0f);
    int32_t secondEnd = fillEnd;
    if (style.secondFill != 0) {
        // The sum is clamped so that the second part stops at the bar's end: 0.9 plus 0.3 ends at
        // 1.
        const float end = Clamp01(fraction + style.secondFraction);
        secondEnd = Nearest(static_cast<float>(length) * end + static_cast<float>(x) - 1.0f);
    }
    // The frame stands 2 outside the bar on each side. A bar of thickness 4 at y 50 covers 50-53
    // with its frame at 48 and 55, and without a label the next bar starts at 57.
    int32_t left = x - 2, right = x + length + 1, top = y - 2, bottom = y + thickness + 1;
    CFont* font = BarFont();
    int32_t labelY = 0;
    if (style.label) {
        const int32_t h = LineHeight(font);
        // A label above stretches the box upward and leaves the returned y alone. A label below
        // moves the bottom down by a line height, and the next bar with it.
        if (style.labelPlacement < 0) {
            labelY = top - h + 3;
            top -= h;
        } else {
            labelY = bottom;
            bottom += h;
        }
    }
    if (style.label) {
        // The background colour with its alpha byte cleared. A label above puts it in the first
        // two gradient values, a label below in the last two.
        const uint32_t clear = style.background & 0x00ffffffu;
        engine->setDrawMode(kModeGradient);
        if (style.labelPlacement < 0)
            engine->setGradient(clear, clear, style.background, style.background);
        else
            engine->setGradient(style.background, style.background, clear, clear);
    } else {
        engine->setDrawMode(kModeAutoSub);
        engine->setColor(style.background);
    }
    engine->drawRect(nullptr, left, top, right, bottom);
    engine->setDrawMode(kModeAutoAdd);
    engine->setColor(style.frame);
    engine->setLineWidth(1);
    engine->drawFrame(left, top, right, bottom);
    if (fillEnd >= x) {
        engine->setColor(style.fill);
        engine->drawRect(nullptr, x, y, fillEnd, y + thickness - 1);
    }
    if (style.secondFill != 0 && secondEnd > fillEnd) {
        engine->setColor(style.secondFill);
        engine->drawRect(nullptr, fillEnd, y, secondEnd, y + thickness - 1);
    }
    if (style.label) {
        engine->setColor(0xff808080u);
        engine->setFont(font);
        engine->setDrawEffect(kDrawEffectOff, 0);
        engine->setDrawMode(kModeAddSourcePoint);
        // The text is set flush with the bar's right end by taking its width off, which leaves the
        // left end to the icon.
        const int32_t width = font ? font->getTextWidth(-1, style.label) : 0;
        engine->drawText(style.label, x + length - width, labelY);
        if (style.icon) {
            if (PureGfx* icon = CommanderIcon()) {
                engine->setGrow(-5, -5);
                engine->setDrawMode(kModeAddSource);
                engine->drawPureGfx(icon, static_cast<float>(x - 6), static_cast<float>(labelY - 6));
                // The grow value stays in the engine, so it is reset here to keep later images at
                // their own size.
                engine->setGrow(0, 0);
            }
        }
    }
    return bottom + 2;
}

void ObjectScreenPoint(const _OBJECT* obj, float& x, float& y)
{
    const ViewOrigin v = View();
    x = obj->fX + static_cast<float>(obj->sOffsetX) - static_cast<float>(v.x);
    y = obj->fY + static_cast<float>(obj->sOffsetY) - static_cast<float>(obj->sObjHeight) / kIsoLift -
        static_cast<float>(v.y);
}

void DrawSelectionOverlay(_OBJECT* obj, float alpha)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine || !obj)
        return;
    float fx = 0.0f, fy = 0.0f;
    ObjectScreenPoint(obj, fx, fy);
    // The type's vertical offset moves the brackets and the first bar together, since both start
    // from sy.
    fy += static_cast<float>(TypeInt(obj, COL_BRACKETS, 2));
    const int32_t w = TypeInt(obj, COL_BRACKETS, 0);
    const int32_t len = TypeInt(obj, COL_BRACKETS, 1);
    const auto sx = static_cast<int32_t>(fx), sy = static_cast<int32_t>(fy);
    if (w != 0)
        DrawBrackets(engine, sx, sy, w);
    if (obj->usMaxEnergy != 0 && len != 0) {
        const int32_t x = Nearest(fx - static_cast<float>(len) / 2.0f);
        // An eighth of the length, but at most 7: a length of 40 gives 5 and one of 80 gives 7.
        // Only the energy bar uses it, and class 1 ignores it.
        const int32_t t = std::min(len / 8, 7);
        int32_t y = DrawEnergyBar(engine, obj, x, sy, len, t);
        if (GetRelationToPlayer(false, obj) == 1)
            y = DrawOwnSideBars(engine, obj, x, y, len);
        if (HasBarKind(obj, 4))
            if (const _OBJECT* parent = obj->hParent.resolve())
                y = DrawParentBar(engine, parent, x, y, len);
        if (HasBarKind(obj, 1))
            DrawLoadBars(engine, obj, x, y, len);
    }
    if (alpha > 0.0f && AloneOrFirstMember(obj))
        DrawControlGroupBox(engine, obj, alpha);
}

void DrawObjectList(CObjectList* list, bool backward, bool clearMask)
{
    if (!list)
        return;
    // A null engine only skips the masking and the feedback; the objects' draw routines still run.
    CGfxEngine* engine = GetObjectDrawEngine();
    if (clearMask && engine)
        engine->clearMaskBuffer(true);
    CObjectList::Node* n = backward ? list->last() : list->first();
    while (n) {
        // The neighbour is read before the draw routine runs, so the walk goes on even if that
        // routine unlinks its own object.
        CObjectList::Node* next = backward ? n->pPrev : n->pNext;
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj && obj->pfnDraw && !obj->bDeleteMark && !(obj->lAttrs3 & ATTR3_INACTIVE))
            obj->pfnDraw(obj);
        n = next;
    }
    if (g_hooks.isDedicated && g_hooks.isDedicated())
        return;
    // Ending the masking is recorded into the pipe (command 11) while the pipe records; the
    // engine keeps the mask when its debug switch says so or when it has none.
    if (clearMask && engine)
        engine->clearMaskBuffer(false);
    if (list == gDrawList && engine)
        DrawFeedback(engine);
}

void do_draw_orderLine(_OBJECT* obj)
{
    if (!obj || !g_hooks.waitList || !g_hooks.drawOrderLine || SilentLinkType(obj))
        return;
    const ViewOrigin v = View();
    const auto& view = GetObjectHooks().shell.getView;
    const ObjectViewRect rect = view ? view() : ObjectViewRect{};
    for (const CObjHandle& h : g_hooks.waitList(obj)) {
        _OBJECT* w = h.resolve();
        if (!w || w->bDeleteMark || SilentLinkType(w))
            continue;
        // Lines with a built or building end flicker: drawn in about half the frames, by the
        // drawing's own random sequence so the simulation's stays untouched.
        if ((do_obj_getBuildProgress(obj) > 0.0f || do_obj_getBuildProgress(w) > 0.0f) && (DrawRand() & 1))
            continue;
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        LinkEnd(w, x1, y1);
        LinkEnd(obj, x2, y2);
        // Vertical distances count double when measuring, and the inset is halved again in y. With
        // dx 30 and dy 20 the length is 50 and the direction 0.6, 0.8, so an inset of 10 moves the
        // end by 6 in x and 4 in y.
        const float dx = x2 - x1, dy2 = 2.0f * (y2 - y1);
        const float length = std::sqrt(dx * dx + dy2 * dy2);
        if (length > 0.0f) {
            const float ix = dx / length, iy = dy2 / length;
            x1 += ix * w->sCnt[kCountLinkInset];
            y1 += iy * w->sCnt[kCountLinkInset] / 2.0f;
            x2 -= ix * obj->sCnt[kCountLinkInset];
            y2 -= iy * obj->sCnt[kCountLinkInset] / 2.0f;
        }
        const float left = std::min(x1, x2), right = std::max(x1, x2);
        const float top = std::min(y1, y2), bottom = std::max(y1, y2);
        // Skips lines wholly outside the view. Without a view hook the rectangle is empty and
        // would reject nearly everything, so the test is left out.
        if (view && (right < static_cast<float>(v.x) || left > static_cast<float>(v.x + rect.w) ||
                     bottom < static_cast<float>(v.y) || top > static_cast<float>(v.y + rect.h)))
            continue;
        // When two objects wait for each other, each call sees the pair once; the order lets only
        // one of the calls draw it. Of two ordinary objects at y 10 and y 30, the call for the one
        // at 30 draws the line.
        if (!ComesBefore(w, obj) || w->goid == obj->goid)
            continue;
        if (!do_obj_isOnPartyNetwork(w) || !do_obj_isOnPartyNetwork(obj))
            continue;
        // Of a group of type row 1 objects only the member nearest the other end keeps its line,
        // which saves one line per member. ComesBefore has already refused a row 1 obj with a w of
        // another row, so that case needs no test here.
        if (w->sGroup == 1) {
            if (do_group_findNearestMember(w, obj) != w)
                continue;
            if (obj->sGroup == 1 && do_group_findNearestMember(obj, w) != obj)
                continue;
        }
        OrderLine line;
        line.party = obj->sParty;
        line.kind = TypeInt(obj, COL_LINK_KIND);
        // A remainder of 0 gives 0.75 and one of 49 gives 1.24, drawn anew for each line and
        // frame.
        line.dotScale = static_cast<float>(DrawRand() % 50 + 75) / 100.0f;
        // The ends are handed over in map units; the view origin has not been taken off.
        line.x1 = static_cast<int32_t>(x1);
        line.y1 = static_cast<int32_t>(y1);
        line.x2 = static_cast<int32_t>(x2);
        line.y2 = static_cast<int32_t>(y2);
        g_hooks.drawOrderLine(line);
    }
}

} // namespace km
