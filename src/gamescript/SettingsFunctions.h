// Script functions of the options screens: the settings file, the languages, the video settings,
// the mouse scheme and scrolling, and the keyboard shortcut and font functions.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <functional>
#include <string>

struct VideoSettings;

// Work of the shell that these functions start. An empty hook takes the program's own.
// Filled by InstallMainWindow (app/MainWindowSetup.cpp).
struct SettingsScriptHooks
{
    // game::setResolution: restart the graphics with the current video settings record (the
    // full-screen one while the full-screen flag is set, else the window's). The program installs
    // SwitchDisplayMode on the main window; without it the call logs an "[E]" line.
    std::function<void(bool fullScreen, const VideoSettings& record)> applyVideoSettings;
    // shortcut::setForAction and shortcut::setDefaults: write "user.keys" (SaveUserKeys by default).
    std::function<bool()> saveUserKeys;
};
SettingsScriptHooks& GetSettingsScriptHooks();

// The settings file the functions read and write: "Tarvok.ini" in the current folder, made anew
// on every call.
std::string SettingsFilePath();

GAME_SCRIPT_CALLBACK(gsf_game_getIni);
GAME_SCRIPT_CALLBACK(gsf_game_setIni);
GAME_SCRIPT_CALLBACK(gsf_game_getLanguageSet);
GAME_SCRIPT_CALLBACK(gsf_game_getLanguage);
GAME_SCRIPT_CALLBACK(gsf_game_getLanguageVoice);
GAME_SCRIPT_CALLBACK(gsf_game_setLanguage);
GAME_SCRIPT_CALLBACK(gsf_game_setLanguageVoice);
GAME_SCRIPT_CALLBACK(gsf_game_notifyLanguageChange);
GAME_SCRIPT_CALLBACK(gsf_game_getScrollX);
GAME_SCRIPT_CALLBACK(gsf_game_getScrollY);
GAME_SCRIPT_CALLBACK(gsf_game_setMouseHandling);
GAME_SCRIPT_CALLBACK(gsf_game_setResolution);
GAME_SCRIPT_CALLBACK(gsf_game_getResolutionX);
GAME_SCRIPT_CALLBACK(gsf_game_getResolutionY);
GAME_SCRIPT_CALLBACK(gsf_game_setScrollSpeed);

GAME_SCRIPT_CALLBACK(gsf_font_renderTo);
GAME_SCRIPT_CALLBACK(gsf_shortcut_getPressed);
GAME_SCRIPT_CALLBACK(gsf_shortcut_getString);
GAME_SCRIPT_CALLBACK(gsf_shortcut_setForAction);
GAME_SCRIPT_CALLBACK(gsf_shortcut_getForAction);
GAME_SCRIPT_CALLBACK(gsf_shortcut_getAssignedAction);
GAME_SCRIPT_CALLBACK(gsf_shortcut_setDefaults);
