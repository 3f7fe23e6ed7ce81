// The session object and the css_ functions around it: hosting, joining, polling and sending.
#include "net/Session.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Replay.h"

#include <algorithm>
#include <cstring>

// Runs one multiplayer session at a time, as host or client, behind global role flags and a player
// table that ties each connection to a record. Hosting or joining creates the session object on
// demand, and leaving deletes it and resets the shared state. Repeated polling then frees players
// who left, takes in new ones, flushes output and passes received frames to the package layer,
// which sends back through the same socket. Socket events return through a listener to the
// lost-connection code, which releases the player at once or after its last packages ran.
bool gIsHost = false;
bool gIsClient = false;
bool gAccepting = false;
int16_t sThisPlayer = -1;
int32_t gPortSession = 0;
int32_t gPortUdp = 0;

namespace {

CCSSession* g_session = nullptr;
// Counts up over the life of the program, not per session, so two sessions created one after the
// other get different uids.
int32_t g_sessionUidCounter = 0;
SessionHooks g_hooks;
// css_poll reads at most this many rounds of one frame buffer per connection before the frame goes on.
constexpr int kPollRoundsPerFrame = 8;
int g_pollRound = 0;
// Host: connections their peers closed while packages they sent before closing still waited to
// run. The player leaves once the last of them ran, so that nothing it said before leaving is lost.
std::vector<int32_t> g_closing;

// Lets the package layer send through the current session without knowing it. css_getSession
// installs this one static object, so the pointer stays valid when sessions are deleted and
// created again.
struct SessionTransport : NetTransport
{
    bool send(const uint8_t* data, int32_t length) override { return css_send(data, length); }
    const char* lastError() const override { return css_getLastError(); }
};
SessionTransport g_transport;

void ClearSendBuffers()
{
    net_resetPackage();
    net_resetImmPackage();
}

} // namespace

void SetSessionHooks(const SessionHooks& hooks)
{
    g_hooks = hooks;
}

int32_t SessionRevision()
{
    return g_hooks.revision ? g_hooks.revision() : 0;
}

bool SessionHasCurrentMap()
{
    return g_hooks.hasCurrentMap && g_hooks.hasCurrentMap();
}

void PostStopSession()
{
    if (g_hooks.postStopSession)
        g_hooks.postStopSession();
}

class CCSSession::Listener : public km::_linkPeer
{
public:
    explicit Listener(CCSSession* session) : m_session(session) {}
    void notify(int32_t code, intptr_t value) override
    {
        // The event's value carries the address of a SocketNotification as an integer, so the cast
        // holds only for senders that pass one.
        m_session->onSocketEvent(code, *reinterpret_cast<const SocketNotification*>(value));
    }

private:
    CCSSession* m_session;
};

CCSSession::CCSSession(int32_t kind) : m_kind(kind), m_listener(std::make_unique<Listener>(this)) {}

CCSSession::~CCSSession()
{
    // The UDP listener is stopped before the socket and the lists are torn down, because its
    // thread answers from this object's fields.
    udpListener_stop();
    session_close();
    querySessions_clear();
    queryHosts_clear();
}

void CCSSession::refreshClientCount()
{
    m_connectedClients = getClientCount();
}

void CCSSession::onSocketEvent(int32_t code, const SocketNotification& note)
{
    refreshClientCount();
    // A played-back stream has no peer whose connection could end.
    if (m_kind != 2)
        css_onSocketEvent(code, note);
}

bool CCSSession::session_create(int32_t port, const char* name, int16_t maxPlayers, int32_t version)
{
    // Only an open socket blocks a new session; one that has closed is simply replaced below.
    if (m_tcp && m_tcp->isOpen()) {
        set("CCSSession::session_create: session already running..");
        return false;
    }
    m_tcp = std::make_unique<CSocket>();
    // The socket's error text is copied into the session before the reset, since it goes away with
    // the socket.
    if (!m_tcp->open(port, -1, SKT_TCPSERVER)) {
        set("CCSSession::session_create: %s", m_tcp->get());
        m_tcp.reset();
        return false;
    }
    km::_linkNode::connect(m_tcp.get(), m_listener.get());
    // The UDP listener thread answers queries from these fields, so they change together under the
    // lock.
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_uid = ++g_sessionUidCounter;
    m_maxPlayers = maxPlayers;
    // Takes the port from the opened socket rather than the argument.
    m_port = m_tcp->getPort();
    m_version = version;
    // Cuts the name to 63 characters, which leaves room for the terminator in the 64-byte field of
    // FoundSession. A null name becomes an empty one.
    m_name = name ? std::string(name).substr(0, kSessionNameSize - 1) : std::string();
    return true;
}

