// Emitters and particle emitters.
#include "objects/effects/Emitters.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "net/NetMessages.h"
#include "objects/effects/AnimStates.h"
#include "objects/ops/DefaultTickHooks.h"
#include "objects/effects/EffectActions.h"
#include "objects/effects/Effects.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace km {

// Runs the timed, trail and one-shot effect emitters of objects, in two parallel families: plain
// emitters cast effect columns, particle emitters build fragments for an installed spawn hook.
// Starting a slot stores a run value in the object's flag; the process functions then visit the
// non-zero flags each tick, emit by elapsed time or by distance moved, and count the flag down.
// Item data columns in the object's row describe what each slot emits. The rate factor scales
// emission in both families but not run times. Trail casts also pass age and height through the
// spawner's globals, which are set just before a cast and cleared after it.
float gEmitterRateFactor = 1.0f;

namespace {

// Slots count from 1, so slot 1 is column 283 and slot 12 is column 462. The per-object flags and
// counters are indexed by slot, so reordering entries changes which emitter a slot number means.
constexpr int16_t kEmitterColumns[kEmitterSlots] = {283, 291, 290, 289, 288, 287, 286, 285, 284, 282, 461, 462};
// One row per particle slot, holding its columns A, B, C and D. The first column alone identifies
// the slot. The numbers are not consecutive in the fourth row, so the others can't be computed
// from the first.
constexpr int16_t kPemColumns[kPemSlots][4] = {
    {511, 512, 513, 514}, {515, 516, 517, 518}, {519, 520, 521, 522}, {543, 547, 546, 545}, {544, 548, 549, 550}};

EmitterHooks s_hooks;

// Falls back to party 0 while no network services are installed.
int16_t LocalParty()
{
    const NetServices* s = GetNetServices();
    return s ? s->localParty() : int16_t(0);
}

// A random integer in [-s, s) in steps of two; 0 for a spread of 0 or less.
int32_t Jitter(int32_t spread)
{
    // A spread of 5 gives -5, -3, -1, 1 or 3. The guard also keeps the modulo from dividing by
    // zero.
    return spread > 0 ? DrawRand() % spread * 2 - spread : 0;
}

// A random integer from -s to s; 0 for a spread of 0 or less.
int32_t Spread(int32_t spread)
{
    // A spread of 5 gives every integer from -5 to 5. The 64-bit product keeps 2 * spread + 1 from
    // overflowing for large spreads.
    return spread > 0 ? static_cast<int32_t>(DrawRand() % (2 * int64_t{spread} + 1)) - spread : 0;
}

// Element 0, or a value between elements 0 and 1 when they differ (the drawing sequence).
float RandomFloat(const CItemDbCell* cell)
{
    if (!cell)
        return 0.0f;
    const float a = cell->getFloat(0);
    if (cell->getCount() <= 1)
        return a;
    const float b = cell->getFloat(1);
    // Dividing 0..999 by 999 makes both ends reachable. Equal ends return early and draw nothing,
    // so they don't advance the random sequence.
    return b == a ? a : a + (b - a) * static_cast<float>(DrawRand() % 1000) / 999.0f;
}

const CItemDbCell* Sub(const CItemDbCell* cell, int16_t index)
{
    return cell ? cell->getElement(index) : nullptr;
}

// Lets a data field be either a list or a plain number: a plain 7 reads as 7 for element 0 and as
// 0 for later elements. A jitter given as one number therefore applies to x and leaves y at 0.
int32_t SubInt(const CItemDbCell* cell, int16_t index, int16_t element)
{
    const CItemDbCell* sub = Sub(cell, index);
    if (sub)
        return sub->getInt(element);
    return element == 0 && cell ? cell->getInt(index) : 0;
}

// Counterpart of SubInt: a plain number counts as a list of one, and an index past the end as 0.
int32_t SubCount(const CItemDbCell* cell, int16_t index)
{
    const CItemDbCell* sub = Sub(cell, index);
    return sub ? sub->getCount() : (cell && cell->getCount() > index ? 1 : 0);
}

// Posts the change to the network on the host and does nothing elsewhere. Start values travel as
// 16 bits, so they must lie within -32768..32767 to arrive unchanged; the stop messages carry no
// value.
template <int16_t Id>
void Record(const _OBJECT* obj, int16_t column, int32_t value)
{
    if (!ObjIsHost())
        return;
    NetMsg<Id> msg;
    msg.objNr = obj->sObjNr;
    msg.column = column;
    if constexpr (Id == NETMSG_EMITTER_START || Id == NETMSG_PEMITTER_START)
        msg.value = static_cast<int16_t>(value);
    net_post(msg);
}

void StartSlot(int32_t& flag, _cyclicCounter& counter, float& carry, int32_t period, int32_t value)
{
    // A slot that already runs takes the new run value but keeps its counter and trail carry, so
    // repeated starts don't disturb the emission rhythm.
    if (flag != 0) {
        flag = value;
        return;
    }
    flag = value;
    counter.init(period, true);
    counter.paused = false;
    carry = 0.0f;
}

void StopSlot(int32_t& flag, _cyclicCounter& counter)
{
    flag = 0;
    counter.reset();
}

// Run values above 0 count down; below 0 the slot stops.
void CountDown(int32_t& flag, _cyclicCounter& counter, int32_t ms)
{
    if (flag <= 0)
        return;
    // With 40 ms frames a value of 100 goes to 60, then 20, then -20, where the slot stops.
    // Setting it back to 0 matters: a negative flag left behind would count as running without a
    // time limit, and -2 as a single burst of a particle emitter.
    flag -= ms;
    if (flag < 0)
        StopSlot(flag, counter);
}

// The offset of the direction mode: the layer channel of the drive (1) or aim (2) direction.
void DirectionOffset(const _OBJECT* obj, int32_t mode, float& x, float& y)
{
    x = y = 0.0f;
    if (mode != 1 && mode != 2)
        return;
    const int32_t channel = mode == 1 ? do_anim_findLayerChannelA(obj) : do_anim_findLayerChannelB(obj);
    float z = 0.0f;
    do_anim_getChannelOffset(channel, obj, mode == 1 ? obj->sDDir : obj->sADir, x, y, z);
    // Callers take a flat offset, so the channel's height is folded into y: a z of 11.76 moves the
    // point by -10 in y.
    y -= z / 1.176f;
}

int16_t DirectionOf(const _OBJECT* obj, int32_t mode)
{
    return mode == 1 ? obj->sDDir : mode == 2 ? obj->sADir : int16_t(0);
}

// One timed emission at (x, y): each fire-position entry, last first, casts the effect column.
void EmitAt(_OBJECT* obj, const CItemDbCell* column, float x, float y)
{
    // Elements of an emitter column used here: 2 lists the fire positions, 3 is the direction
    // mode, 4 the x and y jitter, 5 the effect column to cast.
    const int16_t effectColumn = static_cast<int16_t>(column->getInt(5));
    const int32_t mode = column->getInt(3);
    float bx = 0.0f, by = 0.0f;
    DirectionOffset(obj, mode, bx, by);
    const int32_t sx = SubInt(column, 4, 0), sy = SubInt(column, 4, 1);
    const int32_t entries = SubCount(column, 2);
    for (int32_t i = entries - 1; i >= 0; --i) {
        const int32_t slot = SubInt(column, 2, static_cast<int16_t>(i));
        // The override is filled in again for each entry, with fresh jitter, before the cast that
        // uses it.
        gFxCastOverride.hasOrigin = true;
        gFxCastOverride.x = x + bx + static_cast<float>(Jitter(sx));
        gFxCastOverride.y = y + by + static_cast<float>(Jitter(sy));
        gFxCastOverride.fireSlot = slot;
        gFxCastOverride.direction = DirectionOf(obj, mode);
        do_fx_start(obj, effectColumn, false);
    }
    // Without this, later casts that have nothing to do with the emitter would inherit the last
    // origin, slot and direction.
    ClearFxCastOverride();
}

float ObjectX(const _OBJECT* obj)
{
    return obj->fX + static_cast<float>(obj->sOffsetX);
}

float ObjectY(const _OBJECT* obj)
{
    return obj->fY + static_cast<float>(obj->sOffsetY);
}

// Trail points along the frame's motion; the callback gets each point (last first) and its age
// offset. Nothing when the object did not move or the spacing is 0 or less.
template <class F> void TrailPoints(_OBJECT* obj, int32_t mode, float spacing, float& carry, int32_t ms, F cast)
{
    // The negated comparison rejects a NaN factor as well as 0 and below, before the division.
    if (obj->lnMove.length() <= 0.0f || !(gEmitterRateFactor > 0.0f))
        return;
    // A higher rate packs the points closer: a spacing of 10 at factor 2 gives a point every 5
    // units.
    const float step = spacing / gEmitterRateFactor;
    if (!(step > 0.0f))
        return;
    // Static, so there is one buffer per callback type. A cast must not start the same kind of
    // trail again, since the loop below is still reading the points.
    static float points[3 * kMaxTrailPoints];
    const int32_t n = mode == 1 ? obj->lnMove.samplePointsIso(step, carry, points, 3 * kMaxTrailPoints)
                                : obj->lnMove.samplePoints(step, carry, points, 3 * kMaxTrailPoints);
    for (int32_t k = n - 1; k >= 0; --k) {
        // Spreads the births over the frame, each in the middle of its share: with 40 ms and 4
        // points the ages run from -5 for the last point to -35 for the first. The divisions are
        // integer, so with more points than milliseconds each age is -ms. With no points the loop,
        // and so the division, is skipped.
        const int32_t age = ms / n * k + ms / n / 2 - ms;
        cast(points[3 * k], points[3 * k + 1], points[3 * k + 2], age);
    }
}

// The object's height at a trail point becomes the effect's height offset.
void CastTrailPoint(_OBJECT* obj, const CItemDbCell* column, float x, float y, float z, int32_t age)
{
    gEffectAgeOffset = age;
    gEffectOffsetZ = z - obj->fHeight;
    EmitAt(obj, column, x + static_cast<float>(obj->sOffsetX), y + static_cast<float>(obj->sOffsetY));
    // Both globals apply to the next effects made, whoever makes them, so they must go back to 0
    // here.
    gEffectAgeOffset = 0;
    gEffectOffsetZ = 0.0f;
}

// The particle kind: a weighted pick among column C's records of eight.
int32_t PickParticle(const CItemDbCell* c, int32_t records)
{
    if (records <= 1)
        return 0;
    int64_t total = 0;
    for (int32_t i = 0; i < records; ++i)
        total += c->getInt(static_cast<int16_t>(8 * i));
    if (total <= 0)
        return 0;
    // With weights 3 and 1 the draw is 0..3: 0 to 2 pick the first record; 3 has 3 subtracted,
    // leaving 0, and picks the second. A single record returns above without using a random
    // number.
    int64_t r = DrawRand() % total;
    for (int32_t i = 0; i < records; ++i) {
        const int32_t w = c->getInt(static_cast<int16_t>(8 * i));
        if (w > r)
            return i;
        r -= w;
    }
    return 0;
}

void NormalizeDir(float d[3])
{
    // A zero vector stays zero, so such a fragment starts at the centre.
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (l > 0.0f)
        for (int i = 0; i < 3; ++i)
            d[i] /= l;
}

} // namespace

