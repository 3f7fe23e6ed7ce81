// Fire control: turret turning, the aimed-on check, target scans, reloading, the fire decision and
// the muzzle points.
#include "units/FireControl.h"

#include "gfx/ShapeRotation.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/combat/Aiming.h"
#include "objects/combat/Damage.h"
#include "objects/tick/DefaultTick.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/ShotFlight.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/combat/TargetChoice.h"
#include "objects/combat/WeaponFire.h"
#include "objects/combat/WeaponStep.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"

#include <cstring>
#include <limits>

namespace km {

namespace {

constexpr float kScreenLift = 1.176f;
// Tells the search that the weapon wants a preferred target but has none; -1 asks for no
// particular object.
constexpr int32_t kNoPreferredGoid = std::numeric_limits<int32_t>::max();

// The object whose building process searched last, and the game tick of that search.
const _OBJECT* s_searchedBy = nullptr;
// Written by SearchBuildingTarget and compared in PrepareFiring. The pointer is only compared,
// never followed, so the object may be gone by then.
int32_t s_searchedAt = 0;

int32_t WeaponInt(const _OBJECT* obj, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(obj->sCurrentWeapon, column, index);
}

// The model of the object's operating mode; a model without muzzle boxes counts as none.
const MuzzleModel* ModelOf(const _OBJECT* obj)
{
    const auto& lookup = GetFireControlHooks().muzzleModel;
    if (!lookup || (obj->sOperatingMode != 0 && obj->sOperatingMode != 1))
        return nullptr;
    // Mode 1 falls back to the model of mode 0 when it has none of its own; other modes have no
    // model.
    const MuzzleModel* model = lookup(obj->sGroup, obj->sOperatingMode);
    if (!model && obj->sOperatingMode == 1)
        model = lookup(obj->sGroup, 0);
    return model && model->boxes && model->count > 0 ? model : nullptr;
}

// Box (index mod n) of the model turned about the pivot for the 32-step direction.
void RotatedBox(const MuzzleModel& model, int32_t index, int16_t direction, float out[6])
{
    const int32_t n = model.count;
    // The double modulo brings a negative index into range as well: -1 with three boxes gives box
    // 2.
    std::memcpy(out, model.boxes[((index % n) + n) % n], sizeof(float) * 6);
    // Cut to whole degrees, so one step of 11.25 turns the box by 11. Only the first two values
    // are turned; the other four are copied as they are.
    const int32_t angle = static_cast<int32_t>(GetAngleOfVector(GetDir32Sin(direction), GetDir32Cos(direction)));
    if (angle <= 0)
        return;
    const float centre[2] = {model.hasPivot ? model.pivot[0] : 0.0f, model.hasPivot ? model.pivot[1] : 0.0f};
    float point[2] = {out[0], out[1]};
    RotatePointByDegrees(angle, centre, point);
    out[0] = point[0];
    out[1] = point[1];
}

void RebuildMenuIfSelected(const _OBJECT* obj)
{
    if (!obj->bSelected)
        return;
    if (const auto& menu = GetStateSyncHooks().BuildOrderMenu)
        menu();
}

// The player's preferred target and type are dropped: the group forgets both and the clients
// learn it.
void DropPreferredTarget(_OBJECT* obj)
{
    // The existing group is cleared first, then one is fetched or created for the rest. The
    // preferred type is still set in the group when the event fires and is cleared after it. Only
    // the host posts the two messages.
    if (CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup)
        group->lPreferredTargetGoid = -1;
    CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    if (group)
        group->hPreferredTarget.clear();
    RebuildMenuIfSelected(obj);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETPREFERREDTARGET>{
            .objNr = obj->sObjNr,
            .uid = static_cast<int32_t>(obj->uid),
            .target = -1,
            .targetUid = 0});
    }
    do_event_fire(obj, EVENT_PREFERRED_DROPPED, false);
    if (group)
        group->sPreferredTargetGroup = 0;
    RebuildMenuIfSelected(obj);
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETPREFERREDTARGETGROUP>{
            .objNr = obj->sObjNr,
            .uid = static_cast<int32_t>(obj->uid),
            .row = 0});
    }
    // Needed to stop the repetition: ScanForTargets tests this field and would otherwise drop the
    // target again on later calls.
    obj->sPrefTargetGroup = 0;
}

