// What placements, group operations and the formation step need of unit control and building
// complexes, which are built elsewhere. An empty entry means that area is not there: the step
// that needs it is left out.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

struct _OBJECT;

struct ObjectGroupHooks
{
    // The position of the first selectable object of type class 1 within 200 map units of the
    // point; false when there is none.
    std::function<bool(int32_t x, int32_t y, int32_t& outX, int32_t& outY)> FindHubAnchorNear;
    // A free, reachable destination cell near the point for a group facing the direction; false
    // when none is found.
    std::function<bool(_OBJECT* obj, int32_t direction, int32_t x, int32_t y, int32_t& outX, int32_t& outY)>
        FindFreeDestinationNear;
    // Starts building the named complex at the point; false when it cannot be started there.
    std::function<bool(int16_t party, const char* complexName, const char* typeCode, int16_t tag, int32_t x,
                       int32_t y, bool execute)>
        BuildComplex;
};

} // namespace km
