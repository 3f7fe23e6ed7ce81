// The spawner's built-in effects and the table-driven effect types: timing, fading, following the
// parent and drawing.
#include "units/EffectObjects.h"

#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectType.h"
#include "objects/effects/UnitDrawing.h"
#include "services/CommandLineSettings.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/TransFunc.h"
#include "units/EffectAnimations.h"
#include "units/HandlerTable.h"
#include "units/ObjectSteps.h"

#include <algorithm>
#include <cmath>

namespace km {
namespace {

// Columns and the row of g_ItemDb that the code below reads; the row is checked against the row
// count before use, see DepthStep.
constexpr int16_t COL_ATTACHMENT_POINT = 383;
constexpr int16_t COL_DEPTH_STEP = 436;
constexpr int16_t ROW_EFFECT_SETTINGS = 524;
// Heights are divided by this to become screen lines, so a height of 11.76 lifts the image by 10.
constexpr float kHeightToScreen = 1.176f;
constexpr int32_t kOnScreenBorder = 128;
constexpr uint32_t kEngineFlagLowDepth = 256;
// Handed to the engine by DrawOtaoEffect in place of a faded colour of exactly 0: black with an
// alpha of 1.
constexpr uint32_t kNoColour = 0x01000000u;

// The length of the current frame in ms. Each routine below adds it to the effect's own clock, so
// calling a routine twice in one frame ages the effect twice.
int32_t FrameMs()
{
    return g_lFrameTicks;
}

// Without a view hook the default rectangle is used, so the callers need no check of their own.
ObjectViewRect Camera()
{
    const auto& view = GetObjectHooks().shell.getView;
    return view ? view() : ObjectViewRect{};
}

int32_t ScreenX(float mapX)
{
    // The cast cuts toward zero: map x 250.7 with the camera at 100 gives 150, and 99.7 gives 0
    // rather than -1.
    return static_cast<int32_t>(mapX - static_cast<float>(Camera().x));
}

int32_t ScreenY(float mapY)
{
    return static_cast<int32_t>(mapY - static_cast<float>(Camera().y));
}

// Draws an item of a shape list, resolving a named set on first use.
void DrawShapeItem(CGfxEngine* engine, GfxShapeList* list, int32_t index, int32_t x, int32_t y)
{
    // The set is tested first, because it also passes as a plain list and would otherwise never
    // take its own path.
    if (auto* set = dynamic_cast<GfxShapeSet*>(list))
        engine->drawShapeSetItem(set, index, x, y);
    else
        engine->drawShapeListItem(list, index, x, y);
}

// "Gen_rect10x10": a mesh of its own, or the first frame of a mesh set of that name.
GfxMapShape* SquareMesh()
{
    CResource* found = EffectResource("Gen_rect10x10");
    if (auto* mesh = dynamic_cast<GfxMapShape*>(found))
        return mesh;
    // Null when the resource is neither kind or the set is empty; DrawOtaoExplosion then still
    // ages the effect but draws nothing.
    auto* set = dynamic_cast<GfxShapeList*>(found);
    return set && set->shapeCount() > 0 ? set->shapeAt(0) : nullptr;
}

// DrawOtaoRect and DrawOtaoFrame: a marker square that ends with its duration. A duration of 0 or
// less draws once: dividing by it would never end the marker.
void DrawMarkerSquare(_OBJECT* e, bool outline)
{
    // The elapsed time gathers in lTimeAcc and sSubState holds the duration in ms. With 500 ms and
    // frames of 16 ms, the 32nd call reaches 512, so t is 1.024 and the marker ends. The clock
    // runs on a dedicated server too, so markers end there without being drawn.
    _OTAO& o = e->otao;
    o.lTimeAcc += FrameMs();
    const int16_t duration = e->sSubState;
    const float t = duration > 0 ? static_cast<float>(o.lTimeAcc) / static_cast<float>(duration) : 1.0f;
    // t may lie above 1 on the last call; EaseColor clamps each channel, so the colour stays
    // valid.
    const uint32_t colour = EaseColor(o.sCounters[7], o.clrStart, o.clrEnd, t);
    const bool ends = duration <= 0 || t >= 1.0f;
    if (outline && ends)
        e->bDeleteMark = 1;
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!IsDedicated() && engine) {
        engine->setDrawMode(o.sDrawMode);
        engine->setColor(colour);
        engine->setLineWidth(1);
        // The far corner is inclusive, hence the -1: a size of 10 at x 50 covers 50 to 59.
        const int32_t x = ScreenX(e->fX), y = ScreenY(e->fY);
        if (outline)
            engine->drawFrame(x, y, x + o.sSize - 1, y + o.sSize - 1);
        else
            engine->drawRect(nullptr, x, y, x + o.sSize - 1, y + o.sSize - 1);
    }
    if (!outline && ends)
        e->bDeleteMark = 1;
}

enum class Marker { Line, Frame, Circle };

// The fading markers: drawn each frame for 750 ms of their clock, the last time on the frame at
// which the clock runs out.
void DrawFadingMarker(_OBJECT* e, Marker kind)
{
    if (IsDedicated())
        return;
    _OTAO& o = e->otao;
    // The clock is advanced before t is taken, and a finished clock only sets the mark; the
    // drawing below still runs, which gives the marker its last frame.
    o.timer1.advance(FrameMs());
    if (o.timer1.isFinished())
        e->bDeleteMark = 1;
    SetObjectDrawDepth(e);
    const int32_t period = o.timer1.period;
    // Held within 0 to 1: a position below 0 counts as 0, and a period of 0 or less gives the end
    // colour at once. Position 375 of a period of 750 gives 0.5.
    const float t =
        period > 0
            ? std::min(1.0f, static_cast<float>(std::max(o.timer1.position, 0)) / static_cast<float>(period))
            : 1.0f;
    const uint32_t colour = EaseColor(TRANSFUNC_LINEAR, o.clrStart, o.clrEnd, t);
    if (CGfxEngine* engine = GetObjectDrawEngine()) {
        engine->setDrawMode(111);
        engine->setLineWidth(1);
        engine->setColor(colour);
        // The fields change meaning with the kind. For a line or a frame, sSubState and
        // sCounters[0] are the second point in map coordinates and need the camera taken off. For
        // a circle, sSubState goes to the draw call unconverted and sCounters[0] only chooses
        // between disc and outline.
        const int32_t x = ScreenX(e->fX), y = ScreenY(e->fY);
        switch (kind) {
        case Marker::Line:
            engine->drawLine(x, y, ScreenX(e->sSubState), ScreenY(o.sCounters[0]));
            break;
        case Marker::Frame:
            engine->drawFrame(x, y, ScreenX(e->sSubState), ScreenY(o.sCounters[0]));
            break;
        case Marker::Circle:
            if (o.sCounters[0] != 0)
                engine->drawDisc(x, y, e->sSubState, 10, 1.0f);
            else
                engine->drawCircle(x, y, e->sSubState, 10, 1.0f);
            break;
        }
    }
    e->sHeightDrawOffset = 2048;
}

uint8_t Channel(uint32_t colour, int shift)
{
    // The cast keeps the lowest eight bits after the shift: 0x80FF4020 shifted by 16 is 0x80FF,
    // which leaves 0xFF.
    return static_cast<uint8_t>(colour >> shift);
}

// A key of one to three by the mode: eased by t between neighbours, a random key, or sine-eased.
template <class T, class Ease>
T KeyValue(uint8_t keys, uint8_t mode, const T (&key)[3], float mid, float t, T none, Ease ease)
{
    // The keys are used in array order: with three, key[0] runs to key[1] at mid, then on to
    // key[2] at t = 1. With mid 0.25 and t 0.5 the second leg stands at 0.25 / 0.75, a third of
    // the way. A count of 4 is handled as 3; other counts give none.
    switch (keys) {
    case 1:
        return key[0];
    case 2:
        // Mode 1 draws a new random key on each call, so the value can jump from one drawn frame
        // to the next.
        if (mode == 1)
            return key[DrawRand() & 1];
        return ease(mode == 2 ? TRANSFUNC_SINUS : TRANSFUNC_LINEAR, key[0], key[1], t);
    case 3:
    case 4:
        if (mode == 1)
            return key[DrawRand() % 3];
        // Sine easing is made for two keys only; with three the result is none, which is colour 0
        // or scale 0 for the callers here.
        if (mode == 2)
            return none;
        // A middle point at an end would divide by zero: that side's key is taken as it is.
        if (t < mid)
            return mid > 0.0f ? ease(TRANSFUNC_LINEAR, key[0], key[1], t / mid) : key[1];
        return mid < 1.0f ? ease(TRANSFUNC_LINEAR, key[1], key[2], (t - mid) / (1.0f - mid)) : key[1];
    default:
        return none;
    }
}

_OBJECT* Parent(const _OBJECT* e)
{
    // A parent that is no longer alive counts as no parent, even if its record could still be
    // reached.
    return e->hParent.isAlive() ? e->hParent.getObject() : nullptr;
}

bool FollowsParent(int16_t mode)
{
    // Modes 8 and 9 are left out on purpose of the test: they take no parent and turn by the
    // effect's own two angles in DrawOtaoEffect.
    return (mode >= 1 && mode <= 7) || (mode >= 10 && mode <= 12);
}

// The parent's direction that orients the effect, -1 when the mode takes none.
int16_t ParentDirection(int16_t mode, const _OBJECT* parent)
{
    // Modes 11 and 12 clear the lowest bit, so directions 6 and 7 both give 6 and only 16 of the
    // 32 steps occur. The parent must not be null. On -1, ProcessOtaoEffect leaves sRotation as it
    // was.
    switch (mode) {
    case 2:
    case 4:
        return parent->sDDir;
    case 3:
    case 5:
        return parent->sADir;
    case 11:
        return static_cast<int16_t>(parent->sDDir & ~1);
    case 12:
        return static_cast<int16_t>(parent->sADir & ~1);
    default:
        return -1;
    }
}

// The direction along which the attachment offset points.
int16_t OffsetDirection(int16_t mode, const _OBJECT* parent)
{
    // Unlike ParentDirection this has an answer for each mode, since an attachment offset needs a
    // direction even when the image itself is not turned. Modes not listed use sDDir.
    switch (mode) {
    case 3:
    case 5:
        return parent->sADir;
    case 11:
        return static_cast<int16_t>(parent->sDDir & ~1);
    case 12:
        return static_cast<int16_t>(parent->sADir & ~1);
    default:
        return parent->sDDir;
    }
}

// Elements 0 and 1 of the effect settings' depth cell: height threshold and depth bonus.
void DepthStep(int32_t& threshold, int32_t& bonus)
{
    // Both are zeroed first, so a table without the row or a missing cell leaves a bonus of 0 and
    // the height then makes no difference to the depth.
    threshold = bonus = 0;
    if (g_ItemDb.getRowCount() <= ROW_EFFECT_SETTINGS)
        return;
    if (const CItemDbCell* cell = g_ItemDb.getCell(ROW_EFFECT_SETTINGS, COL_DEPTH_STEP)) {
        threshold = cell->getInt(0);
        bonus = cell->getInt(1);
    }
}

} // namespace

