/*
 * Converts session discovery datagrams between SessionDatagram and their byte layouts. Each layout
 * is a table naming the stored fields in order, and the same table serves writing and reading, so
 * the two directions cannot drift apart. EncodeDatagram picks the table by the type field and
 * returns a payload without a frame. ReadDatagram expects the frame, checks it, takes the type
 * from the payload and requires the exact size of that type's table.
 */
#include "net/Datagram.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/StoredRecord.h"
#include "net/Socket.h"

namespace {

// The framing characters are written but not compared when read: only the type and size decide.
constexpr uint32_t kMagic = 0x6D6B6D6Bu; // "kmkm"
using D = SessionDatagram;

// The size asserted below is 4 + 2 + 4 + 4 bytes; a changed field would stop the build rather than
// silently alter the format.
constexpr auto kVersionDatagram =
    km::rec::record<D>("version datagram", km::rec::constant<uint32_t>("magic", kMagic), km::rec::field("type", &D::type),
                       km::rec::field("version", &D::version), km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kVersionDatagram.size == 14);

constexpr auto kRegisterDatagram = km::rec::record<D>(
    "register datagram", km::rec::constant<uint32_t>("magic", kMagic), km::rec::field("type", &D::type),
    km::rec::as<uint16_t>("udpPort", &D::port), km::rec::field("version", &D::version),
    km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kRegisterDatagram.size == 16);

constexpr auto kSessionsResponse = km::rec::record<D>(
    "sessions response", km::rec::constant<uint32_t>("magic", kMagic), km::rec::field("type", &D::type),
    km::rec::field("host", &D::host), km::rec::as<uint16_t>("port", &D::port), km::rec::field("players", &D::players),
    km::rec::field("maxPlayers", &D::maxPlayers), km::rec::field("flags", &D::flags), km::rec::field("name", &D::name),
    km::rec::field("revision", &D::version), km::rec::field("uid", &D::uid), km::rec::field("info", &D::info),
    km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kSessionsResponse.size == 170);

constexpr auto kHostDatagram = km::rec::record<D>(
    "master host", km::rec::constant<uint32_t>("magic", kMagic), km::rec::field("type", &D::type),
    km::rec::field("host", &D::host), km::rec::as<uint16_t>("port", &D::port), km::rec::field("version", &D::version),
    km::rec::constant<uint32_t>("magic", kMagic));
static_assert(kHostDatagram.size == 32);

template <class R> std::vector<uint8_t> Encode(const R& layout, const D& value)
{
    std::vector<uint8_t> bytes;
    layout.append(value, bytes);
    return bytes;
}

// Reads into a fresh record, so fields the type does not store come back as their defaults and out
// changes only on success. Forcing the last byte to zero means a name that fills all 64 bytes
// comes back as 63 characters.
template <class R> bool Decode(const R& layout, const uint8_t* payload, size_t size, D& out)
{
    if (size != layout.size)
        return false;
    D read;
    layout.read(read, payload, size);
    read.host[sizeof read.host - 1] = '\0';
    read.name[sizeof read.name - 1] = '\0';
    out = read;
    return true;
}

} // namespace

std::vector<uint8_t> EncodeDatagram(const SessionDatagram& datagram)
{
    switch (datagram.type) {
    case UDPREQ_SESSIONS:
    case UDPREQ_HOSTS:
        return Encode(kVersionDatagram, datagram);
    case UDPMS_REGISTER:
    case UDPMS_UNREGISTER:
        return Encode(kRegisterDatagram, datagram);
    case UDPRESP_SESSIONS:
        return Encode(kSessionsResponse, datagram);
    case UDPMS_SRV_SENDHOST:
        return Encode(kHostDatagram, datagram);
    default:
        return {};
    }
}

bool ReadDatagram(const uint8_t* data, size_t size, SessionDatagram& out)
{
    // The 6 bytes are the magic and the type, so the type can be read below without passing the
    // end.
    if (!data || size < static_cast<size_t>(kFrameHeaderSize) + 6 || data[0] != kFrameMarker)
        return false;
    const int16_t length = km::bytes::getI16(data + 1);
    // A negative length is refused before the conversion to size_t, where it would wrap to a huge
    // value. The frame must fill the datagram exactly: a payload of 14 needs kFrameHeaderSize + 14
    // bytes.
    if (length < 0 || static_cast<size_t>(length) + kFrameHeaderSize != size)
        return false;
    const uint8_t* payload = data + kFrameHeaderSize;
    const size_t n = static_cast<size_t>(length);
    switch (km::bytes::getU16(payload + 4)) {
    case UDPREQ_SESSIONS:
    case UDPREQ_HOSTS:
        return Decode(kVersionDatagram, payload, n, out);
    case UDPMS_REGISTER:
    case UDPMS_UNREGISTER:
        return Decode(kRegisterDatagram, payload, n, out);
    case UDPRESP_SESSIONS:
        return Decode(kSessionsResponse, payload, n, out);
    case UDPMS_SRV_SENDHOST:
        return Decode(kHostDatagram, payload, n, out);
    default:
        return false;
    }
}