// Holds the fragment spawn hook; until it is set, do_pem_spawn makes nothing.
EmitterHooks& GetEmitterHooks()
{
    return s_hooks;
}

int16_t GetEmitterColumn(int32_t slot)
{
    // Slots outside the table give column 0, which GetEmitterSlot maps to -1, so a bad slot number
    // ends as a no-op in start, stop and strobe.
    return slot >= 1 && slot <= kEmitterSlots ? kEmitterColumns[slot - 1] : int16_t(0);
}

int32_t GetEmitterSlot(int16_t column)
{
    for (int32_t i = 0; i < kEmitterSlots; ++i)
        if (kEmitterColumns[i] == column)
            return i + 1;
    return -1;
}

int16_t GetPemColumn(int32_t slot, int32_t which)
{
    return slot >= 1 && slot <= kPemSlots && which >= 0 && which < 4 ? kPemColumns[slot - 1][which] : int16_t(0);
}

int32_t GetPemSlot(int16_t column)
{
    for (int32_t i = 0; i < kPemSlots; ++i)
        if (kPemColumns[i][0] == column)
            return i + 1;
    return -1;
}

// An object hidden from foes still emits for players whose party isn't hostile to its own. Both
// process functions check this first, so for a hostile viewer the run values don't count down
// either.
bool EmitsForLocalPlayer(const _OBJECT* obj)
{
    return !(obj->lAttrs3 & ATTR3_INVISIBLEFORFOE) || !IsPartyRelationHostile(obj->sParty, LocalParty());
}

