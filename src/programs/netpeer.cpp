// netpeer: a headless session peer for trying the network layer by hand and in end-to-end tests:
// hosts a session, joins one and takes part in its lobby, or queries a host for its session.
#include "net/Chat.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

volatile std::sig_atomic_t g_stop = 0;
std::mutex g_outputLock;

void OnSignal(int)
{
    g_stop = 1;
}

void Print(const char* text)
{
    std::lock_guard<std::mutex> lock(g_outputLock);
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void Usage()
{
    std::fprintf(stderr,
                 "usage: netpeer host [--name NAME] [--max PLAYERS] [--port TCP] [--udp UDP] [--dedicated]\n"
                 "                    [--levels LEVEL,...]\n"
                 "       netpeer join HOST:PORT [--wait MS] [--name NAME] [--ready] [--say TEXT] [--start LEVEL]\n"
                 "                    [--players N] [--levels LEVEL,...]\n"
                 "       netpeer query HOST:UDPPORT [--wait MS]\n"
                 "A joined peer acts (--ready, --say, --start) once the session holds N players (--players).\n");
}

struct Options
{
    std::string mode;
    std::string address;
    std::string name;
    int32_t maxPlayers = 8;
    bool dedicated = false;
    bool ready = false;
    std::string say;
    std::string start;
    int32_t players = 0;
    std::string levels = "demo";
    int32_t port = 0;
    int32_t udp = 0;
    int32_t waitMs = 5000;
};

bool ParseNumber(const char* text, int32_t low, int32_t high, int32_t& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!end || *end || value < low || value > high)
        return false;
    out = static_cast<int32_t>(value);
    return true;
}

bool ParseOptions(int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.mode = argv[1];
    int i = 2;
    if (o.mode == "join" || o.mode == "query") {
        if (argc < 3)
            return false;
        o.address = argv[i++];
    } else if (o.mode != "host") {
        return false;
    }
    for (; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--dedicated" || key == "--ready") {
            (key == "--ready" ? o.ready : o.dedicated) = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        bool ok = true;
        if (key == "--name")
            o.name = value;
        else if (key == "--max")
            ok = ParseNumber(value, 2, kMaxPlayers, o.maxPlayers);
        else if (key == "--port")
            ok = ParseNumber(value, 0, 65535, o.port);
        else if (key == "--udp")
            ok = ParseNumber(value, 0, 65535, o.udp);
        else if (key == "--wait")
            ok = ParseNumber(value, 0, 600000, o.waitMs);
        else if (key == "--say")
            o.say = value;
        else if (key == "--start")
            o.start = value;
        else if (key == "--players")
            ok = ParseNumber(value, 0, kMaxPlayers, o.players);
        else if (key == "--levels")
            o.levels = value;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "netpeer: bad option %s %s\n", key.c_str(), value);
            return false;
        }
    }
    if (o.mode == "host" && o.name.empty())
        o.name = "demo";
    return true;
}

// HOST:PORT with a port of 1-65535.
bool SplitAddress(const std::string& address, std::string& host, int32_t& port)
{
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = address.substr(0, colon);
    return ParseNumber(address.c_str() + colon + 1, 1, 65535, port);
}

int32_t UsedPlayers()
{
    int32_t n = 0;
    for (const PlayerRecord& p : gPlayers)
        n += p.bUsed != 0;
    return n;
}

// The table as one line, printed whenever it changes.
void PrintPlayerTable()
{
    static std::string last;
    std::string line = "players:";
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        if (!gPlayers[i].bUsed)
            continue;
        char entry[64];
        std::snprintf(entry, sizeof entry, " %d:'%.*s'%s", i, static_cast<int>(kPlayerNameSize), gPlayers[i].strName,
                      gPlayers[i].bReady ? "(ready)" : "");
        line += entry;
    }
    line += "\n";
    if (line != last) {
        last = line;
        Print(line.c_str());
    }
}

// What a joined peer does once the session holds the players it waits for.
struct Actions
{
    const Options* options = nullptr;
    bool done = false;

    void step()
    {
        if (done || !options || !css_isClient() || sThisPlayer < 0 || UsedPlayers() < options->players)
            return;
        // The host has taken the name when it shows in the table.
        if (!options->name.empty() && options->name != gPlayers[sThisPlayer].strName)
            return;
        done = true;
        if (options->ready)
            net_sendPlayerReady(sThisPlayer, true);
        if (!options->say.empty()) {
            gChatMode = 2;
            chat_getInput().setText(options->say);
            chat_send();
            chat_getInput().clear();
            gChatMode = 0;
        }
        if (!options->start.empty())
            net_sendRequestStartSession(options->start.c_str());
    }
};

