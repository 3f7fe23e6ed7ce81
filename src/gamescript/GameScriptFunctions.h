// Callbacks of the game's script functions, by family, as the registration tables name them.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <functional>
#include <string>

namespace km {
// Names the C++ callbacks behind the script functions, so that the registration tables can point
// at them. Declaring a callback here registers nothing: a script reaches it through a
// GameFunctionRow, which pairs the script name with the callback, and the order of those rows, not
// the order here, fixes the index that compiled scripts and saved games hold. Between the families
// stand a few plain functions for C++ callers, which install a lookup or a receiver, or drive the
// hover script. The object type is only declared, since the sound lookup handles it by pointer.
struct _OBJECT;
}

// Math, time and colour.
GAME_SCRIPT_CALLBACK(gsf_rand);
// The script name is the string in the table row and not this identifier. Renaming a callback here
// and in its row leaves scripts untouched, while changing the row's string changes what a script
// has to write.
GAME_SCRIPT_CALLBACK(gsf_min);
GAME_SCRIPT_CALLBACK(gsf_max);
GAME_SCRIPT_CALLBACK(gsf_sqrt);
GAME_SCRIPT_CALLBACK(gsf_circularXY);
GAME_SCRIPT_CALLBACK(gsf_math_sin);
GAME_SCRIPT_CALLBACK(gsf_math_cos);
GAME_SCRIPT_CALLBACK(gsf_math_angle);
GAME_SCRIPT_CALLBACK(gsf_math_distance);
GAME_SCRIPT_CALLBACK(gsf_datetime_get);
GAME_SCRIPT_CALLBACK(gsf_transfunc_get);
GAME_SCRIPT_CALLBACK(gsf_rgba);
GAME_SCRIPT_CALLBACK(gsf_rgba_fade);

// Data base queries.
GAME_SCRIPT_CALLBACK(gsf_idb_getLong);
GAME_SCRIPT_CALLBACK(gsf_idb_getValueCnt);
// The declaration does not tell the type of the result. The row's returnsFloat does, so a callback
// that changes between a whole number and a float needs its row changed with it. The two are not
// interchangeable: the bits of 1.0f read as an integer give 1065353216.
GAME_SCRIPT_CALLBACK(gsf_idb_getFloat);
GAME_SCRIPT_CALLBACK(gsf_idb_getItemCnt);
GAME_SCRIPT_CALLBACK(gsf_idb_getItemName);
// The item data base stays null until the shell installs it. A query that runs earlier answers 0,
// so a script cannot tell a missing data base from a real 0 by the result alone.
GAME_SCRIPT_CALLBACK(gsf_idb_containsValue);
GAME_SCRIPT_CALLBACK(gsf_tdb_getValueCnt);
// The text comes from the language data base, so the same query can give different words after a
// change of language. The main menu reads the same data base: it is handed the accessor
// GameScriptLanguageDb and not a pointer, so a data base installed after the contexts were made
// still reaches it.
GAME_SCRIPT_CALLBACK(gsf_tdb_getString);
GAME_SCRIPT_CALLBACK(gsf_tdb_getItemCnt);
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getValueCnt);
// The misc texts live in a data base of their own, apart from the language one. An item found
// through one family says nothing about the other, and the misc one too may still be null, in
// which case there is no text.
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getString);
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getItemCnt);

// Game flow.
GAME_SCRIPT_CALLBACK(gsf_game_initend);
GAME_SCRIPT_CALLBACK(gsf_game_loadscript);
GAME_SCRIPT_CALLBACK(gsf_game_execScript);
GAME_SCRIPT_CALLBACK(gsf_game_isScriptRunning);
GAME_SCRIPT_CALLBACK(gsf_game_exit);
GAME_SCRIPT_CALLBACK(gsf_game_startMap);
GAME_SCRIPT_CALLBACK(gsf_game_stopMap);
GAME_SCRIPT_CALLBACK(gsf_game_restartMap);
GAME_SCRIPT_CALLBACK(gsf_game_getCurrentMap);
GAME_SCRIPT_CALLBACK(gsf_game_getCurrentMapName);
GAME_SCRIPT_CALLBACK(gsf_game_pause);
GAME_SCRIPT_CALLBACK(gsf_game_setSpeed);
GAME_SCRIPT_CALLBACK(gsf_game_freeze);
GAME_SCRIPT_CALLBACK(gsf_game_getTick);

