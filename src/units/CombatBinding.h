// Binds the object model's energy, damage, weapon and shot routines to the seams of the tick, the
// class routines and the shared state operations.
#pragma once

namespace km {

// Called by InstallDefaultTick: from then on hits cost energy, units fire and shots fly.
void InstallCombat();

} // namespace km
