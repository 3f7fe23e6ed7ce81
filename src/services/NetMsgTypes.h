// The typed messages of the message table (NetMsgIds.h): NetMsg<id> holds one message's fields,
// writes them in wire order to a sink and reads them back from a received message. They sit here,
// below the network, so every game folder writes its messages through the table; the network's
// own sinks and handler slots are in net/NetMessages.h.
#pragma once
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
    // A counted message too long for its count or for one package: nothing of it was written.
    // The package sinks log the line; elsewhere it is dropped.
    virtual void refused(const char* /*name*/, int32_t /*length*/, int32_t /*tail*/, int16_t /*unit*/) {}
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

// A sink that writes nowhere: where a package writer is not installed.
NetMsgSink& NetMsgNullSink();
