// Framed, non-blocking sockets: per-connection frame buffers and send queues, so that no peer can
// stall the others or mix its bytes into theirs.
#include "net/Socket.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetShell.h"

#include <algorithm>
#include <cstring>

using platform::SocketAddress;

namespace {

// Room for one frame of the largest size. A full buffer therefore always holds a whole frame or a
// bad header, and deliver can always make progress.
constexpr size_t kFrameBufferSize = static_cast<size_t>(kFrameHeaderSize + kMaxFramePayload);

// Strips spaces and tabs only. Text made of nothing else becomes empty, which udp_setTargets
// skips.
void Trim(std::string& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    size_t start = 0;
    while (start < s.size() && (s[start] == ' ' || s[start] == '\t'))
        ++start;
    s.erase(0, start);
}

} // namespace

// The length is cut to 16 bits without a test, so callers check the size against kMaxFramePayload
// first. A size of 0 gives a bare header and leaves the payload pointer unread.
void AppendFrame(std::vector<uint8_t>& out, const void* payload, int32_t size)
{
    uint8_t header[kFrameHeaderSize];
    header[0] = kFrameMarker;
    km::bytes::putI16(header + 1, static_cast<int16_t>(size));
    out.insert(out.end(), header, header + kFrameHeaderSize);
    if (size > 0)
        out.insert(out.end(), static_cast<const uint8_t*>(payload), static_cast<const uint8_t*>(payload) + size);
}

// Grows the buffer and returns the place where new bytes go. The caller writes at most room bytes
// there and then calls commit, before anything else changes the buffer and makes the pointer
// invalid. A broken stream is offered no room.
uint8_t* FrameReader::space(size_t want, size_t& room)
{
    const size_t at = m_in.size();
    room = m_broken ? 0 : std::min(kFrameBufferSize - at, want);
    m_in.resize(at + room);
    m_pending = room;
    return m_in.data() + at;
}

void FrameReader::commit(size_t n)
{
    // space() grew the buffer by the room offered; keep only what arrived.
    m_in.resize(m_in.size() - m_pending + std::min(n, m_pending));
    m_pending = 0;
}

// Takes only what fits and returns that count. The caller has to deliver frames to make room and
// then pass the rest again.
size_t FrameReader::append(const uint8_t* data, size_t size)
{
    size_t room = 0;
    uint8_t* to = space(size, room);
    if (room > 0)
        std::memcpy(to, data, room);
    commit(room);
    return room;
}

// Hands each whole frame to the sink in order and keeps an unfinished one for the next call. The
// payload pointer leads into the reader's own buffer, so the sink must copy what it wants to keep
// and must not feed this reader. The delivered count grows by payload bytes, without headers.
FrameReader::Result FrameReader::deliver(const Sink& sink, int32_t& delivered)
{
    size_t at = 0;
    Result result = m_broken ? Broken : Ok;
    while (result == Ok && m_in.size() - at >= static_cast<size_t>(kFrameHeaderSize)) {
        const uint8_t* frame = m_in.data() + at;
        const int16_t length = km::bytes::getI16(frame + 1);
        if (frame[0] != kFrameMarker || length < 0 || length > kMaxFramePayload) {
            // Stays set: once a header is wrong, nothing in the stream tells where the next frame
            // starts.
            m_broken = true;
            result = Broken;
            break;
        }
        const size_t whole = static_cast<size_t>(kFrameHeaderSize + length);
        if (m_in.size() - at < whole)
            break;
        if (!sink(frame + kFrameHeaderSize, length)) {
            result = Refused;
            break;
        }
        delivered += length;
        // Moves on only after the sink accepted the frame, so a refused frame stays at the front
        // of the buffer.
        at += whole;
    }
    // Removes all accepted frames in one go. Doing it inside the loop would shift the remaining
    // bytes once per frame.
    m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at));
    return result;
}

CSocket::CSocket() = default;

