// The default process of shots: waiting for launch, flight by kind, hits along the motion line by
// hit mode, the shield impact at the end of a straight flight, and the shot's per-tick steps.
#include "objects/tick/ShotProcess.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDbConstView.h"
#include "objects/ops/CombatHooks.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/EventLines.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/ShotFlight.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Runs one shot for one tick: do_obj_processByState holds it while it waits for launch, otherwise
// Fly moves it by its kind and tests the step it covered. A blocker on the way ends the step
// first; after that come the hits on the shot's collection 0 by hit mode, then a shield search for
// some straight kinds whose delete mark is new. Flight positions and the motion line carry a
// doubled y, which is halved before it is handed on as a map position.
constexpr float kLineExtension = 10.0f;
constexpr float kMinFirstHitRadius = 32.0f;
constexpr float kFirstHitMargin = 50.0f;
constexpr float kPassingMargin = 8.0f;
constexpr float kShieldReach = 256.0f;
constexpr float kScreenLift = 1.176f;
constexpr int16_t ROW_SHOT_BLOCKER = 472;
constexpr int16_t kBlockerArmour = 105;
constexpr int32_t REQUEST_BLOCKS_SHOT = 62;
// Shot type columns (the weapon figures' names sit beside the default tick's in another header).
constexpr int16_t COL_SHOT_GPE4_COUNT = 128; // value 0
constexpr int16_t COL_HIT_MODE = 138;
constexpr int16_t COL_TARGET_CLASS = 467;

template <typename F> void Call(const F& f, _OBJECT* obj)
{
    if (f)
        f(obj);
}

// The motion line from a to b (y doubled), lengthened at both ends.
struct Segment
{
    float a[3];
    float b[3];

    // The parameter of the point closest to p (y doubled), and that point.
    float closest(const float p[3], float out[3]) const
    {
        // The parameter is not clamped, so callers have to reject values outside 0 to 1. For a
        // line from (0, 0, 0) to (100, 0, 0) and p at (30, 40, 0) it is 3000 / 10000 = 0.3; a line
        // without length gives 0 and its start.
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        float t = 0.0f;
        if (dd > 0.0f)
            t = ((p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2]) / dd;
        for (int i = 0; i < 3; ++i)
            out[i] = a[i] + t * d[i];
        return t;
    }

    // True when closest() would answer a parameter below 0 or above 1 for certain; the cheap test
    // before the division, so far points cost no division.
    bool clearlyOutside(const float p[3]) const
    {
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (!(dd > 0.0f))
            return false;
        const float num = (p[0] - a[0]) * d[0] + (p[1] - a[1]) * d[1] + (p[2] - a[2]) * d[2];
        // The limits are parameters -1 and 2, a full length of slack on either side, so rounding
        // cannot drop a point closest() would accept. On a line of length 100 a point at 250 is
        // dropped here, while one at 150 goes on and is refused at 1.5.
        return num < -dd || num > 2.0f * dd;
    }
};

Segment Extended(const float from[3], const float to[3])
{
    Segment s{{from[0], from[1], from[2]}, {to[0], to[1], to[2]}};
    const float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // A step from x 0 to 40 becomes -10 to 50, so the lines of successive steps overlap at the
    // joint. The check keeps an unmoved shot from dividing by 0; its line stays a single point.
    if (length > 0.0f)
        for (int i = 0; i < 3; ++i) {
            s.a[i] -= d[i] / length * kLineExtension;
            s.b[i] += d[i] / length * kLineExtension;
        }
    return s;
}

