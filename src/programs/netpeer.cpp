// netpeer: a headless session peer for trying the network layer by hand and in end-to-end tests:
// hosts a session, joins one and takes part in its lobby, or queries a host for its session.
#include "net/Chat.h"
#include "net/Lobby.h"
#include "net/NetExecute.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "net/Socket.h"
#include "kmgen_lib/ProjectRand.h"
#include "platform/Sockets.h"
#include "services/NetMsgIds.h"
#include "programs/ToolMain.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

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
                 "                    [--players N] [--levels LEVEL,...] [--exit-after SECONDS]\n"
                 "                    [--level-say TEXT] [--world-hostile CASE]\n"
                 "       netpeer query HOST:UDPPORT [--wait MS]\n"
                 "       netpeer hostile HOST:PORT [--count N] [--every MS] [--seed N] [--wait MS]\n"
                 "A joined peer acts (--ready, --say, --start) once the session holds N players (--players),\n"
                 "and leaves the session when it ends or after --exit-after seconds.\n"
                 "A hostile peer connects N times, each time sends one package against the rules (picked by the\n"
                 "seed) and reports whether the host dropped it. A joined peer with --world-hostile sends one\n"
                 "world request against the rules (CASE modulo 5 picks which) once the level runs, and\n"
                 "reports what the host did with it.\n");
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
    std::string levelSay;
    int32_t worldHostileCase = -1; // -1: a well-behaved peer
    int32_t players = 0;
    std::string levels = "demo";
    int32_t port = 0;
    int32_t udp = 0;
    int32_t waitMs = 5000;
    int32_t count = 1;
    int32_t everyMs = 0;
    int32_t seed = 1;
    int32_t exitAfterSeconds = 0; // 0: stay until the session ends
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
    if (o.mode == "join" || o.mode == "query" || o.mode == "hostile") {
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
        else if (key == "--count")
            ok = ParseNumber(value, 1, 1000000, o.count);
        else if (key == "--every")
            ok = ParseNumber(value, 0, 600000, o.everyMs);
        else if (key == "--seed")
            ok = ParseNumber(value, 0, 0x7FFFFFFF, o.seed);
        else if (key == "--level-say" && o.mode == "join")
            o.levelSay = value;
        else if (key == "--world-hostile" && o.mode == "join")
            ok = ParseNumber(value, 0, 0x7FFFFFFF, o.worldHostileCase);
        else if (key == "--exit-after" && o.mode == "join")
            ok = ParseNumber(value, 1, 86400, o.exitAfterSeconds);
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

// Packages a host must refuse: each drops the connection that sent it, and only that one. A
// broken package is refused by the package check (an "[E] connection N dropped" line), a broken
// frame by the socket ("socket N lost").
struct HostilePackage
{
    const char* name;
    std::vector<uint8_t> bytes; // what goes on the wire, frames and all
};

class WireBytes
{
public:
    WireBytes& i16(int32_t v) { return put(static_cast<uint32_t>(v), 2); }
    WireBytes& i32(int32_t v) { return put(static_cast<uint32_t>(v), 4); }
    WireBytes& fill(size_t n)
    {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    WireBytes& begin(int32_t tick) { return i16(30).i32(tick); }
    WireBytes& end() { return i16(31); }
    // The payload in frames of a marker, a 16-bit length and at most `piece` bytes each.
    std::vector<uint8_t> framed(size_t piece = 0xFFFF) const
    {
        std::vector<uint8_t> wire;
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            wire.insert(wire.end(), {kFrameMarker, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
            wire.insert(wire.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
        }
        return wire;
    }
    std::vector<uint8_t> bytes;

private:
    WireBytes& put(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
};

// World requests a host must not carry out, sent from inside a running level by a client it took
// in. All but the last drop the sender: they act in another player's name, for an object number
// no object can have, or break their own length. The last is a message only clients take (the
// host's order to delete every object): a host skips it and keeps the client.
struct WorldHostile
{
    HostilePackage package;
    bool dropped; // what the host must do with the sender
};

std::vector<WorldHostile> WorldHostilePackages(int16_t self)
{
    const int16_t other = self == 1 ? 2 : 1;
    auto package = [](const WireBytes& messages) {
        WireBytes p;
        p.begin(0).bytes.insert(p.bytes.end(), messages.bytes.begin(), messages.bytes.end());
        return p.end().framed();
    };
    return {
        {{"a move in another player's name",
          package(WireBytes().i16(NETMSG_ITIF_NEWDESTINATION).i16(other).i32(0).i16(500).i16(500))},
         true},
        {{"an upgrade of object 9000", package(WireBytes().i16(NETMSG_UPGRADEUPGRADESLOT).i16(9000).i32(1).i16(0))},
         true},
        {{"a selection of negative length", package(WireBytes().i16(NETMSG_CLIENTPRESELECT).i16(self).i16(-1))}, true},
        {{"a selection past the package end",
          package(WireBytes().i16(NETMSG_CLIENTPRESELECT).i16(self).i16(3000))},
         true},
        {{"a client's order to delete every object", package(WireBytes().i16(NETMSG_DELETEALLOBJECTS))}, false},
    };
}

// What a joined peer does once the session holds the players it waits for, and once its level runs.
struct Actions
{
    const Options* options = nullptr;
    bool done = false;
    bool startRequested = false;
    bool inLevel = false;
    bool levelDone = false;
    // The world request sent against the rules and what the host must do about it; a peer the
    // host has not dropped within the wait (--wait) was kept.
    std::chrono::steady_clock::time_point hostileSentAt{};
    const char* hostileName = nullptr;
    bool hostileDropped = true;

    void step()
    {
        if (inLevel)
            levelStep();
        if (done || !options || !css_isClient() || sThisPlayer < 0 || UsedPlayers() < options->players)
            return;
        // The host has taken the name when it shows in the table.
        if (!options->name.empty() && options->name != gPlayers[sThisPlayer].strName)
            return;
        done = true;
        if (options->ready)
            net_sendPlayerReady(sThisPlayer, true);
        if (!options->say.empty())
            say(options->say);
        if (!options->start.empty()) {
            net_sendRequestStartSession(options->start.c_str());
            startRequested = true;
        }
    }

    void levelStep()
    {
        if (levelDone || !options || sThisPlayer < 0)
            return;
        levelDone = true;
        if (!options->levelSay.empty())
            say(options->levelSay);
        if (options->worldHostileCase >= 0)
            sendWorldHostile();
    }

    static void say(const std::string& text)
    {
        gChatMode = 2;
        chat_getInput().setText(text);
        chat_send();
        chat_getInput().clear();
        gChatMode = 0;
    }

    void sendWorldHostile()
    {
        const std::vector<WorldHostile> cases = WorldHostilePackages(sThisPlayer);
        const WorldHostile& pick = cases[static_cast<size_t>(options->worldHostileCase) % cases.size()];
        CCSSession* session = css_getSession(0);
        if (!session || !session->tcpSocket())
            return;
        // What this peer queued before goes first: the request must not land inside a package.
        SendImmediatePackage();
        int error = 0;
        platform::SocketSend(session->tcpSocket()->nativeHandle(), pick.package.bytes.data(),
                             pick.package.bytes.size(), error);
        hostileName = pick.package.name;
        hostileDropped = pick.dropped;
        hostileSentAt = std::chrono::steady_clock::now();
    }

    // The verdict on the world request once the host dropped this peer or the wait is over.
    void judgeWorldHostile(bool closed)
    {
        if (!hostileName)
            return;
        const bool waited =
            std::chrono::steady_clock::now() - hostileSentAt >= std::chrono::milliseconds(options->waitMs);
        if (!closed && !waited && !g_stop)
            return;
        char line[160];
        if (closed)
            std::snprintf(line, sizeof line, "hostile: %s: %s\n", hostileName,
                          hostileDropped ? "dropped" : "dropped, though a host skips it");
        else if (!waited)
            std::snprintf(line, sizeof line, "hostile: %s: told to leave before the host answered\n", hostileName);
        else
            std::snprintf(line, sizeof line, "hostile: %s: %s\n", hostileName, hostileDropped ? "kept" : "ignored");
        Print(line);
        hostileName = nullptr;
    }
};

// True once a start of the session was announced to this peer.
bool g_sessionStarted = false;

// One frame of the session: receive, execute, send; then wait on the sockets instead of sleeping.
// With a time limit (seconds > 0) the frames end when it has passed.
void RunFrames(Actions* actions = nullptr, int32_t seconds = 0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!g_stop && css_isInSession() && (seconds <= 0 || std::chrono::steady_clock::now() < until)) {
        while (css_poll()) {
        }
        net_processIncoming(false);
        if (gNetLevelStarted) {
            gNetLevelStarted = false;
            Print("NETMSG_STARTLEVEL: the level starts\n");
            // This peer keeps no game clock: the host's packages of the level, each due at a tick
            // of it, run as they come instead of waiting for a tick that never arrives here.
            gHoldBack = false;
            if (actions)
                actions->inLevel = true;
        }
        if (actions) {
            actions->step();
            actions->judgeWorldHostile(false);
        }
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
        g_sessionStarted = true;
        Print(line);
    };
    lobby.playerTableChanged = [] { PrintPlayerTable(); };
    SetLobbyHooks(lobby);
    ChatHooks chat;
    chat.lineAdded = [](const char* line) {
        // A chat line starts with the colour code of the game's chat window (a backslash and the
        // party's digit): not for a terminal.
        std::string text = line;
        if (text.size() >= 2 && text[0] == '\\' && std::isdigit(static_cast<unsigned char>(text[1])))
            text.erase(0, 2);
        Print(("chat: " + text).c_str());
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
    // The host's own entry of the table is named for the session it hosts.
    std::snprintf(gPlayers[0].strName, kPlayerNameSize, "%s", o.name.c_str());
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
    char line[320];
    std::snprintf(line, sizeof line, "joining %s:%d, waiting up to %d ms for a player number\n", host.c_str(), port,
                  o.waitMs);
    Print(line);
    // Asked to stop while it still waits for its number, the peer gives up instead of taking part.
    if (!css_joinSession(host.c_str(), port, o.waitMs, [] { return g_stop != 0; })) {
        // A full session takes the connection but never gives it a player number.
        if (!g_stop)
            std::fprintf(stderr,
                         "netpeer: %s gave this peer no player number within %d ms: its session is full, or no "
                         "session host answers there\n",
                         o.address.c_str(), o.waitMs);
        return 1;
    }
    if (!o.name.empty()) {
        std::snprintf(gPlayers[sThisPlayer].strName, kPlayerNameSize, "%s", o.name.c_str());
        net_sendSinglePlayer(sThisPlayer);
    }
    Actions actions;
    actions.options = &o;
    RunFrames(&actions, o.exitAfterSeconds);
    const bool ended = !css_isInSession() || !css_getSession(0) || !css_getSession(0)->tcpSocket() ||
                       !css_getSession(0)->tcpSocket()->isOpen();
    actions.judgeWorldHostile(ended);
    Print(ended ? "session ended\n" : "session left\n");
    css_leaveSession();
    // A host drops a peer whose request it refuses: the reason stays in the host's log.
    if (ended && actions.startRequested && !g_sessionStarted) {
        std::fprintf(stderr,
                     "netpeer: the host closed the connection after the request to start '%s': a host drops the "
                     "peer whose request it refuses (a level it does not list, for example)\n",
                     o.start.c_str());
        return 1;
    }
    return 0;
}

std::vector<HostilePackage> HostilePackages()
{
    WireBytes oversized;
    oversized.begin(1);
    for (int i = 0; i < 8200; ++i)
        oversized.i16(0x0999);
    oversized.end();
    const std::string foreign = "GET / HTTP/1.0\r\n\r\n";
    return {
        {"negative length", WireBytes().begin(3).i16(17).fill(4).i16(-1).end().framed()},
        {"length past the package", WireBytes().begin(3).i16(17).fill(4).i16(20000).end().framed()},
        {"no opening message", WireBytes().i16(58).i16(1).end().framed()},
        {"bytes after the closing message", WireBytes().begin(1).end().i16(0x1234).framed()},
        {"package over 16384 bytes", oversized.framed(8000)},
        {"frame over 16384 bytes", oversized.framed()},
        {"foreign bytes", std::vector<uint8_t>(foreign.begin(), foreign.end())},
    };
}

// Waits until the socket is closed by the other side or the time is over; frames are read and
// counted meanwhile. True when it was closed.
bool WaitForClose(CSocket& socket, int32_t waitMs, int32_t& frames)
{
    for (int32_t waited = 0; waited < waitMs && !g_stop; waited += 50) {
        if (!socket.isOpen())
            return true;
        CSocket::waitReadable({&socket}, 50);
        frames += socket.receiveFrames([](int32_t, const uint8_t*, int32_t) { return true; }, 1 << 20);
    }
    return !socket.isOpen();
}

int Hostile(const Options& o)
{
    std::string host;
    int32_t port = 0;
    if (!SplitAddress(o.address, host, port)) {
        std::fprintf(stderr, "netpeer: '%s' is not HOST:PORT\n", o.address.c_str());
        return 2;
    }
    const std::vector<HostilePackage> packages = HostilePackages();
    km::ProjectSeedRand(static_cast<uint32_t>(o.seed));
    int32_t sent = 0, dropped = 0, full = 0;
    for (int32_t round = 0; round < o.count && !g_stop; ++round) {
        if (round > 0)
            NetSleepMs(static_cast<uint32_t>(o.everyMs));
        const HostilePackage& package = packages[static_cast<size_t>(km::ProjectRand()) % packages.size()];
        CSocket socket;
        if (!socket.connect(host.c_str(), port, -1)) {
            std::fprintf(stderr, "netpeer: cannot connect to %s\n", o.address.c_str());
            return 1;
        }
        // The host greets a connection it takes with its player number; a full host lets it wait.
        int32_t frames = 0;
        for (int32_t waited = 0; frames == 0 && socket.isOpen() && waited < o.waitMs && !g_stop; waited += 50) {
            CSocket::waitReadable({&socket}, 50);
            frames += socket.receiveFrames([](int32_t, const uint8_t*, int32_t) { return true; }, 1 << 20);
        }
        char line[160];
        if (frames == 0) {
            ++full;
            std::snprintf(line, sizeof line, "hostile: not taken in, nothing sent\n");
            Print(line);
            continue;
        }
        int error = 0;
        platform::SocketSend(socket.nativeHandle(), package.bytes.data(), package.bytes.size(), error);
        ++sent;
        const bool closed = WaitForClose(socket, o.waitMs, frames);
        dropped += closed ? 1 : 0;
        std::snprintf(line, sizeof line, "hostile: %s: %s\n", package.name, closed ? "dropped" : "kept");
        Print(line);
    }
    char line[160];
    std::snprintf(line, sizeof line, "hostile: %d sent, %d dropped, %d not taken in\n", sent, dropped, full);
    Print(line);
    return dropped == sent ? 0 : 1;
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

static int ProgramMain(int argc, char** argv)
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
    if (options.mode == "hostile")
        return Hostile(options);
    return Query(options);
}

int main(int argc, char** argv)
{
    return RunToolMain("netpeer", [&] { return ProgramMain(argc, argv); });
}
