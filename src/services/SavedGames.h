// The saved-games list: one record per save game in "savegames" and its subfolders, read from each
// file's "[info]" chunk without loading the game.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct SavedGameInfo
{
    std::string strFileName;      // the path as found, folder and file name
    std::string strLevelFileName; // the first text of "[map]"
    std::string strName;          // "[name]"
    std::string strDate;          // "%d/%02d/%02d %02d:%02d"; empty without "[date]"
    std::string strTimePlayed;    // "%dh %02dm"; empty without "[misc]"
    std::string strVersion;       // "[version]", or "1.01" when the file has none
};

// Texts of a save file are cut to this many characters.
constexpr size_t kSavedGameTextMax = 255;

extern std::vector<SavedGameInfo> g_SavedGames;

// Rebuilds the list from every "*.sg" below "savegames", sorted by the date text.
void RefreshSavedGamesList();

// Appends the file's record. A file that is not a chunk file, has no "[info]" or a damaged one
// (a text without its end inside its chunk, a short "[date]" or "[misc]", a broken link) is left
// out; the answer says whether a record was appended.
bool ReadSavedGameInfo(const char* path);

// "%dh %02dm" of a game tick (milliseconds of game time at twice the real speed).
std::string FormatTimePlayed(int32_t gameTick);