// Hit points of objects for a shot (x, doubled y, height) during one walk over a collection. The
// offsets of the last type seen are kept while they are plain numbers, which reading cannot change;
// others are read for every object. A walk forgets them whenever it calls out (a hit), since the
// called code may change anything.
class HitPointMemo
{
public:
    void hitPoint(const _OBJECT* obj, const _OBJECT* shot, float out[3])
    {
        if (!valid || row != obj->sGroup) {
            const HitPointOffsets o = GetHitPointOffsets(obj, shot->sObjNrCopy);
            row = obj->sGroup;
            x = o.x;
            yDoubled = o.yDoubled;
            valid = CItemDbConstView::of(g_ItemDb.getCell(row, COL_OFFSET)).fixed();
        }
        out[0] = obj->fX + static_cast<float>(x);
        out[1] = 2.0f * obj->fY + static_cast<float>(yDoubled);
        out[2] = obj->fHeight;
    }
    void forget() { valid = false; }

private:
    bool valid = false;
    int16_t row = 0;
    int32_t x = 0;
    int32_t yDoubled = 0;
};

float Distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Entry i of collection 0 while its object still carries the entry's uid.
_OBJECT* Entry(const CObjectSet* set, size_t i)
{
    return set->members()[i].getObject();
}

void FirstHits(_OBJECT* shot, const Segment& line)
{
    CObjectSet* set = do_col_getList(0, shot);
    if (!set)
        return;
    const float radius =
        std::max(g_ItemDb.getFloat(shot->sGroup, COL_HIT_RADIUS), kMinFirstHitRadius) + kFirstHitMargin;
    HitPointMemo memo;
    // From the end down, because removing entry i must not shift the entries still to come.
    for (int32_t i = set->size() - 1; i >= 0; --i) {
        _OBJECT* obj = Entry(set, static_cast<size_t>(i));
        if (!obj)
            continue;
        float p[3], at[3];
        memo.hitPoint(obj, shot, p);
        if (line.clearlyOutside(p))
            continue;
        const float t = line.closest(p, at);
        if (t < 0.0f || t > 1.0f || !(Distance(p, at) < radius))
            continue;
        memo.forget();
        // The shot is moved onto the line beside the object before the hooks get it. The line is a
        // separate copy and stays the same for the remaining objects.
        shot->fFlightPos[0] = at[0];
        shot->fFlightPos[1] = at[1];
        shot->fFlightPos[2] = at[2] * kScreenLift;
        SetFlightScreenFields(shot);
        // The mark does not stop the loop, so the other objects along this step are still hit.
        if (do_obj_blocksShots(obj, shot))
            shot->bDeleteMark = 1;
        if (const auto& hit = GetCombatHooks().HitCollectionObject)
            hit(shot, obj, i);
        // Scaled after the hit, so the factor acts from the next object on: a value of 100 with
        // factor 0.5 goes 100, 50, 25. The clamp keeps the cast within 16 bits.
        shot->sHitValue = static_cast<int16_t>(std::clamp(
            static_cast<float>(shot->sHitValue) * g_ItemDb.getFloat(shot->sGroup, COL_HIT_VALUE_FACTOR, 1),
            -32768.0f, 32767.0f));
        // The count stays on the shot across ticks, so the impact belongs to the first object
        // alone, and a dead one in first place gets none. The object is the shot's target just for
        // that call.
        if (shot->sHitCount++ == 0) {
            SetObjectTargetByNumber(shot, obj->sObjNr);
            if (!obj->bDead)
                if (const auto& process = GetCombatHooks().ProcessObjectHit)
                    process(shot, ClampedInt(at[0]), ClampedInt(at[1] / 2.0f), ClampedInt(at[2]), true,
                            false);
            SetObjectTargetByNumber(shot, -1);
        }
        do_col_removeAt(0, shot, i, false);
    }
}

