// Transporters: the Human transporter takes units in through reservations, carries them and sets
// them down one by one; the AI gateship docks at itself and may unload in the air; the Cult
// transporter opens and closes its door around the same mechanism.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"

#include <cstdint>

namespace km {

constexpr int16_t GROUP_AI_GATESHIP = 579;
// Collections of a transporter: the units carried and the places reserved for units on their way.
constexpr int32_t kCarriedCol = 0;
constexpr int32_t kReservedCol = 1;
// Unloading sets one unit down per tick of timer 0; timer 1 checks the reservations.
constexpr int32_t kSetDownMs = 500;
constexpr int32_t kReservationCheckMs = 2000;
// Door states of the Cult transporter (sSubState).
constexpr int16_t kDoorClosed = 0;
constexpr int16_t kDoorOpen = 1;
constexpr int16_t kDoorHeldOpen = 2;

struct DockOffset
{
    int16_t x = 0;
    int16_t y = 0;
};

// The docking offset of the transporter: the first point of its type's model turned by its drive
// direction and projected, the point scaled first; (0, 0) for a type without model points.
DockOffset TransporterDockOffset(const _OBJECT* transporter, float scale);

// Whether a container of `capacity` places takes the unit in: on the place reserved for it, or
// without a reservation only into a place neither carried nor reserved. A unit already inside
// is not taken twice.
bool ContainerHasPlaceFor(const _OBJECT* container, const _OBJECT* unit, int32_t capacity, int32_t insideCol,
                          int32_t reservedCol);

// Puts a carried unit back on the map at (x, y), clamped into the map: active, without orders,
// damageable, in action mode 1; the host tells the clients where it stands and its state bits.
void SetUnitDown(_OBJECT* unit, int32_t x, int32_t y);
// The host's record of a unit put back on the map: its point (451), then its state bits (500 + 519).
void RecordSetDown(const _OBJECT* unit);
// (x, y) clamped into the map (unchanged while no map is loaded).
void ClampIntoMap(int32_t& x, int32_t& y);

// Whether the unit's commands, from its current one on, still lead into the container (a
// GROUPCMD_ENTER node targeting it; with firstOnly only the first such node counts).
bool CommandsLeadInto(const _OBJECT* unit, const _OBJECT* container, bool firstOnly);

bool evtHuTransporter(_OBJECT* obj, int32_t event);
RequestResult reqHuTransporter(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAIGateship(_OBJECT* obj, int32_t event);
RequestResult reqAIGateship(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtCuTransporter(_OBJECT* obj, int32_t event);
RequestResult reqCuTransporter(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// Registers the routines under their names.
void InstallTransporters();

} // namespace km
