// The world tick: spends the frame's game ticks on the objects of the world's lists.
#pragma once
#include "services/DebugSwitches.h"

#include <cstdint>
#include <functional>

namespace km {
class CObjectList;
struct _OBJECT;
} // namespace km

// The lists the object model fills and empties; the world tick only walks and moves between them.
struct WorldLists
{
    km::CObjectList* mainFree = nullptr;
    km::CObjectList* mainLive = nullptr;
    km::CObjectList* markerFree = nullptr;
    km::CObjectList* markerLive = nullptr;
    km::CObjectList* interfaceFree = nullptr;
    km::CObjectList* interfaceLive = nullptr;
    km::CObjectList* drawList = nullptr;
    km::CObjectList* sightList = nullptr;
    km::CObjectList* everyTick = nullptr; // processed on every world tick
    km::CObjectList* sliced = nullptr;    // processed once every 32 world ticks
    km::CObjectList* waiting = nullptr;
};
extern WorldLists g_WorldLists;

// The object model's routines that the world tick calls.
// Filled by InitObjectStore (objects/ObjectModel.cpp), InstallObjectWorldTick
// (objects/tick/ObjectProcess.cpp), PrepareApplication (app/AppMain.cpp), ConnectGameMouse
// (app/GameMouse.cpp), InstallHeadlessMovement (app/HeadlessLevel.cpp), InstallDefaultTick
// (units/DefaultTickBinding.cpp), InstallObjectListSorts (units/ObjectListSorting.cpp).
struct WorldTickServices
{
    std::function<void(km::CObjectList*)> trimWaitingList = [](km::CObjectList*) {};
    std::function<void(km::CObjectList*)> sortWaitingList = [](km::CObjectList*) {};
    std::function<void(km::CObjectList*)> cycleObjectVisibility = [](km::CObjectList*) {};
    std::function<void(km::CObjectList*, int32_t ticks)> accumulateObjectTime = [](km::CObjectList*,
                                                                                   int32_t) {};
    std::function<void(km::CObjectList*, int32_t slot, int32_t slots)> processObjectList =
        [](km::CObjectList*, int32_t, int32_t) {};
    std::function<void(km::CObjectList* freeList, km::CObjectList* liveList)> deleteDeadObjects =
        [](km::CObjectList*, km::CObjectList*) {};
    std::function<void(km::CObjectList*)> sortForDrawing = [](km::CObjectList*) {};
    std::function<void(km::CObjectList*)> sortMarkers = [](km::CObjectList*) {};
    // Periods the 40-ms frame counter completed at its last advance.
    std::function<int32_t()> frameCounterPeriods = [] { return 0; };
    // Process-rate tests.
    std::function<bool(const km::_OBJECT*, int32_t border)> isOnScreen = [](const km::_OBJECT*, int32_t) {
        return false;
    };
    // On the host: inside the view of an active remote player (margin 128).
    std::function<bool(const km::_OBJECT*)> inRemoteView = [](const km::_OBJECT*) { return false; };
    std::function<bool(const km::_OBJECT*)> linkedObjectAlive = [](const km::_OBJECT*) { return false; };
    std::function<int32_t(const km::_OBJECT*)> pendingRoutes = [](const km::_OBJECT*) { return 0; };
};
WorldTickServices& GetWorldTickServices();

// The debug flag word's bit that makes every object slow.
constexpr uint32_t DEBUG_ALL_OBJECTS_SLOW = 0x400;

void WorldTick();
void UpdateObjectProcessRates();
void SpreadSightPhases();

// The world tick's counters start again (tests).
void ResetWorldTickForTests();

// The world tick's own counters: the slice of the sliced list that runs next, the count toward
// the next re-classification and the clock of the sight-phase spread (-1 before it started). A
// loaded game takes them back so that it ticks on as the saved one did.
struct WorldTickPhase
{
    int32_t worldTicks = 0;
    int32_t reclassifications = 0;
    int32_t sightSpreadMs = -1;
};
WorldTickPhase GetWorldTickPhase();
void SetWorldTickPhase(const WorldTickPhase& phase);
