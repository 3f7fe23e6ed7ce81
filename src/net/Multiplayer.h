// Network packages: the queued and the immediate send buffer with their writers, the cut into packages,
// and the receive buffer that orders whole packages by tick until they are executed.
#pragma once
#include "services/NetMsgIds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Packages that wait for their tick; a connection that would pass this is dropped.
constexpr int32_t kReceiveBufferCapacity = 1 << 20;
// A package is sent once it holds this many bytes at a message boundary.
constexpr int32_t kPackageCutSize = 64;
constexpr int32_t kImmediateReportSize = 8000;

// A connection as the session numbers it (on a client the host's connection); -1 for none.
using NetConnection = int32_t;

// Where finished packages go: the session's css_send.
class NetTransport
{
public:
    virtual ~NetTransport() = default;
    virtual bool send(const uint8_t* data, int32_t length) = 0;
    // The session's last-error text; never null.
    virtual const char* lastError() const = 0;
};
// Null: every send fails with an empty error text.
void net_setTransport(NetTransport* transport);

// Executes one package (30 first, 31 last); returns 0 when it is not due yet, 1 when it ran.
using NetPackageProcessor = std::function<int(const uint8_t* package, int32_t length, NetConnection from)>;
void net_setPackageProcessor(NetPackageProcessor processor);

// Queued package buffer. Each writer returns 0, or -1 when nothing was written.
int net_writeShort(int16_t value);
int net_writeUShort(uint16_t value);
int net_writeLong(int32_t value);
int net_writeFloat(float value);
int net_writeByte(uint8_t value);
int net_writeData(int32_t length, const void* source);
// Announces the total length (id included) of the next message, for the counted messages.
void net_setMsgLength(int16_t length);
void SendPackage(int32_t tick);
void net_resetPackage();
void net_beginPackage();
void net_msgProgress(int32_t n);

// Immediate package buffer.
int net_writeImmShort(int16_t value);
int net_writeImmUShort(uint16_t value);
int net_writeImmLong(int32_t value);
int net_writeImmFloat(float value);
int net_writeImmData(int32_t length, const void* source);
void net_setImmMsgLength(int16_t length);
int SendImmediatePackage();
void net_resetImmPackage();
void net_beginImmPackage();
void net_immMsgProgress(int32_t n);

// The bytes a buffer holds now (tests and the debug overlay).
std::span<const uint8_t> net_packageBytes();
std::span<const uint8_t> net_immPackageBytes();

// Statistics of the debug overlay.
int32_t net_bytesSent();
int32_t net_packagesSent();
void net_resetStatistics();

// Offset of the first message 30 whose tick is still -1; -1 when there is none.
int32_t net_findPackageBegin(const uint8_t* buffer, int32_t length);
// Byte length of the first package in data (its 31 included); 0 when no 31 lies within length bytes.
int32_t net_findPackageEnd(int32_t length, const uint8_t* data);

// Takes bytes received from a connection: whole packages are checked and enter the receive buffer
// by tick; an incomplete tail waits for the rest. False when the connection broke the package rules
// or would overflow the receive buffer: the caller closes it (an "[E]" line names it and the reason;
// nothing of the offending package was kept).
bool net_addReceived(int32_t length, const uint8_t* data, NetConnection from);
// Executes due packages in order; with one set it returns 1 after the first executed package.
int net_processIncoming(bool one);
// Forgets the incomplete tail of a closed connection.
void net_forgetConnection(NetConnection from);
// True while whole packages of the connection wait in the receive buffer (the running one counts).
bool net_hasWaiting(NetConnection from);
// Empties the receive buffer and every tail (session end).
void net_clearReceived();
// Bytes waiting in the receive buffer.
int32_t net_receivedBytes();

// NETMSG_PLAYERINFO with the whole player table, sent at once in the immediate buffer.
void SendPlayerInfo();

// Resource network updates need the resource networks of the map, which install this hook.
struct NetResourceNetworkHooks
{
    std::function<void(int16_t index)> sendUpdate;
    std::function<void(int16_t party)> sendUpdatesFor;
};
void net_setResourceNetworkHooks(NetResourceNetworkHooks hooks);
void SendNwUpdate(int16_t index);
void SendNwUpdatesFor(int16_t party);

// Installs the writers as the general library's network services; the session says whether a
// network game runs and which players are active.
void net_installServices(std::function<bool()> isNetworkGame);
