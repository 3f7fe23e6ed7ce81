// Draw-mode effects: acceptance, timer, end event and the passes of each kind.
#include "objects/effects/DrawModeEffects.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "net/NetMessages.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/effects/UnitDrawing.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <utility>

namespace km {

namespace {

// The first two differ only in their top byte, so a blend between them leaves the other three
// bytes white.
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kClearWhite = 0x00ffffffu;
constexpr uint32_t kGrey = 0xff808080u;
constexpr uint32_t kDarkGrey = 0xff404040u;

// Effect row 0 means the effect is read from the object's own type row.
int16_t EffectRow(const _OBJECT* obj)
{
    return obj->sDmeRow != 0 ? obj->sDmeRow : obj->sGroup;
}

int32_t EffectInt(const _OBJECT* obj, int16_t element)
{
    if (!obj || obj->sDmeCol == 0)
        return 0;
    return g_ItemDb.getInt(EffectRow(obj), obj->sDmeCol, element);
}

int16_t LocalParty()
{
    const NetServices* s = GetNetServices();
    return s ? s->localParty() : int16_t(0);
}

// Whether a new effect of that kind may replace the current one.
bool Accepts(int32_t kind, int32_t current)
{
    // Most kinds from 10 to 22 need an object free of effects. 13 and 16 may also replace each
    // other, and 11 falls to the default and is always accepted.
    switch (kind) {
    case 10: case 12: case 14: case 15: case 17: case 18: case 19: case 20: case 21: case 22:
        return current == 0;
    case 13:
        return current == 0 || current == 16;
    case 16:
        return current == 0 || current == 13;
    default:
        return true;
    }
}

// 1 on the ground, 0.75 at height 128, 0 at 512 and negative above that.
float ShadowBase(const _OBJECT* obj)
{
    return (512.0f - obj->fHeight) / 512.0f;
}

// Every other drawn frame (kinds 7, 8 and 10 blink with it).
bool OddFrame()
{
    return (g_lGameTick & 1) != 0;
}

// Appends passes to the caller's array, which must hold kMaxDmePasses. When it is full, further
// passes overwrite the last one, so n stays in bounds and add still returns a valid reference.
struct PassWriter
{
    DmePass* out;
    int32_t n = 0;
    DmePass& add(int16_t mode, uint32_t colour, float dx = 0.0f, float dy = 0.0f)
    {
        DmePass& p = out[n < kMaxDmePasses ? n++ : kMaxDmePasses - 1];
        p = DmePass{};
        p.mode = mode;
        p.colour = colour;
        p.dx = dx;
        p.dy = dy;
        return p;
    }
    void shadow(float level) { add(0, kWhite).shadowLevel = level; }
    // The layer as it is, then overlays.
    void plain() { add(0, kWhite); }
};

void FadeKind(_OBJECT* obj, PassWriter& w, int32_t layer, float m, bool fadeOut)
{
    // fadeOut only reverses the direction of m. For the shadow at height 128 and m 0.25, fading
    // out gives 0.75 * (1 - 0.25) = 0.5625, fading in 0.75 * 0.25 = 0.1875.
    const float shown = fadeOut ? m : 1.0f - m;
    if (layer == LAYER_BODY)
        w.add(6, ColorBlend(kWhite, kClearWhite, shown));
    else if (layer == LAYER_SHADOW)
        w.shadow(ShadowBase(obj) * (1.0f - shown));
    else
        w.add(1, ColorBlend(do_obj_getLayerColor(obj), 0, shown));
}

void OverlayKind(_OBJECT* obj, PassWriter& w, int32_t kind, float p)
{
    w.plain();
    switch (kind) {
    case 7:
    case 8: {
        // Kinds 7 and 8 share one colour from a fixed cell, not from the object's effect row; odd
        // ticks halve it.
        uint32_t c = static_cast<uint32_t>(g_ItemDb.getInt(707, 347));
        if (OddFrame())
            c = do_color_scaleRgb(c, 0.5f);
        for (const auto& [dx, dy] : {std::pair{-5.0f, 0.0f}, {5.0f, 0.0f}, {0.0f, -5.0f}, {0.0f, 5.0f}})
            w.add(1, c, dx, dy);
        break;
    }
    case 10:
        w.add(1, static_cast<uint32_t>(g_ItemDb.getInt(352, 348, 0)));
        if (OddFrame())
            w.add(1, static_cast<uint32_t>(g_ItemDb.getInt(352, 348, 1)));
        break;
    case 11: w.add(1, do_color_scaleRgb(0xffff0000u, p)); break;
    case 12: w.add(1, do_color_scaleRgb(kGrey, p)); break;
    case 14: w.add(1, do_color_scaleRgb(kGrey, 1.0f - p)); break;
    // 13 rises to full dark grey and 16 falls from it, so 16 can take over from a finished 13
    // without a jump. 12 and 14 pair up in the same way with the lighter grey.
    case 13: w.add(1, do_color_scaleRgb(kDarkGrey, p)); break;
    case 16: w.add(1, do_color_scaleRgb(kDarkGrey, 1.0f - p)); break;
    case 15: {
        // Red and orange copies flicker from drawn frame to drawn frame; a dark veil comes up in
        // the first tenth of the effect.
        const uint32_t c = (DrawRand() & 1) ? 0xffff2000u : 0xffff8000u;
        for (const auto& [dx, dy] : {std::pair{2.0f, 0.0f}, {0.0f, -2.0f}, {2.0f, 0.0f}, {0.0f, -2.0f}})
            w.add(1, c, dx, dy);
        // Progress 0.05 gives half the veil's colour; from 0.1 on it is full.
        w.add(2, do_color_scaleRgb(0xff303030u, p < 0.1f ? p / 0.1f : 1.0f));
        break;
    }
    case 17: {
        const float spacing = g_ItemDb.getFloat(351, 348, 0);
        const int16_t d = obj->sDDir;
        for (int i = 1; i <= 4; ++i) {
            // Four copies trail behind the direction sDDir. With spacing 6 the second lies 12
            // back, and its screen y part is halved.
            const float s = spacing * static_cast<float>(i);
            w.add(6, ColorBlend(kWhite, kClearWhite, static_cast<float>(i) / 5.0f), -GetDir32Sin(d) * s,
                  -GetDir32Cos(d) * s / 2.0f);
        }
        break;
    }
    case 18:
    case 19:
    case 20: {
        const int16_t column = kind == 18 ? 526 : kind == 19 ? 528 : 527;
        w.add(1, do_color_scaleRgb(static_cast<uint32_t>(g_ItemDb.getInt(524, column)), 1.0f - p));
        break;
    }
    case 21:
    case 22: {
        const uint32_t c = do_color_scaleRgb(kind == 21 ? kGrey : kWhite, 1.0f - p);
        for (const auto& [dx, dy] : {std::pair{0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}})
            w.add(1, c, dx, dy);
        break;
    }
    default: break;
    }
}

} // namespace

// Refusals come before the first change, so false means that the running effect and its timer are
// untouched and nothing was sent.
bool do_dme_set(bool force, _OBJECT* obj, int16_t column, int16_t row, bool send)
{
    if (!obj || (obj->bDead && !force))
        return false;
    const int16_t cellRow = row != 0 ? row : obj->sGroup;
    const int32_t kind = g_ItemDb.getInt(cellRow, column, 0);
    const int32_t duration = g_ItemDb.getInt(cellRow, column, 1);
    const int32_t current = do_dme_getKind(obj);
    if (kind >= 10 && kind <= 22 && !Accepts(kind, current))
        return false;
    if (send && ObjIsHost()) {
        net_post(NetMsg<NETMSG_DME_SET>{.objNr = obj->sObjNr, .column = column, .row = row});
    }
    // Kind and progress of the old effect are read from the fields overwritten below, so both must
    // be taken first.
    const bool mirrored = (current == 3 && kind == 4) || (current == 4 && kind == 3);
    const float oldProgress = do_dme_getProgress(obj);
    obj->sDmeCol = column;
    obj->sDmeRow = row;
    obj->dmeTimer.reset();
    if (duration > 0) {
        obj->dmeTimer.init(duration, false);
        // Kinds 3 and 4 undo each other. If 3 is at 0.25 and 4 starts with a duration of 800, its
        // timer begins at 0.75 * 800 = 600, where the fade looks just as it did.
        if (mirrored)
            obj->dmeTimer.position = static_cast<int32_t>((1.0f - oldProgress) * static_cast<float>(duration));
    }
    return true;
}

void do_dme_reset(_OBJECT* obj)
{
    if (!obj)
        return;
    obj->sDmeCol = 0;
    obj->sDmeRow = 0;
    obj->dmeTimer.reset();
    // The message goes out even when no effect was set. do_dme_getPasses also ends effects through
    // here, so drawing on the host can send it.
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_DME_RESET>{.objNr = obj->sObjNr});
    }
}

