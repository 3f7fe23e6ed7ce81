// The orders a player, a script or the AI gives a group: each becomes the command sequence the
// group's list runs, appended through the command lists' operations (objects/commands/CmdList.h).
#pragma once
#include "objects/commands/CmdList.h"

#include <cstdint>

namespace km {

class CGroupOrders
{
public:
    // The move orders (MoveOrders.cpp), planned with the route server and the circle push. Flags
    // are the order flags (MOVEORDER_*), options the move options of one leg (MOVEOPT_*), an angle
    // of -1 faces along the way.
    static void addNewDestination(_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t angle);
    static void addNewDestinationEx(int32_t y, _OBJECT* obj, int32_t flags, int32_t x, int32_t options,
                                    int32_t angle);
    static void addFormationMove(_OBJECT* obj, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    static void addEnsureMoveable(_OBJECT* obj);

    // The work orders (WorkOrders.cpp). Flags are the order flags (0x20 queues after the group's
    // orders; else the group stops first).
    // Creates the building's complex at once and pays for it; null, nothing paid and nothing
    // added when the site, the placement, the way there or the payment fails.
    static _OBJECT* addBuildBuilding(_OBJECT* obj, int32_t flags, int16_t type, int32_t x, int32_t y,
                                     bool noPayment);
    static void addContinueBuilding(_OBJECT* obj, _OBJECT* building, int32_t flags);
    static void addRepairUnit(_OBJECT* obj, _OBJECT* target, int32_t flags);
    static void addDeconstruct(_OBJECT* obj, _OBJECT* building, int32_t flags);
    // A group of two or more is split first: every member gets the same sequence alone.
    static void addHarvest(_OBJECT* obj, _OBJECT* resource, int32_t flags);
    static void addExtractorToStation(_OBJECT* obj, _OBJECT* station, int32_t flags);
    static void addSwitchAltMode(_OBJECT* obj, int16_t mode);

    // The transport and area orders (TransportOrders.cpp). Boarding and entering a hub reserve a
    // place for every member the container takes (its request 7); when it takes only some, those
    // form a group of their own and the others keep their orders. Nothing is added when it takes
    // nobody.
    static void addEnterTransporter(_OBJECT* obj, _OBJECT* transporter, int32_t flags);
    static void addEnterHub(_OBJECT* obj, _OBJECT* hub, int32_t flags);
    // The transporter picks up the units' group at the middle of the route cell of (x, y).
    static void addBeamUnitsUp(int32_t x, _OBJECT* units, _OBJECT* transporter, int32_t y, int32_t flags);
    static void addUnload(_OBJECT* transporter);
    // Attacks every object of the party and type row within the radius; with the area flag the
    // targets are held to the circle while the order runs. Nothing is added when none matches.
    static void addNewTargets(_OBJECT* obj, int32_t x, int32_t y, int32_t radius, int16_t typeRow,
                              int16_t party, bool area, int32_t flags);
    static void addGroupTo(_OBJECT* obj, _OBJECT* other);
    // The short orders append after whatever the list holds, without stopping the group.
    static void addFireTrigger(_OBJECT* obj, int16_t trigger);
    static void addWait(_OBJECT* obj, int16_t ms);
    static void addJmpOnState(_OBJECT* obj, int16_t offset, int16_t state);
    static void addEndCommands(_OBJECT* obj);
    static void addWaitForOthers(_OBJECT* obj);
    static void addSetDme(_OBJECT* obj, int16_t property, int16_t group);
    static void addDodgeBuildings(_OBJECT* obj);
};

} // namespace km
