// The little missile's launch, flight and trail, its drawing, and the trail spawner.
#include "units/LittleMissile.h"

#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "services/CommandLineSettings.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "units/HandlerTable.h"
#include "units/ShotDrawing.h"
#include "units/Shots.h"

#include <algorithm>
#include <cmath>

namespace km {
namespace {

constexpr int16_t STATE_WAITING = 22;
constexpr int16_t STATE_FLYING = 3;
constexpr float kTrailReach = 128.0f;
constexpr int32_t kTrailPoints = 255;
constexpr float kPuffSpacing = 10.0f;
constexpr int32_t kFirstMissileImage = 14048;
constexpr int32_t kImageSlots = 25600;
constexpr float kHeightToScreen = 1.176f;

float PointX(const _OBJECT* m)
{
    return std::trunc(m->fX + static_cast<float>(m->sOffsetX));
}

float PointY(const _OBJECT* m)
{
    return std::trunc(m->fY + static_cast<float>(m->sOffsetY));
}

} // namespace

float SpawnTrail(float x0, float y0, float x1, float y1, float phase, float spacing, int32_t pass,
                 TrailCallback callback, void* data)
{
    const float length = std::sqrt((x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1));
    if (IsDedicated())
        return 0.0f;
    // No direction on a point, and no progress with a spacing of 0.
    if (!(length > 0.0f) || !std::isfinite(length) || !(spacing > 0.0f) || !callback)
        return 0.0f;
    const float dx = (x1 - x0) / length, dy = (y1 - y0) / length;
    const float walked = std::min(length, kTrailReach);
    float a = std::fmod(phase, spacing);
    int32_t made = 0;
    while (a <= walked) {
        if (a < 0.0f || made >= kTrailPoints)
            return 0.0f;
        callback(data, x0 + dx * a, y0 + dy * a, dx, dy, pass, a / walked);
        ++made;
        a += spacing;
    }
    return a - walked;
}

namespace {

// The trail's phase: the distance from the launch point to the target point.
void MeasureLaunch(_OBJECT* m)
{
    const float tx = m->fAimX - (m->fX + static_cast<float>(m->sOffsetX));
    const float ty = m->fAimY2 / 2.0f - (m->fY + static_cast<float>(m->sOffsetY));
    m->fTargetDist = std::sqrt(tx * tx + ty * ty);
    m->fTravel = 0.0f;
}

} // namespace

void ProcessLittleMissile(_OBJECT* m)
{
    if (!m)
        return;
    if (m->sState == STATE_WAITING) {
        LaunchShot(m);
        MeasureLaunch(m);
        m->sState = STATE_FLYING;
    } else if (m->sState == STATE_FLYING && m->fTargetDist == 0.0f && m->fTravel == 0.0f && m->fFlown == 0.0f) {
        // The weapon's shot initialisation (and a client's copy of the host's shot) already placed
        // the missile and set it flying before its own launch ran: without this it would have no
        // trail phase and would fly at the generic shots' speed, not its own. Placement, direction
        // and the start event are done; the missile's speed and its measure are still due.
        m->fFlightSpeed = g_ItemDb.getInt(m->sGroup, COL_ACCELERATION) != 0
                              ? 0.0f
                              : g_ItemDb.getFloat(m->sGroup, COL_CRUISE_SPEED);
        MeasureLaunch(m);
    }
    if (m->sState != STATE_FLYING)
        return;
    const float x0 = PointX(m), y0 = PointY(m);
    FlyShot(m);
    m->fTravel += static_cast<float>(g_lFrameTicks) / 1000.0f * m->fFlightSpeed;
    SpawnTrail(x0, y0, PointX(m), PointY(m), m->fTargetDist, kPuffSpacing, 0, SpawnTrailPuff, nullptr);
}

void DrawLittleMissile(_OBJECT* m)
{
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!m || !engine || sDrawLayer != 1)
        return;
    const int32_t slot = kFirstMissileImage + m->sADir;
    const auto& sprite = GfxDrawUtils().sprite;
    PureGfx* image = slot >= 0 && slot < kImageSlots && sprite ? sprite(slot) : nullptr;
    if (!image)
        return;
    const auto& view = GetObjectHooks().shell.getView;
    const ObjectViewRect v = view ? view() : ObjectViewRect{};
    engine->setDrawMode(0);
    engine->setColor(0xffffffffu);
    const auto x = static_cast<int32_t>(m->fX - static_cast<float>(v.x));
    const auto y = static_cast<int32_t>(m->fY - static_cast<float>(v.y) -
                                        static_cast<float>(m->sObjHeight) / kHeightToScreen);
    engine->drawPureGfx(image, static_cast<float>(x), static_cast<float>(y), true);
}

void RegisterLittleMissile()
{
    RegisterHandlerRoutine("ProcessLittleMissile", &ProcessLittleMissile);
    RegisterHandlerRoutine("DrawLittleMissile", &DrawLittleMissile);
}

} // namespace km
