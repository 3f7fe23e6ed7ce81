// What the saved-game script functions show of the saved-games list.
#pragma once
#include <string>

struct SavedGameInfo;

// The name a load screen shows: the save's name, or "<v<version> - <name>>" for a save of another
// version than the program's ("1.06"); at most 255 characters.
std::string SavedGameDisplayName(const SavedGameInfo& record);
// "savegames/save000.sg" or the next free "savegames/save%03d.sg": the name found last while it is
// still free, else the first free one from number 1 on. Null when every name up to 9999 is taken.
const char* NextAvailableSaveFileName();
// The first name again (tests).
void ResetSavedGameFunctionsForTests();
