// NETMSG_ADDSHOTOBJECT: writer and reader from one field list.
#include "objects/ShotMessage.h"

#include "kmgen_lib/NetServices.h"
#include "services/NetMsgIds.h"

#include <cmath>
#include <cstring>

namespace km {

namespace {

// Every field in wire order; the visitor sees each by reference.
template <typename Msg, typename F>
void VisitFields(Msg& m, F&& f)
{
    // This order is the wire format. Writer and reader both walk it, so adding or moving a field
    // changes both sides together, and kAddShotBodyLength has to cover the sum of the field sizes.
    f(m.shooterNr);
    f(m.shotNr);
    f(m.typeRow);
    for (auto& v : m.world)
        f(v);
    for (auto& v : m.vel)
        f(v);
    f(m.curve);
    f(m.altitudeRate);
    f(m.altitude);
    f(m.attrs3);
    f(m.direction);
    f(m.elapsed);
}

struct Writer
{
    void operator()(int16_t v) const { net_writeShort(v); }
    void operator()(uint16_t v) const { net_writeShort(static_cast<int16_t>(v)); }
    void operator()(int32_t v) const { net_writeLong(v); }
    void operator()(float v) const { net_writeFloat(v); }
};

struct Reader
{
    const uint8_t* p;
    bool finite = true;
    // Reads the low byte first, so 0x34, 0x12 give 0x1234, and moves on. It does not check the end
    // of the buffer; the length test in ReadAddShotMessage covers all reads.
    uint32_t take(int bytes)
    {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= static_cast<uint32_t>(p[i]) << (8 * i);
        p += bytes;
        return v;
    }
    void operator()(int16_t& v) { v = static_cast<int16_t>(take(2)); }
    void operator()(uint16_t& v) { v = static_cast<uint16_t>(take(2)); }
    void operator()(int32_t& v) { v = static_cast<int32_t>(take(4)); }
    void operator()(float& v)
    {
        const uint32_t bits = take(4);
        std::memcpy(&v, &bits, sizeof v);
        // Once false it stays false, so one infinite or NaN field rejects the whole message.
        finite = finite && std::isfinite(v);
    }
};

} // namespace

void WriteAddShotMessage(const AddShotMessage& msg)
{
    net_writeShort(NETMSG_ADDSHOTOBJECT);
    VisitFields(msg, Writer{});
}

bool ReadAddShotMessage(const uint8_t* body, int32_t length, AddShotMessage& out)
{
    if (!body || length < kAddShotBodyLength)
        return false;
    AddShotMessage msg;
    Reader reader{body};
    VisitFields(msg, reader);
    if (!reader.finite)
        return false;
    // Written only after every field has passed, so a refused message leaves the caller's data
    // untouched.
    out = msg;
    return true;
}

} // namespace km
