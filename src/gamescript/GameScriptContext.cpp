// The game script context: its registration tables and the constructor that enters them.
#include "gamescript/GameScriptContext.h"

#include "gamescript/DebugFunctions.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/RecordFilter.h"
#include "gamescript/ScriptVarAiRecords.h"
#include "gamescript/SettingsFunctions.h"
#include "gamescript/ScriptVarClusterSolver.h"
#include "gamescript/ScriptVarDisplayModes.h"
#include "gamescript/ScriptVarGuiElem.h"
#include "gamescript/ScriptVarIllo.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarObjectArray.h"
#include "gamescript/ScriptVarObjectSector.h"
#include "gamescript/ScriptVarOlss.h"
#include "gamescript/ScriptVarPathProbe.h"
#include "gamescript/ScriptVarPrice.h"
#include "gamescript/ScriptVarSaveable.h"
#include "gamescript/ScriptVarSession.h"
#include "gamescript/SessionFunctions.h"
#include "gamescript/ScriptVarVector2d.h"
#include "gamescript/GameScriptValue.h"
#include "zaririvo_lib/ScriptArray.h"

namespace {

// Script classes in the order registerGameClasses() enters them; a row gives the script name, the
// member callback and the factory. Rows with a null callback ("olss", "saveable", "pathobject",
// "clustersolver") describe no members at this stage and get their functions later from a block in
// kMemberBlocks. "combatzone" and "session" are the reverse case: they have a callback but no
// member block. "saveable" brings its own create function where the other rows use the
// GameScriptFactory template. The name strings are lookup keys for the later steps, so renaming
// one means changing kArrayClasses and kMemberBlocks as well.
constexpr GameClassRow kClasses[] = {
    {"object", CScriptVarObject::registerMembers, GameScriptFactory<CScriptVarObject>},
    {"olss", nullptr, GameScriptFactory<CScriptVarOLSS>},
    {"objectsector", CScriptVarObjectSector::registerMembers, GameScriptFactory<CScriptVarObjectSector>},
    {"saveable", nullptr, CScriptVarSaveable::create},
    {"need", CScriptVarNeed::registerMembers, GameScriptFactory<CScriptVarNeed>},
    {"price", CScriptVarPrice::registerMembers, GameScriptFactory<CScriptVarPrice>},
    {"illo", CScriptVarIllo::registerMembers, GameScriptFactory<CScriptVarIllo>},
    {"vector2d", CScriptVarVector2d::registerMembers, GameScriptFactory<CScriptVarVector2d>},
    {"pt2d", CScriptVarPt2d::registerMembers, GameScriptFactory<CScriptVarPt2d>},
    {"guielem", CScriptVarGuiElem::registerMembers, GameScriptFactory<CScriptVarGuiElem>},
    {"combatzone", CScriptVarCombatZone::registerMembers, GameScriptFactory<CScriptVarCombatZone>},
    {"session", CScriptVarSession::registerMembers, GameScriptFactory<CScriptVarSession>},
    {"pathobject", nullptr, GameScriptFactory<CScriptVarPathObject>},
    {"probeobject", CScriptVarProbeObject::registerMembers, GameScriptFactory<CScriptVarProbeObject>},
    {"displaymodes", CScriptVarDisplayModes::registerMembers, GameScriptFactory<CScriptVarDisplayModes>},
    {"clustersolver", nullptr, GameScriptFactory<CScriptVarClusterSolver>},
};

// Element classes that also get an array class, named "array." plus the string given here. The
// first field must match a name in kClasses, because the element class is looked up by that name.
// Of the sixteen classes, "olss", "saveable" and "clustersolver" have no row, so no array class is
// registered for them here. "object" uses its own array factory and the other twelve share
// CScriptArray::create; it is also the one array class with functions of its own, in kObjectArray.
constexpr GameArrayClassRow kArrayClasses[] = {
    {"object", CScriptVarObjectArray::create}, {"objectsector", CScriptArray::create},
    {"need", CScriptArray::create},         {"illo", CScriptArray::create},
    {"price", CScriptArray::create},        {"vector2d", CScriptArray::create},
    {"pt2d", CScriptArray::create},         {"combatzone", CScriptArray::create},
    {"guielem", CScriptArray::create},      {"session", CScriptArray::create},
    {"pathobject", CScriptArray::create},   {"probeobject", CScriptArray::create},
    {"displaymodes", CScriptArray::create},
};


// Free functions, although they sit among the member tables: their block in kMemberBlocks has a
// null class name, so they go through functionTable.add() without a prototype. The "gfxengine::"
// and "gfxresource::" prefixes are plain parts of the name string. As the first block, these six
// rows enter the function table ahead of the member functions and of kFunctions. The last field is
// the returnsFloat flag handed on with the callback.
constexpr GameFunctionRow kGfxEngine[] = {
    {"gfxengine::drawpuregfx", gsf_gfxengine_drawpuregfx, false},
    {"gfxengine::drawpuregfxshadow", gsf_gfxengine_drawpuregfxshadow, false},
    {"gfxengine::gfxcachesclear", gsf_gfxengine_gfxcachesclear, false},
    {"gfxengine::gfxcachesmintileclear", gsf_gfxengine_gfxcachesmintileclear, false},
    {"gfxengine::showdrawrects", gsf_gfxengine_showdrawrects, false},
    {"gfxresource::getgfx", gsf_gfxresource_getgfx, false},
};

// Functions that exist on "array.object" values and not on arrays of other element classes. They
// are added on top of the general CScriptArray functions, which registerGameMembers() passes in
// first. The four cmdGroup getters for fighting factor, maximum energy, energy and desolation
// factor are flagged as returning a float; the remaining rows are not. The flag has to agree with
// what the callback returns, so change both together.
constexpr GameFunctionRow kObjectArray[] = {
    {"disambOpsIds", objectarray_disambOpsIds, false},
    {"sort", objectarray_sort, false},
    {"getGlobalObject", objectarray_getGlobalObject, false},
    {"getOperatingMode", objectarray_getOperatingMode, false},
    {"setOperatingMode", objectarray_setOperatingMode, false},
    {"getWeaponGroup", objectarray_getWeaponGroup, false},
    {"cmdListAddRepairUnit", objectarray_cmdListAddRepairUnit, false},
    {"cmdListAddLockForThread", objectarray_cmdListAddLockForThread, false},
    {"cmdListAddNewDestination", objectarray_cmdListAddNewDestination, false},
    {"cmdListAddNewTargets", objectarray_cmdListAddNewTargets, false},
    {"cmdListAddEnterHub", objectarray_cmdListAddEnterHub, false},
    {"cmdListAddEnterTransporter", objectarray_cmdListAddEnterTransporter, false},
    {"cmdListIsCompleted", objectarray_cmdListIsCompleted, false},
    {"cmdListClear", objectarray_cmdListClear, false},
    {"cmdListAddFireTrigger", objectarray_cmdListAddFireTrigger, false},
    {"cmdListAddWaitForTrigger", objectarray_cmdListAddWaitForTrigger, false},
    {"cmdListAddWaitForOthers", objectarray_cmdListAddWaitForOthers, false},
    {"cmdListAddSwitchAltMode", objectarray_cmdListAddSwitchAltMode, false},
    {"cmdListAddWait", objectarray_cmdListAddWait, false},
    {"cmdListAddGroupTo", objectarray_cmdListAddGroupTo, false},
    {"cmdListAddSetFormation", objectarray_cmdListAddSetFormation, false},
    {"cmdListAddUnitsUnload", objectarray_cmdListAddUnitsUnload, false},
    {"cmdListAddEndCommands", objectarray_cmdListAddEndCommands, false},
    {"cmdListAddJmpOnState", objectarray_cmdListAddJmpOnState, false},
    {"cmdListAddHarvest", objectarray_cmdListAddHarvest, false},
    {"cmdListAddExtractorToStation", objectarray_cmdListAddExtractorToStation, false},
    {"cmdListAddBuildBuilding", objectarray_cmdListAddBuildBuilding, false},
    {"cmdListAddContinueBuilding", objectarray_cmdListAddContinueBuilding, false},
    {"cmdListAddSetDme", objectarray_cmdListAddSetDme, false},
    {"createFromCmdGroup", objectarray_createFromCmdGroup, false},
    {"getNoOfValidObjects", objectarray_getNoOfValidObjects, false},
    {"cmdGroupSetIgnoreInvulnerables", objectarray_cmdGroupSetIgnoreInvulnerables, false},
    {"cmdGroupSetParty", objectarray_cmdGroupSetParty, false},
    {"cmdGroupSetNullSupply", objectarray_cmdGroupSetNullSupply, false},
    {"cmdGroupSetAttribs", objectarray_cmdGroupSetAttribs, false},
    {"cmdGroupClearAttribs", objectarray_cmdGroupClearAttribs, false},
    {"cmdGroupSetPreferredTargetOpsId", objectarray_cmdGroupSetPreferredTargetOpsId, false},
    {"cmdGroupSetPreferredTargetGroup", objectarray_cmdGroupSetPreferredTargetGroup, false},
    {"cmdGroupSetPreferredTargetObject", objectarray_cmdGroupSetPreferredTargetObject, false},
    {"cmdGroupSetGroundTarget", objectarray_cmdGroupSetGroundTarget, false},
    {"cmdGroupSetActive", objectarray_cmdGroupSetActive, false},
    {"cmdGroupGpeAdd", objectarray_cmdGroupGpeAdd, false},
    {"cmdGroupGpeRemove", objectarray_cmdGroupGpeRemove, false},
    {"cmdGroupEnableMicroAi", objectarray_cmdGroupEnableMicroAi, false},
    {"cmdGroupDisableMicroAi", objectarray_cmdGroupDisableMicroAi, false},
    {"cmdGroupDetachSquad", objectarray_cmdGroupDetachSquad, false},
    {"cmdGroupGetFightingFactor", objectarray_cmdGroupGetFightingFactor, true},
    {"cmdGroupGetMaxEnergy", objectarray_cmdGroupGetMaxEnergy, true},
    {"cmdGroupGetEnergy", objectarray_cmdGroupGetEnergy, true},
    {"cmdGroupGetDesolationFactor", objectarray_cmdGroupGetDesolationFactor, true},
    {"cmdGroupIsSelected", objectarray_cmdGroupIsSelected, false},
    {"cmdGroupIsFighting", objectarray_cmdGroupIsFighting, false},
    {"cmdGroupIsOnGround", objectarray_cmdGroupIsOnGround, false},
    {"cmdGroupIsConverted", objectarray_cmdGroupIsConverted, false},
    {"cmdGroupGetRowLength", objectarray_cmdGroupGetRowLength, false},
    {"cmdGroupGetLastDestination", objectarray_cmdGroupGetLastDestination, false},
    {"cmdGroupGetCenter", objectarray_cmdGroupGetCenter, false},
    {"cmdGroupGetSize", objectarray_cmdGroupGetSize, false},
    {"cmdGroupGetPreferredTargetGroup", objectarray_cmdGroupGetPreferredTargetGroup, false},
    {"cmdGroupGetPreferredTargetObject", objectarray_cmdGroupGetPreferredTargetObject, false},
    {"cmdGroupGetWeapon", objectarray_cmdGroupGetWeapon, false},
    {"cmdGroupIsSwitching", objectarray_cmdGroupIsSwitching, false},
    {"cmdGroupIsMoveable", objectarray_cmdGroupIsMoveable, false},
    {"cmdGroupIsMoving", objectarray_cmdGroupIsMoving, false},
    {"cmdGroupIsAllActive", objectarray_cmdGroupIsAllActive, false},
    {"cmdGroupIsUnderAttack", objectarray_cmdGroupIsUnderAttack, false},
    {"cmdGroupGetUnitClass", objectarray_cmdGroupGetUnitClass, false},
    {"cmdGroupIsNearEnemy", objectarray_cmdGroupIsNearEnemy, false},
    {"cmdGroupIsNearPlayer", objectarray_cmdGroupIsNearPlayer, false},
    {"cmdGroupGetMicroAiMode", objectarray_cmdGroupGetMicroAiMode, false},
    {"cmdGroupHasCommander", objectarray_cmdGroupHasCommander, false},
    {"unitActionGetStatus", objectarray_unitActionGetStatus, false},
    {"unitActionDo", objectarray_unitActionDo, false},
    {"unlock", objectarray_unlock, false},
    {"lockInput", objectarray_lockInput, false},
    {"groupTo", objectarray_groupTo, false},
    {"setActive", objectarray_setActive, false},
};

// Functions on a single "object" value. Some names also occur in kObjectArray, "groupTo" for
// instance, with a different callback: object_groupTo here and objectarray_groupTo there. The two
// stay apart because addMember() is given a prototype of the class along with the name. No row
// here is flagged as returning a float, so a new function that does return one must set the flag
// itself rather than copy a neighbouring row.
constexpr GameFunctionRow kObject[] = {
    {"setCommanderAttribs", object_setCommanderAttribs, false},
    {"setVulnerable", object_setVulnerable, false},
    {"setAlwaysPointToLeader", object_setAlwaysPointToLeader, false},
    {"freeze", object_freeze, false},
    {"delete", object_delete, false},
    {"kill", object_kill, false},
    {"lock", object_lock, false},
    {"getAvailableResources", object_getAvailableResources, false},
    {"groupTo", object_groupTo, false},
    {"ungroup", object_ungroup, false},
    {"loadUnits", object_loadUnits, false},
    {"setCurrentWeapon", object_setCurrentWeapon, false},
    {"hubReleaseWorkerSquad", object_hubReleaseWorkerSquad, false},
    {"castEvent", object_castEvent, false},
    {"moduleBuildBuilding", object_moduleBuildBuilding, false},
    {"isWaitingToResumeHarvesting", object_isWaitingToResumeHarvesting, false},
    {"isInNWRange", object_isInNWRange, false},
    {"isTransportableByGroup", object_isTransportableByGroup, false},
    {"isFirstSquadObject", object_isFirstSquadObject, false},
    {"isFormationLeader", object_isFormationLeader, false},
    {"isMoving", object_isMoving, false},
    {"isJammed", object_isJammed, false},
    {"isOperatable", object_isOperatable, false},
    {"isBuilt", object_isBuilt, false},
    {"isConnected", object_isConnected, false},
    {"isVisible", object_isVisible, false},
    {"isVulnerable", object_isVulnerable, false},
    {"isBurning", object_isBurning, false},
    {"canBeAttackedBy", object_canBeAttackedBy, false},
    {"isInBuildProgress", object_isInBuildProgress, false},
    {"isInRepairProgress", object_isInRepairProgress, false},
    {"col_getCount", object_col_getCount, false},
    {"col_containsGroup", object_col_containsGroup, false},
    {"col_containsOpsId", object_col_containsOpsId, false},
    {"factorySetDeliveryPoint", object_factorySetDeliveryPoint, false},
    {"factoryGetWorkload", object_factoryGetWorkload, false},
    {"factoryBuildUnit", object_factoryBuildUnit, false},
    {"factoryBuildsNeed", object_factoryBuildsNeed, false},
    {"labResearchUpgrade", object_labResearchUpgrade, false},
    {"labIsBusy", object_labIsBusy, false},
    {"extractorSetLastResource", object_extractorSetLastResource, false},
    {"extractorSetLastStation", object_extractorSetLastStation, false},
    {"extractorGetLastResource", object_extractorGetLastResource, false},
    {"extractorGetResourceLoad", object_extractorGetResourceLoad, false},
};

// The class row for "olss" has a null member callback, so this table is where the class gets its
// functions. The spelling "disambOpsids" differs from "disambOpsIds" on "array.object"; both
// strings are handed to the function table exactly as written, so each is the name its own class
// offers to scripts.
constexpr GameFunctionRow kOlss[] = {
    {"clear", olss_clear, false},        {"create", olss_create, false}, {"size", olss_size, false},
    {"getObject", olss_getObject, false}, {"add", olss_add, false},       {"lock", olss_lock, false},
    {"unlock", olss_unlock, false},       {"disambOpsids", olss_disambOpsids, false},
};

// Members of an "objectsector" value. Not to be mixed up with kObjectSectors, one letter longer,
// which holds free functions and is registered without a class.
constexpr GameFunctionRow kObjectSector[] = {
    {"getObjects", objectsector_getObjects, false},
    {"getOlss", objectsector_getOlss, false},
};

// Set and get pairs for the two lists a "need" value deals in. These are registered in addition to
// whatever CScriptVarNeed::registerMembers describes when the class itself is added.
constexpr GameFunctionRow kNeed[] = {
    {"setUnits", need_setUnits, false},
    {"getUnits", need_getUnits, false},
    {"setRetObjects", need_setRetObjects, false},
    {"getRetObjects", need_getRetObjects, false},
};

// "multiply" and "mul" are two script names for one callback, price_multiply, so a change to that
// function shows under both names. Removing either row would break scripts that use that spelling.
constexpr GameFunctionRow kPrice[] = {
    {"set", price_set, false}, {"isGE", price_isGE, false},           {"add", price_add, false},
    {"sub", price_sub, false}, {"multiply", price_multiply, false}, {"mul", price_multiply, false},
};

// One row, still written as an array because a member block takes a list of rows. The "saveable"
// class has no member callback, so this is its single function from these tables.
constexpr GameFunctionRow kSaveable[] = {
    {"load", saveable_load, false},
};

// Free functions, registered through a block with a null class name. The "ObjectSectors::" prefix
// belongs to the string and does not tie them to the "objectsector" class, whose own members are
// in kObjectSector.
constexpr GameFunctionRow kObjectSectors[] = {
    {"ObjectSectors::getSectorWidth", gsf_ObjectSectors_getSectorWidth, false},
    {"ObjectSectors::getSectorHeight", gsf_ObjectSectors_getSectorHeight, false},
    {"ObjectSectors::getSectorRows", gsf_ObjectSectors_getSectorRows, false},
    {"ObjectSectors::getSectorCols", gsf_ObjectSectors_getSectorCols, false},
    {"ObjectSectors::getSector", gsf_ObjectSectors_getSector, false},
};

// The "load" here and the "load" of "saveable" have separate callbacks; the prototype passed with
// each name decides which class it belongs to.
constexpr GameFunctionRow kIllo[] = {
    {"load", illo_load, false},
    {"unload", illo_unload, false},
};

// Of these functions getLength alone is flagged as returning a float. The table separates vMul,
// vDiv, vAdd and vSub from the plain mul and div, and each name has its own callback, so none of
// the six is an alias.
constexpr GameFunctionRow kVector2d[] = {
    {"unify", vector2d_unify, false}, {"getLength", vector2d_getLength, true},
    {"vMul", vector2d_vMul, false},   {"vDiv", vector2d_vDiv, false},
    {"vAdd", vector2d_vAdd, false},   {"vSub", vector2d_vSub, false},
    {"mul", vector2d_mul, false},     {"div", vector2d_div, false},
};

// Belongs to "pt2d", a class registered separately from "vector2d"; the functions in kVector2d are
// not added to it by these tables.
constexpr GameFunctionRow kPt2d[] = {
    {"distanceTo", pt2d_distanceTo, false},
};

// Members called on a "guielem" value. Getters and setters come in string, long and float forms,
// and the float flag describes the return value, not the argument: getGfxElementAsFloat sets it,
// while setGfxElementAsFloat, which takes a float by its name, does not. The functions with a
// "guielem::" prefix are in kGuiElemFunctions because they need no value to be called on.
constexpr GameFunctionRow kGuiElem[] = {
    {"setElementAsString", guielem_setElementAsString, false},
    {"getElementAsString", guielem_getElementAsString, false},
    {"setElementAsLong", guielem_setElementAsLong, false},
    {"getElementAsLong", guielem_getElementAsLong, false},
    {"setGfxElementAsLong", guielem_setGfxElementAsLong, false},
    {"getGfxElementAsLong", guielem_getGfxElementAsLong, false},
    {"setGfxElementAsFloat", guielem_setGfxElementAsFloat, false},
    {"getGfxElementAsFloat", guielem_getGfxElementAsFloat, true},
    {"addElement", guielem_addElement, false},
    {"removeElement", guielem_removeElement, false},
    {"clear", guielem_clear, false},
    {"getChildrenCount", guielem_getChildrenCount, false},
    {"getChildren", guielem_getChildren, false},
};

// These share a prefix with the "guielem" class but are free functions, entered through a block
// without a class name. The callback prefix shows the difference: the free functions in these
// tables start with gsf_, whereas class members start with their class, such as guielem_clear.
constexpr GameFunctionRow kGuiElemFunctions[] = {
    {"guielem::get", gsf_guielem_get, false},
    {"guielem::enableTooltips", gsf_guielem_enableTooltips, false},
    {"guielem::showPanel", gsf_guielem_showPanel, false},
    {"guielem::hidePanel", gsf_guielem_hidePanel, false},
    {"guielem::swapPanels", gsf_guielem_swapPanels, false},
    {"guielem::playSfx", gsf_guielem_playSfx, false},
};

// The "pathobject" class has no member callback, so its functions come from this table. The names
// carry a "path_" prefix of their own, which is part of what a script must write after the value.
constexpr GameFunctionRow kPathObject[] = {
    {"path_getLength", pathobject_path_getLength, false}, {"path_getPos", pathobject_path_getPos, false},
    {"path_request", pathobject_path_request, false},     {"path_fastCheck", pathobject_path_fastCheck, false},
    {"path_getState", pathobject_path_getState, false},
};

// No row is flagged as returning a float, including the getters for frequencies. These functions
// are members, so a script needs a "displaymodes" value to call them on.
constexpr GameFunctionRow kDisplayModes[] = {
    {"getFormatCount", displaymodes_getFormatCount, false},
    {"getFormatDesc", displaymodes_getFormatDesc, false},
    {"getVideoModeCount", displaymodes_getVideoModeCount, false},
    {"getVideoModeDesc", displaymodes_getVideoModeDesc, false},
    {"getVideoMode", displaymodes_getVideoMode, false},
    {"getVideoModeFreqCount", displaymodes_getVideoModeFreqCount, false},
    {"getVideoModeFreq", displaymodes_getVideoModeFreq, false},
    {"isVideoModeValid", displaymodes_isVideoModeValid, false},
    {"getVideoModeIndices", displaymodes_getVideoModeIndices, false},
    {"applyNewVideoSettings", displaymodes_applyNewVideoSettings, false},
};

// The two damage getters are flagged as returning a float; create and calcValue are not. The flag
// is set row by row and is not derived from the callback's type, so the compiler will not notice a
// wrong value.
constexpr GameFunctionRow kProbeObject[] = {
    {"create", probeobject_create, false},
    {"getDmgReceiving", probeobject_getDmgReceiving, true},
    {"getDmgDealing", probeobject_getDmgDealing, true},
    {"calcValue", probeobject_calcValue, false},
};

// With no member callback on its class row, "clustersolver" gets its functions from this table.
// getClusterRadius is the one flagged as returning a float; getClusterPos is not. There is also no
// array class for it in kArrayClasses.
constexpr GameFunctionRow kClusterSolver[] = {
    {"init", clustersolver_init, false},
    {"process", clustersolver_process, false},
    {"getClusterCount", clustersolver_getClusterCount, false},
    {"getClusterPos", clustersolver_getClusterPos, false},
    {"getClusterRadius", clustersolver_getClusterRadius, true},
};

// The library's array members of "array.object" come first in its block (they are already
// registered with the array class, so nothing is added); the block lists the class's own.
constexpr GameMemberBlock kMemberBlocks[] = {
    {nullptr, kGfxEngine},
    {"array.object", kObjectArray},
    {"object", kObject},
    {"olss", kOlss},
    {"objectsector", kObjectSector},
    {"need", kNeed},
    {"price", kPrice},
    {"saveable", kSaveable},
    {nullptr, kObjectSectors},
    {"illo", kIllo},
    {"vector2d", kVector2d},
    {"pt2d", kPt2d},
    {"guielem", kGuiElem},
    {nullptr, kGuiElemFunctions},
    {"pathobject", kPathObject},
    {"displaymodes", kDisplayModes},
    {"probeobject", kProbeObject},
    {"clustersolver", kClusterSolver},
};

// A single row kept outside kMemberBlocks, since it extends "array.int", a class that none of the
// tables here register. registerGameFunctions() looks that class up and attaches the function to
// it, just before the free functions are added.
constexpr GameFunctionRow kIntArrayMember = {"filterRecords", intarray_filterRecords, false};

// The main list of free functions, entered after the members in the order written here. Several
// callbacks serve two names: "sqrt" and "math::sqrt", "opsid::getParentOpsId" and
// "opsid::getParent", "parties::getAvailableSupplyPoints" and "parties::getFreeSupplyPoints".
// Names go to the function table exactly as spelled, so differences in case such as
// "unitType::getPrice" beside "unittype::getSupplyPoints", or "pickObject::display" beside
// "pickobject::add", are part of what scripts see. Set the last field to true when the callback
// returns a float, as "min", "math::sin" and "idb::getFloat" do; "rand" is registered with false.
constexpr GameFunctionRow kFunctions[] = {
    {"ssc::fadeoutall", gsf_ssc_fadeoutall, false},
    {"font::renderTo", gsf_font_renderTo, false},
    {"shortcut::getPressed", gsf_shortcut_getPressed, false},
    {"shortcut::getString", gsf_shortcut_getString, false},
    {"shortcut::setForAction", gsf_shortcut_setForAction, false},
    {"shortcut::getForAction", gsf_shortcut_getForAction, false},
    {"shortcut::getAssignedAction", gsf_shortcut_getAssignedAction, false},
    {"shortcut::setDefaults", gsf_shortcut_setDefaults, false},
    {"cui::enable", gsf_cui_enable, false},
    {"game::screenBlack", gsf_game_screenBlack, false},
    {"game::screenFadein", gsf_game_screenFadein, false},
    {"game::screenFading", gsf_game_screenFading, false},
    {"game::screenFadeout", gsf_game_screenFadeout, false},
    {"game::screenFadeTo", gsf_game_screenFadeTo, false},
    {"game::initend", gsf_game_initend, false},
    {"game::loadscript", gsf_game_loadscript, false},
    {"game::controlParty", gsf_game_controlParty, false},
    {"game::execScript", gsf_game_execScript, false},
    {"game::isScriptRunning", gsf_game_isScriptRunning, false},
    {"game::forceGUI", gsf_game_forceGUI, false},
    {"game::forceGUIMouse", gsf_game_forceGUIMouse, false},
    {"con_print", gsf_con_print, false},
    {"msg::send", gsf_msg_send, false},
    {"msg::post", gsf_msg_post, false},
    {"debug", gsf_debug, false},
    {"debugCheck", gsf_debugCheck, false},
    {"dbgAddRectObject", gsf_dbgAddRectObject, false},
    {"dbgAddFrameObject", gsf_dbgAddFrameObject, false},
    {"dbgAddStringObject", gsf_dbgAddStringObject, false},
    {"dbgAddLineObject", gsf_dbgAddLineObject, false},
    {"dbgAddCircleObject", gsf_dbgAddCircleObject, false},
    {"dbgCslSetTestPoint", gsf_dbgCslSetTestPoint, false},
    {"dbgSetDirections", gsf_dbgSetDirections, false},
    {"cb_setForOpsIdHover", gsf_cb_setForOpsIdHover, false},
    {"cb_setResult", gsf_cb_setResult, false},
    {"min", gsf_min, true},
    {"max", gsf_max, true},
    {"rand", gsf_rand, false},
    {"sqrt", gsf_sqrt, true},
    {"circularXY", gsf_circularXY, false},
    {"math::sqrt", gsf_sqrt, true},
    {"math::sin", gsf_math_sin, true},
    {"math::cos", gsf_math_cos, true},
    {"math::angle", gsf_math_angle, true},
    {"math::distance", gsf_math_distance, true},
    {"datetime::get", gsf_datetime_get, false},
    {"snd::setEvent", gsf_snd_setEvent, false},
    {"snd::load", gsf_snd_load, false},
    {"snd::loadstream", gsf_snd_loadstream, false},
    {"snd::startStream", gsf_snd_startStream, false},
    {"snd::pauseStream", gsf_snd_pauseStream, false},
    {"snd::resumeStream", gsf_snd_resumeStream, false},
    {"snd::isPlaying", gsf_snd_isPlaying, false},
    {"snd::fadeout", gsf_snd_fadeout, false},
    {"snd::fadein", gsf_snd_fadein, false},
    {"snd::playGlobal", gsf_snd_playGlobal, false},
    {"snd::playLocal", gsf_snd_playLocal, false},
    {"snd::setMaxPan", gsf_snd_setMaxPan, false},
    {"gfx::loadGfx", gsf_gfx_loadGfx, false},
    {"gfx::saveGfx", gsf_gfx_saveGfx, false},
    {"gfx::loadG3D", gsf_gfx_loadG3D, false},
    {"gfx::loadFont", gsf_gfx_loadFont, false},
    {"gfx::setResourcePermanent", gsf_gfx_setResourcePermanent, false},
    {"gfx::setGroupPivot", gsf_gfx_setGroupPivot, false},
    {"gfx::setGroupShotDPs", gsf_gfx_setGroupShotDPs, false},
    {"gfx::setGroupShotDPs_om1", gsf_gfx_setGroupShotDPs_om1, false},
    {"gfx::setGroupHitPoints", gsf_gfx_setGroupHitPoints, false},
    {"gfx::setGroupSmokeDPs", gsf_gfx_setGroupSmokeDPs, false},
    {"gfx::setTileTransparency", gsf_gfx_setTileTransparency, false},
    {"transfunc::get", gsf_transfunc_get, true},
    {"sound::release", gsf_sound_release, false},
    {"sound::setVolSFX", gsf_sound_setVolSFX, false},
    {"sound::setVolVoice", gsf_sound_setVolVoice, false},
    {"sound::setVolMusic", gsf_sound_setVolMusic, false},
    {"sound::setVolWarnings", gsf_sound_setVolWarnings, false},
    {"sound::getVolSFX", gsf_sound_getVolSFX, true},
    {"sound::getVolVoice", gsf_sound_getVolVoice, true},
    {"sound::getVolMusic", gsf_sound_getVolMusic, true},
    {"sound::getVolWarnings", gsf_sound_getVolWarnings, true},
    {"soundfader::sfx_fadeTo", gsf_soundfader_sfx_fadeTo, false},
    {"soundfader::music_fadeTo", gsf_soundfader_music_fadeTo, false},
    {"soundfader::voice_fadeTo", gsf_soundfader_voice_fadeTo, false},
    {"weapon::getDamagePerSecond", gsf_weapon_getDamagePerSecond, true},
    {"weapon::canTarget", gsf_weapon_canTarget, false},
    {"weapons::setParams", gsf_weapons_setParams, false},
    {"weapons::setRanges", gsf_weapons_setRanges, false},
    {"weapons::setHeightParams", gsf_weapons_setHeightParams, false},
    {"weapons::setMissParams", gsf_weapons_setMissParams, false},
    {"weapons::setGroundExplosion", gsf_weapons_setGroundExplosion, false},
    {"weapons::setShotPrediction", gsf_weapons_setShotPrediction, false},
    {"weapons::setHeightAimingMalus", gsf_weapons_setHeightAimingMalus, false},
    {"weapons::setAttribs", gsf_weapons_setAttribs, false},
    {"weapons::setGroundTargetRange", gsf_weapons_setGroundTargetRange, false},
    {"weapons::setHeightRanges", gsf_weapons_setHeightRanges, false},
    {"mode::getSquadSuicideDps", gsf_mode_getSquadSuicideDps, true},
    {"mode::isNormalWeaponMode", gsf_mode_isNormalWeaponMode, false},
    {"simBattle::do", gsf_simBattle_do, false},
    {"simBattle::getMaxDps", gsf_simBattle_getMaxDps, true},
    {"weapon2targets::setParams", gsf_weapon2targets_setParams, false},
    {"weapon2targets::canAttack", gsf_weapon2targets_canAttack, false},
    {"keys::bind", gsf_keys_bind, false},
    {"keys::clear", gsf_keys_clear, false},
    {"mouse::getX", gsf_mouse_getX, false},
    {"mouse::getY", gsf_mouse_getY, false},
    {"mouse::getSelectedObject", gsf_mouse_getSelectedObject, false},
    {"mouse::getHoverObject", gsf_mouse_getHoverObject, false},
    {"mouse::getButtonStatus", gsf_mouse_getButtonStatus, false},
    {"altMode::setFlags", gsf_altMode_setFlags, false},
    {"altMode::setChanges", gsf_altMode_setChanges, false},
    {"altMode::setChanges2", gsf_altMode_setChanges2, false},
    {"altMode::setAnimParams", gsf_altMode_setAnimParams, false},
    {"altMode::setDelayToAM", gsf_altMode_setDelayToAM, false},
    {"altMode::setDelayFromAM", gsf_altMode_setDelayFromAM, false},
    {"routeServer::clear", gsf_routeServer_clear, false},
    {"game::getIni", gsf_game_getIni, false},
    {"game::setIni", gsf_game_setIni, false},
    {"game::getLanguageSet", gsf_game_getLanguageSet, false},
    {"game::getLanguage", gsf_game_getLanguage, false},
    {"game::getLanguageVoice", gsf_game_getLanguageVoice, false},
    {"game::setLanguage", gsf_game_setLanguage, false},
    {"game::setLanguageVoice", gsf_game_setLanguageVoice, false},
    {"game::notifyLanguageChange", gsf_game_notifyLanguageChange, false},
    {"game::pause", gsf_game_pause, false},
    {"game::getScrollX", gsf_game_getScrollX, false},
    {"game::getScrollY", gsf_game_getScrollY, false},
    {"game::addPartyResource", gsf_game_addPartyResource, false},
    {"game::addGhostBuilding", gsf_game_addGhostBuilding, false},
    {"game::restartMap", gsf_game_restartMap, false},
    {"game::startMap", gsf_game_startMap, false},
    {"game::stopMap", gsf_game_stopMap, false},
    {"game::getCurrentMap", gsf_game_getCurrentMap, false},
    {"game::getCurrentMapName", gsf_game_getCurrentMapName, false},
    {"client::setParty", gsf_client_setParty, false},
    {"game::netSendCustom", gsf_game_netSendCustom, false},
    {"game::netSetLatency", gsf_game_netSetLatency, false},
    {"game::hostSendCustom", gsf_game_hostSendCustom, false},
    {"game::querySessions_clear", gsf_game_querySessions_clear, false},
    {"game::querySessions_start", gsf_game_querySessions_start, false},
    {"game::querySessions_stop", gsf_game_querySessions_stop, false},
    {"game::querySessions_get", gsf_game_querySessions_get, false},
    {"game::querySessions_getCount", gsf_game_querySessions_getCount, false},
    {"game::querySessions_getInfo64", gsf_game_querySessions_getInfo64, false},
    {"game::querySessions_getHostedSession", gsf_game_querySessions_getHostedSession, false},
    {"game::queryHosts_clear", gsf_game_queryHosts_clear, false},
    {"game::queryHosts_start", gsf_game_queryHosts_start, false},
    {"game::queryHosts_stop", gsf_game_queryHosts_stop, false},
    {"game::queryHosts_get", gsf_game_queryHosts_get, false},
    {"cmdLine::getSessionHost", gsf_cmdLine_getSessionHost, false},
    {"cmdLine::getSessionPort", gsf_cmdLine_getSessionPort, false},
    {"game::registerSession", gsf_game_registerSession, false},
    {"game::unregisterSession", gsf_game_unregisterSession, false},
    {"game::listSessions", gsf_game_listSessions, false},
    {"game::joinSession", gsf_game_joinSession, false},
    {"game::recordSession", gsf_game_recordSession, false},
    {"game::replaySession", gsf_game_replaySession, false},
    {"game::quitSession", gsf_game_quitSession, false},
    {"game::createSession", gsf_game_createSession, false},
    {"game::startSession", gsf_game_startSession, false},
    {"game::getPlayers", gsf_game_getPlayers, false},
    {"game::getSessions", gsf_game_getSessions, false},
    {"game::isSessionClient", gsf_game_isSessionClient, false},
    {"game::getSessionClientNo", gsf_game_getSessionClientNo, false},
    {"game::exit", gsf_game_exit, false},
    {"game::centerParty", gsf_game_centerParty, false},
    {"game::getPlayerId", gsf_game_getPlayerId, false},
    {"game::getPlayerId", gsf_game_getPlayerId, false},
    {"game::setPlayerParty", gsf_game_setPlayerParty, false},
    {"game::setPlayerName", gsf_game_setPlayerName, false},
    {"game::getPlayerParty", gsf_game_getPlayerParty, false},
    {"game::setSpeed", gsf_game_setSpeed, false},
    {"game::addObject", gsf_game_addObject, false},
    {"game::freeze", gsf_game_freeze, false},
    {"game::getTick", gsf_game_getTick, false},
    {"game::screenShot", gsf_game_screenShot, false},
    {"game::saveMiniMap", gsf_game_saveMiniMap, false},
    {"game::setMiniMap", gsf_game_setMiniMap, false},
    {"game::getShapeObjectNear", gsf_game_getShapeObjectNear, false},
    {"map::getWidth", gsf_map_getWidth, false},
    {"map::getHeight", gsf_map_getHeight, false},
    {"map::checkLine", gsf_map_checkLine, false},
    {"map::readOps", gsf_map_readOps, false},
    {"map::readExtensions", gsf_map_readExtensions, false},
    {"mapdiamond::getDiamondCoords", gsf_mapdiamond_getDiamondCoords, false},
    {"mapdiamond::getPixelCoords", gsf_mapdiamond_getPixelCoords, false},
    {"mapdiamond::getCenter", gsf_mapdiamond_getCenter, false},
    {"mapdiamond::getObjectOfsToMidDiamond", gsf_mapdiamond_getObjectOfsToMidDiamond, false},
    {"mapdiamond::getSize", gsf_mapdiamond_getSize, false},
    {"mapdiamond::isOccupied", gsf_mapdiamond_isOccupied, false},
    {"mapdiamond::getOpsId", gsf_mapdiamond_getOpsId, false},
    {"mapprogress::addRow", gsf_mapprogress_addRow, false},
    {"mapprogress::clear", gsf_mapprogress_clear, false},
    {"gamelog::addRow", gsf_gamelog_addRow, false},
    {"gamelog::dismiss", gsf_gamelog_dismiss, false},
    {"gamelog::freeze", gsf_gamelog_freeze, false},
    {"gamedialog::addRow", gsf_gamedialog_addRow, false},
    {"gamedialog::setIcon", gsf_gamedialog_setIcon, false},
    {"gamedialog::end", gsf_gamedialog_end, false},
    {"gamedialog::isEmpty", gsf_gamedialog_isEmpty, false},
    {"game::deleteSavedGame", gsf_game_deleteSavedGame, false},
    {"game::getNextAvailableSaveFilename", gsf_game_getNextAvailableSaveFilename, false},
    {"game::getSavedGameFilename", gsf_game_getSavedGameFilename, false},
    {"game::getSavedGameLevelFilename", gsf_game_getSavedGameLevelFilename, false},
    {"game::getSavedGameName", gsf_game_getSavedGameName, false},
    {"game::getSavedGameDate", gsf_game_getSavedGameDate, false},
    {"game::getSavedGameTimePlayed", gsf_game_getSavedGameTimePlayed, false},
    {"game::getSavedGamesCount", gsf_game_getSavedGamesCount, false},
    {"game::refreshSavedGamesList", gsf_game_refreshSavedGamesList, false},
    {"game::save", gsf_game_save, false},
    {"game::load", gsf_game_load, false},
    {"game::setMouseHandling", gsf_game_setMouseHandling, false},
    {"game::setResolution", gsf_game_setResolution, false},
    {"game::getResolutionX", gsf_game_getResolutionX, false},
    {"game::getResolutionY", gsf_game_getResolutionY, false},
    {"game::setScrollSpeed", gsf_game_setScrollSpeed, false},
    {"game::setCinescope", gsf_game_setCinescope, false},
    {"game::setInstantCinescope", gsf_game_setInstantCinescope, false},
    {"chat::addMsg", gsf_chat_addMsg, false},
    {"chat::clear", gsf_chat_clear, false},
    {"chat::setScrollTimerDelay", gsf_chat_setScrollTimerDelay, false},
    {"opsid::getCount", gsf_opsid_getCount, false},
    {"opsid::getAt", gsf_opsid_getAt, false},
    {"opsid::getPosX", gsf_opsid_getPosX, false},
    {"opsid::getPosY", gsf_opsid_getPosY, false},
    {"opsid::getGroup", gsf_opsid_getGroup, false},
    {"opsid::getValue", gsf_opsid_getValue, false},
    {"opsid::getDirection", gsf_opsid_getDirection, false},
    {"opsid::getNPAngle", gsf_opsid_getNPAngle, false},
    {"opsid::getParentOpsId", gsf_opsid_getParentOpsId, false},
    {"opsid::getParent", gsf_opsid_getParentOpsId, false},
    {"opsid::getChildren", gsf_opsid_getChildren, false},
    {"opsid::getParty", gsf_opsid_getParty, false},
    {"trigger::create", gsf_trigger_create, false},
    {"trigger::isFired", gsf_trigger_isFired, false},
    {"trigger::fire", gsf_trigger_fire, false},
    {"parties::decimateSquads", gsf_parties_decimateSquads, false},
    {"parties::setRace", gsf_parties_setRace, false},
    {"parties::getRace", gsf_parties_getRace, false},
    {"parties::setRelation", gsf_parties_setRelation, false},
    {"parties::getRelation", gsf_parties_getRelation, false},
    {"parties::enable", gsf_parties_enable, false},
    {"parties::addUnitForFree", gsf_parties_addUnitForFree, false},
    {"parties::getAvailableSupplyPoints", gsf_parties_getAvailableSupplyPoints, false},
    {"parties::getFreeSupplyPoints", gsf_parties_getAvailableSupplyPoints, false},
    {"parties::getMaxSupplyPoints", gsf_parties_getMaxSupplyPoints, false},
    {"parties::getSpentSupplyPoints", gsf_parties_getSpentSupplyPoints, false},
    {"parties::addBuildingRestriction", gsf_parties_addBuildingRestriction, false},
    {"parties::deleteBuildingRestriction", gsf_parties_deleteBuildingRestriction, false},
    {"parties::getResources", gsf_parties_getResources, false},
    {"parties::getCapacity", gsf_parties_getCapacity, false},
    {"parties::setUpgrade", gsf_parties_setUpgrade, false},
    {"parties::setUpgrades", gsf_parties_setUpgrades, false},
    {"parties::enableUnits", gsf_parties_enableUnits, false},
    {"parties::enableUpgrades", gsf_parties_enableUpgrades, false},
    {"parties::isUpgradeActive", gsf_parties_isUpgradeActive, false},
    {"parties::isInPeace", gsf_parties_isInPeace, false},
    {"parties::buyRocket", gsf_parties_buyRocket, false},
    {"parties::getIdleSilos", gsf_parties_getIdleSilos, false},
    {"parties::getLoadedSilos", gsf_parties_getLoadedSilos, false},
    {"parties::enableDamageNotify", gsf_parties_enableDamageNotify, false},
    {"parties::enableWarnings", gsf_parties_enableWarnings, false},
    {"partyColors::reset", gsf_partyColors_reset, false},
    {"partyColors::set", gsf_partyColors_set, false},
    {"partyColors::get", gsf_partyColors_get, false},
    {"partyColors::getStd", gsf_partyColors_getStd, false},
    {"camera::setSpeed", gsf_camera_setSpeed, false},
    {"camera::moveTo", gsf_camera_moveTo, false},
    {"camera::isMoving", gsf_camera_isMoving, false},
    {"camera::lockTo", gsf_camera_lockTo, false},
    {"camera::setCenter", gsf_camera_setCenter, false},
    {"camera::setHilight", gsf_camera_setHilight, false},
    {"dialog::open", gsf_dialog_open, false},
    {"dialog::close", gsf_dialog_close, false},
    {"dialog::write", gsf_dialog_write, false},
    {"dialog::clear", gsf_dialog_clear, false},
    {"subMission::getCurrent", gsf_subMission_getCurrent, false},
    {"subMission::setCurrent", gsf_subMission_setCurrent, false},
    {"subMission::setResults", gsf_subMission_setResults, false},
    {"subMission::setParameters", gsf_subMission_setParameters, false},
    {"subMission::getResults", gsf_subMission_getResults, false},
    {"subMission::getParameters", gsf_subMission_getParameters, false},
    {"missionTimer::open", gsf_missionTimer_open, false},
    {"missionTimer::close", gsf_missionTimer_close, false},
    {"missionTimer::setText", gsf_missionTimer_setText, false},
    {"missionTimer::setBGText", gsf_missionTimer_setBGText, false},
    {"unitType::getPrice", gsf_unitType_getPrice, false},
    {"unitType::getParentFactory", gsf_unitType_getParentFactory, false},
    {"unitType::getBuiltUnitsAtOnce", gsf_unitType_getBuiltUnitsAtOnce, false},
    {"unittype::getSupplyPoints", gsf_unittype_getSupplyPoints, false},
    {"pickobject::add", gsf_pickobject_add, false},
    {"pickobject::remove", gsf_pickobject_remove, false},
    {"pickobject::finished", gsf_pickobject_finished, false},
    {"pickobject::getX", gsf_pickobject_getX, false},
    {"pickobject::getY", gsf_pickobject_getY, false},
    {"pickobject::getX2", gsf_pickobject_getX2, false},
    {"pickobject::getY2", gsf_pickobject_getY2, false},
    {"pickobject::getRadius", gsf_pickobject_getRadius, false},
    {"pickobject::setGrid", gsf_pickobject_setGrid, false},
    {"pickobject::showGrid", gsf_pickobject_showGrid, false},
    {"pickObject::display", gsf_pickObject_display, false},
    {"pickobject::setColor", gsf_pickobject_setColor, false},
    {"pickobject::getstring", gsf_pickobject_getstring, false},
    {"pick_combostring", gsf_pick_combostring, false},
    {"pick_combovalue", gsf_pick_combovalue, false},
    {"pick_listbox", gsf_pick_listbox, false},
    {"pick_listbox_or", gsf_pick_listbox_or, false},
    {"editor::setStatus", gsf_editor_setStatus, false},
    {"editor::returnTriggerParams", gsf_editor_returnTriggerParams, false},
    {"editor::setPB", gsf_editor_setPB, false},
    {"rgba", gsf_rgba, false},
    {"rgba_fade", gsf_rgba_fade, false},
    {"weapon::getAimMode", gsf_weapon_getAimMode, false},
    {"weapon::getRange", gsf_weapon_getRange, false},
    {"idb::getLong", gsf_idb_getLong, false},
    {"idb::getValueCnt", gsf_idb_getValueCnt, false},
    {"idb::getFloat", gsf_idb_getFloat, true},
    {"idb::getItemCnt", gsf_idb_getItemCnt, false},
    {"idb::getItemName", gsf_idb_getItemName, false},
    {"idb::containsValue", gsf_idb_containsValue, false},
    {"tdb::getValueCnt", gsf_tdb_getValueCnt, false},
    {"tdb::getString", gsf_tdb_getString, false},
    {"tdb::getItemCnt", gsf_tdb_getItemCnt, false},
    {"tdb_misc::getValueCnt", gsf_tdbmisc_getValueCnt, false},
    {"tdb_misc::getString", gsf_tdbmisc_getString, false},
    {"tdb_misc::getItemCnt", gsf_tdbmisc_getItemCnt, false},
};

#undef PH

} // namespace

