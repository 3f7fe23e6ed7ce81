// Timer events, the squad checks and the shot blocker search.
#include "units/ObjectEvents.h"

#include "control/SectorGrid.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectSet.h"

#include <algorithm>
#include <cmath>

namespace km {
namespace {

constexpr int32_t kBlockerMargin = 256;

bool StopsTheShot(_OBJECT* obj, _OBJECT* shot, int32_t param)
{
    return obj && obj != shot && GetTypeRequestRoutine(obj->sGroup) &&
           do_obj_callRequest(obj, shot, REQ_SHOT_BLOCKED, param).asInt() != 0;
}

} // namespace

int32_t TimerEvent(int32_t timer)
{
    static constexpr int32_t kEvents[] = {EVENT_TIMER_0, EVENT_TIMER_1, EVENT_TIMER_2, EVENT_TIMER_3,
                                          EVENT_TIMER_4, EVENT_TIMER_5, EVENT_TIMER_6};
    return timer >= 0 && timer < 7 ? kEvents[timer] : 0;
}

bool SquadCheckAllows(_OBJECT* obj, int32_t code, int32_t param)
{
    const RequestResult answer = do_obj_callRequest(obj, nullptr, code, param);
    const int32_t value = answer.asInt();
    return value == 0 || value == 1;
}

_OBJECT* do_shot_findBlocker(_OBJECT* shot, int32_t param)
{
    const CSectorGrid& grid = GetSectorGrid(SECTORS_SHARED);
    if (!shot || !grid.bCreated || grid.lCellWidth <= 0 || grid.lCellHeight <= 0 || grid.lColumns <= 0 ||
        grid.lRows <= 0)
        return nullptr;
    const CLine3D& line = shot->lnMove;
    // A line end far off the map (or not a number) is taken at a bound every cell lies within, so
    // that it converts to an integer and takes the margin without overflowing.
    auto cell = [](float a, int32_t margin, int32_t size, int32_t count) {
        constexpr float kBound = 1.0e9f;
        const float inside = std::isnan(a) ? 0.0f : std::clamp(a, -kBound, kBound);
        return std::clamp((static_cast<int32_t>(inside) + margin) / size, 0, count - 1);
    };
    const int32_t left = cell(std::min(line.x1, line.x2), -kBlockerMargin, grid.lCellWidth, grid.lColumns);
    const int32_t right = cell(std::max(line.x1, line.x2), kBlockerMargin, grid.lCellWidth, grid.lColumns);
    // The flight line counts y twice; the grid files objects by their map y.
    const float y1 = line.y1 / 2.0f, y2 = line.y2 / 2.0f;
    const int32_t top = cell(std::min(y1, y2), -kBlockerMargin, grid.lCellHeight, grid.lRows);
    const int32_t bottom = cell(std::max(y1, y2), kBlockerMargin, grid.lCellHeight, grid.lRows);
    for (int32_t row = top; row <= bottom; ++row)
        for (int32_t column = left; column <= right; ++column) {
            const CSectorObjectSet* set =
                grid.getObjectSetAt(column * grid.lCellWidth, row * grid.lCellHeight);
            if (!set)
                continue;
            for (const CObjHandle& member : set->members())
                if (_OBJECT* obj = member.getObject(); StopsTheShot(obj, shot, param))
                    return obj;
        }
    return nullptr;
}

} // namespace km
