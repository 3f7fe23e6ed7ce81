// Plasma and toxic damage, the EMP value, shot blockers, ghost buildings, pods, snares and
// interface elements.
#include "units/PropRoutines.h"

#include "control/SectorGrid.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/combat/Damage.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/NetMsgIds.h"
#include "units/ComplexModels.h"
#include "units/CultExplosives.h"
#include "units/GhostBuilding.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/RoutineHelpers.h"
#include "units/ShotSegments.h"
#include "units/TimerDelays.h"

#include <cmath>
#include <vector>

namespace km {

namespace {

// Catches takes buildings of classes 4 and 5 only.
constexpr int16_t COL_CLASS_OF = 98;
// The elements mean something else for each routine. The plasma effect reads element 0 as its mean
// delay, the pod as the radius in which it weakens its kin and the snare as its reach; the toxic
// area reads radius, lifetime and damage from 0, 1 and 2.
constexpr int16_t COL_PARAMS = 346;
constexpr int16_t COL_POD = 348; // bleeding threshold, bleeding damage
constexpr int16_t COL_TOXIC_TARGET = 468;
constexpr int16_t COL_TOXIC_SETTINGS = 478; // radius, damage, lifetime ms, intensity factor
constexpr int32_t ATTR3_HIDDEN_FROM_FOES = 1 << 9;
constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t ATTR4_SNARED = 1 << 29;

// Width of the random part of the plasma delay: a base of 1000 gives 750 to 1249 ms.
constexpr int32_t kPlasmaSpread = 500;
constexpr int32_t kPlasmaHitTimer = 2, kPlasmaLingerTimer = 0, kPlasmaLingerMs = 5000;
constexpr int32_t kToxicTickTimer = 0, kToxicTickMs = 1000, kToxicLifeTimer = 1;
constexpr uint32_t kToxicColour = 0xff005020u;
// Divided by the intensity in percent: 100 gives 125, 50 gives 250, so a weaker area answers a
// larger value.
constexpr int32_t kToxicValueBase = 12500;
constexpr int32_t kShotblockerReach = 128;
constexpr int32_t kGhostTimer = 0, kGhostMs = 250;
constexpr int32_t kPodTimer = 0, kPodMs = 200;
constexpr float kPodBlastStrength = 300.0f;
constexpr int32_t kSnareCycleTimer = 0, kSnareCycleMs = 5000, kSnareStartTimer = 1;
// With a cycle of 5000 ms this makes 20 different start delays, 0 to 4750.
constexpr int32_t kSnareStaggerStep = 250;
// Widens the radius query, because a building's position can lie beyond the reach while one of its
// cells lies within it. Catches then measures the cells against the bare reach.
constexpr int32_t kSnareReachExtra = 512;
// The effect's 6000 ms are longer than the 5000 ms cycle, so a building caught in one cycle after
// another gets the next effect before the last one has run out.
constexpr int32_t kSnareEffectKind = GPE_ATTR29, kSnareEffectMs = 6000;
constexpr int32_t kInterfaceTimer = 5, kInterfaceMs = 20000;

// The start delay the next snare takes, shared by all snares: a multiple of 250 below 5000. Each
// started snare moves it on, so the order in which they start decides their delays.
int32_t s_snareStagger = 0;

int32_t Col(int16_t row, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(row, column, element);
}

// Slots have a meaning only together with the routine that uses them: slot 0 is the settings row
// of a toxic area but the holding state of a snare. The counters are 16 bits wide, so values from
// the data base are narrowed when stored.
int16_t& Counter(_OBJECT* obj, int32_t slot)
{
    return obj->sCnt[slot];
}

using routines::Fire;

// The live objects a radius query finds, taken out of the scratch list before anything acts on
// them.
template <typename Collect> std::vector<_OBJECT*> Around(Collect collect)
{
    // The copy lets the scratch list go back before the caller hits, kills or fires events, any of
    // which may need a query of its own. Dead and delete-marked objects are sorted out once, at
    // the time of the query. Without a free scratch list the result is empty and the caller acts
    // on nobody.
    std::vector<_OBJECT*> found;
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return found;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    collect(scratch);
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext)
        if (auto* o = static_cast<_OBJECT*>(n->pObj); !o->bDead && !o->bDeleteMark)
            found.push_back(o);
    UnlockObjectPtrs(scratch);
    return found;
}

int32_t PointX(const _OBJECT* obj)
{
    return static_cast<int32_t>(do_obj_getX(obj));
}

int32_t PointY(const _OBJECT* obj)
{
    return static_cast<int32_t>(do_obj_getY(obj));
}

// ---- plasma and toxic ------------------------------------------------------------------------

void StartToxicArea(_OBJECT* obj)
{
    obj->lAttrs3 |= ATTR3_HIDDEN_FROM_FOES;
    do_obj_setSelectable(obj, 0);
    // Slot 0 names the data base row that sets this area; 0 means none was given and the type's
    // own parameters apply. Either branch must fill radius, damage and intensity, because the
    // later ticks and requests read only the counters.
    if (const int16_t settings = Counter(obj, kToxicSettingsSlot); settings != 0) {
        Counter(obj, kToxicRadiusSlot) = static_cast<int16_t>(Col(settings, COL_TOXIC_SETTINGS, 0));
        Counter(obj, kToxicDamageSlot) = static_cast<int16_t>(Col(settings, COL_TOXIC_SETTINGS, 1));
        // The factor is a fraction in the data base and is kept in percent, so 0.5 becomes 50.
        Counter(obj, kToxicIntensitySlot) =
            static_cast<int16_t>(g_ItemDb.getFloat(settings, COL_TOXIC_SETTINGS, 3) * 100.0f);
        do_timer_start(obj, kToxicLifeTimer, TimerDelay(Col(settings, COL_TOXIC_SETTINGS, 2)), false, false);
    } else {
        // The element order differs from the settings row: here the lifetime is element 1 and the
        // damage element 2.
        Counter(obj, kToxicRadiusSlot) = static_cast<int16_t>(Col(obj->sGroup, COL_PARAMS, 0));
        Counter(obj, kToxicDamageSlot) = static_cast<int16_t>(Col(obj->sGroup, COL_PARAMS, 2));
        Counter(obj, kToxicIntensitySlot) = 100;
        // A lifetime of -1 leaves the area in place.
        if (const int32_t life = Col(obj->sGroup, COL_PARAMS, 1); life != -1)
            do_timer_start(obj, kToxicLifeTimer, TimerDelay(life), false, false);
    }
    do_timer_start(obj, kToxicTickTimer, kToxicTickMs, true, false);
}

void PoisonAround(_OBJECT* obj)
{
    // Each victim takes the full damage whatever its distance, and the intensity does not lessen
    // it. No party is compared, so an area also harms its owner's objects.
    const int32_t damage = Counter(obj, kToxicDamageSlot);
    const std::vector<_OBJECT*> victims = Around([&](CObjectList* list) {
        CollectObjectsInRadius(list, PointX(obj), PointY(obj), Counter(obj, kToxicRadiusSlot));
    });
    for (_OBJECT* o : victims) {
        // Types with 0 or 2 in this column are hit; any other value spares them.
        const int32_t kind = Col(o->sGroup, COL_TOXIC_TARGET);
        if (o != obj && (kind == 0 || kind == 2))
            do_obj_hit(damage, 0, nullptr, o, 0, 1.0f);
    }
}

// ---- ghost -----------------------------------------------------------------------------------

bool GhostSiteFits(const _OBJECT* obj)
{
    // The type tested is the building the ghost stands for, kept in its counter, and not the
    // ghost's own type.
    const int16_t row = obj->sCnt[kGhostTypeSlot];
    _ipoint offset = GetComplexSnapOffset(row);
    // A type without a snap offset is tested at the ghost's own position; the marker value must
    // not enter the subtraction below.
    if (offset.x == kComplexNone || offset.y == kComplexNone)
        offset = {0, 0};
    const auto x = static_cast<int32_t>(do_obj_getX(obj) - static_cast<float>(offset.x));
    const auto y = static_cast<int32_t>(do_obj_getY(obj) - static_cast<float>(offset.y));
    return CheckComplexPlacement(row, x, y);
}

// ---- pods ------------------------------------------------------------------------------------

void Bleed(_OBJECT* pod)
{
    // Bleeding starts at the threshold itself: with a threshold of 100, a pod at 101 is left alone
    // and one at 100 loses energy at every tick.
    if (pod->usEnergy > Col(pod->sGroup, COL_POD, 0))
        return;
    const int32_t damage = Col(pod->sGroup, COL_POD, 1);
    // The amount is a tenth in whole numbers, so a damage of 25 takes 2 and one below 10 gives an
    // amount of 0.
    do_dmg_apply(damage / 10, nullptr, pod, static_cast<float>(damage));
    // Burst makes no such test after its own damage, as that is measured to stop at the threshold.
    do_obj_checkDestroyed(pod);
}

// The pod's blast and the weakening of its neighbours of the type down to the threshold, so that
// they bleed to death in later ticks.
void Burst(_OBJECT* pod)
{
    // The blast comes before the query, so neighbours it has already killed are left out by Around
    // and are not weakened as well.
    BlastHostilesAround(pod);
    const int32_t threshold = Col(pod->sGroup, COL_POD, 0);
    const std::vector<_OBJECT*> kin = Around([&](CObjectList* list) {
        CollectPartyObjectsInRadius(list, PointX(pod), PointY(pod), Col(pod->sGroup, COL_PARAMS, 0),
                                    pod->sParty);
    });
    // Only the energy above the threshold is taken: at a threshold of 100, a pod with 400 is dealt
    // 300. Its own timer then finds it at the threshold and bleeds it. Pods already at or below it
    // are not touched.
    for (_OBJECT* o : kin)
        if (o != pod && o->sGroup == pod->sGroup && o->usEnergy > threshold)
            do_dmg_apply(o->usEnergy - threshold, nullptr, o, 1.0f);
}

// Pods killed by another pod's blast burst after it, one after the other, never inside it.
void BurstInTurn(_OBJECT* pod)
{
    // The queue holds handles and not pointers, because a pod may be gone before its turn comes;
    // its handle then gives null and the entry is passed over.
    static std::vector<CObjHandle> s_waiting;
    static bool s_bursting = false;
    s_waiting.emplace_back();
    s_waiting.back().set(pod);
    // A blast that kills another pod comes back here through EVENT_KILLED while the outer call is
    // still in its loop. The nested call only queues, so a long chain of pods does not deepen the
    // call stack.
    if (s_bursting)
        return;
    s_bursting = true;
    // The loop goes by index and reads the size anew, since Burst can append and make the vector
    // move its storage, which would break iterators. If A kills B and C, and B kills D, the order
    // is A, B, C, D.
    for (size_t i = 0; i < s_waiting.size(); ++i)
        if (_OBJECT* next = s_waiting[i].getObject())
            Burst(next);
    s_waiting.clear();
    s_bursting = false;
}

// ---- snares ----------------------------------------------------------------------------------

void StartSnareCycle(_OBJECT* snare)
{
    do_timer_start(snare, kSnareCycleTimer, kSnareCycleMs, true, false);
}

bool Catches(const _OBJECT* snare, const _OBJECT* building, int32_t reach)
{
    // The cheap tests on the type and its flags come first, so the cells are worked out only for
    // finished buildings of a fitting class.
    const int32_t cls = Col(building->sGroup, COL_CLASS_OF);
    if (building == snare || (cls != 4 && cls != 5) || (building->lAttrs3 & ATTR3_UNFINISHED) ||
        building->sGroup == GROUP_SNARE_IMMUNE_A || building->sGroup == GROUP_SNARE_IMMUNE_B)
        return false;
    int32_t cells[kMaxComplexCells][2];
    // A type without a footprint, or with more than kMaxComplexCells cells, gives 0 cells and is
    // therefore never caught.
    const int32_t count = do_complex_checkPlacement(building, cells, kMaxComplexCells);
    const double sx = do_obj_getX(snare), sy = do_obj_getY(snare);
    const double limit = static_cast<double>(reach) * reach;
    for (int32_t i = 0; i < count; ++i) {
        // The map shows y at half scale, so dy is doubled to measure a true circle. A cell 128 to
        // the right and 64 down has the squared distance 16384 + 16384 = 32768: inside a reach of
        // 200 (40000), outside one of 150 (22500). A cell exactly at the reach is not caught.
        const double dx = cells[i][0] - sx, dy = 2.0 * (cells[i][1] - sy);
        if (dx * dx + dy * dy < limit)
            return true;
    }
    return false;
}

void Snare(_OBJECT* building)
{
    // This event is fired at every catch, while EVENT_SNARED_448 below comes only when the
    // building did not carry the flag yet.
    Fire(building, EVENT_SNARED_450);
    if (!(building->lAttrs4 & ATTR4_SNARED)) {
        building->lAttrs4 |= ATTR4_SNARED;
        Fire(building, EVENT_SNARED_448);
        if (ObjIsHost()) {
            // The first message names the object and the second carries only the flags, so their
            // order must stay.
            net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = building->sObjNr});
            net_post(NetMsg<NETMSG_SETATTRS4>{.attrs4 = building->lAttrs4});
        }
        // The building is taken out of its resource network and put back once the flag is set, so
        // it joins in its new state. The sync switch is forced on for these two calls, and its
        // former value is restored for whatever runs next.
        const bool sync = gResNetworks.sync;
        gResNetworks.sync = true;
        gResNetworks.removeObject(building);
        gResNetworks.addObject(building);
        gResNetworks.sync = sync;
    }
    // Outside the test above, so a building that stays in reach gets the effect again in each
    // cycle.
    ObjectGpeAdd(building, kSnareEffectKind, kSnareEffectMs, 0, 0, true);
}

