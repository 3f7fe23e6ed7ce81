// The running world's own phase in a save ("[worldphase]", a chunk of this program's own): the
// game's random sequence, the world tick's counters, the order of the object lists and of the free
// object numbers, the parties' fog of war with its fade clock, the ids of the shell's objects and
// the route server's planned-path cells, queue and search values, and the start resources still
// kept for the parties' networks. A load that takes them back ticks on as the saved game did; a
// file without the chunk loads as before.
#pragma once
#include "control/RouteServer.h"
#include "services/Price.h"

#include <cstdint>
#include <utility>
#include <vector>

class SaveReader;
class SaveWriter;

// What one route job leaves to the next: the error handling, the formation width, the search
// points and the recent-path ring that later routes may avoid.
struct SavedRouteCarry
{
    int16_t errorMode = 0;
    int16_t errorCount = 0;
    int32_t formationWidth = 0;
    int16_t originX = 0, originY = 0;
    int16_t destX = 0, destY = 0;
    int16_t secondDestX = 0, secondDestY = 0;
    int16_t recentIndex = 0;
    km::RoutePoint recent[km::CRouteServer::kRecentPathSize];
};

struct SavedWorldPhase
{
    uint32_t randState = 1;
    int32_t worldTicks = 0;
    int32_t reclassifications = 0;
    int32_t sightSpreadMs = -1;
    int32_t frame40Ms = -1;
    int16_t visibilityCursor = 0;
    int32_t fogAccumMs = 0;
    int32_t fogSteps = 0;
    // Per party: its fog-of-war map's saved state (empty without a map).
    std::vector<uint8_t> fog[9];
    // Per shell object slot: its uid and goid (0 and -1 for an empty slot).
    uint32_t shellUids[3] = {};
    int32_t shellGoids[3] = {-1, -1, -1};
    // Object numbers in list order: the main list, the every-tick and sliced lists, the party
    // objects and the free numbers (the last is handed out first).
    std::vector<int16_t> lists[5];
    // The route server: its purge clock and the cells of planned paths that other routes avoid
    // until their time runs out (a file of the phase's first form ends before them).
    bool hasRoutes = false;
    int32_t routePurgeMs = -1;
    uint32_t routeNextSeq = 0;
    std::vector<km::RouteTimedNode> routeNodes;
    // Its queue of route requests in their order, each object's count of requests it waits for
    // (number, count; only counts above 0) and what the last job left (a file of the phase's
    // second form ends before them).
    bool hasRouteQueue = false;
    std::vector<km::CRouteRequest> routeQueue;
    std::vector<std::pair<int16_t, int16_t>> pendingRoutes;
    SavedRouteCarry routeCarry;
    // Each party's start resources still kept for its main network, which had no capacity yet (a
    // file of the phase's third form ends before them).
    bool hasPendingStart = false;
    km::CPrice pendingStart[9];
};

SavedWorldPhase CaptureWorldPhase();
// A new level starts the counters a save keeps at their beginning: frames the program ran before
// (a dedicated server waiting for its players, an earlier level) must not decide when its objects
// take their steps, slices and looks.
void ResetWorldPhase();
void WriteWorldPhase(const SavedWorldPhase& phase, SaveWriter& out);
// False for damage: a short record, a count beyond the bytes left or the object array, a number
// outside the object array.
bool ReadWorldPhase(SaveReader& in, SavedWorldPhase& phase);
// After every other part of the load: the counters back, the shell's objects their saved ids, the
// lists in their saved order (objects the save did not hold keep their places before them), the
// id counters of "[info]" again (the next uid past every live one).
void ApplyWorldPhase(const SavedWorldPhase& phase, uint32_t nextUid, int32_t nextGoid);
