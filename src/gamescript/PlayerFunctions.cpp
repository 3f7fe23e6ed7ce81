// Script functions of the session's players, the scripts' own network messages, events between
// scripts and the shell, and the chat log.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/SessionFunctions.h"
#include "gamescript/SessionLocal.h"

#include "app/EventDispatcher.h"
#include "app/Log.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/csb.h"
#include "net/Chat.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

namespace {

// Package frame bytes around every message: 30 with its tick, and the closing 31.
constexpr int32_t kPackageFrameBytes = 2 + 4 + 2;
// Id, sender, receiver and length before the data of a custom message.
constexpr int32_t kCustomHeadBytes = 8;

bool NoArgs(int16_t kind, CScriptContext* context, CScriptLine* line, bool& answer)
{
    return GameScriptPrelude(kind, context, line, "()", {""}, answer);
}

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

} // namespace

bool gsf_game_getPlayers(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    // A record counts while its player is connected and takes part.
    int32_t players = 0;
    for (const PlayerRecord& p : gPlayers)
        players += p.bUsed && p.bInGame ? 1 : 0;
    line->setResultLong(players);
    return true;
}

bool gsf_game_getPlayerId(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    line->setResultLong(sThisPlayer);
    return true;
}

bool gsf_game_getSessionClientNo(CScriptValue* object, CScriptContext* context, CScriptLine* line,
                                 int16_t kind)
{
    return gsf_game_getPlayerId(object, context, line, kind);
}

bool gsf_game_isSessionClient(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    line->setResultLong(css_isClient() ? 1 : 0);
    return true;
}

bool gsf_game_setPlayerParty(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sPlayerId, sParty)", {"*,*"}, answer))
        return answer;
    line->setResultLong(1);
    const int32_t id = ScriptArgLong(line, 0);
    const int32_t party = ScriptArgLong(line, 1);
    if (!IsPlayer(id) || !IsParty("game::setPlayerParty", party))
        return true;
    gPlayers[id].sParty = static_cast<int16_t>(party);
    AnnounceRecord(id);
    return true;
}

bool gsf_game_getPlayerParty(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sPlayerId)", {"*"}, answer))
        return answer;
    const int32_t id = ScriptArgLong(line, 0);
    line->setResultLong(IsPlayer(id) ? gPlayers[id].sParty : 0);
    return true;
}

bool gsf_game_setPlayerName(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sPlayerId, strName)", {"*,*"}, answer))
        return answer;
    line->setResultLong(1);
    const int32_t id = ScriptArgLong(line, 0);
    if (!IsPlayer(id))
        return true;
    const char* name = ScriptArgText(line, 1);
    CopyCutText("game::setPlayerName", "player name", name ? name : "", gPlayers[id].strName,
                sizeof gPlayers[id].strName);
    AnnounceRecord(id);
    return true;
}

bool gsf_client_setParty(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sClientNo,sParty)", {"*,*"}, answer))
        return answer;
    line->setResultLong(1);
    const int32_t id = ScriptArgLong(line, 0);
    const int32_t party = ScriptArgLong(line, 1);
    if (!css_isInSession() || !IsPlayer(id) || !IsParty("client::setParty", party))
        return true;
    gPlayers[id].sParty = static_cast<int16_t>(party);
    SendPlayerInfo();
    return true;
}

bool gsf_game_netSendCustom(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(
            kind, context, line,
            "(sbMsg[,sToPlayer=-1])\t\t// clients can only send to hosts, hosts can send to specific "
            "players or to all (-1)",
            {"serialbuffer&,*", "serialbuffer&"}, answer))
        return answer;
    auto* variable = dynamic_cast<CScriptSerialBuffer*>(ScriptArgVariable(line, 0));
    const km::csb* buffer = variable ? variable->getBuffer() : nullptr;
    if (!buffer) {
        line->setResultLong(0);
        return true;
    }
    line->setResultLong(1);
    if (!css_isInSession())
        return true;
    const int32_t n = buffer->getPos();
    // The whole message goes in one package or not at all.
    if (n < 0 || n + kCustomHeadBytes + kPackageFrameBytes > kPackageBufferSize) {
        log_printf(
            "[E] game::netSendCustom: a message of %d bytes does not fit a package (at most %d), nothing "
            "sent\n",
            n, kPackageBufferSize - kPackageFrameBytes - kCustomHeadBytes);
        line->setResultLong(0);
        return true;
    }
    const int16_t receiver =
        line->getParamCount() > 1 ? static_cast<int16_t>(ScriptArgLong(line, 1)) : int16_t(-1);
    net_setImmMsgLength(static_cast<int16_t>(n + kCustomHeadBytes));
    net_writeImmShort(NETMSG_CUSTOM);
    net_writeImmShort(sThisPlayer);
    net_writeImmShort(receiver);
    net_writeImmShort(static_cast<int16_t>(n));
    if (n > 0)
        net_writeImmData(n, buffer->getBuffer());
    SendImmediatePackage();
    return true;
}

bool gsf_game_hostSendCustom(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(
            kind, context, line,
            "(sMsg,sParty,sParam)\t\t// clients can only send to hosts, hosts can send to specific "
            "players or to all (-1)",
            {"*,*,*"}, answer))
        return answer;
    line->setResultLong(0);
    if (!css_isHost())
        return true;
    // Receivers read a custom message as sender, receiver, length and that many bytes: sParam
    // travels as two bytes of data, so every receiver finds the message whole.
    uint8_t param[2];
    km::bytes::putI16(param, static_cast<int16_t>(ScriptArgLong(line, 2)));
    net_setMsgLength(static_cast<int16_t>(kCustomHeadBytes + sizeof param));
    net_writeShort(NETMSG_CUSTOM);
    net_writeShort(static_cast<int16_t>(ScriptArgLong(line, 0)));
    net_writeShort(static_cast<int16_t>(ScriptArgLong(line, 1)));
    net_writeShort(static_cast<int16_t>(sizeof param));
    net_writeData(static_cast<int32_t>(sizeof param), param);
    SendPackage(-1);
    return true;
}

bool gsf_game_netSetLatency(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(lLatencyMs)", {"*"}, answer))
        return answer;
    gNetClientLatency = ScriptArgLong(line, 0);
    line->setResultLong(1);
    return true;
}

bool gsf_msg_send(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sMsgChannel, sMsg)", {"*,*"}, answer))
        return answer;
    const auto channel = static_cast<int16_t>(ScriptArgLong(line, 0));
    line->setResultLong(GetEventDispatcher().sendInts(channel, ScriptArgLong(line, 1), 0, 0));
    return true;
}

bool gsf_msg_post(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sMsgChannel, sMsg)", {"*,*"}, answer))
        return answer;
    const auto channel = static_cast<int16_t>(ScriptArgLong(line, 0));
    GetEventDispatcher().postInts(channel, ScriptArgLong(line, 1), 0, 0);
    line->setResultLong(0);
    return true;
}

bool gsf_chat_addMsg(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(string)", {"string"}, answer))
        return answer;
    const char* text = ScriptArgText(line, 0);
    chat_addMsg(-1, text ? text : "");
    line->setResultLong(1);
    return true;
}

bool gsf_chat_clear(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    chat_getInput().clear();
    line->setResultLong(1);
    return true;
}

bool gsf_chat_setScrollTimerDelay(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(lMs)", {"*"}, answer))
        return answer;
    chat_setScrollTimerDelay(ScriptArgLong(line, 0));
    line->setResultLong(1);
    return true;
}
