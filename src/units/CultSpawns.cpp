// The Cult spawn freak's breeding and its spawns' guard and escort.
#include "units/CultSpawns.h"

#include "control/GroupOrders.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdList.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/TimerDelays.h"

#include <cmath>
#include <vector>

namespace km {

namespace {

constexpr int16_t COL_PARAMS = 346; // max spawns, breeding ms, per tick, ring radii
constexpr int16_t COL_OFFSET = 9;
constexpr int16_t COL_WEAPON_RANGE = 129;
constexpr int32_t ATTR4_FREE_AIM = 1 << 19;
constexpr uint32_t kCellImpassable = 0x80000000u;
constexpr int32_t kSpawnCollection = 0;

constexpr int32_t kBreedTimer = 0;
// Freak and spawn both use timer 0. They do not collide, since a timer belongs to its object and
// each type has its own event routine.
constexpr int32_t kSpawnTimer = 0, kSpawnMs = 2000;
constexpr int32_t kDeathTimer = 1, kDeathMaxMs = 10000;
constexpr int32_t kSpawnCreationLift = 5;
constexpr float kApproachShort = 128.0f;
constexpr int32_t kMoveOptions = 0x200;
// The sector is centred on the heading: for heading 0 it runs from 290 through 360 to 70, which is
// 70 degrees to either side.
constexpr int32_t kFrontSectorStart = 290, kFrontSectorWidth = 140;

int32_t Col(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(row, column, element);
}

float PointX(const _OBJECT* obj)
{
    return do_obj_getPosX(obj);
}

float PointY(const _OBJECT* obj)
{
    return do_obj_getScreenY(obj);
}

float Distance(const _OBJECT* a, const _OBJECT* b)
{
    return std::hypot(PointX(a) - PointX(b), PointY(a) - PointY(b));
}

// Breeding needs passable ground; off the map counts as impassable.
bool OnPassableCell(const _OBJECT* obj)
{
    // Without a flag grid there is nothing to test against, and breeding is allowed.
    _mrb* flags = GetMapCellFlagGrid();
    if (!flags || !flags->getData())
        return true;
    const auto x = static_cast<int32_t>(do_obj_getX(obj));
    const auto y = static_cast<int32_t>(PointY(obj));
    // Cells are 16 units wide, so x = 40 lies in cell 2. Negative values must be caught before the
    // division, because -5 / 16 gives 0 and would pass as the first cell.
    if (x < 0 || y < 0 || x / 16 >= flags->getWidth() || y / 16 >= flags->getHeight())
        return false;
    return !(flags->cell_get(x / 16, y / 16) & kCellImpassable);
}

// Runs on each breed tick, but only a freak that stands idle on passable ground breeds; otherwise
// the tick passes and the next one tries again.
void Breed(_OBJECT* freak)
{
    if (!do_obj_isIdle(freak) || !OnPassableCell(freak))
        return;
    do_col_reset(freak, kSpawnCollection, true);
    const int32_t room = Col(freak->sGroup, COL_PARAMS, 0) - do_col_getCount(kSpawnCollection, freak);
    // The free places and the number per tick both limit a brood: with at most 8 spawns, 6 present
    // and 3 per tick, 2 are made. A full or overfull collection gives 0.
    const int32_t count = room < 1 ? 0 : std::min(room, Col(freak->sGroup, COL_PARAMS, 2));
    // The spawn type's own offset is taken off, so that the new object's point, not its corner,
    // comes to lie at the freak's position, lifted by kSpawnCreationLift.
    const float x = do_obj_getX(freak) - static_cast<float>(Col(GROUP_CU_SPAWN, COL_OFFSET, 0));
    const float y =
        do_obj_getY(freak) - static_cast<float>(Col(GROUP_CU_SPAWN, COL_OFFSET, 1) + kSpawnCreationLift);
    for (int32_t i = 0; i < count; ++i) {
        // The clients learn of each spawn as of any object the host makes.
        const int32_t announce = gAnnounceNewObjects;
        gAnnounceNewObjects = 1;
        _OBJECT* spawn = CreateObject(freak->sParty, GROUP_CU_SPAWN, x, y, UseTypeRoutine, UseTypeRoutine,
                                      kFromType, kFromType, kFromType, gObjectList, gObjectPool);
        // The global switch is put back at once, before the failure check, so that neither path
        // leaves it changed for other creations.
        gAnnounceNewObjects = announce;
        if (!spawn)
            break;
        do_obj_setAllDirections(freak->sDDir, spawn);
        // The two links serve different ends: Guard finds its freak through the parent, while the
        // collection is what Breed counts and ReleaseSpawns walks.
        do_obj_setParent(freak, spawn);
        do_col_add(spawn, freak, kSpawnCollection, true);
    }
    if (count != 0)
        do_event_fire(freak, EVENT_TYPE_356, false);
}

// The spawns outlive their freak for a short while. Each gets its own random delay, so they do not
// all fall at the same moment; EVENT_TIMER_1 then kills them.
void ReleaseSpawns(_OBJECT* freak)
{
    do_col_reset(freak, kSpawnCollection, false);
    if (const CObjectSet* set = do_col_getList(kSpawnCollection, freak))
        for (const CObjHandle& handle : set->members())
            if (_OBJECT* spawn = handle.getObject())
                do_timer_start(spawn, kDeathTimer, RandomTimerDelay(kDeathMaxMs), false, false);
    // The collection may be emptied only after the loop, which walks that same set.
    do_col_clear(kSpawnCollection, freak, true);
    do_timer_stop(freak, kBreedTimer, false);
}

// ---- spawn -----------------------------------------------------------------------------------

void OrderTo(_OBJECT* spawn, float x, float y)
{
    CGroupOrders::addNewDestinationEx(static_cast<int32_t>(y), spawn, 0, static_cast<int32_t>(x),
                                      kMoveOptions, -1);
}

// A higher score is better. The base of 2^28 less the distance favours near objects, so 300 units
// away gives 268435156. The bonuses are far larger than map distances, and the one for the
// preferred row outweighs the one for the preferred object. All together stay at or below
// 872415232, which fits a signed 32-bit number.
int32_t TargetScore(const _OBJECT* obj, float ox, float oy, int32_t preferredObjNr, int32_t preferredRow,
                    int32_t x, int32_t y)
{
    const double dx = static_cast<double>(ox) - x, dy = static_cast<double>(oy) - y;
    int32_t score = (1 << 28) - static_cast<int32_t>(std::sqrt(dx * dx + dy * dy));
    if (obj->sObjNr == preferredObjNr)
        score += 0x4000000;
    if (obj->sGroup == preferredRow)
        score += 0x20000000;
    return score;
}

// The hostile ground objects around a freak and their map points, taken once per tick for all
// its spawns: every spawn of the tick chooses among the same objects, and the query and the
// points' type lookups are the bulk of the work.
struct GuardCandidate
{
    // A handle rather than a pointer, because an object can die or vanish between two spawns'
    // turns in the same tick.
    CObjHandle handle;
    float x = 0.0f;
    float y = 0.0f;
};
struct GuardCandidates
{
    uint32_t freakUid = 0;
    int32_t tick = -1;
    int16_t party = -1;
    int32_t radius = -1;
    std::vector<GuardCandidate> list;
};

GuardCandidates s_cache;

const std::vector<GuardCandidate>& GuardCandidatesOf(const _OBJECT* spawn, const _OBJECT* freak,
                                                     int32_t radius)
{
    // All four values must match. The party counts because it decides who is hostile, and the
    // radius because it follows the freak's current weapon.
    if (s_cache.freakUid == freak->uid && s_cache.tick == g_lGameTick && s_cache.party == spawn->sParty &&
        s_cache.radius == radius)
        return s_cache.list;
    // The key is stored before the search, so an empty result, even one for lack of a scratch
    // list, also holds for the rest of the tick. The returned reference is valid only until a call
    // with another key refills the list.
    s_cache.freakUid = freak->uid;
    s_cache.tick = g_lGameTick;
    s_cache.party = spawn->sParty;
    s_cache.radius = radius;
    s_cache.list.clear();
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return s_cache.list;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    // The search is centred on the freak, not on the spawn, which keeps the spawns' targets near
    // the one they guard.
    CollectHostileObjectsInRadius(scratch, static_cast<int32_t>(PointX(freak)),
                                  static_cast<int32_t>(PointY(freak)), radius, spawn->sParty, false, false);
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        // The cheap height test comes first, so the airborne query runs only for objects high
        // enough to matter.
        if (o->bDead || (o->sObjHeight >= kAirborneHeight && do_obj_isAirborne(o)))
            continue;
        GuardCandidate& c = s_cache.list.emplace_back();
        c.handle.set(o);
        c.x = PointX(o);
        c.y = PointY(o);
    }
    UnlockObjectPtrs(scratch);
    return s_cache.list;
}

void Attack(_OBJECT* spawn, _OBJECT* target)
{
    const float tx = PointX(target), ty = PointY(target);
    float dx = PointX(spawn) - tx, dy = PointY(spawn) - ty;
    const float d = std::hypot(dx, dy);
    // The goal lies on the line to the target, 128 units short of it: from 400 away the share is
    // 0.32. A spawn already nearer gets share 1 and stays about where it is. Distance 0 is kept
    // out of the division.
    const float along = d > 0.0f ? std::min(kApproachShort, d) / d : 0.0f;
    // The scatter, -25 to 24 across and -12 to 12 down, keeps several spawns with one target from
    // crowding onto a single point.
    const float x = tx + dx * along + static_cast<float>(ProjectRand() % 50 - 25);
    const float y = ty + dy * along + static_cast<float>(ProjectRand() % 25 - 12);
    OrderTo(spawn, x, y);
}

bool InFrontSector(float angle, float start)
{
    // The end may wrap past 360 and be smaller than the start, as with 290 and 70.
    const float end = std::fmod(start + static_cast<float>(kFrontSectorWidth), 360.0f);
    return IsAngleInSectorF(angle, start, end);
}

// A spawn is in place when it stands between the ring's two radii and in the sector ahead of the
// freak. Then it gets no move order; otherwise it is sent to a random point of that area.
void KeepEscortPlace(_OBJECT* spawn, _OBJECT* freak)
{
    const float d = Distance(spawn, freak);
    const int32_t rmin = Col(freak->sGroup, COL_PARAMS, 3), rmax = Col(freak->sGroup, COL_PARAMS, 4);
    const float heading = GetDir32Angle(freak->sDDir);
    const float start = std::fmod(heading + static_cast<float>(kFrontSectorStart), 360.0f);
    const float around = GetAngleOfVector(PointX(spawn) - PointX(freak), PointY(spawn) - PointY(freak));
    if (d >= static_cast<float>(rmin) && d <= static_cast<float>(rmax) && InFrontSector(around, start)) {
        if (ProjectRand() % 5 == 0)
            spawn->sDDWanted =
                static_cast<int16_t>(((freak->sDDWanted + ProjectRand() % 5 - 4) % 32 + 32) % 32);
        return;
    }
    const float angle = std::fmod(start + static_cast<float>(ProjectRand() % kFrontSectorWidth), 360.0f);
    // A ring without width keeps its inner radius.
    const int32_t radius = rmax > rmin ? rmin + ProjectRand() % (rmax - rmin) : rmin;
    OrderTo(spawn, PointX(freak) + static_cast<float>(radius) * SinDeg(angle),
            PointY(freak) + static_cast<float>(radius) * CosDeg(angle));
}

// Runs on every spawn timer tick in three stages: take over the freak's preferences, pick a target
// if something changed or the spawn is idle, and otherwise go back to the escort place. Without a
// living freak it does nothing.
void Guard(_OBJECT* spawn)
{
    _OBJECT* freak = spawn->hParent.getAliveObject();
    if (!freak)
        return;
    const CCmdGroup* own = spawn->cmdGroupMembership.pCmdGroup;
    const CCmdGroup* theirs = freak->cmdGroupMembership.pCmdGroup;
    bool changed = false, roam = false;
    // The preferences are copied to the spawn's own group first, because ChooseSpawnTarget reads
    // them from there. A difference also forces a new choice in the middle of a fight.
    if (_OBJECT* preferred = CCmdGroup::getPreferredTargetObject(theirs);
        preferred != CCmdGroup::getPreferredTargetObject(own)) {
        do_obj_setPreferredTarget(spawn, preferred, true);
        changed = true;
    }
    if (const int16_t row = CCmdGroup::getPrefTargetRow(theirs); row != CCmdGroup::getPrefTargetRow(own)) {
        do_obj_setPreferredTargetGroup(spawn, row, true);
        changed = true;
    }
    const bool fighting = do_obj_hasLinkOrYoung(spawn);
    if (do_obj_isIdle(spawn) && !fighting)
        changed = roam = true;
    const auto reach = static_cast<int32_t>(g_ItemDb.getFloat(freak->sCurrentWeapon, COL_WEAPON_RANGE, 1));
    // A fighting spawn farther from the freak than that weapon's range skips the choice of target
    // and is called back: with a reach of 300, a fight at 350 is broken off.
    if (!(fighting && Distance(spawn, freak) > static_cast<float>(reach))) {
        if (changed) {
            _OBJECT* best = ChooseSpawnTarget(spawn, freak, reach);
            // A target already aimed at gets no second order. If the spawn is idle it then roams,
            // as it does when no target is found.
            if (best && best != GetAimedOnObject(spawn)) {
                Attack(spawn, best);
                roam = false;
            }
        }
        if (!roam)
            return;
    }
    KeepEscortPlace(spawn, freak);
}

RequestResult reqCuSpawnNothing(_OBJECT*, _OBJECT*, int32_t, intptr_t)
{
    return RequestResult::none();
}

} // namespace

