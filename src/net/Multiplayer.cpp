// The two send buffers, their writers and the cut into packages of whole messages.
#include "net/Multiplayer.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"

#include <cstring>
#include <utility>

namespace {

// Package frame: 30 with its tick in front, 31 behind the messages.
constexpr int32_t kBeginBytes = 6;
constexpr int32_t kEndBytes = 2;
// Ties the largest message to the buffer: it fills an empty package to the last byte together with
// both frame parts.
static_assert(kLargestMessage == kPackageBufferSize - kBeginBytes - kEndBytes);

// Not owned: nothing here deletes it, so it must stay alive as long as packages may be sent.
NetTransport* g_transport = nullptr;
// Set only while a buffer writes its own package frame: those bytes are no message.
bool g_suppress = false;
// Counts the bytes of both buffers, frames included; g_packagesSent counts the queued packages
// only.
int32_t g_bytesSent = 0;
int32_t g_packagesSent = 0;

// Collects values until whole messages make up a package. The first 16-bit write opens a message
// and fixes its length, the following writes add to it, and when the length is reached msgProgress
// closes it and may send the package. Values must therefore be written completely and in order.
class SendBuffer
{
public:
    explicit SendBuffer(bool immediate) : m_immediate(immediate) {}

    int write(const uint8_t* bytes, int32_t width, bool sixteenBit);
    void setMsgLength(int16_t length) { m_preset = length; }
    void beginPackage();
    void msgProgress(int32_t n);
    void reset();
    void send(int32_t tick);

    std::span<const uint8_t> bytes() const { return {m_bytes, static_cast<size_t>(m_fill)}; }

private:
    bool startMessage(int16_t id);
    void logMessages(const char* prefix) const;

