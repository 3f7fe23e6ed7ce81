// A fixed-size array of bits (one per object number in the object sets).
#pragma once
#include <cstdint>
#include <vector>

namespace km {

class CBitArray
{
public:
    // n bits, all clear, in n / 8 + 1 bytes; bit i is bit (i mod 8) of byte i / 8.
    explicit CBitArray(int32_t n);
    CBitArray(const CBitArray& other) = default;
    CBitArray& operator=(const CBitArray& other) = default;
    virtual ~CBitArray() = default;

    void assign(const CBitArray& other) { *this = other; }

    // Indexes are not checked against the bit count (the spare bits of the last byte exist), only
    // against the bytes, so a wrong index never touches memory outside the array.
    void set(int32_t i);
    void clear(int32_t i);
    void toggle(int32_t i);
    bool test(int32_t i) const;
    bool isValidIndex(int32_t i) const { return i >= 0 && i < m_bitCount; }

    int32_t clearAll();
    int32_t setAll();

    int32_t bitCount() const { return m_bitCount; }
    int32_t byteCount() const { return static_cast<int32_t>(m_bytes.size()); }
    const uint8_t* bytes() const { return m_bytes.data(); }

private:
    bool inBytes(int32_t i) const { return i >= 0 && (i >> 3) < static_cast<int32_t>(m_bytes.size()); }

    std::vector<uint8_t> m_bytes;
    int32_t m_bitCount;
};

} // namespace km