// Resource loading.
GAME_SCRIPT_CALLBACK(gsf_gfx_loadGfx);
GAME_SCRIPT_CALLBACK(gsf_gfx_saveGfx);
GAME_SCRIPT_CALLBACK(gsf_gfx_loadG3D);
GAME_SCRIPT_CALLBACK(gsf_gfx_loadFont);
GAME_SCRIPT_CALLBACK(gsf_gfx_setResourcePermanent);
// The group functions take their target row from sCurrentGroup of the script context, which starts
// at 0. What ran earlier in the same context therefore decides where a resource goes, and moving
// such a call in a script can assign it to another row. The field is a member of
// CGameScriptContext, one for each such context; the level context is made as a plain
// CScriptContext and has none.
GAME_SCRIPT_CALLBACK(gsf_gfx_setGroupPivot);
GAME_SCRIPT_CALLBACK(gsf_gfx_setGroupShotDPs);
GAME_SCRIPT_CALLBACK(gsf_gfx_setGroupShotDPs_om1);
GAME_SCRIPT_CALLBACK(gsf_gfx_setGroupHitPoints);
GAME_SCRIPT_CALLBACK(gsf_gfx_setGroupSmokeDPs);
GAME_SCRIPT_CALLBACK(gsf_gfx_setTileTransparency);

// Screen and presentation.
GAME_SCRIPT_CALLBACK(gsf_ssc_fadeoutall);
GAME_SCRIPT_CALLBACK(gsf_cui_enable);
GAME_SCRIPT_CALLBACK(gsf_game_screenBlack);
GAME_SCRIPT_CALLBACK(gsf_game_screenFadein);
GAME_SCRIPT_CALLBACK(gsf_game_screenFading);
GAME_SCRIPT_CALLBACK(gsf_game_screenFadeout);
GAME_SCRIPT_CALLBACK(gsf_game_screenFadeTo);
GAME_SCRIPT_CALLBACK(gsf_game_forceGUI);
GAME_SCRIPT_CALLBACK(gsf_game_forceGUIMouse);
GAME_SCRIPT_CALLBACK(gsf_game_screenShot);
GAME_SCRIPT_CALLBACK(gsf_game_saveMiniMap);
GAME_SCRIPT_CALLBACK(gsf_game_setMiniMap);
GAME_SCRIPT_CALLBACK(gsf_game_setCinescope);
GAME_SCRIPT_CALLBACK(gsf_game_setInstantCinescope);

// Saved games.
GAME_SCRIPT_CALLBACK(gsf_game_deleteSavedGame);
GAME_SCRIPT_CALLBACK(gsf_game_getNextAvailableSaveFilename);
GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameFilename);
GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameLevelFilename);
GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameName);
GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameDate);
GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameTimePlayed);
GAME_SCRIPT_CALLBACK(gsf_game_getSavedGamesCount);
GAME_SCRIPT_CALLBACK(gsf_game_refreshSavedGamesList);
GAME_SCRIPT_CALLBACK(gsf_game_save);
// Saved games know the registered functions by index. A save fits only tables that keep the old
// order: if a row is put in at index 10, what was saved as function 10 now names the new row, and
// the later ones are off by one too.
GAME_SCRIPT_CALLBACK(gsf_game_load);

