// The writers and readers of every typed message, made from the message table.
#include "services/NetMsgTypes.h"

#include "kmgen_lib/ByteCodec.h"

#include <algorithm>
#include <type_traits>

namespace {

// Values in wire order from a payload whose size was checked.
class Reader
{
public:
    explicit Reader(const uint8_t* payload) : m_at(payload) {}

    template <class T>
    void get(T& value)
    {
        value = km::bytes::get<T>(m_at);
        m_at += sizeof(T);
    }
    template <size_t N>
    void get(std::array<uint8_t, N>& value)
    {
        std::copy(m_at, m_at + N, value.begin());
        m_at += N;
    }
    void tail(std::span<const uint8_t>& value, int16_t unit)
    {
        const int16_t count = km::bytes::getI16(m_at);
        m_at += 2;
        value = {m_at, static_cast<size_t>(count) * static_cast<size_t>(unit)};
        m_at += value.size();
    }

private:
    const uint8_t* m_at;
};

template <class T>
void Put(NetMsgSink& sink, const T& v)
{
    if constexpr (std::is_same_v<T, float>)
        sink.f32(v);
    else if constexpr (!std::is_integral_v<T>)
        sink.bytes(v);
    else if constexpr (sizeof(T) == 1)
        sink.u8(static_cast<uint8_t>(v));
    else if constexpr (sizeof(T) == 2)
        sink.i16(static_cast<int16_t>(v));
    else
        sink.i32(static_cast<int32_t>(v));
}

void PutTail(NetMsgSink& sink, std::span<const uint8_t> v, int16_t unit)
{
    sink.i16(static_cast<int16_t>(v.size() / static_cast<size_t>(unit)));
    sink.bytes(v);
}

// The bytes of a message after its id: the fixed fields and a counted tail (-1 without one).
struct Extent
{
    int32_t fixed = 0;
    int32_t tail = -1;
    int16_t unit = 1;
};

class NullSink : public NetMsgSink
{
public:
    void announce(int16_t) override {}
    void i16(int16_t) override {}
    void i32(int32_t) override {}
    void f32(float) override {}
    void u8(uint8_t) override {}
    void bytes(std::span<const uint8_t>) override {}
};

} // namespace

NetMsgSink& NetMsgNullSink()
{
    static NullSink sink;
    return sink;
}

namespace {

#define KM_EXTENT_F(type, name) e.fixed += static_cast<int32_t>(sizeof m.name);
#define KM_EXTENT_A(name, n) e.fixed += (n);
#define KM_EXTENT_C(name, perUnit) e.fixed += 2, e.tail = static_cast<int32_t>(m.name.size()), e.unit = (perUnit);
#define KM_EXTENT_R(n) e.fixed += (n);
#define KM_DEFINE_EXTENT(msgname, id, side, log, fields)     \
    Extent ExtentOf([[maybe_unused]] const NetMsg<id>& m)    \
    {                                                        \
        Extent e;                                            \
        fields return e;                                     \
    }
KM_NETMSG_TABLE(KM_DEFINE_EXTENT, KM_EXTENT_F, KM_EXTENT_A, KM_EXTENT_C, KM_EXTENT_R)

// A counted message is written only whole: its count fits its i16 field, its tail is a whole number
// of units and all of it fits one package. Otherwise nothing is written and the game log says why.
bool TailFits(NetMsgSink& sink, const char* name, const Extent& e)
{
    const int32_t length = 2 + e.fixed + e.tail;
    if (e.tail % e.unit == 0 && e.tail / e.unit <= INT16_MAX && length <= kLargestMessage)
        return true;
    sink.refused(name, length, e.tail, e.unit);
    return false;
}

} // namespace

#define KM_WRITE_F(type, name) Put(sink, name);
#define KM_WRITE_A(name, n) Put(sink, name);
#define KM_WRITE_C(name, unit) PutTail(sink, name, unit);
#define KM_WRITE_R(n) Put(sink, raw);
#define KM_DEFINE_WRITE(msgname, id, side, log, fields)                       \
    void NetMsg<id>::write(NetMsgSink& sink) const                            \
    {                                                                         \
        /* a counted message announces its length, so no package cuts it */  \
        if (const Extent e = ExtentOf(*this); e.tail >= 0) {                  \
            if (!TailFits(sink, #msgname, e))                                 \
                return;                                                       \
            sink.announce(static_cast<int16_t>(2 + e.fixed + e.tail));        \
        }                                                                     \
        sink.i16(kId);                                                        \
        fields                                                                \
    }
KM_NETMSG_TABLE(KM_DEFINE_WRITE, KM_WRITE_F, KM_WRITE_A, KM_WRITE_C, KM_WRITE_R)

#define KM_READ_F(type, name) r.get(m.name);
#define KM_READ_A(name, n) r.get(m.name);
#define KM_READ_C(name, unit) r.tail(m.name, unit);
#define KM_READ_R(n) r.get(m.raw);
#define KM_DEFINE_READ(msgname, id, side, log, fields) \
    NetMsg<id> NetMsg<id>::read(const uint8_t* payload) \
    {                                                  \
        NetMsg m;                                      \
        [[maybe_unused]] Reader r(payload);            \
        fields return m;                               \
    }
KM_NETMSG_TABLE(KM_DEFINE_READ, KM_READ_F, KM_READ_A, KM_READ_C, KM_READ_R)