CSocket::~CSocket()
{
    close();
}

// The caller owns the returned socket and has to delete it.
CSocket* CSocket::create()
{
    return new CSocket();
}

// Opens a UDP or listening TCP socket. The descriptor and port are stored only after every step
// has worked, and a failure on the way closes the descriptor and leaves the object closed. A UDP
// socket with port -1 is not bound here.
bool CSocket::open(int32_t port, int32_t remotePort, int16_t type)
{
    if (isOpen()) {
        set("CSocket::open: socket already open...");
        return false;
    }
    m_targets.clear();
    int error = 0;
    if (type != SKT_UDP && type != SKT_TCPSERVER) {
        set("CSocket::open: could not create socket... (socket():%d)", 0);
        return false;
    }
    const int fd = platform::SocketCreate(type == SKT_UDP ? platform::SocketKind::Datagram
                                                          : platform::SocketKind::Stream,
                                          error);
    if (fd < 0) {
        set("CSocket::open: could not create socket... (socket():%d)", error);
        return false;
    }
    // Captures error by reference, so the text shows the code of the step that just failed. Each
    // text must hold exactly one %d.
    auto fail = [&](const char* text) {
        set(text, error);
        platform::SocketClose(fd);
        return false;
    };
    // Has to come before the bind, which is the step the option affects.
    if (type == SKT_TCPSERVER && !platform::SocketSetReuseAddress(fd, error))
        return fail("CSocket::open: could not set SO_REUSEADDR... (setsockopt():%d)");
    // A server always binds; a negative port becomes 0, which lets the system pick a free one.
    if ((type == SKT_TCPSERVER || port != -1) &&
        !platform::SocketBind(fd, static_cast<uint16_t>(std::max(port, 0)), error))
        return fail("CSocket::open: could not bind...(bind():%d)");
    if (type == SKT_TCPSERVER) {
        if (!platform::SocketSetNoDelay(fd, error))
            return fail("CSocket::open: could not set options...(setsockopt():%d)");
        if (!platform::SocketListen(fd, m_backlog, error))
            return fail("CSocket::open: listen failed... (listen():%d)");
    }
    SocketAddress local;
    // Reads the port back, since a bind to 0 only now shows which number was given.
    if (!platform::SocketLocalAddress(fd, local, error))
        return fail("CSocket::open: could not read the bound port... (getsockname():%d)");
    m_fd = fd;
    m_type = type;
    m_port = (type == SKT_TCPSERVER || port != -1) ? local.port : -1;
    m_remotePort = remotePort;
    m_self = Connection{};
    m_self.fd = fd;
    return true;
}

// Opens a TCP client socket. Frames may be queued right after this returns: while the link is not
// up yet, writeQueued and readFrames treat "not connected" as a reason to wait, not as a failure.
bool CSocket::connect(const char* host, int32_t port, int32_t forcedSourcePort)
{
    if (isOpen()) {
        set("CSocket::connect: socket already open...");
        return false;
    }
    int error = 0;
    const int fd = platform::SocketCreate(platform::SocketKind::Stream, error);
    if (fd < 0) {
        set("CSocket::connect: could not create socket...(socket():%d)", error);
        return false;
    }
    auto fail = [&](const char* text) {
        set(text, error);
        platform::SocketClose(fd);
        return false;
    };
    if (!platform::SocketSetReuseAddress(fd, error))
        return fail("CSocket::connect: could not set SO_REUSEADDR... (setsockopt():%d)");
    uint32_t ip = 0;
    // Reports by itself instead of through fail, because its text needs the host name as well as
    // the error code.
    if (!platform::ResolveHost(host, ip, error)) {
        set("CSocket::connect: could not resolve host: %s...(gethostbyname():%d)", host ? host : "", error);
        platform::SocketClose(fd);
        return false;
    }
    // Without a forced port the bind is left out and the system picks the source port.
    if (forcedSourcePort != -1 && !platform::SocketBind(fd, static_cast<uint16_t>(forcedSourcePort), error))
        return fail("CSocket::connect: could not bind to forced source port...(bind():%d)");
    if (port < 0 || port > 65535 || !platform::SocketConnect(fd, SocketAddress{ip, static_cast<uint16_t>(port)}, error))
        return fail("CSocket::connect: connect failed... (connect():%d)");
    if (!platform::SocketSetNoDelay(fd, error))
        return fail("CSocket::open: could not set options...(setsockopt():%d)");
    m_fd = fd;
    m_type = SKT_TCPCLIENT;
    m_remotePort = port;
    m_port = -1;
    m_self = Connection{};
    m_self.fd = fd;
    return true;
}

