// Default unit drawing.
#include "objects/effects/UnitDrawing.h"

#include "gfx/GameGfxEngine.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "objects/effects/AnimStates.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/data/ObjectGfxDefs.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/PartyColors.h"
#include "platform/Clock.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Heights lift a point on screen by height / 1.176.
constexpr float kScreenLift = 1.176f;

// Column 162 of the item data base holds the sprite sets of a type and column 355 its time-line
// kind; both are read with the object's type as the row.
constexpr int16_t COL_SPRITE_SETS = 162;
constexpr int16_t COL_TIMELINE = 355;
// The stride between sets in column 162. SpriteSetOf reads the first four elements of each group,
// so set 2 starts at element 10 and its divisor is element 13.
constexpr int32_t kSetElements = 5;

ObjectViewRect View()
{
    // Without a getView hook the answer is a default ObjectViewRect, so callers can subtract its
    // origin without a check of their own.
    const auto& view = GetObjectHooks().shell.getView;
    return view ? view() : ObjectViewRect{};
}

// Sprite set m of the type: column 162 names it (element 5m), with its layer kind (5m+1), its
// frame ranges (5m+2) and the direction divisor (5m+3).
struct SpriteSetInfo
{
    CGfxSet* set = nullptr;
    int32_t layerKind = 0;
    // Frames that belong to one direction, which is also the distance from one direction's first
    // frame to the next one's.
    int32_t framesPerDirection = 0;
    int32_t divisor = 0;
};

SpriteSetInfo SpriteSetOf(int16_t row, int32_t m)
{
    SpriteSetInfo info;
    const CItemDbCell* cell = g_ItemDb.getCell(row, COL_SPRITE_SETS);
    // The divisor at 5m+3 is the last element read, so set 1 needs a cell of at least nine
    // elements. On failure the set stays null and the caller skips the layer.
    if (!cell || m < 0 || kSetElements * m + 3 >= cell->getCount())
        return info;
    const auto at = [m](int32_t e) { return static_cast<int16_t>(kSetElements * m + e); };
    // The level start loads the set from the type's sprite file under the type's name; a set
    // registered under its bare name (the load script's) serves a type without a sprite file.
    info.set = GetTypeSpriteSet(row, m);
    if (!info.set) {
        const char* name = cell->getString(at(0));
        // A name registered for another kind of graphic fails the cast and counts as no set.
        info.set = name && *name ? dynamic_cast<CGfxSet*>(FindGfxByName(name)) : nullptr;
    }
    info.layerKind = cell->getInt(at(1));
    // The ranges are pairs of first and last frame, both included: 0, 7, 16, 19 gives 8 + 4 = 12
    // frames per direction. A last element without a partner is ignored.
    if (const CItemDbCell* ranges = cell->getElement(at(2)))
        for (int32_t i = 0; i + 1 < ranges->getCount(); i += 2)
            info.framesPerDirection += ranges->getInt(static_cast<int16_t>(i + 1)) - ranges->getInt(static_cast<int16_t>(i)) + 1;
    info.divisor = cell->getInt(at(3));
    return info;
}

void Draw(CGfxEngine* engine, PureGfx* image, float x, float y)
{
    engine->drawPureGfx(image, x, y);
}

// The ring table: twenty numbers of the drawing sequence, made once.
const int32_t* RingTable()
{
    // Filled on the first call and kept, so the rings that use it hold the same place from frame
    // to frame instead of jumping with new random numbers.
    static int32_t table[20];
    static bool made = false;
    if (!made) {
        for (int32_t& v : table)
            v = DrawRand();
        made = true;
    }
    return table;
}

} // namespace

