// The lobby messages (ids 1 to 22): players join, name themselves, get ready, talk and start the
// session. The host takes from each client only what that client may say for itself.
#pragma once
#include "services/NetMsgIds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int32_t kMaxParties = 9;
constexpr size_t kMapFileSize = 256;

// What the lobby needs of the rest of the game. Empty members do nothing (and the level list knows
// no level, the party test passes nothing).
// Filled by ConnectLevelStart (app/LevelStartConnect.cpp).
struct LobbyHooks
{
    // The game control event that starts the session: values 1, the map file name and the map name.
    std::function<void(const char* mapFile, const char* mapName)> postStartSession;
    // True when the name is a level of the level list.
    std::function<bool(const char* mapFile)> isListedLevel;
    std::function<void(int32_t selectionGroupId)> removeSelectionGroup;
    std::function<void(int16_t player, int16_t inputMode)> setPlayerInputMode;
    std::function<void()> confineCursorIfNoPlayerActive;
    // The party character table's cell (to party, local party).
    std::function<char(int16_t toParty, int16_t localParty)> partyCharacter;
    // Sets the game clock and tick back to 0.
    std::function<void()> resetGameClock;
    // Compiles and runs one script line in a fresh context under the game context; answers the
    // compiler's and the call's result texts.
    std::function<std::vector<std::string>(const char* line)> runScriptLine;
    // The player table arrived or changed.
    std::function<void()> playerTableChanged;
};
void SetLobbyHooks(const LobbyHooks& hooks);
const LobbyHooks& GetLobbyHooks();

// Fills the handler slots of ids 1 to 22 on both sides.
void net_installLobby();

// Client state set by the lobby messages: the level-started mark (5), the start synchronisation's
// started mark (22) and the last ready request's counter (7).
extern bool gNetLevelStarted;
extern bool gNetSyncStarted;
extern int32_t gNetReadyRequest;

// Host: the start synchronisation counts one answer (21) per player.
void net_syncReset();
// True when every used player record other than the host's has answered.
bool net_syncComplete();
bool net_syncAnswered(int32_t player);

// Replaces line breaks and other control characters by blanks, so that a received text cannot start
// a line of its own or pass as another player's.
void net_blankControls(char* text);
// A map file as a peer may name it: relative, without "..", a drive or control characters, and a
// level of the level list.
bool net_isLevelFile(const char* mapFile);

// Writers of the lobby's requests (a client's immediate package).
void net_sendSinglePlayer(int16_t player);
void net_sendPlayerReady(int16_t player, bool ready);
void net_sendRequestStartSession(const char* mapFile);
