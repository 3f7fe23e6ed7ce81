// The session layer: hosting or joining a session over TCP, the players' connections, whole packages
// between the machines, lost connections, and the UDP side that finds sessions.
#pragma once
#include "kmgen_lib/_exception.h"
#include "net/Datagram.h"
#include "net/Multiplayer.h"
#include "net/Socket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int32_t kSessionVersionTag = 0x12121212;
constexpr size_t kSessionNameSize = 64;
constexpr size_t kSessionInfoSize = 64;
constexpr size_t kMaxFoundSessions = 256;

// One session found on the LAN or through a master server (160 bytes when copied out).
struct FoundSession
{
    char strSessionName[kSessionNameSize] = {};
    uint8_t info[kSessionInfoSize] = {};
    char strHostIP[16] = {};
    int32_t lUIDSession = 0;
    int32_t lPortNo = 0;
    int16_t lConnectedClients = 0;
    int16_t lMaxClients = 0;
    int16_t sFlags = 0;
    int32_t lVersion = 0;
};
// The 160-byte form handed to the script interface.
void WriteFoundSession(const FoundSession& entry, uint8_t* out160);

// What the session needs of the game beyond the shell's logs: the script's lost-connection call, the
// stop command of a dedicated server, the program revision and whether a current map is set.
struct SessionHooks
{
    std::function<void(int16_t player)> connectionLostTo;
    std::function<void()> postStopSession;
    std::function<int32_t()> revision;
    std::function<bool()> hasCurrentMap;
};
void SetSessionHooks(const SessionHooks& hooks);
int32_t SessionRevision();
bool SessionHasCurrentMap();
// Posts the stop of the session (the game leaves it for the menu, a dedicated server starts the next).
void PostStopSession();

class CCSSession : public km::_errorText
{
public:
    explicit CCSSession(int32_t kind);
    ~CCSSession() override;

    bool session_create(int32_t port, const char* name, int16_t maxPlayers, int32_t version);
    bool session_join(const char* host, int32_t port);
    void session_close();
    // Takes one waiting connection: its number, or -1.
    int32_t acceptClient();
    void closeClient(int32_t connection);
    int16_t getClientCount() const;
    void setInfo(const uint8_t* info);
    // Copies the 64-byte information block the session answers queries with.
    void getInfo(uint8_t* out);
    // The session name as the host announced it (a client's copy).
    void setName(const char* name);

    bool udpListener_start(int32_t port);
    void udpListener_stop();
    bool querySessions_start(const char* address, int32_t version);
    bool queryHosts_start(int32_t version, const char* masterServers);
    bool session_msRegister(int32_t version, const char* masterServers);
    bool session_msUnregister(int32_t version, const char* masterServers);

    int32_t querySessions_getCount();
    bool querySessions_get(int32_t index, FoundSession& out);
    void querySessions_clear();
    bool querySessions_find(const char* host, int32_t port, int32_t uid);
    // False when the list is full.
    bool querySessions_add(const FoundSession& entry);
    std::string queryHosts_get();
    void queryHosts_clear();
    void queryHosts_add(const char* host, int32_t port);

    CSocket* tcpSocket() const { return m_tcp.get(); }
    int32_t udpPort() const;
    int32_t getPort() const { return m_port; }
    int16_t getMaxPlayers() const { return m_maxPlayers; }
    const char* getName() const { return m_name.c_str(); }
    int32_t getUid() const { return m_uid; }
    int32_t getKind() const { return m_kind; }
    // The TCP socket reports its connection events here.
    void onSocketEvent(int32_t code, const SocketNotification& note);

    // Set by a session or host query, cleared by the scripts when they stop looking.
    std::atomic<bool> bQuerySessions{false};
    std::atomic<bool> bQueryHosts{false};

private:
    class Listener;
    void listenerThread();
    void handleDatagram(const SessionDatagram& datagram);
    // Keeps the count the listener thread answers with in step with the TCP socket.
    void refreshClientCount();
    bool sendDatagram(const std::vector<uint8_t>& payload);
    bool setTargets(const char* operation, const char* text);
    bool querySessionsLocked(const char* address, int32_t version);
    // The client socket of this kind: plain, recording (1) or played back (2).
    std::unique_ptr<CSocket> newClientSocket() const;

    const int32_t m_kind;
    std::unique_ptr<CSocket> m_tcp;
    std::unique_ptr<CSocket> m_udp;
    std::unique_ptr<Listener> m_listener;
    std::recursive_mutex m_udpLock;
    std::mutex m_foundLock;
    std::mutex m_hostsLock;
    std::mutex m_infoLock; // what the listener thread answers with
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<FoundSession> m_found;
    std::string m_hosts;
    std::vector<platform::SocketAddress> m_masters; // who may name hosts to query
    int32_t m_port = 0;
    std::string m_name;
    uint8_t m_info[kSessionInfoSize] = {};
    std::atomic<int16_t> m_maxPlayers{0};
    std::atomic<int16_t> m_connectedClients{0}; // written by the main thread, read by the listener
    std::atomic<int32_t> m_version{0};
    int32_t m_uid = 0;
};

// Global session state (main thread).
extern bool gIsHost;
extern bool gIsClient;
extern bool gAccepting;
extern int16_t sThisPlayer;
extern int32_t gPortSession;
extern int32_t gPortUdp;

// The session object, created of the kind given when there is none: 0 plays over the network, 1
// records what it receives, 2 plays a recording back. An existing one is answered whatever its kind.
CCSSession* css_getSession(int32_t kind);
// The session object when there is one; never creates it.
CCSSession* css_findSession();
bool css_hostSession(int32_t port, const char* name, int16_t maxPlayers);
// Waits up to waitMs for the player number; a stop asked for meanwhile (stopRequested answers true)
// or the program's exit request (NetExitRequested) ends the wait as one without a number.
bool css_joinSession(const char* host, int32_t port, int32_t waitMs,
                     const std::function<bool()>& stopRequested = nullptr);
bool css_leaveSession();
bool css_poll();
bool css_send(const uint8_t* buffer, int32_t length);
bool css_querySessionsStart(const char* address);
bool css_isInSession();
bool css_isHost();
bool css_isClient();
bool css_isRecording();
bool css_isReplaying();
void css_clearPlayers();
int32_t css_countPlayers();
int32_t css_findFreePlayer();
void css_setPlayerSocket(int32_t player, int32_t connection, bool used);
void css_stopAccepting();
void css_onSocketEvent(int32_t code, const SocketNotification& note);
void css_onConnectionLost(const char* text, bool graceful, int32_t connection);
// The used player record of a connection on the host; -1 when none.
int32_t css_playerOfConnection(int32_t connection);
// Host: closes a client that broke the rules, with an "[E]" line naming the reason, and handles it as
// a lost connection. Nothing happens for a connection that is already closed.
void css_dropClient(int32_t connection, const char* reason);
void css_callConnectionLost(int16_t player);
// The session's last-error text, empty without a session.
const char* css_getLastError();