// Each layer is a triple in the object's current draw column: sprite set, animation channel and
// direction source. The column order is the painting order. For each layer the channel gives
// offset and frame, the set gives the picture, and do_dme_getPasses says how often and in what
// colours it is painted.
int32_t do_draw_defaultUnit(_OBJECT* obj)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine || !obj)
        return 0;
    const CItemDbCell* column = g_ItemDb.getCell(obj->sGroup, do_anim_getDrawColumn(obj));
    if (!column)
        return 0;
    const ObjectViewRect view = View();
    // Whole division drops an incomplete triple at the end of the column.
    const int32_t triples = column->getCount() / 3;
    bool firstBody = true;
    int32_t drawn = 0;
    DmePass passes[kMaxDmePasses];
    for (int32_t i = 0; i < triples; ++i) {
        const int32_t m = column->getInt(static_cast<int16_t>(3 * i));
        const int32_t channel = column->getInt(static_cast<int16_t>(3 * i + 1));
        const int32_t source = column->getInt(static_cast<int16_t>(3 * i + 2));
        // Source 0 turns the layer by sDDir and 1 by sADir, so the parts of a unit can face
        // different ways; other values use direction 0.
        const int16_t direction = source == 0 ? obj->sDDir : source == 1 ? obj->sADir : int16_t(0);
        float ox = 0.0f, oy = 0.0f, oz = 0.0f;
        do_anim_getChannelOffset(channel, obj, direction, ox, oy, oz);
        const SpriteSetInfo info = SpriteSetOf(obj->sGroup, m);
        if (!info.set)
            continue;
        // Directions from the network may be negative; a divisor of 0 or less draws direction 0.
        const int32_t d = ((direction % 32) + 32) % 32;
        // Direction -3 becomes 29; with a divisor of 4 that is direction index 7, and with 12
        // frames per direction the layer's frame is moved on by 84.
        const int32_t dirIndex = info.divisor > 0 ? d / info.divisor : 0;
        PureGfx* image = info.set->get(do_anim_getLayerFrame(obj, channel) + dirIndex * info.framesPerDirection);
        if (!image)
            continue;
        // Counts layers whose picture was found, not passes: a body painted in three passes adds
        // one.
        ++drawn;
        const float gx = obj->fX + ox - static_cast<float>(view.x);
        const float gy = obj->fY + oy - static_cast<float>(view.y);
        const float lift = oz + obj->fHeight;
        // Height moves the picture up, not sideways: a lift of 117.6 raises it by 100 pixels.
        const float x = gx, y = gy - lift / 1.176f;
        // No passes means the layer is painted once in its plain form; otherwise the passes
        // replace that plain painting. Every layer kind below follows this rule.
        const int32_t n = do_dme_getPasses(obj, passes, info.layerKind);
        if (info.layerKind == LAYER_SHADOW) {
            if (n == 0) {
                // The shadow weakens with height and fog: 128 on the ground, 64 at height 256 and
                // 0 at height 512, each multiplied by the fog fade.
                engine->setShadowLevel(static_cast<int16_t>(128.0f * (512.0f - obj->fHeight) / 512.0f * obj->fFogFade));
                // The shadow slides away from the ground point as the unit rises: a lift of 80
                // moves it 20 pixels left and 10 up.
                engine->drawPureGfxShadow(image, static_cast<int32_t>(gx - lift / 4.0f), static_cast<int32_t>(gy - lift / 8.0f));
            }
            for (int32_t k = 0; k < n; ++k) {
                engine->setShadowLevel(static_cast<int16_t>(128.0f * std::max(passes[k].shadowLevel, 0.0f)));
                engine->drawPureGfxShadow(image, static_cast<int32_t>(gx - lift / 4.0f + passes[k].dx),
                                          static_cast<int32_t>(gy - lift / 8.0f + passes[k].dy));
            }
            continue;
        }
        if (info.layerKind == LAYER_PARTY) {
            if (n == 0) {
                // The party layer is painted in mode 1 with the party or override colour; with
                // passes, colour and mode come from each pass.
                do_draw_fadeColor(do_obj_getLayerColor(obj), 1, obj);
                Draw(engine, image, x, y);
            }
            for (int32_t k = 0; k < n; ++k) {
                do_draw_fadeColor(passes[k].colour, passes[k].mode, obj);
                Draw(engine, image, x + passes[k].dx, y + passes[k].dy);
            }
            continue;
        }
        // Shadow and party layers have left the loop by now, so the object's effects are set up
        // for body layers alone.
        PipeObjectEffects(engine, obj);
        if (n == 0) {
            do_draw_fadeColor(0xffffffffu, 0, obj);
            Draw(engine, image, x, y);
        }
        for (int32_t k = 0; k < n; ++k) {
            do_draw_fadeColor(passes[k].colour, passes[k].mode, obj);
            // Grow is engine state, so it is set back to 0 after the pass; otherwise the next pass
            // or layer would be enlarged too.
            if (passes[k].grow != 0.0f)
                engine->setGrow(static_cast<int32_t>(passes[k].grow), static_cast<int32_t>(passes[k].grow));
            Draw(engine, image, x + passes[k].dx, y + passes[k].dy);
            if (passes[k].grow != 0.0f)
                engine->setGrow(0, 0);
        }
        // The draw effect is cleared before the highlight, so neither the highlight nor later
        // layers inherit it.
        engine->setDrawEffect(0, 0);
        // The highlight paints the same body picture once more in grey with mode 4. It sets the
        // colour directly, so the fog fade does not weaken it.
        if (obj->bHighlighted) {
            engine->setDrawMode(4);
            engine->setColor(0xff808080u);
            Draw(engine, image, x, y);
        }
        // Later body layers leave rcScreen alone, and if no body is drawn it keeps its former
        // value. The rectangle follows the plain position, not the pass offsets: x 100, hot spot
        // -20 and width 40 give 70 to 130.
        if (firstBody) {
            firstBody = false;
            const int32_t left = static_cast<int32_t>(x) + image->sHotX;
            const int32_t top = static_cast<int32_t>(y) + image->sHotY;
            obj->rcScreen[0] = left - 10;
            obj->rcScreen[1] = top - 10;
            obj->rcScreen[2] = left + image->sWidth + 10;
            obj->rcScreen[3] = top + image->sHeight + 10;
        }
    }
    // Mode and colour go back to plain white, so whatever is drawn next does not take over the
    // last layer's settings.
    engine->setDrawMode(0);
    engine->setColor(0xffffffffu);
    return drawn;
}


