// LAN discovery and master-server datagrams: "kmkm", a 16-bit type, its fields, "kmkm"; answered and
// collected by the session's listener thread.
#include "net/Datagram.h"
#include "kmgen_lib/StoredRecord.h"
#include "net/NetShell.h"
#include "net/Session.h"

#include <algorithm>
#include <cstring>

namespace {

// Stands in an answer's host field for "the address this came from". The answering side writes
// this text and the asking side, in handleDatagram, compares it exactly before putting the
// sender's address in its place, so both ends must agree on it to the letter.
const char kAnyHost[] = "255.255.255.255";

constexpr auto kFoundSession = km::rec::record<FoundSession>(
    "found session", km::rec::field("strSessionName", &FoundSession::strSessionName),
    km::rec::field("info", &FoundSession::info), km::rec::field("strHostIP", &FoundSession::strHostIP),
    km::rec::field("lUIDSession", &FoundSession::lUIDSession), km::rec::as<uint16_t>("lPortNo", &FoundSession::lPortNo),
    km::rec::field("lConnectedClients", &FoundSession::lConnectedClients),
    km::rec::field("lMaxClients", &FoundSession::lMaxClients), km::rec::field("sFlags", &FoundSession::sFlags),
    km::rec::field("lVersion", &FoundSession::lVersion));
// Callers of WriteFoundSession hand over a buffer of this many bytes, so a field that changes the
// total has to stop the build.
static_assert(kFoundSession.size == 160);

// The text cut to the field, the rest of the field zero.
template <size_t N> void CopyText(char (&to)[N], const char* from)
{
    // Null counts as empty text. At most N - 1 characters are taken, so the memset below clears at
    // least one byte and the field always ends in zero: "abcdef" in a field of 4 becomes "abc" and
    // a zero.
    const char* text = from ? from : "";
    const size_t length = strnlen(text, N - 1);
    std::memcpy(to, text, length);
    std::memset(to + length, 0, N - length);
}

} // namespace

void WriteFoundSession(const FoundSession& entry, uint8_t* out160)
{
    kFoundSession.write(entry, out160);
}

// Gives -1 without a listener, and also for a listener opened with port -1, because CSocket::open
// then keeps -1 as its port.
int32_t CCSSession::udpPort() const
{
    return m_udp ? m_udp->getPort() : -1;
}

// Opens the socket in a local pointer and hands it to m_udp only once it is ready, so a failed
// start leaves the session as it was and the socket closes itself.
bool CCSSession::udpListener_start(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    // A thread whose loop has ended is still joinable until udpListener_stop joins it, so a
    // restart needs that call first, even when the listener ended by itself.
    if (m_udp || m_thread.joinable()) {
        set("CCSSession::udpListener_start: udp listener already running..");
        return false;
    }
    auto udp = std::make_unique<CSocket>();
    // Queries without a port of their own go to the configured UDP port.
    if (!udp->open(port, gPortUdp, SKT_UDP) || !udp->udp_setBroadcast(true)) {
        set("CCSSession::udpListener_start: %s", udp->get());
        return false;
    }
    m_udp = std::move(udp);
    // An earlier udpListener_stop leaves this true, and the new thread would end at its first
    // test. The thread's first step then waits for m_udpLock, which is held here until the start
    // is complete.
    m_stop = false;
    m_thread = std::thread([this] { listenerThread(); });
    return true;
}

void CCSSession::udpListener_stop()
{
    // The join comes before the lock: the listener takes m_udpLock on each round, and waiting for
    // it with the lock held would never end. The socket goes last, when no listener can still be
    // using it.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    m_udp.reset();
}

