// Squads (a command group acting as one): who leads and speaks for the group, stopping a squad,
// its four special actions with their command sequence, the container sub-states, and the small
// group and blocker setters.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

class CObjectList;

constexpr int32_t EVENT_SQUAD_STOP = 306;
constexpr int16_t COL_SPEAKS_ALWAYS = 102;
constexpr int16_t COL_GROUP_FORMATION = 31;
// Request codes of the squad actions.
constexpr int32_t REQUEST_SQUAD_START_VALUE = 21;
constexpr int32_t REQUEST_SQUAD_START_KIND = 30;
constexpr int32_t REQUEST_SQUAD_ACTIVE = 80;
constexpr int32_t REQUEST_SQUAD_CAN_START = 81;
constexpr int32_t REQUEST_SQUAD_CAN_STOP = 82;
// Group flags (CCmdGroup::lAttrs) that forbid the actions.
constexpr uint32_t CMDGROUP_NO_ACTION1 = 1u << 27;
constexpr uint32_t CMDGROUP_NO_ACTIONS = 1u << 25;
constexpr int32_t kStopOnSpotSteps = 200;

// What the squad routines reach elsewhere: the blocker registry, detaching and attaching a group
// (action kinds 0 and 1), and the local player's number for the requests.
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct SquadHooks
{
    std::function<void(_OBJECT* obj, bool add)> blockerRegistry;
    std::function<void(_OBJECT* representative, int32_t kind)> detachOrAttach;
    std::function<int16_t()> localPlayer;
};
SquadHooks& GetSquadHooks();
void ResetSquadHooks();

// The object leads its group: its group's main object, or the first member without one; an object
// in no group of two or more leads itself.
bool do_group_isLeader(const _OBJECT* obj);
// The object acts for its squad: no group of two or more, or the main group's type has a formation
// and the object leads it.
bool do_obj_isFirstSquadObject(const _OBJECT* obj);
// The member that leads a formation subgroup of its own; null when none.
_OBJECT* do_group_countSubgroups(const _OBJECT* obj);
// The member with the smallest squared cell offset, searched from the list's first member.
_OBJECT* do_group_findCentreMember(CObjectList* groupList);
void do_group_clearCell(_OBJECT* obj);
// The member's own point for a group destination: the point plus its formation slot offset, or
// the point cut to whole 16-unit cells outside a group.
void do_group_getFormationTarget(const _OBJECT* obj, int32_t x, int32_t y, int32_t& outX, int32_t& outY);
void do_obj_setWantedDriveDir(_OBJECT* obj, int16_t direction);
bool do_obj_isInGridB(const _OBJECT* obj);
void do_obj_setNoBlocker(_OBJECT* obj, bool on);

bool do_squad_isActionActive(_OBJECT* obj, int32_t action);
bool do_squad_canStartAction(_OBJECT* obj, int32_t action);
bool do_squad_canStopAction(_OBJECT* obj, int32_t action);
// Stops the squad on the spot (a network game first sends the request; a client stops there).
void do_squad_stop(_OBJECT* obj, bool send);
// Starts special action 1-4 (columns 539, 542, 541, 540); the third value is what the request
// carries (the column or the send flag). A client only sends the request.
void do_squad_action(_OBJECT* obj, int32_t action, int32_t columnOrSend);
// The seven commands of an action's sequence, appended to the object's group list.
void do_squad_createActionCmd(_OBJECT* obj, int32_t value);
// The host's start of an action by its column's kind, without building the sequence (the
// sequence's own action command runs it); true when it was asked to start.
bool do_squad_startAction(_OBJECT* obj, int32_t action);

void do_container_endSubState42(_OBJECT* obj);
void do_container_endSubState7(_OBJECT* obj);

} // namespace km
