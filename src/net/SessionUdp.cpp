// LAN discovery and master-server datagrams: "kmkm", a 16-bit type, its fields, "kmkm"; answered and
// collected by the session's listener thread.
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/StoredRecord.h"
#include "net/NetShell.h"
#include "net/Session.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t UDPREQ_SESSIONS = 1;
constexpr uint16_t UDPRESP_SESSIONS = 256;
constexpr uint16_t UDPREQ_HOSTS = 4096;
constexpr uint16_t UDPMS_REGISTER = 4608;
constexpr uint16_t UDPMS_UNREGISTER = 4609;
constexpr uint16_t UDPMS_SRV_SENDHOST = 8193;
constexpr uint32_t kMagic = 0x6D6B6D6Bu; // "kmkm"
constexpr int32_t kMaxDatagram = 512;
const char kAnyHost[] = "255.255.255.255";

struct VersionDatagram
{
    uint16_t type = 0;
    int32_t version = 0;
};
constexpr auto kVersionDatagram = km::rec::record<VersionDatagram>(
    "version datagram", km::rec::constant<uint32_t>("magic", kMagic), km::rec::field("type", &VersionDatagram::type),
    km::rec::field("version", &VersionDatagram::version), km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kVersionDatagram.size == 14);

struct RegisterDatagram
{
    uint16_t type = 0;
    int32_t udpPort = 0;
    int32_t version = 0;
};
constexpr auto kRegisterDatagram = km::rec::record<RegisterDatagram>(
    "register datagram", km::rec::constant<uint32_t>("magic", kMagic),
    km::rec::field("type", &RegisterDatagram::type), km::rec::as<uint16_t>("udpPort", &RegisterDatagram::udpPort),
    km::rec::field("version", &RegisterDatagram::version), km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kRegisterDatagram.size == 16);

struct SessionsResponse
{
    uint16_t type = UDPRESP_SESSIONS;
    char host[16] = {};
    int32_t port = 0;
    int16_t players = 0;
    int16_t maxPlayers = 0;
    int16_t flags = 0;
    char name[kSessionNameSize] = {};
    int32_t revision = 0;
    int32_t uid = 0;
    uint8_t info[kSessionInfoSize] = {};
};
constexpr auto kSessionsResponse = km::rec::record<SessionsResponse>(
    "sessions response", km::rec::constant<uint32_t>("magic", kMagic),
    km::rec::field("type", &SessionsResponse::type), km::rec::field("host", &SessionsResponse::host),
    km::rec::as<uint16_t>("port", &SessionsResponse::port), km::rec::field("players", &SessionsResponse::players),
    km::rec::field("maxPlayers", &SessionsResponse::maxPlayers), km::rec::field("flags", &SessionsResponse::flags),
    km::rec::field("name", &SessionsResponse::name), km::rec::field("revision", &SessionsResponse::revision),
    km::rec::field("uid", &SessionsResponse::uid), km::rec::field("info", &SessionsResponse::info),
    km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kSessionsResponse.size == 170);

struct HostDatagram
{
    uint16_t type = UDPMS_SRV_SENDHOST;
    char host[16] = {};
    int32_t port = 0;
    int32_t version = 0;
};
constexpr auto kHostDatagram = km::rec::record<HostDatagram>(
    "master host", km::rec::constant<uint32_t>("magic", kMagic), km::rec::field("type", &HostDatagram::type),
    km::rec::field("host", &HostDatagram::host), km::rec::as<uint16_t>("port", &HostDatagram::port),
    km::rec::field("version", &HostDatagram::version), km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kHostDatagram.size == 32);

constexpr auto kFoundSession = km::rec::record<FoundSession>(
    "found session", km::rec::field("strSessionName", &FoundSession::strSessionName),
    km::rec::field("info", &FoundSession::info), km::rec::field("strHostIP", &FoundSession::strHostIP),
    km::rec::field("lUIDSession", &FoundSession::lUIDSession), km::rec::as<uint16_t>("lPortNo", &FoundSession::lPortNo),
    km::rec::field("lConnectedClients", &FoundSession::lConnectedClients),
    km::rec::field("lMaxClients", &FoundSession::lMaxClients), km::rec::field("sFlags", &FoundSession::sFlags),
    km::rec::field("lVersion", &FoundSession::lVersion));
