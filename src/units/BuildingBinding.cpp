// Binds the buildings' models, default process and resource networks to the seams that wait for
// them.
#include "units/BuildingBinding.h"

#include "objects/ResNetwork.h"

namespace km {

void InstallBuildings()
{
    InstallResNetworks();
}

} // namespace km