bool CCSSession::session_join(const char* host, int32_t port)
{
    if (m_tcp && m_tcp->isOpen()) {
        set("CCSSession::session_join: session already running..");
        return false;
    }
    m_tcp = newClientSocket();
    if (!m_tcp->connect(host, port, -1)) {
        set("CCSSession::session_join: could not connect to %s:%d: %s", host ? host : "", port, m_tcp->get());
        m_tcp.reset();
        return false;
    }
    km::_linkNode::connect(m_tcp.get(), m_listener.get());
    return true;
}

std::unique_ptr<CSocket> CCSSession::newClientSocket() const
{
    if (m_kind == 1)
        return std::make_unique<CReplaySocket>();
    if (m_kind == 2)
        return std::make_unique<CReplayStream>();
    return std::make_unique<CSocket>();
}

void CCSSession::session_close()
{
    // Destroying the socket ends its connections. The stored count and port are then zeroed so
    // that nothing of the old session is announced.
    m_tcp.reset();
    m_connectedClients = 0;
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_port = 0;
}

int32_t CCSSession::acceptClient()
{
    if (!m_tcp)
        return -1;
    int32_t connection = -1;
    const bool accepted = m_tcp->accept(connection) == 1;
    // The count is refreshed whether or not a connection was taken, so the listener thread's copy
    // follows the socket either way.
    refreshClientCount();
    return accepted ? connection : -1;
}

void CCSSession::closeClient(int32_t connection)
{
    if (m_tcp)
        m_tcp->closeClient(connection);
    refreshClientCount();
}

int16_t CCSSession::getClientCount() const
{
    return m_tcp ? m_tcp->getClientCount() : 0;
}

void CCSSession::setName(const char* name)
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_name = name ? std::string(name).substr(0, kSessionNameSize - 1) : std::string();
}

void CCSSession::setInfo(const uint8_t* info)
{
    // A null block leaves the old information in place; otherwise exactly 64 bytes are read, so
    // the caller must supply that many.
    std::lock_guard<std::mutex> lock(m_infoLock);
    if (info)
        std::memcpy(m_info, info, kSessionInfoSize);
}

void CCSSession::getInfo(uint8_t* out)
{
    std::lock_guard<std::mutex> lock(m_infoLock);
    std::memcpy(out, m_info, kSessionInfoSize);
}

// ---- css_ functions ----

CCSSession* css_findSession()
{
    return g_session;
}

CCSSession* css_getSession(int32_t kind)
{
    // The kind is checked only when a session has to be created: with one present, even an invalid
    // kind returns it. Without one, a kind outside 0 to 2 gives null.
    if (g_session)
        return g_session;
    if (kind < 0 || kind > 2)
        return nullptr;
    g_session = new CCSSession(kind);
    // A new session starts with empty send buffers, so messages queued before it cannot go out
    // over its connections.
    ClearSendBuffers();
    net_setTransport(&g_transport);
    net_installExecution();
    return g_session;
}

const char* css_getLastError()
{
    return g_session ? g_session->get() : "";
}

void css_clearPlayers()
{
    // Zero is the host's own number. A joining client must set -1 after this call, or it would
    // seem to have its number already.
    sThisPlayer = 0;
    for (PlayerRecord& p : gPlayers) {
        // The ready mark outlives the reset; every other field returns to its default.
        const uint8_t clientReady = p.bClientReady;
        p = PlayerRecord{};
        p.bClientReady = clientReady;
    }
}

int32_t css_countPlayers()
{
    int32_t n = 0;
    for (const PlayerRecord& p : gPlayers)
        n += p.bUsed != 0;
    return n;
}

int32_t css_findFreePlayer()
{
    // The lowest free record wins. On a host record 0 is its own, so the first client gets 1, and
    // a freed number is given out again.
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (!gPlayers[i].bUsed)
            return i;
    return -1;
}

void css_setPlayerSocket(int32_t player, int32_t connection, bool used)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    gPlayers[player].lSocket = connection;
    gPlayers[player].bUsed = used ? 1 : 0;
}

void css_stopAccepting()
{
    gAccepting = false;
}

bool css_isInSession()
{
    return gIsHost || gIsClient;
}

bool css_isHost()
{
    return gIsHost;
}

bool css_isClient()
{
    return gIsClient;
}

