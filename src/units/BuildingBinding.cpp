// Binds the buildings' models, default process and resource networks to the seams that wait for
// them.
#include "units/BuildingBinding.h"

#include "objects/tick/BuildingModel.h"
#include "objects/tick/BuildingProcess.h"
#include "objects/ops/GroupOperations.h"
#include "objects/ops/ResNetwork.h"
#include "units/BuildingComplex.h"
#include "units/BuildingConstruction.h"
#include "units/ClassDefaults.h"
#include "units/ComplexModels.h"
#include "units/FireControl.h"
#include "units/GhostBuilding.h"
#include "units/HumanBuildings.h"
#include "units/ObjectSteps.h"

namespace km {

void InstallBuildings()
{
    InstallResNetworks();
    InstallBuildingProcess();
    InstallComplexModels();
    InstallGhostBuildings();
    GetClassDefaultHooks().do_bldg_processDefault = do_bldg_processDefault;
    InstallBuildingConstruction();
    InstallBuildingComplexes();
    InstallHumanBuildings();
    BuildingHooks& hooks = GetBuildingHooks();
    hooks.SearchTarget = SearchBuildingTarget;
    hooks.UpdateClientBuildingAim = UpdateClientBuildingAim;
    hooks.do_obj_isFactoryBusy = do_obj_isFactoryBusy;
    hooks.do_obj_checkNetwork = do_obj_checkNetwork;
    hooks.do_obj_checkLinkedObject = do_obj_checkLinkedObject;
    hooks.do_obj_updateDeathState = do_obj_updateDeathState;
    hooks.do_obj_deathTimerTick = do_obj_deathTimerTick;
    // A building filed in the sector grid takes the next job of its build list.
    if (!hooks.TakeProductionJob)
        hooks.TakeProductionJob = [](_OBJECT* obj) {
            if (!(obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) || !TakeNextBuildListEntry(obj))
                return false;
            // The unloading turns out units of the carried type, counter 9.
            obj->sCnt[8] = obj->sTypeParam;
            return true;
        };
}

} // namespace km
