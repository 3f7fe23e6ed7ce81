// What command execution, command groups and the command step need of routines built elsewhere
// (unit control, group formation, targeting, squads, buildings). Each entry is named after the
// routine it stands for; an empty entry makes the step that needs it do nothing.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

struct _OBJECT;
class CObjectList;

struct ObjectCmdHooks
{
    // The mouse's map position (a way-mark pick at x -1).
    std::function<void(int32_t& x, int32_t& y)> mouseMapPosition;
    // Sorts the list by distance from the point, nearest first (SortObjectPtrs with ObjDistanceKey).
    std::function<void(CObjectList* list, int32_t x, int32_t y)> SortObjectPtrsByDistance;
    // The list of objects whose anchor lies within the radius of the point.
    std::function<void(CObjectList* out, int32_t x, int32_t y, int32_t radius)> CollectObjectsInRadius;
    // The same, for one party's objects.
    std::function<void(CObjectList* out, int16_t party, int32_t x, int32_t y, int32_t radius)>
        CollectPartyObjectsInRadius;
    // The centre of the object's group (of the object alone without group).
    std::function<bool(_OBJECT* obj, int32_t& x, int32_t& y)> do_group_getCenter;
    // The member's own target for a group destination: the point plus its formation slot offset.
    std::function<bool(_OBJECT* obj, int32_t x, int32_t y, int32_t& outX, int32_t& outY)>
        do_group_getFormationTarget;
    // Stops the object (group: every member) and holds it for the time.
    std::function<void(_OBJECT* obj, int32_t holdMs)> do_obj_stop;
    std::function<void(_OBJECT* obj, bool withParam)> do_group_placeInFormation;
    std::function<void(_OBJECT* obj, int16_t owner)> do_group_setCmdOwner;
    std::function<void(CObjectList* group)> do_group_assignTimeOffsets;
    std::function<void(_OBJECT* obj)> do_group_assignSlots;
    std::function<void(_OBJECT* obj, _OBJECT* target)> do_cg_takeModeFromTarget;
    std::function<void(_OBJECT* obj)> do_cg_clearModeBits;
    std::function<int32_t(_OBJECT* obj, _OBJECT* other)> do_obj_getRelation;
    std::function<void(_OBJECT* obj, _OBJECT* other)> GroupWithObject;
    // A building complex for a build order (site, party, the two names, type); null when refused.
    std::function<_OBJECT*(int32_t x, int32_t y, int16_t party, const char* name1, const char* name2, int16_t type)>
        do_complex_createForBuild;
    std::function<void(_OBJECT* obj)> do_obj_setAttr3Bit8;
    std::function<bool(_OBJECT* obj)> do_obj_needsRepair;
    std::function<void(_OBJECT* obj, int16_t x, int16_t y, int16_t distance)> do_obj_setGroundTarget;
    std::function<void(_OBJECT* obj, int16_t action)> do_squad_action;
    std::function<bool(_OBJECT* obj)> do_squad_isFinished;
    std::function<bool(_OBJECT* obj)> do_squad_canStartAction;
    std::function<void(_OBJECT* obj, float x, float y)> do_obj_setPosition;
    std::function<void(_OBJECT* obj, bool active)> do_obj_setActive;
    // The alternate mode: the party has its upgrade; the object may switch; a group switches.
    std::function<bool(_OBJECT* obj)> hasAltModeUpgrade;
    std::function<bool(_OBJECT* obj)> maySwitchAltMode;
    std::function<bool(_OBJECT* obj)> switchGroupAltMode;
    // The flag word of a global record waited on by kind 6 (the party lock flags).
    std::function<int32_t(int16_t index)> partyLockFlag;
    // A client asks the host to switch the alternate mode (271).
    std::function<void(_OBJECT* obj, bool atOnce)> requestAltMode;
    // The recorded action mode setter.
    std::function<void(_OBJECT* obj, int16_t mode)> do_obj_setActionMode;
    // The draw-mode effect of a column taken from a type row (not forced, the host tells the clients).
    std::function<void(_OBJECT* obj, int16_t column, int16_t row)> do_dme_setFromRow;
    // Flight height 64 or more (a shot: its height alone).
    std::function<bool(_OBJECT* obj)> isAirborne;
};

} // namespace km