bool css_isRecording()
{
    // The flag is shared by recording and playback, so the session's kind has to tell them apart.
    return css_getReplayFlag() && g_session && g_session->getKind() == 1;
}

bool css_isReplaying()
{
    return css_getReplayFlag() && g_session && g_session->getKind() == 2;
}

bool css_hostSession(int32_t port, const char* name, int16_t maxPlayers)
{
    CCSSession* session = css_getSession(0);
    if (!session)
        return false;
    css_clearPlayers();
    // The host plays as record 0 without a connection, which is what the -1 stands for. This must
    // follow css_clearPlayers, which would wipe it.
    gPlayers[0].bUsed = 1;
    gPlayers[0].lSocket = -1;
    gAccepting = true;
    if (port == -1)
        port = gPortSession;
    // A failed UDP listener is only logged: hosting goes on, since players join over TCP.
    if (!session->udpListener_start(gPortUdp))
        GameLogPrintf("[E] css_hostSession: %s\n", session->get());
    if (!session->session_create(port, name, maxPlayers, kSessionVersionTag)) {
        GameLogPrintf("[E] css_hostSession: %s\n", session->get());
        return false;
    }
    gIsHost = true;
    gIsClient = false;
    return true;
}

bool css_joinSession(const char* host, int32_t port, int32_t waitMs, const std::function<bool()>& stopRequested)
{
    CCSSession* session = css_getSession(0);
    if (!session)
        return false;
    css_clearPlayers();
    sThisPlayer = -1;
    gIsHost = false;
    // Set before connecting because css_poll refuses to work outside a session, and the player
    // number arrives through it.
    gIsClient = true;
    if (!session->session_join(host, port)) {
        GameLogPrintf("[E] css_joinSession: %s\n", session->get());
        css_leaveSession();
        return false;
    }
    // The wait is counted in turns of 50 ms: 5000 gives 100 turns, while anything below 50 gives
    // none and the join fails without a poll.
    const int32_t turns = waitMs / 50;
    for (int32_t turn = 0; turn < turns && sThisPlayer == -1; ++turn) {
        // Each turn reads and then runs what came in; the player number is set while the packages
        // run, so both steps are needed before the test below.
        css_poll();
        net_processIncoming(true);
        // Reads g_session afresh instead of using the local pointer, because running the packages
        // may have ended the session and deleted the object.
        if (sThisPlayer != -1 || !g_session || !g_session->tcpSocket() || !g_session->tcpSocket()->isOpen())
            break;
        if ((stopRequested && stopRequested()) || NetExitRequested()) {
            GameLogPrintf("join of %s:%d given up: asked to stop\n", host ? host : "", port);
            break;
        }
        if (GetNetShellHooks().sleepMs)
            NetSleepMs(50);
        else
            CSocket::waitReadable({g_session->tcpSocket()}, 50);
    }
    // If the session was left during the wait, css_clearPlayers has set the number to 0, which
    // would pass for a real one here.
    if (!gIsClient)
        sThisPlayer = -1;
    GameLogPrintf("sThisPlayer(clientNo) = %d\n", sThisPlayer);
    if (gIsClient && sThisPlayer != -1) {
        gIsHost = false;
        gIsClient = true;
        return true;
    }
    css_leaveSession();
    return false;
}

bool css_leaveSession()
{
    // Also resets sThisPlayer to 0, so a failed join does not leave it at -1.
    css_clearPlayers();
    // Pointers obtained from css_getSession or css_findSession are invalid from here on.
    delete g_session;
    g_session = nullptr;
    css_setReplayFlag(false);
    gIsHost = false;
    gIsClient = false;
    gAccepting = false;
    g_pollRound = 0;
    // Leftover entries would count as taken places when the next session accepts players.
    g_closing.clear();
    ClearSendBuffers();
    net_clearReceived();
    return true;
}

