// Animated tiles: an object whose frames are the tiles of its tile group, placed in turn into the
// map at its cell, playing straight, ping-pong or as a door that opens while something stands in it.
#pragma once
#include "objects/record/Object.h"

namespace km {

void ProcessTileAnimation(_OBJECT* obj);

// Registers the routine.
void RegisterTileAnimation();

} // namespace km