int32_t do_dme_getKind(const _OBJECT* obj)
{
    return EffectInt(obj, 0);
}

int32_t do_dme_getDuration(const _OBJECT* obj)
{
    return EffectInt(obj, 1);
}

int32_t do_dme_getEndEvent(const _OBJECT* obj)
{
    return EffectInt(obj, 2);
}

bool do_dme_hasAutoReset(const _OBJECT* obj)
{
    return EffectInt(obj, 3) != 0;
}

float do_dme_getProgress(const _OBJECT* obj)
{
    const _cyclicCounter& t = obj->dmeTimer;
    // Without a running timer the effect counts as complete, which also keeps a zero period out of
    // the division. The object must not be null here.
    if (obj->sDmeCol == 0 || !t.isStarted() || t.isFinished())
        return 1.0f;
    return static_cast<float>(t.position) / static_cast<float>(t.period);
}

void do_dme_advance(_OBJECT* obj, int32_t ms)
{
    if (!obj || obj->sDmeCol == 0)
        return;
    // The end event belongs to the host side; clients only move the timer. The effect itself stays
    // set until something resets or replaces it.
    if (obj->dmeTimer.advance(ms) == 0 || ObjIsClient())
        return;
    if (const int32_t event = do_dme_getEndEvent(obj))
        do_event_fire(obj, event, false);
}

