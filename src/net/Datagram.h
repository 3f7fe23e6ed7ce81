// The datagrams of session discovery: "kmkm", a 16-bit type, its fields, "kmkm", each sent as one
// frame on its own. Read and written here so that the listener thread and its tests share one layout.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint16_t UDPREQ_SESSIONS = 1;
constexpr uint16_t UDPRESP_SESSIONS = 256;
constexpr uint16_t UDPREQ_HOSTS = 4096;
constexpr uint16_t UDPMS_REGISTER = 4608;
constexpr uint16_t UDPMS_UNREGISTER = 4609;
constexpr uint16_t UDPMS_SRV_SENDHOST = 8193;
// The largest datagram the listener takes.
constexpr int32_t kMaxDatagram = 512;

// The fields of every datagram type; each type stores only its own.
struct SessionDatagram
{
    uint16_t type = 0;
    int32_t version = 0;  // the version tag (1, 4096, 4608, 4609, 8193) or the program revision (256)
    int32_t port = 0;     // TCP port (256, 8193) or the listener's UDP port (4608, 4609)
    char host[16] = {};   // 256, 8193
    int16_t players = 0;  // 256 from here on
    int16_t maxPlayers = 0;
    int16_t flags = 0;
    char name[64] = {};
    int32_t uid = 0;
    uint8_t info[64] = {};

    bool operator==(const SessionDatagram&) const = default;
};

// The payload of a datagram of a known type (without the frame); empty for an unknown type.
std::vector<uint8_t> EncodeDatagram(const SessionDatagram& datagram);
// Reads one received datagram: exactly one frame whose payload has the size of its type, nothing
// before or after it. Texts come back terminated within their fields. False, with `out` untouched,
// for anything else.
bool ReadDatagram(const uint8_t* data, size_t size, SessionDatagram& out);
