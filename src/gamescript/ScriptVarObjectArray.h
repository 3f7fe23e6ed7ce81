// The script class "array.object": lists of object values that scripts use as squads, giving
// orders to the command group of the list's first live object.
#pragma once
#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarObject.h"
#include "zaririvo_lib/ScriptArray.h"

class CScriptVarObjectArray : public CScriptArray
{
public:
    // The factory of "array.object": elements of class "object".
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    CScriptVarObjectArray(CScriptClassTable* table, int32_t elementClass, int32_t arrayClass);

    // Index -2147483648 (the access without index): the first element whose object lives, else
    // element 0, else (an empty list) the shared empty object. Other indices as every array.
    CScriptValue* getArrayElement(int32_t index) override;
    // The record of the first element whose object lives; null when there is none.
    km::_OBJECT* getFirstLiveObject() const;
    CScriptVarObject* elementObject(int32_t index) const;
    // Removes the elements without a live object and every later one whose object carries a goid
    // seen before.
    void disambOpsIds();
    // A stable ascending sort by the objects' sort values (no live object: 0).
    void sortBySortValue();
    // The shared value of an empty list's access without index, reset to no object.
    static CScriptVarObject* sharedEmptyObject();
};

// "[CL] oid:<goid> <what> in <file>, line <n>" for the running script line while debug switch 543 is
// on; nothing without an object.
void ScriptCommandTrace(const km::_OBJECT* obj, const char* fmt, ...) KM_PRINTF(2, 3);
// The running script thread becomes the owner of the command list of the object's group.
void ScriptTakeCommandOwner(km::_OBJECT* obj);

// Member functions, in registration order (the command-group functions sit between
// getNoOfValidObjects and unitActionGetStatus).
GAME_SCRIPT_CALLBACK(objectarray_disambOpsIds);
GAME_SCRIPT_CALLBACK(objectarray_sort);
GAME_SCRIPT_CALLBACK(objectarray_getGlobalObject);
GAME_SCRIPT_CALLBACK(objectarray_getOperatingMode);
GAME_SCRIPT_CALLBACK(objectarray_setOperatingMode);
GAME_SCRIPT_CALLBACK(objectarray_getWeaponGroup);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddRepairUnit);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddLockForThread);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddNewDestination);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddNewTargets);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddEnterHub);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddEnterTransporter);
GAME_SCRIPT_CALLBACK(objectarray_cmdListIsCompleted);
GAME_SCRIPT_CALLBACK(objectarray_cmdListClear);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddFireTrigger);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddWaitForTrigger);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddWaitForOthers);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddSwitchAltMode);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddWait);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddGroupTo);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddSetFormation);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddUnitsUnload);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddEndCommands);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddJmpOnState);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddHarvest);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddExtractorToStation);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddBuildBuilding);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddContinueBuilding);
GAME_SCRIPT_CALLBACK(objectarray_cmdListAddSetDme);
GAME_SCRIPT_CALLBACK(objectarray_createFromCmdGroup);
GAME_SCRIPT_CALLBACK(objectarray_getNoOfValidObjects);
GAME_SCRIPT_CALLBACK(objectarray_unitActionGetStatus);
GAME_SCRIPT_CALLBACK(objectarray_unitActionDo);
GAME_SCRIPT_CALLBACK(objectarray_unlock);
GAME_SCRIPT_CALLBACK(objectarray_lockInput);
GAME_SCRIPT_CALLBACK(objectarray_groupTo);
GAME_SCRIPT_CALLBACK(objectarray_setActive);

// The command-group functions.
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetIgnoreInvulnerables);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetParty);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetNullSupply);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetAttribs);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupClearAttribs);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetPreferredTargetOpsId);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetPreferredTargetGroup);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetPreferredTargetObject);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetGroundTarget);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupSetActive);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGpeAdd);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGpeRemove);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupEnableMicroAi);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupDisableMicroAi);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupDetachSquad);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetFightingFactor);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetMaxEnergy);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetEnergy);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetDesolationFactor);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsSelected);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsFighting);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsOnGround);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsConverted);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetRowLength);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetLastDestination);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetCenter);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetSize);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetPreferredTargetGroup);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetPreferredTargetObject);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetWeapon);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsSwitching);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsMoveable);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsMoving);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsAllActive);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsUnderAttack);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetUnitClass);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsNearEnemy);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupIsNearPlayer);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupGetMicroAiMode);
GAME_SCRIPT_CALLBACK(objectarray_cmdGroupHasCommander);