uint32_t do_obj_getLayerColor(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    // 0 stands for no override, so the colour value 0 itself cannot be set as one.
    if (obj->clrOverride != 0)
        return obj->clrOverride;
    return GetObjectTypeInt(obj, COL_CLASS) == 3 ? GetPartyColorMix1(obj->sParty) : GetPartyColorMix2(obj->sParty);
}

uint32_t do_draw_fadeColor(uint32_t colour, int16_t mode, const _OBJECT* obj)
{
    // A full fade of 1 or a null object leaves colour and mode untouched, as does a mode that
    // neither branch lists. A changed mode goes to the engine only; the caller gets back just the
    // colour.
    if (obj && obj->fFogFade != 1.0f) {
        if (mode == 0 || mode == 1 || mode == 4 || mode == 6) {
            colour = do_color_scaleAlpha(colour, obj->fFogFade);
            if (mode == 0)
                mode = 6;
        } else if (mode == 2 || mode == 5) {
            colour = do_color_scaleRgb(colour, obj->fFogFade);
        }
    }
    // Without an engine the scaled colour is still answered.
    if (CGfxEngine* engine = GetObjectDrawEngine()) {
        engine->setDrawMode(mode);
        engine->setColor(colour);
    }
    return colour;
}

void DrawTexturedRing(CGfxEngine* engine, PureGfx* frame, float u0, float v0, float u1, float v1, int32_t x,
                      int32_t y, int32_t radius, float segmentsPer100, float yFactor)
{
    if (!engine || !frame)
        return;
    const float r = static_cast<float>(radius) * engine->shapeScale();
    // Written as a negation so that a radius that is not a number is refused as well as one below
    // 1.
    if (!(r >= 1.0f))
        return;
    // The segments grow with the scaled radius: 140 with a factor of 5 gives 70. The clamp keeps
    // small rings round and limits the work for large ones.
    const int16_t segments = static_cast<int16_t>(std::clamp(r * segmentsPer100 / 10.0f, 16.0f, 256.0f));
    // Only the game's engine lays pictures along rings; a plain engine shows where the ring runs.
    if (auto* game = dynamic_cast<CGameGfxEngine*>(engine))
        game->drawTexturedRing(frame, u0, v0, u1, v1, x, y, radius, segments, yFactor);
    else
        engine->drawCircle(x, y, static_cast<int32_t>(r), segments, yFactor);
}

bool do_draw_objectGfx(const _OBJECT* obj, GfxShapeSet* set, int32_t index, uint32_t colour, int16_t direction)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine || !obj || !set)
        return false;
    static const float kNoOffset[3] = {0.0f, 0.0f, 0.0f};
    // Shape offset and rotation are engine state; both are set here so that values from an earlier
    // shape do not move or turn this one.
    engine->setShapeOffset(kNoOffset);
    engine->setShapeRotation(GetDir32Angle(direction), 0.0f);
    engine->setColor(colour);
    engine->setDrawMode(1);
    const ObjectViewRect v = View();
    const auto x = static_cast<int32_t>(obj->fX) - v.x;
    // The position is cut to whole pixels before the view origin is subtracted.
    const auto y = static_cast<int32_t>(obj->fY - obj->fHeight / kScreenLift) - v.y;
    return engine->drawShapeSetItem(set, index, x, y);
}

