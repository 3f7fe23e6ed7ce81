// The class default routines: the process and draw routines of objects whose type names none,
// chosen by the type's class, and the test unit's routines.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

// The object model's default behaviour and drawing steps the thin class routines run. An empty
// entry means that routine is not there yet; see the routines below for what runs then.
// Filled by InstallCombat (units/CombatBinding.cpp), InstallDefaultTick
// (units/DefaultTickBinding.cpp), InstallBuildings (units/BuildingBinding.cpp).
struct ClassDefaultHooks
{
    std::function<void(_OBJECT* obj)> do_obj_processDefault;
    std::function<void(_OBJECT* obj)> do_unit_processDefault;
    std::function<void(_OBJECT* obj)> do_bldg_processDefault;
    std::function<void(_OBJECT* obj)> do_obj_processByState;
    std::function<void(_OBJECT* obj)> do_obj_processTicking;
    std::function<bool(_OBJECT* obj, int32_t border)> do_obj_isOnScreen;
    std::function<void(_OBJECT* obj)> do_obj_updateFade;
    std::function<bool(_OBJECT* obj)> do_obj_isAttr96Type;
    std::function<void(_OBJECT* obj)> do_draw_defaultUnit;
    std::function<void(_OBJECT* obj)> do_draw_orderLine;
    std::function<void(_OBJECT* obj)> do_draw_timeLine;
    std::function<void(_OBJECT* obj)> do_fog_fadeObject;
    std::function<void(_OBJECT* obj)> do_fog_fadeObjectB;
};
ClassDefaultHooks& GetClassDefaultHooks();
void ResetClassDefaultHooks();

// The shell switches all object drawing off (loading screens, the map view).
extern bool gObjectDrawingOff;

// On-screen borders of the draw routines.
constexpr int32_t kDrawBorder = 128;
constexpr int32_t kWideDrawBorder = 768;

// Class 3 (and kinds 8-10): the object step, then the unit step.
void ProcessDefaultUnit(_OBJECT* obj);
void DrawDefaultUnit(_OBJECT* obj);
// Classes 1, 4 and 5.
void ProcessDefaultBuilding(_OBJECT* obj);
void DrawDefaultBuilding(_OBJECT* obj);
// Class 2: waits the type's start delay (column 422) on lStateTime, then processes by state.
void ProcessDefaultClass2(_OBJECT* obj);
void DrawDefaultClass2(_OBJECT* obj);
// Class 6.
void ProcessDefaultClass6(_OBJECT* obj);
void DrawDefaultClass6(_OBJECT* obj);
// The test unit: the unit routines under its own names; its event routine lets every event run.
void ProcessTestUnit(_OBJECT* obj);
void DrawTestUnit(_OBJECT* obj);
bool evtTestUnit(_OBJECT* obj, int32_t event);

// The host-side state step of a unit by sState: 1 and 40 the entry step, 41 emerging, 2 idling.
// The unit step runs it; until the object model's unit step is there the class routine runs it
// itself together with the tick event.
void RunUnitStateStep(_OBJECT* obj);
// A building's start: state 1 (and 40) take the entry step.
void RunBuildingStateStep(_OBJECT* obj);
// The host's per-step event 350: the type's event routine, then, unless it answered false, the
// lines of column 350 (scheduled ones by their delay), without event-log output.
void RunTickEvent(_OBJECT* obj);

// Registers the routines under their handler names.
void InstallClassDefaults();

} // namespace km