    const bool m_immediate;
    uint8_t m_bytes[kPackageBufferSize] = {};
    // Bytes in the buffer, the opening frame included.
    int32_t m_fill = 0;
    // Bytes of the open message written so far, its id included.
    int32_t m_progress = 0;
    // Full length of the open message, id included; 0 means that no message is open and the next
    // 16-bit value is taken as an id.
    int32_t m_expected = 0;
    // Length announced for the next message only. It includes the 2 bytes of the id and takes
    // precedence over the catalogue.
    int16_t m_preset = 0;
    // Bytes of a refused message that are still to come; they are dropped, not written.
    int32_t m_discard = 0;
    bool m_newPackage = true;
};

SendBuffer g_queued(false);
SendBuffer g_immediate(true);

// Decides the length of the message that the id opens. A message that cannot fit the rest of the
// package sends the package first, so no package ever carries a cut message; one that cannot fit
// even an empty package is refused whole.
bool SendBuffer::startMessage(int16_t id)
{
    // The catalogue holds the size without the id, hence the 2 added: a listed size of 8 gives 10.
    // An id the catalogue lacks counts as a message of 2 bytes, the id alone.
    const int32_t expected = m_preset > 0 ? m_preset : 2 + [&] {
        const NetMsgInfo* info = NetMsgFind(id);
        return info ? info->size : 0;
    }();
    // Used up by this message, even if it is refused below, so it cannot apply to the next one.
    m_preset = 0;
    m_progress = 0;
    if (expected + kBeginBytes + kEndBytes > kPackageBufferSize) {
        GameLogPrintf("[E] %s: message %d of %d bytes does not fit a package, refused\n",
                      m_immediate ? "net_writeImmShort" : "net_writeShort", id, expected);
        // The id itself is already turned away by the false result, so only the bytes behind it
        // remain to be dropped.
        m_discard = expected - 2;
        return false;
    }
    // An empty buffer needs no sending first, as the test above has already shown that the message
    // fits there.
    if (!m_newPackage && m_fill + expected + kEndBytes > kPackageBufferSize) {
        if (m_immediate)
            SendImmediatePackage();
        else
            SendPackage(-1);
    }
    // Set after the possible sending, because send ends in reset, which clears the field.
    m_expected = expected;
    return true;
}

// Returns 0 when the bytes were stored and -1 when they were dropped. A value is stored whole or
// not at all.
int SendBuffer::write(const uint8_t* bytes, int32_t width, bool sixteenBit)
{
    if (!g_suppress) {
        if (m_discard > 0) {
            m_discard -= width;
            if (m_discard < 0)
                m_discard = 0;
            return -1;
        }
        // Inside an open message a 16-bit value is plain data; only with m_expected at 0 is it
        // read as an id.
        if (sixteenBit && m_expected == 0 && !startMessage(km::bytes::getI16(bytes)))
            return -1;
        // Comes after startMessage, which may have sent the previous package and left the buffer
        // empty.
        if (m_newPackage)
            beginPackage();
    }
    // Room for the closing 31 is always kept.
    const int32_t limit = g_suppress ? kPackageBufferSize : kPackageBufferSize - kEndBytes;
    if (m_fill + width > limit)
        return -1;
    std::memcpy(m_bytes + m_fill, bytes, static_cast<size_t>(width));
    m_fill += width;
    // Frame bytes belong to no message and must not advance its count.
    if (!g_suppress)
        msgProgress(width);
    return 0;
}

// Opens the package once; further calls do nothing until send or reset sets m_newPackage again.
void SendBuffer::beginPackage()
{
    if (g_suppress || !m_newPackage)
        return;
    // Cleared before the frame is written, so the package counts as open from here on.
    m_newPackage = false;
    g_suppress = true;
    uint8_t frame[kBeginBytes];
    km::bytes::putI16(frame, NETMSG_PACKAGEBEGIN);
    // The tick is not known yet: -1 marks the package as open, and send finds it by this value and
    // puts the real tick in its place.
    km::bytes::putI32(frame + 2, -1);
    write(frame, kBeginBytes, false);
    g_suppress = false;
}

void SendBuffer::msgProgress(int32_t n)
{
    m_progress += n;
    // Sending is considered only at the exact end of a message, so a package is never cut inside
    // one.
    if (m_progress != m_expected)
        return;
    // Checked after the message is complete: a package can pass the cut size by its last message,
    // but never the buffer size.
    if (m_fill >= kPackageCutSize) {
        if (m_immediate) {
            SendImmediatePackage();
        } else {
            NetLogPrintf("\nlPackageLen: %d", m_fill);
            SendPackage(-1);
        }
    }
    m_progress = 0;
    m_expected = 0;
}

void SendBuffer::reset()
{
    m_fill = 0;
    m_progress = 0;
    m_expected = 0;
    m_preset = 0;
    m_discard = 0;
    m_newPackage = true;
}

void SendBuffer::logMessages(const char* prefix) const
{
    int32_t at = 0;
    // Steps from message to message, 2 bytes of id plus the size behind it, and stops at the
    // closing 31 or at a message whose size cannot be determined.
    while (at + 2 <= m_fill) {
        const int32_t size = net_getMsgSizeChecked(m_bytes + at, static_cast<size_t>(m_fill - at));
        if (size < 0)
            break;
        char line[256];
        net_formatMsgLog(m_bytes + at, static_cast<size_t>(m_fill - at), line, sizeof line);
        NetLogPrintf("%s%s", prefix, line);
        if (km::bytes::getI16(m_bytes + at) == NETMSG_PACKAGEEND)
            break;
        at += 2 + size;
    }
}

// Stamps the open package with its tick, closes it, hands it to the session and empties the buffer.
void SendBuffer::send(int32_t tick)
{
    if (m_fill == 0)
        return;
    const int32_t begin = net_findPackageBegin(m_bytes, m_fill);
    // Without an open frame the bytes go out as they are, with neither tick nor closing 31.
    if (begin >= 0) {
        km::bytes::putI32(m_bytes + begin + 2, tick);
        // Lifts the limit in write, so the closing id may take the 2 bytes kept free for it.
        g_suppress = true;
        uint8_t end[kEndBytes];
        km::bytes::putI16(end, NETMSG_PACKAGEEND);
        write(end, kEndBytes, false);
        g_suppress = false;
        m_newPackage = true;
    }
    g_bytesSent += m_fill;
    if (!m_immediate)
        ++g_packagesSent;
    if (NetLogOn()) {
        if (m_immediate)
            NetLogPrintf("\n[SEND IMM. %d b.] @ ct:%d\n", m_fill, NetGameTick());
        else
            NetLogPrintf("\n[SEND %d b.] @ ct:%d\n", m_fill, NetGameTick());
        logMessages("s   ");
    }
    // A missing transport or a failed send is only logged. The buffer is emptied either way, so
    // the package is not sent again, though it has been counted above.
    if (!g_transport || !g_transport->send(m_bytes, m_fill))
        GameLogPrintf("[E] css_send failed: %s", g_transport ? g_transport->lastError() : "");
    reset();
}

// Lets the km library write messages and ask for the network state without knowing this module.
// The writers drop the results of the functions they forward to.
class NetServicesImpl : public km::NetServices
{
public:
    std::function<bool()> isNetwork;