void ForgetSpawnTargets()
{
    // The empty cache has tick -1 and no freak, so the next lookup collects anew instead of
    // returning handles from before.
    s_cache = GuardCandidates{};
}

int32_t SpawnTargetScoreCallback(_OBJECT* obj, int32_t preferredObjNr, int32_t preferredRow, int32_t x,
                                 int32_t y)
{
    // Scores by the same rule as ChooseSpawnTarget, but from the object's present point instead of
    // the one stored in the cache.
    obj->lSortScore = TargetScore(obj, PointX(obj), PointY(obj), preferredObjNr, preferredRow, x, y);
    return 1;
}

_OBJECT* ChooseSpawnTarget(_OBJECT* spawn, _OBJECT* freak, int32_t radius)
{
    const CCmdGroup* group = spawn->cmdGroupMembership.pCmdGroup;
    const _OBJECT* preferred = CCmdGroup::getPreferredTargetObject(group);
    // The value -1 stands for "no preferred object", so that no bonus is given for it.
    const int32_t preferredNr = preferred ? preferred->sObjNr : -1;
    const int32_t preferredRow = CCmdGroup::getPrefTargetRow(group);
    const auto sx = static_cast<int32_t>(PointX(spawn)), sy = static_cast<int32_t>(PointY(spawn));
    // Only the best candidate is used, so one pass finds it instead of a sort; ties go to the
    // first found.
    _OBJECT* best = nullptr;
    for (const GuardCandidate& c : GuardCandidatesOf(spawn, freak, radius)) {
        // The list may be older than this call within the tick, so each handle is resolved and
        // checked for death again.
        _OBJECT* o = c.handle.getObject();
        if (!o || o->bDead)
            continue;
        o->lSortScore = TargetScore(o, c.x, c.y, preferredNr, preferredRow, sx, sy);
        if (!best || static_cast<uint32_t>(o->lSortScore) > static_cast<uint32_t>(best->lSortScore))
            best = o;
    }
    return best;
}

