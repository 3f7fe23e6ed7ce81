// The sinks the typed messages write to on this machine, and the typed handler slots.
#include "net/NetMessages.h"

#include "kmgen_lib/NetServices.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"

#include <bit>

namespace {

// A package's sink: a message it refuses is told in the game log.
class PackageSink : public NetMsgSink
{
public:
    // A refusal is only logged; the code that sent the message gets no result back.
    void refused(const char* name, int32_t length, int32_t tail, int16_t unit) override
    {
        GameLogPrintf(
            "[E] %s: a message of %d bytes (%d of them in units of %d) does not fit a package, not sent\n",
            name, length, tail, unit);
    }
};

// The writers answer 0 or -1, but these calls return void, so a sender going through the sink does
// not learn whether its bytes were written.
class QueuedSink : public PackageSink
{
public:
    void announce(int16_t length) override { net_setMsgLength(length); }
    void i16(int16_t value) override { net_writeShort(value); }
    void i32(int32_t value) override { net_writeLong(value); }
    void f32(float value) override { net_writeFloat(value); }
    void u8(uint8_t value) override { net_writeByte(value); }
    void bytes(std::span<const uint8_t> data) override
    {
        net_writeData(static_cast<int32_t>(data.size()), data.data());
    }
};

class ImmediateSink : public PackageSink
{
public:
    void announce(int16_t length) override { net_setImmMsgLength(length); }
    void i16(int16_t value) override { net_writeImmShort(value); }
    void i32(int32_t value) override { net_writeImmLong(value); }
    void f32(float value) override { net_writeImmFloat(value); }
    // The immediate buffer has no byte writer of its own, so a byte goes in as a data block of
    // length 1.
    void u8(uint8_t value) override { net_writeImmData(1, &value); }
    void bytes(std::span<const uint8_t> data) override
    {
        net_writeImmData(static_cast<int32_t>(data.size()), data.data());
    }
};

// These calls go through the general library's services, so they write nothing until some are
// installed.
class ServicesSink : public PackageSink
{
public:
    void announce(int16_t length) override { km::net_setMsgLength(length); }
    void i16(int16_t value) override { km::net_writeShort(value); }
    void i32(int32_t value) override { km::net_writeLong(value); }
    void f32(float value) override { km::net_writeFloat(value); }
    void u8(uint8_t value) override { km::net_writeByte(value); }
    void bytes(std::span<const uint8_t> data) override
    {
        for (uint8_t b : data)
            km::net_writeByte(b);
    }
};

class ServicesImmediateSink : public PackageSink
{
public:
    void announce(int16_t length) override { km::net_setImmediateMsgLength(length); }
    void i16(int16_t value) override { km::net_writeImmediateShort(value); }
    void i32(int32_t value) override { km::net_writeImmediateLong(value); }
    // The float travels as its bit pattern, 1.0f as 0x3F800000; a plain conversion to int32_t
    // would cut off the fraction.
    void f32(float value) override { km::net_writeImmediateLong(std::bit_cast<int32_t>(value)); }
    void u8(uint8_t value) override { km::net_writeImmediateByte(value); }
    void bytes(std::span<const uint8_t> data) override
    {
        for (uint8_t b : data)
            km::net_writeImmediateByte(b);
    }
};

} // namespace

// Returns what net_setHandler returns: false when the id is not in that side's set, and then the
// slot stays as it was.
bool net_setTypedHandler(bool hostSide, int16_t id, NetTypedHandler handler, NetTypedCall call)
{
    // One handler type for every typed slot: the message's own reading lives in `call`.
    struct Typed
    {
        NetTypedHandler handler;
        NetTypedCall call;
        // The size is dropped because net_process has checked the whole package before any handler
        // runs. `call` casts `handler` back to the type net_on cast it from, so both must stem
        // from the same message id.
        void operator()(const NetMsgContext& context, const uint8_t* msg, int32_t) const { call(handler, context, msg); }
    };
    // Typed holds two plain function pointers, so the slot's copy depends on no object that could
    // go away.
    return net_setHandler(hostSide, id, Typed{handler, call});
}

NetMsgSink& net_queuedSink()
{
    // Built on the first call and shared by all later ones; the sink has no fields, as the bytes
    // collect in the package buffer.
    static QueuedSink sink;
    return sink;
}

NetMsgSink& net_immediateSink()
{
    static ImmediateSink sink;
    return sink;
}

NetMsgSink& net_servicesSink()
{
    static ServicesSink sink;
    return sink;
}

NetMsgSink& net_servicesImmediateSink()
{
    static ServicesImmediateSink sink;
    return sink;
}
