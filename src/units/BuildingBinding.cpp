// Binds the buildings' models, default process and resource networks to the seams that wait for
// them.
#include "units/BuildingBinding.h"

#include "objects/BuildingModel.h"
#include "objects/BuildingProcess.h"
#include "objects/ResNetwork.h"
#include "units/ClassDefaults.h"
#include "units/ObjectSteps.h"

namespace km {

namespace {

constexpr int32_t CMDFLAG_JOINS_NETWORK = 1 << 4;

// The first steps of a building on its site that the process runs in states 1 and 40: it joins
// its resource network (the host tells the clients) and takes its entry step.
void InitBuilding(_OBJECT* obj, CTileGroup*)
{
    if ((obj->lCmdFlags & CMDFLAG_JOINS_NETWORK) && obj->sResNetworkNr == -1) {
        const bool sync = gResNetworks.sync;
        gResNetworks.sync = true;
        gResNetworks.addObject(obj);
        gResNetworks.sync = sync;
    }
    AdvanceEntryState(obj);
}

} // namespace

void InstallBuildings()
{
    InstallResNetworks();
    InstallBuildingProcess();
    GetClassDefaultHooks().do_bldg_processDefault = do_bldg_processDefault;
    BuildingHooks& hooks = GetBuildingHooks();
    if (!hooks.ProcessBuildingInit)
        hooks.ProcessBuildingInit = InitBuilding;
    // A building filed in the sector grid takes the next job of its build list.
    if (!hooks.TakeProductionJob)
        hooks.TakeProductionJob = [](_OBJECT* obj) {
            return (obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) != 0 && TakeNextBuildListEntry(obj);
        };
}

} // namespace km