// Sounds.
GAME_SCRIPT_CALLBACK(gsf_snd_setEvent);
GAME_SCRIPT_CALLBACK(gsf_snd_load);
GAME_SCRIPT_CALLBACK(gsf_snd_loadstream);
GAME_SCRIPT_CALLBACK(gsf_snd_startStream);
GAME_SCRIPT_CALLBACK(gsf_snd_pauseStream);
GAME_SCRIPT_CALLBACK(gsf_snd_resumeStream);
GAME_SCRIPT_CALLBACK(gsf_snd_isPlaying);
GAME_SCRIPT_CALLBACK(gsf_snd_fadeout);
GAME_SCRIPT_CALLBACK(gsf_snd_fadein);
// The object arrives as a token, and bit 31 is cleared before the lookup set by
// SetSoundScriptObjectLookup sees it, so 0x80000005 is looked up as 5. The lookup may answer null
// for a token that names no object. With no lookup installed, the object store resolves the token
// instead.
GAME_SCRIPT_CALLBACK(gsf_snd_playGlobal);
GAME_SCRIPT_CALLBACK(gsf_snd_playLocal);
GAME_SCRIPT_CALLBACK(gsf_snd_setMaxPan);
// This and the volume functions below use the prefix gsf_sound_, while the ones above use
// gsf_snd_. The rows must name each identifier exactly as it stands.
GAME_SCRIPT_CALLBACK(gsf_sound_release);
GAME_SCRIPT_CALLBACK(gsf_sound_setVolSFX);
GAME_SCRIPT_CALLBACK(gsf_sound_setVolVoice);
GAME_SCRIPT_CALLBACK(gsf_sound_setVolMusic);
GAME_SCRIPT_CALLBACK(gsf_sound_setVolWarnings);
GAME_SCRIPT_CALLBACK(gsf_sound_getVolSFX);
GAME_SCRIPT_CALLBACK(gsf_sound_getVolVoice);
GAME_SCRIPT_CALLBACK(gsf_sound_getVolMusic);
GAME_SCRIPT_CALLBACK(gsf_sound_getVolWarnings);
GAME_SCRIPT_CALLBACK(gsf_soundfader_sfx_fadeTo);
GAME_SCRIPT_CALLBACK(gsf_soundfader_music_fadeTo);
GAME_SCRIPT_CALLBACK(gsf_soundfader_voice_fadeTo);
// The game's object of a script object token (bit 31 cleared; null when it names none), for
// snd::playGlobal. Without one the token resolves through the object store.
void SetSoundScriptObjectLookup(std::function<km::_OBJECT*(uint32_t token)> lookup);

// Mission panels and sub-missions.
GAME_SCRIPT_CALLBACK(gsf_gamelog_addRow);
GAME_SCRIPT_CALLBACK(gsf_gamelog_dismiss);
GAME_SCRIPT_CALLBACK(gsf_gamelog_freeze);
GAME_SCRIPT_CALLBACK(gsf_mapprogress_addRow);
GAME_SCRIPT_CALLBACK(gsf_mapprogress_clear);
GAME_SCRIPT_CALLBACK(gsf_gamedialog_addRow);
GAME_SCRIPT_CALLBACK(gsf_gamedialog_setIcon);
GAME_SCRIPT_CALLBACK(gsf_gamedialog_end);
GAME_SCRIPT_CALLBACK(gsf_gamedialog_isEmpty);
GAME_SCRIPT_CALLBACK(gsf_subMission_getCurrent);
GAME_SCRIPT_CALLBACK(gsf_subMission_setCurrent);
GAME_SCRIPT_CALLBACK(gsf_subMission_setResults);
GAME_SCRIPT_CALLBACK(gsf_subMission_setParameters);
GAME_SCRIPT_CALLBACK(gsf_subMission_getResults);
GAME_SCRIPT_CALLBACK(gsf_subMission_getParameters);
GAME_SCRIPT_CALLBACK(gsf_missionTimer_open);
GAME_SCRIPT_CALLBACK(gsf_missionTimer_close);
GAME_SCRIPT_CALLBACK(gsf_missionTimer_setText);
GAME_SCRIPT_CALLBACK(gsf_missionTimer_setBGText);

