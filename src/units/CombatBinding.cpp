// Binds the object model's energy, damage, weapon and shot routines to the seams of the tick, the
// class routines and the shared state operations.
#include "units/CombatBinding.h"

#include "kmgen_lib/geometry.h"
#include "objects/store/CmdHooks.h"
#include "objects/combat/CombatEstimates.h"
#include "objects/ops/CombatHooks.h"
#include "objects/combat/Damage.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/Effects.h"
#include "objects/data/GameDataLoading.h"
#include "objects/ops/GroupQueries.h"
#include "objects/data/ObjectGfxDefs.h"
#include "objects/store/ObjectHooks.h"
#include "objects/commands/PathStop.h"
#include "objects/combat/ShotFlight.h"
#include "objects/tick/ShotProcess.h"
#include "objects/ops/SquadActions.h"
#include "objects/combat/WeaponFire.h"
#include "objects/combat/WeaponStep.h"
#include "services/DebugSwitches.h"
#include "units/ClassDefaults.h"
#include "units/FireControl.h"
#include "units/LittleMissile.h"
#include "units/ObjectEvents.h"
#include "units/ObjectHit.h"
#include "units/Shots.h"
#include "units/ObjectCallbacks.h"
#include "units/ObjectStateOps.h"
#include "units/ShotDrawing.h"

#include <array>
#include <vector>