void CatchBuildings(_OBJECT* snare)
{
    if (snare->bDead)
        return;
    // All buildings are tested before the first event or effect, so the snare's own state changes
    // first and what happens to one building cannot alter who is caught in this cycle.
    const int32_t reach = Col(snare->sGroup, COL_PARAMS, 0);
    const std::vector<_OBJECT*> near = Around([&](CObjectList* list) {
        CollectObjectsInRadius(list, PointX(snare), PointY(snare), reach + kSnareReachExtra);
    });
    std::vector<_OBJECT*> caught;
    for (_OBJECT* o : near)
        if (Catches(snare, o, reach))
            caught.push_back(o);
    // The events mark changes only: idle to holding fires EVENT_TYPE_356, holding to idle
    // EVENT_TYPE_359. A snare that keeps holding, or keeps finding nothing, fires neither.
    int16_t& state = Counter(snare, kSnareStateSlot);
    if (caught.empty() && state == 1) {
        Fire(snare, EVENT_TYPE_359);
        state = 0;
    } else if (!caught.empty() && state == 0) {
        Fire(snare, EVENT_TYPE_356);
        state = 1;
    }
    for (_OBJECT* b : caught)
        Snare(b);
}

} // namespace

// Despite its name it tests no site; it only works out where the cells lie, and GhostSiteFits asks
// CheckComplexPlacement for the rest.
int32_t do_complex_checkPlacement(const _OBJECT* obj, int32_t (*points)[2], int32_t capacity)
{
    if (!obj)
        return 0;
    const int32_t side = GetComplexDiamondSize(obj->sGroup);
    const int32_t count = side * side;
    const _ipoint offset = GetComplexSnapOffset(obj->sGroup);
    // The capacity is tested before anything is written: a side of 8 fills 64 entries, a side of 9
    // would need 81 and gives 0. No partial result is returned.
    if (count == 0 || count > capacity || offset.x == kComplexNone || offset.y == kComplexNone)
        return 0;
    const double x = obj->fX - static_cast<float>(offset.x), y = obj->fY - static_cast<float>(offset.y);
    for (int32_t i = 0; i < count; ++i) {
        // One step along the lattice's x moves the point by (64, 32) and one along its y by (-64,
        // 32), so the step (1, 1) lands at (0, 64), straight below the start.
        const _ipoint* step = GetSpiralOffset(i);
        // The square lattice turned by 45 degrees onto the map's diamonds, y halved.
        points[i][0] = static_cast<int32_t>(x + (step->x - step->y) * 64);
        points[i][1] = static_cast<int32_t>(y + (step->x + step->y) * 32);
    }
    return count;
}