// The scripted camera, key bindings and the mouse.
GAME_SCRIPT_CALLBACK(gsf_camera_setSpeed);
// The host's camera moves also reach the clients. A client takes them through the receiver that
// InstallCameraReceivers sets up, so that has to be installed on the client before a move arrives.
GAME_SCRIPT_CALLBACK(gsf_camera_moveTo);
GAME_SCRIPT_CALLBACK(gsf_camera_isMoving);
GAME_SCRIPT_CALLBACK(gsf_camera_lockTo);
GAME_SCRIPT_CALLBACK(gsf_camera_setCenter);
GAME_SCRIPT_CALLBACK(gsf_camera_setHilight);
GAME_SCRIPT_CALLBACK(gsf_keys_bind);
GAME_SCRIPT_CALLBACK(gsf_keys_clear);
GAME_SCRIPT_CALLBACK(gsf_mouse_getX);
GAME_SCRIPT_CALLBACK(gsf_mouse_getY);
GAME_SCRIPT_CALLBACK(gsf_mouse_getButtonStatus);
GAME_SCRIPT_CALLBACK(gsf_mouse_getHoverObject);
GAME_SCRIPT_CALLBACK(gsf_mouse_getSelectedObject);
// A client's receiver of the host's camera moves.
void InstallCameraReceivers();

// Map markers, the level editor's calls and the hover script.
GAME_SCRIPT_CALLBACK(gsf_cb_setForOpsIdHover);
// This is the way back from the hover script. FormatHoverScript puts the goid of the object under
// the mouse, or -1, into the script text, the formatted script runs, and the text it hands back is
// then read through HoverResult. The result outlives the run, so ResetHoverScript has to drop it
// at level start along with the script itself.
GAME_SCRIPT_CALLBACK(gsf_cb_setResult);
GAME_SCRIPT_CALLBACK(gsf_pickobject_add);
GAME_SCRIPT_CALLBACK(gsf_pickobject_remove);
GAME_SCRIPT_CALLBACK(gsf_pickobject_finished);
GAME_SCRIPT_CALLBACK(gsf_pickobject_getX);
GAME_SCRIPT_CALLBACK(gsf_pickobject_getY);
GAME_SCRIPT_CALLBACK(gsf_pickobject_getX2);
GAME_SCRIPT_CALLBACK(gsf_pickobject_getY2);
GAME_SCRIPT_CALLBACK(gsf_pickobject_getRadius);
GAME_SCRIPT_CALLBACK(gsf_pickobject_setGrid);
GAME_SCRIPT_CALLBACK(gsf_pickobject_showGrid);
// The capital O sets this identifier apart from its gsf_pickobject_ neighbours. C++ tells the two
// spellings apart, so the table row has to use this one.
GAME_SCRIPT_CALLBACK(gsf_pickObject_display);
GAME_SCRIPT_CALLBACK(gsf_pickobject_setColor);
GAME_SCRIPT_CALLBACK(gsf_pickobject_getstring);
GAME_SCRIPT_CALLBACK(gsf_pick_combostring);
GAME_SCRIPT_CALLBACK(gsf_pick_combovalue);
GAME_SCRIPT_CALLBACK(gsf_pick_listbox);
GAME_SCRIPT_CALLBACK(gsf_pick_listbox_or);
GAME_SCRIPT_CALLBACK(gsf_editor_setStatus);
GAME_SCRIPT_CALLBACK(gsf_editor_returnTriggerParams);
GAME_SCRIPT_CALLBACK(gsf_editor_setPB);
// The hover script formatted with the goid of the object under the mouse (-1 none); empty while
// no hover script is set.
std::string FormatHoverScript(int32_t goid);
// The text the hover script's last run handed back.
const std::string& HoverResult();
// No hover script and no result (level start, tests).
void ResetHoverScript();

// The 2D engine and graphics resources by name.
GAME_SCRIPT_CALLBACK(gsf_gfxengine_drawpuregfx);
GAME_SCRIPT_CALLBACK(gsf_gfxengine_drawpuregfxshadow);
GAME_SCRIPT_CALLBACK(gsf_gfxengine_gfxcachesclear);
GAME_SCRIPT_CALLBACK(gsf_gfxengine_gfxcachesmintileclear);
GAME_SCRIPT_CALLBACK(gsf_gfxengine_showdrawrects);
GAME_SCRIPT_CALLBACK(gsf_gfxresource_getgfx);

