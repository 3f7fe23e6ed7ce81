// Energy and damage: the energy setter with its quarter-mark events, hits and their filters,
// destruction with remains, blast pushes, directions, party changes and the aim-position lock.
#include "objects/combat/Damage.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "objects/combat/Aiming.h"
#include "objects/events/EventLines.h"
#include "objects/queries/ObjectFootprint.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace km {

namespace {

// Slot numbers sent with NETMSG_SETOBJECTLONG. do_obj_setParty uses 1 or 2, depending on whether
// the creation party changes too; do_obj_applyBlast uses 6 for its packed push.
constexpr uint8_t OBJLONG_PARTY = 1;
constexpr uint8_t OBJLONG_PARTY_AND_ORIGIN = 2;
constexpr uint8_t OBJLONG_SPEED = 6;
// Cell size of the fine grid in map units, and also the step length of the walk in
// FreeShareOfPush.
constexpr int32_t kBlastCell = 16;

// The one shared table behind GetDamageHooks. Entries may be empty, so each call in this file
// tests its hook first.
DamageHooks g_hooks;

// Converting a double outside the int32 range is undefined in C++, so the value is clamped first:
// 3e9 becomes 2147483647. The fraction is cut toward zero.
int32_t ClampToInt(double v)
{
    // Only NaN differs from itself; it would pass through the clamp unchanged, so it becomes 0
    // here.
    if (!(v == v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, static_cast<double>(std::numeric_limits<int32_t>::min()),
                                           static_cast<double>(std::numeric_limits<int32_t>::max())));
}

int16_t Saturate16(double v)
{
    if (!(v == v))
        return 0;
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

// Sends without asking whether this machine is the host; the callers test ObjIsHost first.
void WriteObjectLong(const _OBJECT* obj, uint8_t slot, int32_t value)
{
    net_post(NetMsg<NETMSG_SETOBJECTLONG>{.objNr = obj->sObjNr, .slot = slot, .value = value});
}

const char* TypeName(int16_t row)
{
    const auto& name = GetObjectHooks().types.typeName;
    const char* text = name ? name(row) : nullptr;
    // Never null, because the result goes straight into a %s format.
    return text ? text : "";
}

bool HasResLinks(const _OBJECT* obj)
{
    return obj->pResLinks && obj->pResLinks->size() > 0;
}

// The damage log line and rising text of an object the local player has selected.
void LogDamage(int32_t damage, const _OBJECT* obj, float rate)
{
    // 0 turns the output off. Modes 1 and 2 add rising text for the hit or for the rate; any other
    // value writes the log line only.
    const int16_t mode = g_debugSwitches.sDamageLog;
    if (mode == 0 || !obj->bSelected)
        return;
    const int32_t max = do_obj_getMaxEnergy(obj);
    // A rate of 5 against a maximum of 200 shows as 2.5 % per second. A maximum of 0 shows 0
    // instead of dividing by it.
    const float percentRate = max > 0 ? rate * 100.0f / static_cast<float>(max) : 0.0f;
    char text[160];
    std::snprintf(text, sizeof text, "- %3d(%.02f/s) hp (=%.02f%%/s)", damage, static_cast<double>(rate),
                  static_cast<double>(percentRate));
    log_printf("[dmg] %40s(%5d) %s\n", TypeName(obj->sGroup), obj->sObjNr, text);
    if (!g_hooks.addRisingText)
        return;
    char rising[64];
    if (mode == 1) {
        const int32_t percent = max > 0 ? ClampToInt(static_cast<double>(damage) * 100.0 / max) : 0;
        std::snprintf(rising, sizeof rising, "-%d %2d%%", damage, percent);
    } else if (mode == 2) {
        std::snprintf(rising, sizeof rising, "sec: -%.02f %.02f%%", static_cast<double>(rate),
                      static_cast<double>(percentRate));
    } else {
        return;
    }
    g_hooks.addRisingText(ClampToInt(obj->fX + obj->sOffsetX), ClampToInt(obj->fY + obj->sOffsetY), rising);
}

// How far along the push the object gets before the first blocked 16-unit cell (0 ... 1).
float FreeShareOfPush(const _OBJECT* obj, float px, float py)
{
    // Walks the push in 16-unit steps and looks up each new cell. Without grid data, or for a push
    // of no length, nothing is held back.
    _mrb& grid = gMapLayers.fineGrid;
    const float length = std::sqrt(px * px + py * py);
    if (!grid.getData() || length <= 0.0f)
        return 1.0f;
    const float x0 = obj->fX + obj->sOffsetX, y0 = obj->fY + obj->sOffsetY;
    // One step more than the whole cells, so the last one lands on the end point: a push of 40
    // gives 3 steps at shares 0.4, 0.8 and 1. The cap bounds the loop for huge pushes.
    const int32_t steps = static_cast<int32_t>(std::min(length / kBlastCell, 4096.0f)) + 1;
    int32_t lastX = ClampToInt(std::floor(x0 / kBlastCell)), lastY = ClampToInt(std::floor(y0 / kBlastCell));
    for (int32_t i = 1; i <= steps; ++i) {
        const float t = std::min(1.0f, static_cast<float>(i) * kBlastCell / length);
        const int32_t cx = ClampToInt(std::floor((x0 + px * t) / kBlastCell));
        const int32_t cy = ClampToInt(std::floor((y0 + py * t) / kBlastCell));
        // Also skips the cell the object stands in, so an object on a blocked cell can still be
        // pushed out of it.
        if (cx == lastX && cy == lastY)
            continue;
        const bool outside = cx < 0 || cy < 0 || cx >= gMapLayers.cellsX || cy >= gMapLayers.cellsY;
        // The bounds test must come first: it keeps cell_get from being called with a cell outside
        // the grid.
        if (outside || (grid.cell_get(cx, cy) & kCellOutsideBits))
            return std::max(0.0f, static_cast<float>(i - 1) * kBlastCell / length);
        lastX = cx, lastY = cy;
    }
    return 1.0f;
}

} // namespace

DamageHooks& GetDamageHooks()
{
    return g_hooks;
}

void ResetDamageHooks()
{
    g_hooks = DamageHooks{};
}

int32_t do_obj_getMaxEnergy(const _OBJECT* obj)
{
    if (!obj)
        return 0;
    // Class 1 objects carry their own maximum; the others share that of their type.
    return GetObjectTypeInt(obj, COL_CLASS) == 1 ? obj->usMaxEnergy : do_type_getMaxEnergy(obj->sGroup);
}

// Works from the energy before the change, so it has to run before usEnergy is written. One change
// can cross several marks: with a maximum of 100, going from 60 by -40 fires below 50 and then
// below 25. Landing exactly on a mark counts as above it, both rising and falling.
void do_obj_fireEnergyEvents(int32_t oldEnergy, int32_t amount, _OBJECT* obj)
{
    const int32_t max = do_obj_getMaxEnergy(obj);
    if (max <= 0)
        return;
    const double p0 = static_cast<double>(oldEnergy) / max;
    const double p1 = (static_cast<double>(oldEnergy) + amount) / max;
    if (amount >= 0) {
        if (p0 < 0.25 && 0.25 <= p1)
            do_event_fire(obj, EVENT_ENERGY_ABOVE_25, false);
        if (p0 < 0.5 && 0.5 <= p1)
            do_event_fire(obj, EVENT_ENERGY_ABOVE_50, false);
        if (p0 < 0.75 && 0.75 <= p1)
            do_event_fire(obj, EVENT_ENERGY_ABOVE_75, false);
        return;
    }
    if (p0 >= 0.75 && 0.75 > p1)
        do_event_fire(obj, EVENT_ENERGY_BELOW_75, false);
    if (p0 >= 0.5 && 0.5 > p1)
        do_event_fire(obj, EVENT_ENERGY_BELOW_50, false);
    if (p0 >= 0.25 && 0.25 > p1)
        do_event_fire(obj, EVENT_ENERGY_BELOW_25, false);
}

void do_obj_addEnergy(int32_t amount, _OBJECT* obj)
{
    if (!obj || amount == 0)
        return;
    // Must come before the new energy is stored. usEnergy is read again below, so a change made by
    // an event handler is kept.
    do_obj_fireEnergyEvents(obj->usEnergy, amount, obj);
    // usEnergy is an unsigned 16-bit field, so the maximum is capped at 65535; the 64-bit sum
    // below cannot overflow for any int32 amount.
    const int64_t max = std::clamp<int64_t>(do_obj_getMaxEnergy(obj), 0, 65535);
    const int64_t energy = std::clamp<int64_t>(static_cast<int64_t>(obj->usEnergy) + amount, 0, max);
    if (energy == obj->usEnergy)
        return;
    obj->usEnergy = static_cast<uint16_t>(energy);
    if (ObjIsHost()) {
        // The energy message carries no object number; the message before it names the object, so
        // the two must stay together and in this order.
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_post(NetMsg<NETMSG_SETENERGY>{.energy = obj->usEnergy});
    }
}

void do_obj_addEnergyF(float amount, _OBJECT* obj)
{
    do_obj_addEnergy(ClampToInt(static_cast<double>(amount)), obj);
}

void do_party_addStatDamage(int16_t party, int32_t damage)
{
    if (party < 0 || party >= kPartyCount)
        return;
    // Holds back both the sum and the alarm.
    if (g_bNoDamageNotify)
        return;
    PartyRecord& record = g_Parties[party];
    record.lDamageSum = ClampToInt(static_cast<double>(record.lDamageSum) + damage);
    // Negative damage lowers the sum but raises no alarm.
    if (damage > 0)
        record.lAlarmFlags |= PARTY_ALARM_DAMAGED;
}

// Takes the energy and records the hit, but does not test for destruction; do_obj_hit does that
// afterwards. Negative damage adds energy.
void do_dmg_apply(int32_t damage, _OBJECT* attacker, _OBJECT* obj, float rate)
{
    if (!obj || damage == 0)
        return;
    // The smallest int32 has no positive counterpart, so negating it would overflow; the largest
    // value is used instead.
    do_obj_addEnergy(
        damage == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -damage, obj);
    obj->lLastHitTick = g_lGameTick;
    if (CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup) {
        group->lLastHitTick = g_lGameTick;
        // The group remembers the attacker's parent, not the attacker itself. Without a parent the
        // previous entry stays.
        if (const _OBJECT* parent = attacker ? attacker->hParent.getObject() : nullptr)
            group->lLastAttackerGoid = parent->goid;
    }
    LogDamage(damage, obj, rate);
}

bool do_obj_testHoldState(const _OBJECT* obj)
{
    if (!obj || !(obj->lCmdFlags & CMDFLAG_TAKES_DAMAGE))
        return false;
    return !(obj->lCmdFlags & CMDFLAG_SHIELDED_BY_LINKS) || !HasResLinks(obj);
}

// Filters a hit, scales the damage, applies it and tests for destruction. The return value says
// whether this hit destroyed the object; accepted says whether it got past the filters.
bool do_obj_hit(int32_t damage, intptr_t value, _OBJECT* attacker, _OBJECT* obj, int32_t hitKind, float rate,
                bool* accepted)
{
    if (accepted)
        *accepted = false;
    if (!obj || g_debugSwitches.bIgnoreHits)
        return false;
    // Immune and dead objects still get the hit event, but the hit is not accepted.
    if (!(obj->lCmdFlags & CMDFLAG_TAKES_DAMAGE) || obj->bDead) {
        do_event_fire(obj, EVENT_HIT, false);
        return false;
    }
    // Only kinds 1 and 2 ask the object first. A nonzero answer absorbs the hit before any damage,
    // statistics or network message.
    if (hitKind == 1 || hitKind == 2) {
        const int32_t code = hitKind == 1 ? REQUEST_HIT_KIND1 : REQUEST_HIT_KIND2;
        if (do_obj_callRequest(obj, attacker, code, value).asInt() != 0) {
            do_event_fire(obj, EVENT_HIT_ABSORBED, false);
            return false;
        }
    }
    if (accepted)
        *accepted = true;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_OBJECTHIT>{.objNr = obj->sObjNr});
    }
    // A shielded object takes no damage, yet the hit stays accepted and its event still fires.
    if ((obj->lCmdFlags & CMDFLAG_SHIELDED_BY_LINKS) && HasResLinks(obj))
        damage = 0;
    // Integer halving: 5 becomes 2 and 1 becomes 0.
    if (obj->lAttrs3 & ATTR3_HALF_DAMAGE)
        damage /= 2;
    if (g_ItemDb.getCount(obj->sGroup, COL_MAX_ENERGY) >= 2) {
        // Read after the shield and the halving, so damage they brought to 0 is not raised again.
        // A hit of 2 with a factor of 0.3 would be cut to 0 and is lifted to 1.
        const bool wasDamage = damage != 0;
        damage = ClampToInt(static_cast<double>(damage) * g_ItemDb.getFloat(obj->sGroup, COL_MAX_ENERGY, 1));
        if (wasDamage && damage < 1)
            damage = 1;
    }
    // Counts the full damage, even beyond the energy left: 50 against an object with 10 adds 50.
    do_party_addStatDamage(obj->sParty, damage);
    do_dmg_apply(damage, attacker, obj, rate);
    // The hit event comes after the energy loss and before the destruction test, so its handlers
    // see the new energy and run ahead of the destroyed event.
    do_event_fire(obj, EVENT_HIT, false);
    return do_obj_checkDestroyed(obj);
}

