// The per-tick pass over the objects: own clocks, sliced processing, visibility and sector filing.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

class CObjectList;

// Every object of the list that is not frozen gains the ticks on its own clock.
void AccumulateObjectTime(CObjectList* list, int32_t frameTicks);
// Runs the process routine of every object whose uid modulo slots is slot, with its own clock as
// the frame time, and keeps its visibility and sector filing up to date.
void ProcessObjectList(CObjectList* list, int32_t slot, int32_t slots);
// Opens the fog of war around the objects of the list, at most 32768 object numbers per second
// of game time.
void CycleObjectVisibility(CObjectList* list);
// The object's visibility byte for the party (1 visible), stored and returned.
uint8_t UpdateObjectVisibility(int16_t party, _OBJECT* obj);
void UpdateObjectSectors(_OBJECT* obj);

// The visibility phase asks the parties' fog of war maps.
void InstallObjectFogQueries();
// The world tick walks the store's lists with these routines.
void InstallObjectWorldTick();
// The visibility cursor starts again at 0 (a new level, tests).
void ResetObjectVisibilityCursor();
// The object number the visibility cycle looked at last (a saved game keeps it).
int16_t ObjectVisibilityCursor();
void SetObjectVisibilityCursor(int16_t number);

} // namespace km