void ResetSnareStagger()
{
    s_snareStagger = 0;
}

int32_t GetSnareStagger()
{
    return s_snareStagger;
}

// Runs through two timers in a row: the start sets timer 2 with a random delay, timer 2 deals the
// damage and sets timer 0, and timer 0 removes the effect 5 s later.
bool evtPlasmaEffect(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED: {
        do_obj_setSelectable(obj, 0);
        const int32_t delay =
            Col(obj->sGroup, COL_PARAMS, 0) - kPlasmaSpread / 2 + ProjectRand() % kPlasmaSpread;
        do_timer_start(obj, kPlasmaHitTimer, TimerDelay(delay), false, false);
        break;
    }
    case EVENT_TIMER_2:
        // The linger timer starts whether or not the parent still exists, so an effect whose
        // parent is gone deals no damage but is still removed.
        do_timer_start(obj, kPlasmaLingerTimer, kPlasmaLingerMs, false, false);
        if (_OBJECT* parent = obj->hParent.getObject())
            do_obj_hit(Counter(obj, kEffectValueSlot), 0, nullptr, parent, 3, 1.0f);
        break;
    case EVENT_TIMER_0:
        obj->bDeleteMark = 1;
        break;
    default:
        break;
    }
    return true;
}

bool evtToxicArea(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        StartToxicArea(obj);
        break;
    case EVENT_TIMER_0:
        PoisonAround(obj);
        break;
    case EVENT_TIMER_1:
        do_obj_kill(obj, false);
        break;
    default:
        break;
    }
    return true;
}

