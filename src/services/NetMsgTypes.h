// The typed messages of the message table (NetMsgIds.h): NetMsg<id> holds one message's fields,
// writes them in wire order to a sink and reads them back from a received message. They sit here,
// below the network, so every game folder writes its messages through the table; the network's
// own sinks and handler slots are in net/NetMessages.h.
#pragma once
#include "kmgen_lib/StoredRecord.h"
#include "services/NetMsgIds.h"

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>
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

// The element records of the counted tails that carry records rather than text or bytes: each is
// declared once, and its stored size is the tail's unit in the message table.
// A point of a path in map units (NETMSG_ADDNAVPOINTS).
struct NetPathPoint
{
    float x = 0.0f;
    float y = 0.0f;
};
inline constexpr auto kNetPathPointRecord = km::rec::record<NetPathPoint>(
    "pathPoint", km::rec::field("x", &NetPathPoint::x), km::rec::field("y", &NetPathPoint::y));
// An object by its number and uid (NETMSG_CLIENTPRESELECT).
struct NetObjectRef
{
    int16_t objNr = 0;
    int32_t uid = 0;
};
inline constexpr auto kNetObjectRefRecord = km::rec::record<NetObjectRef>(
    "objectRef", km::rec::field("objNr", &NetObjectRef::objNr), km::rec::field("uid", &NetObjectRef::uid));

// What a message's counted tail holds: bytes, unless the message names an element record here.
template <int16_t Id>
struct NetMsgTailElements
{
    using type = uint8_t;
};
template <>
struct NetMsgTailElements<NETMSG_ADDNAVPOINTS>
{
    using type = NetPathPoint;
    static constexpr const auto& layout = kNetPathPointRecord;
};
template <>
struct NetMsgTailElements<NETMSG_CLIENTPRESELECT>
{
    using type = NetObjectRef;
    static constexpr const auto& layout = kNetObjectRefRecord;
};

// A counted tail's bytes; a tail of records also reads its elements through their record.
template <class Elements>
class NetMsgTail : public std::span<const uint8_t>
{
public:
    using Element = typename Elements::type;
    static constexpr bool kRecords = !std::is_same_v<Element, uint8_t>;

    using std::span<const uint8_t>::span;
    NetMsgTail() = default;
    NetMsgTail(std::span<const uint8_t> bytes) : std::span<const uint8_t>(bytes) {}

    static constexpr int16_t unit()
    {
        if constexpr (kRecords)
            return static_cast<int16_t>(Elements::layout.size);
        else
            return 1;
    }
    // The whole elements the tail holds.
    size_t count() const { return size() / static_cast<size_t>(unit()); }
    Element record(size_t index) const
        requires kRecords
    {
        Element e;
        Elements::layout.read(e, data() + index * Elements::layout.size, Elements::layout.size);
        return e;
    }
};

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
#define KM_NETMSG_MEMBER_C(name, perUnit)                                  \
    NetMsgTail<NetMsgTailElements<kId>> name;                              \
    static constexpr int16_t name##Unit = perUnit;                         \
    static_assert(decltype(name)::unit() == (perUnit), "a tail of more than bytes declares its record");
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
