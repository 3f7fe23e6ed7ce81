// The machine gun's tracer, the test shot's squares and the trail puffs of missiles.
#include "units/ShotDrawing.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/NamedRef.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/geometry.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/DebugSwitches.h"
#include "units/EffectAnimations.h"
#include "units/HandlerTable.h"
#include "units/ObjectSteps.h"

#include <cmath>

namespace km {
namespace {

// Draws shots in flight and adds the smoke of missile trails. The two draw routines are registered
// by name in the handler registry; each takes a shot, sets its draw depth and subtracts the camera
// rectangle from its map position to get window coordinates. The puff routine draws nothing
// itself: it fills in a copy of a fixed spec and hands it over as an effect animation.
constexpr float kHeightToScreen = 1.176f;
constexpr float kTracerFrom = 30.0f;
constexpr float kTracerTo = 500.0f;
// The trail puff: additive at an even x, six images of 200 ms, lifted 2 above the ground.
constexpr EffectAnimationSpec kPuff = {0, 0, 129, 13234, 13239, 200, 0, 2};

ObjectViewRect Camera()
{
    const auto& view = GetObjectHooks().shell.getView;
    return view ? view() : ObjectViewRect{};
}

GfxShapeSet* TracerShapes()
{
    // The reference is built on the first call and kept, but resolved on each call. Anything other
    // than a shape set gives null, and the tracer is then skipped.
    static CNamedRef ref("G3D_TracerBullets");
    return dynamic_cast<GfxShapeSet*>(ref.resolveShapeSet());
}

// A square of side pixels centred on the screen point.
void Square(CGfxEngine* engine, int32_t x, int32_t y, int32_t side, uint32_t colour)
{
    engine->setColor(colour);
    // Half the side goes left and up: side 12 runs from x - 6 to x + 5, 12 columns counting both
    // ends.
    engine->drawRect(nullptr, x - side / 2, y - side / 2, x - side / 2 + side - 1, y - side / 2 + side - 1);
}

} // namespace

void DrawMGShot(_OBJECT* shot)
{
    if (!shot)
        return;
    GfxShapeSet* set = TracerShapes();
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!set || !engine || shot->sSubState != 0 || !(shot->fFlown > kTracerFrom && shot->fFlown < kTracerTo))
        return;
    SetObjectDrawDepth(shot);
    engine->setDrawMode(1);
    engine->setShapeOffset(nullptr);
    const float* v = shot->fShotDir;
    // The heading is projected like a position, y halved and height divided by 1.176, so the
    // tracer points along its path on the screen rather than its world direction.
    engine->setShapeRotation(GetAngleOfVector(v[0], v[1] / 2.0f - v[2] / kHeightToScreen), 0.0f);
    // After 99 units this is (1 - 100/500) * 128, cut to 102; at 499 it is 0. Between 499 and 500
    // the product is slightly negative but truncates to 0, so the unsigned cast cannot wrap.
    const auto b = static_cast<uint32_t>((1.0f - (shot->fFlown + 1.0f) / kTracerTo) * 128.0f);
    engine->setColor(0xff000000u | b << 16 | b << 8 | b / 2);
    const ObjectViewRect cam = Camera();
    engine->drawShapeSetItem(set, 0, static_cast<int32_t>(shot->fX - static_cast<float>(cam.x)),
                             static_cast<int32_t>(shot->fY - static_cast<float>(cam.y)));
}

void DrawTestShot(_OBJECT* shot)
{
    if (!shot)
        return;
    SetObjectDrawDepth(shot);
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!engine)
        return;
    const ObjectViewRect cam = Camera();
    const auto x = static_cast<int32_t>(shot->fX - static_cast<float>(cam.x));
    const auto y = static_cast<int32_t>(shot->fY - static_cast<float>(cam.y));
    engine->setDrawMode(0);
    Square(engine, x, y, 12, 0xff004080u);
    Square(engine, x, y, 6, 0xff808080u);
    if (!g_debugSwitches.bTestShots)
        return;
    // Height is left out here, so this square marks the ground point under the shot.
    Square(engine, static_cast<int32_t>(shot->fFlightPos[0] - static_cast<float>(cam.x)),
           static_cast<int32_t>(shot->fFlightPos[1] / 2.0f - static_cast<float>(cam.y)), 2, 0xff008000u);
    if (const _OBJECT* target = shot->hTarget.getAliveObject())
        Square(engine, static_cast<int32_t>(target->fX + target->sOffsetX - static_cast<float>(cam.x)),
               static_cast<int32_t>(target->fY + target->sOffsetY - static_cast<float>(cam.y)), 4,
               0xff800000u);
}

void SpawnTrailPuff(void*, float x, float y, float, float, int32_t, float)
{
    EffectAnimationSpec params = kPuff;
    params.x = static_cast<int16_t>(static_cast<int32_t>(x) - 5);
    params.y = static_cast<int16_t>(static_cast<int32_t>(y) - 5);
    // Recorded before the drift below is set, so the recorded spec does not carry it.
    if (gRecordEffects && ObjIsHost())
        RecordEffectAnimation(params);
    // A remainder of 0 gives a vertical speed of -3, one of 6 gives 3.
    if (_OBJECT* puff = AddEffectAnimation(params))
        puff->otao.fSpeedY = static_cast<float>(DrawRand() % 7) - 3.0f;
}

void RegisterShotDrawing()
{
    RegisterHandlerRoutine("DrawMGShot", &DrawMGShot);
    RegisterHandlerRoutine("DrawTestShot", &DrawTestShot);
}

} // namespace km