// World, parties, placements, triggers, map and diamonds.
GAME_SCRIPT_CALLBACK(gsf_game_controlParty);
GAME_SCRIPT_CALLBACK(gsf_routeServer_clear);
GAME_SCRIPT_CALLBACK(gsf_game_addPartyResource);
GAME_SCRIPT_CALLBACK(gsf_game_addGhostBuilding);
GAME_SCRIPT_CALLBACK(gsf_game_centerParty);
GAME_SCRIPT_CALLBACK(gsf_game_addObject);
GAME_SCRIPT_CALLBACK(gsf_game_getShapeObjectNear);
GAME_SCRIPT_CALLBACK(gsf_map_getWidth);
GAME_SCRIPT_CALLBACK(gsf_map_getHeight);
GAME_SCRIPT_CALLBACK(gsf_map_checkLine);
GAME_SCRIPT_CALLBACK(gsf_map_readOps);
GAME_SCRIPT_CALLBACK(gsf_map_readExtensions);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_getDiamondCoords);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_getPixelCoords);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_getCenter);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_getObjectOfsToMidDiamond);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_getSize);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_isOccupied);
GAME_SCRIPT_CALLBACK(gsf_mapdiamond_getOpsId);
GAME_SCRIPT_CALLBACK(gsf_opsid_getCount);
GAME_SCRIPT_CALLBACK(gsf_opsid_getAt);
GAME_SCRIPT_CALLBACK(gsf_opsid_getPosX);
GAME_SCRIPT_CALLBACK(gsf_opsid_getPosY);
GAME_SCRIPT_CALLBACK(gsf_opsid_getGroup);
GAME_SCRIPT_CALLBACK(gsf_opsid_getValue);
GAME_SCRIPT_CALLBACK(gsf_opsid_getDirection);
GAME_SCRIPT_CALLBACK(gsf_opsid_getNPAngle);
GAME_SCRIPT_CALLBACK(gsf_opsid_getParentOpsId);
GAME_SCRIPT_CALLBACK(gsf_opsid_getChildren);
GAME_SCRIPT_CALLBACK(gsf_opsid_getParty);
GAME_SCRIPT_CALLBACK(gsf_trigger_create);
GAME_SCRIPT_CALLBACK(gsf_trigger_isFired);
GAME_SCRIPT_CALLBACK(gsf_trigger_fire);
GAME_SCRIPT_CALLBACK(gsf_parties_decimateSquads);
GAME_SCRIPT_CALLBACK(gsf_parties_setRace);
GAME_SCRIPT_CALLBACK(gsf_parties_getRace);
GAME_SCRIPT_CALLBACK(gsf_parties_setRelation);
GAME_SCRIPT_CALLBACK(gsf_parties_getRelation);
GAME_SCRIPT_CALLBACK(gsf_parties_enable);
GAME_SCRIPT_CALLBACK(gsf_parties_addUnitForFree);
GAME_SCRIPT_CALLBACK(gsf_parties_getAvailableSupplyPoints);
GAME_SCRIPT_CALLBACK(gsf_parties_getMaxSupplyPoints);
GAME_SCRIPT_CALLBACK(gsf_parties_getSpentSupplyPoints);
GAME_SCRIPT_CALLBACK(gsf_parties_addBuildingRestriction);
GAME_SCRIPT_CALLBACK(gsf_parties_deleteBuildingRestriction);
GAME_SCRIPT_CALLBACK(gsf_parties_getResources);
GAME_SCRIPT_CALLBACK(gsf_parties_getCapacity);
GAME_SCRIPT_CALLBACK(gsf_parties_setUpgrade);
GAME_SCRIPT_CALLBACK(gsf_parties_setUpgrades);
GAME_SCRIPT_CALLBACK(gsf_parties_enableUnits);
GAME_SCRIPT_CALLBACK(gsf_parties_enableUpgrades);
GAME_SCRIPT_CALLBACK(gsf_parties_isUpgradeActive);
GAME_SCRIPT_CALLBACK(gsf_parties_isInPeace);
GAME_SCRIPT_CALLBACK(gsf_parties_buyRocket);
GAME_SCRIPT_CALLBACK(gsf_parties_getIdleSilos);
GAME_SCRIPT_CALLBACK(gsf_parties_getLoadedSilos);
GAME_SCRIPT_CALLBACK(gsf_parties_enableDamageNotify);
GAME_SCRIPT_CALLBACK(gsf_parties_enableWarnings);
GAME_SCRIPT_CALLBACK(gsf_partyColors_reset);
GAME_SCRIPT_CALLBACK(gsf_partyColors_set);
GAME_SCRIPT_CALLBACK(gsf_partyColors_get);
GAME_SCRIPT_CALLBACK(gsf_partyColors_getStd);