// Waits for datagrams without holding m_udpLock, so other threads can send meanwhile, then takes
// the lock to read and handle one. The lock stays held through handleDatagram, which relies on the
// socket's record of the last sender.
void CCSSession::listenerThread()
{
    uint8_t datagram[kMaxDatagram];
    while (!m_stop) {
        int fd = -1;
        {
            std::lock_guard<std::recursive_mutex> lock(m_udpLock);
            if (!m_udp || !m_udp->isOpen())
                break;
            fd = m_udp->nativeHandle();
        }
        // The short wait bounds how long a stop request goes unseen. Timeouts and errors both
        // return to the loop's test.
        if (platform::SocketWait(&fd, 1, 10) <= 0)
            continue;
        std::lock_guard<std::recursive_mutex> lock(m_udpLock);
        const int32_t n = m_udp->receiveDatagram(datagram, kMaxDatagram);
        // Each datagram stands alone: exactly one whole frame of its type's size.
        SessionDatagram received;
        if (n > 0 && ReadDatagram(datagram, static_cast<size_t>(n), received))
            handleDatagram(received);
    }
}

// Sends to whatever targets the last setTargets call chose. CSocket::send puts the frame header in
// front, so the payload comes straight from EncodeDatagram. Callers that set targets first hold
// m_udpLock across both calls, or another thread could change the targets in between.
bool CCSSession::sendDatagram(const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp)
        return false;
    if (!m_udp->send(payload.data(), static_cast<int32_t>(payload.size()))) {
        set("%s", m_udp->get());
        return false;
    }
    return true;
}