    // Without a function set, the game counts as not networked.
    bool isNetworkGame() const override { return isNetwork && isNetwork(); }
    void writeShort(int16_t value) override { net_writeShort(value); }
    void writeLong(int32_t value) override { net_writeLong(value); }
    void writeByte(uint8_t value) override { net_writeByte(value); }
    void writeFloat(float value) override { net_writeFloat(value); }
    void setMsgLength(int16_t length) override { ::net_setMsgLength(length); }
    void writeImmShort(int16_t value) override { net_writeImmShort(value); }
    void writeImmLong(int32_t value) override { net_writeImmLong(value); }
    // Sent as data of length 1, so a byte never opens a message.
    void writeImmByte(uint8_t value) override { net_writeImmData(1, &value); }
    void setImmMsgLength(int16_t length) override { ::net_setImmMsgLength(length); }
    void sendImmediate() override { SendImmediatePackage(); }
    void sendQueued() override { SendPackage(-1); }
    void writeSetBuildGrid(int32_t x, int32_t y, int16_t placement) override
    {
        net_send(NetMsg<NETMSG_SETBUILDGRID>{.x = x, .y = y, .placement = placement});
    }
    bool isPlayerActive(int32_t index) const override
    {
        if (index < 0 || index >= kMaxPlayers)
            return false;
        // Active means that the slot is used and its player has reported ready.
        return gPlayers[index].bUsed != 0 && gPlayers[index].bReady != 0;
    }
    // The object model asks these to decide who records messages and who waits for the host.
    bool isHost() const override { return css_isHost(); }
    bool isClient() const override { return css_isClient(); }
    int16_t localParty() const override
    {
        return sThisPlayer >= 0 && sThisPlayer < kMaxPlayers ? gPlayers[sThisPlayer].sParty : int16_t{0};
    }
};

NetServicesImpl g_services;
NetResourceNetworkHooks g_resourceNetworks;

// Encodes the value first, so buffer and wire share one byte order. sixteenBit is passed by the
// short writers only and allows the value to open a message.
template <class T> int WriteValue(SendBuffer& buffer, T value, bool sixteenBit)
{
    uint8_t bytes[sizeof(T)];
    km::bytes::put<T>(bytes, value);
    return buffer.write(bytes, static_cast<int32_t>(sizeof(T)), sixteenBit);
}

int WriteData(SendBuffer& buffer, int32_t length, const void* source)
{
    // A length of 0 succeeds without writing, even with a null source; a negative length or a null
    // source with a positive length gives -1.
    if (length <= 0 || !source)
        return length == 0 ? 0 : -1;
    return buffer.write(static_cast<const uint8_t*>(source), length, false);
}

} // namespace

void net_setTransport(NetTransport* transport)
{
    g_transport = transport;
}

int net_writeShort(int16_t value)
{
    return WriteValue(g_queued, value, true);
}

int net_writeUShort(uint16_t value)
{
    return WriteValue(g_queued, value, true);
}

int net_writeLong(int32_t value)
{
    return WriteValue(g_queued, value, false);
}

int net_writeFloat(float value)
{
    return WriteValue(g_queued, value, false);
}

int net_writeByte(uint8_t value)
{
    return WriteValue(g_queued, value, false);
}

int net_writeData(int32_t length, const void* source)
{
    return WriteData(g_queued, length, source);
}

void net_setMsgLength(int16_t length)
{
    g_queued.setMsgLength(length);
}

void SendPackage(int32_t tick)
{
    // -1 stands for the current game tick; any other value is stamped as given.
    g_queued.send(tick == -1 ? NetGameTick() : tick);
}

void net_resetPackage()
{
    g_queued.reset();
}

void net_beginPackage()
{
    g_queued.beginPackage();
}

void net_msgProgress(int32_t n)
{
    g_queued.msgProgress(n);
}

int net_writeImmShort(int16_t value)
{
    return WriteValue(g_immediate, value, true);
}

