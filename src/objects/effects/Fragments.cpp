// Particle fragments: creation at a 3D point with the type's flight values.
#include "objects/effects/Fragments.h"

#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "objects/events/EventLines.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectStore.h"
#include "objects/combat/ShotFlight.h"
#include "services/GameData.h"

#include <algorithm>
#include <cmath>

namespace km {

namespace {

// Turns one particle request into a pool object: the 3D point is projected to the screen, the
// visibility rule decides whether an object is made at all, and the direction, speed and the
// type's random values are then written into its flight fields. Emitters come in through
// SpawnEmitterFragment, which InstallFragments puts into their hook; it may replace the velocity
// after the general spawn has returned.
constexpr float kIsoHeight = 1.176f;
constexpr int32_t kScreenMargin = 128;
constexpr int32_t EVENT_CREATED = 299;

// Value 0, or a seeded draw between values 0 and 1 when the column holds two different ones.
float TypeRandom(int16_t row, int16_t column)
{
    const float a = g_ItemDb.getFloat(row, column, 0);
    if (g_ItemDb.getCount(row, column) < 2)
        return a;
    const float b = g_ItemDb.getFloat(row, column, 1);
    // The remainder runs from 0 to 999 and is divided by 999, so both ends can be drawn: values
    // 200 and 800 with a remainder of 333 give 200 + 600 x 333 / 999 = 400.
    return b == a ? a : a + (b - a) * static_cast<float>(ProjectRand() % 1000) / 999.0f;
}

void Direction(float heading, float zPart, float pitch, float out[3])
{
    if (pitch == 0.0f) {
        out[0] = CosDeg(heading);
        out[1] = SinDeg(heading);
        out[2] = zPart;
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        if (length > 0.0f && std::isfinite(length))
            for (int i = 0; i < 3; ++i)
                out[i] /= length;
        return;
    }
    // (0, 1, 0) tilted up by the pitch, then turned by 360 - heading about the vertical.
    const float up = SinDeg(pitch), ahead = CosDeg(pitch);
    // The two forms count the heading from different axes: heading 0 gives (1, 0) in the flat form
    // above but (0, ahead) here, and heading 90 gives (ahead, 0) here. zPart plays no part in this
    // form.
    const float turn = 360.0f - heading;
    out[0] = -ahead * SinDeg(turn);
    out[1] = ahead * CosDeg(turn);
    out[2] = up;
}

} // namespace

_OBJECT* do_fragment_spawn(float x, float y, float z, int16_t row, float heading, float zPart, float pitch,
                           float speed, float acceleration, float topSpeed, float turnDistance, bool velocity)
{
    const float values[] = {x, y, z, heading, zPart, pitch, speed, acceleration, topSpeed, turnDistance};
    // A NaN or an infinity is refused before it can reach the integer conversions or the flight
    // fields.
    if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }))
        return nullptr;
    const float screenY = y / 2.0f - z / kIsoHeight;
    // Without a game view (the dedicated server, tools) no point is on screen.
    const bool seen = GetObjectHooks().shell.getView &&
                      do_point_isOnScreen(ClampedInt(x), ClampedInt(screenY), kScreenMargin);
    const bool anywhere = g_ItemDb.getCell(row, COL_FRAGMENT_ANYWHERE) != nullptr;
    if (!anywhere && !seen)
        return nullptr;
    // A fragment made only where it is seen exists on some machines only: it takes a cosmetic uid.
    const bool cosmetic = gAllocCosmetic;
    gAllocCosmetic = cosmetic || !anywhere;
    _OBJECT* f = CreateObject(0, row, x, screenY, UseTypeRoutine, UseTypeRoutine, kFromType, kFromType,
                              kFromType, gObjectList, gObjectPool);
    // The flag is global, so it is put back before the null test; a failed creation must not leave
    // it changed for the next object.
    gAllocCosmetic = cosmetic;
    if (!f)
        return nullptr;
    do_fog_fadeObject(f);
    float dir[3];
    Direction(heading, zPart, pitch, dir);
    if (velocity) {
        f->sCnt[0] = 1;
        for (float& d : dir)
            d *= speed;
    }
    std::copy(dir, dir + 3, f->fFlightVel);
    f->fFlightPos[0] = x;
    f->fFlightPos[1] = y;
    f->fFlightPos[2] = z;
    f->fFlightSpeed = speed;
    f->fFlightAccel = acceleration;
    f->sTopSpeed = static_cast<int16_t>(std::clamp(topSpeed, -32768.0f, 32767.0f));
    f->fTurnDistance = turnDistance;
    // Lifetime, gravity and bounce are drawn in this order from one seeded sequence, and a column
    // without two different values draws nothing. Reordering them would give other particles for
    // the same seed.
    f->lLifeMs = ClampedInt(TypeRandom(row, COL_FRAGMENT_LIFETIME));
    f->lElapsedMs = 0;
    f->fGravity = TypeRandom(row, COL_FRAGMENT_GRAVITY);
    f->fBounce = TypeRandom(row, COL_FRAGMENT_BOUNCE);
    f->bStopOnGround = g_ItemDb.getInt(row, COL_FRAGMENT_STOP) != 0 ? 1 : 0;
    f->sBounceSpread = static_cast<int16_t>(std::clamp(g_ItemDb.getInt(row, COL_FRAGMENT_SPREAD), 0, 360));
    SetFlightScreenFields(f);
    // Fired once all flight fields are filled, so whatever reacts to the event finds a complete
    // fragment.
    do_event_fire(f, EVENT_CREATED, true);
    return f;
}

_OBJECT* SpawnEmitterFragment(const FragmentSpawn& s)
{
    _OBJECT* f = do_fragment_spawn(s.x, s.y, s.z, s.row, s.angle, s.vertical, s.tilt, s.speed, s.value3,
                                   s.value4, static_cast<float>(s.value7), s.tilt != 0.0f || s.shape3);
    // The spawn above already marked the velocity form and fired event 299 with the velocity made
    // from the angles; only afterwards does the particle's own direction replace it.
    if (f && s.shape3)
        for (int i = 0; i < 3; ++i)
            f->fFlightVel[i] = s.dir[i] * s.speed;
    return f;
}

void InstallFragments()
{
    GetEmitterHooks().do_fragment_spawn = SpawnEmitterFragment;
}

} // namespace km
