// Script functions of the options screens: the settings file, the languages, the video settings,
// the mouse scheme and scrolling, and the keyboard shortcut and font functions.
#pragma once
#include "zaririvo_lib/ScriptFunctionTable.h"

#include <functional>
#include <string>

struct VideoSettings;

// Work of the shell that these functions start. An empty hook takes the program's own.
struct SettingsScriptHooks
{
    // game::setResolution: restart the graphics with the current video settings record (the
    // full-screen one while the full-screen flag is set, else the window's); by default
    // SwitchDisplayMode on the main window.
    std::function<void(bool fullScreen, const VideoSettings& record)> applyVideoSettings;
    // shortcut::setForAction and shortcut::setDefaults: write "user.keys" (SaveUserKeys by default).
    std::function<bool()> saveUserKeys;
};
SettingsScriptHooks& GetSettingsScriptHooks();

// The settings file the functions read and write: "Tarvok.ini" in the current folder, made anew
// on every call.
std::string SettingsFilePath();

#define SETTINGS_SCRIPT_CALLBACK(name)                                                                       \
    bool name(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)

SETTINGS_SCRIPT_CALLBACK(gsf_game_getIni);
SETTINGS_SCRIPT_CALLBACK(gsf_game_setIni);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getLanguageSet);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getLanguage);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getLanguageVoice);
SETTINGS_SCRIPT_CALLBACK(gsf_game_setLanguage);
SETTINGS_SCRIPT_CALLBACK(gsf_game_setLanguageVoice);
SETTINGS_SCRIPT_CALLBACK(gsf_game_notifyLanguageChange);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getScrollX);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getScrollY);
SETTINGS_SCRIPT_CALLBACK(gsf_game_setMouseHandling);
SETTINGS_SCRIPT_CALLBACK(gsf_game_setResolution);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getResolutionX);
SETTINGS_SCRIPT_CALLBACK(gsf_game_getResolutionY);
SETTINGS_SCRIPT_CALLBACK(gsf_game_setScrollSpeed);

SETTINGS_SCRIPT_CALLBACK(gsf_font_renderTo);
SETTINGS_SCRIPT_CALLBACK(gsf_shortcut_getPressed);
SETTINGS_SCRIPT_CALLBACK(gsf_shortcut_getString);
SETTINGS_SCRIPT_CALLBACK(gsf_shortcut_setForAction);
SETTINGS_SCRIPT_CALLBACK(gsf_shortcut_getForAction);
SETTINGS_SCRIPT_CALLBACK(gsf_shortcut_getAssignedAction);
SETTINGS_SCRIPT_CALLBACK(gsf_shortcut_setDefaults);

#undef SETTINGS_SCRIPT_CALLBACK
