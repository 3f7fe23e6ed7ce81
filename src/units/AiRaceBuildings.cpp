// The AI race's buildings: the lab's shield research, shield modules and repair plates.
#include "units/AiRaceUnits.h"

#include "control/ClickHandlers.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/combat/Damage.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/ops/GroupQueries.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "units/AiRaceSupport.h"
#include "units/ObjectEvents.h"
#include "units/ShotSegments.h"
#include "units/Transporters.h"

#include <cmath>
#include <vector>

namespace km {

using namespace airace;

namespace {

constexpr int32_t EVENT_RESEARCH_FINISHED = 389;

// The module's shield: installed in sSubState, up in counter 0, its charges in counter 1.
constexpr int kShieldUp = 0;
constexpr int kCharges = 1;
// The module turns toward a shot that crosses one of its diagonals, each reaching this far.
constexpr float kModuleReach = 100.0f;

// The plate heals its party's ground units within an ellipse of half-width 128 and half-height 64,
// once a second; a unit counts as on the ground up to this height.
constexpr int32_t kPlateEllipse = 256;
constexpr int32_t kPlatePeriod = 1000;
constexpr int16_t kGroundHeight = 5;
constexpr int32_t GPE_HEALING = 131;
constexpr int32_t kHealingGlowMs = 2000;

// The teleporter: counter 0 the gate is open, counter 1 an activation is pending.
constexpr int kGateOpen = 0;
constexpr int kPending = 1;
constexpr int32_t COL_EXIT_MODE = 103;
constexpr int32_t kMoveModeExit = 118;
constexpr int32_t kMoveModeStraight = 112;
// A map point lies higher on the screen by its height over this.
constexpr float kScreenLift = 1.176f;

// The dominator's pulse every 5 s: the draw mode of column 341, and 5 times its energy.
constexpr int32_t kDominatorPeriod = 5000;
constexpr int16_t COL_DOMINATED_LOOK = 341;

// The enhancer: counter 0 busy, counter 1 the transition code; sSubState the form 1-3.
constexpr int kBusy = 0;
constexpr int kTransition = 1;
constexpr int32_t ACTION_ENHANCE_A = 1009;
constexpr int32_t ACTION_ENHANCE_B = 1010;
constexpr int32_t ACTION_ENHANCE_C = 1011;

// The counter the clients learn through the host's update of that object (500, 514: index 1-9).
void SetCounter(_OBJECT* obj, int index, int16_t value)
{
    Counter(obj, index) = value;
    if (!ObjIsHost())
        return;
    // This message names the object that the counter message after it applies to, so the two must
    // stay together and in this order.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    // The message counts from 1 with sSubState as the first counter, so kPending, type counter 1,
    // travels as index 3.
    net_post(NetMsg<NETMSG_SETSCNT>{.index = static_cast<int16_t>(index + 2), .value = value});
}

// Lets the first carried unit out at the teleporter and sends it to the rally point.
void TeleportFirstCarried(_OBJECT* obj)
{
    _OBJECT* unit = nullptr;
    if (const CObjectSet* carried = do_col_getList(0, obj))
        for (const CObjHandle& h : carried->members())
            if ((unit = h.getObject()) != nullptr)
                break;
    // Runs before the null test, so a list whose handles no longer lead to a unit still shrinks.
    do_col_removeAt(0, obj, 0, true);
    if (!unit)
        return;
    // The exit point is moved up the map by the teleporter's height: a height of 117.6 takes 100
    // off y.
    SetUnitDown(unit, static_cast<int32_t>(obj->fX),
                static_cast<int32_t>(obj->fY - obj->fHeight / kScreenLift));
    do_move_toDestination(unit, obj->sRallyX, obj->sRallyY, 0, 0,
                          Col(unit, COL_EXIT_MODE) != 0 ? kMoveModeExit : kMoveModeStraight);
    Fire(unit, EVENT_SET_DOWN);
    // evtAiTeleporter answers 356 by clearing the pending mark, which makes the action available
    // again.
    Fire(obj, EVENT_TYPE_356);
}

// Runs at each tick of the teleporter's repeating timer and lets out at most one unit per tick.
void TeleporterStep(_OBJECT* obj)
{
    // sSubState holds the last known answer to whether anything is carried, so 359 and 358 fire
    // only when the teleporter fills or empties, not at each tick.
    const int16_t carrying = do_col_getCount(0, obj) > 0 ? 1 : 0;
    if (carrying != SubState(obj)) {
        SubState(obj) = carrying;
        Fire(obj, carrying ? EVENT_TYPE_359 : EVENT_TYPE_358);
    }
    const bool operatable = do_obj_isOperatable(obj);
    // An open gate closes once the building stops being operatable, except while an activation is
    // pending.
    if (Counter(obj, kGateOpen) && !Counter(obj, kPending) && !operatable)
        AiTeleporterToggle(obj);
    if (operatable && carrying && Counter(obj, kGateOpen))
        TeleportFirstCarried(obj);
}

void DominatorPulse(_OBJECT* obj)
{
    // Without a free scratch list this pulse is skipped; the timer brings the next one.
    CObjectList* scratch = GetNextFreeObjectPtrs();
    if (!scratch)
        return;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    CollectPartyObjectsInRadius(scratch, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY),
                                Col(obj, COL_PARAMS, 1), obj->sParty);
    // The units are copied out so that the scratch list is released before the effects below run
    // on them.
    std::vector<_OBJECT*> units;
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o != obj && o->sParty == obj->sParty && Col(o, COL_CLASS) == 3 && o->sObjHeight <= kGroundHeight)
            units.push_back(o);
    }
    UnlockObjectPtrs(scratch);
    // Multiplied in 64 bits and clamped on use: 5 * 500000000 exceeds the 32-bit range and becomes
    // 2147483647 instead of wrapping.
    const int64_t energy = int64_t{5} * Col(obj, COL_PARAMS, 0);
    for (_OBJECT* unit : units) {
        do_dme_set(false, unit, COL_DOMINATED_LOOK, obj->sGroup, true);
        do_obj_addEnergy(static_cast<int32_t>(std::clamp<int64_t>(energy, INT32_MIN, INT32_MAX)), unit);
        ObjectGpeAdd(unit, GPE_HEALING, kHealingGlowMs, 0, 0, true);
    }
}