void do_draw_timeLine(_OBJECT* obj)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine || !obj)
        return;
    static CNamedRef ref("tmline");
    // A failed lookup is forgotten, so sprites that are loaded later are still found on a later
    // call.
    if (ref.isNotFound())
        ref.reset();
    auto* set = dynamic_cast<CGfxSet*>(ref.resolveGfx(&gGfxRefs, true));
    PureGfx* frame = set ? set->get(0) : nullptr;
    if (!frame)
        return;
    const int32_t kind = GetObjectTypeInt(obj, COL_TIMELINE);
    if (kind == 3) {
        obj->sCnt[7] = 24;
        return;
    }
    const int32_t t = g_lGameTick;
    // The scale swings between 0.88 and 1.12 as the angle advances one degree every 40 ticks, a
    // full swing in 14400 ticks. Counter 7 stores the resulting radius, about 110 to 140.
    const float s = 1.0f + 15.0f * SinDeg(static_cast<float>((t / 40) % 360)) / 125.0f;
    obj->sCnt[7] = static_cast<int16_t>(125.0f * s);
    static const float kNoOffset[3] = {0.0f, 0.0f, 0.0f};
    engine->setDrawMode(1);
    engine->setShapeOffset(kNoOffset);
    engine->setShapeRotation(static_cast<float>((t / 200) % 360), 0.0f);
    // The brightness factor jumps between 1.00 and 1.48 from call to call.
    const float flicker = 2.0f * static_cast<float>(50 + DrawRand() % 25) / 100.0f;
    engine->setColor(do_color_scaleRgb(GetPartyColorMix4(obj->sParty), flicker));
    engine->setLineWidth(48);
    engine->setShapeScale(s);
    const ObjectViewRect v = View();
    const int32_t cx = static_cast<int32_t>(obj->fX) - v.x;
    // The centre lies 175 pixels above the object's map point; its height is not added.
    const int32_t cy = static_cast<int32_t>(obj->fY) - v.y - 175;
    const auto ring = [&](float u0, float v0, float u1, float v1) {
        DrawTexturedRing(engine, frame, u0, v0, u1, v1, cx, cy, 125, 5.0f, 0.5f);
    };
    // This party-coloured ring is drawn for every kind that gets here; kinds 1 and 2 add more
    // rings on top.
    ring(0.875f, 0.0f, 1.0f, 1.0f);
    engine->setLineWidth(32);
    if (kind == 1) {
        const int32_t* table = RingTable();
        engine->setColor(0xff808080u);
        // A table value ending in 37 starts the picture at 0.37 across the ring; the two rings
        // differ in this start alone.
        ring(0.0f, static_cast<float>(table[0] % 100) / 100.0f, 0.125f, 1.0f);
        ring(0.0f, static_cast<float>(table[1] % 100) / 100.0f, 0.125f, 1.0f);
    } else if (kind == 2) {
        // These turn with the wall clock, which tests replace.
        const double ms = static_cast<double>(platform::MonotonicMs());
        // The fraction is taken in double, because a large millisecond count in float would lose
        // the small steps that make the motion smooth.
        const auto frac = [](double x) { return static_cast<float>(x - std::floor(x)); };
        engine->setColor(0xffffffffu);
        engine->setLineWidth(10);
        // The start runs from 1 down towards 0 every 3 seconds: 750 ms into a turn it is 0.75. The
        // same ring follows at half the line width, which strengthens its middle.
        ring(0.625f, 1.0f - frac(ms / 3000.0), 0.75f, 20.0f);
        engine->setLineWidth(5);
        ring(0.625f, 1.0f - frac(ms / 3000.0), 0.75f, 20.0f);
        engine->setColor(0xff808080u);
        engine->setLineWidth(16);
        ring(0.25f, frac(ms / 1000.0), 0.375f, 1.0f);
        engine->setLineWidth(24);
        ring(0.25f, frac(ms / 4500.0), 0.375f, 2.0f);
        ring(0.25f, frac(ms / 4500.0), 0.375f, 2.0f);
    }
    engine->setLineWidth(1);
}

} // namespace km