void PassingHits(_OBJECT* shot, const Segment& line)
{
    CObjectSet* set = do_col_getList(0, shot);
    if (!set || set->size() == 0) {
        shot->bDeleteMark = 1;
        return;
    }
    const float radius = g_ItemDb.getFloat(shot->sGroup, COL_HIT_RADIUS) + kPassingMargin;
    const _OBJECT* target = shot->hTarget.getObject();
    HitPointMemo memo;
    for (int32_t i = set->size() - 1; i >= 0; --i) {
        _OBJECT* obj = Entry(set, static_cast<size_t>(i));
        if (!obj)
            continue;
        float distance = 0.0f;
        // The shot's own target skips the line test and counts as distance 0; others have to lie
        // beside this step.
        if (obj != target) {
            float p[3], at[3];
            memo.hitPoint(obj, shot, p);
            if (line.clearlyOutside(p))
                continue;
            const float t = line.closest(p, at);
            if (t < 0.0f || t > 1.0f)
                continue;
            distance = Distance(p, at);
        }
        memo.forget();
        const int32_t layer = g_ItemDb.getInt(obj->sGroup, COL_TARGET_CLASS);
        // Target classes 0 and 1 take the GPE4 state at whatever distance and do not end the shot.
        // Others are hit within the radius, for a type radius of 20 below 28, and end it.
        if (layer == 0 || layer == 1) {
            do_obj_setGpe4State(true, obj, g_ItemDb.getInt(shot->sGroup, COL_SHOT_GPE4_COUNT, 0));
        } else if (distance < radius) {
            if (const auto& hit = GetCombatHooks().HitCollectionObject)
                hit(shot, obj, i);
            shot->bDeleteMark = 1;
        }
        // An object the line has passed is removed whether hit or not, so it gets one chance per
        // shot.
        do_col_removeAt(0, shot, i, false);
    }
    if (set->size() == 0)
        shot->bDeleteMark = 1;
}

// A straight shot that ran out of range meets a shield below its motion line.
void ShieldImpact(_OBJECT* shot)
{
    CObjectList* list = GetNextFreeObjectPtrs();
    if (!list)
        return;
    LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    const CLine3D& m = shot->lnMove;
    // The y values are halved back to map scale: a line with y 400 and 600 searches from 200 to
    // 556.
    const float bottom = std::max(m.y1, m.y2) / 2.0f + kShieldReach;
    CollectObjectsInFloatRect(list, m.x1, std::min(m.y1, m.y2) / 2.0f, m.x2, bottom, 0, 8192);
    _OBJECT* shield = nullptr;
    for (CObjectList::Node* n = list->first(); n && !shield; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj != shot && do_obj_callRequest(obj, shot, REQUEST_SHIELD, ClampedInt(bottom)).asInt() != 0)
            shield = obj;
    }
    // The scratch list has to be given back whether or not a shield was found, so this comes
    // before the return.
    UnlockObjectPtrs(list);
    if (!shield)
        return;
    SetObjectTargetByNumber(shot, shield->sObjNr);
    // A shield that is not hostile still stops the shot, but with a hit value of 0.
    if (!IsPartyRelationHostile(shield->sParty, shot->sParty))
        shot->sHitValue = 0;
    if (const auto& process = GetCombatHooks().ProcessObjectHit)
        process(shot, ClampedInt(shot->fFlightPos[0]), ClampedInt(shot->fFlightPos[1] / 2.0f),
                ClampedInt(shot->fFlightPos[2]), true, false);
    shot->bDeleteMark = 1;
}

// A shield across the last flight step ends the shot there. Lobbed shots pass 1: they fly over
// walls, which stop only what flies through them.
bool BlockedOnTheWay(_OBJECT* shot, int32_t kind, bool wasMarked)
{
    const auto& find = GetCombatHooks().do_shot_findBlocker;
    // A client leaves this to the simulating side, and a shot marked before the flight step is not
    // tested again; a mark set by that step itself does not prevent the search.
    if (!find || ObjIsClient() || wasMarked)
        return false;
    _OBJECT* blocker = find(shot, kind == 2 || kind == 5 ? 1 : 0);
    if (!blocker)
        return false;
    SetObjectTargetByNumber(shot, blocker->sObjNr);
    if (!IsPartyRelationHostile(blocker->sParty, shot->sParty))
        shot->sHitValue = 0;
    if (const auto& process = GetCombatHooks().ProcessObjectHit)
        process(shot, ClampedInt(shot->fFlightPos[0]), ClampedInt(shot->fFlightPos[1] / 2.0f),
                ClampedInt(shot->fFlightPos[2]), true, false);
    shot->bDeleteMark = 1;
    return true;
}