// Closes the clients before the listening socket. Returns false when nothing was open, though the
// remembered UDP sender is cleared even then. Connection numbers are not reset, so a reopened
// server does not hand out old ones again.
bool CSocket::close()
{
    m_sender = SocketAddress{};
    if (m_fd < 0)
        return false;
    for (const auto& c : m_clients)
        platform::SocketClose(c->fd);
    m_clients.clear();
    platform::SocketClose(m_fd);
    m_fd = -1;
    m_type = SKT_CLOSED;
    m_self = Connection{};
    return true;
}

// Takes in one waiting peer: 1 with its number in connection, 0 when nobody waits, -1 on failure.
// Callers repeat it until it no longer returns 1 to empty the queue.
int16_t CSocket::accept(int32_t& connection)
{
    if (m_type != SKT_TCPSERVER || m_fd < 0) {
        set("CSocket::accept: no server socket open...");
        return -1;
    }
    int error = 0;
    int fd = -1;
    for (;;) {
        fd = platform::SocketAccept(m_fd, error);
        if (fd < 0) {
            if (platform::IsWouldBlock(error)) {
                clear();
                return 0;
            }
            set("CSocket::accept: accept failed... (accept(): %d)", error);
            return -1;
        }
        // A peer that gave up while it waited to be taken in is gone already: it gets no number.
        if (!platform::SocketPeerHungUp(fd))
            break;
        platform::SocketClose(fd);
    }
    // The result is ignored: without the option the connection still works, small frames may only
    // be sent later.
    platform::SocketSetNoDelay(fd, error);
    auto c = std::make_unique<Connection>();
    c->id = m_nextConnection++;
    c->fd = fd;
    // Read before the move below, which leaves c empty.
    connection = c->id;
    m_clients.push_back(std::move(c));
    // Lives on the stack, so receivers of the notification may use the pointer only during the
    // call.
    SocketNotification note{connection, ""};
    notifyAll(NOTIFY_SOCKET_ACCEPTED, reinterpret_cast<intptr_t>(&note));
    return 1;
}

// On a server, connection numbers name clients; on other sockets only kOwnConnection is valid, and
// only while open. The pointer survives changes to other clients, since each connection has its
// own allocation, but not the drop of this one.
CSocket::Connection* CSocket::find(int32_t connection)
{
    if (m_type == SKT_TCPSERVER) {
        for (const auto& c : m_clients)
            if (c->id == connection)
                return c.get();
        return nullptr;
    }
    return connection == kOwnConnection && m_fd >= 0 ? &m_self : nullptr;
}

const CSocket::Connection* CSocket::find(int32_t connection) const
{
    // The cast is sound because the other overload changes nothing; it only returns a pointer that
    // may be written through.
    return const_cast<CSocket*>(this)->find(connection);
}

// Closes first and notifies afterwards, so a receiver that looks the connection up finds it gone.
// A notification of 0 closes silently. Any Connection pointer or reference for this number is
// invalid after the call.
void CSocket::dropConnection(int32_t connection, int32_t notification)
{
    if (m_type == SKT_TCPSERVER) {
        closeClient(connection);
    } else if (connection == kOwnConnection && m_fd >= 0) {
        platform::SocketClose(m_fd);
        m_fd = -1;
        m_self = Connection{};
    }
    if (notification) {
        SocketNotification note{connection, get()};
        notifyAll(notification, reinterpret_cast<intptr_t>(&note));
    }
}

