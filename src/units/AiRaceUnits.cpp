// The AI race's routines: shields that absorb hits and recharge, and the units that drain, heal,
// reveal, burn out, finish buildings and change form.
#include "units/AiRaceUnits.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"
#include "kmgen_lib/itemDb.h"
#include "objects/Damage.h"
#include "objects/EventLines.h"
#include "objects/ObjectHooks.h"
#include "objects/ObjectOps.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectTimers.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"

#include <cmath>

namespace km {

namespace {

constexpr int16_t COL_PARAMS = 346;
constexpr int16_t COL_CHARGES = 348;

constexpr int32_t ATTR3_UNFINISHED = 1 << 8;
constexpr int32_t ATTR3_KEEP_MODE = 1 << 7;

constexpr int32_t EVENT_RESEARCH_FINISHED = 389;

// The module's shield: installed in sSubState, up in counter 1, charges in counter 2.
constexpr int kShieldUp = 1;
constexpr int kCharges = 2;

// The module turns toward a shot that crosses one of its diagonals, each reaching this far.
constexpr float kModuleReach = 100.0f;
// The trooper's front shield reaches this far to both sides.
constexpr float kTrooperReach = 25.0f;

int16_t& SubState(_OBJECT* obj)
{
    return obj->sCnt[0];
}

int32_t Col(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}

void Fire(_OBJECT* obj, int32_t event)
{
    do_event_fire(obj, event, false);
}

bool UpgradeActive(int16_t party, int32_t number)
{
    if (!IsValidParty(party))
        return false;
    const std::vector<int16_t>& states = g_Parties[party].upgradeStates;
    return number >= 0 && static_cast<size_t>(number) < states.size() &&
           states[static_cast<size_t>(number)] == 2;
}

void StartOnce(_OBJECT* obj, int32_t timer, int32_t ms)
{
    do_timer_start(obj, timer, ms, false, false);
}

// The segment through the point along a 32-step direction, reaching that far to both sides (the
// unit vector's y halved on the map).
CLine2D SegmentThrough(float x, float y, int16_t direction, float reach)
{
    const float dx = GetDir32Sin(direction) * reach;
    const float dy = GetDir32Cos(direction) * reach / 2.0f;
    return CLine2D(x - dx, y - dy, x + dx, y + dy);
}

bool Crosses(const MapLine& line, CLine2D segment)
{
    if (line.x1 == line.x2 && line.y1 == line.y2)
        return false;
    CLine2D shot(line.x1, line.y1, line.x2, line.y2);
    return shot.intersect(segment);
}

// Whole degrees, rounded, so that a line lying exactly on a sector's end is not lost to the
// float error of the angle.
int32_t WholeDegrees(float angle)
{
    const int32_t a = static_cast<int32_t>(std::lround(angle)) % 360;
    return a < 0 ? a + 360 : a;
}

// ---- lab and shield module -------------------------------------------------------------------

void StartRecharge(_OBJECT* obj)
{
    StartOnce(obj, 0, Col(obj, COL_PARAMS, 0));
}

void ModuleTurnToward(_OBJECT* module, const MapLine& line)
{
    const float lx = line.x2 - line.x1, ly = line.y2 - line.y1;
    const float length = std::sqrt(lx * lx + ly * ly);
    const float px = line.x2 - lx / length * kModuleReach;
    const float py = line.y2 - ly / length * kModuleReach;
    do_obj_setAllDirections(VectorToDir32(px - module->fX, 2.0f * (py - module->fY)), module);
}

} // namespace

void JoinShieldGrid(_OBJECT* obj)
{
    if (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS)
        return;
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    const SectorGridHooks& grids = GetObjectHooks().sectors;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE) && grids.addObject)
        grids.addObject(SECTORS_SHARED, obj->sParty, obj);
}

void LeaveShieldGrid(_OBJECT* obj)
{
    if (!(obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return;
    obj->lAttrs3 &= ~ATTR3_IN_SHARED_SECTORS;
    const SectorGridHooks& grids = GetObjectHooks().sectors;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE) && grids.removeObject)
        grids.removeObject(SECTORS_SHARED, obj->sParty, obj);
}

MapLine MapLineOfFlight(const CLine2D& flight)
{
    return {flight.x1, flight.y1 / 2.0f, flight.x2, flight.y2 / 2.0f};
}

