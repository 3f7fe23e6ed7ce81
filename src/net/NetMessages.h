// The typed messages of the message table (services/NetMsgIds.h): NetMsg<id> holds one message's
// fields, writes them in wire order and reads them back from a received message.
#pragma once
#include "net/NetExecute.h"
#include "services/NetMsgIds.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

// Where a message's values go, in wire order; the id is the first i16.
class NetMsgSink
{
public:
    virtual ~NetMsgSink() = default;
    // The whole length (id included) of a counted message, told before its id.
    virtual void announce(int16_t length) = 0;
    virtual void i16(int16_t value) = 0;
    virtual void i32(int32_t value) = 0;
    virtual void f32(float value) = 0;
    virtual void u8(uint8_t value) = 0;
    virtual void bytes(std::span<const uint8_t> data) = 0;
};

// A message's bytes (id first) collected in memory: records kept beside the network, tools.
class NetMsgByteSink : public NetMsgSink
{
public:
    std::vector<uint8_t> out;

    void announce(int16_t) override {}
    void i16(int16_t value) override { put(static_cast<uint16_t>(value), 2); }
    void i32(int32_t value) override { put(static_cast<uint32_t>(value), 4); }
    void f32(float value) override { put(std::bit_cast<uint32_t>(value), 4); }
    void u8(uint8_t value) override { out.push_back(value); }
    void bytes(std::span<const uint8_t> data) override { out.insert(out.end(), data.begin(), data.end()); }

private:
    void put(uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
};

// The queued and the immediate package of this machine, and the same two through the general
// library's network services (which write nothing while none are installed).
NetMsgSink& net_queuedSink();
NetMsgSink& net_immediateSink();
NetMsgSink& net_servicesSink();
NetMsgSink& net_servicesImmediateSink();

template <int16_t Id>
struct NetMsg;

// A counted tail is a view: of the sender's bytes while it writes, of the received message while
// its handler runs. Its count on the wire is its size divided by the unit.
#define KM_NETMSG_CTYPE_I8 int8_t
#define KM_NETMSG_CTYPE_U8 uint8_t
#define KM_NETMSG_CTYPE_I16 int16_t
#define KM_NETMSG_CTYPE_U16 uint16_t
#define KM_NETMSG_CTYPE_I32 int32_t
#define KM_NETMSG_CTYPE_U32 uint32_t
#define KM_NETMSG_CTYPE_F32 float
#define KM_NETMSG_MEMBER_F(type, name) KM_NETMSG_CTYPE_##type name{};
#define KM_NETMSG_MEMBER_A(name, n) std::array<uint8_t, n> name{};
#define KM_NETMSG_MEMBER_C(name, unit) \
    std::span<const uint8_t> name;     \
    static constexpr int16_t name##Unit = unit;
#define KM_NETMSG_MEMBER_R(n) std::array<uint8_t, n> raw{};
#define KM_NETMSG_DECLARE(name, id, side, log, fields)                    \
    template <>                                                          \
    struct NetMsg<id>                                                    \
    {                                                                    \
        static constexpr int16_t kId = id;                               \
        fields void write(NetMsgSink& sink) const;                       \
        /* the bytes after the id, as many as the catalogue's size */   \
        static NetMsg read(const uint8_t* payload);                      \
    };
KM_NETMSG_TABLE(KM_NETMSG_DECLARE, KM_NETMSG_MEMBER_F, KM_NETMSG_MEMBER_A, KM_NETMSG_MEMBER_C, KM_NETMSG_MEMBER_R)
#undef KM_NETMSG_DECLARE

// Writers: to the queued or the immediate package, directly or through the network services.
template <class M>
void net_send(const M& msg)
{
    msg.write(net_queuedSink());
}
template <class M>
void net_sendImm(const M& msg)
{
    msg.write(net_immediateSink());
}
template <class M>
void net_post(const M& msg)
{
    msg.write(net_servicesSink());
}
template <class M>
void net_postImm(const M& msg)
{
    msg.write(net_servicesImmediateSink());
}

// A typed handler as the slot keeps it, and the call that reads its message first.
using NetTypedHandler = void (*)();
using NetTypedCall = void (*)(NetTypedHandler handler, const NetMsgContext& context, const uint8_t* msg);
bool net_setTypedHandler(bool hostSide, int16_t id, NetTypedHandler handler, NetTypedCall call);

template <int16_t Id>
using NetMsgHandlerOf = void (*)(const NetMsgContext& context, const NetMsg<Id>& msg);

template <int16_t Id>
void net_callTyped(NetTypedHandler handler, const NetMsgContext& context, const uint8_t* msg)
{
    reinterpret_cast<NetMsgHandlerOf<Id>>(handler)(context, NetMsg<Id>::read(msg + 2));
}

// Fills the handler slot of message Id on one side with a handler of the typed message (a function
// or a lambda without captures).
template <int16_t Id>
bool net_on(bool hostSide, NetMsgHandlerOf<Id> handler)
{
    return net_setTypedHandler(hostSide, Id, reinterpret_cast<NetTypedHandler>(handler), &net_callTyped<Id>);
}