// The transition of an action in a form: 0 where the form does not offer the action.
int16_t EnhancerTransition(int16_t form, intptr_t action)
{
    // Together with FormAfter, action A leads to form 1, B to form 3 and C to form 2. The action
    // that would lead to the current form gives 0. From form 2, for example, B gives transition 4
    // and FormAfter(4) is 3.
    switch (action) {
    case ACTION_ENHANCE_A:
        return form == 2 ? 3 : form == 3 ? 5 : 0;
    case ACTION_ENHANCE_B:
        return form == 1 ? 2 : form == 2 ? 4 : 0;
    case ACTION_ENHANCE_C:
        return form == 1 ? 1 : form == 3 ? 6 : 0;
    default:
        return 0;
    }
}

// Transitions 3 and 5 end in form 1 through the default, as does any unknown code.
int16_t FormAfter(int16_t transition)
{
    switch (transition) {
    case 1:
    case 6:
        return 2;
    case 2:
    case 4:
        return 3;
    default:
        return 1;
    }
}

// Timer 0 runs once for the time in the type row; evtAiModule raises the shield when it ends.
void StartRecharge(_OBJECT* obj)
{
    do_timer_start(obj, 0, Col(obj, COL_PARAMS, 0), false, false);
}

// Aims the module at the point 100 units before the end of the shot's line. A line from (0, 0) to
// (300, 400) is 500 long, so back is 0.2 and the point is (240, 320).
void ModuleTurnToward(_OBJECT* module, const MapLine& line)
{
    const float lx = line.x2 - line.x1, ly = line.y2 - line.y1;
    const float length = std::sqrt(lx * lx + ly * ly);
    // A line without length would divide by zero; with 0 the module turns toward the line's end
    // point.
    const float back = length > 0.0f ? kModuleReach / length : 0.0f;
    const float px = line.x2 - lx * back;
    const float py = line.y2 - ly * back;
    // Map lines carry halved y values, so the y distance is doubled to get the true direction.
    do_obj_setAllDirections(VectorToDir32(px - module->fX, 2.0f * (py - module->fY)), module);
}