// Column element 1 is the counter's period here; in the trail modes do_emit_process reads the same
// element as the point spacing. The start is recorded even if the slot already runs, so a changed
// run value is sent too.
void do_emit_start(int16_t column, _OBJECT* obj, int32_t value)
{
    const int32_t slot = GetEmitterSlot(column);
    if (!obj || slot < 0)
        return;
    Record<NETMSG_EMITTER_START>(obj, column, value);
    StartSlot(obj->aEmitFlag[slot], obj->aEmitCounter[slot], obj->aEmitTrailCarry[slot - 1],
              g_ItemDb.getInt(obj->sGroup, column, 1), value);
}

void do_emit_stop(_OBJECT* obj, int16_t column)
{
    const int32_t slot = GetEmitterSlot(column);
    // A stopped slot returns before recording, so repeated stops send no messages.
    if (!obj || slot < 0 || obj->aEmitFlag[slot] == 0)
        return;
    Record<NETMSG_EMITTER_STOP>(obj, column, 0);
    StopSlot(obj->aEmitFlag[slot], obj->aEmitCounter[slot]);
}

bool do_emit_isRunning(int16_t column, const _OBJECT* obj)
{
    const int32_t slot = GetEmitterSlot(column);
    return obj && slot > 0 && obj->aEmitFlag[slot] != 0;
}