// The tables have internal linkage, so code in other source files reaches them through these
// accessors. They read no member of the context and give a read-only view.
std::span<const GameClassRow> CGameScriptContext::classRows()
{
    // The array converts to a span that takes its length from the array type, so adding a row to
    // kClasses needs no count to be updated. The view points into static storage and stays valid
    // for the life of the program.
    return kClasses;
}

// Gives the rows by element class, not by array class: the "array." prefix is added during
// registration and does not appear in the data returned here.
std::span<const GameArrayClassRow> CGameScriptContext::arrayClassRows()
{
    // A view of the thirteen rows themselves, not a copy, so a caller sees them in registration
    // order.
    return kArrayClasses;
}

// A caller walking these blocks has to test className for null before using it as a string, since
// three of the blocks hold free functions and have no class.
std::span<const GameMemberBlock> CGameScriptContext::memberBlocks()
{
    // Two levels of view: the span covers the blocks, and the rows of a block refer in turn to one
    // of the tables above. Both levels live in static storage, so neither needs to be kept alive
    // by the caller.
    return kMemberBlocks;
}

// Separate from memberBlocks() because the row carries no class name; a caller has to know that it
// belongs to "array.int".
const GameFunctionRow& CGameScriptContext::intArrayMemberRow()
{
    // Returning a reference is sound here because the row is a namespace-scope constant and not a
    // local.
    return kIntArrayMember;
}

