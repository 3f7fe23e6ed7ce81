// The seam of the default tick: the steps of the rooms below it and of the folders above objects
// that the default routines of units and ticking objects call.
#pragma once
#include "objects/record/MovCmdQueue.h"
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

// Steps the default tick (DefaultTick.h) reaches through a seam. An empty entry means that
// subsystem is not built: the step is left out (no emitters run, no AI decides, nothing fires).
// Filled by InstallEmitters (objects/effects/Emitters.cpp), InstallGroupRoutines
// (objects/ops/GroupQueries.cpp), InstallGroupOperations (objects/ops/GroupOperations.cpp),
// InstallDrawModeEffects (objects/effects/DrawModeEffects.cpp), InstallEffects (objects/effects/Effects.cpp),
// InstallAnimStates (objects/effects/AnimStates.cpp), InstallFireControl (units/CombatBinding.cpp),
// InstallCombat (units/CombatBinding.cpp), InstallDefaultTick (units/DefaultTickBinding.cpp),
// InstallAltModeSwitch (units/AltModeSwitch.cpp), InstallMoveOrders (control/MoveOrders.cpp).
struct DefaultTickHooks
{
    // Unit control's shared steps.
    std::function<void(_OBJECT* obj, CMovCmdQueue& queue)> QueueMovementSteps;
    std::function<void(_OBJECT* obj)> SmoothClientPosition;
    std::function<void(_OBJECT* obj)> AdvanceObjectFrame;
    std::function<void(_OBJECT* obj)> UpdateObjectHeight;
    std::function<void(_OBJECT* obj)> EnterNextObjectState;
    std::function<void(_OBJECT* obj)> ProcessIdleState;
    std::function<void(_OBJECT* obj)> ProcessDeadState;
    std::function<void(_OBJECT* obj)> DestroyYourself;
    // The AI: a pending wait (kind 0 or 1), the state step with the frame time, the AI mode.
    std::function<void(_OBJECT* obj, int32_t kind)> AI_startWaiting;
    std::function<void(_OBJECT* obj, int32_t ms)> AI_process;
    // Status effects, emitters, anim states and the draw-mode effect.
    std::function<void(_OBJECT* obj, int32_t ms)> do_status_advance;
    std::function<void(_OBJECT* obj)> do_emit_process;
    std::function<void(_OBJECT* obj)> do_pem_process;
    std::function<void(_OBJECT* obj)> do_animstate_advance;
    std::function<void(_OBJECT* obj)> do_dme_advance;
    // Aiming, firing, commands, regeneration, the common unit step, accelerated motion.
    std::function<void(_OBJECT* obj, _OBJECT* target)> CalcAimPoint;
    std::function<void(_OBJECT* obj)> CalcAimDirection;
    std::function<bool(_OBJECT* obj)> do_unit_weaponStep;
    std::function<void(_OBJECT* obj)> do_weapon_fire;
    std::function<int16_t(_OBJECT* obj)> do_cmd_getCurrentCode;
    std::function<void(_OBJECT* obj)> do_obj_regenerate;
    std::function<void(_OBJECT* obj)> do_unit_processCommon;
    std::function<void(_OBJECT* obj)> do_obj_moveAccelerated;
    std::function<void(_OBJECT* obj, int32_t amount)> do_obj_addEnergy;
    // The group step's reaction to an attack.
    std::function<bool(_OBJECT* obj)> do_group_isUnderAttack;
    std::function<bool(_OBJECT* obj)> do_group_isMoving;
    std::function<bool(_OBJECT* obj, float& x, float& y)> do_group_getCenter;
    std::function<bool(_OBJECT* obj, _OBJECT* attacker)> do_stat_compareBattle;
    std::function<float(_OBJECT* obj)> do_weapon_getMidRange;
    std::function<void(_OBJECT* obj, float x, float y, int32_t options, int32_t param)> addNewDestinationEx;
    std::function<void(_OBJECT* obj)> do_squad_stop;
    // The simulating side's weapon step counts the reload itself (it sets the loaded mark); the
    // default step then counts it only on a client, for the reload bar.
    bool weaponStepReloads = false;
};
DefaultTickHooks& GetDefaultTickHooks();
// Every entry empty again (tests).
void ResetDefaultTickHooks();

} // namespace km