// Parameter 0 asks for the area's colour, dimmed by its intensity, and parameter 1 for the value
// derived from it; others get no answer.
RequestResult reqToxicArea(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    const int32_t intensity = Counter(self, kToxicIntensitySlot);
    if (param == 0) {
        const uint32_t colour = do_color_scaleRgb(kToxicColour, static_cast<float>(intensity) / 100.0f);
        return RequestResult::number(static_cast<int32_t>(colour));
    }
    // Without intensity there is no value to give.
    if (param == 1 && intensity != 0)
        return RequestResult::number(kToxicValueBase / intensity);
    return RequestResult::none();
}

RequestResult reqEmpWeapon(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    if (code == REQUEST_OBJECT_VALUE && param == 1)
        return RequestResult::number(Counter(self, kEffectValueSlot));
    return RequestResult::none();
}

bool evtShotblocker(_OBJECT* obj, int32_t event)
{
    // The flag tells that the blocker has been entered, so a repeated start does not add it to the
    // shared grid twice.
    if (event != EVENT_STARTED || (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return true;
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    // An inactive blocker gets the flag but stays out of the grid for now.
    if (!(obj->lAttrs3 & ATTR3_INACTIVE))
        GetSectorGrid(SECTORS_SHARED).addObject(obj);
    return true;
}

RequestResult reqShotblocker(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code != REQ_SHOT_BLOCKED || !other)
        return RequestResult::none();
    // Directions run from 0 to 31, so 24 steps on is a quarter turn back, which lays the blocking
    // segment across the facing: 8 becomes 0 and 0 becomes 24. Adding 24 in place of subtracting 8
    // keeps the remainder from going negative.
    const auto dir = static_cast<int16_t>((self->sDDir + 24) % 32);
    return RequestResult::number(
        ShotCrossesSegment(other, do_obj_getX(self), do_obj_getY(self), dir, kShotblockerReach) ? 1 : 0);
}

// The site is tested four times a second and not at the start, so a ghost on a bad site can stand
// for up to one tick.
bool evtGhostBuilding(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_STARTED)
        do_timer_start(obj, kGhostTimer, kGhostMs, true, false);
    else if (event == EVENT_TIMER_0 && !GhostSiteFits(obj))
        obj->bDeleteMark = 1;
    return true;
}