// Does not cover all free functions: those of kGfxEngine, kObjectSectors and kGuiElemFunctions are
// found in memberBlocks() under a null class name. A caller that wants the full set has to read
// both.
std::span<const GameFunctionRow> CGameScriptContext::functionRows()
{
    // The view keeps repeated names and aliases as separate entries, so its length is the number
    // of rows and not the number of different names or callbacks.
    return kFunctions;
}

// Fills the class table and then the function table from the constants above. The steps depend on
// each other: array classes look up their element class, member functions need a value created
// from a registered class, and "array.object" must exist before its members can be attached. The
// base constructor runs first and must have set up classTable, because the very first statement
// already looks up "string", a name that kClasses does not contain.
CGameScriptContext::CGameScriptContext() : CScriptContext(0)
{
    // Hands the class found under "string" to the script value code before any game class is
    // registered, and so before the member step creates its first values. The call takes no
    // context argument, so what it sets is not tied to this object by the call itself.
    SetGameScriptStringClass(classTable.find("string"));
    // Must come before the array step, which finds its element classes by the names entered here.
    registerGameClasses();
    // Has to precede the member step: the "array.object" block is looked up by the name that is
    // built here.
    registerGameArrayClasses();
    // Creates one value for each named block, so the factories of those classes run while the
    // context is still being constructed. They must not rely on the functions in kFunctions being
    // registered yet.
    registerGameMembers();
    // Comes last, so the free functions of kFunctions follow the member functions in the function
    // table.
    registerGameFunctions();
}