void Fly(_OBJECT* shot)
{
    const float from[3] = {shot->fFlightPos[0], shot->fFlightPos[1], shot->fFlightPos[2]};
    const int32_t kind = g_ItemDb.getInt(shot->sGroup, COL_WEAPON_KIND);
    const bool wasMarked = shot->bDeleteMark != 0;
    bool ended = false;
    switch (kind) {
    case 0:
    case 1:
    case 3:
    case 6:
        ended = do_shot_flyStraight(shot);
        break;
    case 2:
        do_shot_flyBallistic(shot);
        break;
    case 5:
        do_shot_flyArc(shot);
        break;
    default:
        break;
    }
    const float* to = shot->fFlightPos;
    shot->lnMove = CLine3D(from[0], from[1], from[2], to[0], to[1], to[2]);
    if (BlockedOnTheWay(shot, kind, wasMarked))
        return;
    // Built before the hit passes, because FirstHits writes to fFlightPos, which the pointer above
    // still refers to.
    const Segment line = Extended(from, to);
    const int32_t mode = g_ItemDb.getInt(shot->sGroup, COL_HIT_MODE);
    if (mode == 2)
        FirstHits(shot, line);
    else if (mode == 3 && !ObjIsClient())
        PassingHits(shot, line);
    // True when the mark was set during this call and flyStraight did not report an end itself.
    // Kind 3 flies straight too but gets no shield search.
    const bool rangeEnd = !ended && !wasMarked && shot->bDeleteMark;
    if (rangeEnd && (kind == 0 || kind == 1 || kind == 6) && !ObjIsClient())
        ShieldImpact(shot);
}

} // namespace

bool do_obj_blocksShots(_OBJECT* obj, _OBJECT* shot)
{
    if (!obj)
        return false;
    if (g_ItemDb.getInt(obj->sGroup, COL_BLOCKER_KIND) == kBlockerArmour)
        return true;
    // Bits 2 to 4. In operating mode 1 the row blocks with values 0 and 5 to 7; an lAttrs3 of 12
    // gives 3, which leaves the answer to the request below.
    const int32_t aiMode = (obj->lAttrs3 >> 2) & 7;
    if (obj->sGroup == ROW_SHOT_BLOCKER && obj->sOperatingMode == 1 && (aiMode < 1 || aiMode > 4))
        return true;
    return do_obj_callRequest(obj, shot, REQUEST_BLOCKS_SHOT, 0).asInt() != 0;
}

void do_obj_processByState(_OBJECT* shot)
{
    if (!shot)
        return;
    do_event_setCurrentObject(shot);
    DefaultTickHooks& tick = GetDefaultTickHooks();
    Call(tick.do_dme_advance, shot);
    if (shot->sState == STATE_SHOT_WAITING_LAUNCH) {
        // Kind 5 takes its parent's aim anew on each waiting tick, so it starts with the latest
        // one.
        if (g_ItemDb.getInt(shot->sGroup, COL_WEAPON_KIND) == 5)
            if (const _OBJECT* parent = shot->hParent.getObject()) {
                shot->fAimX = parent->fAimX;
                shot->fAimY2 = parent->fAimY2;
                shot->fAimHeight = parent->fAimHeight;
            }
        // A client starts the flight by itself, with the first move on the next tick; on the
        // simulating side this routine leaves the waiting state alone.
        if (ObjIsClient())
            shot->sState = STATE_SHOT_FLYING;
        return;
    }
    if (shot->sState != STATE_SHOT_FLYING)
        return;
    // Flight comes first so that the screen test and the emitters below follow the move.
    Fly(shot);
    Call(tick.do_animstate_advance, shot);
    if (do_obj_isOnScreen(shot, 0, kEmitterBorder)) {
        Call(tick.do_emit_process, shot);
        Call(tick.do_pem_process, shot);
    }
    // Timers and the tick event run off screen as well, and also in the tick in which Fly marked
    // the shot.
    do_timer_update(shot, g_lFrameTicks);
    if (ObjIsClient())
        do_event_fire(shot, EVENT_SHOT_CLIENT_TICK, false);
    else
        do_obj_tickEvent(shot);
}

} // namespace km
