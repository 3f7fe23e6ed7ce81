// The multiplayer script functions (sessions, players, custom messages, events, chat): their
// callbacks, the replay seam they use and the state they keep.
#pragma once
#include "zaririvo_lib/ScriptFunctionTable.h"

#include <functional>
#include <string>

#define SESSION_SCRIPT_CALLBACK(name)                                                                        \
    bool name(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)

// Sessions.
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_clear);
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_start);
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_stop);
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_get);
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_getCount);
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_getInfo64);
SESSION_SCRIPT_CALLBACK(gsf_game_querySessions_getHostedSession);
SESSION_SCRIPT_CALLBACK(gsf_game_queryHosts_clear);
SESSION_SCRIPT_CALLBACK(gsf_game_queryHosts_start);
SESSION_SCRIPT_CALLBACK(gsf_game_queryHosts_stop);
SESSION_SCRIPT_CALLBACK(gsf_game_queryHosts_get);
SESSION_SCRIPT_CALLBACK(gsf_cmdLine_getSessionHost);
SESSION_SCRIPT_CALLBACK(gsf_cmdLine_getSessionPort);
SESSION_SCRIPT_CALLBACK(gsf_game_registerSession);
SESSION_SCRIPT_CALLBACK(gsf_game_unregisterSession);
SESSION_SCRIPT_CALLBACK(gsf_game_listSessions);
SESSION_SCRIPT_CALLBACK(gsf_game_joinSession);
SESSION_SCRIPT_CALLBACK(gsf_game_recordSession);
SESSION_SCRIPT_CALLBACK(gsf_game_replaySession);
SESSION_SCRIPT_CALLBACK(gsf_game_quitSession);
SESSION_SCRIPT_CALLBACK(gsf_game_createSession);
SESSION_SCRIPT_CALLBACK(gsf_game_startSession);
SESSION_SCRIPT_CALLBACK(gsf_game_getSessions);

// Players, custom messages, events and chat.
SESSION_SCRIPT_CALLBACK(gsf_game_getPlayers);
SESSION_SCRIPT_CALLBACK(gsf_game_getPlayerId);
SESSION_SCRIPT_CALLBACK(gsf_game_getSessionClientNo);
SESSION_SCRIPT_CALLBACK(gsf_game_isSessionClient);
SESSION_SCRIPT_CALLBACK(gsf_game_setPlayerParty);
SESSION_SCRIPT_CALLBACK(gsf_game_getPlayerParty);
SESSION_SCRIPT_CALLBACK(gsf_game_setPlayerName);
SESSION_SCRIPT_CALLBACK(gsf_client_setParty);
SESSION_SCRIPT_CALLBACK(gsf_game_netSendCustom);
SESSION_SCRIPT_CALLBACK(gsf_game_hostSendCustom);
SESSION_SCRIPT_CALLBACK(gsf_game_netSetLatency);
SESSION_SCRIPT_CALLBACK(gsf_msg_send);
SESSION_SCRIPT_CALLBACK(gsf_msg_post);
SESSION_SCRIPT_CALLBACK(gsf_chat_addMsg);
SESSION_SCRIPT_CALLBACK(gsf_chat_clear);
SESSION_SCRIPT_CALLBACK(gsf_chat_setScrollTimerDelay);

#undef SESSION_SCRIPT_CALLBACK

// The tag every query, register and unregister call passes.
constexpr int32_t kSessionQueryTag = 0x12121212;

// The master servers asked when a script names none (comma-separated "host[:port]" items). Our
// own placeholder name: a real installation sets its own list here before the menu runs.
const std::string& DefaultMasterServers();
void SetDefaultMasterServers(const std::string& list);

// Replay recording and playback belong to the replay subsystem. Until it fills these, recording
// and replaying a session say that replays are not available and fail.
struct SessionReplayHooks
{
    // Opens the replay file for writing; false when it cannot.
    std::function<bool(const char* file)> startRecording;
    // Makes the session object a recording one (after the old session was left).
    std::function<void()> createRecordingSession;
    // The session layer's replay flag (set for recording and playback).
    std::function<void(bool on)> setReplayFlag;
    // Plays a replay file back.
    std::function<void(const char* file)> replaySession;
};
void SetSessionReplayHooks(const SessionReplayHooks& hooks);

// The name of the session being hosted or joined ("<unknown>" when joined by address); at most
// 63 characters.
const char* SessionNameBuffer();

// Back to the start: the name buffer, the default list and the replay hooks (tests).
void ResetSessionFunctionsForTests();