// Runs with m_udpLock held and directly after the receive, since the sender's address is that of
// the last datagram read. The lock is recursive because querySessionsLocked and setTargets take it
// again from here.
void CCSSession::handleDatagram(const SessionDatagram& d)
{
    const std::string senderIp = m_udp->udp_getSenderIP();
    const int32_t senderPort = m_udp->udp_getSenderPort();
    if (d.type == UDPREQ_SESSIONS) {
        GameLogPrintf("UDPREQ_SESSIONS...\n");
        GameLogPrintf("found a session request from: %s/%d...\n", senderIp.c_str(), senderPort);
        // Only a hosted session has a version tag; a client's session answers nobody.
        if (d.version != m_version || m_version == 0)
            return;
        SessionDatagram answer;
        answer.type = UDPRESP_SESSIONS;
        // Guards the session data copied below. It is taken while m_udpLock is held, so code that
        // needs both locks must take them in this order.
        std::lock_guard<std::mutex> infoLock(m_infoLock);
        CopyText(answer.host, kAnyHost);
        answer.port = m_port;
        // Both counts go out one higher than the stored numbers: 3 connected clients with a
        // maximum of 7 are announced as 4 of 8.
        answer.players = static_cast<int16_t>(m_connectedClients + 1);
        answer.maxPlayers = static_cast<int16_t>(m_maxPlayers + 1);
        answer.flags = SessionHasCurrentMap() ? 1 : 0;
        CopyText(answer.name, m_name.c_str());
        answer.version = SessionRevision();
        answer.uid = m_uid;
        std::memcpy(answer.info, m_info, sizeof answer.info);
        const std::vector<uint8_t> bytes = EncodeDatagram(answer);
        // Goes back to the asking sender alone and leaves the socket's target list untouched.
        m_udp->udp_respond(bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    if (d.type == UDPRESP_SESSIONS) {
        SessionDatagram answer = d;
        GameLogPrintf("[i] %s:%d => ", senderIp.c_str(), senderPort);
        GameLogPrintf("UDPRESP_SESSIONS...\n");
        // Must come before the search below, since the list is keyed by the real address. Left as
        // it was, the placeholder would make answers from different machines look alike.
        if (std::strcmp(answer.host, kAnyHost) == 0)
            CopyText(answer.host, senderIp.c_str());
        GameLogPrintf("HOST: %s:%d - %s (%d/%d) v%d\n", answer.host, answer.port, answer.name, answer.players,
                      answer.maxPlayers, answer.version);
        // A repeated answer does not refresh the entry: player counts and flags stay as first
        // received until the list is cleared.
        if (querySessions_find(answer.host, answer.port, answer.uid)) {
            GameLogPrintf("=> already in list => NOT added...\n");
            return;
        }
        FoundSession entry;
        CopyText(entry.strSessionName, answer.name);
        std::memcpy(entry.info, answer.info, sizeof entry.info);
        CopyText(entry.strHostIP, answer.host);
        entry.lUIDSession = answer.uid;
        entry.lPortNo = answer.port;
        entry.lConnectedClients = answer.players;
        entry.lMaxClients = answer.maxPlayers;
        entry.sFlags = answer.flags;
        entry.lVersion = answer.version;
        if (!querySessions_add(entry))
            GameLogPrintf("=> list full (%d sessions) => NOT added...\n", static_cast<int>(kMaxFoundSessions));
        return;
    }
    if (d.type == UDPMS_SRV_SENDHOST) {
        GameLogPrintf("[i] %s:%d => ", senderIp.c_str(), senderPort);
        GameLogPrintf("UDPMS_SRV_SENDHOST...\n");
        // Only a master server asked by this session names hosts, and only by number: anyone else
        // could make this machine send queries to any address.
        uint32_t senderAddress = 0;
        platform::ParseIpv4(senderIp.c_str(), senderAddress);
        // Address and port must both match a target resolved by the last queryHosts_start or
        // session_msRegister. The list is a copy because the query sent further down replaces the
        // socket's own targets.
        const bool fromMaster = std::any_of(m_masters.begin(), m_masters.end(), [&](const platform::SocketAddress& a) {
            return a.ip == senderAddress && a.port == senderPort;
        });
        uint32_t hostAddress = 0;
        if (!fromMaster || !platform::ParseIpv4(d.host, hostAddress) || d.port <= 0) {
            GameLogPrintf("[W] UDPMS_SRV_SENDHOST from %s:%d ignored\n", senderIp.c_str(), senderPort);
            return;
        }
        queryHosts_add(d.host, d.port);
        GameLogPrintf("MASTER: host:%s:%d runs a funny kalmund-game...\n", d.host, d.port);
        char target[64];
        std::snprintf(target, sizeof target, "%s:%d", d.host, d.port);
        // Asks the named host directly, and its answer then comes back through the
        // UDPRESP_SESSIONS branch above. Unlike querySessions_start, this leaves bQuerySessions
        // alone.
        querySessionsLocked(target, d.version);
    }
}

// Needs an open listener: m_udp is used without a test, so callers check it first. The operation's
// name only serves the error text.
bool CCSSession::setTargets(const char* operation, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp->udp_setTargets(text)) {
        set("%s: %s", operation, m_udp->get());
        return false;
    }
    return true;
}

bool CCSSession::querySessions_start(const char* address, int32_t version)
{
    bQuerySessions = true;
    return querySessionsLocked(address, version);
}

// Takes the lock itself, so it can be called with or without it. A null or empty address means a
// broadcast to the configured port.
bool CCSSession::querySessionsLocked(const char* address, int32_t version)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp) {
        set("CCSSession::querySessions_start: CCSSession::querySessions_start: udpListener not started...");
        return false;
    }
    GameLogPrintf("querySessions_start:\n");
    GameLogPrintf("[i] => %s => UDP_REQSESSIONS\n", address ? address : "");
    if (!setTargets("CCSSession::querySessions_start", address))
        return false;
    // Only a broadcast depends on the socket's remote port here. For a list of addresses,
    // udp_setTargets has already settled a port for each entry and skipped those without one.
    if ((!address || !*address) && (m_udp->getRemotePort() <= 0 || m_udp->getRemotePort() > 65535)) {
        set("CCSSession::querySessions_start: no UDP port configured for a broadcast query (portUdp)...");
        return false;
    }
    SessionDatagram request;
    request.type = UDPREQ_SESSIONS;
    request.version = version;
    if (!sendDatagram(EncodeDatagram(request))) {
        set("CCSSession::querySessions_start: %s", m_udp->get());
        return false;
    }
    return true;
}

