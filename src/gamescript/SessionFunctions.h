// The multiplayer script functions (sessions, players, custom messages, events, chat): their
// callbacks, the replay seam they use and the state they keep.
#pragma once
#include "gamescript/GameScriptBinding.h"

#include <functional>
#include <string>

// Sessions.
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_clear);
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_start);
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_stop);
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_get);
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_getCount);
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_getInfo64);
GAME_SCRIPT_CALLBACK(gsf_game_querySessions_getHostedSession);
GAME_SCRIPT_CALLBACK(gsf_game_queryHosts_clear);
GAME_SCRIPT_CALLBACK(gsf_game_queryHosts_start);
GAME_SCRIPT_CALLBACK(gsf_game_queryHosts_stop);
GAME_SCRIPT_CALLBACK(gsf_game_queryHosts_get);
GAME_SCRIPT_CALLBACK(gsf_cmdLine_getSessionHost);
GAME_SCRIPT_CALLBACK(gsf_cmdLine_getSessionPort);
GAME_SCRIPT_CALLBACK(gsf_game_registerSession);
GAME_SCRIPT_CALLBACK(gsf_game_unregisterSession);
GAME_SCRIPT_CALLBACK(gsf_game_listSessions);
GAME_SCRIPT_CALLBACK(gsf_game_joinSession);
GAME_SCRIPT_CALLBACK(gsf_game_recordSession);
GAME_SCRIPT_CALLBACK(gsf_game_replaySession);
GAME_SCRIPT_CALLBACK(gsf_game_quitSession);
GAME_SCRIPT_CALLBACK(gsf_game_createSession);
GAME_SCRIPT_CALLBACK(gsf_game_startSession);
GAME_SCRIPT_CALLBACK(gsf_game_getSessions);

// Players, custom messages, events and chat.
GAME_SCRIPT_CALLBACK(gsf_game_getPlayers);
GAME_SCRIPT_CALLBACK(gsf_game_getPlayerId);
GAME_SCRIPT_CALLBACK(gsf_game_getSessionClientNo);
GAME_SCRIPT_CALLBACK(gsf_game_isSessionClient);
GAME_SCRIPT_CALLBACK(gsf_game_setPlayerParty);
GAME_SCRIPT_CALLBACK(gsf_game_getPlayerParty);
GAME_SCRIPT_CALLBACK(gsf_game_setPlayerName);
GAME_SCRIPT_CALLBACK(gsf_client_setParty);
GAME_SCRIPT_CALLBACK(gsf_game_netSendCustom);
GAME_SCRIPT_CALLBACK(gsf_game_hostSendCustom);
GAME_SCRIPT_CALLBACK(gsf_game_netSetLatency);
GAME_SCRIPT_CALLBACK(gsf_msg_send);
GAME_SCRIPT_CALLBACK(gsf_msg_post);
GAME_SCRIPT_CALLBACK(gsf_chat_addMsg);
GAME_SCRIPT_CALLBACK(gsf_chat_clear);
GAME_SCRIPT_CALLBACK(gsf_chat_setScrollTimerDelay);


// The tag every query, register and unregister call passes.
constexpr int32_t kSessionQueryTag = 0x12121212;

// The master servers asked when a script names none (comma-separated "host[:port]" items). Our
// own placeholder name: a real installation sets its own list here before the menu runs.
const std::string& DefaultMasterServers();
void SetDefaultMasterServers(const std::string& list);

// The name of the session being hosted or joined ("<unknown>" when joined by address); at most
// 63 characters.
const char* SessionNameBuffer();

// Back to the start: the name buffer, and the default list (tests).
void ResetSessionFunctionsForTests();
