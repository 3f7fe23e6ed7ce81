// The impact of a shot: damage by kind and armour, splash, side effects, push and impact effects.
#include "units/ObjectHit.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/combat/Damage.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/StateSync.h"
#include "objects/combat/WeaponFire.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "units/TileTrace.h"

#include <cmath>

namespace km {

namespace {

// Divides a height into screen rows, so a height of 100 raises an effect by about 85 rows.
constexpr float kScreenLift = 1.176f;
constexpr int32_t kAirborneHeight2 = 64;

int32_t Int(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

float Float(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getFloat(row, column, index);
}

int32_t Class(const _OBJECT* obj)
{
    return Int(obj->sGroup, COL_CLASS);
}

// Flying for the impact: a shot (class 2) by its height, any other by both heights.
bool Airborne(const _OBJECT* obj)
{
    if (Class(obj) == 2)
        return obj->sObjHeight >= kAirborneHeight2;
    // Both heights must reach 64, so an object that is climbing or landing counts as on the
    // ground: height 80 with a wanted height of 0 is not airborne.
    return obj->sObjHeight >= kAirborneHeight2 && obj->sObjHeightWanted >= kAirborneHeight2;
}

int32_t MapX(const _OBJECT* obj)
{
    return ClampedInt(ObjectAnchorX(obj));
}

int32_t MapY(const _OBJECT* obj)
{
    return ClampedInt(ObjectAnchorY(obj));
}

// Zero or less gives 0 without drawing a number, which also keeps the modulo from dividing by
// zero.
int32_t Rand(int32_t n)
{
    return n > 0 ? ProjectRand() % n : 0;
}

// The value handed to the hit: shots per second of the salvo; without a reload time the salvo
// size unscaled (the data base load warned about such a type).
float HitRate(const _OBJECT* shot)
{
    // The reload time is in milliseconds: a salvo of 4 with a reload of 2000 gives 4 / 2.0 = 2
    // shots per second.
    const int32_t reload = Int(shot->sGroup, COL_WEAPON_SHOTS, 1);
    const float salvo = static_cast<float>(Int(shot->sGroup, COL_WEAPON_SHOTS, 2));
    return reload != 0 ? salvo / (static_cast<float>(reload) / 1000.0f) : salvo;
}

// The scratch list of a collection; released when the scope ends.
class ScratchList
{
public:
    // The pool may have no list to give. The pointer then stays null, and callers must test get()
    // before they collect into it.
    ScratchList() : m_list(GetNextFreeObjectPtrs())
    {
        if (m_list)
            LockAndClearObjectPtrs(__LINE__, m_list, __FILE__);
    }
    ~ScratchList()
    {
        if (m_list)
            UnlockObjectPtrs(m_list);
    }
    // Copying is barred because two owners would unlock the same list twice.
    ScratchList(const ScratchList&) = delete;
    ScratchList& operator=(const ScratchList&) = delete;
    CObjectList* get() const { return m_list; }

private:
    CObjectList* m_list;
};

// The next node is read after the callback returns, so the callback must not take the visited node
// out of this list.
template <typename F>
void ForEach(CObjectList* list, F f)
{
    for (CObjectList::Node* n = list->first(); n; n = n->pNext)
        f(static_cast<_OBJECT*>(n->pObj));
}

// Live hostile objects of the shot's party within the radius of the shot.
template <typename F>
void ForEachEnemyAround(const _OBJECT* shot, int32_t radius, F f)
{
    ScratchList scratch;
    if (!scratch.get())
        return;
    CollectHostileObjectsInRadius(scratch.get(), MapX(shot), MapY(shot), radius, shot->sParty, false, false);
    // The marks are tested just before each call, so an object killed or removed by an earlier
    // callback of the same pass is left out.
    ForEach(scratch.get(), [&](_OBJECT* obj) {
        if (!obj->bDead && !obj->bDeleteMark)
            f(obj);
    });
}

// An object that already has kind 6 is passed over entirely, so neither effect is added to it
// again while that lasts.
void StatusEffects(_OBJECT* shot)
{
    const int16_t row = shot->sGroup;
    const int32_t value5 = Int(row, COL_STATUS_AREA, 1), value6 = Int(row, COL_STATUS_AREA, 2);
    ForEachEnemyAround(shot, Int(row, COL_STATUS_AREA), [&](_OBJECT* obj) {
        const int32_t kind = Int(obj->sGroup, COL_LAYER_B);
        if ((kind != 1 && kind != 2) || do_gpe_hasKind6(obj))
            return;
        // The attribute bit records that kind 5 was given. Later hits with the bit still set add
        // kind 6 alone.
        if (!(obj->lAttrs4 & ATTR4_GPE5)) {
            obj->lAttrs4 |= ATTR4_GPE5;
            ObjectGpeAdd(obj, 5, value5, 35, 0, true);
        }
        ObjectGpeAdd(obj, 6, value6, 1, 0, true);
    });
}

// Reaches class 3 objects on the ground in layers 0 and 1. The state value comes from the shot's
// type, so it is the same for each object in the area.
void Gpe4Area(_OBJECT* shot)
{
    const int16_t row = shot->sGroup;
    const int32_t state = Int(row, COL_GPE4_AREA, 1);
    ForEachEnemyAround(shot, Int(row, COL_GPE4_AREA), [&](_OBJECT* obj) {
        const int32_t kind = Int(obj->sGroup, COL_LAYER);
        if (Class(obj) == 3 && !Airborne(obj) && (kind == 0 || kind == 1))
            do_obj_setGpe4State(true, obj, state);
    });
}

// The salvo index counts from 0: in a salvo of 4 the shot with index 3 is the last. With a size of
// 0 or 1 each shot counts as the last.
bool LastShotOfSalvo(const _OBJECT* shot)
{
    const int32_t size = Int(shot->sGroup, COL_WEAPON_SHOTS, 2);
    return size <= 1 || shot->sSalvoIndex + 1 == size;
}

int32_t ComplexDiamondSize(const _OBJECT* obj)
{
    // The hook may not be set. The size is then 0, which leads DamageObjects to the ordinary
    // damage row.
    const auto& size = GetObjectHooks().types.getComplexDiamondSize;
    return size ? size(obj->sGroup) : 0;
}

// Only the last shot of a salvo gets past the first test, so a salvo of 4 leaves one set of damage
// objects instead of four. Enemies must be in layer 1 or 2 and share the shot's airborne state.
void DamageObjects(_OBJECT* shot)
{
    const int16_t row = shot->sGroup;
    if (!LastShotOfSalvo(shot))
        return;
    const float factor = Float(row, COL_PLASMA, 1);
    const bool airborne = Airborne(shot);
    ForEachEnemyAround(shot, Int(row, COL_PLASMA), [&](_OBJECT* enemy) {
        const int32_t kind = Int(enemy->sGroup, COL_LAYER);
        if ((kind != 1 && kind != 2) || Airborne(enemy) != airborne)
            return;
        const int16_t damageRow =
            Class(enemy) == 4 && ComplexDiamondSize(enemy) >= 5 ? ROW_COMPLEX_DAMAGE_OBJECT : ROW_DAMAGE_OBJECT;
        // A data base with fewer rows lacks this type. The return leaves only this enemy out, and
        // the pass goes on.
        if (damageRow >= g_ItemDb.getRowCount())
            return;
        _OBJECT* d = CreateObject(shot->sParty, damageRow, enemy->fX, enemy->fY, UseTypeRoutine, UseTypeRoutine,
                                  kFromType, kFromType, kFromType, gObjectList, gObjectPool);
        if (!d)
            return;
        // The new object carries its strength in its type parameter: a factor of 40 against an
        // enemy with a kind 2 factor of 0.5 gives 20.
        d->sTypeParam = static_cast<int16_t>(ClampedInt(factor * do_obj_getKindFactor(2, enemy)));
        d->hParent.set(enemy);
    });
}

void LeaveMarker(const _OBJECT* shot)
{
    if (ROW_IMPACT_MARKER >= g_ItemDb.getRowCount())
        return;
    _OBJECT* marker = CreateObject(0, ROW_IMPACT_MARKER, shot->fX, shot->fY, UseTypeRoutine, UseTypeRoutine,
                                   kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    if (!marker)
        return;
    // Counter 1 is the first of the nine (the sub-state), where the area reads its settings row;
    // clients set the same one from the message.
    marker->sCnt[0] = shot->sGroup;
    if (ObjIsHost()) {
        // The counter message holds no object number, so the message naming the marker has to go
        // out first.
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = marker->sObjNr});
        net_post(NetMsg<NETMSG_SETSCNT>{.index = 1, .value = marker->sCnt[0]});
    }
}

// Pushes a damaged object within 30 degrees either side of the direction (nothing without one).
void Push(_OBJECT* target, float dx, float dy, float strength)
{
    const float angle = GetAngleOfVector(dx, dy);
    if (angle < 0.0f)
        return;
    // Adding 330 instead of subtracting 30 keeps the sum from going negative before the modulo. An
    // angle of 10 gives 340 to 400, which wraps to 340 to 359 and 0 to 40.
    const int32_t push = (static_cast<int32_t>(angle) + 330 + Rand(61)) % 360;
    do_obj_applyBlast(target, SinDeg(static_cast<float>(push)), CosDeg(static_cast<float>(push)), strength);
}

// n effects around the point, each shifted by up to the spread either way.
void SpawnAround(int32_t n, int32_t spread, int32_t x, int32_t y, uint32_t word, int16_t kind)
{
    for (int32_t i = 0; i < n; ++i) {
        // A spread of 5 draws 0 to 10 and subtracts 5, giving a shift of -5 to 5.
        const int32_t ex = x + Rand(2 * spread + 1) - spread;
        const int32_t ey = y + Rand(2 * spread + 1) - spread;
        AddOtao(word, ex, ey, kind);
    }
}

void ImpactEffects(const _OBJECT* shot, int32_t x, int32_t y, int32_t z)
{
    const int16_t row = shot->sGroup;
    // Halves the doubled world y and moves up by the height: y 400 gives row 200 at z 0 and about
    // row 100 at z 118.
    const int32_t sy = ClampedInt(static_cast<float>(y) / 2.0f - static_cast<float>(z) / kScreenLift);
    auto count = [&](int16_t column) { return Int(row, column, 0); };
    // A negative spread would make Rand return 0 and leave a fixed shift: -3 would move each
    // effect by +3.
    auto spread = [&](int16_t column) { return std::max(0, Int(row, column, 1)); };
    SpawnAround(count(COL_IMPACT_SPARKS), spread(COL_IMPACT_SPARKS), x, sy, 3u, OTAO_SPARK);
    SpawnAround(count(COL_IMPACT_EXPLOSIONS), spread(COL_IMPACT_EXPLOSIONS), x, sy, 30u * 65536u,
                OTAO_LITTLEEXPLOSION);
    // SpawnAround uses one word for its whole batch, so smoke is spawned singly to give each puff
    // its own upper half of 60 to 69.
    for (int32_t i = 0; i < count(COL_IMPACT_SMOKE); ++i)
        SpawnAround(1, spread(COL_IMPACT_SMOKE), x, sy, static_cast<uint32_t>(60 + Rand(10)) * 65536u + 3u,
                    OTAO_SMOKE);
    const float radius = static_cast<float>(Int(row, COL_SPLASH, 0));
    const int32_t s87 = spread(COL_IMPACT_DIRSPARKS);
    // Both sparks of a round share a shifted centre but draw their own angles. The first lies a
    // quarter of the splash radius away, the second half of it: 10 and 20 for a radius of 40.
    for (int32_t i = 0; i < count(COL_IMPACT_DIRSPARKS); ++i) {
        const int32_t cx = x + Rand(2 * s87 + 1) - s87;
        const int32_t cy = sy + Rand(2 * s87 + 1) - s87;
        const int32_t a1 = Rand(360);
        AddOtao(static_cast<uint32_t>(a1), cx + ClampedInt(radius * SinDeg(static_cast<float>(a1)) / 4.0f),
                cy + ClampedInt(radius * CosDeg(static_cast<float>(a1)) / 4.0f), OTAO_DIRSPARK);
        const int32_t a2 = Rand(360);
        AddOtao(static_cast<uint32_t>(a2) + 65536u, cx + ClampedInt(radius * SinDeg(static_cast<float>(a2)) / 2.0f),
                cy + ClampedInt(radius * CosDeg(static_cast<float>(a2)) / 2.0f), OTAO_DIRSPARK);
    }
    // The splash radius sets the ring's low part: a radius of 100 adds 100 / 2.5 * 1.2 = 48 to
    // 3840. The lower bound keeps a negative radius from reducing the fixed part.
    const uint32_t ringWord = 2000u * 65536u + 3840u + static_cast<uint32_t>(std::max(0, ClampedInt(radius / 2.5f * 1.2f)));
    SpawnAround(count(COL_IMPACT_RINGS), spread(COL_IMPACT_RINGS), x, sy, ringWord, OTAO_WHITECIRCLE);
}

} // namespace

// Works in a fixed order: find the target and hit point, compute the damage, alert the group,
// deliver the hit, then push. A refused hit is not pushed, but its hit point, damage value and
// group alert have already taken effect.
bool ApplyHitDamage(_OBJECT* shot, int16_t* damage, int32_t x, int32_t y, _OBJECT* target, bool splash)
{
    if (g_debugSwitches.bIgnoreHits || !shot)
        return false;
    if (!target)
        target = shot->hTarget.getAliveObject();
    if (!target)
        return false;
    // Only x is tested: -1 replaces both coordinates, whatever y holds.
    if (x == -1) {
        x = MapX(shot);
        y = MapY(shot);
    }
    target->sHitX = static_cast<int16_t>(x);
    target->sHitY = static_cast<int16_t>(y);

    const int16_t row = shot->sGroup;
    const int32_t kind = Int(row, COL_DAMAGE_KIND);
    const float k = do_obj_getKindFactor(kind, target);
    const float base = static_cast<float>(shot->sDamage);
    const float tx = ObjectAnchorX(target), ty = ObjectAnchorY(target);
    int32_t value = 0;
    if (!splash) {
        value = ClampedInt(base * k);
    } else {
        const float radius = static_cast<float>(Int(row, COL_SPLASH, 0));
        const float d = std::sqrt((tx - x) * (tx - x) + (ty - y) * (ty - y));
        // Without a radius the ratio is 1, which picks the weakest band and avoids a division by
        // zero.
        const float ratio = radius > 0.0f ? d / radius : 1.0f;
        // Splash falls off in three steps. With a radius of 100, a distance of 30 keeps 0.75 of
        // the damage, 50 keeps 0.5 and 90 keeps 0.25. Base damage 40 at distance 50, with the
        // other factors at 1, makes 20.
        float f = ratio <= 0.33f ? 0.75f : ratio <= 0.66f ? 0.5f : 0.25f;
        f *= Float(row, COL_SPLASH, 1);
        value = static_cast<int16_t>(ClampedInt(base * (k * f)));
    }
    // Written before the hit is delivered, so the caller gets the computed value even when the
    // function returns false.
    if (damage)
        *damage = static_cast<int16_t>(value);

    if (do_cg_getModeFactor(target, kind) > 0.0f) {
        do_event_fire(target, EVENT_GROUP_HIT, false);
        _OBJECT* leader = GetCmdGroupLeader(target);
        // While the leader's timer 0 runs, further hits raise no new alarm. The timer is started
        // right after the event, so a burst of hits alerts the leader once.
        if (leader && leader->sGroup == ROW_ALARM_LEADER && !leader->timers[0].isRunning()) {
            do_event_fire(leader, EVENT_LEADER_ALARM, false);
            leader->timers[0].init(Int(ROW_ALARM_LEADER, COL_ALARM_TIME), false);
        }
    }

    // Starts as false, so a call that leaves it untouched counts as a refusal.
    bool accepted = false;
    do_obj_hit(value, reinterpret_cast<intptr_t>(&shot->lnMove), shot, target, splash ? 2 : 1, HitRate(shot),
               &accepted);
    if (!accepted)
        return false;
    const float strength = Float(row, COL_HIT_PUSH);
    // Splash pushes away from the hit point, a direct hit along the shot's flight direction with
    // its y part halved.
    if (splash)
        Push(target, tx - static_cast<float>(x), ty - static_cast<float>(y), strength);
    else
        Push(target, shot->fShotDir[0], shot->fShotDir[1] / 2.0f, strength);
    return true;
}

// The area effects need no target and also run for a ground impact. The extra damage needs a
// target in layer 0 or 2 and goes straight to do_obj_hit, so it gets no kind factor, group alert
// or push.
bool ApplyHitSideEffects(_OBJECT* target, _OBJECT* shot)
{
    if (!shot)
        return false;
    const int16_t row = shot->sGroup;
    int32_t extra = 0;
    if (target) {
        const int32_t kind = Int(target->sGroup, COL_LAYER_B);
        if (kind == 0 || kind == 2)
            extra = Int(row, COL_EXTRA_DAMAGE);
    }
    if (Int(row, COL_TOXIC) != 0)
        LeaveMarker(shot);
    // The column alone is not enough: the shot itself must also carry a type parameter of 1.
    if (Int(row, COL_STATUS_AREA) != 0 && shot->sTypeParam == 1)
        StatusEffects(shot);
    if (Int(row, COL_GPE4_AREA) != 0)
        Gpe4Area(shot);
    if (Int(row, COL_PLASMA) != 0)
        DamageObjects(shot);
    if (!target || extra == 0)
        return false;
    bool accepted = false;
    do_obj_hit(extra, 0, shot, target, 1, 1.0f, &accepted);
    return accepted;
}

// Centred on the shot's own position. Each object is tested by party, airborne state and terrain
// before it is damaged, and a return inside the callback skips just that object.
void ApplySplashDamage(_OBJECT* shot, _OBJECT* excluded)
{
    if (!shot)
        return;
    const int32_t radius = Int(shot->sGroup, COL_SPLASH, 0);
    if (radius <= 0)
        return;
    ScratchList scratch;
    if (!scratch.get())
        return;
    const int32_t x = MapX(shot), y = MapY(shot);
    CollectObjectsInRadius(scratch.get(), x, y, radius);
    const bool airborne = Airborne(shot);
    ForEach(scratch.get(), [&](_OBJECT* obj) {
        // The excluded object is the direct target, which has already had its full hit. The marks
        // are read per object because an earlier splash hit in this loop may have killed a later
        // one.
        if (obj == excluded || obj == shot || obj->bDead || obj->bDeleteMark)
            return;
        if (shot->sParty < 1 || obj->sParty < 1 || !IsPartyRelationHostile(shot->sParty, obj->sParty))
            return;
        if (Airborne(obj) != airborne)
            return;
        // Positions become tiles of 16 units, so x 200 is tile 12. Both ends are traced at height
        // 20, and any result other than 1 spares the object.
        if (TraceTileLine(GetMapCellFlagGrid(), x / 16, y / 16, 20.0f, MapX(obj) / 16, MapY(obj) / 16, 20.0f, nullptr,
                          nullptr, nullptr, nullptr, 1, 1) != 1)
            return;
        int16_t damage = 0;
        ApplyHitDamage(shot, &damage, x, y, obj, true);
    });
}

// A direct hit takes precedence over the ground branch, so with both flags set only the first
// runs. With neither, the shot just shows its effects and is marked for deletion.
void ProcessObjectHit(_OBJECT* shot, int32_t x, int32_t y, int32_t z, bool hit, bool ground)
{
    if (!shot)
        return;
    // The previous setting is put back at the end, so a caller that had recording off gets it off
    // again.
    const uint8_t recording = gRecordEffects;
    gRecordEffects = 1;
    const int16_t row = shot->sGroup;
    const bool splashKind = Int(row, COL_DAMAGE_KIND) == 1;
    if (hit) {
        _OBJECT* target = shot->hTarget.getAliveObject();
        int32_t event = target ? Int(target->sGroup, COL_IMPACT_EVENT) : 0;
        if (event == 0)
            event = EVENT_IMPACT;
        int16_t damage = 0;
        // A hit that was taken moves the event on by two: 322 becomes 324 and 323 becomes 325. Any
        // other event number from the target's type stays as it is.
        if (target && ApplyHitDamage(shot, &damage, -1, -1, target, false)) {
            if (event == EVENT_IMPACT)
                event = EVENT_IMPACT_TAKEN;
            else if (event == EVENT_IMPACT_ALT)
                event = EVENT_IMPACT_ALT_TAKEN;
        }
        do_event_fire(shot, event, false);
        ApplyHitSideEffects(target, shot);
        if (splashKind)
            ApplySplashDamage(shot, target);
    } else if (ground) {
        // A direct hit that also reached the ground has had its splash: nothing is hit twice.
        do_event_fire(shot, EVENT_IMPACT, false);
        if (splashKind && Int(row, COL_SPLASH, 0) != 0)
            ApplySplashDamage(shot, nullptr);
        ApplyHitSideEffects(nullptr, shot);
    }
    // Effects use the point passed in, while the damage above works from the shot's own position.
    ImpactEffects(shot, x, y, z);
    // Marked last, because the events, damage and effects before it still read the shot.
    shot->bDeleteMark = 1;
    gRecordEffects = recording;
}

void WarnShotTypesWithoutReloadTime()
{
    // Three values must exist before indexes 1 and 2 are read. A salvo size of 0 needs no warning,
    // since its rate is 0 with or without a reload time.
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
        if (g_ItemDb.getCount(row, COL_WEAPON_SHOTS) >= 3 && Int(row, COL_WEAPON_SHOTS, 1) == 0 &&
            Int(row, COL_WEAPON_SHOTS, 2) != 0)
            log_printf("[W] item data base: type row %d has a salvo size but no reload time in column 128; its "
                       "hits pass the salvo size unscaled\n",
                       row);
}

} // namespace km
