// The steps every unit and building state machine shares: entry, emerging from a producer,
// idling, self-destruction, build lists, height, movement ticks, the route speed look-ahead, a
// client's position smoothing and the draw depth.
#pragma once
#include "objects/commands/CmdNode.h"
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"
#include "units/ObjectEvents.h"

#include <cstdint>
#include <functional>

namespace km {

// Object states (sState) by their CmdNames.
constexpr int16_t CMD_INIT_YOURSELF = 1;
constexpr int16_t CMD_STOP = 2;
constexpr int16_t CMD_GO = 3;
constexpr int16_t CMD_NEW_TARGET = 22;
constexpr int16_t CMD_INIT_BUILD = 40;
constexpr int16_t CMD_BUILDING = 41;
constexpr int16_t CMD_BUILD_UNIT = 42;
constexpr int16_t CMD_GET_LOCATION = 51;
constexpr int16_t STATE_DESTROYING = 110;

// Bits the steps read or set.
constexpr int32_t CMDFLAG_NO_EMERGE_PROGRESS = 1 << 9;
constexpr int32_t CMDFLAG_WAIT_FROZEN = 1 << 20;
constexpr int32_t CMDFLAG_SELECTABLE_AFTER_EMERGE = 1 << 21;
constexpr int32_t CMDFLAG_NO_ROUTE_SPEED = 1 << 24;
constexpr int32_t CMDFLAG_BUILD_LIST_ON_EMERGE = 1 << 26;
constexpr int32_t CMDFLAG_HAS_BUILD_LIST = 1 << 29;
constexpr int32_t ATTR3_EMERGE_HIDDEN = 1 << 8;
constexpr int32_t ATTR4_NEVER_SELECTABLE = 1 << 24;
constexpr int32_t STATUS_EMERGING = 4;
// The HUD update flag that rebuilds the order menu.
constexpr uint32_t HUD_ORDER_MENU_CHANGED = 0x100;
// The flag that refreshes it (a party's stock changed), and the state byte it is read with.
constexpr uint32_t HUD_ORDER_MENU_REFRESH = 0x400;
constexpr uint32_t HUD_STATE_BYTE = 0xFF;

// What the steps need of object routines that live elsewhere. An empty entry means that routine
// is not there: the step that needs it leaves that part undone (a live producer holds the unit,
// a wait order never ends, no effect is spawned).
// Filled by InstallDefaultTick (units/DefaultTickBinding.cpp).
struct ObjectStepHooks
{
    // Its party has no main resource network, or the object is on it.
    std::function<bool(_OBJECT* obj)> do_obj_isOnPartyNetwork;
    // Clears status effects; the host records message 151 while effect messages are on.
    std::function<void(int32_t mask, _OBJECT* obj)> DeassignObjectEffects;
    // Opcode of the current command of the object's command list; -1 without one.
    std::function<int16_t(_OBJECT* obj)> do_cmd_getCurrentCode;
    std::function<void(_OBJECT* obj)> RewindCommandList;
    // Spawns an effect object (the debug mark of a braking point, smoke puffs).
    std::function<bool(int32_t typeWord, float x, float y, int32_t kind)> AddOtao;
    // The draw layer of what is drawn next; empty: the primary graphics engine's.
    std::function<void(int16_t depth)> setLayer;
};
ObjectStepHooks& GetObjectStepHooks();
void ResetObjectStepHooks();

// On while the host reports wanted-speed changes; the movement re-simulation switches it off
// around its run.
extern bool gReportRouteSpeed;

// Entry: state 1 becomes 2 (event 299), state 40 becomes 41 (event 360); the cycle counters
// restart; then event 503 on a tinted ground, else 504.
void AdvanceEntryState(_OBJECT* obj);
// State 41: the emerge progress follows the producer's build time; at 255 the unit stands ready.
void AdvanceEmerge(_OBJECT* obj);
// State 2: not a blocker while idle without a path; a wait order counts down.
void ProcessIdleState(_OBJECT* obj);
// Classes 4 and 5 enter state 110 and die; every object's state time restarts.
void DestroyYourself(_OBJECT* obj);
// Takes the next build-list entry into state 42; true when one was taken.
bool TakeNextBuildListEntry(_OBJECT* obj);
// Moves the height toward the wanted height by the type's step time; events on the host.
void UpdateObjectHeight(_OBJECT* obj);
// Inserts the frame's 100 ms ticks (host) and turn steps into the movement queue.
void QueueMovementTicks(_OBJECT* obj, CMovCmdQueue& queue);
// After each executed movement step: the look-ahead, and the host reports a changed wanted speed.
void ApplyRouteSpeedLimit(_OBJECT* obj);
// The speed limit of the path ahead from (x, y), set through do_obj_setSpeed.
void ComputeRouteSpeedLimit(_OBJECT* obj, float x, float y);
// The lowest speed a slow-down point within 512 units ahead allows; 10000 when none constrains.
float FindBrakingPoint(_OBJECT* obj, float x, float y, float cruise, int32_t* pointIndex = nullptr);
// Client: applies the host's position correction, at once when large, else in small steps.
void SmoothClientPosition(_OBJECT* obj);
// The draw layer of the object: lower on the map and higher in the air draws later.
int16_t GetObjectDrawDepth(const _OBJECT* obj);
void SetObjectDrawDepth(_OBJECT* obj);

} // namespace km