// The units of the plate's party, of class 3, standing within its ellipse.
std::vector<_OBJECT*> PlateUnits(_OBJECT* plate)
{
    std::vector<_OBJECT*> units;
    CObjectList* scratch = GetNextFreeObjectPtrs();
    // none
    if (!scratch)
        return units;
    LockAndClearObjectPtrs(__LINE__, scratch, __FILE__);
    CollectObjectsInEllipse(scratch, static_cast<int32_t>(plate->fX), static_cast<int32_t>(plate->fY),
                            kPlateEllipse);
    for (CObjectList::Node* n = scratch->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o != plate && o->sParty == plate->sParty && Col(o, COL_CLASS) == 3 && !o->bDead)
            units.push_back(o);
    }
    UnlockObjectPtrs(scratch);
    return units;
}

// Heals the units standing on the plate and fires an event only when healing begins or ends. A
// plate with two units for ten ticks heals at each tick but fires 356 once.
void PlateHeal(_OBJECT* plate)
{
    const int32_t amount = Col(plate, COL_PARAMS, 0);
    bool healed = false;
    for (_OBJECT* unit : PlateUnits(plate)) {
        // Units above the ground height are neither healed nor counted, so a flyer alone does not
        // keep the healing event in effect.
        if (unit->sObjHeight > kGroundHeight)
            continue;
        do_obj_addEnergy(amount, unit);
        // The glow goes on the plate itself, unlike the dominator's, which goes on each unit.
        ObjectGpeAdd(plate, GPE_HEALING, kHealingGlowMs, 0, 0, true);
        healed = true;
    }
    // sSubState tells whether the healing event (356) is the one in effect.
    if (healed && SubState(plate) == 0) {
        SubState(plate) = 1;
        Fire(plate, EVENT_TYPE_356);
    } else if (!healed && SubState(plate) != 0) {
        SubState(plate) = 0;
        Fire(plate, EVENT_TYPE_359);
    }
}

} // namespace

bool evtAiLab(_OBJECT* obj, int32_t event)
{
    // Only the shield research matters here; sBuildExtra tells which research has just finished.
    if (event != EVENT_RESEARCH_FINISHED || obj->sBuildExtra != UPGRADE_AI_SHIELD || !gObjectList)
        return true;
    // Finished modules get the shield through 356, which evtAiModule takes as the installation.
    // Modules still under construction are passed over because they check the upgrade themselves
    // at EVENT_BUILT.
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o->sParty == obj->sParty && o->sGroup == GROUP_AI_MODULE && !(o->lAttrs3 & ATTR3_UNFINISHED))
            Fire(o, EVENT_TYPE_356);
    }
    return true;
}