// Nothing to undo by hand: the prototypes made during registration were released there, and the
// tables are constants. What remains is cleaned up by the destructors of the members and of the
// base class.
CGameScriptContext::~CGameScriptContext() = default;

// Copies the rows of kClasses into classTable one by one, in table order. The functions of these
// classes are not added here but in registerGameMembers(), once the classes can be found by name.
void CGameScriptContext::registerGameClasses()
{
    // The member callback is passed on even when it is null, as for "olss", so classTable.add()
    // has to accept a class without one. The last argument is the same for all rows and so has no
    // column in the table.
    for (const GameClassRow& row : kClasses)
        classTable.add(row.name, row.memberCallback, row.factory, 0);
}

// Builds an array class for the element classes listed in kArrayClasses. All of them get the same
// CScriptArray member description and function list; what varies is the element class, the name
// and the factory.
void CGameScriptContext::registerGameArrayClasses()
{
    // An element class that is missing from classTable would not be caught in this loop, since the
    // result of find() is passed straight on. Adding a row here therefore requires a matching row
    // in kClasses.
    for (const GameArrayClassRow& row : kArrayClasses) {
        // For the row "vector2d" this gives "array.vector2d", and for "object" it gives
        // "array.object", the exact string that kMemberBlocks uses. Changing the prefix here would
        // leave that block looking for a class under a name that was never registered.
        const std::string name = std::string("array.") + row.elementClass;
        // The character pointer comes from a string that is destroyed at the end of this pass of
        // the loop, so whoever needs the name later has to hold a copy of the text. The factory is
        // taken from the row: CScriptVarObjectArray::create for "object" and CScriptArray::create
        // for the rest.
        registerArrayClass(classTable.find(row.elementClass), row.factory, name.c_str(),
                           CScriptArray::describeMembers, CScriptArray::memberFunctions());
    }
}

