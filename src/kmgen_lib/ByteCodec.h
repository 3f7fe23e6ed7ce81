// Little-endian coding of fixed-width values on byte buffers: the one place files, saves and packages get
// their byte order.
#pragma once
#include <bit>
#include <cstdint>
#include <type_traits>

namespace km::bytes {

// The caller guarantees that the bytes exist; these only code.
inline void putU8(uint8_t* p, uint8_t v)
{
    p[0] = v;
}
inline void putU16(uint8_t* p, uint16_t v)
{
    // The low byte goes first: 0x1234 is stored as 34 12.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t* p, uint32_t v)
{
    // Shifts make the result independent of the host's byte order and of the alignment of p.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
inline void putI8(uint8_t* p, int8_t v)
{
    putU8(p, static_cast<uint8_t>(v));
}
inline void putI16(uint8_t* p, int16_t v)
{
    // The cast to unsigned keeps the two's complement pattern, so -2 is stored as FE FF.
    putU16(p, static_cast<uint16_t>(v));
}
inline void putI32(uint8_t* p, int32_t v)
{
    putU32(p, static_cast<uint32_t>(v));
}
inline void putF32(uint8_t* p, float v)
{
    // The bit pattern is stored, not the converted number: 1.0 is 0x3F800000 and becomes 00 00 80
    // 3F.
    putU32(p, std::bit_cast<uint32_t>(v));
}

inline uint8_t getU8(const uint8_t* p)
{
    return p[0];
}
inline uint16_t getU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t getU32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int8_t getI8(const uint8_t* p)
{
    return static_cast<int8_t>(p[0]);
}
inline int16_t getI16(const uint8_t* p)
{
    // FE FF reads as 65534 and turns into -2 here.
    return static_cast<int16_t>(getU16(p));
}
inline int32_t getI32(const uint8_t* p)
{
    return static_cast<int32_t>(getU32(p));
}
inline float getF32(const uint8_t* p)
{
    return std::bit_cast<float>(getU32(p));
}

// Generic forms for code that is written once over the value type.
template <class T> void put(uint8_t* p, T v)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "stored values are 8, 16 or 32 bits");
    if constexpr (sizeof(T) == 1)
        putU8(p, static_cast<uint8_t>(v));
    else if constexpr (std::is_same_v<T, float>)
        putF32(p, v);
    else if constexpr (sizeof(T) == 2)
        putU16(p, static_cast<uint16_t>(v));
    else
        putU32(p, static_cast<uint32_t>(v));
}

template <class T> T get(const uint8_t* p)
{
    // T cannot be deduced from the arguments, so the caller names it, and it must match the type
    // that was put.
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4, "stored values are 8, 16 or 32 bits");
    if constexpr (sizeof(T) == 1)
        return static_cast<T>(getU8(p));
    else if constexpr (std::is_same_v<T, float>)
        return getF32(p);
    else if constexpr (sizeof(T) == 2)
        return static_cast<T>(getU16(p));
    else
        return static_cast<T>(getU32(p));
}

} // namespace km::bytes