void do_pem_start(int16_t column, _OBJECT* obj, int32_t value)
{
    const int32_t slot = GetPemSlot(column);
    if (!obj || slot < 0)
        return;
    Record<NETMSG_PEMITTER_START>(obj, column, value);
    // Flags and counters are indexed by the slot itself, the trail carries by slot - 1.
    StartSlot(obj->aPemFlag[slot], obj->aPemCounter[slot], obj->aPemTrailCarry[slot - 1],
              g_ItemDb.getInt(obj->sGroup, column, 1), value);
}

void do_pem_stop(_OBJECT* obj, int16_t column)
{
    const int32_t slot = GetPemSlot(column);
    if (!obj || slot < 0 || obj->aPemFlag[slot] == 0)
        return;
    Record<NETMSG_PEMITTER_STOP>(obj, column, 0);
    StopSlot(obj->aPemFlag[slot], obj->aPemCounter[slot]);
}

bool do_pem_isRunning(int16_t column, const _OBJECT* obj)
{
    const int32_t slot = GetPemSlot(column);
    return obj && slot > 0 && obj->aPemFlag[slot] != 0;
}

// Casts a burst at once without touching the slot's flag or counter, so a running emitter isn't
// disturbed.
void do_emit_strobe(int16_t column, int32_t count, _OBJECT* obj)
{
    if (!obj || GetEmitterSlot(column) < 0)
        return;
    if ((obj->lAttrs3 & ATTR3_INVISIBLEFORFOE) && IsMapCellFree(obj->sParty, LocalParty()))
        return;
    const CItemDbCell* cell = g_ItemDb.getCell(obj->sGroup, column);
    // The scaled count is cut to a whole number: 3 at factor 0.5 is 1.5 and casts once, 1 at the
    // same factor casts nothing.
    const float times = static_cast<float>(count) * gEmitterRateFactor;
    if (!cell || !(times >= 1.0f))
        return;
    // The limit is applied before the conversion, because a float too large for int32_t has no
    // defined result.
    const int32_t n = times < 100000.0f ? static_cast<int32_t>(times) : 100000;
    for (int32_t i = 0; i < n; ++i)
        EmitAt(obj, cell, ObjectX(obj), ObjectY(obj));
}