void CSocket::closeClient(int32_t connection)
{
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if ((*it)->id == connection) {
            platform::SocketClose((*it)->fd);
            // Ends the loop at once, as the erase makes the iterator invalid. An unknown number
            // changes nothing.
            m_clients.erase(it);
            return;
        }
    }
}

// Sends from outSent onward until the queue is empty or the system takes no more. With 100 bytes
// queued and 60 taken, outSent is 60 and the other 40 wait for the next call. Waiting counts as
// success; false means the connection has failed.
bool CSocket::writeQueued(Connection& c)
{
    while (c.outSent < c.out.size()) {
        int error = 0;
        const long n = platform::SocketSend(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, error);
        if (n < 0) {
            if (platform::IsWouldBlock(error) || platform::IsNotConnected(error))
                break;
            set("CSocket::send_ss failed (send/sendTo (%d))...", error);
            return false;
        }
        c.outSent += static_cast<size_t>(n);
    }
    if (c.outSent == c.out.size()) {
        c.out.clear();
        c.outSent = 0;
    } else if (c.outSent > (1u << 16)) {
        c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.outSent));
        c.outSent = 0;
    }
    return true;
}

// Appends the whole frame behind bytes still waiting, which keeps frames in order and unmixed even
// when the system takes only part of one. After false the connection is of no more use, and
// send_ss drops it.
bool CSocket::queueFrame(Connection& c, const void* data, int32_t size)
{
    AppendFrame(c.out, data, size);
    if (!writeQueued(c))
        return false;
    // Measured after the attempt to send, so only bytes the system would not take count. Exactly
    // the limit is still allowed.
    if (c.out.size() - c.outSent > kSendQueueLimit) {
        set("CSocket::send_ss: connection %d takes no data, %zu bytes waiting...", c.id, c.out.size() - c.outSent);
        GameLogPrintf("[E] %s\n", get());
        return false;
    }
    return true;
}

// On UDP the connection number is ignored and each target gets the whole frame as one datagram. On
// TCP the frame joins that connection's queue, and true means queued, not received.
bool CSocket::send_ss(int32_t connection, const void* data, int32_t size)
{
    if (m_fd < 0) {
        set("CSocket::send_ss: no socket open...");
        return false;
    }
    // A frame's length is a signed 16-bit value and the receiver holds 16384 payload bytes.
    if (size < 0 || size > kMaxFramePayload) {
        set("CSocket::send_ss: frame of %d bytes too large...", size);
        return false;
    }
    if (m_type == SKT_UDP) {
        std::vector<uint8_t> frame;
        AppendFrame(frame, data, size);
        std::vector<SocketAddress> to = m_targets;
        // Mode 0 is the broadcast case chosen by an empty target text. It ignores the list and
        // needs a valid remote port.
        if (m_targetMode == 0) {
            if (m_remotePort <= 0 || m_remotePort > 65535) {
                set("CSocket::send_ss: no port to broadcast to...");
                return false;
            }
            to = {SocketAddress{platform::kIpBroadcast, static_cast<uint16_t>(m_remotePort)}};
        }
        bool ok = true;
        for (const SocketAddress& target : to) {
            int error = 0;
            // A datagram the system cannot take now is lost like any other datagram.
            if (platform::SocketSendTo(m_fd, frame.data(), frame.size(), target, error) < 0 &&
                !platform::IsWouldBlock(error)) {
                set("CSocket::send_ss failed (send/sendTo (%d))...", error);
                // A failing target does not stop the others, but makes the result false.
                ok = false;
            }
        }
        return ok;
    }
    if (m_type != SKT_TCPSERVER && m_type != SKT_TCPCLIENT) {
        set("CSocket::send_ss: invalid type %d for action send_ss...", m_type);
        return false;
    }
    Connection* c = find(connection);
    if (!c) {
        set("CSocket::send_ss: no connection %d...", connection);
        return false;
    }
    if (!queueFrame(*c, data, size)) {
        // Frees the connection c points to, so c must not be used after this.
        dropConnection(connection, NOTIFY_SOCKET_ERROR);
        return false;
    }
    return true;
}