bool do_obj_checkDestroyed(_OBJECT* obj)
{
    // A running lifetime timer means the object already lies as remains; without this test later
    // hits would fire the destroyed event again.
    if (!obj || obj->usEnergy != 0 || obj->bDead || obj->bDeleteMark ||
        obj->timers[kTimerLifetime].isRunning())
        return false;
    do_event_fire(obj, EVENT_DESTROYED, false);
    const int32_t remains = GetObjectTypeInt(obj, COL_REMAINS_TIME);
    // With a remains time the object stays in the store until do_obj_advanceRemains sees the timer
    // run out; otherwise it is killed at once. Both count as destroyed.
    if (remains > 0) {
        do_obj_setRemainsTimer(obj, remains);
        return true;
    }
    do_obj_kill(obj, false);
    return true;
}

void do_obj_setRemainsTimer(_OBJECT* obj, int32_t ms)
{
    if (obj)
        obj->timers[kTimerLifetime].init(ms, false);
}

void do_obj_advanceRemains(_OBJECT* obj, int32_t ms)
{
    if (!obj)
        return;
    // The same timer that do_obj_setRemainsTimer starts. If it is not running, the object is left
    // alone.
    _cyclicCounter& remains = obj->timers[kTimerLifetime];
    if (remains.isRunning() && remains.advance(ms) != 0)
        do_obj_kill(obj, false);
}

