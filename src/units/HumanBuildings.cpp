// The Human buildings' routines: supply, silo loading, network presence, protection while linked
// and the walls that stop hostile shots.
#include "units/HumanBuildings.h"

#include "control/SectorGrid.h"
#include "kmgen_lib/itemDb.h"
#include "objects/ObjectOps.h"
#include "services/GameData.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/ShotSegments.h"

namespace km {
namespace {

constexpr int16_t COL_WALL_REACH = 348;
// The two diagonals of the 32 directions, along which a wall's blocking segments lie.
constexpr int16_t kWallDiagonals[] = {4, 12};

float ColF(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getFloat(obj->sGroup, column, element);
}

} // namespace

bool evtHuWall(_OBJECT* obj, int32_t event)
{
    if ((event != EVENT_STARTED && event != EVENT_BUILT) || (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS))
        return true;
    obj->lAttrs3 |= ATTR3_IN_SHARED_SECTORS;
    if (!(obj->lAttrs3 & ATTR3_INACTIVE))
        GetSectorGrid(SECTORS_SHARED).addObject(obj);
    return true;
}

RequestResult reqHuWall(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param)
{
    if (code != REQ_SHOT_BLOCKED || !ShotMayBeStoppedBy(self, other, param))
        return RequestResult::none();
    const float reach = ColF(self, COL_WALL_REACH);
    const float x = do_obj_getX(self), y = do_obj_getY(self);
    for (int16_t dir : kWallDiagonals)
        if (ShotCrossesSegment(other, x, y, dir, reach))
            return RequestResult::number(1);
    return RequestResult::number(0);
}

void InstallHumanBuildings()
{
    RegisterHandlerRoutine("evtHuWall", &evtHuWall);
    RegisterHandlerRoutine("reqHuWall", &reqHuWall);
}

} // namespace km
