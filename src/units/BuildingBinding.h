// Binds the buildings' models, default process and resource networks to the seams that wait for
// them.
#pragma once

namespace km {

// Called by InstallDefaultTick.
void InstallBuildings();

} // namespace km
