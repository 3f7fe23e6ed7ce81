/*
 * Handles the lobby messages on both sides of a session. net_installLobby enters the handlers into
 * the host's and the client's slots; from then on they run as messages arrive. The host handlers
 * check who is speaking and what is said, write gPlayers and send the result out again; the client
 * handlers take over the host's table, raise the start marks or answer at once. What lies outside
 * the network, such as the level list, the party test or the script runner, is reached through the
 * hooks of SetLobbyHooks, and without them a map name is never accepted. net_syncReset has to run
 * before a new round of synchronisation answers is counted.
 */
#include "net/Lobby.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/csb.h"
#include "net/Chat.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "services/GameSpeed.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Raised by OnStartLevel. No handler here lowers it again, so a wait for a further start has to
// clear it first.
bool gNetLevelStarted = false;
bool gNetSyncStarted = false;
int32_t gNetReadyRequest = 0;

namespace {

LobbyHooks g_hooks;
// One mark per player slot instead of a counter, so a second answer from one player cannot stand
// in for the missing answer of another.
bool g_syncAnswered[kMaxPlayers] = {};

// A text field of a message ends inside its bytes.
bool Terminated(const uint8_t* field, size_t size)
{
    // The search is bounded by the field size, so a field without a zero is detected without
    // reading past it. This has to pass before the field is used as a C string.
    return std::memchr(field, 0, size) != nullptr;
}

// Refuses a message against the rules: on the host the sender is dropped, on a client the message is
// ignored; either way with an "[E]" line.
void Refuse(const NetMsgContext& context, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void Refuse(const NetMsgContext& context, const char* fmt, ...)
{
    // Longer reasons are cut to 255 characters. Refuse only drops or logs; the calling handler
    // still has to return by itself.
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
    // Also serves as the range check: callers index gPlayers with the id afterwards, which relies
    // on context.player being a valid slot.
    if (player == context.player)
        return true;
    Refuse(context, "%s names player %d, sent by player %d", name, player, context.player);
    return false;
}

// The client's counterpart of IsSender: the host reports about other players too, so only the
// range of the id can be tested.
bool ValidPlayer(const NetMsgContext& context, int16_t player, const char* name)
{
    if (player >= 0 && player < kMaxPlayers)
        return true;
    Refuse(context, "%s names player %d", name, player);
    return false;
}

const char* PlayerName(int16_t player)
{
    // Answers an empty text for an id outside the table, so the result can always be printed.
    return player >= 0 && player < kMaxPlayers ? gPlayers[player].strName : "";
}

// Called after gPlayers has been written, so the hook finds the new state.
void TableChanged()
{
    if (g_hooks.playerTableChanged)
        g_hooks.playerTableChanged();
}

// fmt must hold exactly one %s, which takes the name. Nothing is shown unless the process is a
// dedicated host.
void ShowLine(const char* fmt, const char* name)
{
    if (!NetIsDedicated())
        return;
    // Room for the longest name a message field holds (255 characters) and the longest text.
    char line[384];
    std::snprintf(line, sizeof line, fmt, name);
    NetShowProgressText("%s", line);
}

// Falls back to party 0 while there is no valid local player.
int16_t LocalParty()
{
    return sThisPlayer >= 0 && sThisPlayer < kMaxPlayers ? gPlayers[sThisPlayer].sParty : int16_t{0};
}

bool PartyTestPasses(int16_t toParty)
{
    // Without the hook no party passes, so only texts addressed to all (-1) get through. Otherwise
    // a cell holding 0, a blank or '!' blocks the text and any other character lets it pass.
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

template <int16_t Id>
using Msg = NetMsg<Id>;

// A newcomer is answered with the whole player table, not with a single record.
void OnNewPlayer(const NetMsgContext&, const Msg<NETMSG_NEWPLAYER>&)
{
    SendPlayerInfo();
}

void OnSendSinglePlayer(const NetMsgContext& context, const Msg<NETMSG_SENDSINGLEPLAYER>& m)
{
    const int16_t player = m.player;
    if (!IsSender(context, player, "NETMSG_SENDSINGLEPLAYER"))
        return;
    // The record is decoded into a local copy and checked there first, so a refused message leaves
    // gPlayers untouched.
    PlayerRecord sent;
    kPlayerRecordLayout.read(sent, m.record.data(), m.record.size());
    if (!Terminated(reinterpret_cast<const uint8_t*>(sent.strName), sizeof sent.strName)) {
        Refuse(context, "NETMSG_SENDSINGLEPLAYER: the name of player %d does not end in its field", player);
        return;
    }
    // Valid parties run from 0 to kMaxParties - 1: with 9 parties, 8 is accepted and 9 is refused.
    if (sent.sParty < 0 || sent.sParty >= kMaxParties) {
        Refuse(context, "NETMSG_SENDSINGLEPLAYER: party %d of player %d", sent.sParty, player);
        return;
    }
    net_blankControls(sent.strName);
    // Only party, name and the in-game byte are taken from the client. Fields such as bUsed and
    // lSocket, which net_syncComplete relies on, stay as the host set them.
    PlayerRecord& p = gPlayers[player];
    p.sParty = sent.sParty;
    std::memcpy(p.strName, sent.strName, sizeof p.strName);
    // The player says whether it takes part; the host counts its players by this byte.
    p.bInGame = sent.bInGame ? 1 : 0;
    // A new record starts from a clean state: a player who was ready and sends its record again
    // has to report ready once more.
    p.bTakenOver = 0;
    p.bReady = 0;
    p.bClientReady = 0;
    p.bInMenu = 0;
    SendPlayerInfo();
    TableChanged();
}

// The answer to NETMSG_REQUESTREADY, which OnRequestReady sends on the client.
void OnClientReady(const NetMsgContext& context, const Msg<NETMSG_CLIENTREADY>& m)
{
    if (IsSender(context, m.player, "NETMSG_CLIENTREADY"))
        gPlayers[m.player].bClientReady = 1;
}

void OnPlayerReadyHost(const NetMsgContext& context, const Msg<NETMSG_PLAYERREADY>& m)
{
    const int16_t player = m.player;
    const int32_t ready = m.ready;
    if (!IsSender(context, player, "NETMSG_PLAYERREADY"))
        return;
    // Any nonzero value is stored as 1, so the table holds only 0 or 1.
    gPlayers[player].bReady = ready != 0 ? 1 : 0;
    // Passed on at once, so that every client's table agrees.
    net_sendPlayerReady(player, ready != 0);
    ShowLine(ready != 0 ? "Player '%s' is ready...\n" : "Player '%s' is not ready...\n", PlayerName(player));
    TableChanged();
}

void OnRequestStartSession(const NetMsgContext& context, const Msg<NETMSG_REQUESTSTARTSESSION>& m)
{
    if (!Terminated(m.mapFile.data(), kMapFileSize)) {
        Refuse(context, "NETMSG_REQUESTSTARTSESSION: the map file does not end in its field");
        return;
    }
    // The received message is const, so the name is blanked in the outgoing one. The level test,
    // the host's own start and the clients then all use the same cleaned text.
    Msg<NETMSG_STARTSESSION> start{.mapFile = m.mapFile, .mapName = {}};
    char* mapFile = reinterpret_cast<char*>(start.mapFile.data());
    net_blankControls(mapFile);
    if (!net_isLevelFile(mapFile)) {
        Refuse(context, "NETMSG_REQUESTSTARTSESSION: '%s' is no level of the level list", mapFile);
        return;
    }
    ShowLine("Start session '%s' has been requested...\n", mapFile);
    // Joining is closed before the start is posted, so that nobody enters between the start and
    // the message to the clients.
    css_stopAccepting();
    // The request names the map file only: it stands for the map name as well.
    PostStart(mapFile, mapFile);
    // Copied only now, after the blanking, so the map name is the cleaned text too.
    start.mapName = start.mapFile;
    net_sendImm(start);
    SendImmediatePackage();
}

// Changes no player record itself: it sends the table as it stands and lets the cursor hook look
// at the players again.
void OnLeaveSession(const NetMsgContext& context, const Msg<NETMSG_LEAVESESSION>& m)
{
    const int16_t player = m.player;
    if (!IsSender(context, player, "NETMSG_LEAVESESSION"))
        return;
    ShowLine("Player '%s' has left the session...\n", PlayerName(player));
    SendPlayerInfo();
    if (g_hooks.confineCursorIfNoPlayerActive)
        g_hooks.confineCursorIfNoPlayerActive();
}

void OnRequestSessionName(const NetMsgContext&, const Msg<NETMSG_REQUESTSESSIONNAME>&)
{
    Msg<NETMSG_SETSESSIONNAME> answer;
    // snprintf cuts a long name and always ends it with a zero, which OnSetSessionName demands on
    // the client.
    if (CCSSession* session = css_getSession(0))
        std::snprintf(reinterpret_cast<char*>(answer.name.data()), answer.name.size(), "%s", session->getName());
    net_sendImm(answer);
    SendImmediatePackage();
}

// The text of a NETMSG_TALKTO, checked: the sender and party in range, the text ending inside L.
bool ReadTalk(const NetMsgContext& context, const Msg<NETMSG_TALKTO>& m, int16_t& from, int16_t& to,
              std::string& text)
{
    // from -1 is the system and to -1 means all parties. Both outputs are set even when the
    // message is refused, so callers must look at the result first.
    from = m.from;
    to = m.to;
    if (m.text.empty() || m.text.back() != 0) {
        Refuse(context, "NETMSG_TALKTO: the text does not end inside its %d bytes", static_cast<int32_t>(m.text.size()));
        return false;
    }
    if (from < -1 || from >= kMaxPlayers || to < -1 || to >= kMaxParties) {
        Refuse(context, "NETMSG_TALKTO: from %d to %d", from, to);
        return false;
    }
    // Copies up to the first zero, not to the end of the field: the bytes "ab", 0, "cd", 0 give
    // the text "ab".
    text.assign(reinterpret_cast<const char*>(m.text.data()));
    net_blankControls(text.data());
    return true;
}

void OnTalkToHost(const NetMsgContext& context, const Msg<NETMSG_TALKTO>& m)
{
    int16_t from = 0;
    int16_t to = 0;
    std::string text;
    if (!ReadTalk(context, m, from, to, text))
        return;
    // A client speaks for itself, never as the system.
    if (!IsSender(context, from, "NETMSG_TALKTO"))
        return;
    // The party test decides only whether the host shows the text. It is passed on in either case,
    // because each client makes its own test in OnTalkToClient.
    if (to == -1 || PartyTestPasses(to))
        chat_addMsg(from, text.c_str());
    // The message is built anew from the cleaned text instead of forwarding the received bytes.
    // The length counts the closing zero: "hi" is sent as 3 bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    net_send(Msg<NETMSG_TALKTO>{.from = from, .to = to, .text = {bytes, text.size() + 1}});
}

void OnSetInputMode(const NetMsgContext& context, const Msg<NETMSG_SETINPUTMODE>& m)
{
    // The sender is tested before the hook, so a wrong player id is refused even when no hook is
    // set.
    if (IsSender(context, m.player, "NETMSG_SETINPUTMODE") && g_hooks.setPlayerInputMode)
        g_hooks.setPlayerInputMode(m.player, m.mode);
}

void OnCustom(const NetMsgContext&, const Msg<NETMSG_CUSTOM>& m)
{
    const int16_t a = m.sender;
    const int16_t b = m.receiver;
    if (!g_hooks.runScriptLine)
        return;
    // The script takes the data by the number of a registered buffer, which is valid only while the
    // line runs; no address ever reaches script text.
    km::csb buffer(m.data.data(), static_cast<int32_t>(m.data.size()));
    // Declared after the buffer and therefore destroyed before it, so the number never outlives
    // the data it stands for.
    CScriptSerialBufferHandle handle(buffer);
    char line[128];
    // With number 3, sender 1 and receiver 2 the line ends in "sb = 3; net_process (sb, 1, 2); ".
    // Only integers are inserted, so no received text becomes script, and the line stays well
    // below 128 characters.
    std::snprintf(line, sizeof line, "serialbuffer sb; sb = %d; net_process (sb, %d, %d); ", handle.get(), a, b);
    for (const std::string& result : g_hooks.runScriptLine(line))
        GameLogPrintf("%s\n", result.c_str());
}

// The message carries no player id; the answer is counted for the player of the connection it came
// from.
void OnSyncAnswer(const NetMsgContext& context, const Msg<NETMSG_SYNCANSWER>&)
{
    if (g_syncAnswered[context.player]) {
        GameLogPrintf("[E] synchronisation: player %d answered twice, counted once\n", context.player);
        return;
    }
    g_syncAnswered[context.player] = true;
}

// ---- client side ----

void OnPlayerInfo(const NetMsgContext&, const Msg<NETMSG_PLAYERINFO>& m)
{
    static_assert(sizeof m.table == kPlayerTableSize);
    ReadPlayerTable(m.table.data());
    // Names are blanked in all records, used or not, before TableChanged lets others read them.
    for (PlayerRecord& p : gPlayers)
        net_blankControls(p.strName);
    TableChanged();
}

void OnRequestProcessed(const NetMsgContext& context, const Msg<NETMSG_REQUESTPROCESSED>& m)
{
    // The message names one player; the other clients ignore it, as the selection group exists
    // only for the player who made the request.
    if (ValidPlayer(context, m.player, "NETMSG_REQUESTPROCESSED") && m.player == sThisPlayer &&
        g_hooks.removeSelectionGroup)
        g_hooks.removeSelectionGroup(m.groupId);
}

void OnStartLevel(const NetMsgContext&, const Msg<NETMSG_STARTLEVEL>&)
{
    gHoldBack = true;
    gNetLevelStarted = true;
    // The client's start wait ends right here: the packages behind this one (the host's next
    // barrier) belong to the steps after it and must not be executed inside the wait.
    startSignal = 1;
}

void OnRequestReady(const NetMsgContext&, const Msg<NETMSG_REQUESTREADY>& m)
{
    // The counter is stored locally and not sent back. The answer leaves at once, without waiting
    // for the queued package, and sets bClientReady on the host.
    gNetReadyRequest = m.counter;
    net_sendImm(Msg<NETMSG_CLIENTREADY>{.player = sThisPlayer});
    SendImmediatePackage();
}

void OnStartSession(const NetMsgContext& context, const Msg<NETMSG_STARTSESSION>& m)
{
    if (!Terminated(m.mapFile.data(), kMapFileSize) || !Terminated(m.mapName.data(), kMapFileSize)) {
        Refuse(context, "NETMSG_STARTSESSION: a name does not end in its field");
        return;
    }
    // Both fields are copied whole, closing zero included, since blanking works in place and the
    // message is const.
    char mapFile[kMapFileSize];
    char mapName[kMapFileSize];
    std::memcpy(mapFile, m.mapFile.data(), kMapFileSize);
    std::memcpy(mapName, m.mapName.data(), kMapFileSize);
    net_blankControls(mapFile);
    net_blankControls(mapName);
    if (!net_isLevelFile(mapFile)) {
        // A level this installation lacks cannot be played: the client (or a replay) leaves the
        // session for the menu, and nothing of the session's world is run.
        Refuse(context, "NETMSG_STARTSESSION: '%s' is no level of the level list", mapFile);
        gHoldBack = true;
        PostStopSession();
        return;
    }
    // Only the file name was tested against the level list; the map name just has to end in its
    // field and is blanked.
    PostStart(mapFile, mapName);
}

void OnPlayerReadyClient(const NetMsgContext& context, const Msg<NETMSG_PLAYERREADY>& m)
{
    if (!ValidPlayer(context, m.player, "NETMSG_PLAYERREADY"))
        return;
    gPlayers[m.player].bReady = m.ready != 0 ? 1 : 0;
    TableChanged();
}

void OnKillSession(const NetMsgContext&, const Msg<NETMSG_KILLSESSION>&)
{
    // The session ends through the lost connection.
}

void OnSetSessionName(const NetMsgContext& context, const Msg<NETMSG_SETSESSIONNAME>& m)
{
    if (!Terminated(m.name.data(), m.name.size())) {
        Refuse(context, "NETMSG_SETSESSIONNAME: the name does not end in its field");
        return;
    }
    char name[sizeof m.name];
    std::memcpy(name, m.name.data(), sizeof name);
    net_blankControls(name);
    // Without a session the name is dropped.
    if (CCSSession* session = css_getSession(0))
        session->setName(name);
}

void OnTalkToClient(const NetMsgContext& context, const Msg<NETMSG_TALKTO>& m)
{
    int16_t from = 0;
    int16_t to = 0;
    std::string text;
    if (!ReadTalk(context, m, from, to, text))
        return;
    // A system text for the local party appears as information. With local party 3, from -1 to 3
    // ends here, while from -1 to -1 goes on and is added as a chat message.
    if (from == -1 && to == LocalParty()) {
        chat_addInfo(text.c_str());
        return;
    }
    if (to == -1 || PartyTestPasses(to))
        chat_addMsg(from, text.c_str());
}

void OnSyncRequest(const NetMsgContext&, const Msg<NETMSG_SYNCREQUEST>&)
{
    net_sendImm(Msg<NETMSG_SYNCANSWER>{});
    SendImmediatePackage();
}

void OnSyncDone(const NetMsgContext&, const Msg<NETMSG_SYNCDONE>&)
{
    // The clock is set back before the mark is raised, so whoever waits for gNetSyncStarted finds
    // the clock already at its start.
    if (g_hooks.resetGameClock)
        g_hooks.resetGameClock();
    gNetSyncStarted = true;
}

} // namespace

void SetLobbyHooks(const LobbyHooks& hooks)
{
    // Replaces the whole set: a member left empty in the new hooks is switched off, even if it was
    // set before.
    g_hooks = hooks;
}

const LobbyHooks& GetLobbyHooks()
{
    return g_hooks;
}

void net_installLobby()
{
    // The first argument picks the side: true for the host's slot, false for the client's.
    // NETMSG_PLAYERREADY and NETMSG_TALKTO have a handler of their own on each side, NETMSG_CUSTOM
    // shares one.
    net_on<NETMSG_NEWPLAYER>(true, OnNewPlayer);
    net_on<NETMSG_SENDSINGLEPLAYER>(true, OnSendSinglePlayer);
    net_on<NETMSG_CLIENTREADY>(true, OnClientReady);
    net_on<NETMSG_PLAYERREADY>(true, OnPlayerReadyHost);
    net_on<NETMSG_REQUESTSTARTSESSION>(true, OnRequestStartSession);
    net_on<NETMSG_LEAVESESSION>(true, OnLeaveSession);
    net_on<NETMSG_REQUESTSESSIONNAME>(true, OnRequestSessionName);
    net_on<NETMSG_TALKTO>(true, OnTalkToHost);
    net_on<NETMSG_SETINPUTMODE>(true, OnSetInputMode);
    net_on<NETMSG_CUSTOM>(true, OnCustom);
    net_on<NETMSG_SYNCANSWER>(true, OnSyncAnswer);

    net_on<NETMSG_PLAYERINFO>(false, OnPlayerInfo);
    net_on<NETMSG_REQUESTPROCESSED>(false, OnRequestProcessed);
    net_on<NETMSG_STARTLEVEL>(false, OnStartLevel);
    net_on<NETMSG_REQUESTREADY>(false, OnRequestReady);
    net_on<NETMSG_STARTSESSION>(false, OnStartSession);
    net_on<NETMSG_PLAYERREADY>(false, OnPlayerReadyClient);
    net_on<NETMSG_KILLSESSION>(false, OnKillSession);
    net_on<NETMSG_SETSESSIONNAME>(false, OnSetSessionName);
    net_on<NETMSG_TALKTO>(false, OnTalkToClient);
    net_on<NETMSG_CUSTOM>(false, OnCustom);
    net_on<NETMSG_SYNCREQUEST>(false, OnSyncRequest);
    net_on<NETMSG_SYNCDONE>(false, OnSyncDone);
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
    // lSocket -1 marks the host's own record, which sends no answer. With clients in slots 1 and 2
    // and only slot 1 answered, the result is false; if slot 2 becomes unused it turns true, as it
    // is when there are no clients.
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (gPlayers[i].bUsed && gPlayers[i].lSocket != -1 && !g_syncAnswered[i])
            return false;
    return true;
}

void net_blankControls(char* text)
{
    // Works in place and keeps the length: "a", line feed, "b" becomes "a b". The cast matters
    // where char is signed: bytes from 0x80 up would be negative there and be blanked as well.
    for (char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
            *c = ' ';
}

bool net_isLevelFile(const char* mapFile)
{
    // Rejects an empty name, a path from the root and anything with a colon, which covers drive
    // letters.
    if (!mapFile || !*mapFile || mapFile[0] == '\\' || mapFile[0] == '/' || std::strchr(mapFile, ':'))
        return false;
    // No component may climb out of the level folder.
    const std::string name(mapFile);
    size_t start = 0;
    // Walks the components between the separators of either kind. "maps\..\x" is refused at its
    // second component, while "a..b" passes because the whole component has to equal "..".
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
    // Asked last, so the hook sees only names that passed the tests above. Without the hook no
    // level is known and the answer is false.
    return g_hooks.isListedLevel && g_hooks.isListedLevel(mapFile);
}

void net_sendSinglePlayer(int16_t player)
{
    // An id outside the table, such as -1 for no player, sends nothing.
    if (player < 0 || player >= kMaxPlayers)
        return;
    Msg<NETMSG_SENDSINGLEPLAYER> single{.player = player, .record = {}};
    static_assert(sizeof single.record == kPlayerRecordSize);
    kPlayerRecordLayout.write(gPlayers[player], single.record.data());
    net_sendImm(single);
    SendImmediatePackage();
}

// Used in both directions: a client reports its own state, and OnPlayerReadyHost passes a state on
// to the clients.
void net_sendPlayerReady(int16_t player, bool ready)
{
    net_sendImm(Msg<NETMSG_PLAYERREADY>{.player = player, .ready = ready ? 1 : 0});
    SendImmediatePackage();
}

void net_sendRequestStartSession(const char* mapFile)
{
    Msg<NETMSG_REQUESTSTARTSESSION> request;
    // A null pointer becomes an empty name, and a long one is cut to 255 characters. The host
    // refuses an empty name and drops the client that sent it.
    std::snprintf(reinterpret_cast<char*>(request.mapFile.data()), request.mapFile.size(), "%s", mapFile ? mapFile : "");
    net_sendImm(request);
    SendImmediatePackage();
}