static_assert(kFoundSession.size == 160);

template <size_t N> void Terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

template <size_t N> void CopyText(char (&to)[N], const char* from)
{
    std::strncpy(to, from ? from : "", N - 1);
    to[N - 1] = '\0';
}

template <class R, class T> std::vector<uint8_t> Encode(const R& layout, const T& value)
{
    std::vector<uint8_t> bytes;
    layout.append(value, bytes);
    return bytes;
}

} // namespace

void WriteFoundSession(const FoundSession& entry, uint8_t* out160)
{
    kFoundSession.write(entry, out160);
}

int32_t CCSSession::udpPort() const
{
    return m_udp ? m_udp->getPort() : -1;
}

bool CCSSession::udpListener_start(int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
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
    m_stop = false;
    m_thread = std::thread([this] { listenerThread(); });
    return true;
}

void CCSSession::udpListener_stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    m_udp.reset();
}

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
        if (platform::SocketWait(&fd, 1, 10) <= 0)
            continue;
        std::lock_guard<std::recursive_mutex> lock(m_udpLock);
        const int32_t n = m_udp->receiveDatagram(datagram, kMaxDatagram);
        // Each datagram stands alone: exactly one whole frame, nothing before or after it.
        if (n < kFrameHeaderSize || datagram[0] != kFrameMarker)
            continue;
        const int16_t length = km::bytes::getI16(datagram + 1);
        if (length < 0 || length + kFrameHeaderSize != n)
            continue;
        handleDatagram(datagram + kFrameHeaderSize, length);
    }
}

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

void CCSSession::handleDatagram(const uint8_t* payload, int32_t size)
{
    if (size < 6)
        return;
    const uint16_t type = km::bytes::getU16(payload + 4);
    const std::string senderIp = m_udp->udp_getSenderIP();
    const int32_t senderPort = m_udp->udp_getSenderPort();
    if (type == UDPREQ_SESSIONS && size == static_cast<int32_t>(kVersionDatagram.size)) {
        VersionDatagram request;
        kVersionDatagram.read(request, payload, static_cast<size_t>(size));
        GameLogPrintf("UDPREQ_SESSIONS...\n");
        GameLogPrintf("found a session request from: %s/%d...\n", senderIp.c_str(), senderPort);
        // Only a hosted session has a version tag; a client's session answers nobody.
        if (request.version != m_version || m_version == 0)
            return;
        SessionsResponse answer;
        std::lock_guard<std::mutex> infoLock(m_infoLock);
        CopyText(answer.host, kAnyHost);
        answer.port = m_port;
        answer.players = static_cast<int16_t>(getClientCount() + 1);
        answer.maxPlayers = static_cast<int16_t>(m_maxPlayers + 1);
        answer.flags = SessionHasCurrentMap() ? 1 : 0;
        CopyText(answer.name, m_name.c_str());
        answer.revision = SessionRevision();
        answer.uid = m_uid;
        std::memcpy(answer.info, m_info, sizeof answer.info);
        const std::vector<uint8_t> bytes = Encode(kSessionsResponse, answer);
        m_udp->udp_respond(bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    if (type == UDPRESP_SESSIONS && size == static_cast<int32_t>(kSessionsResponse.size)) {
        SessionsResponse answer;
        kSessionsResponse.read(answer, payload, static_cast<size_t>(size));
        Terminate(answer.host);
        Terminate(answer.name);
        GameLogPrintf("[i] %s:%d => ", senderIp.c_str(), senderPort);
        GameLogPrintf("UDPRESP_SESSIONS...\n");
        if (std::strcmp(answer.host, kAnyHost) == 0)
            CopyText(answer.host, senderIp.c_str());
        GameLogPrintf("HOST: %s:%d - %s (%d/%d) v%d\n", answer.host, answer.port, answer.name, answer.players,
                      answer.maxPlayers, answer.revision);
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
        entry.lVersion = answer.revision;
        if (!querySessions_add(entry))
            GameLogPrintf("=> list full (%d sessions) => NOT added...\n", static_cast<int>(kMaxFoundSessions));
        return;
    }
    if (type == UDPMS_SRV_SENDHOST && size == static_cast<int32_t>(kHostDatagram.size)) {
        HostDatagram host;
        kHostDatagram.read(host, payload, static_cast<size_t>(size));
        Terminate(host.host);
        GameLogPrintf("[i] %s:%d => ", senderIp.c_str(), senderPort);
        GameLogPrintf("UDPMS_SRV_SENDHOST...\n");
        // Only a master server asked by this session names hosts, and only by number: anyone else
        // could make this machine send queries to any address.
        uint32_t senderAddress = 0;
        platform::ParseIpv4(senderIp.c_str(), senderAddress);
        const bool fromMaster = std::any_of(m_masters.begin(), m_masters.end(), [&](const platform::SocketAddress& a) {
            return a.ip == senderAddress && a.port == senderPort;
        });
        uint32_t hostAddress = 0;
        if (!fromMaster || !platform::ParseIpv4(host.host, hostAddress) || host.port <= 0) {
            GameLogPrintf("[W] UDPMS_SRV_SENDHOST from %s:%d ignored\n", senderIp.c_str(), senderPort);
            return;
        }
        queryHosts_add(host.host, host.port);
        GameLogPrintf("MASTER: host:%s:%d runs a funny kalmund-game...\n", host.host, host.port);
        char target[64];
        std::snprintf(target, sizeof target, "%s:%d", host.host, host.port);
        querySessionsLocked(target, host.version);
    }
}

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
    return querySessionsLocked(address, version);
}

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
    if ((!address || !*address) && (m_udp->getRemotePort() <= 0 || m_udp->getRemotePort() > 65535)) {
        set("CCSSession::querySessions_start: no UDP port configured for a broadcast query (portUdp)...");
        return false;
    }
    VersionDatagram request{UDPREQ_SESSIONS, version};
    if (!sendDatagram(Encode(kVersionDatagram, request))) {
        set("CCSSession::querySessions_start: %s", m_udp->get());
        return false;
    }
    return true;
}

