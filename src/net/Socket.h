// CSocket: one datagram socket, listening stream socket with its clients, or connected stream socket,
// exchanging frames of a 0x12 marker, a 16-bit length and the payload. Nothing here ever blocks.
#pragma once
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_link.h"
#include "platform/Sockets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int16_t SKT_CLOSED = 0;
constexpr int16_t SKT_UDP = 1;
constexpr int16_t SKT_TCPSERVER = 2;
constexpr int16_t SKT_TCPCLIENT = 3;

constexpr int32_t NOTIFY_SOCKET_ACCEPTED = 0x10000000;
constexpr int32_t NOTIFY_SOCKET_CLOSED = 0x10000001;
constexpr int32_t NOTIFY_SOCKET_ERROR = 0x10000002;

constexpr uint8_t kFrameMarker = 0x12;
constexpr int32_t kFrameHeaderSize = 3;
constexpr int32_t kMaxFramePayload = 16384;
// A connection whose unsent frames pass this is dropped: it does not read.
constexpr size_t kSendQueueLimit = 1 << 20;
// The own connection of a datagram or client socket; a server numbers its clients from 1.
constexpr int32_t kOwnConnection = 0;

// Appends one frame (marker, 16-bit length, payload of at most kMaxFramePayload bytes) to out.
void AppendFrame(std::vector<uint8_t>& out, const void* payload, int32_t size);

// Splits one connection's byte stream into frames. It never holds more than one frame (header and
// 16384 bytes); a marker other than 0x12 or a length outside 0..16384 breaks the stream for good.
class FrameReader
{
public:
    enum Result
    {
        Ok,
        Broken,
        Refused, // the sink said no
    };
    using Sink = std::function<bool(const uint8_t* payload, int32_t size)>;

    // Where the next read goes: at most `want` bytes, never past the frame being read. Hand what
    // arrived to commit.
    uint8_t* space(size_t want, size_t& room);
    void commit(size_t n);
    // Copies in what fits (space/commit without a socket); answers the bytes taken.
    size_t append(const uint8_t* data, size_t size);
    // Hands every whole frame held to the sink, in order, adding their payload sizes to delivered.
    Result deliver(const Sink& sink, int32_t& delivered);
    size_t held() const { return m_in.size(); }
    bool broken() const { return m_broken; }

private:
    std::vector<uint8_t> m_in;
    size_t m_pending = 0; // bytes offered by space() and not yet committed
    bool m_broken = false;
};

// What linked listeners receive as the value of a notification.
struct SocketNotification
{
    int32_t connection;
    const char* text; // the socket's error text, empty when there is none
};

class CSocket : public km::_errorText, public km::_linkNode
{
public:
    CSocket();
    ~CSocket() override;

    virtual CSocket* create();
    // Ports are kept as ints so that ephemeral ports above 32767 keep their value; port 0 binds an
    // ephemeral one, read back by getPort.
    virtual bool open(int32_t port, int32_t remotePort, int16_t type);
    virtual bool connect(const char* host, int32_t port, int32_t forcedSourcePort);
    virtual bool close();
    // 1 accepted (connection written to out), 0 nobody waiting, -1 failure.
    virtual int16_t accept(int32_t& connection);
    virtual bool send_ss(int32_t connection, const void* data, int32_t size);
    // Payloads of whole frames, concatenated, of every connection.
    virtual int32_t receive(void* out, int32_t size);
    virtual bool send(const void* data, int32_t size);
    virtual int16_t getType() const { return m_type; }
    virtual bool isOpen() const { return m_fd >= 0; }
    virtual bool getLocalHostIP(std::string& out);
    virtual std::string tcpc_getServerIP();
    virtual int32_t tcpc_getServerPort();
    virtual int16_t getClientCount() const;
    virtual std::string tcps_getClientIP(int32_t index);
    virtual int32_t tcps_getClientPort(int32_t index);
    virtual bool udp_setTargets(const char* text);
    virtual bool udp_setBroadcast(bool on);
    virtual bool udp_respond(const void* data, int32_t size);
    virtual std::string udp_getSenderIP() const;
    virtual int32_t udp_getSenderPort() const;
    virtual int32_t getPort() const { return m_port; }
    virtual int32_t getRemotePort() const { return m_remotePort; }
    virtual bool udp_open(int32_t port) { return open(port, -1, SKT_UDP); }

    // Hands every whole frame to the sink with its connection, reading at most `budget` bytes from
    // each connection. A sink that answers false drops that connection. Returns the payload bytes
    // delivered.
    using FrameSink = std::function<bool(int32_t connection, const uint8_t* payload, int32_t size)>;
    virtual int32_t receiveFrames(const FrameSink& sink, size_t budget);
    // One datagram of at most `size` bytes; its sender becomes the answer address. 0 when none waits.
    int32_t receiveDatagram(uint8_t* out, int32_t size);
    // Continues the writes that the system did not take at once; drops connections over the limit.
    virtual void flush();
    size_t queuedBytes(int32_t connection) const;
    int32_t getClientConnection(int32_t index) const;
    void closeClient(int32_t connection);
    bool hasClient(int32_t connection) const { return m_type == SKT_TCPSERVER && find(connection) != nullptr; }
    void setRemotePort(int32_t port) { m_remotePort = port; }
    const std::vector<platform::SocketAddress>& targets() const { return m_targets; }
    int nativeHandle() const { return m_fd; }
    // Waits until one of the sockets (and their clients) has input or the time is up.
    static bool waitReadable(const std::vector<CSocket*>& sockets, int timeoutMs);

protected:
    struct Connection
    {
        int32_t id = kOwnConnection;
        int fd = -1;
        FrameReader in;
        std::vector<uint8_t> out;
        size_t outSent = 0;
    };

    Connection* find(int32_t connection);
    const Connection* find(int32_t connection) const;
    // Closes and forgets a connection; the own one closes the socket.
    void dropConnection(int32_t connection, int32_t notification);
    bool queueFrame(Connection& c, const void* data, int32_t size);
    bool writeQueued(Connection& c);
    // 0 ok, else the notification that the failure calls for.
    int32_t readFrames(Connection& c, const FrameSink& sink, size_t budget, int32_t& delivered);

    int16_t m_type = SKT_CLOSED;
    int16_t m_backlog = 32;
    int m_fd = -1;
    int32_t m_port = -1;
    int32_t m_remotePort = -1;
    Connection m_self;
    std::vector<std::unique_ptr<Connection>> m_clients; // accept order
    int32_t m_nextConnection = 1;
    std::vector<platform::SocketAddress> m_targets;
    uint8_t m_targetMode = 0;
    platform::SocketAddress m_sender;
};