bool evtPropPod(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        do_timer_start(obj, kPodTimer, kPodMs, true, false);
        break;
    case EVENT_TIMER_0:
        Bleed(obj);
        break;
    case EVENT_KILLED:
        BurstInTurn(obj);
        break;
    default:
        break;
    }
    return true;
}

bool evtPropSnare(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
        // The snares of a level spread their cycles over 5 s; a delay of 0 starts at once.
        if (s_snareStagger > 0)
            do_timer_start(obj, kSnareStartTimer, s_snareStagger, false, false);
        else
            StartSnareCycle(obj);
        // The first snare starts at once, the second after 250 ms, the twentieth after 4750 ms,
        // and the twenty-first at once again.
        s_snareStagger = (s_snareStagger + kSnareStaggerStep) % kSnareCycleMs;
        break;
    case EVENT_TIMER_1:
        StartSnareCycle(obj);
        break;
    case EVENT_SCRIPTED:
        // Only the start delay is stopped. A snare still waiting then does not begin its cycle by
        // this timer, while one already in its cycle goes on.
        do_timer_stop(obj, kSnareStartTimer, false);
        break;
    case EVENT_TIMER_0:
        CatchBuildings(obj);
        break;
    default:
        break;
    }
    return true;
}

bool evtInterfaceElement(_OBJECT* obj, int32_t event)
{
    if (event == EVENT_STARTED)
        do_timer_start(obj, kInterfaceTimer, kInterfaceMs, false, false);
    else if (event == EVENT_TIMER_5)
        do_obj_kill(obj, false);
    return true;
}