// Turns a blast into a push stored in vDir, shortened where the ground is blocked. dx and dy are
// not normalised, so their length scales the push as well as the strength does.
void do_obj_applyBlast(_OBJECT* obj, float dx, float dy, float strength)
{
    if (!obj || g_ItemDb.getCount(obj->sGroup, COL_BLAST) == 0 || (dx == 0.0f && dy == 0.0f))
        return;
    // The remainder of 0 to 24 varies the push between 0.76 and 1.00.
    const float factor = static_cast<float>(76 + ProjectRand() % 25) / 100.0f;
    const float push = g_ItemDb.getFloat(obj->sGroup, COL_BLAST, 0) * strength * factor;
    float px = dx * push, py = dy * push;
    if (!std::isfinite(px) || !std::isfinite(py))
        return;
    const float share = FreeShareOfPush(obj, px, py);
    px *= share;
    py *= share;
    obj->vDir[0] = px;
    obj->vDir[1] = py;
    if (ObjIsHost()) {
        // Both parts travel in one value as hundredths, x in the low half and y in the high half:
        // 1.5 and -2 become 150 and -200, packed as 0xFF380096. The unsigned casts keep the sign
        // of x out of the upper half. Parts beyond about 327 are cut to the 16-bit range.
        const uint16_t lo = static_cast<uint16_t>(Saturate16(static_cast<double>(px) * 100.0));
        const uint16_t hi = static_cast<uint16_t>(Saturate16(static_cast<double>(py) * 100.0));
        WriteObjectLong(obj, OBJLONG_SPEED, static_cast<int32_t>((static_cast<uint32_t>(hi) << 16) | lo));
    }
    // Uses the blast direction, not the shortened push, so an object that cannot move still turns.
    if (g_ItemDb.getInt(obj->sGroup, COL_BLAST, 2) != 0)
        do_obj_setAllDirections(VectorToDir32(dx, dy), obj);
}