void do_emit_process(_OBJECT* obj, int32_t ms)
{
    if (!obj || !EmitsForLocalPlayer(obj))
        return;
    for (int32_t slot = 1; slot <= kEmitterSlots; ++slot) {
        int32_t& flag = obj->aEmitFlag[slot];
        if (flag == 0)
            continue;
        const int16_t columnNr = GetEmitterColumn(slot);
        const CItemDbCell* column = g_ItemDb.getCell(obj->sGroup, columnNr);
        if (column) {
            const int32_t mode = column->getInt(0);
            if (mode == 0) {
                // The rate factor stretches the time fed to the counter: 20 ms at factor 2
                // advances it by 40. The clamp keeps the conversion to an integer in range.
                const float scaled = static_cast<float>(ms) * gEmitterRateFactor;
                const int32_t passed = obj->aEmitCounter[slot].advance(
                    scaled > 0.0f ? static_cast<int32_t>(std::min(scaled, 1.0e9f)) : 0);
                for (int32_t p = 0; p < passed; ++p)
                    EmitAt(obj, column, ObjectX(obj), ObjectY(obj));
            } else if (mode == 1 || mode == 2) {
                TrailPoints(obj, mode, column->getFloat(1), obj->aEmitTrailCarry[slot - 1], ms,
                            [&](float x, float y, float z, int32_t age) { CastTrailPoint(obj, column, x, y, z, age); });
            }
        }
        // Uses the real frame time, so the rate factor doesn't shorten a run. It stands outside
        // the column check, so a slot whose row lacks the column still expires.
        CountDown(flag, obj->aEmitCounter[slot], ms);
    }
}