// The shield goes through a cycle: 356 installs it and starts the recharge, timer 0 raises it with
// full charges, absorbed hits use these up, and the last one brings it down and starts the
// recharge again. Membership in the shield grid follows the shield being up.
bool evtAiModule(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_BUILT:
        if (UpgradeActive(obj->sParty, UPGRADE_AI_SHIELD))
            Fire(obj, EVENT_TYPE_356);
        break;
    case EVENT_TYPE_356:
        // The installation outlasts every later loss of the shield or of operation, so
        // EVENT_OPERATIONAL knows that it must recharge.
        SubState(obj) = 1;
        StartRecharge(obj);
        break;
    case EVENT_OPERATIONAL:
        if (SubState(obj) == 1)
            StartRecharge(obj);
        break;
    case EVENT_TIMER_0:
        // A recharge that ends while the module cannot operate raises nothing; EVENT_OPERATIONAL
        // starts a fresh one.
        if (do_obj_isOperatable(obj) && SubState(obj) != 0) {
            Counter(obj, kShieldUp) = 1;
            Counter(obj, kCharges) = static_cast<int16_t>(Col(obj, COL_CHARGES));
            JoinShieldGrid(obj);
            Fire(obj, EVENT_TYPE_359);
        }
        break;
    case EVENT_NOT_OPERATIONAL:
        // Fired before the counter is cleared, and only for a shield that was up; one still
        // recharging goes without the event.
        if (Counter(obj, kShieldUp) == 1)
            Fire(obj, EVENT_TYPE_358);
        Counter(obj, kShieldUp) = 0;
        // Stops a running recharge, which would otherwise end while the module is out of
        // operation.
        do_timer_stop(obj, 0, false);
        LeaveShieldGrid(obj);
        break;
    case EVENT_HIT_ABSORBED:
        --Counter(obj, kCharges);
        Fire(obj, EVENT_TYPE_396);
        // With 3 charges, the first two hits only fire 396 and the third goes on to bring the
        // shield down.
        if (Counter(obj, kCharges) > 0)
            break;
        Counter(obj, kShieldUp) = 0;
        StartRecharge(obj);
        Fire(obj, EVENT_TYPE_357);
        LeaveShieldGrid(obj);
        break;
    default:
        break;
    }
    return true;
}

// Answers whether the module stops a shot and whether its shield takes a hit. Both absorb answers
// depend on the shield being up; the first also needs a non-zero param.
RequestResult reqAiModule(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    const bool up = Counter(self, kShieldUp) == 1;
    switch (code) {
    case REQ_SHOT_BLOCKED: {
        // Directions 4 and 12 of the 32 are 45 and 135 degrees, the two diagonals. Crossing either
        // one is enough.
        if (!ShotMayBeStoppedBy(self, other, param) ||
            (!ShotCrossesSegment(other, self->fX, self->fY, 4, kModuleReach) &&
             !ShotCrossesSegment(other, self->fX, self->fY, 12, kModuleReach)))
            return RequestResult::number(0);
        // Only a shot that is stopped turns the module, so passing fire leaves its direction
        // alone.
        ModuleTurnToward(self, MapLineOfFlight(other->lnMove));
        return RequestResult::number(1);
    }
    case REQ_ABSORB_HIT_1:
        return RequestResult::number(param != 0 && up ? 1 : 0);
    case REQ_ABSORB_HIT_2:
        return RequestResult::number(up ? 1 : 0);
    default:
        return RequestResult::none();
    }
}