bool evtCuSpawnfreak(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILT:
        obj->lAttrs4 &= ~ATTR4_FREE_AIM;
        do_timer_start(obj, kBreedTimer, Col(obj->sGroup, COL_PARAMS, 1), true, false);
        break;
    case EVENT_TIMER_0:
        Breed(obj);
        break;
    case EVENT_KILLED:
        ReleaseSpawns(obj);
        break;
    default:
        break;
    }
    return true;
}

bool evtCuSpawn(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        do_timer_start(obj, kSpawnTimer, kSpawnMs, true, false);
        do_obj_setSelectable(obj, 0);
        // Fired by hand so that a new spawn takes its place or a target at once instead of after
        // the first two seconds.
        do_event_fire(obj, EVENT_TIMER_0, false);
        break;
    case EVENT_PATH_END:
        // A spawn cannot be selected from its start until its first path has ended.
        do_obj_setSelectable(obj, 1);
        break;
    case EVENT_TIMER_1:
        do_obj_kill(obj, false);
        break;
    case EVENT_TIMER_0:
        Guard(obj);
        break;
    default:
        break;
    }
    return true;
}

void InstallCultSpawns()
{
    RegisterHandlerRoutine("evtCuSpawnfreak", &evtCuSpawnfreak);
    // Both types answer every request with none, so they share one routine under two names.
    RegisterHandlerRoutine("reqCuSpawnfreak", &reqCuSpawnNothing);
    RegisterHandlerRoutine("evtCuSpawn", &evtCuSpawn);
    RegisterHandlerRoutine("reqCuSpawn", &reqCuSpawnNothing);
}

} // namespace km