// A server sends to every client and returns true even if some fail; those are dropped with their
// own notification.
bool CSocket::send(const void* data, int32_t size)
{
    if (m_fd < 0) {
        set("CSocket::send: no socket open...");
        return false;
    }
    if (m_type != SKT_TCPSERVER)
        return send_ss(kOwnConnection, data, size);
    // The numbers are gathered first because send_ss may drop a client, and changing m_clients
    // during a loop over it would break the loop.
    std::vector<int32_t> ids;
    for (const auto& c : m_clients)
        ids.push_back(c->id);
    for (int32_t id : ids)
        send_ss(id, data, size);
    return true;
}

// Pushes out what earlier sends left waiting. Call it regularly: otherwise the rest of a frame
// stays queued until the next frame for the same connection. UDP keeps no queue.
void CSocket::flush()
{
    if (m_fd < 0 || m_type == SKT_UDP)
        return;
    if (m_type == SKT_TCPCLIENT) {
        if (!writeQueued(m_self))
            dropConnection(kOwnConnection, NOTIFY_SOCKET_ERROR);
        return;
    }
    // Failed clients are dropped after the loop, since dropping one erases it from the list being
    // walked.
    std::vector<int32_t> failed;
    for (const auto& c : m_clients)
        if (!writeQueued(*c))
            failed.push_back(c->id);
    for (int32_t id : failed)
        dropConnection(id, NOTIFY_SOCKET_ERROR);
}

// Counts frame headers too, as it measures the raw queue. An unknown connection gives 0, the same
// as an empty queue.
size_t CSocket::queuedBytes(int32_t connection) const
{
    const Connection* c = find(connection);
    return c ? c->out.size() - c->outSent : 0;
}

// Alternates between delivering buffered frames and reading more. Returns 0 to keep the
// connection, or the notification with which the caller should drop it. The sink must not close
// this connection, because c is still used afterwards.
int32_t CSocket::readFrames(Connection& c, const FrameSink& sink, size_t budget, int32_t& delivered)
{
    size_t readBytes = 0;
    const int32_t id = c.id;
    const FrameReader::Sink toSink = [&](const uint8_t* payload, int32_t size) { return sink(id, payload, size); };
    for (;;) {
        // Whole frames first: a broken stream ends the connection before anything else is read.
        switch (c.in.deliver(toSink, delivered)) {
        case FrameReader::Broken:
            set("CSocket::receive_ss failed (recv (%d))...", platform::ProtocolError());
            return NOTIFY_SOCKET_ERROR;
        case FrameReader::Refused:
            set("CSocket::receive_ss: connection %d refused...", id);
            return NOTIFY_SOCKET_ERROR;
        case FrameReader::Ok:
            break;
        }
        // Tested after delivering, so bytes from the last read are still handed out. With a budget
        // of 0 only frames already buffered are delivered.
        if (readBytes >= budget)
            return 0;
        size_t room = 0;
        // The budget also caps each read: with 1000 allowed and 600 read, at most 400 more are
        // asked for. Room is above 0 here, because delivering leaves less than one whole frame.
        // That matters, since a read of 0 bytes would look like a closed connection below.
        uint8_t* to = c.in.space(budget - readBytes, room);
        int error = 0;
        const long n = platform::SocketReceive(c.fd, to, room, error);
        // Needed after a failed read too, to take the unused room out of the buffer again.
        c.in.commit(static_cast<size_t>(std::max(n, 0L)));
        if (n < 0) {
            if (platform::IsWouldBlock(error) || platform::IsNotConnected(error))
                return 0;
            set("CSocket::receive_ss failed (recv (%d))...", error);
            return NOTIFY_SOCKET_ERROR;
        }
        // The peer closed its side. Whole frames that came before this were delivered at the top
        // of the loop.
        if (n == 0) {
            clear();
            return NOTIFY_SOCKET_CLOSED;
        }
        readBytes += static_cast<size_t>(n);
    }
}

