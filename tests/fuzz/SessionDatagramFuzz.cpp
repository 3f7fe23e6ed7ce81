// Fuzz target: one received discovery datagram (ReadDatagram). A refused datagram leaves the result
// untouched; an accepted one has the size of its type, terminated texts, and reads back equal after
// writing it again.
#include "FuzzTarget.h"
#include "net/Datagram.h"
#include "net/Socket.h"

#include <cstring>

namespace {

std::vector<uint8_t> Framed(const SessionDatagram& d)
{
    const std::vector<uint8_t> payload = EncodeDatagram(d);
    std::vector<uint8_t> frame;
    AppendFrame(frame, payload.data(), static_cast<int32_t>(payload.size()));
    return frame;
}

size_t PayloadSize(uint16_t type)
{
    switch (type) {
    case UDPREQ_SESSIONS:
    case UDPREQ_HOSTS:
        return 14;
    case UDPMS_REGISTER:
    case UDPMS_UNREGISTER:
        return 16;
    case UDPRESP_SESSIONS:
        return 170;
    case UDPMS_SRV_SENDHOST:
        return 32;
    default:
        return 0;
    }
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    auto add = [&](const SessionDatagram& d) {
        const std::vector<uint8_t> frame = Framed(d);
        seeds.emplace_back(frame.begin(), frame.end());
    };
    for (uint16_t type : {UDPREQ_SESSIONS, UDPREQ_HOSTS}) {
        SessionDatagram d;
        d.type = type;
        d.version = 0x12121212;
        add(d);
    }
    for (uint16_t type : {UDPMS_REGISTER, UDPMS_UNREGISTER}) {
        SessionDatagram d;
        d.type = type;
        d.port = 47624;
        d.version = 0x12121212;
        add(d);
    }
    SessionDatagram answer;
    answer.type = UDPRESP_SESSIONS;
    std::strcpy(answer.host, "255.255.255.255");
    answer.port = 40000;
    answer.players = 2;
    answer.maxPlayers = 5;
    answer.flags = 1;
    std::strcpy(answer.name, "demo");
    answer.version = 1234;
    answer.uid = 9;
    for (size_t i = 0; i < sizeof answer.info; ++i)
        answer.info[i] = static_cast<uint8_t>(i * 7);
    add(answer);
    SessionDatagram host;
    host.type = UDPMS_SRV_SENDHOST;
    std::strcpy(host.host, "192.168.1.20");
    host.port = 40001;
    host.version = 0x12121212;
    add(host);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SessionDatagram sentinel;
    sentinel.type = 77;
    sentinel.uid = -5;
    std::strcpy(sentinel.name, "untouched");
    SessionDatagram out = sentinel;
    if (!ReadDatagram(data, size, out)) {
        KM_FUZZ_CHECK(out == sentinel);
        return 0;
    }
    const size_t payload = PayloadSize(out.type);
    KM_FUZZ_CHECK(payload != 0);
    KM_FUZZ_CHECK(size == 3 + payload);
    KM_FUZZ_CHECK(std::memchr(out.host, 0, sizeof out.host) != nullptr);
    KM_FUZZ_CHECK(std::memchr(out.name, 0, sizeof out.name) != nullptr);
    KM_FUZZ_CHECK(out.port >= 0 && out.port <= 65535);

    // Written again, it has the same size and reads back equal.
    const std::vector<uint8_t> again = Framed(out);
    KM_FUZZ_CHECK(again.size() == size);
    SessionDatagram reread;
    KM_FUZZ_CHECK(ReadDatagram(again.data(), again.size(), reread));
    KM_FUZZ_CHECK(reread == out);
    // The type and every number field come from their stored places: only the framing characters
    // and text bytes past a terminator may differ.
    KM_FUZZ_CHECK(std::memcmp(again.data(), data, 3) == 0);
    KM_FUZZ_CHECK(std::memcmp(again.data() + 7, data + 7, 2) == 0);
    // Anything around the frame is refused.
    std::vector<uint8_t> longer(data, data + size);
    longer.push_back(0);
    SessionDatagram untouched = sentinel;
    KM_FUZZ_CHECK(!ReadDatagram(longer.data(), longer.size(), untouched) && untouched == sentinel);
    KM_FUZZ_CHECK(!ReadDatagram(data, size - 1, untouched) && untouched == sentinel);
    return 0;
}