void do_obj_setAllDirections(int16_t direction, _OBJECT* obj)
{
    if (!obj)
        return;
    // Sets the current and the wanted directions alike, so neither the hull nor the aim has any
    // turning left to do.
    obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = direction;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETALLDIRECTIONS>{.objNr = obj->sObjNr, .direction = direction});
    }
}

void do_obj_faceObject(_OBJECT* obj, const _OBJECT* other)
{
    if (!obj || !other)
        return;
    const float dx = (obj->fX + obj->sOffsetX) - (other->fX + other->sOffsetX);
    const float dy = (obj->fY + obj->sOffsetY) - (other->fY + other->sOffsetY);
    // Sets only the wanted drive direction, leaving the current one and the aim as they are. With
    // both centres on the same point there is no direction, and 0 is used.
    obj->sDDWanted = (dx == 0.0f && dy == 0.0f) ? 0 : VectorToDir32(dx, dy);
}

// Moves the object from all records of the old party to those of the new one. Everything that
// removes it runs before sParty changes, everything that adds it after.
void do_obj_setParty(int16_t party, _OBJECT* obj, bool alsoCreationParty)
{
    if (!obj || obj->sParty == party)
        return;
    if (ObjIsHost())
        WriteObjectLong(obj, alsoCreationParty ? OBJLONG_PARTY_AND_ORIGIN : OBJLONG_PARTY, party);
    const int16_t old = obj->sParty;
    // The old party gives up exactly what the new one takes on: a supply of 2 means -2 and +2.
    // Objects marked as without supply move neither.
    if (!(obj->lAttrs4 & ATTR4_NO_SUPPLY)) {
        const int32_t supply = GetObjectTypeInt(obj, COL_SUPPLY);
        ChangePartySupply(old, -supply, false);
        ChangePartySupply(party, supply, false);
    }
    if (g_hooks.leavePartyRegistries)
        g_hooks.leavePartyRegistries(obj);
    SectorGridHooks& grids = GetObjectHooks().sectors;
    // Membership is read before the removals, so the object returns to just the grids it was in
    // when the call began.
    const bool inParty = (obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS) != 0;
    const bool inShared = (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) != 0;
    if (inParty && grids.removeObject)
        grids.removeObject(SECTORS_PARTY, old, obj);
    if (inShared && grids.removeObject)
        grids.removeObject(SECTORS_SHARED, old, obj);
    obj->sParty = party;
    if (alsoCreationParty)
        obj->sOrigParty = party;
    if (inParty && grids.addObject)
        grids.addObject(SECTORS_PARTY, party, obj);
    if (inShared && grids.addObject)
        grids.addObject(SECTORS_SHARED, party, obj);
    if (g_hooks.joinPartyRegistries)
        g_hooks.joinPartyRegistries(obj);
    ClearAimedOnObject(obj);
    const int32_t cls = GetObjectTypeInt(obj, COL_CLASS);
    // For classes 4 and 5 the control node and the animation channels are set up again, now that
    // the new party is in place.
    if (cls == 4 || cls == 5) {
        if (g_hooks.runChangeControlNode)
            g_hooks.runChangeControlNode(obj);
        if (const auto& init = GetObjectHooks().later.do_animchannels_init)
            init(obj);
    }
}