int32_t do_dme_getPasses(_OBJECT* obj, DmePass* out, int32_t layerKind)
{
    if (!obj || !out || obj->sDmeCol == 0)
        return 0;
    const int32_t kind = do_dme_getKind(obj);
    const float p = do_dme_getProgress(obj);
    // Finished effects are cleared when they are next drawn, not by the timer. Kind 9 needs no
    // auto-reset flag, and without a duration it ends at its first draw, since its progress is 1
    // at once.
    if ((do_dme_hasAutoReset(obj) && obj->dmeTimer.isFinished()) || (kind == 9 && p >= 1.0f)) {
        do_dme_reset(obj);
        return 0;
    }
    const bool local = obj->sParty == LocalParty();
    PassWriter w{out};
    switch (kind) {
    case 1:
    case 3:
        // For the local party, kind 1 stops at 0.5. Kind 2 starts from 0.5 in turn, so the party's
        // own objects fade only halfway and come back from there.
        FadeKind(obj, w, layerKind, kind == 1 && local ? p / 2.0f : p, true);
        break;
    case 2:
    case 4:
        FadeKind(obj, w, layerKind, kind == 2 && local ? p / 2.0f + 0.5f : p, false);
        break;
    case 5:
    case 6: {
        // Kind 6 runs the same effect backwards.
        const float m = kind == 5 ? p : 1.0f - p;
        if (layerKind != LAYER_BODY) {
            FadeKind(obj, w, layerKind, m, true);
            break;
        }
        w.add(6, ColorBlend(kWhite, kClearWhite, m));
        const uint32_t c = ColorBlend(0xff0040ffu, 0xff000040u, m);
        for (const auto& [phase, amplitude] : {std::pair{0, 5.0f}, {90, 7.0f}, {180, 9.0f}}) {
            // The three copies swing up and down a third of the way apart in amplitude and 90
            // degrees in phase: at m 0.5 the second has 180 + 90 = 270 degrees.
            const int32_t angle = (static_cast<int32_t>(m * 360.0f) + phase) % 360;
            w.add(1, c, 0.0f, SinDeg(static_cast<float>(angle)) * amplitude);
        }
        break;
    }
    case 9:
        if (layerKind == LAYER_BODY) {
            static constexpr float kScales[3][2] = {{3.0f, 1.0f}, {1.0f, 0.5f}, {0.5f, 0.25f}};
            // A new pair of scales is drawn at each call, so the colour flickers while p moves it
            // from the first scale to the second.
            const float* s = kScales[DrawRand() % 3];
            const uint32_t pc = do_obj_getLayerColor(obj);
            w.plain();
            w.add(1, ColorBlend(do_color_scaleRgb(pc, s[0]), do_color_scaleRgb(pc, s[1]), p));
        } else {
            FadeKind(obj, w, layerKind, p, false);
        }
        break;
    default:
        // Other layers get no passes from these kinds, and the caller receives 0.
        if (kind >= 7 && kind <= 22 && layerKind == LAYER_BODY)
            OverlayKind(obj, w, kind, p);
        break;
    }
    return w.n;
}

void InstallDrawModeEffects()
{
    ObjectLaterHooks& later = GetObjectHooks().later;
    // Effects set through the hooks are not forced, so dead objects refuse them. This hook uses
    // the object's own row; the one with a row always sends.
    later.do_dme_set = [](_OBJECT* obj, int16_t column, bool send) { do_dme_set(false, obj, column, 0, send); };
    later.do_dme_reset = [](_OBJECT* obj) { do_dme_reset(obj); };
    GetObjectHooks().cmds.do_dme_setFromRow = [](_OBJECT* obj, int16_t column, int16_t row) {
        do_dme_set(false, obj, column, row, true);
    };
    GetDefaultTickHooks().do_dme_advance = [](_OBJECT* obj) { do_dme_advance(obj, g_lFrameTicks); };
}

} // namespace km
