// The hooks of the subsystems the object store calls; empty until their owners fill them.
#include "objects/store/ObjectHooks.h"

namespace km {

// Holds the single table of callbacks through which the object store reaches other subsystems, and
// reports how it is filled. The table is a function-local static, built on the first call, so it
// exists whichever code asks first, even during static initialization. Every caller gets the same
// mutable reference: owners assign their entries through it and users read them from it, so an
// entry filled later takes effect at the next read. Entries may be empty, so users test them
// first, as RefundBuildList and CCmdGroup::setLastPos do. CheckObjectHooks goes through the same
// table and returns its findings as a SeamCheck.
ObjectHooks& GetObjectHooks()
{
    static ObjectHooks hooks;
    return hooks;
}

// Goes through the table by hand: slot() gets an entry with its name, unowned() gets only the name
// of an entry that nobody fills yet. C++ offers no loop over struct members here, so a new hook
// needs its own line or the report will not mention it. Once an unowned entry gets an owner, its
// line has to become a slot() call that passes the entry. The hooks are only read, never called,
// and the result shows the table as it was at this moment, so it is meaningful only after the
// owners have filled their entries.
SeamCheck CheckObjectHooks()
{
    const ObjectHooks& h = GetObjectHooks();
    SeamCheck check("ObjectHooks");
    // The label is plain text beside the member it describes. The compiler catches a renamed
    // member but not an outdated label, so both have to be changed together.
    check.slot("types.routineOfHandler", h.types.routineOfHandler);
    check.slot("types.eventRoutineOfHandler", h.types.eventRoutineOfHandler);
    check.slot("types.requestRoutineOfHandler", h.types.requestRoutineOfHandler);
    check.slot("types.orderItemRoutineOfHandler", h.types.orderItemRoutineOfHandler);
    check.slot("types.defaultProcessRoutine", h.types.defaultProcessRoutine);
    check.slot("types.defaultDrawRoutine", h.types.defaultDrawRoutine);
    check.slot("types.getObjectHandlerIndex", h.types.getObjectHandlerIndex);
    check.slot("types.routineOfIndex", h.types.routineOfIndex);
    // The map's type-name slot from ConnectLevelShapeObjects depends on this entry and returns
    // null while it is empty.
    check.slot("types.typeName", h.types.typeName);
    check.slot("types.handlerNumberOfName", h.types.handlerNumberOfName);
    check.slot("types.getComplexSnapOffset", h.types.getComplexSnapOffset);
    check.slot("types.getComplexDiamondSize", h.types.getComplexDiamondSize);
    check.slot("types.isObjectVisibleToParty", h.types.isObjectVisibleToParty);
    check.slot("types.clearOrderMenu", h.types.clearOrderMenu);
    check.slot("types.pointSet", h.types.pointSet);
    check.slot("types.traceTileLine", h.types.traceTileLine);
    check.slot("types.getMuzzleDistance", h.types.getMuzzleDistance);
    check.slot("types.getObjectFrameBox", h.types.getObjectFrameBox);
    check.slot("types.nextFirePosition", h.types.nextFirePosition);
    check.slot("sectors.addObject", h.sectors.addObject);
    check.slot("sectors.removeObject", h.sectors.removeObject);
    check.slot("sectors.moveObject", h.sectors.moveObject);
    check.slot("sectors.addObjectRef", h.sectors.addObjectRef);
    check.slot("sectors.releaseObjectRef", h.sectors.releaseObjectRef);
    check.slot("sectors.moveObjectRef", h.sectors.moveObjectRef);
    // CCmdGroup::setLastPos uses the two group entries as a pair, releasing under the old position
    // and adding under the new. It tests each one separately, so filling only one of them would
    // leave releases and adds out of balance.
    check.slot("sectors.addGroupRef", h.sectors.addGroupRef);
    check.slot("sectors.releaseGroupRef", h.sectors.releaseGroupRef);
    check.slot("sectors.clearCells", h.sectors.clearCells);
    check.slot("sectors.resetCounters", h.sectors.resetCounters);
    check.slot("sectors.gridsOn", h.sectors.gridsOn);
    check.slot("sectors.forEachCellInRect", h.sectors.forEachCellInRect);
    check.slot("sectors.queueRequest", h.sectors.queueRequest);
    check.slot("sectors.queueRequestObjects", h.sectors.queueRequestObjects);
    check.slot("sectors.queueEarlierRequests", h.sectors.queueEarlierRequests);
    check.slot("sectors.immediateMode", h.sectors.immediateMode);
    check.slot("sectors.queueAtOnce", h.sectors.queueAtOnce);
    check.slot("sectors.removeRequests", h.sectors.removeRequests);
    check.slot("fog.isExplored", h.fog.isExplored);
    check.slot("fog.isCovered", h.fog.isCovered);
    check.slot("fog.isPartyInPlay", h.fog.isPartyInPlay);
    check.slot("later.do_obj_setOperationalFlag", h.later.do_obj_setOperationalFlag);
    check.slot("later.do_animstate_set", h.later.do_animstate_set);
    check.slot("later.do_animchannels_init", h.later.do_animchannels_init);
    // Effects, sounds, emitters and the pem entries each have a start, a stop and a query. They
    // are separate entries that can be filled separately, so each has its own line, and a start
    // without its stop shows up by name.
    check.slot("later.do_fx_start", h.later.do_fx_start);
    check.slot("later.do_fx_stop", h.later.do_fx_stop);
    check.slot("later.do_fx_isRunning", h.later.do_fx_isRunning);
    check.slot("later.do_sound_start", h.later.do_sound_start);
    check.slot("later.do_sound_stop", h.later.do_sound_stop);
    check.slot("later.do_sound_isPlaying", h.later.do_sound_isPlaying);
    check.slot("later.GetEmitterSlot", h.later.GetEmitterSlot);
    check.slot("later.do_emit_start", h.later.do_emit_start);
    check.slot("later.do_emit_stop", h.later.do_emit_stop);
    check.slot("later.do_emit_isRunning", h.later.do_emit_isRunning);
    check.slot("later.do_emit_strobe", h.later.do_emit_strobe);
    check.slot("later.GetPemSlot", h.later.GetPemSlot);
    check.slot("later.do_pem_start", h.later.do_pem_start);
    check.slot("later.do_pem_stop", h.later.do_pem_stop);
    check.slot("later.do_pem_isRunning", h.later.do_pem_isRunning);
    check.slot("later.do_dme_set", h.later.do_dme_set);
    check.slot("later.do_dme_reset", h.later.do_dme_reset);
    check.slot("later.do_tg_animStateStop", h.later.do_tg_animStateStop);
    check.slot("later.do_tg_animStateStart", h.later.do_tg_animStateStart);
    check.slot("later.do_ctrl_killBaseGround", h.later.do_ctrl_killBaseGround);
    check.slot("later.do_obj_hit", h.later.do_obj_hit);
    check.slot("later.do_obj_getKindFactor", h.later.do_obj_getKindFactor);
    check.slot("later.do_unit_acquireTargets", h.later.do_unit_acquireTargets);
    check.slot("later.do_stat_addTargetDamage", h.later.do_stat_addTargetDamage);
    check.slot("later.AddOtao", h.later.AddOtao);
    check.slot("later.do_obj_setAttr4Bit29", h.later.do_obj_setAttr4Bit29);
    check.slot("later.do_obj_setBuilt", h.later.do_obj_setBuilt);
    check.slot("later.do_obj_unlockAimPosition", h.later.do_obj_unlockAimPosition);
    check.slot("later.do_group_isLeader", h.later.do_group_isLeader);
    check.slot("later.do_obj_lockInput", h.later.do_obj_lockInput);
    check.slot("later.do_obj_setParty", h.later.do_obj_setParty);
    check.slot("later.do_obj_getGroundTint", h.later.do_obj_getGroundTint);
    check.slot("later.removeFromResNetwork", h.later.removeFromResNetwork);
    check.slot("later.clearResNetworks", h.later.clearResNetworks);
    check.slot("later.detachSounds", h.later.detachSounds);
    check.slot("later.forgetClientObject", h.later.forgetClientObject);
    check.slot("later.selectionList", h.later.selectionList);
    // The shell keeps no permanent object list besides the selection (its scratch lists
    // are emptied by its own table clearing), so the store's reset has none to empty.
    check.unowned("later.permanentList");
    check.slot("later.opsCount", h.later.opsCount);
    check.slot("later.opsId", h.later.opsId);
    check.slot("later.opsValue", h.later.opsValue);
    check.slot("later.opsIndex", h.later.opsIndex);
    check.slot("shell.getView", h.shell.getView);
    check.slot("shell.setViewOrigin", h.shell.setViewOrigin);
    check.slot("shell.CenterView", h.shell.CenterView);
    check.slot("shell.HandleObjectClick", h.shell.HandleObjectClick);
    // The game has no pause panel yet: a pause shows the stopped game alone.
    check.unowned("shell.setPausePanel");
    // No script holds the game clock apart from the pause yet.
    check.unowned("shell.clockHeldByScript");
    check.slot("shell.passGridArea", h.shell.passGridArea);
    check.slot("shell.mapBlockKind", h.shell.mapBlockKind);
    check.slot("shell.playerObjectSet", h.shell.playerObjectSet);
    // RefundBuildList pays through this entry. While it is empty, FreeBuildList still deletes the
    // queue, but the party gets nothing back.
    check.slot("resnet.addResources", h.resnet.addResources);
    check.slot("resnet.payCost", h.resnet.payCost);
    check.slot("resnet.members", h.resnet.members);
    // The resource networks keep no reserves yet: a unit's reserve change is refused.
    check.unowned("resnet.changeReserve");
    // Every caller of the way-mark pick names its point; none asks for the mouse's yet.
    check.unowned("cmds.mouseMapPosition");
    // The cmds lines, unowned ones included, follow the order in which ObjectCmdHooks declares its
    // members. Keeping that order lets the two lists be compared side by side to spot an entry
    // that was left out.
    check.slot("cmds.SortObjectPtrsByDistance", h.cmds.SortObjectPtrsByDistance);
    check.slot("cmds.CollectObjectsInRadius", h.cmds.CollectObjectsInRadius);
    // The partner search of a squad has no owner yet: a squad that wants a partner finds
    // none.
    check.unowned("cmds.CollectPartyObjectsInRadius");
    // This entry and the next return a bool and write the point through reference parameters. A
    // user therefore has two things to test: that the entry is filled, and that the call
    // succeeded.
    check.slot("cmds.do_group_getCenter", h.cmds.do_group_getCenter);
    check.slot("cmds.do_group_getFormationTarget", h.cmds.do_group_getFormationTarget);
    // The stop that holds an object for a time has no owner yet: the command skips it.
    check.unowned("cmds.do_obj_stop");
    check.slot("cmds.do_group_placeInFormation", h.cmds.do_group_placeInFormation);
    check.slot("cmds.do_group_setCmdOwner", h.cmds.do_group_setCmdOwner);
    check.slot("cmds.do_group_assignTimeOffsets", h.cmds.do_group_assignTimeOffsets);
    check.slot("cmds.do_group_assignSlots", h.cmds.do_group_assignSlots);
    check.slot("cmds.do_cg_takeModeFromTarget", h.cmds.do_cg_takeModeFromTarget);
    check.slot("cmds.do_cg_clearModeBits", h.cmds.do_cg_clearModeBits);
    check.slot("cmds.do_obj_getRelation", h.cmds.do_obj_getRelation);
    // Joining a partner has no owner yet (the partner search finds none).
    check.unowned("cmds.GroupWithObject");
    // Here a filled entry can still yield no object, since a refused build comes back as null.
    // This check covers only whether the entry is filled.
    check.slot("cmds.do_complex_createForBuild", h.cmds.do_complex_createForBuild);
    check.slot("cmds.do_obj_setAttr3Bit8", h.cmds.do_obj_setAttr3Bit8);
    check.slot("cmds.do_obj_needsRepair", h.cmds.do_obj_needsRepair);
    check.slot("cmds.do_obj_setGroundTarget", h.cmds.do_obj_setGroundTarget);
    check.slot("cmds.do_squad_action", h.cmds.do_squad_action);
    check.slot("cmds.do_squad_isFinished", h.cmds.do_squad_isFinished);
    check.slot("cmds.do_squad_canStartAction", h.cmds.do_squad_canStartAction);
    check.slot("cmds.do_obj_setPosition", h.cmds.do_obj_setPosition);
    check.slot("cmds.do_obj_setActive", h.cmds.do_obj_setActive);
    // The next three entries split one decision: the first asks about the party, the second about
    // the object, and the third carries out the switch for the group. Each can be empty by itself.
    check.slot("cmds.hasAltModeUpgrade", h.cmds.hasAltModeUpgrade);
    check.slot("cmds.maySwitchAltMode", h.cmds.maySwitchAltMode);
    check.slot("cmds.switchGroupAltMode", h.cmds.switchGroupAltMode);
    // The party lock flags have no owner yet: a wait of kind 6 passes at once.
    check.unowned("cmds.partyLockFlag");
    check.slot("cmds.requestAltMode", h.cmds.requestAltMode);
    check.slot("cmds.do_obj_setActionMode", h.cmds.do_obj_setActionMode);
    check.slot("cmds.do_dme_setFromRow", h.cmds.do_dme_setFromRow);
    check.slot("cmds.isAirborne", h.cmds.isAirborne);
    // For the groups entries an empty one means that its step is left out, so a gap here shows in
    // play as a placement or building step that quietly does not happen.
    check.slot("groups.FindHubAnchorNear", h.groups.FindHubAnchorNear);
    check.slot("groups.FindFreeDestinationNear", h.groups.FindFreeDestinationNear);
    check.slot("groups.BuildComplex", h.groups.BuildComplex);
    // Returned by value, so what to do about gaps is left to the caller; nothing here stops the
    // program.
    return check;
}

} // namespace km