void EffectAttachmentPoint(const _OBJECT* parent, int32_t point, float& side, float& forward, float& height)
{
    // The outputs are zeroed before the checks, so a caller can use them whether or not there is a
    // parent or a valid point.
    side = forward = height = 0.0f;
    if (!parent || point < 0 || point > 2)
        return;
    side = parent->fChanX[point];
    forward = parent->fChanY[point];
    height = parent->fChanZ[point];
}

uint32_t EaseColor(int16_t kind, uint32_t from, uint32_t to, float t)
{
    if (from == to)
        return from;
    uint32_t out = 0;
    // Works from the top channel down, eight bits at a time. The clamp matters because t above 1
    // or a curve that overshoots could give more than 255, which would spill into the next
    // channel, or less than 0, which has no defined conversion to unsigned. A value that is not
    // finite becomes 0, and fractions are cut: 127.5 gives 127.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float v = TransFunc(kind, Channel(from, shift), Channel(to, shift), t);
        const float c = std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 0.0f;
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

void DrawOtaoRect(_OBJECT* e)
{
    if (e)
        DrawMarkerSquare(e, false);
}

void DrawOtaoFrame(_OBJECT* e)
{
    if (e)
        DrawMarkerSquare(e, true);
}

void DrawOtaoText(_OBJECT* e)
{
    if (!e)
        return;
    _OTAO& o = e->otao;
    SetObjectDrawDepth(e);
    // Drawn before the clock is looked at, so the text is still shown on the frame in which its
    // time runs out.
    if (o.pText && !IsDedicated() && GetObjectDrawEngine())
        gfx_drawDebugTextBox(ScreenX(e->fX), ScreenY(e->fY), o.pText, 3);
    // A duration of 0 or less sets no limit here, and the text stays.
    if (e->sSubState > 0) {
        o.lTimeAcc += FrameMs();
        if (o.lTimeAcc >= e->sSubState) {
            o.lTimeAcc -= e->sSubState;
            e->bDeleteMark = 1;
            // The effect owns its text, which must come from new[]. The pointer is cleared right
            // after, so that another call before the object is removed neither draws nor frees it
            // again.
            delete[] o.pText;
            o.pText = nullptr;
        }
    }
    // Speeds are map units a second: a 20 ms frame at -30 moves the text by -0.6.
    e->fY += static_cast<float>(FrameMs()) / 1000.0f * o.fSpeedY;
}

void DrawOtaoLine(_OBJECT* e)
{
    if (e)
        DrawFadingMarker(e, Marker::Line);
}

void DrawOtaoFadingFrame(_OBJECT* e)
{
    if (e)
        DrawFadingMarker(e, Marker::Frame);
}

void DrawOtaoCircle(_OBJECT* e)
{
    if (e)
        DrawFadingMarker(e, Marker::Circle);
}

void DrawOtaoSpark(_OBJECT* e)
{
    if (!e)
        return;
    auto* shapes = dynamic_cast<GfxShapeList*>(EffectResource("G3D_spark"));
    if (IsDedicated())
        return;
    _OTAO& o = e->otao;
    o.animCounter.advance(FrameMs());
    // The spark lives as long as its image counter runs. The test follows the advance, so a
    // counter that has just stopped ends the spark without another image.
    if (o.animCounter.isStopped()) {
        e->bDeleteMark = 1;
        return;
    }
    SetObjectDrawDepth(e);
    CGfxEngine* engine = GetObjectDrawEngine();
    // Comes after the counter's advance on purpose: with no images or no engine only the drawing
    // is skipped, and the spark still ends in time.
    if (!shapes || !engine)
        return;
    engine->setDrawMode(111);
    // The engine keeps such settings from one draw to the next, so offset, rotation, scale and
    // colour are set anew before the image. The colour stays clrStart, without a fade, and
    // sSubState is the angle.
    engine->setShapeOffset(nullptr);
    engine->setShapeRotation(static_cast<float>(e->sSubState), 0.0f);
    engine->setShapeScale(o.fScale);
    engine->setColor(o.clrStart);
    DrawShapeItem(engine, shapes, o.animCounter.sCurrent, ScreenX(e->fX), ScreenY(e->fY));
}

void DrawOtaoParticle(_OBJECT* e)
{
    if (!e)
        return;
    _OTAO& o = e->otao;
    const int32_t ms = FrameMs();
    // State 1 waits out the delay in timer1.period, state 3 plays. The delay is subtracted instead
    // of zeroing the clock, so the excess counts: with a delay of 100 and 16 ms frames, playing
    // starts at 112 with 12 ms already gone.
    if (e->sState == 1 && e->lEffectTime >= o.timer1.period) {
        const CAnimCounter& c = o.animCounter;
        // The images from start to end, counted inclusively in either direction, times the time of
        // each: 0 to 7 at 50 ms gives 8 * 50 = 400. An idle counter gives 0.
        o.lEffectDuration = c.sKind == ANIM_IDLE ? 0 : (std::abs(c.sStart - c.sEnd) + 1) * c.sTimePerStep;
        e->sState = 3;
        e->lEffectTime -= o.timer1.period;
    }
    if (e->sState == 3) {
        SetObjectDrawDepth(e);
        o.animCounter.advance(ms);
        // A duration of 0 ends the particle here; dividing by it would never end it.
        const float t = o.lEffectDuration > 0
                            ? static_cast<float>(e->lEffectTime) / static_cast<float>(o.lEffectDuration)
                            : 2.0f;
        // An exact 1.0 is still drawn. A dedicated server ends the particle as soon as its delay
        // is over.
        if (t > 1.0f || IsDedicated()) {
            e->bDeleteMark = 1;
        } else {
            if (CGfxEngine* engine = GetObjectDrawEngine(); engine && o.pShapes) {
                engine->setColor(EaseColor(TRANSFUNC_LINEAR, o.clrStart, o.clrEnd, t));
                engine->setDrawMode(o.sDrawMode);
                engine->setShapeOffset(o.fShapeOfs);
                engine->setShapeRotation(static_cast<float>(o.sRotation), 0.0f);
                // sScale is a percentage: 150 draws at 1.5.
                engine->setShapeScale(static_cast<float>(o.sScale) / 100.0f);
                DrawShapeItem(engine, o.pShapes, o.animCounter.sCurrent, ScreenX(e->fX), ScreenY(e->fY));
            }
            // The particle moves even when there was no engine or image list to draw with.
            e->fX += static_cast<float>(ms) / 1000.0f * o.fSpeedX;
            e->fY += static_cast<float>(ms) / 1000.0f * o.fSpeedY;
            // A particle with this counter set is shown for a single frame.
            if (o.sCounters[0] != 0)
                e->bDeleteMark = 1;
        }
    }
    // Added at the end, so the first call works with the time the effect was created with.
    e->lEffectTime += ms;
}

void DrawOtaoExplosion(_OBJECT* e)
{
    if (!e)
        return;
    GfxMapShape* mesh = SquareMesh();
    const int32_t ms = FrameMs();
    // Here lEffectTime is a delay counted down, not a clock counted up as in DrawOtaoParticle.
    // What goes below 0 is not carried over: 30 with 16 ms frames gives 14, then -2, and the
    // explosion starts on the third call.
    if (e->lEffectTime > 0) {
        e->lEffectTime -= ms;
        return;
    }
    _OTAO& o = e->otao;
    o.lTimeAcc += ms;
    // A duration of 0 or less gives 1, which ends the explosion below before anything is drawn.
    const float t = e->sSubState > 0
                        ? std::max(0.0f, static_cast<float>(o.lTimeAcc) / static_cast<float>(e->sSubState))
                        : 1.0f;
    const uint32_t colour = EaseColor(o.sCounters[7], o.clrStart, o.clrEnd, t);
    // A percentage running from sCounters[2] to sCounters[3] along the curve in sCounters[6]; the
    // division by 100 follows at the draw.
    const float scale = o.sCounters[2] != o.sCounters[3]
                            ? TransFunc(o.sCounters[6], o.sCounters[2], o.sCounters[3], t)
                            : static_cast<float>(o.sCounters[2]);
    // Stands before the checks for server, mesh and engine, so the effect ends on machines that
    // cannot draw it.
    if (t >= 1.0f) {
        e->bDeleteMark = 1;
        return;
    }
    CGfxEngine* engine = GetObjectDrawEngine();
    if (IsDedicated() || !mesh || !engine)
        return;
    const float rotation =
        o.sCounters[0] != o.sCounters[1]
            ? TransFunc(TRANSFUNC_LINEAR, o.sCounters[0], static_cast<float>(o.sCounters[1]) + 0.999f, t)
            : static_cast<float>(o.sCounters[0]);
    // For explosions sRotation and sScale hold the first and last image, not an angle and a size.
    // The 0.999 gives the last image a share of the time despite the cut to a whole number: from 0
    // to 7 the value runs up to 7.999, so image 7 shows from about t = 0.875 on.
    const int32_t frame = o.sRotation != o.sScale
                              ? static_cast<int32_t>(TransFunc(TRANSFUNC_LINEAR, o.sRotation,
                                                               static_cast<float>(o.sScale) + 0.999f, t))
                              : o.sRotation;
    SetObjectDrawDepth(e);
    const auto count = static_cast<int32_t>(engine->commands().size());
    engine->setPipeMarks(count, count - 10);
    engine->setDrawMode(o.sDrawMode);
    engine->setShapeOffset(nullptr);
    engine->setShapeRotation(rotation, 0.0f);
    engine->setShapeScale(scale / 100.0f);
    engine->recordShapeFlag(false);
    engine->setColor(colour);
    const auto* frames = static_cast<const CGfxSet*>(o.pSprites);
    // The square mesh carries the image picked from pSprites, which must point to a CGfxSet or be
    // null. The view rectangle is cleared again after the draw so that it does not carry over to
    // the next shape.
    engine->setShapeViewRect(frames ? frames->get(frame) : nullptr);
    engine->drawShape(o.sCounters[5] != 0, mesh, ScreenX(e->fX), ScreenY(e->fY), false, true);
    engine->setShapeViewRect(nullptr);
}

void ProcessOtaoEffect(_OBJECT* e)
{
    if (!e)
        return;
    _OTAO& o = e->otao;
    // Stopped by its effect column (do_fx_stop).
    if (o.bEnd) {
        e->bDeleteMark = 1;
        return;
    }
    const int32_t dt = FrameMs();
    // At the end of the delay the image counter gets the excess time, and dt just below, so it
    // stays level with lEffectTime, which also gains dt in this call. A lifetime of 0 becomes 1 to
    // keep the division for fProgress possible.
    if (e->sState == 1 && e->lEffectTime >= o.timer1.period) {
        o.lEffectDuration = o.lLifetime != 0 ? o.lLifetime : 1;
        e->sState = 3;
        e->lEffectTime -= o.timer1.period;
        o.animCounter.advance(e->lEffectTime);
    }
    if (e->sState == 3)
        o.animCounter.advance(dt);
    // Taken before dt is added, so it shows the time at the start of the tick. With a delay of
    // 100, ticks of 40 and a lifetime of 200, the fourth call finds 120, keeps 20 and sets 0.1.
    if (o.lEffectDuration != 0)
        e->fProgress = static_cast<float>(e->lEffectTime) / static_cast<float>(o.lEffectDuration);
    e->lEffectTime += dt;
    const int16_t mode = o.sAttachMode;
    if (FollowsParent(mode)) {
        _OBJECT* parent = Parent(e);
        // An effect that follows a parent ends with it.
        if (!parent) {
            e->bDeleteMark = 1;
            return;
        }
        // The effect is shifted by the parent's movement rather than placed on it, which keeps its
        // own offset and the movement DrawOtaoEffect adds. If the parent goes from x 100 to 103,
        // an effect at 110 goes to 113. The remembered position has to be updated with each shift,
        // or the same step would be added again.
        if (parent->fX != o.fParentX || parent->fY != o.fParentY || parent->fHeight != o.fParentZ) {
            e->fX += parent->fX - o.fParentX;
            e->fY += parent->fY - o.fParentY;
            e->fHeight += parent->fHeight - o.fParentZ;
            o.fParentX = parent->fX;
            o.fParentY = parent->fY;
            o.fParentZ = parent->fHeight;
        }
        // These modes stay at height 0; this must follow the shift above, which would otherwise
        // raise them with the parent.
        if (mode == 4 || mode == 5)
            e->fHeight = 0.0f;
        if (mode == 10) {
            // Without a command group the effect stays where it is.
            if (const CCmdGroup* group = parent->cmdGroupMembership.pCmdGroup) {
                e->fX = static_cast<float>(CCmdGroup::getLastX(group));
                e->fY = static_cast<float>(CCmdGroup::getLastY(group));
            }
            o.fParentZ = 0.0f;
        }
        const int16_t dir = ParentDirection(mode, parent);
        // Only modes with a direction of their own get here; the others keep the angle they were
        // given.
        if (dir >= 0) {
            o.sRotation = static_cast<int16_t>(GetDir32Angle(dir));
            AttachEmitterToObject(static_cast<const CGfxSet*>(o.pSprites), e);
        }
    }
    int32_t threshold = 0, bonus = 0;
    DepthStep(threshold, bonus);
    // The bonus applies from the threshold upward: with a threshold of 50, a bonus of 100 and a
    // size of 10, height 49 gives 10 and height 50 gives 110. sObjHeight is the whole-number
    // height left by the last DrawOtaoEffect, which in turn reads this offset.
    e->sHeightDrawOffset = static_cast<int16_t>(e->sObjHeight < threshold ? o.sSize : o.sSize + bonus);
}

void DrawOtaoEffect(_OBJECT* e)
{
    if (!e)
        return;
    _OTAO& o = e->otao;
    if (IsDedicated()) {
        e->bDeleteMark = 1;
        return;
    }
    // An effect without a delay may be drawn while still in state 1, before its first
    // ProcessOtaoEffect tick has moved it to state 3.
    const bool drawn = e->sState == 3 || (e->sState == 1 && o.timer1.period < 1);
    if (!drawn)
        return;
    float t = e->fProgress;
    // Leaves before the movement at the end as well, so an effect with negative progress stays in
    // place.
    if (t < 0.0f)
        return;
    if (t > 1.0f) {
        if (o.cLoop == 0) {
            e->bDeleteMark = 1;
            return;
        }
        // A looping effect wraps its clock along with t, so the next tick goes on from there:
        // progress 1.25 with a duration of 400 becomes 0.25 and a time of 100.
        t = std::fmod(t, 1.0f);
        e->lEffectTime = static_cast<int32_t>(static_cast<float>(o.lEffectDuration) * t);
    }
    // clrMid stands last because of the order KeyValue uses: with three keys the colour goes from
    // clrStart to clrEnd at the middle point and ends on clrMid. The scale keys below follow the
    // same order.
    const uint32_t colourKeys[3] = {o.clrStart, o.clrEnd, o.clrMid};
    const uint32_t colour =
        KeyValue(o.bColorCount, o.bColorFlag, colourKeys, o.fColorMidPoint, t, 0u,
                 [](int16_t kind, uint32_t a, uint32_t b, float f) { return EaseColor(kind, a, b, f); });
    const float scaleKeys[3] = {o.fValStart, o.fValEnd, o.fValMid};
    const float scale =
        o.bValueCount == 0
            ? t
            : KeyValue(o.bValueCount, o.bValueFlag, scaleKeys, o.fValMidPoint, t, 0.0f,
                       [](int16_t kind, float a, float b, float f) { return TransFunc(kind, a, b, f); });
    CGfxEngine* engine = GetObjectDrawEngine();
    // Off screen only the drawing is skipped; the movement below still runs, so the effect can
    // come into view.
    if (engine && do_obj_isOnScreen(e, 0, kOnScreenBorder)) {
        SetObjectDrawDepth(e);
        do_fog_fadeWithParent(e);
        uint32_t faded = do_draw_fadeColor(colour, o.sDrawMode, e);
        if (faded == 0)
            faded = kNoColour;
        engine->setColor(faded);
        engine->setShapeScale(scale);
        const int16_t mode = o.sAttachMode;
        _OBJECT* parent = FollowsParent(mode) ? Parent(e) : nullptr;
        bool allowed = true;
        if (mode == 8 || mode == 9) {
            // In these two modes sScale is the second rotation angle; the size comes from the
            // scale keys.
            engine->setShapeRotation(o.sRotation, o.sScale);
        } else if (mode == 6 || mode == 7) {
            // The image is turned along the parent's flight velocity. Mode 6 adds the pitch, mode
            // 7 only the heading; without a parent there is no velocity and nothing is drawn.
            if (parent) {
                const float heading = GetAngleOfVector(parent->fFlightVel[0], parent->fFlightVel[1]);
                const float pitch =
                    GetAngleOfVector(parent->fFlightVel[2], 2.0f - parent->fFlightVel[1] / 2.0f);
                engine->setShapeRotation(heading, mode == 6 ? -pitch : 0.0f);
            } else {
                allowed = false;
            }
        } else {
            engine->setShapeRotation(o.sRotation, 0.0f);
        }
        float dx = 0.0f, dy = 0.0f;
        const float* offset = nullptr;
        if (FollowsParent(mode)) {
            if (parent) {
                float side = 0.0f, forward = 0.0f, height = 0.0f;
                // The parent's item row names the point; the clamp turns an out-of-range entry
                // into the nearest valid one.
                const int32_t point = std::clamp(g_ItemDb.getInt(parent->sGroup, COL_ATTACHMENT_POINT), 0, 2);
                EffectAttachmentPoint(parent, point, side, forward, height);
                const int16_t d = OffsetDirection(mode, parent);
                // Forward lies along d and side a quarter turn on, 8 of 32 steps. On screen the
                // map's y counts half and height goes up, so it is subtracted: where the cosine is
                // 1 and the sine 0, forward 10 with height 11.76 gives dx 0 and dy 5 - 10 = -5.
                const float cx = GetDir32Sin(d), cy = GetDir32Cos(d);
                const float px = GetDir32Sin(static_cast<int16_t>(d + 8)),
                            py = GetDir32Cos(static_cast<int16_t>(d + 8));
                dx = forward * cx + side * px;
                dy = (forward * cy + side * py) / 2.0f - height / kHeightToScreen;
                offset = o.fShapeOfs;
                // An inactive parent hides the effect without ending it, so it shows again once
                // the parent is active.
                if (parent->lAttrs3 & ATTR3_INACTIVE)
                    allowed = false;
            } else {
                allowed = false;
            }
        }
        if (e->fFogFade != 0.0f && !o.bHidden && allowed && o.pShapes) {
            // The flag is cleared for this one draw and set again only if it was set before;
            // leaving it cleared would change the draws that follow.
            const bool lowered = e->sHeightDrawOffset > 127 && engine->testFlags(kEngineFlagLowDepth);
            if (lowered)
                engine->clearFlags(kEngineFlagLowDepth);
            engine->setShapeOffset(offset);
            const ObjectViewRect cam = Camera();
            const auto sx = static_cast<int32_t>(e->fX + dx - static_cast<float>(cam.x));
            const auto sy =
                static_cast<int32_t>(e->fY + dy - e->fHeight / kHeightToScreen - static_cast<float>(cam.y));
            engine->drawShapeListItem(o.pShapes, o.animCounter.sCurrent, sx, sy);
            if (lowered)
                engine->setFlags(kEngineFlagLowDepth);
        }
        // Outside the inner test, because the scale was set even when nothing was drawn and must
        // not reach later shapes.
        engine->setShapeScale(1.0f);
    }
    // Movement goes by drawn frames in units a second and adds to the shift by the parent.
    // sObjHeight is renewed here for the depth test of the next ProcessOtaoEffect.
    const float s = static_cast<float>(FrameMs()) / 1000.0f;
    e->fX += s * o.fSpeedX;
    e->fY += s * o.fSpeedY;
    e->fHeight += s * o.fSpeedZ;
    e->sObjHeight = static_cast<int16_t>(e->fHeight);
}

void InstallEffectObjects()
{
    RegisterHandlerRoutine("DrawOtaoRect", &DrawOtaoRect);
    RegisterHandlerRoutine("DrawOtaoFrame", &DrawOtaoFrame);
    RegisterHandlerRoutine("DrawOtaoText", &DrawOtaoText);
    RegisterHandlerRoutine("DrawOtaoSpark", &DrawOtaoSpark);
    RegisterHandlerRoutine("DrawOtaoParticle", &DrawOtaoParticle);
    RegisterHandlerRoutine("DrawOtaoExplosion", &DrawOtaoExplosion);
    RegisterHandlerRoutine("ProcessOtaoEffect", &ProcessOtaoEffect);
    RegisterHandlerRoutine("DrawOtaoEffect", &DrawOtaoEffect);
    RegisterHandlerRoutine("DrawEffectAnimation", &DrawEffectAnimation);
    EffectRoutines& r = GetEffectRoutines();
    // The table is indexed by the low byte of the kind, so two kinds sharing a low byte would
    // overwrite each other. Several kinds share a routine and differ only in the values stored in
    // the effect.
    r.builtinDraw[OTAO_SPARK & 0xff] = &DrawOtaoSpark;
    r.builtinDraw[OTAO_RECT & 0xff] = &DrawOtaoRect;
    r.builtinDraw[OTAO_FADINGFRAME & 0xff] = &DrawOtaoFadingFrame;
    r.builtinDraw[OTAO_FRAME & 0xff] = &DrawOtaoFrame;
    r.builtinDraw[OTAO_TEXT & 0xff] = &DrawOtaoText;
    r.builtinDraw[OTAO_LINE & 0xff] = &DrawOtaoLine;
    r.builtinDraw[OTAO_SMOKE & 0xff] = &DrawOtaoParticle;
    r.builtinDraw[OTAO_BIGEXPLOSION & 0xff] = &DrawOtaoExplosion;
    r.builtinDraw[OTAO_WHITECIRCLE & 0xff] = &DrawOtaoParticle;
    r.builtinDraw[OTAO_DIRSPARK & 0xff] = &DrawOtaoSpark;
    r.builtinDraw[OTAO_LITTLEEXPLOSION & 0xff] = &DrawOtaoExplosion;
    r.builtinDraw[OTAO_CIRCLE & 0xff] = &DrawOtaoCircle;
    r.builtinDraw[OTAO_SHOCKWAVE & 0xff] = &DrawOtaoParticle;
    r.typeProcess = &ProcessOtaoEffect;
    r.typeDraw = &DrawOtaoEffect;
}

} // namespace km
