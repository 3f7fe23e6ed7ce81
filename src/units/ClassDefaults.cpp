// The class default routines and the test unit's routines.
#include "units/ClassDefaults.h"

#include "objects/events/EventLines.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "units/DamageSmoke.h"
#include "units/EffectObjects.h"
#include "units/HandlerTable.h"
#include "units/LevelDecorations.h"
#include "units/ObjectSteps.h"
#include "units/LinkLines.h"
#include "units/MapPanel.h"
#include "units/OrderMenu.h"
#include "units/TileAnimation.h"
#include "units/WorldReceivers.h"

namespace km {

// Gives objects their per-step processing and drawing, mostly by calling the entries of one shared
// hook table. Process routines run the installed class step; units and buildings fall back to the
// slow tick event followed by the state step, and only off a client. Draw routines first ask
// whether the object is on screen, then set its depth, and where fog applies they update the fade
// before testing it. The installer at the end registers these routines by name and starts the
// installers of the neighbouring modules.
bool gObjectDrawingOff = false;

namespace {

constexpr int16_t COL_START_DELAY = 422;

ClassDefaultHooks g_hooks;

void Run(const std::function<void(_OBJECT*)>& routine, _OBJECT* obj)
{
    // Calling an empty std::function throws, so an entry that is not filled becomes a step that
    // does nothing.
    if (routine)
        routine(obj);
}

bool OnScreen(_OBJECT* obj, int32_t border)
{
    // Without the on-screen hook nothing counts as visible, so the draw routines here stop before
    // they touch depth or fade.
    return !gObjectDrawingOff && g_hooks.do_obj_isOnScreen && g_hooks.do_obj_isOnScreen(obj, border);
}

void Smoke(_OBJECT* obj)
{
    if (!(obj->lAttrs3 & ATTR3_EMERGE_HIDDEN))
        EmitDamageSmoke(obj, obj->sDDir);
}

void DrawWhenFaded(_OBJECT* obj)
{
    if (obj->fFogFade > 0.0f)
        Run(g_hooks.do_draw_defaultUnit, obj);
}

// Makes the same comparison as ProcessDefaultClass2 but leaves the timer alone, so drawing cannot
// advance the delay.
bool StartDelayRunning(const _OBJECT* obj)
{
    const int32_t delay = GetObjectTypeInt(obj, COL_START_DELAY);
    return delay != 0 && obj->lStateTime < delay;
}

} // namespace

ClassDefaultHooks& GetClassDefaultHooks()
{
    return g_hooks;
}

void ResetClassDefaultHooks()
{
    g_hooks = ClassDefaultHooks{};
    gObjectDrawingOff = false;
}

void RunUnitStateStep(_OBJECT* obj)
{
    switch (obj->sState) {
    case CMD_STOP: ProcessIdleState(obj); break;
    case CMD_INIT_YOURSELF:
    case CMD_INIT_BUILD: AdvanceEntryState(obj); break;
    case CMD_BUILDING: AdvanceEmerge(obj); break;
    default: break;
    }
}

void RunBuildingStateStep(_OBJECT* obj)
{
    if (obj->sState == CMD_INIT_YOURSELF || obj->sState == CMD_INIT_BUILD)
        AdvanceEntryState(obj);
}

void RunTickEvent(_OBJECT* obj)
{
    if (ObjIsClient() || gEventSuspendCount != 0 || (obj->lAttrs4 & (ATTR4_NO_EVENTS | ATTR4_PROBE)))
        return;
    // The handler goes first because its false answer vetoes the event lines.
    if (do_event_callHandler(obj, EVENT_TICK_SLOW))
        do_event_fire(obj, EVENT_TICK_SLOW, true);
}

void ProcessDefaultUnit(_OBJECT* obj)
{
    Run(g_hooks.do_obj_processDefault, obj);
    // An installed unit step also runs on clients and takes over the tick event and state step;
    // running the fallback beside it would do both twice.
    if (g_hooks.do_unit_processDefault) {
        g_hooks.do_unit_processDefault(obj);
    } else if (!ObjIsClient()) {
        RunTickEvent(obj);
        RunUnitStateStep(obj);
    }
}

void DrawDefaultUnit(_OBJECT* obj)
{
    if (!OnScreen(obj, kDrawBorder))
        return;
    // Smoke comes before the fade test, so a unit on screen whose fade is 0 still smokes although
    // it is not drawn.
    Smoke(obj);
    SetObjectDrawDepth(obj);
    Run(g_hooks.do_obj_updateFade, obj);
    if (obj->fFogFade <= 0.0f)
        return;
    Run(g_hooks.do_draw_defaultUnit, obj);
    if (g_hooks.do_obj_isAttr96Type && g_hooks.do_obj_isAttr96Type(obj))
        Run(g_hooks.do_draw_orderLine, obj);
}

void ProcessDefaultBuilding(_OBJECT* obj)
{
    if (g_hooks.do_bldg_processDefault) {
        g_hooks.do_bldg_processDefault(obj);
    } else if (!ObjIsClient()) {
        RunTickEvent(obj);
        RunBuildingStateStep(obj);
    }
}

void DrawDefaultBuilding(_OBJECT* obj)
{
    // Set before the visibility test, so a building off screen also keeps full fade.
    obj->fFogFade = 1.0f;
    bool shown = false;
    if (GetObjectTypeInt(obj, COL_TYPE_SECTORS) != 0) {
        // Types with sectors stay visible up to 768 beyond the screen instead of 128.
        shown = OnScreen(obj, kWideDrawBorder);
        if (shown) {
            SetObjectDrawDepth(obj);
            Run(g_hooks.do_draw_orderLine, obj);
            if (GetObjectTypeInt(obj, COL_FLAG_107) != 0)
                Run(g_hooks.do_draw_timeLine, obj);
        }
    } else {
        shown = OnScreen(obj, kDrawBorder);
        if (shown)
            SetObjectDrawDepth(obj);
    }
    if (shown)
        Smoke(obj);
}

void ProcessDefaultClass2(_OBJECT* obj)
{
    if (ObjIsClient())
        SmoothClientPosition(obj);
    const int32_t delay = GetObjectTypeInt(obj, COL_START_DELAY);
    if (delay != 0 && obj->lStateTime < delay) {
        obj->lStateTime += g_lFrameTicks;
        if (obj->lStateTime < delay)
            return;
        // The step that completes the delay also processes the object. With a delay of 500, a time
        // of 490 and 40 ticks the sum 530 is cut to 500 and processing follows at once.
        obj->lStateTime = delay;
    }
    Run(g_hooks.do_obj_processByState, obj);
}

void DrawDefaultClass2(_OBJECT* obj)
{
    // Testing the delay here keeps the object undrawn, and its fade untouched, until its
    // processing has begun.
    if (obj->sState == CMD_NEW_TARGET || StartDelayRunning(obj) || !OnScreen(obj, kDrawBorder))
        return;
    SetObjectDrawDepth(obj);
    Run(g_hooks.do_fog_fadeObject, obj);
    DrawWhenFaded(obj);
}

void ProcessDefaultClass6(_OBJECT* obj)
{
    if (ObjIsClient())
        SmoothClientPosition(obj);
    Run(g_hooks.do_obj_processTicking, obj);
}

void DrawDefaultClass6(_OBJECT* obj)
{
    if (!OnScreen(obj, kDrawBorder))
        return;
    SetObjectDrawDepth(obj);
    Run(g_hooks.do_fog_fadeObjectB, obj);
    DrawWhenFaded(obj);
}

void ProcessTestUnit(_OBJECT* obj)
{
    ProcessDefaultUnit(obj);
}

void DrawTestUnit(_OBJECT* obj)
{
    if (!OnScreen(obj, kDrawBorder))
        return;
    // Unlike the default unit this smokes even with ATTR3_EMERGE_HIDDEN set, and no fade is
    // consulted.
    EmitDamageSmoke(obj, obj->sDDir);
    SetObjectDrawDepth(obj);
    Run(g_hooks.do_draw_defaultUnit, obj);
}

bool evtTestUnit(_OBJECT*, int32_t)
{
    return true;
}

void InstallClassDefaults()
{
    // The string is the lookup key, so renaming a function must not change it.
    RegisterHandlerRoutine("ProcessDefaultUnit", &ProcessDefaultUnit);
    RegisterHandlerRoutine("DrawDefaultUnit", &DrawDefaultUnit);
    RegisterHandlerRoutine("ProcessDefaultBuilding", &ProcessDefaultBuilding);
    RegisterHandlerRoutine("DrawDefaultBuilding", &DrawDefaultBuilding);
    RegisterHandlerRoutine("ProcessDefaultClass2", &ProcessDefaultClass2);
    RegisterHandlerRoutine("DrawDefaultClass2", &DrawDefaultClass2);
    RegisterHandlerRoutine("ProcessDefaultClass6", &ProcessDefaultClass6);
    RegisterHandlerRoutine("DrawDefaultClass6", &DrawDefaultClass6);
    RegisterHandlerRoutine("ProcessTestUnit", &ProcessTestUnit);
    RegisterHandlerRoutine("DrawTestUnit", &DrawTestUnit);
    RegisterHandlerRoutine("evtTestUnit", &evtTestUnit);
    RegisterHandlerRoutine("ProcessNavigationPoint", &ProcessNavigationPoint);
    RegisterHandlerRoutine("ProcessSoundEmitter", &ProcessSoundEmitter);
    InstallSmallRoutines();
    InstallEffectObjects();
    RegisterLevelDecorations();
    RegisterTileAnimation();
    InstallWorldReceivers();
    InstallOrderMenu();
    InstallLinkLines();
    InstallMapPanel();
}

} // namespace km