namespace {

// The package that gives an accepted player its number travels alone, to that connection only.
void SendPlayerId(CSocket& socket, int32_t connection, int16_t player)
{
    // Twelve bytes are used: the begin mark at 0, a 32-bit zero tick at 2, the message number at
    // 6, the player at 8 and the end mark at 10.
    uint8_t package[14];
    km::bytes::putI16(package, NETMSG_PACKAGEBEGIN);
    km::bytes::putI32(package + 2, 0);
    km::bytes::putI16(package + 6, NETMSG_SENDPLAYERID);
    km::bytes::putI16(package + 8, player);
    km::bytes::putI16(package + 10, NETMSG_PACKAGEEND);
    socket.send_ss(connection, package, 12);
}

bool IsClosing(int32_t connection)
{
    return std::find(g_closing.begin(), g_closing.end(), connection) != g_closing.end();
}

// The player of a lost connection leaves: its record is freed and the game told.
void ReleaseConnection(int32_t connection)
{
    for (int16_t i = 0; i < kMaxPlayers; ++i) {
        PlayerRecord& p = gPlayers[i];
        if (p.lSocket != connection)
            continue;
        // The record is freed before the game is told, so during the call the player no longer
        // counts as used.
        p.bUsed = 0;
        p.lSocket = -1;
        // On a client the game has already been told by css_onConnectionLost, with player 0.
        if (!gIsHost)
            continue;
        css_callConnectionLost(i);
        // A dedicated server stops when the last client is gone, but not while a closed connection
        // still has packages to run.
        if (NetIsDedicated() && g_session && g_session->getClientCount() == 0 && g_closing.empty()) {
            // The stop runs a frame or more later and takes the session with it: a connection
            // numbered in between would lose its place at once, so nobody more is taken in.
            if (g_hooks.postStopSession) {
                gAccepting = false;
                g_hooks.postStopSession();
            }
            NetShowProgressText("%s", "all clients left, stopping current session...\n");
        }
    }
}

// Lets the players of closed connections leave once their last packages ran.
void FinishClosedConnections()
{
    for (size_t i = 0; i < g_closing.size();) {
        const int32_t connection = g_closing[i];
        // The index moves on only past entries that stay; after an erase the next entry has slid
        // into the same position.
        if (net_hasWaiting(connection)) {
            ++i;
            continue;
        }
        // Erased before the release, because ReleaseConnection stops a dedicated server only when
        // this list is empty.
        g_closing.erase(g_closing.begin() + static_cast<std::ptrdiff_t>(i));
        ReleaseConnection(connection);
    }
}

void AcceptWaitingPlayers(CCSSession& session)
{
    CSocket& socket = *session.tcpSocket();
    // A closed connection whose player has not left yet still holds its place.
    while (gAccepting && socket.isOpen() &&
           socket.getClientCount() + static_cast<int32_t>(g_closing.size()) < session.getMaxPlayers()) {
        // For example, with a maximum of 8, five open clients and two still closing make 7, so one
        // more is taken and the loop then ends.
        const int32_t connection = session.acceptClient();
        if (connection < 0)
            return;
        GameLogPrintf("accepting new player... ");
        NetShowProgressText("%s", "new player accepted...\n");
        const int32_t player = css_findFreePlayer();
        if (player < 0) {
            // Without a record the connection could send packages in nobody's name.
            GameLogPrintf("[E] no free player record: connection %d closed\n", connection);
            session.closeClient(connection);
            continue;
        }
        GameLogPrintf("socket: %d playerid: %d\n", connection, player);
        // The record's index is the player number the client is told, and the record is then tied
        // to this connection so that later packages can be traced to it.
        SendPlayerId(socket, connection, static_cast<int16_t>(player));
        gPlayers[player].bUsed = 1;
        gPlayers[player].lSocket = connection;
    }
}

} // namespace

// Meant to be called repeatedly until it answers false. True means that something was received and
// more may be waiting; false means there is nothing more for this frame, or that the session is
// closed or failing.
bool css_poll()
{
    if (!css_isInSession() || !g_session || !g_session->tcpSocket() || !g_session->tcpSocket()->isOpen()) {
        g_pollRound = 0;
        return false;
    }
    CSocket& socket = *g_session->tcpSocket();
    if (socket.getType() == SKT_TCPSERVER) {
        // Leaving players go first, so the places they free can be filled in the same call.
        FinishClosedConnections();
        AcceptWaitingPlayers(*g_session);
    }
    socket.flush();
    // Eight calls in a row may read; the ninth still accepts and flushes but reads nothing, resets
    // the count and returns false. A busy peer thus cannot hold up the frame.
    if (++g_pollRound > kPollRoundsPerFrame) {
        g_pollRound = 0;
        return false;
    }
    const int32_t received = socket.receiveFrames(
        [](int32_t connection, const uint8_t* payload, int32_t size) {
            return net_addReceived(size, payload, connection);
        },
        static_cast<size_t>(kFrameHeaderSize + kMaxFramePayload));
    if (received < 0) {
        GameLogPrintf("[E] css_receive failed: %s...\n", socket.get());
        g_pollRound = 0;
        return false;
    }
    if (received == 0) {
        g_pollRound = 0;
        return false;
    }
    return true;
}