// Goes through kMemberBlocks in order and handles two kinds of block. A block without a class name
// adds its rows as free functions. For a named block, a temporary value of that class serves as
// the prototype to which the functions are attached. With "price", for example, one value is
// created, six addMember() calls are made with it, from "set" to "mul", and the value is released.
void CGameScriptContext::registerGameMembers()
{
    // Blocks are independent of one another: one that cannot be registered is passed over and the
    // loop goes on with the next. Their order fixes the order of entries in functionTable.
    for (const GameMemberBlock& block : kMemberBlocks) {
        // This test has to come before the class lookup, which would otherwise be given a null
        // name.
        if (!block.className) {
            // The names in these blocks already hold their full prefix, such as "guielem::get", so
            // they are added as they stand with nothing put in front.
            for (const GameFunctionRow& row : block.rows)
                functionTable.add(row.name, row.callback, row.returnsFloat);
            // Leaves before a prototype is made, so there is nothing to release on this path.
            continue;
        }
        // Member names come from the class name a value of the class reports.
        CScriptValue* prototype = classTable.createValue(classTable.find(block.className), "");
        // No value could be created for the class, so the rows of this block are left out without
        // any message and the remaining blocks still run. After adding a block, check its class
        // name against kClasses and kArrayClasses, because a spelling slip shows up just as
        // functions that scripts cannot find.
        if (!prototype)
            continue;
        // Of the classes named in kMemberBlocks, "array.object" is the one registered as an array
        // class. It receives the general array functions first and its own rows from kObjectArray
        // after them. The decision is taken from the value itself and not from the name, so
        // another array block added to the table would be treated the same way.
        if (prototype->isArray())
            functionTable.addArrayMembers(prototype, CScriptArray::memberFunctions());
        // The prototype is what separates equal names of different classes: "create" is added once
        // with an "olss" value and once with a "probeobject" value, each with its own callback. It
        // must therefore still be held while this loop runs.
        for (const GameFunctionRow& row : block.rows)
            functionTable.addMember(row.name, prototype, row.callback, row.returnsFloat);
        // Gives back the reference obtained from createValue(). The one earlier exit after that
        // call is the null case, so a created prototype reaches this line; a new early exit added
        // in between would have to release it too.
        prototype->release();
    }
}