// The budget counts per connection, so one busy client cannot use up the share of the others.
// Returns the payload bytes delivered, 0 when no socket is open and -1 for UDP, which goes through
// receiveDatagram.
int32_t CSocket::receiveFrames(const FrameSink& sink, size_t budget)
{
    if (m_fd < 0) {
        set("CSocket::receive: no socket open...");
        return 0;
    }
    int32_t delivered = 0;
    if (m_type == SKT_TCPCLIENT) {
        if (const int32_t note = readFrames(m_self, sink, budget, delivered))
            dropConnection(kOwnConnection, note);
        return delivered;
    }
    if (m_type != SKT_TCPSERVER)
        return -1;
    std::vector<std::pair<int32_t, int32_t>> ended;
    std::vector<int32_t> ids;
    for (const auto& c : m_clients)
        ids.push_back(c->id);
    for (int32_t id : ids) {
        // Looked up again for each number, as a sink called for an earlier client may have dropped
        // this one.
        Connection* c = find(id);
        if (!c)
            continue;
        if (const int32_t note = readFrames(*c, sink, budget, delivered))
            ended.emplace_back(id, note);
    }
    // Ended connections are dropped once every client has been read, so the notifications do not
    // change the list in the middle of the reading.
    for (const auto& [id, note] : ended)
        dropConnection(id, note);
    return delivered;
}

int32_t CSocket::receive(void* out, int32_t size)
{
    if (m_fd < 0) {
        set("CSocket::receive: no socket open...");
        return 0;
    }
    // One call takes one datagram. It must be exactly one frame, with a length that matches the
    // bytes received; otherwise, or if it is larger than size, it is discarded and the result is
    // 0.
    if (m_type == SKT_UDP) {
        uint8_t datagram[kFrameBufferSize];
        const int32_t n = receiveDatagram(datagram, static_cast<int32_t>(sizeof datagram));
        if (n < kFrameHeaderSize || datagram[0] != kFrameMarker)
            return 0;
        const int16_t length = km::bytes::getI16(datagram + 1);
        if (length < 0 || length + kFrameHeaderSize != n || length > size)
            return 0;
        std::memcpy(out, datagram + kFrameHeaderSize, static_cast<size_t>(length));
        return length;
    }
    uint8_t* target = static_cast<uint8_t*>(out);
    int32_t used = 0;
    // Frames that do not fit the room left stay queued in their connection's buffer.
    const int32_t delivered = receiveFrames(
        [&](int32_t, const uint8_t* payload, int32_t n) {
            if (used + n <= size) {
                std::memcpy(target + used, payload, static_cast<size_t>(n));
                // Payloads are packed one behind the other without their lengths, so the caller
                // cannot see where one frame ends. Use receiveFrames where that matters.
                used += n;
            }
            return true;
        },
        static_cast<size_t>(std::max(size, 0)));
    return delivered < 0 ? -1 : used;
}

// Gives the raw datagram with its frame header still on; the caller checks it. Returns 0 both when
// nothing waits and on an error, but only an error sets the text.
int32_t CSocket::receiveDatagram(uint8_t* out, int32_t size)
{
    if (m_fd < 0 || m_type != SKT_UDP)
        return 0;
    int error = 0;
    SocketAddress from;
    const long n = platform::SocketReceiveFrom(m_fd, out, static_cast<size_t>(std::max(size, 0)), from, error);
    if (n < 0) {
        if (!platform::IsWouldBlock(error))
            set("CSocket::receive_ss failed (recv (%d))...", error);
        return 0;
    }
    // Kept for udp_respond and the sender getters. The next datagram overwrites it, so answer
    // before receiving again.
    m_sender = from;
    return static_cast<int32_t>(n);
}

