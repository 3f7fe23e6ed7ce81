// Timer events, the squad checks and the shot blocker search.
#include "units/ObjectEvents.h"

#include "objects/ObjectRoutines.h"

#include <algorithm>

namespace km {
namespace {

constexpr int32_t kBlockerMargin = 256;

ShotBlockerHooks g_blockerHooks;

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

ShotBlockerHooks& GetShotBlockerHooks()
{
    return g_blockerHooks;
}

_OBJECT* do_shot_findBlocker(_OBJECT* shot, int32_t param)
{
    if (!shot || !g_blockerHooks.forEachInSharedSectors)
        return nullptr;
    const CLine3D& line = shot->lnMove;
    const auto left = static_cast<int32_t>(std::min(line.x1, line.x2)) - kBlockerMargin;
    const auto right = static_cast<int32_t>(std::max(line.x1, line.x2)) + kBlockerMargin;
    const auto top = static_cast<int32_t>(std::min(line.y1, line.y2)) - kBlockerMargin;
    const auto bottom = static_cast<int32_t>(std::max(line.y1, line.y2)) + kBlockerMargin;
    _OBJECT* blocker = nullptr;
    g_blockerHooks.forEachInSharedSectors(left, top, right, bottom, [&](_OBJECT* obj) {
        if (obj == shot || !GetTypeRequestRoutine(obj->sGroup))
            return false;
        if (do_obj_callRequest(obj, shot, REQ_SHOT_BLOCKED, param).asInt() == 0)
            return false;
        blocker = obj;
        return true;
    });
    return blocker;
}

} // namespace km