// Adds two unrelated things: the extra function for integer arrays, which needs a prototype, and
// then the list of plain functions, which does not. A failure in the first part does not stop the
// second.
void CGameScriptContext::registerGameFunctions()
{
    // The "array.int" class is not entered by kArrayClasses, so it has to be in classTable by
    // other means before this point. It is looked up by name in the same way as the classes in the
    // member blocks.
    CScriptValue* intArray = classTable.createValue(classTable.find("array.int"), "");
    // Without a value of that class, filterRecords is left out and the free functions below are
    // still registered.
    if (intArray) {
        // Attaches the function to integer arrays alone; arrays of other element classes do not
        // get it from this call. The general array functions are not passed in here, unlike for
        // "array.object" in registerGameMembers().
        functionTable.addMember(kIntArrayMember.name, intArray, kIntArrayMember.callback,
                                kIntArrayMember.returnsFloat);
        // Placed inside the null test, so it runs exactly when a value was created, and after
        // addMember() has finished using it.
        intArray->release();
    }
    // Rows are added without looking for names that are already present, so it is up to
    // functionTable.add() how a repeated name is treated. "game::getPlayerId" is listed twice with
    // the same callback and reaches add() both times.
    for (const GameFunctionRow& row : kFunctions)
        functionTable.add(row.name, row.callback, row.returnsFloat);
}
