// 3D shape objects and standard emitters.
#include "units/LevelDecorations.h"

#include "gfx/GfxEngine.h"
#include "map/3DShapeGrid.h"
#include "objects/effects/Emitters.h"
#include "objects/events/ObjectTimers.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/CommandLineSettings.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "services/MouseInput.h"
#include "units/HandlerTable.h"
#include "units/ObjectSteps.h"

namespace km {
namespace {

// The update's view is this much smaller on every side than the drawing's.
constexpr int32_t kUpdateInset = 100;
constexpr int32_t kGroundTintMs = 2000;
// sCnt[7] of a shape object: its shape has been prepared.
constexpr int kPreparedCounter = 7;

// Without an installed getView hook the rectangle is all zeros, so MeetsView with inset 0 then
// accepts just the boxes that reach over the map's origin.
ObjectViewRect View()
{
    const auto& view = GetObjectHooks().shell.getView;
    return view ? view() : ObjectViewRect{};
}

// Whether the shape's map box meets the view rectangle shrunk by inset on every side.
bool MeetsView(C3DShape* shape, int32_t inset)
{
    // A shape that cannot give its box counts as out of view.
    int32_t box[4];
    if (!shape->getBoundingBox(box))
        return false;
    // The comparisons include the edges. With a view from 0 to 800 and an inset of 100, a box from
    // 690 to 750 still meets it (690 <= 700), while one from 720 to 760 does not.
    const ObjectViewRect v = View();
    return box[0] <= v.x + v.w - inset && box[2] >= v.x + inset && box[1] <= v.y + v.h - inset &&
           box[3] >= v.y + inset;
}

} // namespace

void Process3DShape(_OBJECT* obj)
{
    if (!obj)
        return;
    // The entry tick does the set-up alone and returns, so the shape is first touched in a later
    // call, once sState is 2.
    if (obj->sState == 1) {
        AdvanceEntryState(obj);
        InitObjectForParty(obj, 0);
        return;
    }
    C3DShape* shape = obj->pShape;
    if (obj->sState != 2 || !shape)
        return;
    if (obj->sCnt[kPreparedCounter] == 0) {
        shape->prepare();
        obj->sCnt[kPreparedCounter] = 1;
    }
    obj->sHeightDrawOffset = shape->sOrder;
    // The object's map point: the level placed it at the shape's point less its type's offset.
    const auto x = static_cast<int16_t>(obj->fX + static_cast<float>(obj->sOffsetX));
    const auto y = static_cast<int16_t>(obj->fY + static_cast<float>(obj->sOffsetY));
    // The comparison has to come before sX and sY are overwritten below, or a move would go
    // unnoticed and the cells would stay as they were. The box, in contrast, is marked dirty on
    // every tick.
    if (shape->sX != x || shape->sY != y)
        shape->ucDirty |= C3DShape::kDirtyCells;
    shape->ucDirty |= C3DShape::kDirtyBox;
    shape->sX = x;
    shape->sY = y;
    // The view test comes after the new point is stored, so the box is asked for at the current
    // place. A shape out of view is still processed, with false as its flag.
    shape->process(g_lFrameTicks, MeetsView(shape, kUpdateInset));
}

void Draw3DShape(_OBJECT* obj)
{
    C3DShape* shape = obj ? obj->pShape : nullptr;
    CGfxEngine* engine = GetObjectDrawEngine();
    if (!shape || !engine || IsDedicated() || g_debugSwitches.bShapesWithoutModel)
        return;
    // No inset here: a shape in the outer 100 units of the view is drawn although Process3DShape
    // may have reported it as out of view.
    if (!MeetsView(shape, 0))
        return;
    SetObjectDrawDepth(obj);
    const ObjectViewRect v = View();
    // The pointer is in screen coordinates, so the view's origin is added to get the map point.
    if (g_debugSwitches.sObjectPanelMode == 2 &&
        shape->containsPoint(MouseState.sX + v.x, MouseState.sY + v.y)) {
        shape->drawWithOptions(*engine, true, true, 0);
        shape->drawWithOptions(*engine, false, false, 0);
        return;
    }
    shape->drawWithOptions(*engine, false, false, 0);
}

void ProcessStandardEmitter(_OBJECT* obj)
{
    if (!obj)
        return;
    const int32_t ms = g_lFrameTicks;
    // Unlike the shape's entry, this one falls through: the same call goes on to run the timers
    // and emitters.
    if (obj->sState == 1) {
        obj->sState = 2;
        do_obj_updateGroundTint(obj);
        obj->lStateTime = 0;
    }
    if (obj->sState != 2)
        return;
    obj->lStateTime += ms;
    // The loop catches up after a long frame and keeps the rest: 4500 ms give two refreshes and
    // leave 500 ms for the next call.
    while (obj->lStateTime >= kGroundTintMs) {
        obj->lStateTime -= kGroundTintMs;
        do_obj_updateGroundTint(obj);
    }
    do_timer_update(obj, ms);
    do_emit_process(obj, ms);
    do_pem_process(obj, ms);
}

void DrawStandardEmitter(_OBJECT*) {}

void RegisterLevelDecorations()
{
    RegisterHandlerRoutine("Process3DShape", &Process3DShape);
    RegisterHandlerRoutine("Draw3DShape", &Draw3DShape);
    RegisterHandlerRoutine("ProcessStandardEmitter", &ProcessStandardEmitter);
    RegisterHandlerRoutine("DrawStandardEmitter", &DrawStandardEmitter);
}

} // namespace km
