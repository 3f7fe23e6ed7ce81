/*
 * Fills the shell's table of network services with small lambdas that forward to the session,
 * message, chat and player code. Each call reads the state of that moment, so roles and player
 * flags may change after installation. Player numbers are range checked before they index the
 * shared table.
 */
#include "net/NetShellServices.h"

#include "net/Chat.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "services/ShellServices.h"

namespace {

bool InTable(int32_t player)
{
    return player >= 0 && player < kMaxPlayers;
}

} // namespace

void net_installShellServices()
{
    ShellNetServices& net = GetShellNet();
    net.isHost = [] { return css_isHost(); };
    net.isClient = [] { return css_isClient(); };
    net.queued = []() -> NetMsgSink& { return net_queuedSink(); };
    net.immediate = []() -> NetMsgSink& { return net_immediateSink(); };
    net.sendImmediatePackage = [] { SendImmediatePackage(); };
    net.poll = [] { return css_poll() ? int32_t{1} : int32_t{0}; };
    net.processIncoming = [](bool one) { return static_cast<int32_t>(net_processIncoming(one)); };
    net.chatAddInfo = [](const char* text) { chat_addInfo(text); };
    // A number outside 0-7 is answered with false, as for a player who is not there.
    net.isPlayerActive = [](int32_t player) { return InTable(player) && gPlayers[player].bUsed != 0; };
    net.isPlayerReady = [](int32_t player) { return InTable(player) && gPlayers[player].bClientReady != 0; };
    net.setPlayerReady = [](int32_t player, bool ready) {
        if (InTable(player))
            gPlayers[player].bClientReady = ready ? 1 : 0;
    };
    // Gives 0 while sThisPlayer names no table entry, whereas an untouched record holds party 1.
    net.localParty = [] { return InTable(sThisPlayer) ? gPlayers[sThisPlayer].sParty : int16_t{0}; };
    // The object model decides by these who records its changes and who waits for the host's.
    net_installServices([] { return css_isHost() || css_isClient(); });
}
