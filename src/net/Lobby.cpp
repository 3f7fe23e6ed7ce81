#include "net/Lobby.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/csb.h"
#include "net/Chat.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "services/GameSpeed.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool gNetLevelStarted = false;
bool gNetSyncStarted = false;
int32_t gNetReadyRequest = 0;

namespace {

LobbyHooks g_hooks;
bool g_syncAnswered[kMaxPlayers] = {};

// A text field of a message ends inside its bytes.
bool Terminated(const uint8_t* field, size_t size)
{
    return std::memchr(field, 0, size) != nullptr;
}

// Refuses a message against the rules: on the host the sender is dropped, on a client the message is
// ignored; either way with an "[E]" line.
void Refuse(const NetMsgContext& context, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Refuse(const NetMsgContext& context, const char* fmt, ...)
{
    char reason[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(reason, sizeof reason, fmt, args);
    va_end(args);
    if (css_isHost())
        css_dropClient(context.from, reason);
    else
        GameLogPrintf("[E] %s\n", reason);
}

// On the host a message that names a player must name the sender's own.
bool IsSender(const NetMsgContext& context, int16_t player, const char* name)
{
    if (player == context.player)
        return true;
    Refuse(context, "%s names player %d, sent by player %d", name, player, context.player);
    return false;
}

bool ValidPlayer(const NetMsgContext& context, int16_t player, const char* name)
{
    if (player >= 0 && player < kMaxPlayers)
        return true;
    Refuse(context, "%s names player %d", name, player);
    return false;
}

const char* PlayerName(int16_t player)
{
    return player >= 0 && player < kMaxPlayers ? gPlayers[player].strName : "";
}

void TableChanged()
{
    if (g_hooks.playerTableChanged)
        g_hooks.playerTableChanged();
}

void ShowLine(const char* fmt, const char* name)
{
    if (!NetIsDedicated())
        return;
    char line[256];
    std::snprintf(line, sizeof line, fmt, name);
    NetShowProgressText("%s", line);
}

int16_t LocalParty()
{
    return sThisPlayer >= 0 && sThisPlayer < kMaxPlayers ? gPlayers[sThisPlayer].sParty : int16_t{0};
}

bool PartyTestPasses(int16_t toParty)
{
    if (!g_hooks.partyCharacter)
        return false;
    const char c = g_hooks.partyCharacter(toParty, LocalParty());
    return c != 0 && c != ' ' && c != '!';
}

void PostStart(const char* mapFile, const char* mapName)
{
    if (g_hooks.postStartSession)
        g_hooks.postStartSession(mapFile, mapName);
}

// ---- host side ----

void OnNewPlayer(const NetMsgContext&, const uint8_t*, int32_t)
{
    SendPlayerInfo();
}

void OnSendSinglePlayer(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    if (!IsSender(context, player, "NETMSG_SENDSINGLEPLAYER"))
        return;
    PlayerRecord sent;
    kPlayerRecordLayout.read(sent, msg + 4, kPlayerRecordSize);
    if (!Terminated(reinterpret_cast<const uint8_t*>(sent.strName), sizeof sent.strName)) {
        Refuse(context, "NETMSG_SENDSINGLEPLAYER: the name of player %d does not end in its field", player);
        return;
    }
    if (sent.sParty < 0 || sent.sParty >= kMaxParties) {
        Refuse(context, "NETMSG_SENDSINGLEPLAYER: party %d of player %d", sent.sParty, player);
        return;
    }
    net_blankControls(sent.strName);
    PlayerRecord& p = gPlayers[player];
    p.sParty = sent.sParty;
    std::memcpy(p.strName, sent.strName, sizeof p.strName);
    // The player says whether it takes part; the host counts its players by this byte.
    p.bInGame = sent.bInGame ? 1 : 0;
    p.bTakenOver = 0;
    p.bReady = 0;
    p.bClientReady = 0;
    p.bInMenu = 0;
    SendPlayerInfo();
    TableChanged();
}

void OnClientReady(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    if (IsSender(context, player, "NETMSG_CLIENTREADY"))
        gPlayers[player].bClientReady = 1;
}

void OnPlayerReadyHost(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    const int32_t ready = km::bytes::getI32(msg + 4);
    if (!IsSender(context, player, "NETMSG_PLAYERREADY"))
        return;
    gPlayers[player].bReady = ready != 0 ? 1 : 0;
    // Passed on at once, so that every client's table agrees.
    net_sendPlayerReady(player, ready != 0);
    ShowLine(ready != 0 ? "Player '%s' is ready...\n" : "Player '%s' is not ready...\n", PlayerName(player));
    TableChanged();
}

void OnRequestStartSession(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const uint8_t* field = msg + 2;
    if (!Terminated(field, kMapFileSize)) {
        Refuse(context, "NETMSG_REQUESTSTARTSESSION: the map file does not end in its field");
        return;
    }
    char mapFile[kMapFileSize];
    std::memcpy(mapFile, field, kMapFileSize);
    net_blankControls(mapFile);
    if (!net_isLevelFile(mapFile)) {
        Refuse(context, "NETMSG_REQUESTSTARTSESSION: '%s' is no level of the level list", mapFile);
        return;
    }
    ShowLine("Start session '%s' has been requested...\n", mapFile);
    css_stopAccepting();
    // The request names the map file only: it stands for the map name as well.
    PostStart(mapFile, mapFile);
    net_writeImmShort(NETMSG_STARTSESSION);
    net_writeImmData(static_cast<int32_t>(kMapFileSize), mapFile);
    net_writeImmData(static_cast<int32_t>(kMapFileSize), mapFile);
    SendImmediatePackage();
}

void OnLeaveSession(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    if (!IsSender(context, player, "NETMSG_LEAVESESSION"))
        return;
    ShowLine("Player '%s' has left the session...\n", PlayerName(player));
    SendPlayerInfo();
    if (g_hooks.confineCursorIfNoPlayerActive)
        g_hooks.confineCursorIfNoPlayerActive();
}

void OnRequestSessionName(const NetMsgContext&, const uint8_t*, int32_t)
{
    CCSSession* session = css_getSession(0);
    char name[64] = {};
    if (session)
        std::snprintf(name, sizeof name, "%s", session->getName());
    net_writeImmShort(NETMSG_SETSESSIONNAME);
    net_writeImmData(static_cast<int32_t>(sizeof name), name);
    SendImmediatePackage();
}

// The text of a NETMSG_TALKTO, checked: the sender and party in range, the text ending inside L.
bool ReadTalk(const NetMsgContext& context, const uint8_t* msg, int16_t& from, int16_t& to, std::string& text)
{
    from = km::bytes::getI16(msg + 2);
    to = km::bytes::getI16(msg + 4);
    const int16_t length = km::bytes::getI16(msg + 6);
    if (length < 1 || msg[8 + length - 1] != 0) {
        Refuse(context, "NETMSG_TALKTO: the text does not end inside its %d bytes", length);
        return false;
    }
    if (from < -1 || from >= kMaxPlayers || to < -1 || to >= kMaxParties) {
        Refuse(context, "NETMSG_TALKTO: from %d to %d", from, to);
        return false;
    }
    text.assign(reinterpret_cast<const char*>(msg + 8));
    net_blankControls(text.data());
    return true;
}

void OnTalkToHost(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    int16_t from = 0;
    int16_t to = 0;
    std::string text;
    if (!ReadTalk(context, msg, from, to, text))
        return;
    // A client speaks for itself, never as the system.
    if (!IsSender(context, from, "NETMSG_TALKTO"))
        return;
    if (to == -1 || PartyTestPasses(to))
        chat_addMsg(from, text.c_str());
    const int16_t length = static_cast<int16_t>(text.size() + 1);
    net_setMsgLength(static_cast<int16_t>(8 + length));
    net_writeShort(NETMSG_TALKTO);
    net_writeShort(from);
    net_writeShort(to);
    net_writeShort(length);
    net_writeData(length, text.c_str());
}

void OnSetInputMode(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    if (IsSender(context, player, "NETMSG_SETINPUTMODE") && g_hooks.setPlayerInputMode)
        g_hooks.setPlayerInputMode(player, km::bytes::getI16(msg + 4));
}

void OnCustom(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t a = km::bytes::getI16(msg + 2);
    const int16_t b = km::bytes::getI16(msg + 4);
    const int16_t length = km::bytes::getI16(msg + 6);
    if (!g_hooks.runScriptLine || length < 0)
        return;
    // The script takes the data by the number of a registered buffer, which is valid only while the
    // line runs; no address ever reaches script text.
    km::csb buffer(msg + 8, length);
    CScriptSerialBufferHandle handle(buffer);
    char line[128];
    std::snprintf(line, sizeof line, "serialbuffer sb; sb = %d; net_process (sb, %d, %d); ", handle.get(), a, b);
    for (const std::string& result : g_hooks.runScriptLine(line))
        GameLogPrintf("%s\n", result.c_str());
}

void OnSyncAnswer(const NetMsgContext& context, const uint8_t*, int32_t)
{
    if (g_syncAnswered[context.player]) {
        GameLogPrintf("[E] synchronisation: player %d answered twice, counted once\n", context.player);
        return;
    }
    g_syncAnswered[context.player] = true;
}

// ---- client side ----

void OnPlayerInfo(const NetMsgContext&, const uint8_t* msg, int32_t size)
{
    if (size != static_cast<int32_t>(kPlayerTableSize))
        return;
    ReadPlayerTable(msg + 2);
    for (PlayerRecord& p : gPlayers)
        net_blankControls(p.strName);
    TableChanged();
}

void OnRequestProcessed(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    if (ValidPlayer(context, player, "NETMSG_REQUESTPROCESSED") && player == sThisPlayer &&
        g_hooks.removeSelectionGroup)
        g_hooks.removeSelectionGroup(km::bytes::getI32(msg + 4));
}

void OnStartLevel(const NetMsgContext&, const uint8_t*, int32_t)
{
    gHoldBack = true;
    gNetLevelStarted = true;
    // The client's start wait ends right here: the packages behind this one (the host's next
    // barrier) belong to the steps after it and must not be executed inside the wait.
    startSignal = 1;
}

void OnRequestReady(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    gNetReadyRequest = km::bytes::getI32(msg + 2);
    net_writeImmShort(NETMSG_CLIENTREADY);
    net_writeImmShort(sThisPlayer);
    SendImmediatePackage();
}

void OnStartSession(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    if (!Terminated(msg + 2, kMapFileSize) || !Terminated(msg + 2 + kMapFileSize, kMapFileSize)) {
        Refuse(context, "NETMSG_STARTSESSION: a name does not end in its field");
        return;
    }
    char mapFile[kMapFileSize];
    char mapName[kMapFileSize];
    std::memcpy(mapFile, msg + 2, kMapFileSize);
    std::memcpy(mapName, msg + 2 + kMapFileSize, kMapFileSize);
    net_blankControls(mapFile);
    net_blankControls(mapName);
    if (!net_isLevelFile(mapFile)) {
        Refuse(context, "NETMSG_STARTSESSION: '%s' is no level of the level list", mapFile);
        return;
    }
    PostStart(mapFile, mapName);
}

void OnPlayerReadyClient(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = km::bytes::getI16(msg + 2);
    if (!ValidPlayer(context, player, "NETMSG_PLAYERREADY"))
        return;
    gPlayers[player].bReady = km::bytes::getI32(msg + 4) != 0 ? 1 : 0;
    TableChanged();
}

void OnKillSession(const NetMsgContext&, const uint8_t*, int32_t)
{
    // The session ends through the lost connection.
}

void OnSetSessionName(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    if (!Terminated(msg + 2, 64)) {
        Refuse(context, "NETMSG_SETSESSIONNAME: the name does not end in its field");
        return;
    }
    char name[64];
    std::memcpy(name, msg + 2, sizeof name);
    net_blankControls(name);
    if (CCSSession* session = css_getSession(0))
        session->setName(name);
}

void OnTalkToClient(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    int16_t from = 0;
    int16_t to = 0;
    std::string text;
    if (!ReadTalk(context, msg, from, to, text))
        return;
    if (from == -1 && to == LocalParty()) {
        chat_addInfo(text.c_str());
        return;
    }
    if (to == -1 || PartyTestPasses(to))
        chat_addMsg(from, text.c_str());
}

void OnSyncRequest(const NetMsgContext&, const uint8_t*, int32_t)
{
    net_writeImmShort(NETMSG_SYNCANSWER);
    SendImmediatePackage();
}

void OnSyncDone(const NetMsgContext&, const uint8_t*, int32_t)
{
    if (g_hooks.resetGameClock)
        g_hooks.resetGameClock();
    gNetSyncStarted = true;
}

} // namespace

void SetLobbyHooks(const LobbyHooks& hooks)
{
    g_hooks = hooks;
}

const LobbyHooks& GetLobbyHooks()
{
    return g_hooks;
}

void net_installLobby()
{
    net_setHandler(true, NETMSG_NEWPLAYER, OnNewPlayer);
    net_setHandler(true, NETMSG_SENDSINGLEPLAYER, OnSendSinglePlayer);
    net_setHandler(true, NETMSG_CLIENTREADY, OnClientReady);
    net_setHandler(true, NETMSG_PLAYERREADY, OnPlayerReadyHost);
    net_setHandler(true, NETMSG_REQUESTSTARTSESSION, OnRequestStartSession);
    net_setHandler(true, NETMSG_LEAVESESSION, OnLeaveSession);
    net_setHandler(true, NETMSG_REQUESTSESSIONNAME, OnRequestSessionName);
    net_setHandler(true, NETMSG_TALKTO, OnTalkToHost);
    net_setHandler(true, NETMSG_SETINPUTMODE, OnSetInputMode);
    net_setHandler(true, NETMSG_CUSTOM, OnCustom);
    net_setHandler(true, NETMSG_SYNCANSWER, OnSyncAnswer);

    net_setHandler(false, NETMSG_PLAYERINFO, OnPlayerInfo);
    net_setHandler(false, NETMSG_REQUESTPROCESSED, OnRequestProcessed);
    net_setHandler(false, NETMSG_STARTLEVEL, OnStartLevel);
    net_setHandler(false, NETMSG_REQUESTREADY, OnRequestReady);
    net_setHandler(false, NETMSG_STARTSESSION, OnStartSession);
    net_setHandler(false, NETMSG_PLAYERREADY, OnPlayerReadyClient);
    net_setHandler(false, NETMSG_KILLSESSION, OnKillSession);
    net_setHandler(false, NETMSG_SETSESSIONNAME, OnSetSessionName);
    net_setHandler(false, NETMSG_TALKTO, OnTalkToClient);
    net_setHandler(false, NETMSG_CUSTOM, OnCustom);
    net_setHandler(false, NETMSG_SYNCREQUEST, OnSyncRequest);
    net_setHandler(false, NETMSG_SYNCDONE, OnSyncDone);
}

void net_syncReset()
{
    for (bool& answered : g_syncAnswered)
        answered = false;
}

bool net_syncAnswered(int32_t player)
{
    return player >= 0 && player < kMaxPlayers && g_syncAnswered[player];
}

bool net_syncComplete()
{
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (gPlayers[i].bUsed && gPlayers[i].lSocket != -1 && !g_syncAnswered[i])
            return false;
    return true;
}

void net_blankControls(char* text)
{
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            *c = ' ';
}

bool net_isLevelFile(const char* mapFile)
{
    if (!mapFile || !*mapFile || mapFile[0] == '\\' || mapFile[0] == '/' || std::strchr(mapFile, ':'))
        return false;
    // No component may climb out of the level folder.
    const std::string name(mapFile);
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return g_hooks.isListedLevel && g_hooks.isListedLevel(mapFile);
}

void net_sendSinglePlayer(int16_t player)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    uint8_t record[kPlayerRecordSize];
    kPlayerRecordLayout.write(gPlayers[player], record);
    net_writeImmShort(NETMSG_SENDSINGLEPLAYER);
    net_writeImmShort(player);
    net_writeImmData(static_cast<int32_t>(sizeof record), record);
    SendImmediatePackage();
}

void net_sendPlayerReady(int16_t player, bool ready)
{
    net_writeImmShort(NETMSG_PLAYERREADY);
    net_writeImmShort(player);
    net_writeImmLong(ready ? 1 : 0);
    SendImmediatePackage();
}

void net_sendRequestStartSession(const char* mapFile)
{
    char field[kMapFileSize] = {};
    std::snprintf(field, sizeof field, "%s", mapFile ? mapFile : "");
    net_writeImmShort(NETMSG_REQUESTSTARTSESSION);
    net_writeImmData(static_cast<int32_t>(sizeof field), field);
    SendImmediatePackage();
}