// Resolves the machine's own host name, so the result depends on the system's name setup and may
// be a loopback address. On failure out is unchanged.
bool CSocket::getLocalHostIP(std::string& out)
{
    std::string name;
    uint32_t ip = 0;
    int error = 0;
    if (!platform::LocalHostName(name) || !platform::ResolveHost(name.c_str(), ip, error))
        return false;
    out = platform::Ipv4Text(ip);
    return true;
}

// Asks the system for the peer's address, so the result is numeric even if connect was given a
// name.
std::string CSocket::tcpc_getServerIP()
{
    SocketAddress peer;
    int error = 0;
    if (m_type != SKT_TCPCLIENT)
        return {};
    if (!platform::SocketPeerAddress(m_fd, peer, error)) {
        set("CSocket::tcpc_getServerIP: getpeername failed... (getpeername():%d)", error);
        return {};
    }
    return platform::Ipv4Text(peer.ip);
}

int32_t CSocket::tcpc_getServerPort()
{
    SocketAddress peer;
    int error = 0;
    if (m_type != SKT_TCPCLIENT)
        return -1;
    if (!platform::SocketPeerAddress(m_fd, peer, error)) {
        set("CSocket::tcpc_getServerPort: getpeername failed... (getpeername():%d)", error);
        return -1;
    }
    return peer.port;
}

int16_t CSocket::getClientCount() const
{
    return m_type == SKT_TCPSERVER ? static_cast<int16_t>(m_clients.size()) : 0;
}

// Turns a position in the client list into a connection number. Positions shift when a client is
// dropped, while numbers stay with their client, so keep the number and not the index.
int32_t CSocket::getClientConnection(int32_t index) const
{
    if (m_type != SKT_TCPSERVER || index < 0 || index >= static_cast<int32_t>(m_clients.size()))
        return -1;
    return m_clients[static_cast<size_t>(index)]->id;
}

// Takes a list position, as getClientConnection does, not a connection number.
std::string CSocket::tcps_getClientIP(int32_t index)
{
    if (m_type != SKT_TCPSERVER || index < 0 || index >= static_cast<int32_t>(m_clients.size()))
        return {};
    SocketAddress peer;
    int error = 0;
    if (!platform::SocketPeerAddress(m_clients[static_cast<size_t>(index)]->fd, peer, error)) {
        set("CSocket::tcps_getClientIP: getpeername failed... (getpeername():%d)", error);
        return {};
    }
    return platform::Ipv4Text(peer.ip);
}

int32_t CSocket::tcps_getClientPort(int32_t index)
{
    if (m_type != SKT_TCPSERVER || index < 0 || index >= static_cast<int32_t>(m_clients.size()))
        return -1;
    SocketAddress peer;
    int error = 0;
    if (!platform::SocketPeerAddress(m_clients[static_cast<size_t>(index)]->fd, peer, error)) {
        set("CSocket::tcps_getClientPort: getpeername failed... (getpeername():%d)", error);
        return -1;
    }
    return peer.port;
}

// Systems refuse to send to the broadcast address unless this option is on, so it must be set
// before a broadcast.
bool CSocket::udp_setBroadcast(bool on)
{
    if (m_fd < 0) {
        set("CSocket::udp_setBroadcast: no valid socket...");
        return false;
    }
    if (m_type != SKT_UDP) {
        set("CSocket::udp_setBroadcast: socket is not udp...");
        return false;
    }
    int error = 0;
    if (!platform::SocketSetBroadcast(m_fd, on, error)) {
        set("CSocket::udp_setBroadcast: could not set socket to broadcast... (setsocketopt():%d)", error);
        return false;
    }
    return true;
}

