// Operations on an object or every member of its group (supply, status effects, party, aimers,
// command owner), the patrol leg, regeneration, spawning children and the collection steps of
// carriers.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

struct _OBJECT;

constexpr int32_t EVENT_AIMER_RELEASED = 382;
constexpr int32_t kRegenPeriodMs = 1000;
constexpr int16_t STATE_INSIDE_PARENT = 40;
constexpr int32_t EVENT_GROUP_HALTED = 354;
// A deployed building with nothing to aim at closes after this long.
constexpr int32_t kLinkedObjectWaitMs = 10000;

// Sets or clears "no supply" on the object or every member, moving their supply out of or back
// into the party's used supply.
void do_group_setNullSupply(_OBJECT* obj, bool set);
void do_group_addGpe(_OBJECT* obj, int32_t kind, int32_t time, int32_t value);
void do_group_removeGpe(_OBJECT* obj, int32_t kind);
// A converted group gives up its conversion first; the aimers then let go of the object.
void do_group_changeParty(_OBJECT* obj, int16_t party);
void do_obj_releaseAimers(_OBJECT* obj);
void do_group_setCmdOwner(uint32_t owner, _OBJECT* obj);
// Stops the object's group and drops its orders: event 354 on every member, the container
// sub-states end, the command list goes, the members stop (value keeps their speed) and the
// object takes action mode 1.
void do_group_halt(_OBJECT* obj, bool value);
// Appends a patrol leg toward the command near (x, y); false for an object that does not patrol
// or has no command there.
bool do_group_cmdMoveTo(int32_t y, int32_t x, _OBJECT* obj);
// At rest, unhurt by attacks and not fighting: the type's column 28 every 1000 ms.
void do_obj_regenerate(_OBJECT* obj);
// A child of the type inside the parent (state 40), counted in the parent's collection 0.
_OBJECT* do_obj_spawnChild(int16_t typeRow, _OBJECT* parent);
void do_obj_unloadAll(_OBJECT* obj, int16_t direction);
bool do_col_hasAny(const _OBJECT* obj);
bool do_col_hasEntries(const _OBJECT* obj);
int16_t do_col_getFirst(const _OBJECT* obj);
// Seconds of work a producing building (column 104) has queued: each build-list entry's column 4
// times its count, plus the rest of the unit in production (its column 4 times 1 - fProgress)
// while collection 0 holds it unfinished; truncated. 0 for other types.
int32_t do_obj_getFactoryWorkload(const _OBJECT* obj);
// Hands the first idle child of the carrier over to its collection 1; true when the carrier is
// empty (its collections 0 and 1 are cleared then).
bool do_col_checkFirst(_OBJECT* carrier, int32_t time);
// A producing building with a unit in collection 0 or a counted job before the build list's first
// empty entry.
bool do_obj_isFactoryBusy(const _OBJECT* obj);
// A building outside its party's main resource network lets go of what it aims at.
void do_obj_checkNetwork(_OBJECT* obj);
// False (and the wait restarts) while the aimed-on object lives; otherwise true each time another
// 10000 ms have passed without one.
bool do_obj_checkLinkedObject(_OBJECT* obj);
void do_col_setSingle2(_OBJECT* owner, _OBJECT* obj);
void do_col_removeFromList2(_OBJECT* owner, _OBJECT* obj);
bool do_col_scanList2(const _OBJECT* owner, const _OBJECT* obj);

// Fills the seams of the tick and the command executor with the operations above.
void InstallGroupOperations();

} // namespace km
