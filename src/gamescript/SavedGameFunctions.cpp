// Script functions of the load and save screens: the saved-games list, a free file name, deleting
// a save, and saving or loading posted as game control commands. Save files stay inside the game
// folder; deleting reaches only the "savegames" folder.
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/SavedGameFunctions.h"

#include "app/EventDispatcher.h"
#include "app/GameControl.h"
#include "app/Log.h"
#include "app/SavedGames.h"
#include "app/ShellRoutines.h"
#include "kmgen_lib/csb.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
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

// A getter of one text of a record: the text, or no text for an id outside the list.
bool RecordText(CScriptContext* context, CScriptLine* line, int16_t kind, std::string SavedGameInfo::*field)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sId)", {"value"}, answer))
        return answer;
    const SavedGameInfo* record = Record(ScriptArgLong(line, 0));
    ScriptSetResultText(line, record ? (record->*field).c_str() : nullptr);
    return true;
}

bool NoArgsEmptyUsage(int16_t kind, CScriptContext* context, CScriptLine* line, bool& answer)
{
    return GameScriptPrelude(kind, context, line, "", {""}, answer);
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

#define GAME_SCRIPT_CALLBACK(name)                                                                           \
    bool name(CScriptValue* /*object*/, CScriptContext* context, CScriptLine* line, int16_t kind)

GAME_SCRIPT_CALLBACK(gsf_game_refreshSavedGamesList)
{
    bool answer = false;
    if (!NoArgsEmptyUsage(kind, context, line, answer))
        return answer;
    RefreshSavedGamesList();
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getSavedGamesCount)
{
    bool answer = false;
    if (!NoArgsEmptyUsage(kind, context, line, answer))
        return answer;
    line->setResultLong(static_cast<int32_t>(g_SavedGames.size()));
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameFilename)
{
    return RecordText(context, line, kind, &SavedGameInfo::strFileName);
}

GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameLevelFilename)
{
    return RecordText(context, line, kind, &SavedGameInfo::strLevelFileName);
}

GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameDate)
{
    return RecordText(context, line, kind, &SavedGameInfo::strDate);
}

GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameTimePlayed)
{
    return RecordText(context, line, kind, &SavedGameInfo::strTimePlayed);
}

GAME_SCRIPT_CALLBACK(gsf_game_getSavedGameName)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sId)", {"value"}, answer))
        return answer;
    const SavedGameInfo* record = Record(ScriptArgLong(line, 0));
    ScriptSetResultText(line, record ? SavedGameDisplayName(*record).c_str() : nullptr);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_deleteSavedGame)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sId)", {"value"}, answer))
        return answer;
    line->setResultLong(0);
    const SavedGameInfo* record = Record(ScriptArgLong(line, 0));
    if (!record || record->strFileName.empty())
        return true;
    const std::optional<std::string> file =
        platform::ResolvePath(record->strFileName, "", platform::PathScope::Confined);
    if (!file || !platform::IsInsideFolder(*file, platform::NativePath("savegames")) ||
        platform::GetFileStatus(*file, false).isFolder) {
        log_printf("[E] game::deleteSavedGame: '%s' is not a file of the savegames folder\n",
                   record->strFileName.c_str());
        return true;
    }
    line->setResultLong(platform::RemoveFile(*file) ? 1 : 0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getNextAvailableSaveFilename)
{
    bool answer = false;
    if (!NoArgsEmptyUsage(kind, context, line, answer))
        return answer;
    ScriptSetResultText(line, NextAvailableSaveFileName());
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_save)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strFile[,strSaveGameName = '<mapname>'])",
                           {"string,string", "string"}, answer))
        return answer;
    line->setResultLong(0);
    const char* file = ScriptArgText(line, 0);
    const char* name = line->getParamCount() > 1 ? ScriptArgText(line, 1) : g_strMapDisplayName.c_str();
    name = name ? name : "";
    if (!AcceptSaveFile("game::save", file) || !FitsPostedText("game::save", name))
        return true;
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 2 + std::strlen(name)));
    command.writeLong(GCC_STOREGAME).writeString(file).writeString(name);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_load)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strFile[,bStartPaused = false])", {"string", "string,value"},
                           answer))
        return answer;
    line->setResultLong(0);
    const char* file = ScriptArgText(line, 0);
    const bool startPaused = line->getParamCount() > 1 && ScriptArgLong(line, 1) != 0;
    if (!AcceptSaveFile("game::load", file))
        return true;
    PauseCallingContext(context);
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 1));
    command.writeLong(GCC_LOADGAME).writeString(file).writeBool(startPaused);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return true;
}