bool PassesScanGates(_OBJECT* obj)
{
    if (obj->lAttrs3 & ATTR3_INACTIVE)
        return false;
    const int32_t cls = g_ItemDb.getInt(obj->sGroup, COL_CLASS);
    // Objects of these classes scan only while connected to their party's current network. A party
    // out of range counts as network -1 and fails.
    if (cls == 4 || cls == 5) {
        const int16_t party = obj->sParty;
        const int16_t network = party >= 0 && party < kPartyCount ? g_Parties[party].sResNetwork : -1;
        if (network == -1 || network != obj->sResNetworkNr)
            return false;
    }
    if (obj->sState == kStateAttackStanding || (obj->lAttrs3 & ATTR3_NO_SCAN))
        return false;
    const uint32_t attrs4 = static_cast<uint32_t>(obj->lAttrs4);
    if ((attrs4 & ATTR4_SCAN_GATE_B) && !(attrs4 & ATTR4_SCAN_GATE_A))
        return false;
    return WeaponInt(obj, COL_GROUND_FIRST_ONLY) == 0 || do_obj_isFirstSquadObject(obj);
}

bool TakeTarget(_OBJECT* obj, _OBJECT* found)
{
    // Finding nothing leaves the current aim untouched; true means that an aim was set.
    if (!found)
        return false;
    SetAimedOnObject(found, obj);
    return true;
}

bool FullSearch(_OBJECT* obj)
{
    int32_t goid = -1;
    if (WeaponInt(obj, COL_PREFERRED_ONLY) != 0) {
        const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
        // For weapons limited to the preferred target, the group's goid is passed on, or the
        // marker for none. A goid that no longer leads to an object is dropped from the group.
        goid = group && group->lPreferredTargetGoid != -1 ? group->lPreferredTargetGoid : kNoPreferredGoid;
        if (goid != kNoPreferredGoid && !gObjectUidMap.getObject(goid))
            DropPreferredTarget(obj);
    }
    return TakeTarget(obj, FindBestTarget(obj, goid, GetObjectTarget(obj), false));
}

} // namespace

FireControlHooks& GetFireControlHooks()
{
    static FireControlHooks hooks;
    return hooks;
}

void TurnObjectDirections(_OBJECT* obj)
{
    const int32_t aiMode = obj->lAttrs3 & 0x1c;
    // In operating mode 1, bit 11 of the item's lock column holds the aim still for these three
    // values of the mode bits.
    if ((aiMode == 0 || aiMode == 20 || aiMode == 24) && obj->sOperatingMode == 1 &&
        (g_ItemDb.getInt(obj->sGroup, COL_AIM_LOCK_MODES) & (1 << 11)))
        return;
    int32_t step = obj->sAimTurnTime;
    // Both -1 and 0 mean that the turret has no turn time of its own and uses the one of the
    // chassis; if that is below 1 too, nothing turns.
    if (step == -1 || step == 0)
        step = obj->sDriveTurnTime;
    if (step < 1)
        return;
    obj->lAimTurnTimer += g_lFrameTicks;
    // Whole steps are taken and the rest is kept: 100 ms at 40 ms a step turns 2 steps and leaves
    // 20. The limit of 32 is a full circle and keeps a long frame within the 16-bit argument.
    const int32_t n = obj->lAimTurnTimer / step;
    obj->lAimTurnTimer %= step;
    if (n > 0)
        obj->sADir = TurnDir32(obj->sADir, obj->sADWanted, static_cast<int16_t>(std::min(n, 32)), true);
}

void TurnTurret(_OBJECT* obj)
{
    // Turning comes first, so the lock is judged by the new direction.
    TurnObjectDirections(obj);
    if (obj->lAttrs3 & (ATTR3_AIM_SET | ATTR3_AIMPOS_LOCKED))
        do_obj_updateAimLock(obj);
}

void UpdateClientAim(_OBJECT* obj)
{
    _OBJECT* aimed = obj->hAimedOn.getAliveObject();
    // Without a live target, or with a weapon of kind 2, the turret only turns on toward the
    // direction already wanted.
    if (aimed && WeaponInt(obj, COL_WEAPON_KIND) != 2) {
        CheckLineOfFire(obj, aimed);
        CalcAimDirection(obj);
        return;
    }
    TurnObjectDirections(obj);
}

bool CheckAimedOnObject(_OBJECT* obj)
{
    // True also when nothing is aimed on, so a caller that needs a target must test for one
    // itself, as AimAndFireTest does.
    if (!obj->hAimedOn.isSet())
        return true;
    _OBJECT* aimed = obj->hAimedOn.getObject();
    if (!aimed) {
        // Making the current direction the wanted one stops the turning. A scan time of -1 lets
        // the next ScanForTargets search without waiting for its period.
        obj->sADWanted = obj->sADir;
        obj->lScanTime = -1;
        ClearAimedOnObject(obj);
        return false;
    }
    if (!IsValidTarget(obj, aimed)) {
        ClearAimedOnObject(obj);
        // The target still exists but no longer qualifies, so the scan clock is only moved on by
        // five seconds, which brings the next scan closer.
        obj->lScanTime += 5000;
        obj->sADWanted = obj->sADir;
        return false;
    }
    return true;
}

