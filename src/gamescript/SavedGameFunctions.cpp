// Script functions of the load and save screens: the saved-games list, a free file name, deleting
// a save, and saving or loading posted as game control commands. Save files stay inside the game
// folder; deleting reaches only the "savegames" folder.
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/SavedGameFunctions.h"

#include "services/ShellState.h"
#include "kmgen_lib/csb.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "services/SavedGames.h"
#include "services/ShellRoutines.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The program's own save version: saves of another version show it in their name.
constexpr const char* kSaveVersion = "1.06";
constexpr const char* kFirstSaveName = "savegames/save000.sg";
// save001 ... save9999: the search for a free name ends there.
constexpr int32_t kLastSaveNumber = 9999;

char g_nextSaveName[64] = "savegames/save000.sg";

const SavedGameInfo* Record(int32_t id)
{
    if (id < 0 || static_cast<size_t>(id) >= g_SavedGames.size())
        return nullptr;
    return &g_SavedGames[static_cast<size_t>(id)];
}

bool Exists(const char* name)
{
    return platform::IsReadableFile(platform::NativePath(name));
}

// A save file name from a script: inside the game folder and short enough for a command.
bool AcceptSaveFile(const char* function, const char* name)
{
    if (!name || !*name || !platform::ResolvePath(name, "", platform::PathScope::Confined)) {
        log_printf("[E] %s: '%s' is not a file inside the game's folder, nothing done\n", function, name ? name : "");
        return false;
    }
    return FitsPostedText(function, name);
}

} // namespace

std::string SavedGameDisplayName(const SavedGameInfo& record)
{
    if (record.strVersion == kSaveVersion)
        return record.strName.substr(0, 255);
    char text[256];
    std::snprintf(text, sizeof text, "<v%s - %s>", record.strVersion.c_str(), record.strName.c_str());
    return text;
}

const char* NextAvailableSaveFileName()
{
    // The name found last is given again while it is still free; else the search starts at 1.
    for (int32_t n = 1; Exists(g_nextSaveName); ++n) {
        if (n > kLastSaveNumber) {
            log_printf("[E] game::getNextAvailableSaveFilename: every name up to save%03d.sg is taken\n",
                       kLastSaveNumber);
            return nullptr;
        }
        std::snprintf(g_nextSaveName, sizeof g_nextSaveName, "savegames/save%03d.sg", n);
    }
    return g_nextSaveName;
}

void ResetSavedGameFunctionsForTests()
{
    std::snprintf(g_nextSaveName, sizeof g_nextSaveName, "%s", kFirstSaveName);
}

namespace {

int32_t RefreshList()
{
    RefreshSavedGamesList();
    return 1;
}

int32_t Count()
{
    return static_cast<int32_t>(g_SavedGames.size());
}

// One text of a record, or no text for an id outside the list.
template <std::string SavedGameInfo::*Field> GameScriptText RecordText(int32_t id)
{
    const SavedGameInfo* record = Record(id);
    return {record ? (record->*Field).c_str() : nullptr};
}

std::optional<std::string> DisplayName(int32_t id)
{
    const SavedGameInfo* record = Record(id);
    if (!record)
        return std::nullopt;
    return SavedGameDisplayName(*record);
}

int32_t Delete(int32_t id)
{
    const SavedGameInfo* record = Record(id);
    if (!record || record->strFileName.empty())
        return 0;
    const std::optional<std::string> file =
        platform::ResolvePath(record->strFileName, "", platform::PathScope::Confined);
    if (!file || !platform::IsInsideFolder(*file, platform::NativePath("savegames")) ||
        platform::GetFileStatus(*file, false).isFolder) {
        log_printf("[E] game::deleteSavedGame: '%s' is not a file of the savegames folder\n",
                   record->strFileName.c_str());
        return 0;
    }
    return platform::RemoveFile(*file) ? 1 : 0;
}

GameScriptText NextFileName()
{
    return {NextAvailableSaveFileName()};
}

int32_t Save(const char* file, std::optional<const char*> saveName)
{
    const char* name = saveName ? *saveName : g_strMapDisplayName.c_str();
    name = name ? name : "";
    if (!AcceptSaveFile("game::save", file) || !FitsPostedText("game::save", name))
        return 0;
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 2 + std::strlen(name)));
    command.writeLong(GCC_STOREGAME).writeString(file).writeString(name);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return 0;
}

int32_t Load(const GameScriptCall& call, const char* file, std::optional<int32_t> paused)
{
    const bool startPaused = paused && *paused != 0;
    if (!AcceptSaveFile("game::load", file))
        return 0;
    PauseCallingContext(call.context);
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 1));
    command.writeLong(GCC_LOADGAME).writeString(file).writeBool(startPaused);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_game_refreshSavedGamesList, RefreshList, "", "")
GAME_SCRIPT_FUNCTION(gsf_game_getSavedGamesCount, Count, "", "")
GAME_SCRIPT_FUNCTION(gsf_game_getSavedGameFilename, RecordText<&SavedGameInfo::strFileName>, "(sId)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_getSavedGameLevelFilename, RecordText<&SavedGameInfo::strLevelFileName>, "(sId)",
                     "value")
GAME_SCRIPT_FUNCTION(gsf_game_getSavedGameDate, RecordText<&SavedGameInfo::strDate>, "(sId)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_getSavedGameTimePlayed, RecordText<&SavedGameInfo::strTimePlayed>, "(sId)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_getSavedGameName, DisplayName, "(sId)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_deleteSavedGame, Delete, "(sId)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_getNextAvailableSaveFilename, NextFileName, "", "")
GAME_SCRIPT_FUNCTION(gsf_game_save, Save, "(strFile[,strSaveGameName = '<mapname>'])", "string,string", "string")
GAME_SCRIPT_FUNCTION(gsf_game_load, Load, "(strFile[,bStartPaused = false])", "string", "string,value")