bool TrooperShieldFaces(const _OBJECT* trooper, float dx, float dy)
{
    if (dx == 0.0f && dy == 0.0f)
        return false;
    const int16_t facing = static_cast<int16_t>((trooper->sDDir + 8) % 32);
    const float fx = GetDir32Sin(facing), fy = GetDir32Cos(facing) / 2.0f;
    const int32_t b = WholeDegrees(GetAngleOfVector(fx, 2.0f * fy));
    const int32_t a = WholeDegrees(GetAngleOfVector(dx, 2.0f * dy));
    const int32_t start = (a + 190) % 360, end = (a + 350) % 360;
    return start <= end ? b >= start && b <= end : b >= start || b <= end;
}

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
            obj->sCnt[kShieldUp] = 1;
            obj->sCnt[kCharges] = static_cast<int16_t>(Col(obj, COL_CHARGES));
            JoinShieldGrid(obj);
            Fire(obj, EVENT_TYPE_359);
        }
        break;
    case EVENT_NOT_OPERATIONAL:
        if (obj->sCnt[kShieldUp] == 1)
            Fire(obj, EVENT_TYPE_358);
        obj->sCnt[kShieldUp] = 0;
        do_timer_stop(obj, 0, false);
        LeaveShieldGrid(obj);
        break;
    case EVENT_HIT_ABSORBED:
        --obj->sCnt[kCharges];
        Fire(obj, EVENT_TYPE_396);
        if (obj->sCnt[kCharges] > 0)
            break;
        obj->sCnt[kShieldUp] = 0;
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
    const bool up = self->sCnt[kShieldUp] == 1;
    switch (code) {
    case REQ_SHOT_BLOCKED: {
        if (param == 1 || !other || !IsPartyRelationHostile(self->sParty, other->sParty))
            return RequestResult::number(0);
        const MapLine line = MapLineOfFlight(other->lnMove);
        if (!Crosses(line, SegmentThrough(self->fX, self->fY, 4, kModuleReach)) &&
            !Crosses(line, SegmentThrough(self->fX, self->fY, 12, kModuleReach)))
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

// ---- trooper ---------------------------------------------------------------------------------

bool evtAiTrooper(_OBJECT* obj, int32_t event)
{
    switch (event) {
    case EVENT_AI_MODE_4:
        if (obj->sOperatingMode != 0)
            obj->lAttrs3 |= ATTR3_KEEP_MODE;
        else
            obj->lAttrs3 &= ~ATTR3_KEEP_MODE;
        do_timer_stop(obj, 0, false);
        LeaveShieldGrid(obj);
        break;
    case EVENT_MODE_APPLIED:
        if (obj->sOperatingMode == 1) {
            JoinShieldGrid(obj);
            SubState(obj) = static_cast<int16_t>(Col(obj, COL_PARAMS, 0));
        } else {
            // The shield belongs to the alternate mode: back in mode 0 it is down.
            do_timer_stop(obj, 0, false);
            LeaveShieldGrid(obj);
        }
        break;
    case EVENT_TIMER_0:
        Fire(obj, EVENT_TYPE_358);
        JoinShieldGrid(obj);
        do_timer_stop(obj, 0, false);
        SubState(obj) = static_cast<int16_t>(Col(obj, COL_PARAMS, 0));
        break;
    case EVENT_HIT_ABSORBED:
        --SubState(obj);
        Fire(obj, EVENT_TYPE_356);
        if (SubState(obj) <= 0) {
            Fire(obj, EVENT_TYPE_359);
            LeaveShieldGrid(obj);
            StartOnce(obj, 0, Col(obj, COL_PARAMS, 1));
        }
        break;
    default:
        break;
    }
    return true;
}

RequestResult reqAiTrooper(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    if (!(self->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return RequestResult::none();
    switch (code) {
    case REQ_ABSORB_HIT_2:
        return RequestResult::number(1);
    case REQ_ABSORB_HIT_1: {
        // The hit hands its flight line by address; a hit without one is not faced.
        const auto* flight = reinterpret_cast<const CLine2D*>(param);
        if (!flight)
            return RequestResult::number(0);
        const MapLine line = MapLineOfFlight(*flight);
        return RequestResult::number(TrooperShieldFaces(self, line.x2 - line.x1, line.y2 - line.y1) ? 1 : 0);
    }
    case REQ_SHOT_BLOCKED: {
        if (param == 1 || !other)
            return RequestResult::number(0);
        const MapLine line = MapLineOfFlight(other->lnMove);
        const int16_t facing = static_cast<int16_t>((self->sDDir + 8) % 32);
        const bool blocks = TrooperShieldFaces(self, line.x2 - line.x1, line.y2 - line.y1) &&
                            Crosses(line, SegmentThrough(self->fX, self->fY, facing, kTrooperReach));
        return RequestResult::number(blocks ? 1 : 0);
    }
    default:
        return RequestResult::none();
    }
}

void InstallAiRaceUnits()
{
    RegisterHandlerRoutine("evtAiLab", &evtAiLab);
    RegisterHandlerRoutine("evtAiModule", &evtAiModule);
    RegisterHandlerRoutine("reqAiModule", &reqAiModule);
    RegisterHandlerRoutine("evtAiTrooper", &evtAiTrooper);
    RegisterHandlerRoutine("reqAiTrooper", &reqAiTrooper);
}

} // namespace km