// Builds one ring or arc of fragments at each listed emitter point. Column A gives the points,
// offset and spread, B the count, radius, shape and angles, C the particle records of eight
// values, D an optional direction blend. The y values here are in doubled units: the object's y is
// doubled below, and callers must double extraY themselves.
void do_pem_spawn(_OBJECT* obj, int32_t slot, float directionAngle, float extraX, float extraY, float extraZ)
{
    const auto& spawn = s_hooks.do_fragment_spawn;
    if (!obj || !spawn)
        return;
    const int16_t row = obj->sGroup;
    const CItemDbCell* a = g_ItemDb.getCell(row, GetPemColumn(slot, 0));
    const CItemDbCell* b = g_ItemDb.getCell(row, GetPemColumn(slot, 1));
    const CItemDbCell* c = g_ItemDb.getCell(row, GetPemColumn(slot, 2));
    const CItemDbCell* d = g_ItemDb.getCell(row, GetPemColumn(slot, 3));
    if (!a || !b || !c)
        return;
    const float rate = gEmitterRateFactor > 0.0f ? gEmitterRateFactor : 0.0f;
    const float counted = static_cast<float>(b->getInt(3)) * rate;
    // A count of 10 at rate 0.25 gives 2 fragments; a result below 1 gives none, and 10000 is the
    // ceiling.
    const int32_t n = counted >= 1.0f ? static_cast<int32_t>(std::min(counted, 10000.0f)) : 0;
    if (n == 0)
        return;
    const int32_t sx = SubInt(a, 5, 0), sy = SubInt(a, 5, 1);
    const float baseX = ObjectX(obj), baseY = ObjectY(obj) * 2.0f, baseZ = obj->fHeight;
    const CItemDbCell* offset = Sub(a, 3);
    const float ox = offset ? offset->getFloat(0) : 0.0f, oy = offset ? offset->getFloat(1) : 0.0f,
                oz = offset ? offset->getFloat(2) : 0.0f;
    const auto& pointSet = GetObjectHooks().types.pointSet;
    const std::span<const TypePoint> points = pointSet ? pointSet(row, "emitterDps") : std::span<const TypePoint>{};
    int32_t s = SubInt(b, 2, 0), e = SubInt(b, 2, 1);
    int32_t step;
    // An arc of 0 to 0 means the full circle. It is divided by n, since 360 would repeat the first
    // angle: 8 fragments stand 45 degrees apart.
    if (s == 0 && e == 0) {
        e = 360;
        step = (e - s) / n;
    } else {
        // An arc divides by n - 1 so that both ends get a fragment: -30 to 30 with 4 fragments
        // gives -30, -10, 10 and 30. The integer step can fall short of the end when it doesn't
        // divide evenly.
        step = n >= 2 ? (e - s) / (n - 1) : (e - s) / n;
    }
    const int32_t radius = b->getInt(0);
    const int32_t shape = b->getInt(1);
    const int32_t jitterLow = SubInt(b, 4, 0), jitterHigh = SubInt(b, 4, 1);
    // Requiring high above low keeps the modulo below from being zero or negative. Otherwise the
    // low value serves as a fixed offset.
    const bool jitterRange = SubCount(b, 4) >= 2 && jitterHigh > jitterLow;
    const float blend = d ? d->getFloat(0) : 0.0f;
    const int32_t records = c->getCount() / 8;
    const int32_t entries = SubCount(a, 2);
    const float turn = 360.0f - directionAngle;
    for (int32_t i = entries - 1; i >= 0; --i) {
        const int32_t index = SubInt(a, 2, static_cast<int16_t>(i));
        // An index outside the type's point set falls back to a default point instead of reading
        // past the span.
        const TypePoint v = index >= 0 && static_cast<size_t>(index) < points.size() ? points[static_cast<size_t>(index)]
                                                                                   : TypePoint{};
        const float vx = v.x / 10.0f, vy = v.y / 10.0f;
        // Point coordinates are in tenths and turn with the direction: at 90 degrees the point
        // (10, 0) becomes the offset (0, -1).
        const float px = baseX + vx * CosDeg(turn) - vy * SinDeg(turn) + ox + extraX;
        const float py = baseY + vx * SinDeg(turn) + vy * CosDeg(turn) + oy + extraY;
        const float pz = baseZ + v.z / 10.0f + oz + extraZ;
        int32_t running = s;
        for (int32_t k = 0; k < n; ++k, running += step) {
            const int32_t record = PickParticle(c, records);
            const auto rec = [&](int16_t e2) { return static_cast<int16_t>(8 * record + e2); };
            // The high end is excluded: 5 and 15 give 5 to 14.
            const int32_t jitter = jitterRange ? jitterLow + static_cast<int32_t>(DrawRand() % (jitterHigh - jitterLow))
                                               : jitterLow;
            const float a0 = static_cast<float>(jitter) + directionAngle + static_cast<float>(running);
            float angle = a0;
            float scale = 1.0f;
            if (blend > 0.0f) {
                const float r = RandomFloat(Sub(d, 1));
                // Mixes unit vectors instead of degrees, so angles on either side of 0 blend
                // correctly: 350 and 10 at a blend of 0.5 give 0, not 180.
                const float bx = (1.0f - blend) * SinDeg(a0) + blend * SinDeg(r);
                const float by = (1.0f - blend) * CosDeg(a0) + blend * CosDeg(r);
                angle = GetAngleOfVector(bx, by);
                // A negative result is not used as an angle; the unblended one stands in.
                if (angle < 0.0f)
                    angle = a0;
                // The start ring shrinks as the blend grows: a radius of 20 at a blend of 0.25
                // starts at 15, and a blend of 1 starts at the centre.
                scale = 1.0f - blend;
            }
            FragmentSpawn f;
            f.row = static_cast<int16_t>(c->getInt(rec(1)));
            float offX = SinDeg(a0) * scale * static_cast<float>(radius);
            float offY = CosDeg(a0) * scale * static_cast<float>(radius);
            float offZ = 0.0f;
            const float sum = std::fabs(offX) + std::fabs(offY);
            if (shape == 1 && sum > 0.0f) {
                // Puts the start on a diamond where |x| + |y| equals the radius: at 45 degrees and
                // radius 10 the offset is (5, 5). Dividing by the sum also cancels the blend's
                // shrinking.
                offX /= sum, offY /= sum;
                offX *= static_cast<float>(radius), offY *= static_cast<float>(radius);
            } else if (shape == 2) {
                offX *= sum, offY *= sum;
            } else if (shape == 3) {
                f.shape3 = true;
                // For this shape record element 6 is an elevation range, while the other shapes
                // read it as the tilt.
                const CItemDbCell* tilt = Sub(c, rec(6));
                if (tilt && tilt->getCount() > 0) {
                    const float elevation = RandomFloat(tilt);
                    const float azimuth = static_cast<float>(DrawRand() % 360);
                    f.dir[0] = CosDeg(elevation) * SinDeg(azimuth);
                    f.dir[1] = CosDeg(elevation) * CosDeg(azimuth);
                    f.dir[2] = SinDeg(elevation);
                } else {
                    // Without an elevation range the direction is random with z from 0 to 1, so it
                    // never points downwards.
                    f.dir[0] = static_cast<float>(DrawRand() % 2001 - 1000) / 1000.0f;
                    f.dir[1] = static_cast<float>(DrawRand() % 2001 - 1000) / 1000.0f;
                    f.dir[2] = static_cast<float>(DrawRand() % 1001) / 1000.0f;
                }
                NormalizeDir(f.dir);
                offX = f.dir[0] * static_cast<float>(radius);
                offY = f.dir[1] * static_cast<float>(radius);
                offZ = f.dir[2] * static_cast<float>(radius);
            }
            f.x = px + offX + static_cast<float>(Spread(sx));
            f.y = py + offY + static_cast<float>(Spread(sy));
            f.z = pz + offZ;
            // Like the fields after it, the speed may be a list, giving a random value between its
            // first two elements, or a plain number, which is read directly.
            f.speed = RandomFloat(Sub(c, rec(2)) ? Sub(c, rec(2)) : nullptr);
            if (!Sub(c, rec(2)))
                f.speed = c->getFloat(rec(2));
            f.value3 = Sub(c, rec(3)) ? RandomFloat(Sub(c, rec(3))) : c->getFloat(rec(3));
            f.value4 = c->getFloat(rec(4));
            f.value7 = c->getInt(rec(7));
            if (f.shape3) {
                // The direction is already in dir, so the angle fields get fixed values instead of
                // the ring angle and the record's elements 5 and 6.
                f.angle = 1.0f;
                f.vertical = 0.0f;
                f.tilt = 1.0f;
            } else {
                f.angle = angle;
                f.vertical = Sub(c, rec(5)) ? RandomFloat(Sub(c, rec(5))) : c->getFloat(rec(5));
                f.tilt = Sub(c, rec(6)) ? RandomFloat(Sub(c, rec(6))) : c->getFloat(rec(6));
            }
            spawn(f);
        }
    }
}