// The six script dialog windows of this machine.
GAME_SCRIPT_CALLBACK(gsf_dialog_open);
// The windows belong to this machine and there are six of them, shared by the scripts that run
// here. Two scripts that use the same window therefore work on the same contents.
GAME_SCRIPT_CALLBACK(gsf_dialog_close);
GAME_SCRIPT_CALLBACK(gsf_dialog_write);
GAME_SCRIPT_CALLBACK(gsf_dialog_clear);

// Unit-type and weapon queries, the tuning setters that change nothing, and the battle simulation.
GAME_SCRIPT_CALLBACK(gsf_unitType_getPrice);
GAME_SCRIPT_CALLBACK(gsf_unitType_getParentFactory);
GAME_SCRIPT_CALLBACK(gsf_unitType_getBuiltUnitsAtOnce);
// Spelled with a small t, unlike the gsf_unitType_ callbacks above; the row must follow this
// spelling.
GAME_SCRIPT_CALLBACK(gsf_unittype_getSupplyPoints);
GAME_SCRIPT_CALLBACK(gsf_weapon_getAimMode);
GAME_SCRIPT_CALLBACK(gsf_weapon_getRange);
GAME_SCRIPT_CALLBACK(gsf_weapon_getDamagePerSecond);
GAME_SCRIPT_CALLBACK(gsf_weapon_canTarget);
GAME_SCRIPT_CALLBACK(gsf_mode_getSquadSuicideDps);
GAME_SCRIPT_CALLBACK(gsf_mode_isNormalWeaponMode);
// The tuning setters change nothing, yet their rows must stay. Functions are known by index, so
// with rows A, B and C at 0, 1 and 2, dropping B would move C to 1 and a compiled script that
// calls 2 would miss it. Keeping them also lets scripts that still name them compile.
GAME_SCRIPT_CALLBACK(gsf_weapons_setParams);
GAME_SCRIPT_CALLBACK(gsf_weapons_setRanges);
GAME_SCRIPT_CALLBACK(gsf_weapons_setHeightParams);
GAME_SCRIPT_CALLBACK(gsf_weapons_setMissParams);
GAME_SCRIPT_CALLBACK(gsf_weapons_setShotPrediction);
GAME_SCRIPT_CALLBACK(gsf_weapons_setHeightAimingMalus);
GAME_SCRIPT_CALLBACK(gsf_weapons_setGroundExplosion);
GAME_SCRIPT_CALLBACK(gsf_weapons_setAttribs);
GAME_SCRIPT_CALLBACK(gsf_weapons_setGroundTargetRange);
GAME_SCRIPT_CALLBACK(gsf_weapons_setHeightRanges);
GAME_SCRIPT_CALLBACK(gsf_weapon2targets_setParams);
GAME_SCRIPT_CALLBACK(gsf_weapon2targets_canAttack);
GAME_SCRIPT_CALLBACK(gsf_altMode_setFlags);
GAME_SCRIPT_CALLBACK(gsf_altMode_setChanges);
GAME_SCRIPT_CALLBACK(gsf_altMode_setAnimParams);
GAME_SCRIPT_CALLBACK(gsf_altMode_setDelayToAM);
GAME_SCRIPT_CALLBACK(gsf_altMode_setDelayFromAM);
GAME_SCRIPT_CALLBACK(gsf_altMode_setChanges2);
GAME_SCRIPT_CALLBACK(gsf_simBattle_do);
// A further function needs a declaration here, a definition and a row. The function rows are
// registered last, after classes, array classes and members, so a row added at their end leaves
// the existing indexes as they are, whereas one added to a member block shifts all that follow it.
GAME_SCRIPT_CALLBACK(gsf_simBattle_getMaxDps);