bool CCSSession::queryHosts_start(int32_t version, const char* masterServers)
{
    queryHosts_clear();
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp) {
        set("CCSSession::queryHosts_start: CCSSession::queryHosts_start: udpListener not started...");
        return false;
    }
    if (!masterServers || !*masterServers) {
        set("CCSSession::queryHosts_start: CCSSession::queryHosts_start: no master server set...");
        return false;
    }
    if (!setTargets("CCSSession::queryHosts_start", masterServers))
        return false;
    m_masters = m_udp->targets();
    VersionDatagram request{UDPREQ_HOSTS, version};
    if (!sendDatagram(Encode(kVersionDatagram, request))) {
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
    RegisterDatagram datagram{UDPMS_REGISTER, m_udp->getPort(), version};
    return sendDatagram(Encode(kRegisterDatagram, datagram));
}

bool CCSSession::session_msUnregister(int32_t version, const char* masterServers)
{
    std::lock_guard<std::recursive_mutex> lock(m_udpLock);
    if (!m_udp) {
        set("CCSSession::session_msUnregister: no udp targets specified");
        return false;
    }
    if (!setTargets("CCSSession::session_msUnregister", masterServers))
        return false;
    RegisterDatagram datagram{UDPMS_UNREGISTER, m_udp->getPort(), version};
    return sendDatagram(Encode(kRegisterDatagram, datagram));
}

int32_t CCSSession::querySessions_getCount()
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    return static_cast<int32_t>(m_found.size());
}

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

bool CCSSession::querySessions_find(const char* host, int32_t port, int32_t uid)
{
    std::lock_guard<std::mutex> lock(m_foundLock);
    return std::any_of(m_found.begin(), m_found.end(), [&](const FoundSession& f) {
        return std::strcmp(f.strHostIP, host) == 0 && f.lPortNo == port && f.lUIDSession == uid;
    });
}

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
