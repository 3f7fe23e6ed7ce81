// An object's path points, the step to the next point, and the speed setter movement stops with.
#include "objects/motion/ObjectPath.h"

#include "kmgen_lib/geometry.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"

#include <cmath>

namespace km {

namespace {

// Steps an object along its path, finds points short of a goal, and decides whether a wanted speed
// is accepted. Path steps work on a motion copy loaded from the object and stored back afterwards.
// The speed setter tests its rules in a fixed order: stop, lock, decrease, hold, then braking
// limits. Braking for another object also renews a timed effect in the object's own slots.
constexpr int16_t COL_MODE_REST = 421; // of the weapon row
// The same kind number as GPE_SPEED_C in ObjectGpe.h.
constexpr int32_t GPE_BRAKING = 8;

} // namespace

bool do_path_nextPoint(_OBJECT* obj, bool jump)
{
    if (!obj)
        return false;
    ObjMotion m = LoadMotion(obj);
    const bool taken = MotionNextPoint(m, jump);
    // The copy is stored back whether or not a point was taken, so other changes made by the step
    // are kept.
    StoreMotion(m, obj);
    return taken;
}

void do_path_setSinglePoint(_OBJECT* obj, int16_t x, int16_t y)
{
    if (!obj)
        return;
    // The old arrays must go before their pointers are overwritten. The object owns the new ones,
    // and both counts must match their single entry before the step reads them.
    ReleasePathArrays(obj);
    obj->aPathPoints = new int16_t[2]{x, y};
    obj->aPathSegLengths = new float[1]{0.0f};
    obj->sPathPointsStored = 1;
    obj->sPathPoints = 1;
    do_path_nextPoint(obj, false);
}

void do_obj_pointTowards(const _OBJECT* obj, float x, float y, float distance, float& outX, float& outY)
{
    outX = obj ? obj->fX : x;
    outY = obj ? obj->fY : y;
    if (!obj)
        return;
    const float dx = x - obj->fX, dy = y - obj->fY;
    const float length = std::sqrt(dx * dx + dy * dy);
    // The object's own position is already in the outputs here. For a distance of 0 or more this
    // also keeps a zero length out of the division.
    if (!(length > distance))
        return;
    // From (0, 0) towards (30, 40) with distance 10, the length is 50 and the share 0.8, which
    // gives (24, 32).
    const float along = (length - distance) / length;
    outX = obj->fX + dx * along;
    outY = obj->fY + dy * along;
}

void do_obj_pointTowardsObject(const _OBJECT* obj, const _OBJECT* other, float distance, float& outX, float& outY)
{
    if (!other) {
        outX = obj ? obj->fX : 0.0f;
        outY = obj ? obj->fY : 0.0f;
        return;
    }
    do_obj_pointTowards(obj, other->fX, other->fY, distance, outX, outY);
}

bool do_obj_setSpeed(_OBJECT* obj, float speed)
{
    if (!obj)
        return false;
    // Tested before the lock, so even a locked object can be stopped.
    if (speed == 0.0f) {
        obj->fNormalSpeed = 0.0f;
        return true;
    }
    // The lock refuses decreases as well, since it is tested before them.
    if (obj->lAttrs3 & ATTR3_SPEED_LOCKED)
        return false;
    const float old = obj->fNormalSpeed;
    if (speed <= old) {
        obj->fNormalSpeed = speed;
        return true;
    }
    // Decreases have returned by now, so the hold blocks only increases.
    if (obj->lAttrs3 & ATTR3_SPEED_HELD)
        return false;
    if (!(obj->lAttrs3 & (ATTR3_BRAKING_FOR_ROUTE | ATTR3_BRAKING_FOR_OTHER))) {
        obj->fNormalSpeed = speed;
    } else {
        // Ends as the lower of the limits whose bits are set, and at most 10000. A route limit of
        // 6 and an avoid limit of 4 give 4.
        float cap = 10000.0f;
        if ((obj->lAttrs3 & ATTR3_BRAKING_FOR_ROUTE) && !(obj->fSpeedLimitRoute > 10000.0f))
            cap = obj->fSpeedLimitRoute;
        if (obj->lAttrs3 & ATTR3_BRAKING_FOR_OTHER) {
            if (!(obj->fSpeedLimitAvoid > cap))
                cap = obj->fSpeedLimitAvoid;
            if (GpeSlotsHas(GPE_BRAKING, obj->aStatusEffects)) {
                // The revert does not itself promise to empty the slot, so the removal follows it,
                // and the effect is then added with its full time of 12000.
                ObjectGpeRevert(GPE_BRAKING, obj);
                GpeSlotsRemove(GPE_BRAKING, obj->aStatusEffects);
            }
            ObjectGpeAdd(obj, GPE_BRAKING, 12000, 100, 0, true);
        }
        obj->fNormalSpeed = cap;
    }
    // An object that starts moving lets go of a locked aim point and says so.
    if (!gMovPredictionRunning && old == 0.0f && obj->fNormalSpeed > 0.0f) {
        // An object without a weapon counts as mode 0, so it skips the unlock but still fires the
        // event.
        const int32_t rest = obj->sCurrentWeapon > 0 ? g_ItemDb.getInt(obj->sCurrentWeapon, COL_MODE_REST) : 0;
        auto& unlock = GetObjectHooks().later.do_obj_unlockAimPosition;
        if ((rest == 1 || rest == 2) && unlock)
            unlock(obj);
        do_event_fire(obj, 305, false);
    }
    return true;
}

} // namespace km
