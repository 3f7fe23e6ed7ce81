// Callbacks of the game's script functions, by family, as the registration tables name them.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <functional>

namespace km {
struct _OBJECT;
}

// Math, time and colour.
GAME_SCRIPT_CALLBACK(gsf_rand);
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
GAME_SCRIPT_CALLBACK(gsf_idb_getFloat);
GAME_SCRIPT_CALLBACK(gsf_idb_getItemCnt);
GAME_SCRIPT_CALLBACK(gsf_idb_getItemName);
GAME_SCRIPT_CALLBACK(gsf_idb_containsValue);
GAME_SCRIPT_CALLBACK(gsf_tdb_getValueCnt);
GAME_SCRIPT_CALLBACK(gsf_tdb_getString);
GAME_SCRIPT_CALLBACK(gsf_tdb_getItemCnt);
GAME_SCRIPT_CALLBACK(gsf_tdbmisc_getValueCnt);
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
GAME_SCRIPT_CALLBACK(gsf_snd_playGlobal);
GAME_SCRIPT_CALLBACK(gsf_snd_playLocal);
GAME_SCRIPT_CALLBACK(gsf_snd_setMaxPan);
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