bool css_send(const uint8_t* buffer, int32_t length)
{
    // Creates a plain session when there is none; the send then fails below for want of a socket.
    CCSSession* session = css_getSession(0);
    // A package of exactly kPackageBufferSize bytes still passes; one byte more is refused.
    if (length >= kPackageBufferSize + 1) {
        GameLogPrintf("[E] css_send failed: Package to big (%d), MAX:(%d)...\n", length, kPackageBufferSize);
        return false;
    }
    if (!session || !session->tcpSocket() || !session->tcpSocket()->isOpen()) {
        if (session)
            session->set("css_send: no session connection...");
        return false;
    }
    if (!session->tcpSocket()->send(buffer, length)) {
        // Copies the socket's error to the session, where css_getLastError and the transport's
        // lastError read it.
        session->set("%s", session->tcpSocket()->get());
        GameLogPrintf("[E] css_send failed: %s", session->get());
        return false;
    }
    return true;
}

void css_onSocketEvent(int32_t code, const SocketNotification& note)
{
    // Other event codes are ignored; only a close or an error ends a connection.
    if (code == NOTIFY_SOCKET_CLOSED)
        css_onConnectionLost(note.text, true, note.connection);
    else if (code == NOTIFY_SOCKET_ERROR)
        css_onConnectionLost(note.text, false, note.connection);
}

void css_onConnectionLost(const char* text, bool graceful, int32_t connection)
{
    char line[512];
    if (graceful)
        std::snprintf(line, sizeof line, "socket %d closed gracefully...\n", connection);
    else
        std::snprintf(line, sizeof line, "socket %d lost: %s...\n", connection, text ? text : "");
    GameLogPrintf("%s", line);
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    NetShowProgressText("%s", line);
    net_forgetConnection(connection);
    // A client has a single connection, to the host, so its loss is reported as the loss of player
    // 0.
    if (gIsClient)
        css_callConnectionLost(0);
    // A peer that closed its side in order has its packages run first: what it sent before closing
    // (its name, its last chat line) reaches the game in its name. A connection lost by a fault or
    // dropped for its bytes leaves at once.
    if (gIsHost && graceful && css_playerOfConnection(connection) >= 0 && net_hasWaiting(connection)) {
        // Checked first so that a second report of the same close does not list the connection
        // twice, which would take up two places.
        if (!IsClosing(connection))
            g_closing.push_back(connection);
        return;
    }
    ReleaseConnection(connection);
}

int32_t css_playerOfConnection(int32_t connection)
{
    // The host's own record is in use with connection -1, so without this test any negative number
    // would be taken for the host.
    if (connection < 0)
        return -1;
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (gPlayers[i].bUsed && gPlayers[i].lSocket == connection)
            return i;
    return -1;
}

void css_dropClient(int32_t connection, const char* reason)
{
    if (!gIsHost || !g_session || !g_session->tcpSocket())
        return;
    if (IsClosing(connection)) {
        // Closed already, its last packages running: one against the rules ends them.
        GameLogPrintf("[E] connection %d dropped: %s\n", connection, reason ? reason : "");
        // Taken off the list before the release, so that the connection no longer holds a place or
        // keeps a dedicated server from stopping.
        g_closing.erase(std::find(g_closing.begin(), g_closing.end(), connection));
        ReleaseConnection(connection);
        return;
    }
    if (!g_session->tcpSocket()->hasClient(connection))
        return;
    GameLogPrintf("[E] connection %d dropped: %s\n", connection, reason ? reason : "");
    // Closed before the loss is handled, so the client count tested in ReleaseConnection no longer
    // includes it. Passing false for graceful makes the player leave at once, even with packages
    // waiting.
    g_session->closeClient(connection);
    css_onConnectionLost(reason, false, connection);
}

void css_callConnectionLost(int16_t player)
{
    if (g_hooks.connectionLostTo)
        g_hooks.connectionLostTo(player);
}

bool css_querySessionsStart(const char* address)
{
    CCSSession* session = css_getSession(0);
    if (!session)
        return false;
    // A negative port means that the listener is not running yet. If it cannot start, that is
    // logged and the query is still tried, whose own result decides the answer.
    if (session->udpPort() < 0 && !session->udpListener_start(gPortUdp))
        GameLogPrintf("[E] css_querySessionsStart: %s\n", session->get());
    if (!session->querySessions_start(address, kSessionVersionTag)) {
        GameLogPrintf("[E] css_querySessionsStart: %s\n", session->get());
        return false;
    }
    return true;
}
