// Braking before collisions: the half-second neighbour pass of a moving unit and the motion
// prediction it rests on.
#pragma once
#include "objects/queries/ObjectQueries.h"
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

class CObjectList;

// Item-db columns of the pass.
constexpr int16_t COL_AVOID_MAX_SPEED = 16;      // value 0: upper bound of the braking speed
constexpr int16_t COL_PREDICT_RADIUS = 24;       // value 0
constexpr int16_t COL_NEIGHBOUR_RADIUS = 25;     // value 0
constexpr int32_t CMDFLAG_IGNORE_SAME_KIND = 1 << 16;
constexpr int32_t kAvoidPassMs = 500;
constexpr int32_t kAvoidQueryRadius = 512;
constexpr int32_t kAvoidSpanMs = 1500;
constexpr float kAvoidMinSpeed = 5.0f;
constexpr float kNearFinalPoint = 200.0f;

// What the pass needs of the unit behaviours, reached through a seam.
// Filled by InstallDefaultTick (units/DefaultTickBinding.cpp).
struct AvoidanceHooks
{
    // Fills the list with every live object within radius of (x, y); false when the sector grids
    // are off.
    std::function<bool(CObjectList* list, int32_t x, int32_t y, int32_t radius)> CollectObjectsInRadius;
    // The same objects in the same order handed to visit one by one, without building a list;
    // false when the sector grids are off. Taken before the list form when both are set.
    std::function<bool(int32_t x, int32_t y, int32_t radius, ObjectVisitor visit, void* context)>
        VisitObjectsInRadius;
};
AvoidanceHooks& GetAvoidanceHooks();

// One call per process step of a moving unit (host side); caps its speed while a neighbour is in
// its way.
void do_obj_avoidCollisions(_OBJECT* obj);
// True when a and b, each left to its own generated movement, come within the sum of their
// column-24 radii at the end of a step within the span. Runs on motion records alone: the live
// objects, the network output and the event system stay untouched.
bool PredictObjectCollision(const _OBJECT* a, const _OBJECT* b, int32_t spanMs, int32_t stepMs);
// A stored path whose final point (index 0) lies within 200 of the object.
bool do_path_isNearFirstPoint(const _OBJECT* obj);

// The predictions the passes ran (benchmarks and tests).
extern int64_t gAvoidPredictions;

} // namespace km