// One frame of the session: receive, execute, send; then wait on the sockets instead of sleeping.
void RunFrames(Actions* actions = nullptr)
{
    while (!g_stop && css_isInSession()) {
        while (css_poll()) {
        }
        net_processIncoming(false);
        if (actions)
            actions->step();
        SendImmediatePackage();
        if (css_isHost())
            SendPackage(-1);
        CCSSession* session = css_getSession(0);
        if (!session || !session->tcpSocket() || !session->tcpSocket()->isOpen())
            break;
        CSocket::waitReadable({session->tcpSocket()}, 100);
    }
}

void InstallLobby(const Options& o)
{
    static std::string levels;
    levels = "," + o.levels + ",";
    LobbyHooks lobby;
    lobby.isListedLevel = [](const char* file) { return levels.find("," + std::string(file) + ",") != std::string::npos; };
    lobby.postStartSession = [](const char* file, const char* name) {
        char line[600];
        if (css_isHost())
            std::snprintf(line, sizeof line, "start event: 1 '%s' '%s'\n", file, name);
        else
            std::snprintf(line, sizeof line, "NETMSG_STARTSESSION '%s' '%s'\n", file, name);
        Print(line);
    };
    lobby.playerTableChanged = [] { PrintPlayerTable(); };
    SetLobbyHooks(lobby);
    ChatHooks chat;
    chat.lineAdded = [](const char* line) {
        std::string text = "chat: ";
        text += line;
        Print(text.c_str());
    };
    SetChatHooks(chat);
}

int Host(const Options& o)
{
    gPortSession = o.port;
    gPortUdp = o.udp;
    // The table holds the host as well: the session's maximum counts the clients.
    if (!css_hostSession(-1, o.name.c_str(), static_cast<int16_t>(o.maxPlayers - 1)))
        return 1;
    CCSSession* session = css_getSession(0);
    char line[256];
    std::snprintf(line, sizeof line, "hosting '%s' on tcp %d udp %d\n", o.name.c_str(), session->getPort(),
                  session->udpPort());
    Print(line);
    RunFrames();
    css_leaveSession();
    return 0;
}

int Join(const Options& o)
{
    std::string host;
    int32_t port = 0;
    if (!SplitAddress(o.address, host, port)) {
        std::fprintf(stderr, "netpeer: '%s' is not HOST:PORT\n", o.address.c_str());
        return 2;
    }
    if (!css_joinSession(host.c_str(), port, o.waitMs))
        return 1;
    if (!o.name.empty()) {
        std::snprintf(gPlayers[sThisPlayer].strName, kPlayerNameSize, "%s", o.name.c_str());
        net_sendSinglePlayer(sThisPlayer);
    }
    Actions actions;
    actions.options = &o;
    RunFrames(&actions);
    Print("session ended\n");
    css_leaveSession();
    return 0;
}

int Query(const Options& o)
{
    CCSSession* session = css_getSession(0);
    if (!session || !session->udpListener_start(0)) {
        std::fprintf(stderr, "netpeer: %s\n", session ? session->get() : "no session");
        return 1;
    }
    if (!session->querySessions_start(o.address.c_str(), kSessionVersionTag)) {
        std::fprintf(stderr, "netpeer: %s\n", session->get());
        css_leaveSession();
        return 1;
    }
    // The listener thread collects the answers; stop at the first one or when the wait is over.
    for (int32_t waited = 0; waited < o.waitMs && session->querySessions_getCount() == 0 && !g_stop; waited += 10)
        NetSleepMs(10);
    const int32_t count = session->querySessions_getCount();
    for (int32_t i = 0; i < count; ++i) {
        FoundSession entry;
        if (!session->querySessions_get(i, entry))
            continue;
        char line[256];
        std::snprintf(line, sizeof line, "%s %d/%d v%d port %d\n", entry.strSessionName, entry.lConnectedClients,
                      entry.lMaxClients, entry.lVersion, entry.lPortNo);
        Print(line);
    }
    css_leaveSession();
    return count > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    NetShellHooks hooks;
    hooks.gameLog = [](const char* text) { Print(text); };
    static bool dedicated = false;
    dedicated = options.dedicated;
    hooks.isDedicated = [] { return dedicated; };
    hooks.showProgressText = [](const char* text) {
        std::string line = "status: ";
        line += text;
        Print(line.c_str());
    };
    SetNetShellHooks(hooks);
    InstallLobby(options);
    if (options.mode == "host")
        return Host(options);
    if (options.mode == "join")
        return Join(options);
    return Query(options);
}
