// Binds the object model's default tick, avoidance, removal and state setters to the class
// routines, the shared state steps and the seams that wait for them.
#include "units/DefaultTickBinding.h"

#include "control/ClickHandlers.h"
#include "objects/combat/FirePositions.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/effects/AnimStates.h"
#include "objects/combat/Aiming.h"
#include "objects/commands/CmdList.h"
#include "objects/tick/Avoidance.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/effects/EffectActions.h"
#include "objects/effects/Effects.h"
#include "objects/effects/Emitters.h"
#include "objects/effects/Fragments.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/ObjectPredicates.h"
#include "objects/effects/ObjectSounds.h"
#include "objects/ObjectRender.h"
#include "objects/effects/UnitDrawing.h"
#include "objects/effects/UnitVoices.h"
#include "objects/ops/GroupQueries.h"
#include "objects/PlacedObjects.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/tick/WorldTick.h"
#include "units/AiRaceUnits.h"
#include "units/BuildingBinding.h"
#include "units/ClassDefaults.h"
#include "units/CombatBinding.h"
#include "units/Harvesting.h"
#include "units/CultExplosives.h"
#include "units/CultHub.h"
#include "units/CultSlaves.h"
#include "units/CultSpawns.h"
#include "units/Transporters.h"
#include "units/CultUnits.h"
#include "units/AltModeSwitch.h"
#include "units/HumanUnits.h"
#include "units/ObjectCallbacks.h"
#include "units/ObjectSteps.h"
#include "units/PropRoutines.h"

