// The AI race's buildings: the lab's shield research, shield modules and repair plates.
#include "units/AiRaceUnits.h"

#include "control/ClickHandlers.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "objects/Damage.h"
#include "objects/ObjectGpe.h"
#include "objects/ObjectOps.h"
#include "objects/ObjectQueries.h"
#include "objects/ObjectScratch.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectTimers.h"
#include "units/AiRaceSupport.h"
#include "units/ObjectEvents.h"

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

void StartRecharge(_OBJECT* obj)
{
    do_timer_start(obj, 0, Col(obj, COL_PARAMS, 0), false, false);
}

void ModuleTurnToward(_OBJECT* module, const MapLine& line)
{
    const float lx = line.x2 - line.x1, ly = line.y2 - line.y1;
    const float length = std::sqrt(lx * lx + ly * ly);
    const float px = line.x2 - lx / length * kModuleReach;
    const float py = line.y2 - ly / length * kModuleReach;
    do_obj_setAllDirections(VectorToDir32(px - module->fX, 2.0f * (py - module->fY)), module);
}

// The units of the plate's party, of class 3, standing within its ellipse.
std::vector<_OBJECT*> PlateUnits(_OBJECT* plate)
{
    std::vector<_OBJECT*> units;
    CObjectList* scratch = GetNextFreeObjectPtrs();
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

void PlateHeal(_OBJECT* plate)
{
    const int32_t amount = Col(plate, COL_PARAMS, 0);
    bool healed = false;
    for (_OBJECT* unit : PlateUnits(plate)) {
        if (unit->sObjHeight > kGroundHeight)
            continue;
        do_obj_addEnergy(amount, unit);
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
    if (event != EVENT_RESEARCH_FINISHED || obj->sBuildExtra != UPGRADE_AI_SHIELD || !gObjectList)
        return true;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* o = static_cast<_OBJECT*>(n->pObj);
        if (o->sParty == obj->sParty && o->sGroup == GROUP_AI_MODULE && !(o->lAttrs3 & ATTR3_UNFINISHED))
            Fire(o, EVENT_TYPE_356);
    }
    return true;
}

bool evtAiModule(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_BUILT:
        if (UpgradeActive(obj->sParty, UPGRADE_AI_SHIELD))
            Fire(obj, EVENT_TYPE_356);
        break;
    case EVENT_TYPE_356:
        SubState(obj) = 1;
        StartRecharge(obj);
        break;
    case EVENT_OPERATIONAL:
        if (SubState(obj) == 1)
            StartRecharge(obj);
        break;
    case EVENT_TIMER_0:
        if (do_obj_isOperatable(obj) && SubState(obj) != 0) {
            Counter(obj, kShieldUp) = 1;
            Counter(obj, kCharges) = static_cast<int16_t>(Col(obj, COL_CHARGES));
            JoinShieldGrid(obj);
            Fire(obj, EVENT_TYPE_359);
        }
        break;
    case EVENT_NOT_OPERATIONAL:
        if (Counter(obj, kShieldUp) == 1)
            Fire(obj, EVENT_TYPE_358);
        Counter(obj, kShieldUp) = 0;
        do_timer_stop(obj, 0, false);
        LeaveShieldGrid(obj);
        break;
    case EVENT_HIT_ABSORBED:
        --Counter(obj, kCharges);
        Fire(obj, EVENT_TYPE_396);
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

RequestResult reqAiModule(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    const bool up = Counter(self, kShieldUp) == 1;
    switch (code) {
    case REQ_SHOT_BLOCKED: {
        if (param == 1 || !other || !IsPartyRelationHostile(self->sParty, other->sParty))
            return RequestResult::number(0);
        const MapLine line = MapLineOfFlight(other->lnMove);
        if (!LineCrossesSegment(line, self->fX, self->fY, 4, kModuleReach) &&
            !LineCrossesSegment(line, self->fX, self->fY, 12, kModuleReach))
            return RequestResult::number(0);
        ModuleTurnToward(self, line);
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
    const bool ownUnit = other->sParty == self->sParty && Col(other, COL_CLASS) == 3;
    return RequestResult::orderRoutine(ownUnit ? CLICK_GROUND_ORDER : CLICK_OBJECT);
}

} // namespace km