bool ScanForTargets(_OBJECT* obj)
{
    if (!PassesScanGates(obj))
        return false;
    // A scan time of -1 asks for a scan now; otherwise one runs when the period is full, with the
    // excess carried over by the modulo.
    const bool first = obj->lScanTime == -1;
    if (first)
        obj->lScanTime = 0;
    if (!obj->hAimedOn.getAliveObject() && obj->sPrefTargetGroup != 0 &&
        g_ItemDb.getInt(obj->sPrefTargetGroup, COL_PREFERABLE) == 0)
        DropPreferredTarget(obj);
    obj->lScanTime += g_lFrameTicks;
    if (obj->lScanTime >= kScanPeriodMs)
        obj->lScanTime %= kScanPeriodMs;
    else if (!first)
        return false;
    if (obj->sCurrentWeapon == 0)
        return false;
    // Refreshes the candidates' scores around where the object is heading.
    FindBestTarget(obj, -1, nullptr, true);

    ++obj->lScanCount;
    _OBJECT* aimed = obj->hAimedOn.getAliveObject();
    // With a live target only each fourth scan searches in full; counts 1 to 3 keep it unless the
    // group prefers another object or another type.
    if (obj->lScanCount % 4 != 0 && aimed) {
        const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
        _OBJECT* preferred = CCmdGroup::getPreferredTargetObject(group);
        if (preferred && preferred != aimed)
            return TakeTarget(obj, FindBestTarget(obj, preferred->goid, GetObjectTarget(obj), false));
        // Reached when the preferred object is the current target or could not be found; a goid
        // that differs from the target's still leads to a full search.
        const bool otherPreferred = group && group->lPreferredTargetGoid != -1 && group->lPreferredTargetGoid != aimed->goid;
        if (!otherPreferred && (!group || group->sPreferredTargetGroup == 0 || aimed->sGroup == group->sPreferredTargetGroup))
            return false;
    }
    return FullSearch(obj);
}

void SearchBuildingTarget(_OBJECT* obj)
{
    ScanForTargets(obj);
    // Only the last searcher is remembered, so PrepareFiring must run for this object before
    // another building searches, or its scan clock advances twice in the tick.
    s_searchedBy = obj;
    s_searchedAt = g_lGameTick;
}

void PrepareFiring(_OBJECT* obj)
{
    ReloadWeapon(obj);
    // A second scan in the same tick would count the frame twice on the scan clock.
    if (s_searchedBy == obj && s_searchedAt == g_lGameTick)
        return;
    ScanForTargets(obj);
}

void UpdateClientBuildingAim(_OBJECT* obj)
{
    _OBJECT* aimed = obj->hAimedOn.getAliveObject();
    if (aimed && WeaponInt(obj, COL_WEAPON_KIND) != 2) {
        // Buildings take the aim point without the line-of-fire check of UpdateClientAim; without
        // a usable target the object's frame is advanced through the hook instead.
        CalcAimPoint(obj, aimed);
        CalcAimDirection(obj);
        return;
    }
    if (const auto& advance = GetDefaultTickHooks().AdvanceObjectFrame)
        advance(obj);
}

void ReloadWeapon(_OBJECT* obj)
{
    if (obj->lAttrs3 & ATTR3_WEAPON_DISABLED)
        return;
    const int32_t reload = GetWeaponAttr128(obj);
    // With neither a live aim nor a live target, a begun salvo starts over, unless the weapon's
    // column says to keep it.
    if (WeaponInt(obj, COL_SALVO_ABANDON) == 0 && !obj->hAimedOn.getAliveObject() && !obj->hTarget.getAliveObject())
        obj->sSalvoIndex = 0;
    if ((obj->lCmdFlags & CMDFLAG_LOADED) || reload < 1)
        return;
    // The clock stands while the weapon is loaded. With a reload of 1000, 990 plus a frame of 20
    // loads it and leaves 10 for the next round; the event fires once for each loading.
    obj->lReloadTime += g_lFrameTicks;
    if (obj->lReloadTime < reload)
        return;
    obj->lReloadTime %= reload;
    obj->lCmdFlags |= CMDFLAG_LOADED;
    do_event_fire(obj, EVENT_RELOADED, false);
}