// Replaces the target list with the entries of a comma-separated "host:port" text. With a remote
// port of 6000, "a:7000, b" gives a on 7000 and b on 6000. Entries that cannot be used are logged
// and skipped, and the result is still true, so the list may end up empty.
bool CSocket::udp_setTargets(const char* text)
{
    m_targets.clear();
    if (!text || !*text) {
        m_targetMode = 0;
        udp_setBroadcast(true);
        return true;
    }
    m_targetMode = 1;
    std::string list(text);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        std::string part = list.substr(start, end - start);
        // Advanced before the skips below, or a skipped entry would be read again forever.
        start = end + 1;
        Trim(part);
        if (part.empty())
            continue;
        int32_t port = m_remotePort;
        const size_t colon = part.find(':');
        std::string host = part.substr(0, colon);
        if (colon != std::string::npos) {
            char* rest = nullptr;
            const long value = std::strtol(part.c_str() + colon + 1, &rest, 10);
            // The number must fill the rest of the entry: "a:7000x", "a:" and "a:70000" all give
            // -1 and are skipped, and do not fall back to the remote port.
            port = (rest && *rest == '\0' && value > 0 && value <= 65535) ? static_cast<int32_t>(value) : -1;
        }
        uint32_t ip = 0;
        int error = 0;
        if (port <= 0 || port > 65535) {
            GameLogPrintf("[W] CSocket::udp_setTargets: no port for '%s', skipped\n", part.c_str());
            continue;
        }
        if (!platform::ResolveHost(host.c_str(), ip, error)) {
            GameLogPrintf("[W] CSocket::udp_setTargets: '%s' does not resolve, skipped\n", part.c_str());
            continue;
        }
        m_targets.push_back(SocketAddress{ip, static_cast<uint16_t>(port)});
    }
    return true;
}

// Sends one frame to the sender of the last received datagram and leaves the target list alone.
// True may also mean that the system could not take the datagram now and it was lost.
bool CSocket::udp_respond(const void* data, int32_t size)
{
    if (m_fd < 0) {
        set("CSocket::udp_respond: no socket open...");
        return false;
    }
    if (m_type != SKT_UDP) {
        set("CSocket::udp_respond: type != SKT_UDP...");
        return false;
    }
    if (size < 0 || size > kMaxFramePayload) {
        set("CSocket::udp_respond: frame of %d bytes too large...", size);
        return false;
    }
    std::vector<uint8_t> frame;
    AppendFrame(frame, data, size);
    int error = 0;
    if (platform::SocketSendTo(m_fd, frame.data(), frame.size(), m_sender, error) < 0 &&
        !platform::IsWouldBlock(error)) {
        set("CSocket::udp_respond failed (send/sendTo (%d))...", error);
        return false;
    }
    return true;
}

std::string CSocket::udp_getSenderIP() const
{
    return platform::Ipv4Text(m_sender.ip);
}

int32_t CSocket::udp_getSenderPort() const
{
    return m_sender.port;
}

// Waits until a socket or a client of a server has something to read; a waiting peer makes the
// listening socket itself readable. It does not tell which one, so callers try them all. Null and
// closed sockets are skipped.
bool CSocket::waitReadable(const std::vector<CSocket*>& sockets, int timeoutMs)
{
    std::vector<int> fds;
    for (CSocket* s : sockets) {
        if (!s || s->m_fd < 0)
            continue;
        fds.push_back(s->m_fd);
        for (const auto& c : s->m_clients)
            fds.push_back(c->fd);
    }
    // Returns at once without waiting, so a caller that loops on this needs its own pause when
    // nothing is open.
    if (fds.empty())
        return false;
    return platform::SocketWait(fds.data(), fds.size(), timeoutMs) > 0;
}