bool CCSSession::queryHosts_start(int32_t version, const char* masterServers)
{
    bQueryHosts = true;
    // The old host list is gone even if the query then fails.
    queryHosts_clear();
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp) {
        set("CCSSession::queryHosts_start: CCSSession::queryHosts_start: udpListener not started...");
        return false;
    }
    // Empty text has to be refused here, because setTargets would take it as a wish to broadcast.
    if (!masterServers || !*masterServers) {
        set("CCSSession::queryHosts_start: CCSSession::queryHosts_start: no master server set...");
        return false;
    }
    if (!setTargets("CCSSession::queryHosts_start", masterServers))
        return false;
    // Remembers who was asked, so that handleDatagram accepts host names from these addresses. The
    // lock is held until the request is out, so no reply can be handled before this is set.
    m_masters = m_udp->targets();
    SessionDatagram request;
    request.type = UDPREQ_HOSTS;
    request.version = version;
    if (!sendDatagram(EncodeDatagram(request))) {
        set("CCSSession::queryHosts_start: %s", m_udp->get());
        return false;
    }
    return true;
}

bool CCSSession::session_msRegister(int32_t version, const char* masterServers)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp) {
        set("CCSSession::session_msRegister: udpListener not started...");
        return false;
    }
    if (!setTargets("CCSSession::session_msRegister", masterServers))
        return false;
    m_masters = m_udp->targets();
    SessionDatagram datagram;
    datagram.type = UDPMS_REGISTER;
    // The bound UDP port, where this session's listener takes queries.
    datagram.port = m_udp->getPort();
    datagram.version = version;
    return sendDatagram(EncodeDatagram(datagram));
}

// Leaves m_masters as it was, so replies from masters asked earlier are still accepted.
bool CCSSession::session_msUnregister(int32_t version, const char* masterServers)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp) {
        set("CCSSession::session_msUnregister: no udp targets specified");
        return false;
    }
    if (!setTargets("CCSSession::session_msUnregister", masterServers))
        return false;
    SessionDatagram datagram;
    datagram.type = UDPMS_UNREGISTER;
    datagram.port = m_udp->getPort();
    datagram.version = version;
    return sendDatagram(EncodeDatagram(datagram));
}

int32_t CCSSession::querySessions_getCount()
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    return static_cast<int32_t>(m_found.size());
}

// Copies the entry under the lock, so the caller's copy outlives a later clear. The list may
// shrink between querySessions_getCount and this call; the index is then refused and out stays
// unchanged.
bool CCSSession::querySessions_get(int32_t index, FoundSession& out)
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    if (index < 0 || index >= static_cast<int32_t>(m_found.size()))
        return false;
    out = m_found[static_cast<size_t>(index)];
    return true;
}

void CCSSession::querySessions_clear()
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    m_found.clear();
}

// The same host and port with another uid counts as a different session.
bool CCSSession::querySessions_find(const char* host, int32_t port, int32_t uid)
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    return std::any_of(m_found.begin(), m_found.end(), [&](const FoundSession& f) {
        return std::strcmp(f.strHostIP, host) == 0 && f.lPortNo == port && f.lUIDSession == uid;
    });
}

// Does not look for duplicates; handleDatagram calls querySessions_find first.
bool CCSSession::querySessions_add(const FoundSession& entry)
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    if (m_found.size() >= kMaxFoundSessions)
        return false;
    m_found.push_back(entry);
    return true;
}

std::string CCSSession::queryHosts_get()
{
    std::lock_guard<std::mutex> lock(m_hostsLock);
    return m_hosts;
}

void CCSSession::queryHosts_clear()
{
    std::lock_guard<std::mutex> lock(m_hostsLock);
    m_hosts.clear();
}

// Builds "host:port,host:port,", the comma-separated form udp_setTargets also reads, where the
// empty part after the last comma is skipped. Repeated hosts are kept. The longest numeric entry
// takes 15 + 1 + 5 + 1 = 22 characters, within the 24 allowed for each. The limit is tested before
// adding, so the text may pass it by one entry.
void CCSSession::queryHosts_add(const char* host, int32_t port)
{
    std::lock_guard<std::mutex> lock(m_hostsLock);
    // Bounded like the session list: a host text per found session at most.
    if (m_hosts.size() > kMaxFoundSessions * 24)
        return;
    m_hosts += host;
    m_hosts += ':';
    m_hosts += std::to_string(port);
    m_hosts += ',';
}