void do_obj_unlockAimPosition(_OBJECT* obj)
{
    if (!obj)
        return;
    // Read before the bits are cleared: the event fires only if the aim really was locked. Unlike
    // do_obj_updateAimLock this also drops the aim point itself.
    const bool locked = (obj->lAttrs3 & ATTR3_AIMPOS_LOCKED) != 0;
    obj->lAttrs3 &= ~(ATTR3_AIMPOS_LOCKED | ATTR3_AIM_SET);
    if (locked)
        do_event_fire(obj, EVENT_AIM_UNLOCKED, false);
}

void do_obj_updateAimLock(_OBJECT* obj)
{
    if (!obj)
        return;
    // The direction the aim turns to (from the firing point, y doubled): measured any other way a
    // turret that reached its aim point could read as off it and never lock.
    const bool onTarget = GetAimDirection(obj) == obj->sADir;
    const bool locked = (obj->lAttrs3 & ATTR3_AIMPOS_LOCKED) != 0;
    // Events fire only when the state changes, so repeated calls with the turret on target report
    // the lock once. Losing the direction clears the lock but keeps the aim point.
    if (onTarget && !locked) {
        obj->lAttrs3 |= ATTR3_AIMPOS_LOCKED;
        do_event_fire(obj, EVENT_AIM_LOCKED, false);
    } else if (!onTarget && locked) {
        obj->lAttrs3 &= ~ATTR3_AIMPOS_LOCKED;
        do_event_fire(obj, EVENT_AIM_UNLOCKED, false);
    }
}

} // namespace km
