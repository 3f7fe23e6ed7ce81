// What the object script families need of subsystems whose parts are not all built yet: one group
// per owning subsystem. A family calls an owner directly when it exists; otherwise it calls the
// entry here, which the owner fills when it lands. An empty entry answers as "no live object" and
// says so once in the log ("[W] <function>: <what> is not available in this build").
#pragma once
#include <cstdint>
#include <functional>

namespace km {
struct _OBJECT;
}

// The object model's queries that have no owner yet.
struct GameScriptObjectServices
{
    // The group's formation leader, null for none.
    std::function<km::_OBJECT*(km::_OBJECT* obj)> formationLeader;
    // Whether the object may enter (be repaired by) the other: (unit, object).
    std::function<bool(km::_OBJECT* unit, km::_OBJECT* obj)> canEnter;
    // Whether a hostile object is near the object.
    std::function<bool(km::_OBJECT* obj)> isNearEnemy;
    // Whether an object of the party is near the object.
    std::function<bool(km::_OBJECT* obj, int16_t party)> isNearParty;
};

// Unit control's command-list builders that append to a group's shared command list and commit
// them. flags is the order-option word (32: plan from the end of the existing list). The move
// orders and the trigger wait are unit control's own routines from the start.
struct GameScriptCommandServices
{
    std::function<void(km::_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t angle)> addNewDestination;
    // options: the move options of the leg (leave-map mode, scattered, ignore units).
    std::function<void(km::_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t options, int32_t angle)>
        addNewDestinationEx;
    std::function<void(km::_OBJECT* obj, int32_t trigger)> addWaitForTrigger;
    std::function<void(km::_OBJECT* obj, int32_t property, int32_t group)> addSetDme;
    std::function<void(km::_OBJECT* obj, int32_t trigger)> addFireTrigger;
    std::function<void(km::_OBJECT* obj)> addWaitForOthers;
    std::function<void(km::_OBJECT* obj, int32_t ticks)> addWait;
    // mode -1: the other mode.
    std::function<void(km::_OBJECT* obj, int32_t mode)> addSwitchAltMode;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* other)> addGroupTo;
    std::function<void(km::_OBJECT* obj)> addUnload;
    std::function<void(km::_OBJECT* obj)> addEndCommands;
    std::function<void(km::_OBJECT* obj, int32_t jumpOffset, int32_t state)> addJmpOnState;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* resource, int32_t options)> addHarvest;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* station, int32_t options)> addExtractorToStation;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* hub, int32_t options)> addEnterHub;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* transporter, int32_t options)> addEnterTransporter;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* building, int32_t options)> addContinueBuilding;
    std::function<void(km::_OBJECT* obj, km::_OBJECT* unit, int32_t options)> addRepairUnit;
    // 0 when the order is refused.
    std::function<int32_t(km::_OBJECT* obj, int32_t options, int32_t typeRow, int32_t x, int32_t y,
                          bool dontSubtract)>
        addBuildBuilding;
    std::function<void(km::_OBJECT* obj, int32_t x, int32_t y, int32_t radius, int32_t typeRow, int32_t party,
                       bool repressOnly, int32_t options)>
        addNewTargets;
};

// Filled with the game's own routines when first asked for (Defaults in
// gamescript/GameScriptServices.cpp).
struct GameScriptServices
{
    GameScriptObjectServices objects;
    GameScriptCommandServices commands;
};

GameScriptServices& GetGameScriptServices();
// Every entry as at start (the owners that exist, the others empty), and the once-only warnings may
// be given again (tests).
void ResetGameScriptServices();
// The once-only "[W] <function>: <what> is not available in this build" line of an empty entry.
void GameScriptServiceMissing(const char* function, const char* what);
