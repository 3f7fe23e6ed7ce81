// Script functions of the session's players, the scripts' own network messages, events between
// scripts and the shell, and the chat log.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/SessionFunctions.h"
#include "gamescript/SessionLocal.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/csb.h"
#include "net/Chat.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include <optional>

namespace {

// Package frame bytes around every message: 30 with its tick, and the closing 31.
constexpr int32_t kPackageFrameBytes = 2 + 4 + 2;
// Id, sender, receiver and length before the data of a custom message.
constexpr int32_t kCustomHeadBytes = 8;

bool IsPlayer(int32_t id)
{
    return id >= 0 && id < kMaxPlayers;
}

// Parties a record may hold; the host drops a client that names any other.
bool IsParty(const char* function, int32_t party)
{
    if (party >= 0 && party < kMaxParties)
        return true;
    log_printf("[W] %s: party %d is no party (0-%d), nothing changed\n", function, party, kMaxParties - 1);
    return false;
}

// After a change of one record: a client tells the host its own record (the host would drop a
// client that sent another player's), the host sends everybody the whole table.
void AnnounceRecord(int32_t id)
{
    if (!css_isInSession())
        return;
    if (css_isHost())
        SendPlayerInfo();
    else if (id == sThisPlayer)
        net_sendSinglePlayer(static_cast<int16_t>(id));
}

int32_t Players()
{
    // A record counts while its player is connected and takes part.
    int32_t players = 0;
    for (const PlayerRecord& p : gPlayers)
        players += p.bUsed && p.bInGame ? 1 : 0;
    return players;
}

int32_t PlayerId()
{
    return sThisPlayer;
}

int32_t IsSessionClient()
{
    return css_isClient() ? 1 : 0;
}

int32_t SetPlayerParty(int32_t id, int32_t party)
{
    if (!IsPlayer(id) || !IsParty("game::setPlayerParty", party))
        return 1;
    gPlayers[id].sParty = static_cast<int16_t>(party);
    AnnounceRecord(id);
    return 1;
}

int32_t PlayerParty(int32_t id)
{
    return IsPlayer(id) ? gPlayers[id].sParty : 0;
}

int32_t SetPlayerName(int32_t id, const char* name)
{
    if (!IsPlayer(id))
        return 1;
    CopyCutText("game::setPlayerName", "player name", name ? name : "", gPlayers[id].strName,
                sizeof gPlayers[id].strName);
    AnnounceRecord(id);
    return 1;
}

int32_t SetClientParty(int32_t id, int32_t party)
{
    if (!css_isInSession() || !IsPlayer(id) || !IsParty("client::setParty", party))
        return 1;
    gPlayers[id].sParty = static_cast<int16_t>(party);
    SendPlayerInfo();
    return 1;
}

int32_t NetSendCustom(CScriptSerialBuffer* variable, std::optional<int32_t> toPlayer)
{
    const km::csb* buffer = variable ? variable->getBuffer() : nullptr;
    if (!buffer)
        return 0;
    if (!css_isInSession())
        return 1;
    const int32_t n = buffer->getPos();
    // The whole message goes in one package or not at all.
    if (n < 0 || n + kCustomHeadBytes + kPackageFrameBytes > kPackageBufferSize) {
        log_printf(
            "[E] game::netSendCustom: a message of %d bytes does not fit a package (at most %d), nothing "
            "sent\n",
            n, kPackageBufferSize - kPackageFrameBytes - kCustomHeadBytes);
        return 0;
    }
    const auto receiver = static_cast<int16_t>(toPlayer.value_or(-1));
    net_sendImm(NetMsg<NETMSG_CUSTOM>{
        .sender = sThisPlayer, .receiver = receiver, .data = {buffer->getBuffer(), static_cast<size_t>(n)}});
    SendImmediatePackage();
    return 1;
}

int32_t HostSendCustom(int32_t message, int32_t party, int32_t parameter)
{
    if (!css_isHost())
        return 0;
    // Receivers read a custom message as sender, receiver, length and that many bytes: sParam
    // travels as two bytes of data, so every receiver finds the message whole.
    uint8_t param[2];
    km::bytes::putI16(param, static_cast<int16_t>(parameter));
    net_send(NetMsg<NETMSG_CUSTOM>{
        .sender = static_cast<int16_t>(message), .receiver = static_cast<int16_t>(party), .data = param});
    SendPackage(-1);
    return 0;
}

int32_t SetLatency(int32_t ms)
{
    gNetClientLatency = ms;
    return 1;
}

int32_t SendMessage(int32_t channel, int32_t message)
{
    return GetEventDispatcher().sendInts(static_cast<int16_t>(channel), message, 0, 0);
}

int32_t PostMessage(int32_t channel, int32_t message)
{
    GetEventDispatcher().postInts(static_cast<int16_t>(channel), message, 0, 0);
    return 0;
}

int32_t AddChatMessage(const char* text)
{
    chat_addMsg(-1, text ? text : "");
    return 1;
}

int32_t ClearChat()
{
    chat_getInput().clear();
    return 1;
}

int32_t SetChatScrollDelay(int32_t ms)
{
    chat_setScrollTimerDelay(ms);
    return 1;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_game_getPlayers, Players, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getPlayerId, PlayerId, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getSessionClientNo, PlayerId, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_isSessionClient, IsSessionClient, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_setPlayerParty, SetPlayerParty, "(sPlayerId, sParty)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_game_getPlayerParty, PlayerParty, "(sPlayerId)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_setPlayerName, SetPlayerName, "(sPlayerId, strName)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_client_setParty, SetClientParty, "(sClientNo,sParty)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_game_netSendCustom, NetSendCustom,
                     "(sbMsg[,sToPlayer=-1])\t\t// clients can only send to hosts, hosts can send to specific "
                     "players or to all (-1)",
                     "serialbuffer&,*", "serialbuffer&")
GAME_SCRIPT_FUNCTION(gsf_game_hostSendCustom, HostSendCustom,
                     "(sMsg,sParty,sParam)\t\t// clients can only send to hosts, hosts can send to specific "
                     "players or to all (-1)",
                     "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_game_netSetLatency, SetLatency, "(lLatencyMs)", "*")
GAME_SCRIPT_FUNCTION(gsf_msg_send, SendMessage, "(sMsgChannel, sMsg)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_msg_post, PostMessage, "(sMsgChannel, sMsg)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_chat_addMsg, AddChatMessage, "(string)", "string")
GAME_SCRIPT_FUNCTION(gsf_chat_clear, ClearChat, "()", "")
GAME_SCRIPT_FUNCTION(gsf_chat_setScrollTimerDelay, SetChatScrollDelay, "(lMs)", "*")
