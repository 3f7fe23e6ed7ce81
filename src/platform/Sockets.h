// Non-blocking IPv4 sockets: the few POSIX calls the network layer needs, with errno values as error codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An IPv4 address and port in host byte order.
struct SocketAddress
{
    uint32_t ip = 0;
    uint16_t port = 0;
};

constexpr uint32_t kIpAny = 0;
constexpr uint32_t kIpBroadcast = 0xFFFFFFFFu;
constexpr uint32_t kIpLoopback = 0x7F000001u;

enum class SocketKind
{
    Datagram,
    Stream,
};

// Every call answers -1 or false on failure with the errno value in error.
int SocketCreate(SocketKind kind, int& error);
void SocketClose(int fd);
bool SocketSetReuseAddress(int fd, int& error);
bool SocketSetNoDelay(int fd, int& error);
bool SocketSetBroadcast(int fd, bool on, int& error);
// Binds to any local address; port 0 takes an ephemeral one.
bool SocketBind(int fd, uint16_t port, int& error);
bool SocketListen(int fd, int backlog, int& error);
// The accepted connection (non-blocking), or -1; error is EAGAIN when nobody waits.
int SocketAccept(int fd, int& error);
// A connection that is still being made counts as started.
bool SocketConnect(int fd, SocketAddress to, int& error);
// Bytes sent or received, -1 on failure (EAGAIN: try later). A stream read of 0 is the peer's close.
long SocketSend(int fd, const void* data, size_t size, int& error);
long SocketSendTo(int fd, const void* data, size_t size, SocketAddress to, int& error);
long SocketReceive(int fd, void* out, size_t size, int& error);
long SocketReceiveFrom(int fd, void* out, size_t size, SocketAddress& from, int& error);
bool SocketLocalAddress(int fd, SocketAddress& address, int& error);
bool SocketPeerAddress(int fd, SocketAddress& address, int& error);
// True when the peer of a connected socket has closed its side or the connection broke (looked at
// without waiting and without reading).
bool SocketPeerHungUp(int fd);
// Waits until one of the sockets can be read (or written, with forWrite) or the time is up;
// returns the number of ready sockets, 0 on time-out.
int SocketWait(const int* fds, size_t count, int timeoutMs, bool forWrite = false);

bool IsWouldBlock(int error);
bool IsNotConnected(int error);
int ProtocolError();

// The first IPv4 address of a host name or dotted text; false when it does not resolve.
bool ResolveHost(const char* host, uint32_t& ip, int& error);
// Dotted text only, no name lookup.
bool ParseIpv4(const char* text, uint32_t& ip);
std::string Ipv4Text(uint32_t ip);
bool LocalHostName(std::string& name);

} // namespace platform
