// POSIX sockets behind the platform's socket calls; the only file that includes socket headers.
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// Wraps IPv4 sockets so that callers deal in descriptors, host-order addresses and an error
// number. ToNative and FromNative do the byte order conversion at the border. Sockets from
// SocketCreate and SocketAccept are non-blocking, so connect, send and receive return at once;
// callers sort the error with IsWouldBlock and use SocketWait until the socket is ready. The error
// argument is written on failure and otherwise left alone, so the return value has to be checked
// first.
sockaddr_in ToNative(SocketAddress a)
{
    sockaddr_in native{};
    native.sin_family = AF_INET;
    native.sin_addr.s_addr = htonl(a.ip);
    native.sin_port = htons(a.port);
    return native;
}

SocketAddress FromNative(const sockaddr_in& native)
{
    return SocketAddress{ntohl(native.sin_addr.s_addr), ntohs(native.sin_port)};
}

bool SetInt(int fd, int level, int option, int value, int& error)
{
    if (setsockopt(fd, level, option, &value, sizeof value) == 0)
        return true;
    error = errno;
    return false;
}

} // namespace

int SocketCreate(SocketKind kind, int& error)
{
    const int type = kind == SocketKind::Stream ? SOCK_STREAM : SOCK_DGRAM;
    // Setting both flags in the call itself leaves no moment in which a child started by another
    // thread could inherit the descriptor.
    const int fd = socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        error = errno;
    return fd;
}

void SocketClose(int fd)
{
    if (fd >= 0)
        close(fd);
}

bool SocketSetReuseAddress(int fd, int& error)
{
    // Has an effect on a bind that follows, so it must be set before SocketBind.
    return SetInt(fd, SOL_SOCKET, SO_REUSEADDR, 1, error);
}

bool SocketSetNoDelay(int fd, int& error)
{
    return SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1, error);
}

bool SocketSetBroadcast(int fd, bool on, int& error)
{
    return SetInt(fd, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0, error);
}

bool SocketBind(int fd, uint16_t port, int& error)
{
    // Port 0 lets the system choose a free port, which SocketLocalAddress then reports.
    const sockaddr_in native = ToNative(SocketAddress{kIpAny, port});
    if (bind(fd, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0)
        return true;
    error = errno;
    return false;
}

bool SocketListen(int fd, int backlog, int& error)
{
    if (listen(fd, backlog) == 0)
        return true;
    error = errno;
    return false;
}

int SocketAccept(int fd, int& error)
{
    // On Linux an accepted socket does not take over the listener's non-blocking mode, so the
    // flags are given again.
    const int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
        error = errno;
    return client;
}

bool SocketConnect(int fd, SocketAddress to, int& error)
{
    const sockaddr_in native = ToNative(to);
    // True means connected or still connecting. The socket becomes writable when the attempt ends,
    // whether it succeeded or not.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&native), sizeof native) == 0 || errno == EINPROGRESS)
        return true;
    error = errno;
    return false;
}

long SocketSend(int fd, const void* data, size_t size, int& error)
{
    // Without MSG_NOSIGNAL, sending to a stream the peer has closed would raise SIGPIPE and by
    // default end the process; this way it is an EPIPE error. The result may be less than size,
    // and the caller has to send the rest.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0)
        error = errno;
    return static_cast<long>(n);
}

long SocketSendTo(int fd, const void* data, size_t size, SocketAddress to, int& error)
{
    const sockaddr_in native = ToNative(to);
    const ssize_t n =
        sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&native), sizeof native);
    if (n < 0)
        error = errno;
    return static_cast<long>(n);
}

long SocketReceive(int fd, void* out, size_t size, int& error)
{
    // On a stream, 0 means that the peer has finished sending; having no data yet is -1 with an
    // error that IsWouldBlock accepts.
    const ssize_t n = recv(fd, out, size, 0);
    if (n < 0)
        error = errno;
    return static_cast<long>(n);
}

long SocketReceiveFrom(int fd, void* out, size_t size, SocketAddress& from, int& error)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    // A datagram longer than size is cut off and its remainder is lost.
    const ssize_t n = recvfrom(fd, out, size, 0, reinterpret_cast<sockaddr*>(&native), &length);
    if (n < 0) {
        error = errno;
        return -1;
    }
    from = FromNative(native);
    return static_cast<long>(n);
}

bool SocketLocalAddress(int fd, SocketAddress& address, int& error)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&native), &length) != 0) {
        error = errno;
        return false;
    }
    address = FromNative(native);
    return true;
}

bool SocketPeerAddress(int fd, SocketAddress& address, int& error)
{
    sockaddr_in native{};
    socklen_t length = sizeof native;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&native), &length) != 0) {
        error = errno;
        return false;
    }
    address = FromNative(native);
    return true;
}

bool SocketPeerHungUp(int fd)
{
    // POLLRDHUP has to be requested, while POLLHUP and POLLERR are reported regardless. Waiting
    // data alone makes poll return 1 but does not count as a hang-up. The timeout of 0 means the
    // call does not wait.
    pollfd p{fd, static_cast<short>(POLLIN | POLLRDHUP), 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int SocketWait(const int* fds, size_t count, int timeoutMs, bool forWrite)
{
    std::vector<pollfd> polls(count);
    for (size_t i = 0; i < count; ++i)
        polls[i] = pollfd{fds[i], static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    // A negative timeout waits without limit. The result is the number of ready sockets, not which
    // ones; a failed or interrupted poll looks like a timeout, 0.
    const int n = poll(polls.data(), static_cast<nfds_t>(count), timeoutMs);
    return n < 0 ? 0 : n;
}

bool IsWouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINPROGRESS;
}

bool IsNotConnected(int error)
{
    return error == ENOTCONN;
}

int ProtocolError()
{
    return EPROTO;
}

// error receives a getaddrinfo code (EAI_...) here, not an errno value, so it must not be passed
// to IsWouldBlock or IsNotConnected.
bool ResolveHost(const char* host, uint32_t& ip, int& error)
{
    if (!host || !*host) {
        error = EAI_NONAME;
        return false;
    }
    // A dotted address is converted directly and needs no name lookup, which could block.
    if (ParseIpv4(host, ip))
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host, nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = rc;
        return false;
    }
    // The hints ask for AF_INET, which makes the cast valid; of several addresses the first is
    // taken.
    ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return true;
}

bool ParseIpv4(const char* text, uint32_t& ip)
{
    in_addr parsed{};
    if (!text || inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    ip = ntohl(parsed.s_addr);
    return true;
}

std::string Ipv4Text(uint32_t ip)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr native{};
    native.s_addr = htonl(ip);
    inet_ntop(AF_INET, &native, text, sizeof text);
    return text;
}

bool LocalHostName(std::string& name)
{
    char text[256] = {};
    // A name that is cut off may come without a terminator; the last zero byte, kept out of the
    // call, supplies it.
    if (gethostname(text, sizeof text - 1) != 0)
        return false;
    name = text;
    return true;
}

} // namespace platform
