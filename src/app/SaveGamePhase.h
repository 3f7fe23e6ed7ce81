// The running world's own phase in a save ("[worldphase]", a chunk of this program's own): the
// game's random sequence, the world tick's counters, the order of the object lists and of the free
// object numbers, the parties' fog of war with its fade clock, the ids of the shell's objects and
// the route server's planned-path cells. A load
// that takes them back ticks on as the saved game did; a file without the chunk loads as before.
#pragma once
#include "control/RouteServer.h"

#include <cstdint>
#include <vector>

class SaveReader;
class SaveWriter;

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
};

SavedWorldPhase CaptureWorldPhase();
void WriteWorldPhase(const SavedWorldPhase& phase, SaveWriter& out);
// False for damage: a short record, a count beyond the bytes left or the object array, a number
// outside the object array.
bool ReadWorldPhase(SaveReader& in, SavedWorldPhase& phase);
// After every other part of the load: the counters back, the shell's objects their saved ids, the
// lists in their saved order (objects the save did not hold keep their places before them), the
// id counters of "[info]" again (the next uid past every live one).
void ApplyWorldPhase(const SavedWorldPhase& phase, uint32_t nextUid, int32_t nextGoid);