namespace km {

namespace {

// The group queries, the stop on the spot, the formation target and the rising text that the
// combat routines reach through their seams.
void InstallCombatGroupQueries()
{
    CombatHooks& combat = GetCombatHooks();
    combat.do_obj_isAtRest = [](const _OBJECT* obj) { return do_obj_isAtRest(obj); };
    combat.do_group_hasCommander = [](const _OBJECT* obj) { return do_group_hasCommander(obj); };
    combat.do_group_getMainGroup = [](const _OBJECT* obj) { return do_group_getMainGroup(obj); };
    combat.do_group_getEnergy = [](const _OBJECT* obj) { return do_group_getEnergy(obj); };
    combat.do_group_getCenter = [](const _OBJECT* obj, float& x, float& y) {
        int32_t cx = 0, cy = 0;
        do_group_getCenter(obj, cx, cy);
        x = static_cast<float>(cx);
        y = static_cast<float>(cy);
        return true;
    };
    combat.do_group_getLastDestination = [](const _OBJECT* obj, float& x, float& y) {
        int32_t lx = 0, ly = 0;
        do_group_getLastDestination(obj, lx, ly);
        x = static_cast<float>(lx);
        y = static_cast<float>(ly);
        return true;
    };
    combat.do_obj_stopOnSpot = [](_OBJECT* obj, int32_t steps) { do_obj_stopOnSpot(obj, steps); };
    GetObjectHooks().cmds.do_group_getFormationTarget = [](_OBJECT* obj, int32_t x, int32_t y, int32_t& outX,
                                                           int32_t& outY) {
        do_group_getFormationTarget(obj, x, y, outX, outY);
        return true;
    };
    // The rising text is the effect spawner's text effect: local, never sent.
    GetDamageHooks().addRisingText = [](int32_t x, int32_t y, const std::string& text) {
        AddOtaoText(text.c_str(), x, y);
    };
}

// A type's muzzle boxes are its shot points of the mode, turned about its "ShotPivot". The
// records are refreshed from the type tables on each call, so a reloaded model is seen at once.
const MuzzleModel* TypeMuzzleModel(int16_t row, int16_t mode)
{
    static std::vector<std::array<MuzzleModel, 2>> s_models;
    if (row < 0 || (mode != 0 && mode != 1))
        return nullptr;
    int32_t count = 0;
    const TypeMeshBox* boxes = GetTypeBoxes(row, mode == 1 ? TYPEMESH_SHOTDPS_OM1 : TYPEMESH_SHOTDPS, count);
    if (!boxes)
        return nullptr;
    if (static_cast<size_t>(row) >= s_models.size())
        s_models.resize(static_cast<size_t>(row) + 1);
    MuzzleModel& model = s_models[static_cast<size_t>(row)][static_cast<size_t>(mode)];
    model.boxes = boxes;
    model.count = count;
    const std::span<const TypePoint> pivot = GetTypePoints(row, TYPEMESH_SHOTPIVOT);
    model.hasPivot = !pivot.empty();
    model.pivot[0] = model.hasPivot ? pivot.front().x : 0.0f;
    model.pivot[1] = model.hasPivot ? pivot.front().y : 0.0f;
    model.pivot[2] = model.hasPivot ? pivot.front().z : 0.0f;
    return &model;
}

// The fire control of the weapon step, the impact of shots and the muzzle of the shot's start.
void InstallFireControl()
{
    CombatHooks& combat = GetCombatHooks();
    combat.ProcessObjectHit = ProcessObjectHit;
    combat.turretStep = TurnTurret;
    combat.prepareFiring = PrepareFiring;
    combat.firingTest = AimAndFireTest;
    combat.do_shot_findBlocker = do_shot_findBlocker;
    GetDefaultTickHooks().do_weapon_fire = do_weapon_fire;
    GetDefaultTickHooks().weaponStepReloads = true;
    GetFireControlHooks().muzzleModel = TypeMuzzleModel;
    GetObjectHooks().types.getObjectFrameBox = [](const _OBJECT* obj, int16_t direction, TypePoint& out) {
        SelectMuzzle(const_cast<_OBJECT*>(obj));
        float box[6];
        if (!GetObjectFrameBox(obj, direction, box))
            return false;
        out.x = box[0];
        out.y = box[1];
        out.z = box[2];
        return true;
    };
    GetObjectHooks().later.do_unit_acquireTargets = [](_OBJECT* shot) {
        PrepareShotFromShooter(shot);
        do_unit_acquireTargets(shot);
    };
    RegisterShotRoutines();
    RegisterShotDrawing();
    RegisterLittleMissile();
    static bool warnsAtLoad = false;
    if (!warnsAtLoad) {
        GetGameDataHooks().loaded.push_back(WarnShotTypesWithoutReloadTime);
        warnsAtLoad = true;
    }
}

} // namespace

void InstallCombat()
{
    DefaultTickHooks& tick = GetDefaultTickHooks();
    tick.do_obj_addEnergy = [](_OBJECT* obj, int32_t amount) { do_obj_addEnergy(amount, obj); };

    ObjectLaterHooks& later = GetObjectHooks().later;
    later.do_obj_hit = [](_OBJECT* obj, float damage) {
        do_obj_hit(ClampedInt(damage), 0, nullptr, obj, 0, 0.0f);
    };
    later.do_obj_setParty = [](int16_t party, _OBJECT* obj, bool alsoCreationParty) {
        do_obj_setParty(party, obj, alsoCreationParty);
    };
    later.do_obj_unlockAimPosition = do_obj_unlockAimPosition;
    GetObjectWalkerServices().do_obj_setParty = later.do_obj_setParty;

    // Weapons and shots.
    tick.do_unit_weaponStep = do_unit_weaponStep;
    tick.do_obj_moveAccelerated = [](_OBJECT* obj) { do_obj_moveAccelerated(obj); };
    GetClassDefaultHooks().do_obj_processByState = do_obj_processByState;

    // Estimates: a probe counts the attackers that meet it; the group step weighs an attacker.
    later.do_stat_addTargetDamage = do_stat_addTargetDamage;
    tick.do_stat_compareBattle = do_stat_compareBattle;

    // Squads.
    tick.do_squad_stop = [](_OBJECT* obj) { do_squad_stop(obj, false); };
    later.do_group_isLeader = [](_OBJECT* obj) { return do_group_isLeader(obj); };
    GetObjectWalkerServices().do_obj_isFirstSquadObject = [](_OBJECT* obj) {
        return do_obj_isFirstSquadObject(obj);
    };
    ObjectCmdHooks& cmds = GetObjectHooks().cmds;
    cmds.do_squad_action = [](_OBJECT* obj, int16_t action) { do_squad_startAction(obj, action); };
    cmds.do_squad_isFinished = [](_OBJECT* obj) { return !do_squad_isActionActive(obj, 0); };
    cmds.do_squad_canStartAction = [](_OBJECT* obj) { return do_squad_canStartAction(obj, 0); };

    StateOpsServices& ops = GetStateOpsServices();
    // A blast hit is taken when it reaches the object's energy; only then does it push.
    ops.do_obj_hit = [](_OBJECT* obj, int32_t damage, float factor) {
        const bool taken = !g_debugSwitches.bIgnoreHits && do_obj_testHoldState(obj);
        do_obj_hit(ClampedInt(static_cast<float>(damage) * factor), 0, nullptr, obj, 0, 0.0f);
        return taken;
    };
    ops.do_obj_applyBlast = do_obj_applyBlast;

    InstallCombatGroupQueries();
    InstallFireControl();
}

} // namespace km