void do_pem_process(_OBJECT* obj, int32_t ms)
{
    if (!obj || !EmitsForLocalPlayer(obj))
        return;
    for (int32_t slot = 1; slot <= kPemSlots; ++slot) {
        int32_t& flag = obj->aPemFlag[slot];
        if (flag == 0)
            continue;
        const CItemDbCell* a = g_ItemDb.getCell(obj->sGroup, GetPemColumn(slot, 0));
        if (a) {
            const int32_t dirMode = a->getInt(4);
            const float angle = Dir32ToDegrees(DirectionOf(obj, dirMode));
            float bx = 0.0f, by = 0.0f;
            DirectionOffset(obj, dirMode, bx, by);
            const int32_t mode = a->getInt(0);
            // A run value of -2 is a single burst: it spawns once whatever the mode, and the slot
            // is stopped below in the same tick.
            if (flag == -2) {
                do_pem_spawn(obj, slot, angle, bx, by * 2.0f, 0.0f);
            } else if (mode == 0) {
                const float scaled = static_cast<float>(ms) * gEmitterRateFactor;
                const int32_t passed = obj->aPemCounter[slot].advance(
                    scaled > 0.0f ? static_cast<int32_t>(std::min(scaled, 1.0e9f)) : 0);
                for (int32_t p = 0; p < passed; ++p)
                    do_pem_spawn(obj, slot, angle, bx, by * 2.0f, 0.0f);
            } else if (mode == 1 || mode == 2) {
                TrailPoints(obj, mode, a->getFloat(1), obj->aPemTrailCarry[slot - 1], ms,
                            [&](float x, float y, float z, int32_t) {
                                // do_pem_spawn adds the object's own position, so the trail point
                                // is passed relative to it, with y doubled: a point at y 97 behind
                                // an object at 100 gives -6. The age offset of the trail isn't
                                // used for particles.
                                do_pem_spawn(obj, slot, angle, x - obj->fX + bx, (y - obj->fY) * 2.0f + by * 2.0f,
                                             z - obj->fHeight);
                            });
            }
        }
        // Stops the burst even when column A is missing, so it can't stay pending.
        if (flag == -2)
            StopSlot(flag, obj->aPemCounter[slot]);
        else
            CountDown(flag, obj->aPemCounter[slot], ms);
    }
}