bool evtAiPlate(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_OPERATIONAL:
        do_timer_start(obj, 0, kPlatePeriod, true, false);
        break;
    case EVENT_NOT_OPERATIONAL:
        // Ends the healing look even if no unit was being healed; sSubState is then reset to
        // match, so the next healed unit fires 356 again.
        Fire(obj, EVENT_TYPE_359);
        SubState(obj) = 0;
        do_timer_stop(obj, 0, false);
        break;
    case EVENT_TIMER_0:
        PlateHeal(obj);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqAiPlate(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t)
{
    if (code != REQ_OFFERED_ORDER || !other)
        return RequestResult::none();
    // Own units of class 3 are the ones PlateHeal can heal, so they get the ground order here and
    // not the object click.
    const bool ownUnit = other->sParty == self->sParty && Col(other, COL_CLASS) == 3;
    return RequestResult::orderRoutine(ownUnit ? CLICK_GROUND_ORDER : CLICK_OBJECT);
}

// The event is chosen from the state before the change: 396 for a gate that closes, 357 for one
// that opens.
void AiTeleporterToggle(_OBJECT* obj)
{
    Fire(obj, Counter(obj, kGateOpen) ? EVENT_TYPE_396 : EVENT_TYPE_357);
    Counter(obj, kGateOpen) = Counter(obj, kGateOpen) ? 0 : 1;
}

bool evtAiTeleporter(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILT:
        // The repeating timer drives TeleporterStep; its period comes from the type row.
        do_timer_start(obj, 0, Col(obj, COL_PARAMS, 0), true, false);
        // On a new object, whose gate counter is 0, this opens the gate.
        AiTeleporterToggle(obj);
        break;
    case EVENT_TIMER_0:
        TeleporterStep(obj);
        break;
    case EVENT_TYPE_356:
        SetCounter(obj, kPending, 0);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqAiTeleporter(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    const bool available = do_obj_isOperatable(self) && Counter(self, kPending) == 0;
    if (code == REQ_ACTION_STATUS)
        return RequestResult::number(available ? 1 : 0);
    // Asks its own status first, so the action obeys the same conditions that the status reports.
    if (code == REQ_ACTION_DO && reqAiTeleporter(self, nullptr, REQ_ACTION_STATUS, param).asInt() == 1) {
        // Set before the toggle, so that whatever its event runs already sees the activation as
        // pending. SetCounter below stores the same value again and, on the host, posts it to the
        // clients.
        Counter(self, kPending) = 1;
        AiTeleporterToggle(self);
        SetCounter(self, kPending, 1);
        return RequestResult::number(0);
    }
    return RequestResult::none();
}

bool evtAiDominator(_OBJECT* obj, int32_t event)
{
    // Either event starts the same repeating timer, whose ticks give the pulses.
    if (event == EVENT_STARTED || event == EVENT_BUILT)
        do_timer_start(obj, 0, kDominatorPeriod, true, false);
    else if (event == EVENT_TIMER_0)
        DominatorPulse(obj);
    return true;
}

// Starts in form 1 and completes a change of form. The action request begins it with 356, and 359
// ends it here.
bool evtAiEnhancer(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_STARTED:
    case EVENT_BUILD_STARTED:
        SubState(obj) = 1;
        break;
    case EVENT_TYPE_359:
        // The form changes only now, so until 359 arrives the old form stays in sSubState.
        SubState(obj) = FormAfter(Counter(obj, kTransition));
        do_cg_takeModeFromTarget(obj);
        // Cleared last, after the new form and mode are set, so that the next action is judged by
        // the new form.
        SetCounter(obj, kBusy, 0);
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqAiEnhancer(_OBJECT* self, _OBJECT*, int32_t code, intptr_t param)
{
    const int16_t transition = EnhancerTransition(SubState(self), param);
    switch (code) {
    case REQ_ACTION_STATUS:
        // Available when no change is running and the current form offers the action: in form 1, B
        // and C are, A is not.
        return RequestResult::number(Counter(self, kBusy) == 0 && transition != 0 ? 1 : 0);
    case REQ_ACTION_DO:
        if (reqAiEnhancer(self, nullptr, REQ_ACTION_STATUS, param).asInt() != 1)
            return RequestResult::none();
        // Busy until the change of form finishes (359): a second action cannot start meanwhile.
        SetCounter(self, kBusy, 1);
        // Stored before 356 fires, so that a value request made during the event gets the new
        // code. It is not cleared afterwards and goes on naming the latest change.
        Counter(self, kTransition) = transition;
        Fire(self, EVENT_TYPE_356);
        return RequestResult::none();
    case REQUEST_OBJECT_VALUE:
        return RequestResult::number(Counter(self, kTransition));
    default:
        return RequestResult::none();
    }
}

} // namespace km