int net_writeImmUShort(uint16_t value)
{
    return WriteValue(g_immediate, value, true);
}

int net_writeImmLong(int32_t value)
{
    return WriteValue(g_immediate, value, false);
}

int net_writeImmFloat(float value)
{
    return WriteValue(g_immediate, value, false);
}

int net_writeImmData(int32_t length, const void* source)
{
    return WriteData(g_immediate, length, source);
}

void net_setImmMsgLength(int16_t length)
{
    g_immediate.setMsgLength(length);
}

int SendImmediatePackage()
{
    // The size is taken before the closing 31 is added.
    const std::span<const uint8_t> bytes = g_immediate.bytes();
    if (bytes.empty())
        return 0;
    // Kept from the design: a large immediate package is reported and still sent.
    if (bytes.size() > static_cast<size_t>(kImmediateReportSize))
        NetReportAssertion("Multiplayer", "SendImmediatePackage", __LINE__);
    // Immediate packages carry tick 0 instead of the game tick.
    g_immediate.send(0);
    return 0;
}

void net_resetImmPackage()
{
    g_immediate.reset();
}

void net_beginImmPackage()
{
    g_immediate.beginPackage();
}

void net_immMsgProgress(int32_t n)
{
    g_immediate.msgProgress(n);
}

std::span<const uint8_t> net_packageBytes()
{
    return g_queued.bytes();
}

std::span<const uint8_t> net_immPackageBytes()
{
    return g_immediate.bytes();
}

int32_t net_bytesSent()
{
    return g_bytesSent;
}

int32_t net_packagesSent()
{
    return g_packagesSent;
}

void net_resetStatistics()
{
    g_bytesSent = 0;
    g_packagesSent = 0;
}

int32_t net_findPackageBegin(const uint8_t* buffer, int32_t length)
{
    int32_t at = 0;
    // Goes from message to message instead of searching the bytes, so a 30 inside a message's data
    // is not mistaken for a frame. A frame already stamped with its tick is stepped over.
    while (at + 2 <= length) {
        const int16_t id = km::bytes::getI16(buffer + at);
        if (id == NETMSG_PACKAGEBEGIN && at + kBeginBytes <= length && km::bytes::getI32(buffer + at + 2) == -1)
            return at;
        const int32_t size = net_getMsgSizeChecked(buffer + at, static_cast<size_t>(length - at));
        if (size < 0)
            return -1;
        at += 2 + size;
    }
    return -1;
}

int32_t net_findPackageEnd(int32_t length, const uint8_t* data)
{
    int32_t at = 0;
    while (at + 2 <= length) {
        // The result is the length up to and including the closing 31, and 0 if none is found. A
        // 6-byte opening, a message of 2 + 4 bytes and the closing id give 6 + 6 + 2 = 14.
        if (km::bytes::getI16(data + at) == NETMSG_PACKAGEEND)
            return at + 2;
        const int32_t size = net_getMsgSizeChecked(data + at, static_cast<size_t>(length - at));
        if (size < 0)
            return 0;
        at += 2 + size;
    }
    return 0;
}

void SendPlayerInfo()
{
    uint8_t table[kPlayerTableSize];
    WritePlayerTable(table);
    // The id opens the message and the table fills it. Messages already waiting in the immediate
    // buffer leave in the same package.
    net_writeImmShort(NETMSG_PLAYERINFO);
    net_writeImmData(static_cast<int32_t>(sizeof table), table);
    SendImmediatePackage();
}

void net_setResourceNetworkHooks(NetResourceNetworkHooks hooks)
{
    g_resourceNetworks = std::move(hooks);
}

void SendNwUpdate(int16_t index)
{
    // Does nothing until the hook is set, as does SendNwUpdatesFor.
    if (g_resourceNetworks.sendUpdate)
        g_resourceNetworks.sendUpdate(index);
}

void SendNwUpdatesFor(int16_t party)
{
    if (g_resourceNetworks.sendUpdatesFor)
        g_resourceNetworks.sendUpdatesFor(party);
}

void net_installServices(std::function<bool()> isNetworkGame)
{
    g_services.isNetwork = std::move(isNetworkGame);
    // The library keeps a pointer to an object of static storage, so it stays valid until the
    // program ends. The function is stored first, so the service is complete when the library gets
    // it.
    km::SetNetServices(&g_services);
}
