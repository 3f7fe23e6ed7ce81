// Stored records: a record's fields declared once, as a table; writing, reading and the stored size all
// follow from it.
#pragma once
#include "kmgen_lib/ByteCodec.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

// A record that files, saves or peers see is declared as one table of fields in its stored order:
//
//     constexpr auto kPlacementRecord = km::rec::record<Placement>(
//         km::rec::field("sGroup", &Placement::sGroup),           // stored with the member's width
//         km::rec::as<int16_t>("x", &Placement::x),              // an int held in memory, 16 bits stored
//         km::rec::field("name", &Placement::szName),            // char[N] or T[N]: N values
//         km::rec::constant<uint32_t>("pName", 0),               // a slot written as a fixed value
//         km::rec::pad<2>());                                     // filler, written as zeros
//     static_assert(kPlacementRecord.size == 44);
//
// write() codes every field little-endian into exactly `size` bytes; read() first checks that
// `size` bytes are there and only then touches the record, so a short input changes nothing.
// Stored widths are 8, 16 or 32 bits (or 32-bit floats); the in-memory member may be wider.
namespace km::rec {

namespace detail {

template <class M> struct Element
{
    using type = M;
    static constexpr size_t count = 1;
};
template <class E, size_t N> struct Element<E[N]>
{
    using type = E;
    static constexpr size_t count = N;
};

// The stored type of a member kept with its own width: enums by their underlying type, char as
// a byte.
template <class E, bool = std::is_enum_v<E>> struct OwnWidth
{
    using type = std::conditional_t<std::is_same_v<E, char>, int8_t, E>;
};
template <class E> struct OwnWidth<E, true>
{
    using type = std::underlying_type_t<E>;
};

template <class S> constexpr void checkStored()
{
    static_assert(std::is_arithmetic_v<S> && (sizeof(S) == 1 || sizeof(S) == 2 || sizeof(S) == 4),
                  "a stored value is an 8-, 16- or 32-bit number or a 32-bit float");
    static_assert(!std::is_floating_point_v<S> || std::is_same_v<S, float>, "stored floats are 32 bits");
}

template <class S, class E> S toStored(const E& v)
{
    if constexpr (std::is_enum_v<E>)
        return static_cast<S>(static_cast<std::underlying_type_t<E>>(v));
    else
        return static_cast<S>(v);
}

template <class E, class S> E fromStored(S v)
{
    if constexpr (std::is_same_v<E, bool>)
        return v != 0;
    else if constexpr (std::is_enum_v<E>)
        return static_cast<E>(static_cast<std::underlying_type_t<E>>(v));
    else
        return static_cast<E>(v);
}

} // namespace detail

// A member stored as `count` values of type S (one for a plain member, N for an array member).
template <class T, class M, class S> struct Field
{
    using Element = detail::Element<M>;
    static constexpr size_t size = sizeof(S) * Element::count;

    const char* name;
    M T::*member;

    void write(const T& v, uint8_t* out) const
    {
        if constexpr (Element::count == 1) {
            bytes::put<S>(out, detail::toStored<S>(v.*member));
        } else {
            for (size_t i = 0; i < Element::count; ++i)
                bytes::put<S>(out + i * sizeof(S), detail::toStored<S>((v.*member)[i]));
        }
    }
    void read(T& v, const uint8_t* in) const
    {
        using E = typename Element::type;
        if constexpr (Element::count == 1) {
            v.*member = detail::fromStored<E>(bytes::get<S>(in));
        } else {
            for (size_t i = 0; i < Element::count; ++i)
                (v.*member)[i] = detail::fromStored<E>(bytes::get<S>(in + i * sizeof(S)));
        }
    }
};

// A member stored through a conversion in both directions (a value the file keeps as 1 - x, a
// scaled number): written as to(member), read back as from(stored).
template <class T, class M, class S> struct Converted
{
    static constexpr size_t size = sizeof(S);

    const char* name;
    M T::*member;
    S (*to)(M);
    M (*from)(S);

    void write(const T& v, uint8_t* out) const { bytes::put<S>(out, to(v.*member)); }
    void read(T& v, const uint8_t* in) const { v.*member = from(bytes::get<S>(in)); }
};

// A member that is a record of its own (a counter inside a binding): its fields in place.
template <class T, class M, class R> struct Nested
{
    static constexpr size_t size = R::size;

    const char* name;
    M T::*member;
    R inner;

    void write(const T& v, uint8_t* out) const { inner.write(v.*member, out); }
    void read(T& v, const uint8_t* in) const { inner.read(v.*member, in, size); }
};

// An array member whose elements are records of their own (the counters of an object): each
// element's fields in place, one element after the other.
template <class T, class E, size_t N, class R> struct NestedArray
{
    static constexpr size_t size = R::size * N;

    const char* name;
    E (T::*member)[N];
    R inner;

    void write(const T& v, uint8_t* out) const
    {
        for (size_t i = 0; i < N; ++i)
            inner.write((v.*member)[i], out + i * R::size);
    }
    void read(T& v, const uint8_t* in) const
    {
        for (size_t i = 0; i < N; ++i)
            inner.read((v.*member)[i], in + i * R::size, R::size);
    }
};

// Bytes whose value is fixed when written (a pointer slot of the old layout, a version word) and
// skipped when read.
template <class S> struct Constant
{
    static constexpr size_t size = sizeof(S);
    const char* name;
    S value;

    template <class T> void write(const T&, uint8_t* out) const { bytes::put<S>(out, value); }
    template <class T> void read(T&, const uint8_t*) const {}
};

// Filler: written as zeros, skipped when read.
template <size_t N> struct Pad
{
    static constexpr size_t size = N;
    const char* name = "pad";

    template <class T> void write(const T&, uint8_t* out) const
    {
        for (size_t i = 0; i < N; ++i)
            out[i] = 0;
    }
    template <class T> void read(T&, const uint8_t*) const {}
};

// A member stored with its own width (a fixed-width number, a float, an enum with a fixed-width
// underlying type, or an array of them; char arrays are stored byte for byte).
template <class T, class M> constexpr auto field(const char* name, M T::*member)
{
    using E = typename detail::Element<M>::type;
    using S = typename detail::OwnWidth<E>::type;
    static_assert(!std::is_same_v<E, bool>, "store a bool with as<uint8_t>(...)");
    detail::checkStored<S>();
    return Field<T, M, S>{name, member};
}

// A member stored in another width than it has in memory: as<int16_t>("x", &T::x).
template <class S, class T, class M> constexpr auto as(const char* name, M T::*member)
{
    detail::checkStored<S>();
    return Field<T, M, S>{name, member};
}

// A member stored through a conversion: converted<float>("u", &T::u, flip, flip).
template <class S, class T, class M> constexpr auto converted(const char* name, M T::*member, S (*to)(M), M (*from)(S))
{
    detail::checkStored<S>();
    return Converted<T, M, S>{name, member, to, from};
}

// A member stored as the fields of its own record: nested("repeat", &T::repeat, kCounterRecord).
template <class T, class M, class R> constexpr auto nested(const char* name, M T::*member, const R& inner)
{
    return Nested<T, M, R>{name, member, inner};
}

// An array of records: nestedArray("timers", &T::timers, kCounterRecord).
template <class T, class E, size_t N, class R>
constexpr auto nestedArray(const char* name, E (T::*member)[N], const R& inner)
{
    return NestedArray<T, E, N, R>{name, member, inner};
}

template <class S> constexpr auto constant(const char* name, S value)
{
    detail::checkStored<S>();
    return Constant<S>{name, value};
}

template <size_t N> constexpr Pad<N> pad()
{
    return Pad<N>{};
}

namespace detail {

// The fields of a record side by side, each in a base of its own: one flat class however many
// fields there are (a record of three hundred fields as a nested tuple cost minutes to compile).
template <size_t I, class F> struct Slot
{
    F field;
};

template <class Seq, class... F> struct Slots;
template <size_t... I, class... F> struct Slots<std::index_sequence<I...>, F...> : Slot<I, F>...
{
    constexpr explicit Slots(F... fields) : Slot<I, F>{fields}... {}

    // Calls fn(field, stored offset) for every field in order.
    template <class Fn> void each(Fn&& fn) const
    {
        size_t at = 0;
        ((fn(static_cast<const Slot<I, F>&>(*this).field, at), at += F::size), ...);
    }
};

} // namespace detail

template <class T, class... F> class Record
{
public:
    static constexpr size_t size = (F::size + ... + 0);

    constexpr Record(const char* recordName, F... fields) : name(recordName), m_fields(fields...) {}

    // Codes the record into out[0 .. size).
    void write(const T& v, uint8_t* out) const
    {
        m_fields.each([&](const auto& f, size_t at) { f.write(v, out + at); });
    }
    // Appends the record to a byte vector.
    void append(const T& v, std::vector<uint8_t>& out) const
    {
        const size_t at = out.size();
        out.resize(at + size);
        write(v, out.data() + at);
    }
    // Reads the record from in[0 .. available); false, with v untouched, when fewer than `size`
    // bytes are there.
    bool read(T& v, const uint8_t* in, size_t available) const
    {
        if (available < size)
            return false;
        m_fields.each([&](const auto& f, size_t at) { f.read(v, in + at); });
        return true;
    }

    // Visits (name, stored offset, stored size) of every field in order: dumps and tests.
    template <class Fn> void forEachField(Fn fn) const
    {
        m_fields.each([&](const auto& f, size_t at) { fn(f.name, at, std::remove_cvref_t<decltype(f)>::size); });
    }

    const char* name;

private:
    detail::Slots<std::index_sequence_for<F...>, F...> m_fields;
};

template <class T, class... F> constexpr Record<T, F...> record(const char* name, F... fields)
{
    return Record<T, F...>(name, fields...);
}

// Through any stream with writeBlock/readBlock (csb, _datastream, _file). A read that fails
// leaves v untouched.
template <class Stream, class R, class T> decltype(auto) writeRecord(Stream& stream, const R& rec, const T& v)
{
    uint8_t buffer[R::size];
    rec.write(v, buffer);
    return stream.writeBlock(buffer, R::size);
}

template <class Stream, class R, class T> bool readRecord(Stream& stream, const R& rec, T& v)
{
    uint8_t buffer[R::size];
    if (!stream.readBlock(buffer, R::size))
        return false;
    return rec.read(v, buffer, R::size);
}

} // namespace km::rec