// Connects the emitters to the object model and the tick. Those hooks speak in slot numbers while
// the functions above take columns, so the lambdas translate; the row argument of the two slot
// lookups is ignored.
void InstallEmitters()
{
    ObjectLaterHooks& later = GetObjectHooks().later;
    later.GetEmitterSlot = [](int16_t, int16_t column) { return GetEmitterSlot(column); };
    later.GetPemSlot = [](int16_t, int16_t column) { return GetPemSlot(column); };
    later.do_emit_start = [](_OBJECT* obj, int32_t slot, int32_t value) { do_emit_start(GetEmitterColumn(slot), obj, value); };
    later.do_emit_stop = [](_OBJECT* obj, int32_t slot) { do_emit_stop(obj, GetEmitterColumn(slot)); };
    later.do_emit_isRunning = [](_OBJECT* obj, int32_t slot) { return do_emit_isRunning(GetEmitterColumn(slot), obj); };
    later.do_emit_strobe = [](_OBJECT* obj, int32_t slot, int16_t count) {
        do_emit_strobe(GetEmitterColumn(slot), count, obj);
    };
    later.do_pem_start = [](_OBJECT* obj, int32_t slot, int32_t value) { do_pem_start(GetPemColumn(slot, 0), obj, value); };
    later.do_pem_stop = [](_OBJECT* obj, int32_t slot) { do_pem_stop(obj, GetPemColumn(slot, 0)); };
    later.do_pem_isRunning = [](_OBJECT* obj, int32_t slot) { return do_pem_isRunning(GetPemColumn(slot, 0), obj); };
    DefaultTickHooks& tick = GetDefaultTickHooks();
    // The frame time is read at each call, so the hooks follow the current frame instead of the
    // value at installation.
    tick.do_emit_process = [](_OBJECT* obj) { do_emit_process(obj, g_lFrameTicks); };
    tick.do_pem_process = [](_OBJECT* obj) { do_pem_process(obj, g_lFrameTicks); };
    SetEmitterRateFactorHook([](float factor) { gEmitterRateFactor = factor; });
}

} // namespace km