// The answer depends on the local party and not on the element, so each player sees it in his own
// colour.
RequestResult reqInterfaceElement(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    if (code != REQUEST_OBJECT_VALUE)
        return RequestResult::none();
    return RequestResult::number(static_cast<int32_t>(GetPartyColor(ObjLocalParty())));
}

// The strings are the keys the routines are found by, so renaming a function must leave them as
// they are.
void InstallPropRoutines()
{
    RegisterHandlerRoutine("evtPlasmaEffect", &evtPlasmaEffect);
    RegisterHandlerRoutine("evtToxicArea", &evtToxicArea);
    RegisterHandlerRoutine("reqToxicArea", &reqToxicArea);
    RegisterHandlerRoutine("reqEmpWeapon", &reqEmpWeapon);
    RegisterHandlerRoutine("evtShotblocker", &evtShotblocker);
    RegisterHandlerRoutine("reqShotblocker", &reqShotblocker);
    RegisterHandlerRoutine("evtGhostBuilding", &evtGhostBuilding);
    RegisterHandlerRoutine("evtPropPod", &evtPropPod);
    RegisterHandlerRoutine("evtPropSnare", &evtPropSnare);
    RegisterHandlerRoutine("evtPropSnareDestructible", &evtPropSnare);
    RegisterHandlerRoutine("evtInterfaceElement", &evtInterfaceElement);
    RegisterHandlerRoutine("reqInterfaceElement", &reqInterfaceElement);
}

} // namespace km