bool FireWeaponIfAimed(_OBJECT* obj, _OBJECT* /*target*/)
{
    if (!(obj->lAttrs3 & ATTR3_AIM_SET) || !(obj->lAttrs4 & ATTR4_MAY_FIRE) || (obj->lAttrs4 & ATTR4_GPE5) ||
        obj->sCurrentWeapon == 0)
        return false;
    // The direction the aim turns to and locks on: measured with whole-number differences, an aim
    // point just past a step's edge reads one step off the turned aim, and the weapon never fires.
    const int16_t wanted = GetAimDirection(obj);
    const int32_t salvo = WeaponInt(obj, COL_WEAPON_SHOTS, 2);
    if (obj->sADir != wanted)
        return false;
    // A salvo of 3 goes through the indices 0, 1, 2: the first shot needs the age test and sets 1,
    // the next two each wait for the interval and set 2 and then 0. A weapon with one shot stays
    // at 0 and takes the first path each time.
    if (obj->sSalvoIndex == 0) {
        if (!do_obj_testAge(obj, g_lGameTick))
            return false;
        if (salvo > 1)
            obj->sSalvoIndex = 1;
        return true;
    }
    if (salvo > 1 && obj->sSalvoIndex > 0) {
        const int32_t interval = GetWeaponAttr128At3(obj);
        if (interval < 1)
            return false;
        obj->lSalvoTime += g_lFrameTicks;
        if (obj->lSalvoTime < interval)
            return false;
        obj->lSalvoTime %= interval;
        obj->sSalvoIndex = static_cast<int16_t>((obj->sSalvoIndex + 1) % salvo);
        return true;
    }
    return false;
}

bool AimAndFireTest(_OBJECT* obj)
{
    if (!CheckAimedOnObject(obj))
        return false;
    _OBJECT* aimed = obj->hAimedOn.getAliveObject();
    if (!aimed)
        return false;
    // The direction must be worked out before the fire test, which compares the turret with it.
    CalcAimDirection(obj);
    return FireWeaponIfAimed(obj, aimed);
}

void SelectMuzzle(_OBJECT* obj)
{
    const MuzzleModel* model = ModelOf(obj);
    const int32_t n = model ? model->count : 1;
    // The muzzle follows the salvo: with two boxes, indices 0 to 3 give 0, 1, 0, 1.
    // FireWeaponIfAimed moves the index on when it grants a shot, so the order of the two calls
    // decides which muzzle is used.
    obj->sMuzzleIndex = static_cast<int16_t>(((obj->sSalvoIndex % n) + n) % n);
}

bool GetObjectFrameBox(const _OBJECT* obj, int16_t direction, float out[6])
{
    const MuzzleModel* model = ModelOf(obj);
    if (!model) {
        // Without a model the six values are 0 and the result is false.
        std::fill(out, out + 6, 0.0f);
        return false;
    }
    RotatedBox(*model, obj->sMuzzleIndex, direction, out);
    return true;
}

float GetMuzzleDepthOffset(const _OBJECT* obj)
{
    const MuzzleModel* model = ModelOf(obj);
    if (!model)
        return 0.0f;
    const int32_t n = model->count;
    // Taken from the box as stored, not turned. Model values are tenths: 30 with a pivot of 10
    // gives 3 - 1 = 2.
    const float depth = model->boxes[((obj->sMuzzleIndex % n) + n) % n][1];
    return depth / 10.0f - (model->hasPivot ? model->pivot[1] : 0.0f) / 10.0f;
}

float GetMuzzleScreenX(int16_t muzzle, int16_t direction, const _OBJECT* obj)
{
    const float base = static_cast<float>(obj->sOffsetX) + obj->fX;
    const MuzzleModel* model = ModelOf(obj);
    if (!model)
        return base;
    float box[6];
    // A negative muzzle or direction stands for the object's current one. A turned value of 50
    // adds 5 to the base.
    RotatedBox(*model, muzzle < 0 ? obj->sMuzzleIndex : muzzle, direction < 0 ? obj->sADir : direction, box);
    return box[0] / 10.0f + base;
}

float GetMuzzleScreenY(int16_t muzzle, int16_t direction, const _OBJECT* obj)
{
    const float base = static_cast<float>(obj->sOffsetY) + obj->fY;
    const MuzzleModel* model = ModelOf(obj);
    if (!model)
        return base;
    float box[6];
    RotatedBox(*model, muzzle < 0 ? obj->sMuzzleIndex : muzzle, direction < 0 ? obj->sADir : direction, box);
    // Height is lifted to the screen and the map's y is halved; both count upward, hence the
    // minus. Height 11.76 and y 20 give -(10 + 10) / 10, 2 above the base.
    return -(box[2] / kScreenLift + box[1] / 2.0f) / 10.0f + base;
}

} // namespace km