namespace km {

void InstallDefaultTick()
{
    ClassDefaultHooks& classes = GetClassDefaultHooks();
    classes.do_obj_processDefault = do_obj_processDefault;
    classes.do_unit_processDefault = do_unit_processDefault;
    classes.do_obj_processTicking = do_obj_processTicking;
    classes.do_obj_isOnScreen = [](_OBJECT* obj, int32_t border) { return do_obj_isOnScreen(obj, 0, border); };
    classes.do_obj_updateFade = do_obj_updateFade;
    classes.do_fog_fadeObject = do_fog_fadeObject;
    classes.do_draw_defaultUnit = [](_OBJECT* obj) { do_draw_defaultUnit(obj); };
    classes.do_draw_timeLine = do_draw_timeLine;
    classes.do_draw_orderLine = do_draw_orderLine;
    classes.do_obj_isAttr96Type = [](_OBJECT* obj) { return do_obj_isAttr96Type(obj); };

    DefaultTickHooks& tick = GetDefaultTickHooks();
    tick.QueueMovementSteps = QueueMovementTicks;
    // A live object follows its path at the route's speed limit; a prediction keeps the wanted
    // speed it started with.
    GetMotionHooks().routeStep = [](_OBJECT* obj, ObjMotion* prediction) {
        if (!prediction)
            ApplyRouteSpeedLimit(obj);
    };
    tick.SmoothClientPosition = SmoothClientPosition;
    tick.UpdateObjectHeight = UpdateObjectHeight;
    tick.EnterNextObjectState = AdvanceEntryState;
    tick.ProcessIdleState = ProcessIdleState;
    // State 41 of a unit is its emergence from the producer.
    tick.ProcessDeadState = AdvanceEmerge;
    // An emerged unit drops its emerging status everywhere: the host tells the clients.
    GetObjectStepHooks().DeassignObjectEffects = DeassignObjectEffects;
    tick.DestroyYourself = DestroyYourself;
    // A client's mirror of an armed unit and the host's unit step with its aim set turn the aim
    // toward the aimed-on object's meeting point.
    tick.CalcAimPoint = [](_OBJECT* obj, _OBJECT* target) { CalcAimPoint(obj, target); };
    tick.CalcAimDirection = CalcAimDirection;
    tick.do_cmd_getCurrentCode = [](_OBJECT* obj) -> int16_t {
        auto& current = GetObjectStepHooks().do_cmd_getCurrentCode;
        return current ? current(obj) : int16_t(-1);
    };

    ObjectLaterHooks& later = GetObjectHooks().later;
    later.do_obj_setOperationalFlag = [](_OBJECT* obj, bool on) { do_obj_setOperationalFlag(on, obj); };
    later.do_obj_setAttr4Bit29 = [](_OBJECT* obj, bool set) { do_obj_setAttr4Bit29(set, obj); };
    later.do_obj_setBuilt = [](_OBJECT* obj, bool set) { do_obj_setBuilt(set, obj); };
    later.do_obj_lockInput = [](_OBJECT* obj, bool lock) { do_obj_lockInput(lock, obj); };
    InstallPlacedObjects();
    InstallGroupRoutines();
    tick.do_unit_processCommon = do_unit_processCommon;
    GetObjectWalkerServices().do_obj_isOperatable = [](_OBJECT* obj) { return do_obj_isOperatable(obj); };
    GetObjectStepHooks().do_obj_isOnPartyNetwork = [](_OBJECT* obj) { return do_obj_isOnPartyNetwork(obj); };
    // A wait order counts down in the idle step and moves its list on when it has run out.
    GetObjectStepHooks().do_cmd_getCurrentCode = [](_OBJECT* obj) -> int16_t {
        const CCmdNode* current = obj->cmdGroupMembership.pCurrentCmd;
        return current ? current->sCmd : int16_t(-1);
    };
    GetObjectStepHooks().RewindCommandList = [](_OBJECT* obj) { RewindCommandList(obj); };
    // The command steps' setters and tests.
    ObjectCmdHooks& cmds = GetObjectHooks().cmds;
    cmds.do_obj_needsRepair = [](_OBJECT* obj) { return do_obj_needsRepair(obj); };
    cmds.do_obj_setAttr3Bit8 = [](_OBJECT* obj) { do_obj_setAttr3Bit8(obj, true); };
    cmds.do_obj_setPosition = [](_OBJECT* obj, float x, float y) {
        do_obj_setPosition(obj, static_cast<int32_t>(x), static_cast<int32_t>(y));
    };
    cmds.do_obj_setActive = [](_OBJECT* obj, bool active) { do_obj_setActive(active, obj, true); };
    cmds.do_obj_setGroundTarget = [](_OBJECT* obj, int16_t x, int16_t y, int16_t radius) {
        do_obj_setGroundTarget(y, obj, radius, x, false);
    };
    cmds.do_obj_setActionMode = [](_OBJECT* obj, int16_t mode) { do_obj_setActionMode(-1, obj, mode, 0); };
    // The area query of the collision avoidance and of the repair order's search.
    GetAvoidanceHooks().CollectObjectsInRadius = CollectObjectsInRadius;
    GetAvoidanceHooks().VisitObjectsInRadius = VisitObjectsInRadius;
    cmds.CollectObjectsInRadius = [](CObjectList* out, int32_t x, int32_t y, int32_t radius) {
        CollectObjectsInRadius(out, x, y, radius);
    };
    // Anim states, draw-mode effects, the effects spawner, status effects, effect actions and emitters.
    InstallAnimStates();
    InstallDrawModeEffects();
    InstallEffects();
    InstallEffectActions();
    InstallEmitters();
    InstallObjectSounds();
    GetObjectWalkerServices().PlayUnitVoice = [](int16_t row, int32_t event, _OBJECT* obj) {
        PlayUnitVoice(row, event, obj);
    };
    InstallTypePointSets();
    InstallObjectUtilities();
    InstallFragments();
    GetClickHooks().isTransportableByGroup = [](_OBJECT* obj, int16_t transporterRow) {
        return do_obj_isTransportableByGroup(obj, transporterRow);
    };
    GetObjectWalkerServices().AssignObjectEffects = [](_OBJECT* obj, int32_t bits) { AssignObjectEffects(bits, obj); };
    GetObjectStepHooks().AddOtao = [](int32_t typeWord, float x, float y, int32_t kind) {
        return AddOtao(static_cast<uint32_t>(typeWord), static_cast<int32_t>(x), static_cast<int32_t>(y),
                       static_cast<int16_t>(kind));
    };
    GetWorldTickServices().isOnScreen = [](const _OBJECT* obj, int32_t border) {
        return do_obj_isOnScreen(obj, 0, border);
    };
    // Removal asks who acts for a squad and which member stands in its centre.
    ObjectOpsHooks& objectOps = GetObjectOpsHooks();
    objectOps.do_obj_isFirstSquadObject = [](_OBJECT* obj) { return do_obj_isFirstSquadObject(obj); };
    objectOps.do_group_findCentreMember = do_group_findCentreMember;
    InstallCombat();
    InstallBuildings();
    InstallHarvesting();
    InstallHumanUnits();
    InstallAiRaceUnits();
    InstallAltModeSwitch();
    InstallCultSlaves();
    InstallTransporters();
    InstallCultHub();
    InstallCultUnits();
    InstallCultExplosives();
    InstallCultSpawns();
    InstallPropRoutines();
}

} // namespace km
